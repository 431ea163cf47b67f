// The develop sample (testkit/generators/develop) made ready for the drivers:
// the raw file opened from memory, its ImageInfo filled, the raw samples read
// into a buffer, and a development record with every mode automatic.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DevelopDrivers.h"
#include "DevelopRecord.h"
#include "DevelopSample.h"
#include "ImageInfo.h"
#include "RawDevApi.h"
#include "RawFileHandle.h"
#include "SessionBlock.h"

namespace devtest {

using ImagePtr = std::unique_ptr<rawdev::ImageBuffer>;

// Indexes plane, then row y, then column x through the triple pointer from rows(), with no range
// check.
inline std::uint16_t sampleAt(const rawdev::ImageBuffer* img, unsigned plane, std::uint32_t y, std::uint32_t x) {
    return static_cast<std::uint16_t***>(img->rows())[plane][y][x];
}

struct Sample {
    devsample::SampleOptions options;
    std::vector<std::uint8_t> file;
    paramgen::Block block{16};
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> buffer;
    rawdev::DevelopRecord record{};
    rawdev::GreyReference grey{};
    QvrHandle handle{};
    // Created in prepare(), sized to the parameter block's byte count.
    std::unique_ptr<SessionBlock> session;

    explicit Sample(const devsample::SampleOptions& o = {}) : options(o) {}
    // Closes only when open set handle.object, so a Sample that was never prepared, or whose open
    // failed, closes nothing.
    ~Sample() {
        if (handle.object) rawdev::closeRawFile(&handle);
    }
    // Copying is deleted so that two Samples never close the same handle.
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    std::uint8_t* blockBytes() { return block.bytes.data(); }

    // Builds everything; a failure is reported by gtest and answers false.
    bool prepare() {
        testkit::QvrBuilder builder(devsample::rawSpec(options));
        file = builder.bytes();
        block = devsample::developBlock(options);
        session = std::make_unique<SessionBlock>(static_cast<std::uint32_t>(block.bytes.size()));
        handle.kind = kQvrSourceMemory;
        // The file size is narrowed to int32 for the handle.
        handle.size = static_cast<std::int32_t>(file.size());
        if (rawdev::openRawFile(file.data(), &handle) != 0) {
            ADD_FAILURE() << "the sample raw file does not open";
            return false;
        }
        // The fixed part plus 65536 bytes of extra room, the same amount passed as the last
        // argument below.
        info.assign(rawdev::kImageInfoFixedSize + 65536, 0);
        const rawdev::Result r = rawdev::fillImageInfo(&handle, info.data(), true, 65536);
        if (r != 0) {
            ADD_FAILURE() << "image information: " << r;
            return false;
        }
        const std::vector<std::int32_t> words = devsample::developSize(options);
        // Copies the words byte for byte over record.size, so developSize must give at least
        // sizeof record.size bytes.
        std::memcpy(&record.size, words.data(), sizeof record.size);
        std::uint32_t planes = 0, maps = 0;
        // Sizes the planes for two plane sets when the info flag is set, otherwise one.
        rawdev::rawPlaneBytes(record.size, info[rawdev::info::kSecondPlaneSet] ? 2 : 1, planes);
        rawdev::distortionMapBytes(record.size, maps);
        // The planes come first and the distortion maps follow; the maps are left out when
        // kDistortionSkip is set.
        buffer.assign(planes + (info[rawdev::info::kDistortionSkip] ? 0 : maps), 0);
        const rawdev::Result read =
            rawdev::readRawSamples(&handle, blockBytes(), &record.size, buffer.data(), info.data(), false);
        if (read != 0) {
            ADD_FAILURE() << "raw samples: " << read;
            return false;
        }
        return true;
    }

    // developMain with final stage 12.
    rawdev::Result develop(ImagePtr& out, std::uint8_t bandMode = 0, rawdev::ProgressMeter* meter = nullptr) {
        rawdev::ImageBuffer* image = nullptr;
        const rawdev::Result r = rawdev::developMain(buffer.data(), &record, blockBytes(), info.data(), &grey,
                                                     bandMode, meter, 12, &image, nullptr);
        // Takes ownership even when r is non-zero, so a partly returned image is still freed; out
        // may become empty.
        out.reset(image);
        return r;
    }
};

}  // namespace devtest
