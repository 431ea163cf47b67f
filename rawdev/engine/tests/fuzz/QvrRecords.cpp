// Fuzz target: the CFA header records of a plane set.  The input is the
// record area; the target puts it behind a header that points plane set 1
// (and, when bit 0 of the input's first byte is set, plane set 2) at it.  The
// area's first two bytes are not read by the library.
#include <cstring>

#include "ImageInfo.h"
#include "QvrFuzz.h"
#include "QvrHeader.h"

using namespace rawdev;
using fuzz::libraryCode;

namespace {

void putBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
}

fuzz::Bytes behindHeader(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes file(kQvrHeaderSize, 0);
    std::memcpy(file.data(), "QUORIVANCCD-RAW 0201KV712502QV-7125", 35);
    putBe32(&file[64 + 4 * kWordRecords1Offset], kQvrHeaderSize);
    putBe32(&file[64 + 4 * kWordRecords1Length], std::uint32_t(size));
    if (data[0] & 1) {
        putBe32(&file[64 + 4 * kWordRecords2Offset], kQvrHeaderSize);
        putBe32(&file[64 + 4 * kWordRecords2Length], std::uint32_t(size));
    }
    file.insert(file.end(), data, data + size);
    return file;
}

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    // The record area of plane set 1 of each generated file.
    qvrfuzz::addRawSeeds(seeds, [](const fuzz::Bytes& b) {
        if (b.size() < kQvrHeaderSize) return fuzz::Bytes{0, 0, 0, 0};
        auto word = [&](unsigned i) {
            const std::uint8_t* p = &b[64 + 4 * i];
            return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
        };
        const std::uint64_t at = word(kWordRecords1Offset), length = word(kWordRecords1Length);
        if (at + length > b.size() || length < 4) return fuzz::Bytes{0, 0, 0, 0};
        fuzz::Bytes area(b.begin() + at, b.begin() + at + length);
        area[0] = 1;  // plane set 2 reads them too
        return area;
    });
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 0x7FFFFF00) return 0;
    const fuzz::Bytes bytes = behindHeader(data, size);
    qvrfuzz::MemoryRawFile file(bytes.data(), bytes.size());
    RawFile& raw = file.raw();

    std::uint8_t plane1[kPlaneInfoSize], plane2[kPlaneInfoSize];
    Result r1 = raw.copyPlaneInfo1(plane1);
    QVR_FUZZ_CHECK(libraryCode(r1));
    file.checkRewound();
    Result r2 = raw.copyPlaneInfo2(plane2);
    QVR_FUZZ_CHECK(libraryCode(r2));
    file.checkRewound();

    QvrRawInfo info;
    const Result r = raw.getRawInfo(&info);
    QVR_FUZZ_CHECK(libraryCode(r));
    QVR_FUZZ_CHECK((r == kOk) == (r1 == kOk && r2 == kOk));
    if (r == kOk) {
        std::uint8_t flags[3];
        planeFlags(plane1, plane2, flags);
        QVR_FUZZ_CHECK(flags[0] <= 1 && flags[1] <= 1 && flags[2] <= 1);
    }
    return 0;
}
