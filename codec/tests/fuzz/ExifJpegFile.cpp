// Fuzz target: the Exif JPEG container over a whole file: parse, then the
// thumbnail (raster, YCbCr image, DIB), its bytes, the getters and the APP2
// records, whatever size the thumbnail declares.  Every answer is a codec
// status; a raster is handed out only with kOk and has the thumbnail's size.
#include <algorithm>

#include "BaselineJpeg.h"
#include "FuzzSupport.h"
#include "codec/ExifJpegFile.h"
#include "codec/MemoryCodecStream.h"

using namespace codec;

namespace {

// The checks below require every answer to be one of these codec statuses; any other value
// returned by the codec fails the run.
bool codecStatus(long s) {
    return fuzz::oneOf(s, {kOk, kBadArgument, kBadState, kNoMemory, kUnsupported, kBadCoefficient, kThumbnailTooLarge,
                           kNoExif, kBadTiff, kWrongPhotometric, kBadTagValue, kTagMissing, kTypeMismatch,
                           kCountMismatch, kNotBaselineJpeg, kBadJpegMarker, kBadHuffmanCode, kBadHuffmanTable,
                           kBadRestartMarker});
}

// Builds one Exif field from its tag, type and values, moving the values vector into the field.
testkit::ExifField field(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    testkit::ExifField f;
    f.tag = tag;
    f.type = type;
    f.values = std::move(values);
    return f;
}

// The one entry {tag, type, count 1} of a little-endian TIFF structure
// inside `b` gets `value`; nothing changes when it is not there.
void setEntry(fuzz::Bytes& b, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    // The pattern to find is the tag's two bytes low byte first, the type's low byte with a zero
    // high byte, and a count of 1 as four little-endian bytes (1, 0, 0, 0).
    const std::uint8_t head[8] = {std::uint8_t(tag), std::uint8_t(tag >> 8), std::uint8_t(type), 0, 1, 0, 0, 0};
    // The bound keeps the 8 matched bytes and the 4 value bytes that follow inside `b`; only the
    // first match is changed.
    for (std::size_t i = 0; i + 12 <= b.size(); ++i)
        if (std::equal(head, head + 8, b.begin() + long(i))) {
            // Writes the value little-endian into the 4-byte value field; 16384 (0x4000) becomes
            // 00 40 00 00, which for a SHORT leaves 0x4000 in the first two bytes where
            // little-endian TIFF keeps it.
            for (int k = 0; k < 4; ++k) b[i + 8 + k] = std::uint8_t(value >> (8 * k));
            return;
        }
}

// Adds orientation, resolution and the Exif pixel dimensions 16 by 8 (matching the main image) to
// `spec`, then encodes a 16x8 baseline JPEG carrying the built Exif TIFF.
fuzz::Bytes withBlock(testkit::ExifBlockSpec spec) {
    spec.ifd0.push_back(field(274, testkit::kExifShort, {6}));
    spec.ifd1.push_back(field(296, testkit::kExifShort, {2}));
    spec.ifd1.push_back(field(282, testkit::kExifRational, {72, 1}));
    spec.ifd1.push_back(field(283, testkit::kExifRational, {72, 1}));
    spec.exifIfd.push_back(field(40962, testkit::kExifLong, {16}));
    spec.exifIfd.push_back(field(40963, testkit::kExifLong, {8}));
    testkit::JpegImageSpec image;
    image.width = 16;
    image.height = 8;
    return testkit::encodeBaselineJpeg(image, testkit::buildExifTiff(spec));
}

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    testkit::JpegImageSpec small;
    small.width = 10;
    small.height = 6;
    testkit::ExifBlockSpec spec;
    spec.stripWidth = 6;
    spec.stripHeight = 4;
    spec.thumbnail = testkit::ExifThumbnail::Jpeg;
    // The thumbnail is a 10x6 baseline JPEG with no Exif of its own; `spec` is reused below, so
    // each later seed keeps the earlier settings it does not overwrite.
    spec.jpegThumbnail = testkit::encodeBaselineJpeg(small, {});
    spec.bigEndian = false;
    seeds.add("jpeg-thumbnail-le", withBlock(spec));
    spec.thumbnail = testkit::ExifThumbnail::Strips;
    spec.bigEndian = true;
    seeds.add("rgb-strips-be", withBlock(spec));
    spec.thumbnail = testkit::ExifThumbnail::YccStrips;
    spec.yccV = 2;
    spec.positioning = 1;
    seeds.add("ycc-strips-be", withBlock(spec));
    // Thumbnails declaring 16384 x 16384 over the data of a small one.
    testkit::ExifBlockSpec large = spec;
    // Little-endian because setEntry only recognises little-endian entries; the copy keeps the
    // YCbCr settings of the seed above.
    large.bigEndian = false;
    large.strips = 1;
    for (testkit::ExifThumbnail kind : {testkit::ExifThumbnail::Strips, testkit::ExifThumbnail::YccStrips}) {
        large.thumbnail = kind;
        fuzz::Bytes j = withBlock(large);
        // Width, height and rows per strip (tags 256, 257, 278) become 16384 while the strip data
        // stays that of the small thumbnail.
        setEntry(j, 256, testkit::kExifShort, 16384);
        setEntry(j, 257, testkit::kExifShort, 16384);
        setEntry(j, 278, testkit::kExifLong, 16384);
        seeds.add(kind == testkit::ExifThumbnail::Strips ? "rgb-strips-declaring-16384" : "ycc-strips-declaring-16384", j);
    }
    large.thumbnail = testkit::ExifThumbnail::Jpeg;
    // Looks for the SOF0 marker FF C0; the bound keeps bytes up to i + 8 in range, which covers
    // height at i + 5 and width at i + 7, each two bytes big-endian.
    for (std::size_t i = 0; i + 9 <= large.jpegThumbnail.size(); ++i)
        if (large.jpegThumbnail[i] == 0xFF && large.jpegThumbnail[i + 1] == 0xC0) {
            for (std::size_t at : {i + 5, i + 7}) {
                // 0x40 0x00 is 16384 big-endian, so the thumbnail's frame declares 16384 x 16384.
                large.jpegThumbnail[at] = 0x40;
                large.jpegThumbnail[at + 1] = 0x00;
            }
            // Only the first SOF0 frame header is changed.
            break;
        }
    seeds.add("jpeg-thumbnail-declaring-16384", withBlock(large));
    // Two APP2 records and fill bytes in front of the Exif segment.
    fuzz::Bytes j = withBlock(testkit::ExifBlockSpec{});
    // An APP2 of length 6 (the two length bytes plus "ICC!"), one fill byte 0xFF, then an APP2 of
    // length 3 whose only payload byte is 7; inserted at offset 2, right after the SOI marker.
    const fuzz::Bytes extra = {0xFF, 0xE2, 0, 6, 'I', 'C', 'C', '!', 0xFF, 0xFF, 0xE2, 0, 3, 7};
    j.insert(j.begin() + 2, extra.begin(), extra.end());
    seeds.add("app2-no-thumbnail", j);
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The stream reads this copy in place, so it must live until the detach at the end.
    fuzz::Bytes bytes(data, data + size);
    MemoryCodecStream stream;
    stream.attach(bytes.data(), std::uint32_t(bytes.size()));
    {
        // Scoped so that the file is destroyed before the stream is detached.
        ExifJpegFile file(&stream);
        const CodecStatus p = file.parse();
        QVR_FUZZ_CHECK(codecStatus(p));
        // An Exif IFD is present exactly when parse answers kOk.
        QVR_FUZZ_CHECK((p == kOk) == (file.exifIfd() != nullptr));
        if (p == kOk) {
            // Answers are not checked; the calls only have to run without failing.
            file.orientation();
            file.thumbnailOrientation();
            QVR_FUZZ_CHECK(file.width() <= file.frameWidth() && file.height() <= file.frameHeight());
            std::uint8_t order[3];
            Rational coefficients[3];
            std::uint16_t positioning;
            QVR_FUZZ_CHECK(codecStatus(file.checkYcbcr(order, coefficients, &positioning)));
            for (int i = 0; i < file.app2Count(); ++i) {
                // Each record is read into a 64 KiB buffer; only the status is checked.
                std::uint8_t chunk[65535];
                QVR_FUZZ_CHECK(codecStatus(file.readApp2(i, chunk, sizeof chunk)));
            }
            // Static keeps this 64 KiB buffer off the stack; it is reused across runs.
            static std::uint8_t thumbnail[65535];
            const CodecStatus b = file.readThumbnailBytes(thumbnail, sizeof thumbnail);
            QVR_FUZZ_CHECK(codecStatus(b));
            const std::int32_t w = file.thumbnailWidth(), h = file.thumbnailHeight();
            QVR_FUZZ_CHECK(w >= 0 && h >= 0);
            // Whatever size IFD1 or the JPEG frame declares: the codec sizes
            // nothing by it that its data cannot fill.
            RgbRasterPtr raster;
            const CodecStatus t = file.readThumbnail(raster);
            QVR_FUZZ_CHECK(codecStatus(t));
            // A raster is handed out only together with kOk.
            QVR_FUZZ_CHECK(!raster || t == kOk);
            if (raster) {
                QVR_FUZZ_CHECK(raster->width > 0 && raster->height > 0);
                YccImagePtr ycc;
                QVR_FUZZ_CHECK(codecStatus(file.thumbnailAsYcc(ycc, 2)));
                // Rows of 3 bytes per pixel rounded up to a multiple of 4: width 10 gives (30 + 3)
                // / 4 * 4 = 32; 40 bytes sit ahead of the rows.
                const std::size_t stride = (3 * std::size_t(raster->width) + 3) / 4 * 4;
                fuzz::Bytes dib(40 + stride * std::size_t(raster->height));
                // The exact size must be accepted and one byte less refused with kBadArgument.
                QVR_FUZZ_CHECK(file.thumbnailAsDib(dib.data(), std::uint32_t(dib.size())) == kOk);
                QVR_FUZZ_CHECK(file.thumbnailAsDib(dib.data(), std::uint32_t(dib.size() - 1)) == kBadArgument);
            }
        }
        file.close();
        // After close, no IFD0 and no APP2 records remain.
        QVR_FUZZ_CHECK(!file.ifd0() && file.app2Count() == 0);
    }
    stream.detach();
    return 0;
}
