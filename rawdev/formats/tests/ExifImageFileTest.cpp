/*
 * Tests the Exif JPEG writer end to end. Most tests drive ExifOutputFile or ExifImageFile through
 * begin, optional settings, prepareExif, an optional thumbnail, the picture and end into a memory
 * stream, then inspect the bytes. Output is examined two ways: segmentsOf walks the marker
 * segments up to SOS, and ReadBack parses the file with the library's JpegSegmentReader to reach
 * the Exif directories. Scan bytes are compared with references built by hand from JpegEncoder,
 * JpegMarkerWriter and the colour converter, so exact output is pinned as well as status codes.
 * The threaded tests set the row thread count back to 0 when done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "ExifImageFile.h"
#include "FormatStream.h"
#include "JpegColourConverter.h"
#include "JpegEncoder.h"
#include "JpegSegmentReader.h"
#include "JpegTables.h"
#include "OffsetStream.h"
#include "RgbRaster.h"
#include "RowThreads.h"
#include "TagDirectory.h"
#include "TiffStream.h"
#include "YccImage.h"

namespace {

using namespace rawdev;

// The SOS marker. Scans are found by searching for these two bytes in what writePicture added,
// which starts after the Exif block.
const std::uint8_t kSosStart[2] = {0xFF, 0xDA};

// Fills a packed buffer of three bytes per pixel and attaches a raster to it. The first byte of
// each pixel grows with the byte index (i / 7); the other two take the top six bits of a linear
// congruential generator. Every byte then gets twice the pixel's column added, wrapping at 256.
// Different seeds give different pictures of the same size.
struct Picture {
    std::vector<std::uint8_t> rgb;
    RgbRaster raster;
    Picture(int w, int h, std::uint32_t seed = 1) : rgb(static_cast<size_t>(w) * h * 3) {
        for (size_t i = 0; i < rgb.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            rgb[i] = static_cast<std::uint8_t>((i % 3 == 0 ? i / 7 : seed >> 26) + (i / 3 % w) * 2);
        }
        raster.attach(rgb.data(), w, h, RgbRaster::kPacked3);
    }
};

// A marker segment of a written JPEG: marker byte, file offset, payload.
struct Segment {
    std::uint8_t marker;
    size_t offset;
    std::vector<std::uint8_t> payload;
};

// Starts after the 2-byte SOI and walks segments while a 0xFF marker and its 2-byte big-endian
// length fit. The length counts its own two bytes, so the payload is length − 2 bytes and the next
// marker lies 2 + length further on. The walk stops after SOS, whose payload is only the scan
// header, so entropy-coded data is never taken for segments.
std::vector<Segment> segmentsOf(const std::vector<std::uint8_t>& b) {
    std::vector<Segment> out;
    size_t pos = 2;
    while (pos + 4 <= b.size() && b[pos] == 0xFF) {
        const size_t length = size_t(b[pos + 2]) << 8 | b[pos + 3];
        out.push_back({b[pos + 1], pos, std::vector<std::uint8_t>(b.begin() + pos + 4, b.begin() + pos + 2 + length)});
        if (b[pos + 1] == 0xDA) break;
        pos += 2 + length;
    }
    return out;
}

// Returns the first segment with the marker, or null.
const Segment* find(const std::vector<Segment>& segs, std::uint8_t marker) {
    for (const Segment& s : segs)
        if (s.marker == marker) return &s;
    return nullptr;
}

// Writes one file the way the JPEG writer drives ExifOutputFile; `adjust`
// runs after begin (directories exist) and may change settings.
struct Written {
    Status status = 0;
    std::vector<std::uint8_t> bytes;
};

// Allocates 4 MiB and runs begin, the optional adjust, prepareExif, the thumbnail when one is
// given, and the picture, stopping at the first failure. end is called in every case. The reported
// status is the first failing step's, or else end's. The stream's bytes are copied even after a
// failure.
Written writeFile(const RgbRaster* picture, const RgbRaster* thumbnail,
                  const std::function<Status(ExifOutputFile&)>& adjust = nullptr, std::uint16_t order = 0,
                  std::uint16_t thumbnailType = ExifImageFile::kThumbnailJpeg21) {
    Written w;
    MemoryStream m;
    EXPECT_EQ(0, m.allocate(4 << 20));
    ExifOutputFile file(&m, order);
    Status s = file.begin();
    if (s == kStatusOk && adjust) s = adjust(file);
    if (s == kStatusOk) s = file.prepareExif();
    if (s == kStatusOk && thumbnail) s = file.writeThumbnail(thumbnail, thumbnailType);
    if (s == kStatusOk) s = file.writePicture(picture);
    const Status e = file.end();
    w.status = s ? s : e;
    w.bytes.assign(m.data(), m.data() + m.size());
    return w;
}

// Reads the written file back with the library's own segment reader.
struct ReadBack {
    MemoryStream stream;
    // Declared after stream, so it is built with a valid stream and destroyed before it.
    JpegSegmentReader reader{&stream};
    explicit ReadBack(std::vector<std::uint8_t>& bytes) {
        stream.attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(0, reader.parse());
    }
    ~ReadBack() { reader.clear(); }
    // Reads the tag's values into four zeroed longs and returns the first. It returns 0, with a
    // failed expectation, when the directory is null.
    std::uint32_t number(TagDirectory* d, std::uint16_t tag) {
        std::uint32_t v[4] = {};
        EXPECT_NE(nullptr, d);
        if (d) {
            EXPECT_EQ(0, d->getLongs(tag, v)) << tag;
        }
        return v[0];
    }
};

TEST(ExifImageFile, FileLayout) {
    Picture pic(40, 20), thumb(160, 120, 5);
    const std::uint8_t icc[3] = {7, 8, 9};
    // The APP2 payload is registered after begin, while settings may still change.
    Written w = writeFile(&pic.raster, &thumb.raster, [&](ExifOutputFile& f) { return f.addApp2(icc, 3); });
    ASSERT_EQ(0, w.status);
    const auto& b = w.bytes;
    ASSERT_GT(b.size(), 20u);
    EXPECT_EQ(0xFF, b[0]);
    EXPECT_EQ(0xD8, b[1]);
    // Bytes 0–1 are SOI, 2–3 the APP1 marker and 4–5 its length. Bytes 6–11 are "Exif\0\0", so the
    // TIFF header, here Intel order for order 0, starts at byte 12.
    EXPECT_EQ(0, std::memcmp(&b[2], "\xFF\xE1", 2));
    EXPECT_EQ(0, std::memcmp(&b[6], "Exif\0\0II*\0", 10));
    const auto segs = segmentsOf(b);
    std::vector<std::uint8_t> order;
    for (const Segment& s : segs) order.push_back(s.marker);
    // Segment order: APP1 (Exif), APP2, DQT, DHT, SOF0, SOS.
    EXPECT_EQ((std::vector<std::uint8_t>{0xE1, 0xE2, 0xDB, 0xC4, 0xC0, 0xDA}), order);
    // APP1 sits at offset 2 with its payload at 6, so the next marker is at 6 + payload size, that
    // is 4 + size + 2.
    EXPECT_EQ(segs[1].offset, 4 + segs[0].payload.size() + 2) << "APP1's length covers the Exif block";
    EXPECT_EQ((std::vector<std::uint8_t>{7, 8, 9}), segs[1].payload) << "APP2 length = payload + 2";
    // 195 bytes are three 65-byte groups, each an identifier byte and 64 one-byte entries. The
    // quantiser test further down relies on the same grouping.
    EXPECT_EQ(195u, find(segs, 0xDB)->payload.size());
    EXPECT_EQ(0xFF, b[b.size() - 2]);
    EXPECT_EQ(0xD9, b[b.size() - 1]);
}

TEST(ExifImageFile, ExifBlockReadsBack) {
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        // A wide picture with an odd height, in both byte orders.
        Picture pic(3000, 17), thumb(160, 120, 5);
        Written w = writeFile(&pic.raster, &thumb.raster, nullptr, order);
        ASSERT_EQ(0, w.status);
        ReadBack r(w.bytes);
        EXPECT_EQ(order, r.reader.exifTiffStream()->fileOrder());
        EXPECT_EQ(3000u, r.number(r.reader.exifIfd(), kTagPixelXDimension));
        EXPECT_EQ(17u, r.number(r.reader.exifIfd(), kTagPixelYDimension));
        EXPECT_EQ(2u, r.number(r.reader.ifd0(), kTagYCbCrPositioning));
        std::uint8_t version[4], components[4];
        ASSERT_EQ(0, r.reader.exifIfd()->getValue(kTagExifVersion, version));
        EXPECT_EQ(0, std::memcmp(version, "0221", 4));
        ASSERT_EQ(0, r.reader.exifIfd()->getValue(kTagComponentsConfiguration, components));
        EXPECT_EQ(0, std::memcmp(components, "\1\2\3\0", 4));
        EXPECT_EQ(nullptr, r.reader.exifIfd()->findEntry(kTagColorSpace)) << "the JPEG file's template has no ColorSpace";

        // The thumbnail: a JPEG of its own inside the Exif block.
        ASSERT_NE(nullptr, r.reader.ifd1());
        // TIFF Compression (259) in IFD1 holds 6 for the JPEG thumbnail.
        EXPECT_EQ(6u, r.number(r.reader.ifd1(), 259));
        // IFD1's offsets are counted from the TIFF header at file byte 12, so the thumbnail starts
        // at 12 + at. It must lie strictly inside the file, because the main picture follows it.
        const std::uint32_t at = r.number(r.reader.ifd1(), kTagJpegInterchangeFormat);
        const std::uint32_t length = r.number(r.reader.ifd1(), kTagJpegInterchangeFormatLength);
        EXPECT_EQ(0u, at % 2);
        ASSERT_LT(12 + at + length, w.bytes.size());
        EXPECT_EQ(0, std::memcmp(&w.bytes[12 + at], "\xFF\xD8", 2));
        EXPECT_EQ(0, std::memcmp(&w.bytes[12 + at + length - 2], "\xFF\xD9", 2));

        // The frame: the picture's own size, the scan padded to whole MCUs.
        const auto sof = find(segmentsOf(w.bytes), 0xC0)->payload;
        // The SOF payload holds precision in byte 0, then big-endian height in bytes 1–2 and width
        // in bytes 3–4. The height stays 17 rather than being rounded to whole MCUs.
        EXPECT_EQ(17, sof[1] << 8 | sof[2]);
        EXPECT_EQ(3000, sof[3] << 8 | sof[4]);
    }
}

TEST(ExifImageFile, SourceComponentsConfigurationIsKept) {
    // A source Exif IFD that already holds the entry must not fail with 1204.
    Picture pic(16, 8);
    // The entry and a value of 4, 5, 6, 0 are put in before prepareExif. The file must still be
    // written, and the entry reads back as 1, 2, 3, 0.
    Written w = writeFile(&pic.raster, nullptr, [](ExifOutputFile& f) {
        const std::uint8_t rgb[4] = {4, 5, 6, 0};
        Status s = f.exifIfd()->addEntry(kTagComponentsConfiguration, kTypeUndefined, 4);
        return s ? s : f.exifIfd()->setValue(kTagComponentsConfiguration, rgb);
    });
    ASSERT_EQ(0, w.status);
    ReadBack r(w.bytes);
    std::uint8_t components[4];
    ASSERT_EQ(0, r.reader.exifIfd()->getValue(kTagComponentsConfiguration, components));
    EXPECT_EQ(0, std::memcmp(components, "\1\2\3\0", 4));
}

// The picture's scan, written with its strips converted, transformed and
// coded in pieces on several threads (or, with restarts, coded beside them),
// holds exactly the bytes of one converter and encodeScan going through the
// strips in order, for every sampling, siting, width mode, a size that leaves
// partial MCUs, a picture of several groups of strips and any thread count.
TEST(ExifImageFile, ThreadedScanCodesAsOneConverterStripByStrip) {
    struct Case {
        int w, h;
        // hf and vf are the luma sampling factors passed to setSampling; siting and widthMode go
        // to their setters.
        std::uint16_t hf, vf, siting, widthMode;
    } cases[] = {
        {301, 77, 2, 1, 2, 1}, {301, 77, 2, 2, 1, 1}, {64, 300, 1, 1, 1, 2},   {1000, 41, 2, 2, 2, 2},
        {9, 9, 2, 1, 1, 1},    {130, 520, 2, 1, 1, 2}, {517, 133, 1, 1, 2, 1}, {3999, 301, 2, 1, 1, 1},
        {2011, 400, 1, 1, 1, 1},
    };
    RowThreadScope scope;
    for (const Case& c : cases) {
        Picture pic(c.w, c.h, static_cast<std::uint32_t>(c.w * 7 + c.h));
        for (unsigned threads : {1u, 2u, 5u, 8u}) {
            setRowThreadCount(threads);
            MemoryStream m;
            ASSERT_EQ(0, m.allocate(4 << 20));
            ExifOutputFile file(&m);
            ASSERT_EQ(0, file.begin());
            ASSERT_EQ(0, file.setSampling(c.hf, c.vf, c.siting, nullptr));
            ASSERT_EQ(0, file.setWidthMode(c.widthMode));
            // Scales away from the defaults, so the reference must take its tables from the file
            // through setupCoders rather than assume them.
            ASSERT_EQ(0, file.setScales(700, 900));
            ASSERT_EQ(0, file.prepareExif());
            const std::uint32_t before = m.size();
            ASSERT_EQ(0, file.writePicture(&pic.raster));
            // The scan follows the SOS segment.
            std::vector<std::uint8_t> written(m.data() + before, m.data() + m.size());
            const auto sos = std::search(written.begin(), written.end(), std::begin(kSosStart), std::end(kSosStart));
            ASSERT_NE(written.end(), sos);
            // The scan begins after the 2-byte marker plus the length field's value, which counts
            // its own two bytes.
            const std::size_t scanAt = (sos - written.begin()) + 2 + (std::size_t(sos[2]) << 8 | sos[3]);
            const std::vector<std::uint8_t> scan(written.begin() + scanAt, written.end());

            // The reference: the tables and restart interval the picture used.
            MemoryStream r;
            ASSERT_EQ(0, r.allocate(4 << 20));
            JpegEncoder encoder(&r);
            // The reference encoder gets the file's restart interval and coder tables, so only the
            // strip handling can make the two differ.
            encoder.setRestartInterval(file.markerWriter().restartInterval());
            ASSERT_EQ(0, file.markerWriter().setupCoders(encoder));
            std::unique_ptr<JpegColourConverter> converter(createRgbDownsampler(kDefaultYccCoefficients));
            ASSERT_EQ(0, converter->setSource(&pic.raster, 0, 0, c.w, c.h));
            const int mcuW = 8 * c.hf, stripRows = 8 * c.vf;
            // Width mode 2 rounds the width up to a multiple of 64; otherwise it is rounded to
            // whole MCUs. For 301 wide with hf 2 that is 320 or 304.
            const int width = c.widthMode == 2 ? (c.w + 63) / 64 * 64 : (c.w + mcuW - 1) / mcuW * mcuW;
            YccImage strip(c.hf, c.vf);
            strip.siting = c.siting;
            ASSERT_EQ(0, strip.allocate(width, stripRows));
            // run gets the same arguments for every strip, so the converter itself moves through
            // the source rows, one strip of 8·vf rows per call.
            for (int top = 0; top < c.h; top += stripRows) {
                ASSERT_EQ(0, converter->run(&strip, 0, 0));
                ASSERT_EQ(0, converter->padOutside());
                ASSERT_EQ(0, encoder.encodeScan(&strip));
            }
            ASSERT_EQ(0, encoder.flush());
            const std::vector<std::uint8_t> expected(r.data(), r.data() + r.size());
            EXPECT_TRUE(scan == expected) << c.w << "x" << c.h << " " << c.hf << "x" << c.vf << " siting " << c.siting
                                          << " width mode " << c.widthMode << ", " << threads << " threads";
            // end is called only after the comparison, so the scan bytes taken above are what
            // writePicture alone added.
            ASSERT_EQ(0, file.end());
        }
    }
    setRowThreadCount(0);
}

// A scan that fails part way (the output full) answers the failure and
// leaves nothing of its pieces behind, with one thread and with several.
TEST(ExifImageFile, AScanThatFailsLeavesNothingBehind) {
    Picture pic(1500, 300, 3);
    // The memory stream gets exactly room bytes, so the picture fails once the output reaches that
    // size.
    auto write = [&](std::uint32_t room) {
        MemoryStream m;
        EXPECT_EQ(0, m.allocate(room));
        ExifOutputFile file(&m);
        EXPECT_EQ(0, file.begin());
        EXPECT_EQ(0, file.prepareExif());
        const Status s = file.writePicture(&pic.raster);
        return std::make_pair(s, m.size());
    };
    RowThreadScope scope;
    for (unsigned threads : {1u, 5u}) {
        setRowThreadCount(threads);
        // 8 MiB is enough room for the whole file, and gives the size the two failing cases are
        // placed from.
        const auto whole = write(8u << 20);
        ASSERT_EQ(0, whole.first);
        ASSERT_GT(whole.second, 100000u) << "the scan is most of the file";
        // Half way into the scan, and near its end.
        for (std::uint32_t room : {whole.second / 2, whole.second - 100}) {
            // Allocations are counted from here; a leak count of 0 means every buffer taken by the
            // failed scan, its pieces on other threads included, was released.
            testkit::AllocationScope live;
            EXPECT_EQ(kStatusNoMemory, write(room).first) << threads << " threads, room " << room;
            EXPECT_EQ(0, live.leaked()) << threads << " threads, room " << room;
        }
    }
    setRowThreadCount(0);
}

// Fills a picture's planes: `inside` within the luma columns and rows given
// (chroma by whole cells), luma 165 and chroma 128 everywhere else.
void fillPadded(YccImage& im, std::int32_t cols, std::int32_t rows, std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    // Luma is filled sample by sample. Chroma cells count as inside when any of their luma columns
    // or rows is, which is why the counts are rounded up.
    for (std::int32_t r = 0; r < im.height; ++r)
        for (std::int32_t c = 0; c < im.width; ++c)
            im.luma[std::size_t(r) * im.width + c] = r < rows && c < cols ? y : 0xA5;
    // For example, 22 columns at hFactor 2 give 11 chroma cells, and 3 rows at vFactor 1 give 3.
    const std::int32_t cellCols = (cols + im.hFactor - 1) / im.hFactor, cellRows = (rows + im.vFactor - 1) / im.vFactor;
    for (std::int32_t r = 0; r < im.chromaHeight(); ++r)
        for (std::int32_t c = 0; c < im.chromaWidth; ++c) {
            const bool in = r < cellRows && c < cellCols;
            im.cb[std::size_t(r) * im.chromaWidth + c] = in ? cb : 0x80;
            im.cr[std::size_t(r) * im.chromaWidth + c] = in ? cr : 0x80;
        }
}

// The samples outside a picture that does not fill whole MCUs are luma 165 and
// chroma 128, in the main picture and in the JPEG thumbnail: the scan equals
// the scan of planes padded that way by hand.
TEST(ExifImageFile, SamplesOutsideAnOddSizedPictureAreLuma165AndChroma128) {
    const int w = 21, h = 11;  // 2 x 1 MCUs of 16 x 8: encoded as 32 x 16
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    // Every pixel has the same colour, so one converted sample gives the Y, Cb and Cr of the whole
    // picture.
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 40, rgb[i + 2] = 90;
    RgbRaster flat;
    ASSERT_EQ(0, flat.attach(rgb.data(), w, h, RgbRaster::kPacked3));

    MemoryStream m;
    ASSERT_EQ(0, m.allocate(1 << 20));
    ExifOutputFile file(&m);
    ASSERT_EQ(0, file.begin());
    ASSERT_EQ(0, file.prepareExif());
    const std::uint32_t before = m.size();
    ASSERT_EQ(0, file.writePicture(&flat));
    std::vector<std::uint8_t> written(m.data() + before, m.data() + m.size());
    const auto sos = std::search(written.begin(), written.end(), std::begin(kSosStart), std::end(kSosStart));
    ASSERT_NE(written.end(), sos);
    const std::size_t scanAt = (sos - written.begin()) + 2 + (std::size_t(sos[2]) << 8 | sos[3]);
    const std::vector<std::uint8_t> scan(written.begin() + scanAt, written.end());

    // The picture's own values, from the converter on one sample.
    YccImage one(2, 1);
    ASSERT_EQ(0, one.allocate(16, 8));
    std::unique_ptr<JpegColourConverter> converter(createRgbDownsampler(kDefaultYccCoefficients));
    ASSERT_EQ(0, converter->setSource(&flat, 0, 0, 16, 8));
    ASSERT_EQ(0, converter->run(&one, 0, 0));
    const std::uint8_t Y = one.luma[0], Cb = one.cb[0], Cr = one.cr[0];
    ASSERT_FALSE(Y == 0xA5 && Cb == 0x80) << "the picture must differ from the padding";

    MemoryStream r;
    ASSERT_EQ(0, r.allocate(1 << 20));
    JpegEncoder encoder(&r);
    // No restart interval is set on this encoder; the default file's picture is expected to use
    // none.
    ASSERT_EQ(0, file.markerWriter().setupCoders(encoder));
    YccImage strip(2, 1);
    ASSERT_EQ(0, strip.allocate(32, 8));
    // The odd last column repeats into the next one, which completes its cell.
    fillPadded(strip, 22, 8, Y, Cb, Cr);
    ASSERT_EQ(0, encoder.encodeScan(&strip));
    // The second strip holds the 11 − 8 = 3 remaining rows; the other five rows of the MCU row are
    // padding.
    fillPadded(strip, 22, 3, Y, Cb, Cr);
    ASSERT_EQ(0, encoder.encodeScan(&strip));
    ASSERT_EQ(0, encoder.flush());
    EXPECT_TRUE(scan == std::vector<std::uint8_t>(r.data(), r.data() + r.size())) << "picture";
    ASSERT_EQ(0, file.end());

    // A 22 x 5 JPEG thumbnail, padded to 32 x 8.
    YccImage thumb(2, 1);
    // The thumbnail is allocated at its own 22 x 5 size, and fillPadded fills all of it with the
    // colour.
    ASSERT_EQ(0, thumb.allocate(22, 5));
    fillPadded(thumb, 22, 5, 50, 200, 30);
    Written t;
    {
        MemoryStream out;
        ASSERT_EQ(0, out.allocate(1 << 20));
        ExifOutputFile f(&out);
        ASSERT_EQ(0, f.begin());
        ASSERT_EQ(0, f.prepareExif());
        ASSERT_EQ(0, f.writeJpegThumbnail(&thumb));
        ASSERT_EQ(0, f.writePicture(&flat));
        ASSERT_EQ(0, f.end());
        t.bytes.assign(out.data(), out.data() + out.size());
    }
    ReadBack back(t.bytes);
    ASSERT_NE(nullptr, back.reader.ifd1());
    const std::uint32_t at = back.number(back.reader.ifd1(), kTagJpegInterchangeFormat);
    const std::uint32_t length = back.number(back.reader.ifd1(), kTagJpegInterchangeFormatLength);
    ASSERT_LE(12 + at + length, t.bytes.size());
    // The thumbnail's bytes, located through IFD1 relative to the TIFF header at byte 12.
    const std::vector<std::uint8_t> stored(t.bytes.begin() + 12 + at, t.bytes.begin() + 12 + at + length);

    // Two 16 x 8 MCUs side by side, with the colour only in the top-left 22 x 5.
    YccImage padded(2, 1);
    ASSERT_EQ(0, padded.allocate(32, 8));
    fillPadded(padded, 22, 5, 50, 200, 30);
    MemoryStream e;
    ASSERT_EQ(0, e.allocate(65536));
    JpegMarkerWriter ew(&e);
    // The reference uses the standard tables unscaled, with luma on quantiser 0 and both chroma
    // components on 1.
    ew.setQuantTable(0, kJpegStdLumaQuant);
    ew.setQuantTable(1, kJpegStdChromaQuant);
    ew.setQuantSelectors(0, 1, 1);
    // Each Huffman spec id has the class in its high nibble (0 DC, 1 AC) and the table number in
    // its low nibble. The selectors give luma tables 0 and both chroma components tables 1 for DC
    // and AC.
    ew.setHuffmanSpec(0x00, kJpegStdDcLuma);
    ew.setHuffmanSpec(0x10, kJpegStdAcLuma);
    ew.setHuffmanSpec(0x01, kJpegStdDcChroma);
    ew.setHuffmanSpec(0x11, kJpegStdAcChroma);
    ew.setHuffmanSelectors(0, 0x11, 0x11);
    ASSERT_EQ(0, ew.writeSOI());
    ASSERT_EQ(0, ew.writeDQT());
    ASSERT_EQ(0, ew.writeDHT());
    // The frame declares the thumbnail's own 22 x 5, even though the coded data covers 32 x 8.
    ASSERT_EQ(0, ew.writeSOF0(22, 5, 2, 1));
    ASSERT_EQ(0, ew.writeSOS());
    ASSERT_EQ(0, ew.encodeImage(&padded));
    ASSERT_EQ(0, ew.writeEOI());
    EXPECT_TRUE(stored == std::vector<std::uint8_t>(e.data(), e.data() + e.size())) << "thumbnail";
}

TEST(ExifImageFile, TemplateRowsWithoutValuesAreNotRead) {
    // A template row without a value: the entry is added, left zero, never read.
    static const TagTemplate exifTemplate[] = {
        {kTagExifVersion, kTypeUndefined, 4, nullptr},
        {42032, kTypeAscii, 24, nullptr},   // CameraOwnerName, no value
        {0, 0, 0, nullptr},
    };
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(1 << 20));
    ExifImageFile file(&m, 0, kResolutionTemplate, exifTemplate);
    ASSERT_EQ(0, file.begin());
    ASSERT_EQ(0, file.prepareExif());
    // The row's entry is added with its full count of 24 even though it has no value.
    EXPECT_EQ(24u, file.exifIfd()->entryCount(42032));
    Picture pic(8, 8);
    // Writing the file succeeds, so the valueless row is never read back.
    ASSERT_EQ(0, file.writePicture(&pic.raster));
    ASSERT_EQ(0, file.end());
}

TEST(ExifImageFile, QuantiserScalesWithoutOverflow) {
    Picture pic(16, 8);
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(1 << 20));
    ExifOutputFile file(&m);
    ASSERT_EQ(0, file.begin());
    ASSERT_EQ(0, file.prepareExif());
    // 1024 is the unit scale. An AC scale of 1024 leaves entries 1 to 63 unchanged, and a DC scale
    // of 2048 doubles entry 0: 16 → 32 for luma and 17 → 34 for chroma.
    ASSERT_EQ(0, file.setScales(1024, 2048));
    ASSERT_EQ(0, file.writePicture(&pic.raster));
    EXPECT_EQ(32, file.scaledTable(0)[0]) << "the first luminance quantiser doubled";
    for (int k = 1; k < 64; ++k) EXPECT_EQ(kJpegStdLumaQuant[k], file.scaledTable(0)[k]) << k;
    EXPECT_EQ(34, file.scaledTable(1)[0]);
    ASSERT_EQ(0, file.end());

    // The largest scales: every product clamps to 255 instead of wrapping.
    Written w = writeFile(&pic.raster, nullptr, [](ExifOutputFile& f) { return f.setScales(INT32_MAX, INT32_MAX); });
    ASSERT_EQ(0, w.status);
    const auto dqt = find(segmentsOf(w.bytes), 0xDB)->payload;
    // i % 65 == 0 is each table's identifier byte, which the scale does not touch.
    for (size_t i = 0; i < dqt.size(); ++i)
        if (i % 65 != 0) {
            ASSERT_EQ(255, dqt[i]) << i;
        }
    // The smallest: at least 1.
    w = writeFile(&pic.raster, nullptr, [](ExifOutputFile& f) { return f.setScales(1, 1); });
    ASSERT_EQ(0, w.status);
    // payload[1] is the first entry of the first table.
    EXPECT_EQ(1, find(segmentsOf(w.bytes), 0xDB)->payload[1]);
}

TEST(ExifImageFile, ScaleSetters) {
    // The stream is never allocated; the setters do not use it.
    MemoryStream m;
    ExifOutputFile file(&m);
    EXPECT_EQ(0, file.setScales(700, 900));
    // A refused AC scale resets the AC scale to 1024 and returns before the DC scale, which keeps
    // 900. A refused DC scale (−1) is also reset to 1024, after the AC scale 5 has been taken.
    EXPECT_EQ(1000, file.setScales(0, 5));
    EXPECT_EQ(1024, file.acScale());
    EXPECT_EQ(900, file.dcScale()) << "the DC scale is not set when the AC scale fails";
    EXPECT_EQ(1000, file.setScales(5, -1));
    EXPECT_EQ(5, file.acScale());
    EXPECT_EQ(1024, file.dcScale());
    EXPECT_EQ(1000, file.setPictureScale(0));
    EXPECT_EQ(1024, file.pictureScale());
    EXPECT_EQ(0, file.setThumbnailScale(2000));
    EXPECT_EQ(2000, file.thumbnailScale());
}

TEST(ExifImageFile, FrameHeaderLimits) {
    // One row of 65536 grey pixels backs all three rasters.
    std::vector<std::uint8_t> row(65536 * 3, 100);
    RgbRaster wide;
    ASSERT_EQ(0, wide.attach(row.data(), 65536, 1, 0));
    Written w = writeFile(&wide, nullptr);
    EXPECT_EQ(1000, w.status) << "SOF0 cannot hold a width of 65536";
    RgbRaster tall;
    ASSERT_EQ(0, tall.attach(row.data(), 1, 65536, 0));
    EXPECT_EQ(1000, writeFile(&tall, nullptr).status);
    RgbRaster edge;
    ASSERT_EQ(0, edge.attach(row.data(), 65535, 1, 0));
    Written ok = writeFile(&edge, nullptr);
    ASSERT_EQ(0, ok.status);
    const auto sof = find(segmentsOf(ok.bytes), 0xC0)->payload;
    // 65535, the largest width the 16-bit SOF field holds, is written unchanged.
    EXPECT_EQ(0xFFFF, sof[3] << 8 | sof[4]);
    EXPECT_EQ(1000, writeFile(nullptr, nullptr).status);
}

TEST(ExifImageFile, App2Registrations) {
    MemoryStream m;
    ExifOutputFile file(&m);
    // Static to keep 65534 bytes off the stack. 65533 is the largest payload accepted, since the
    // segment length adds 2.
    static std::uint8_t payload[65534];
    EXPECT_EQ(1000, file.addApp2(payload, 0));
    EXPECT_EQ(1000, file.addApp2(payload, 65534));
    EXPECT_EQ(1000, file.addApp2(nullptr, 4));
    // 512 registrations are accepted and the 513th is refused, whatever its size.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(0, file.addApp2(payload, 65533)) << i;
    EXPECT_EQ(1000, file.addApp2(payload, 1)) << "the 513th";
    EXPECT_EQ(512u, file.app2Count());
}

TEST(ExifImageFile, WidthModeSixtyFourAddsRestarts) {
    // 250 wide is padded to 256, that is 16 MCUs of 16 columns per MCU row.
    Picture pic(250, 20);
    Written w = writeFile(&pic.raster, nullptr, [](ExifOutputFile& f) { return f.setWidthMode(2); });
    ASSERT_EQ(0, w.status);
    const auto segs = segmentsOf(w.bytes);
    ASSERT_NE(nullptr, find(segs, 0xDD));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 4}), find(segs, 0xDD)->payload) << "64 / 16 MCUs";
    const auto sof = find(segs, 0xC0)->payload;
    EXPECT_EQ(250, sof[3] << 8 | sof[4]) << "6 added columns are fewer than one MCU";
    // 3 MCU rows of 16 MCUs: a restart after every 4, none after the last.
    const size_t scan = find(segs, 0xDA)->offset + 14;
    int restarts = 0;
    for (size_t i = scan; i + 1 < w.bytes.size(); ++i)
        if (w.bytes[i] == 0xFF && w.bytes[i + 1] >= 0xD0 && w.bytes[i + 1] <= 0xD7) ++restarts;
    // 20 rows make 3 MCU rows of 16, that is 48 MCUs. With an interval of 4 that gives 12
    // intervals and 11 markers between them.
    EXPECT_EQ(11, restarts);

    Picture wider(200, 8);
    w = writeFile(&wider.raster, nullptr, [](ExifOutputFile& f) { return f.setWidthMode(2); });
    ASSERT_EQ(0, w.status);
    const auto sof2 = find(segmentsOf(w.bytes), 0xC0)->payload;
    EXPECT_EQ(256, sof2[3] << 8 | sof2[4]) << "56 added columns are counted in the frame";
    MemoryStream m;
    ExifOutputFile f(&m);
    // Only width modes 1 and 2 appear accepted in these tests; 3 is refused with 1000.
    EXPECT_EQ(1000, f.setWidthMode(3));
}

TEST(ExifImageFile, EoiOnAWriteOnlyFile) {
    // The scan ends on a restart boundary; nothing is read back from the file.
    const char* path = "exif_eoi_test.jpg";
    Picture pic(64, 8);
    {
        FileStream out;
        // The stream is opened write-only, so end must finish the scan without reading back what
        // was written.
        ASSERT_EQ(0, out.open(path, "wb"));
        ExifOutputFile file(&out);
        ASSERT_EQ(0, file.begin());
        ASSERT_EQ(0, file.setWidthMode(2));
        ASSERT_EQ(0, file.prepareExif());
        ASSERT_EQ(0, file.writePicture(&pic.raster));
        ASSERT_EQ(0, file.end());
        ASSERT_EQ(0, out.close());
    }
    std::FILE* f = std::fopen(path, "rb");
    ASSERT_NE(nullptr, f);
    std::vector<std::uint8_t> b(1 << 16);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    std::remove(path);
    ASSERT_GT(b.size(), 4u);
    EXPECT_EQ(0xD9, b[b.size() - 1]);
    EXPECT_FALSE(b[b.size() - 4] == 0xFF && b[b.size() - 3] >= 0xD0 && b[b.size() - 3] <= 0xD7)
        << "no restart marker before EOI";
    // One restart interval of 4 MCUs: its marker would fall after the last MCU.
    const size_t scan = find(segmentsOf(b), 0xDA)->offset + 14;
    // Each 0xFF in the scan, up to the final EOI, must be followed by a stuffed 0, not by a
    // restart marker.
    for (size_t i = scan; i + 2 < b.size(); ++i)
        if (b[i] == 0xFF) {
            ASSERT_EQ(0, b[i + 1]) << "only stuffed bytes in the scan, at " << i;
        }
}

TEST(ExifImageFile, ExifBlockTooLarge) {
    Picture pic(16, 8), thumb(160, 120, 3);
    // 66000 bytes cannot fit in one segment, whose 16-bit length tops out at 65535.
    std::vector<std::uint8_t> big(66000, 'x');
    auto bigIfd0 = [&](ExifOutputFile& f) {
        Status s = f.ifd0()->addEntry(700, kTypeUndefined, static_cast<std::uint32_t>(big.size()));
        return s ? s : f.ifd0()->setValue(700, big.data());
    };
    // The same oversized IFD0 gives 1100 without a thumbnail and 1007 when a thumbnail is also
    // written.
    EXPECT_EQ(1100, writeFile(&pic.raster, nullptr, bigIfd0).status) << "too large without a thumbnail";
    EXPECT_EQ(1007, writeFile(&pic.raster, &thumb.raster, bigIfd0).status) << "too large with the thumbnail";
}

TEST(ExifImageFile, JpegThumbnailTooLarge) {
    Picture pic(16, 8), noisy(800, 600, 9);
    // Multiplicative hashing of the index gives bytes that compress badly, so the 800 x 600 JPEG
    // thumbnail is too large and the write answers 1007.
    for (size_t i = 0; i < noisy.rgb.size(); ++i) noisy.rgb[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    EXPECT_EQ(1007, writeFile(&pic.raster, &noisy.raster).status);
}

TEST(ExifImageFile, ThumbnailKinds) {
    Picture pic(16, 8), thumb(9, 5, 4);
    // Thumbnail type 6 is refused with 1000, while a null raster with type 4 is accepted with
    // status 0.
    EXPECT_EQ(1000, writeFile(&pic.raster, &thumb.raster, nullptr, 0, 6).status);
    EXPECT_EQ(0, writeFile(&pic.raster, nullptr, [](ExifOutputFile& f) { return f.writeThumbnail(nullptr, 4); }).status);

    // Uncompressed RGB: one strip of the raster's bytes.
    Written w = writeFile(&pic.raster, &thumb.raster, nullptr, 0, ExifImageFile::kThumbnailRgb);
    ASSERT_EQ(0, w.status);
    {
        ReadBack r(w.bytes);
        EXPECT_EQ(9u, r.number(r.reader.ifd1(), 256));
        EXPECT_EQ(5u, r.number(r.reader.ifd1(), 257));
        EXPECT_EQ(2u, r.number(r.reader.ifd1(), 262));
        // TIFF StripByteCounts (279): 9 x 5 pixels of three bytes is 135. StripOffsets (273) puts
        // the raster's bytes, unchanged, at 12 + at.
        EXPECT_EQ(135u, r.number(r.reader.ifd1(), 279));
        const std::uint32_t at = r.number(r.reader.ifd1(), 273);
        EXPECT_EQ(0, std::memcmp(&w.bytes[12 + at], thumb.rgb.data(), 135));
    }

    // Uncompressed YCbCr 2 x 2: data units of four luma samples, Cb, Cr.
    w = writeFile(&pic.raster, &thumb.raster, nullptr, kOrderMotorola, ExifImageFile::kThumbnailYcc22);
    ASSERT_EQ(0, w.status);
    {
        ReadBack r(w.bytes);
        // For 2 x 2 cells the odd 9 x 5 size grows to 10 x 6.
        EXPECT_EQ(10u, r.number(r.reader.ifd1(), 256));
        EXPECT_EQ(6u, r.number(r.reader.ifd1(), 257));
        EXPECT_EQ(6u, r.number(r.reader.ifd1(), 262));
        EXPECT_EQ(1u, r.number(r.reader.ifd1(), kTagYCbCrPositioning));
        // 5 cells across and 3 down, 15 data units of 6 bytes: 90.
        EXPECT_EQ(5u * 3 * 6, r.number(r.reader.ifd1(), 279));
        YccImage expected(2, 2);
        expected.siting = YccImage::kCentred;
        ASSERT_EQ(0, expected.allocate(10, 6));
        // The expected samples come from importRgb with centred siting at the padded 10 x 6 size.
        ASSERT_EQ(0, expected.importRgb(&thumb.raster));
        const std::uint32_t at = r.number(r.reader.ifd1(), 273);
        // Cell (1, 1) is unit 1·5 + 1 = 6, and at 6 bytes a unit it starts 36 bytes into the
        // strip. Its luma covers rows and columns 2–3.
        const std::uint8_t* unit = &w.bytes[12 + at + 6 * 6];   // cell (1, 1)
        EXPECT_EQ(expected.luma[2 * 10 + 2], unit[0]);
        EXPECT_EQ(expected.luma[3 * 10 + 3], unit[3]);
        EXPECT_EQ(expected.cb[5 + 1], unit[4]);
        EXPECT_EQ(expected.cr[5 + 1], unit[5]);
    }

    // A JPEG thumbnail of an odd size is padded to whole MCUs and still decodes
    // with its own size.
    w = writeFile(&pic.raster, &thumb.raster);
    ASSERT_EQ(0, w.status);
    ReadBack r(w.bytes);
    const std::uint32_t at = r.number(r.reader.ifd1(), kTagJpegInterchangeFormat);
    const std::uint32_t length = r.number(r.reader.ifd1(), kTagJpegInterchangeFormatLength);
    std::vector<std::uint8_t> t(w.bytes.begin() + 12 + at, w.bytes.begin() + 12 + at + length);
    const auto sof = find(segmentsOf(t), 0xC0)->payload;
    EXPECT_EQ(5, sof[1] << 8 | sof[2]);
    // The frame holds height 5 and width 10: the width of the 9-wide thumbnail is rounded up to an
    // even number while the height stays 5.
    EXPECT_EQ(10, sof[3] << 8 | sof[4]);
}

TEST(ExifImageFile, WithoutDirectories) {
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(4096));
    ExifOutputFile file(&m);
    Picture pic(8, 8);
    // Without begin the directories do not exist, and each step that needs them answers 1001.
    EXPECT_EQ(1001, file.prepareExif());
    EXPECT_EQ(1001, file.writeThumbnail(&pic.raster, 1));
    EXPECT_EQ(1001, file.writePicture(&pic.raster));
}

TEST(ExifImageFile, SamplingChoices) {
    MemoryStream m;
    ExifOutputFile file(&m);
    EXPECT_EQ(1000, file.setSampling(1, 2, 1, nullptr)) << "h must be at least v";
    EXPECT_EQ(1000, file.setSampling(2, 2, 3, nullptr));
    // A coefficient with a zero denominator is refused like the other invalid choices.
    const Rational zero[3] = {{1, 0}, {1, 2}, {1, 2}};
    EXPECT_EQ(1000, file.setSampling(2, 2, 1, zero));
    EXPECT_EQ(0, file.setSampling(2, 2, 1, nullptr));
    // The accepted 2 x 2 choice is kept, so lumaV reports 2.
    EXPECT_EQ(2, file.lumaV());

    // A 2 x 2 centred picture of odd size still reads back with its size.
    Picture pic(33, 17);
    Written w = writeFile(&pic.raster, nullptr, [](ExifOutputFile& f) { return f.setSampling(2, 2, 1, nullptr); });
    ASSERT_EQ(0, w.status);
    const auto sof = find(segmentsOf(w.bytes), 0xC0)->payload;
    // SOF payload byte 7 is the first component's sampling factors after precision, height, width,
    // component count and component id: 0x22 is 2 x 2.
    EXPECT_EQ(0x22, sof[7]);
    ReadBack r(w.bytes);
    EXPECT_EQ(1u, r.number(r.reader.ifd0(), kTagYCbCrPositioning));
}

// ---- the further ways in --------------------------------------------------------------

// The bytes of a file written by `steps` after begin, ended with end.
std::vector<std::uint8_t> written(const std::function<Status(ExifImageFile&)>& steps, Status* status = nullptr) {
    // Uses ExifImageFile directly with the resolution and JPEG Exif templates. end runs whatever
    // steps returned, and the status, when asked for, is the first failure or else end's.
    MemoryStream m;
    EXPECT_EQ(0, m.allocate(4 << 20));
    ExifImageFile file(&m, 0, kResolutionTemplate, kJpegExifTemplate);
    Status s = file.begin();
    if (s == kStatusOk) s = steps(file);
    const Status e = file.end();
    if (status) *status = s ? s : e;
    return std::vector<std::uint8_t>(m.data(), m.data() + m.size());
}

// A bottom-up 24-bit bitmap of the picture's pixels: header, then B, G, R
// rows from the bottom, each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> dibOf(const Picture& pic) {
    // Each row is padded to a multiple of 4 bytes: 37 pixels take 111 bytes and a stride of 112.
    const int w = pic.raster.width, h = pic.raster.height, stride = (3 * w + 3) / 4 * 4;
    // The 0xCD fill makes the row padding, and the header fields from byte 20 on, nonzero, so the
    // reader must not depend on them.
    std::vector<std::uint8_t> dib(40 + std::size_t(stride) * h, 0xCD);
    const std::uint32_t size = 40, compression = 0;
    const std::uint16_t planes = 1, bits = 24;
    std::memcpy(&dib[0], &size, 4);
    std::memcpy(&dib[4], &w, 4);
    std::memcpy(&dib[8], &h, 4);
    std::memcpy(&dib[12], &planes, 2);
    std::memcpy(&dib[14], &bits, 2);
    std::memcpy(&dib[16], &compression, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                dib[40 + std::size_t(h - 1 - y) * stride + 3 * x + c] = pic.rgb[(std::size_t(y) * w + x) * 3 + 2 - c];
    return dib;
}

TEST(ExifImageFile, JpegParametersFromARecordThenTheExifBlock) {
    // Sampling 2 x 2, siting 1, and three luma coefficients as rationals.
    const ExifImageFile::JpegParameters centred22 = {2, 2, 1, {{299, 1000}, {587, 1000}, {114, 1000}}};
    Picture pic(33, 17);
    Status st;
    std::vector<std::uint8_t> bytes = written([&](ExifImageFile& f) {
        Status s = f.setJpegParameters(&centred22);
        // A record that is accepted also prepares the Exif block, which places IFD0.
        EXPECT_TRUE(f.ifd0()->isPlaced()) << "the Exif block is prepared";
        EXPECT_EQ(2, f.lumaV());
        return s ? s : f.writePicture(&pic.raster);
    }, &st);
    ASSERT_EQ(0, st);
    ReadBack r(bytes);
    EXPECT_EQ(1u, r.number(r.reader.ifd0(), kTagYCbCrPositioning));
    EXPECT_EQ(0x22, find(segmentsOf(bytes), 0xC0)->payload[7]);

    // A null or refused record prepares nothing.
    const ExifImageFile::JpegParameters tall = {1, 2, 1, {{299, 1000}, {587, 1000}, {114, 1000}}};
    written([&](ExifImageFile& f) {
        EXPECT_EQ(1000, f.setJpegParameters(nullptr));
        EXPECT_EQ(1000, f.setJpegParameters(&tall));
        EXPECT_FALSE(f.ifd0()->isPlaced());
        return kStatusOk;
    });
}

TEST(ExifImageFile, CombinedWritesAreTheirTwoSteps) {
    Picture pic(37, 19, 3);
    const std::vector<std::uint8_t> dib = dibOf(pic);
    const ExifImageFile::JpegParameters params = {2, 2, 1, {{299, 1000}, {587, 1000}, {114, 1000}}};
    Status a, b;
    // The whole files must be byte for byte equal, not just the scans.
    EXPECT_EQ(written([&](ExifImageFile& f) { return f.writePreparedPicture(&pic.raster); }, &a),
              written([&](ExifImageFile& f) {
                  Status s = f.prepareExif();
                  return s ? s : f.writePicture(&pic.raster);
              }, &b));
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(written([&](ExifImageFile& f) { return f.writePictureWith(&params, &pic.raster); }, &a),
              written([&](ExifImageFile& f) {
                  Status s = f.setJpegParameters(&params);
                  return s ? s : f.writePicture(&pic.raster);
              }, &b));
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(written([&](ExifImageFile& f) { return f.writePreparedDibPicture(dib.data()); }, &a),
              written([&](ExifImageFile& f) {
                  Status s = f.prepareExif();
                  return s ? s : f.writeDibPicture(dib.data());
              }, &b));
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    written([&](ExifImageFile& f) {
        EXPECT_EQ(1000, f.writePictureWith(nullptr, &pic.raster));
        return kStatusOk;
    });
}

// A bottom-up 24-bit bitmap gives the file its own top-down R, G, B raster
// gives (rows padded to 4 bytes, an odd width); other bitmaps are refused.
TEST(ExifImageFile, PictureFromABottomUpBitmap) {
    Picture pic(37, 19, 3);
    const std::vector<std::uint8_t> dib = dibOf(pic);
    Status a, b;
    const auto fromDib = written([&](ExifImageFile& f) {
        Status s = f.prepareExif();
        return s ? s : f.writeDibPicture(dib.data());
    }, &a);
    const auto fromRaster = written([&](ExifImageFile& f) {
        Status s = f.prepareExif();
        return s ? s : f.writePicture(&pic.raster);
    }, &b);
    ASSERT_EQ(0, a);
    ASSERT_EQ(0, b);
    // A bitmap and a raster of the same pixels must give byte-identical files.
    EXPECT_TRUE(fromDib == fromRaster);

    // Each case patches one header field: at is its byte offset and bytes its size.
    const struct {
        const char* name;
        int at, bytes;
        std::int32_t value;
    } broken[] = {
        {"header size 12", 0, 4, 12}, {"top-down rows", 8, 4, -19}, {"zero width", 4, 4, 0},
        {"two planes", 12, 2, 2},     {"32 bits", 14, 2, 32},       {"compressed", 16, 4, 3},
    };
    for (const auto& c : broken) {
        std::vector<std::uint8_t> bad = dib;
        std::memcpy(&bad[c.at], &c.value, c.bytes);
        written([&](ExifImageFile& f) {
            EXPECT_EQ(0, f.prepareExif());
            EXPECT_EQ(1000, f.writeDibPicture(bad.data())) << c.name;
            return kStatusOk;
        });
    }
    written([&](ExifImageFile& f) {
        EXPECT_EQ(1000, f.writeDibPicture(nullptr));
        return kStatusOk;
    });
}

// The raster alone into a caller's buffer: a baseline JPEG whose frame has
// the picture's size and whose scan is the one the file's picture gets.
TEST(ExifImageFile, EncodesIntoACallersBuffer) {
    Picture pic(45, 23, 9);
    std::vector<std::uint8_t> buffer(1 << 16, 0xEE);
    // A nonzero length, so the test can see that the call sets it.
    std::uint32_t length = 99;
    Status st;
    std::vector<std::uint8_t> file = written([&](ExifImageFile& f) {
        // Encoding into the buffer works before prepareExif and does not disturb the file written
        // afterwards.
        EXPECT_EQ(0, f.encodeToBuffer(&pic.raster, buffer.data(), std::uint32_t(buffer.size()), &length));
        Status s = f.prepareExif();
        return s ? s : f.writePicture(&pic.raster);
    }, &st);
    ASSERT_EQ(0, st);
    ASSERT_GT(length, 100u);
    ASSERT_LE(length, buffer.size());
    const std::vector<std::uint8_t> jpeg(buffer.begin(), buffer.begin() + length);
    EXPECT_EQ(0xFF, jpeg[0]);
    EXPECT_EQ(0xD8, jpeg[1]);
    EXPECT_EQ(0xFF, jpeg[length - 2]);
    EXPECT_EQ(0xD9, jpeg[length - 1]);
    EXPECT_EQ(0xEE, buffer[length]) << "nothing written behind the stream";
    const auto segs = segmentsOf(jpeg);
    EXPECT_EQ(nullptr, find(segs, 0xE1)) << "no Exif block";
    const auto sof = find(segs, 0xC0)->payload;
    EXPECT_EQ(23, sof[1] << 8 | sof[2]);
    EXPECT_EQ(45, sof[3] << 8 | sof[4]);
    // The scans: from the end of SOS to EOI in both.
    auto scanOf = [](const std::vector<std::uint8_t>& b) {
        const auto sos = std::search(b.begin(), b.end(), std::begin(kSosStart), std::end(kSosStart));
        const std::size_t at = (sos - b.begin()) + 2 + (std::size_t(sos[2]) << 8 | sos[3]);
        // The scan runs to the byte before EOI's two bytes.
        return std::vector<std::uint8_t>(b.begin() + at, b.end() - 2);
    };
    // The file's own scan follows its last SOS (the thumbnail has none here).
    EXPECT_TRUE(scanOf(jpeg) == scanOf(file));

    // Too small a buffer, null arguments.
    written([&](ExifImageFile& f) {
        // A 200-byte buffer is too small: the call answers 1002 and sets the length to 0.
        EXPECT_EQ(1002, f.encodeToBuffer(&pic.raster, buffer.data(), 200, &length));
        EXPECT_EQ(0u, length);
        EXPECT_EQ(1000, f.encodeToBuffer(nullptr, buffer.data(), 200, &length));
        EXPECT_EQ(1000, f.encodeToBuffer(&pic.raster, nullptr, 200, &length));
        EXPECT_EQ(1000, f.encodeToBuffer(&pic.raster, buffer.data(), 200, nullptr));
        return kStatusOk;
    });
}

// IFD0 and GPS only: IFD0 points at GPS and at no Exif IFD.
TEST(ExifImageFile, StructureOfIfd0AndGpsOnly) {
    Status st;
    std::vector<std::uint8_t> bytes = written([&](ExifImageFile& f) {
        const std::uint8_t version[4] = {2, 2, 0, 0};
        Status s = f.gps()->addEntry(0, kTypeByte, 4);
        if (s == kStatusOk) s = f.gps()->setValue(0, version);
        return s ? s : f.writeIfd0AndGps();
    }, &st);
    ASSERT_EQ(0, st);
    MemoryStream m;
    m.attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The view starts at the TIFF header, so directory offsets read there are the ones written.
    OffsetStream view(&m, ExifImageFile::kExifBase);
    TiffStream tiff(&view);
    ASSERT_EQ(0, tiff.readHeader());
    TagDirectory ifd0(&tiff);
    ASSERT_EQ(0, ifd0.read(tiff.firstIfdOffset()));
    EXPECT_EQ(nullptr, ifd0.findEntry(kTagExifIfdPointer));
    // IFD0 still carries the resolution template's entries.
    EXPECT_NE(nullptr, ifd0.findEntry(kTagXResolution));
    std::uint32_t gpsAt = 0;
    ASSERT_EQ(0, ifd0.getLongs(kTagGpsIfdPointer, &gpsAt));
    TagDirectory gps(&tiff);
    ASSERT_EQ(0, gps.read(gpsAt));
    std::uint8_t version[4] = {};
    ASSERT_EQ(0, gps.getValue(0, version));
    EXPECT_EQ(2, version[0]);
    // m is detached before the vector is replaced, then attached to the new bytes.
    m.detach();

    // Without a GPS entry IFD0 points nowhere.
    bytes = written([&](ExifImageFile& f) { return f.writeIfd0AndGps(); }, &st);
    ASSERT_EQ(0, st);
    m.attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The view still wraps m, which now holds the second file.
    TiffStream plain(&view);
    ASSERT_EQ(0, plain.readHeader());
    TagDirectory only(&plain);
    ASSERT_EQ(0, only.read(plain.firstIfdOffset()));
    EXPECT_EQ(nullptr, only.findEntry(kTagGpsIfdPointer));
    EXPECT_EQ(nullptr, only.findEntry(kTagExifIfdPointer));
    m.detach();

    MemoryStream none;
    ExifImageFile unstarted(&none, 0, kResolutionTemplate, kJpegExifTemplate);
    // As with the other steps, the call answers 1001 without begin.
    EXPECT_EQ(1001, unstarted.writeIfd0AndGps());
}

// Thumbnails from a bitmap are those of the same pixels as a raster; from a
// YCbCr image those of the image itself, brought to the type's sampling.
TEST(ExifImageFile, ThumbnailsFromABitmapOrAYccImage) {
    Picture pic(16, 8), thumb(41, 29, 5);
    const std::vector<std::uint8_t> dib = dibOf(thumb);
    // Every thumbnail type from 1 to 5 is compared.
    for (std::uint16_t type = 1; type <= 5; ++type) {
        Status a, b;
        const auto fromDib = written([&](ExifImageFile& f) {
            Status s = f.prepareExif();
            if (s == kStatusOk) s = f.writeDibThumbnail(dib.data(), type);
            return s ? s : f.writePicture(&pic.raster);
        }, &a);
        const auto fromRaster = written([&](ExifImageFile& f) {
            Status s = f.prepareExif();
            if (s == kStatusOk) s = f.writeThumbnail(&thumb.raster, type);
            return s ? s : f.writePicture(&pic.raster);
        }, &b);
        ASSERT_EQ(0, a) << type;
        ASSERT_EQ(0, b) << type;
        EXPECT_TRUE(fromDib == fromRaster) << "type " << type;
    }

    // A 2 x 1 image: the JPEG and strip thumbnails of its own sampling take it
    // as it is; the 2 x 2 kinds take it resampled; RGB takes its conversion.
    YccImage ycc(2, 1);
    // A 2 x 1 image of 42 x 29 pixels has 21 x 29 chroma samples.
    ASSERT_EQ(0, ycc.allocate(42, 29));
    for (std::int32_t i = 0; i < 42 * 29; ++i) ycc.luma[i] = std::uint8_t(i * 7);
    for (std::int32_t i = 0; i < 21 * 29; ++i) ycc.cb[i] = std::uint8_t(i * 3), ycc.cr[i] = std::uint8_t(255 - i);
    std::unique_ptr<YccImage> ycc22(ycc.resampleChroma(2, 2));
    ASSERT_TRUE(ycc22);
    std::unique_ptr<RgbRaster> rgb(ycc.toRgbRaster());
    ASSERT_TRUE(rgb);
    const struct {
        std::uint16_t type;
        std::function<Status(ExifImageFile&)> same;
    } cases[] = {
        {4, [&](ExifImageFile& f) { return f.writeJpegThumbnail(&ycc); }},
        {5, [&](ExifImageFile& f) { return f.writeJpegThumbnail(ycc22.get()); }},
        {1, [&](ExifImageFile& f) { return f.writeThumbnail(rgb.get(), 1); }},
    };
    for (const auto& c : cases) {
        Status a, b;
        const auto fromYcc = written([&](ExifImageFile& f) {
            Status s = f.prepareExif();
            if (s == kStatusOk) s = f.writeYccThumbnailOf(&ycc, c.type);
            return s ? s : f.writePicture(&pic.raster);
        }, &a);
        const auto expected = written([&](ExifImageFile& f) {
            Status s = f.prepareExif();
            if (s == kStatusOk) s = c.same(f);
            return s ? s : f.writePicture(&pic.raster);
        }, &b);
        ASSERT_EQ(0, a) << c.type;
        ASSERT_EQ(0, b) << c.type;
        EXPECT_TRUE(fromYcc == expected) << "type " << c.type;
    }
    written([&](ExifImageFile& f) {
        EXPECT_EQ(0, f.prepareExif());
        // Type 6 and type 0 are refused with 1000, while null sources are accepted with status 0.
        EXPECT_EQ(1000, f.writeYccThumbnailOf(&ycc, 6));
        EXPECT_EQ(1000, f.writeDibThumbnail(dib.data(), 0));
        EXPECT_EQ(0, f.writeYccThumbnailOf(nullptr, 4));
        EXPECT_EQ(0, f.writeDibThumbnail(nullptr, 4));
        return kStatusOk;
    });
}

}  // namespace
