// Fuzz target: the JPEG segment reader on a whole JPEG (the raw file's
// embedded one): frame header, tables, restart interval, APP2 records and the
// Exif APP1 block, with the Exif values the image information takes.
#include "FormatsFuzz.h"
#include "JpegSegmentReader.h"

using namespace rawdev;
using fuzz::formatStatus;

void writeSeeds(fuzz::Seeds& seeds) {
    testkit::JpegImageSpec spec;
    spec.width = 16;
    spec.height = 8;
    for (bool be : {false, true}) {
        const fuzz::Bytes exif = testkit::buildExifTiff(formatsfuzz::ifd0Fields(), formatsfuzz::exifFields(), be);
        seeds.add(be ? "exif-be" : "exif-le", testkit::encodeBaselineJpeg(spec, exif));
    }
    spec.components = 1;
    seeds.add("grey", testkit::encodeBaselineJpeg(spec, formatsfuzz::sampleStructure(kOrderIntel, {})));
    spec.components = 3;
    spec.vSampling = 2;
    seeds.add("no-exif", testkit::encodeBaselineJpeg(spec, {}));
    // Fill bytes, an APP2 and a restart interval in front of the frame.
    fuzz::Bytes j = testkit::encodeBaselineJpeg(spec, formatsfuzz::sampleStructure(kOrderMotorola, {}));
    const fuzz::Bytes extra = {0xFF, 0xFF, 0xFF, 0xE2, 0, 6, 'I', 'C', 'C', '!', 0xFF, 0xDD, 0, 4, 0, 8};
    j.insert(j.begin() + 2, extra.begin(), extra.end());
    seeds.add("app2-dri", j);
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes bytes(data, data + size);
    MemoryStream stream;
    stream.attach(bytes.data(), std::uint32_t(bytes.size()));
    {
        JpegSegmentReader reader(&stream);
        const Status s = reader.parse();
        QVR_FUZZ_CHECK(formatStatus(s));
        if (s == kStatusOk) {
            QVR_FUZZ_CHECK(reader.hasExif() && reader.exifIfd());
            for (int i = 0; i < reader.app2Count(); ++i) {
                const App2Segment& a = reader.app2Segment(i);
                QVR_FUZZ_CHECK(std::uint64_t(a.offset) + a.length <= size);
            }
            const JpegHeaderParser& p = reader.headerParser();
            for (int t = 0; t < 4; ++t) p.quantTable(t);
            formatsfuzz::readSet(reader);
            // The three values the image information reads, into 8 bytes.
            for (std::uint16_t tag : {34855, 33434, 37385}) {
                const std::uint32_t n = reader.exifIfd()->valueSize(tag);
                if (n == 0 || n > 8) continue;
                std::uint8_t value[8];
                QVR_FUZZ_CHECK(formatStatus(reader.exifIfd()->getValue(tag, value)));
            }
        } else {
            QVR_FUZZ_CHECK(!reader.hasExif() && !reader.ifd0());
        }
    }
    stream.detach();
    return 0;
}
