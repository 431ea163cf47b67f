// Fuzz target: a whole raw file through everything but the CFA samples: the
// header, the raw and header information, the embedded JPEG and the image
// information with its Exif values (KVQvrKakure, KVQvrUmeiro, KVQvrHanamuro,
// KVQvrGurukun on a memory block).
#include <algorithm>

#include "ImageInfo.h"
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

    QvrHeaderInfo header;
    Result r = raw.getHeaderInfo(&header);
    QVR_FUZZ_CHECK(libraryCode(r));
    file.checkRewound();
    const bool headerOk = r == kOk;

    QvrRawInfo rawInfo;
    r = raw.getRawInfo(&rawInfo);
    QVR_FUZZ_CHECK(libraryCode(r));
    QVR_FUZZ_CHECK(headerOk || r != kOk);
    file.checkRewound();

    // The embedded JPEG into a buffer of exactly its length, as a client sizes it.
    const std::uint32_t jpegLength = headerOk ? header.words[kWordJpegLength] : 0;
    if (headerOk && jpegLength <= size) {
        fuzz::Bytes jpeg(std::max<std::uint32_t>(jpegLength, 1));
        r = raw.readJpegBlock(jpeg.data());
        QVR_FUZZ_CHECK(libraryCode(r));
        file.checkRewound();
    }

    // Image information with the room for the JPEG that its length needs.
    const std::uint32_t room = std::min<std::uint64_t>(jpegLength, size);
    fuzz::Bytes info(kImageInfoFixedSize + room, 0xEE);
    r = fillImageInfo(file.handle(), info.data(), true, room);
    QVR_FUZZ_CHECK(libraryCode(r));
    if (r != kOk) QVR_FUZZ_CHECK(std::all_of(info.begin(), info.begin() + kImageInfoFixedSize, [](auto b) { return b == 0; }));
    file.checkRewound();
    return 0;
}
