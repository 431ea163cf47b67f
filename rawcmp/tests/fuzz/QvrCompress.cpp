// Fuzz target: the compression library on a raw file held in memory
// (QvrCmpCompress with a memory source and an output buffer), compressing and
// copying.  A source whose plane set 1 is a plain section the development
// library loads (of any length: missing rows read as zeros, extra bytes are
// dropped) must load to the same samples from the written file.
#include <cstring>

#include "QvrCmpApi.h"
#include "QvrFuzz.h"

using namespace rawdev;

void writeSeeds(fuzz::Seeds& seeds) {
    qvrfuzz::addRawSeeds(seeds, [](const fuzz::Bytes& b) { return b; });
}
QVR_FUZZ_SEEDS()

namespace {

bool compressionCode(long r) { return fuzz::oneOf(r, {0, -1, -2, -3, -7, -8, -9, -11, -12, -15}); }

// Plane set 1's samples as the development library loads them; empty when it
// does not (or when they are too many to try).
fuzz::Bytes planeSamples(const std::uint8_t* data, std::size_t size, bool plainOnly) {
    qvrfuzz::MemoryRawFile file(data, size);
    RawFile& raw = file.raw();
    if (raw.readTagDirectory(1) != kOk) return {};
    const PlaneInfo& info = raw.planeInfo(1);
    const std::uint64_t count = std::uint64_t(info.u16(planeinfo::kWidth)) * info.u16(planeinfo::kHeight);
    if (count > (1u << 18)) return {};
    if (plainOnly && raw.header().words[kWordEncoding1] == kEncodingCompressed) return {};
    if (raw.loadPlaneSet(1) != kOk) return {};
    const Plane16* plane = raw.planeBuffer(1);
    fuzz::Bytes samples;
    for (std::uint32_t y = 0; y < plane->height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(plane->row(y));
        samples.insert(samples.end(), row, row + plane->width() * 2u);
    }
    return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = QvrCmpInit(0) == 0;
    QVR_FUZZ_CHECK(initialised);
    if (size == 0 || size > (1u << 20)) return 0;

    fuzz::Bytes source(data, data + size);
    qvrcmp::QvrHandle handle{qvrcmp::kSourceMemory, std::int32_t(size), source.data()};
    const qvrcmp::CompressSettings settings{1, 0};
    for (std::int32_t compress : {1, 0}) {
        fuzz::Bytes out(2 * size + 65536);
        std::int32_t capacity = std::int32_t(out.size());
        qvrcmp::CompressOutput output;
        std::memset(&output, 0, sizeof output);
        output.target = reinterpret_cast<char*>(out.data());
        output.size = &capacity;
        const std::int16_t r = QvrCmpCompress(&handle, compress, &settings, &output, nullptr);
        QVR_FUZZ_CHECK(compressionCode(r));
        QVR_FUZZ_CHECK(std::memcmp(source.data(), data, size) == 0);  // the source is only read
        if (r != 0) continue;
        QVR_FUZZ_CHECK(capacity > 0 && std::size_t(capacity) <= out.size());
        const fuzz::Bytes before = planeSamples(data, size, true);
        if (!before.empty()) QVR_FUZZ_CHECK(planeSamples(out.data(), std::size_t(capacity), false) == before);
    }
    return 0;
}
