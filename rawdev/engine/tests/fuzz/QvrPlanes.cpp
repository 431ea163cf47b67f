// Fuzz target: a whole raw file's CFA samples: plain and bzip2-compressed
// sections, contiguous, strided and interleaved block layouts, one or two
// plane sets.  Plane sets of more than 2^20 samples are not loaded (the
// library would allocate them as the file asks).
#include "QvrFuzz.h"

using namespace rawdev;
using fuzz::libraryCode;

void writeSeeds(fuzz::Seeds& seeds) {
    qvrfuzz::addRawSeeds(seeds, [](const fuzz::Bytes& b) { return b; });
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    qvrfuzz::MemoryRawFile file(data, size);
    RawFile& raw = file.raw();

    for (int set = 1; set <= 2; ++set) {
        Result r = raw.readTagDirectory(set);
        QVR_FUZZ_CHECK(libraryCode(r));
        file.checkRewound();
        if (r != kOk) continue;
        const PlaneInfo& info = raw.planeInfo(set);
        const std::uint64_t samples = std::uint64_t(info.u16(planeinfo::kWidth)) * info.u16(planeinfo::kHeight);
        if (samples > (1u << 20)) continue;

        // Twice: the second load reuses the image of the first.
        for (int pass = 0; pass < 2; ++pass) {
            r = raw.loadPlaneSet(set);
            QVR_FUZZ_CHECK(libraryCode(r));
            file.checkRewound();
            Plane16* plane = raw.planeBuffer(set);
            QVR_FUZZ_CHECK((r == kOk) == (plane != nullptr));
            if (plane) {
                QVR_FUZZ_CHECK(plane->width() == info.u16(planeinfo::kWidth));
                QVR_FUZZ_CHECK(plane->height() == info.u16(planeinfo::kHeight));
            }
        }
        delete raw.takePlaneBuffer(set);
    }
    return 0;
}
