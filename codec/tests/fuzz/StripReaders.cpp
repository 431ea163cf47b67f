// Fuzz target: both strip readers over the first IFD of a TIFF structure,
// in both byte orders, whatever size they declare.  Every answer is a codec
// status; rasters and images handed out have the sizes the reader announced.
#include "FuzzSupport.h"
#include "codec/MemoryCodecStream.h"
#include "codec/RgbStripReader.h"
#include "codec/YccStripReader.h"

using namespace codec;

namespace {

// The statuses the strip readers may answer, a subset of the Exif container's.
bool codecStatus(long s) {
    return fuzz::oneOf(s, {kOk, kBadArgument, kBadState, kNoMemory, kUnsupported, kBadCoefficient, kBadTiff,
                           kWrongPhotometric, kBadTagValue, kTagMissing, kTypeMismatch, kCountMismatch});
}

// Reads the header and the first IFD from `bytes` in place; when either fails there is nothing for
// the readers, and the stream is detached before returning.
void readImage(fuzz::Bytes& bytes) {
    MemoryCodecStream stream;
    stream.attach(bytes.data(), std::uint32_t(bytes.size()));
    TiffHeader header(&stream);
    TiffIfd ifd(&header);
    if (header.read() != kOk || ifd.read(header.firstIfdOffset()) != kOk) {
        stream.detach();
        return;
    }
    {
        RgbStripReader rgb(&ifd);
        const CodecStatus s = rgb.open();
        QVR_FUZZ_CHECK(codecStatus(s));
        if (s == kOk) {
            RgbRasterPtr band;
            // Up to 64 bands of at most 7 rows each; the first status other than kOk ends the
            // loop, and readAll is then called on the same reader.
            for (int n = 0; n < 64; ++n) {
                const CodecStatus r = rgb.readRows(band, 7);
                QVR_FUZZ_CHECK(codecStatus(r));
                if (r != kOk) break;
                // Each band has the width the reader announced after open.
                QVR_FUZZ_CHECK(band && band->width == rgb.width && band->height <= 7);
            }
            RgbRasterPtr all;
            const CodecStatus r = rgb.readAll(all);
            QVR_FUZZ_CHECK(codecStatus(r));
            QVR_FUZZ_CHECK(bool(all) == (r == kOk));
        }
    }
    {
        YccStripReader ycc(&ifd);
        const CodecStatus s = ycc.openDefault();
        QVR_FUZZ_CHECK(codecStatus(s));
        if (s == kOk) {
            YccImagePtr band;
            const CodecStatus r = ycc.readRows(band, 6);
            QVR_FUZZ_CHECK(codecStatus(r));
            QVR_FUZZ_CHECK(bool(band) == (r == kOk));
            RgbRasterPtr rgb;
            const CodecStatus c = ycc.readToRaster(rgb);
            QVR_FUZZ_CHECK(codecStatus(c));
            // A raster handed out has exactly the size the reader announced.
            if (c == kOk) QVR_FUZZ_CHECK(rgb->width == ycc.width && rgb->height == ycc.height);
        }
    }
    stream.detach();
}

// A small image of each kind written by the codec: two strips of two rows,
// or, `declaring` a larger size, one such strip for all its rows.
fuzz::Bytes sample(std::uint16_t photometric, std::uint16_t order, std::uint16_t declaring = 0) {
    MemoryCodecStream out;
    if (out.reserve(4096) != kOk) return {};
    TiffHeader h(&out);
    TiffIfd ifd(&h);
    h.begin(order);
    const std::uint16_t width = declaring ? declaring : 4, height = width, eights[3] = {8, 8, 8}, one = 1,
                        three = 3, two = 2;
    const std::uint16_t sampling[2] = {2, 2}, rows = declaring ? declaring : 2;
    const std::uint32_t strips = declaring ? 1 : 2;
    const Rational resolution = {72, 1};
    const Rational blackWhite[6] = {{0, 1}, {255, 1}, {128, 1}, {255, 1}, {128, 1}, {255, 1}};
    // One strip of 2 rows of 4 pixels: RGB is 4 * 2 * 3 = 24 bytes; YCbCr with 2x2 sampling is two
    // blocks of 4 Y plus Cb and Cr, 2 * 6 = 12.
    const std::uint32_t bytes = photometric == 6 ? 12 : 24;
    std::uint8_t data[24];
    for (int i = 0; i < 24; ++i) data[i] = std::uint8_t(i * 11);
    std::uint32_t offsets[2] = {}, counts[2] = {bytes, bytes};
    for (std::uint32_t& o : offsets) {
        h.reserve(bytes, &o);
        h.seek(o);
        h.writeBytes(bytes, data);
    }
    const struct {
        std::uint16_t tag, type;
        std::uint32_t count;
        const void* value;
    } tags[] = {
        {256, kShort, 1, &width},    {257, kShort, 1, &height},   {258, kShort, 3, eights},
        {259, kShort, 1, &one},      {262, kShort, 1, &photometric}, {273, kLong, strips, offsets},
        {277, kShort, 1, &three},    {278, kShort, 1, &rows},     {279, kLong, strips, counts},
        {282, kRational, 1, &resolution}, {283, kRational, 1, &resolution}, {296, kShort, 1, &two},
        {530, kShort, 2, sampling},  {532, kRational, 6, blackWhite},
    };
    // The entries are laid out and written first, their values set and the IFD written again, and
    // only then is the header pointed at the IFD's position.
    for (const auto& t : tags) ifd.addEntry(t.tag, t.type, t.count);
    ifd.write();
    // Each pointer must hold `count` values of the entry's type: six rationals for tag 532,
    // `strips` longs for offsets and counts.
    for (const auto& t : tags) ifd.setValue(t.tag, t.value);
    ifd.write();
    h.setFirstIfd(ifd.position());
    return fuzz::Bytes(out.data(), out.data() + out.size());
}

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    seeds.add("rgb_ii.tif", sample(2, kOrderIntel));
    seeds.add("rgb_mm.tif", sample(2, kOrderMotorola));
    seeds.add("ycc_ii.tif", sample(6, kOrderIntel));
    seeds.add("ycc_mm.tif", sample(6, kOrderMotorola));
    // A single strip of the small image's bytes stands for all 16384 rows of a 16384 x 16384
    // image.
    seeds.add("rgb_declaring_16384.tif", sample(2, kOrderIntel, 16384));
    seeds.add("ycc_declaring_16384.tif", sample(6, kOrderMotorola, 16384));
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes bytes(data, data + size);
    readImage(bytes);
    // Inputs starting "II" or "MM" are read again with the other byte-order mark, so the same
    // bytes are parsed in both orders.
    if (size >= 2 && (bytes[0] == 'I' || bytes[0] == 'M') && bytes[0] == bytes[1]) {
        bytes[0] = bytes[1] = bytes[0] == 'I' ? 'M' : 'I';
        readImage(bytes);
    }
    return 0;
}
