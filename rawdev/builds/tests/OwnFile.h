// A raw file of the build's own camera for the tests that link the engine
// with one build's configuration.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BuildConfig.h"
#include "QvrBuilder.h"
#include "RawFile.h"

namespace buildtest {

using namespace rawdev;

// A raw file of the build's own camera, opened from memory.
struct OwnFile {
    explicit OwnFile(const std::string& description)
        : bytes(testkit::QvrBuilder::fromDescription(std::string("profile = ") + buildConfig().cameraId + "\n" +
                                                     description)
                    .bytes()) {}
    explicit OwnFile(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    Result open() {
        const QvrHandle h{kQvrSourceMemory, static_cast<std::int32_t>(bytes.size()), nullptr};
        return raw.open(bytes.data(), &h, kOpenRead);
    }
    // The loaded plane set's samples, row after row.
    std::vector<std::uint16_t> samples(int set) const {
        std::vector<std::uint16_t> v;
        const Plane16* plane = raw.planeBuffer(set);
        if (plane)
            for (std::uint32_t y = 0; y < plane->height(); ++y) v.insert(v.end(), plane->row(y), plane->row(y) + plane->width());
        return v;
    }
    std::vector<std::uint8_t> bytes;
    RawFile raw;
};

inline const char* const kPicture = "[planeset 1]\nwidth = 20\nheight = 10\nsamples = values 0x0ABC 0x0123 0x0FED 0x0007\n";

}  // namespace buildtest
