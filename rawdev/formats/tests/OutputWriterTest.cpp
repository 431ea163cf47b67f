// Output writers: Exif carry-over, maker note, thumbnails, TIFF strips and
// directories, JPEG qualities, colour spaces and ICC chunks.  Written files are
// read back with the format layer's own readers; the independent tools check
// the same kind of files in the toolcheck steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ExifDirectorySet.h"
#include "ExifImageFile.h"
#include "FormatStream.h"
#include "JpegSegmentReader.h"
#include "JpegWriter.h"
#include "Rgb48Raster.h"
#include "ScratchDir.h"
#include "TiffOutputFile.h"
#include "TiffStream.h"
#include "TiffWriters.h"
#include "WriterSupport.h"

using namespace rawdev;
using namespace writertest;

namespace {

// A written TIFF file read back: its directories (Exif through `pointerTag`).
struct TiffReadBack {
    // `file` is declared before `tiff` and `set`, so both are built with a constructed stream.
    // `status` stays -1 when the file cannot be opened.
    FileStream file;
    TiffStream tiff{&file};
    ExifDirectorySet set{&file};
    Status status = -1;

    // `pointerTag` selects which IFD0 tag leads to the Exif IFD: either the standard pointer or
    // the 16-bit writer's own tag.
    TiffReadBack(const std::string& path, std::uint16_t pointerTag) {
        if (file.open(path.c_str(), "rb") != kStatusOk) return;
        set.setExifPointerTag(pointerTag);
        status = set.read(tiff);
    }
    std::vector<std::uint32_t> longs(const TagDirectory* d, std::uint16_t tag) {
        // One slot beyond the entry count keeps the buffer non-empty even for a zero count. The
        // spare slot is dropped before returning, and an unreadable tag yields an empty vector.
        std::vector<std::uint32_t> v(d->entryCount(tag) + 1);
        if (d->getLongs(tag, v.data()) != kStatusOk) return {};
        v.pop_back();
        return v;
    }
    // Reads n bytes at an absolute file offset. A failed seek or read gives an empty vector, which
    // the callers catch through its size.
    std::vector<std::uint8_t> bytesAt(std::uint32_t offset, std::uint32_t n) {
        std::vector<std::uint8_t> b(n);
        if (file.seek(offset) != kStatusOk || file.read(n, b.data()) != kStatusOk) return {};
        return b;
    }
};

// A written JPEG read back through its Exif block.
struct JpegReadBack {
    std::vector<std::uint8_t> bytes;
    MemoryStream stream;
    JpegSegmentReader reader{&stream};
    Status status = -1;

    // The whole file is read into `bytes`, which the memory stream is attached to. An empty or
    // unreadable file leaves `status` at -1 and nothing parsed.
    explicit JpegReadBack(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.empty()) return;
        stream.attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        status = reader.parse();
    }
};

// Only the first value is returned, narrowed to 16 bits. 0xDEAD marks a missing directory or a
// failed read.
std::uint16_t shortValue(const TagDirectory* d, std::uint16_t tag) {
    std::uint32_t v[8] = {};
    if (!d || d->getLongs(tag, v) != kStatusOk) return 0xDEAD;
    return static_cast<std::uint16_t>(v[0]);
}

// The buffer is one byte longer than the value and zero-filled, so the text is always terminated
// and is cut at its first NUL. Padding spaces are kept, as in "Hi     ".
std::string textValue(const TagDirectory* d, std::uint16_t tag) {
    if (!d || !d->findEntry(tag)) return "<none>";
    std::vector<char> b(d->valueSize(tag) + 1, 0);
    if (d->getValue(tag, b.data()) != kStatusOk) return "<unreadable>";
    return std::string(b.data(), std::strlen(b.data()));
}

// The vector is sized to the entry count so a later value of a multi-valued entry can be picked.
// {0, 0} marks a missing directory or tag, or a failed read.
Rational rationalValue(const TagDirectory* d, std::uint16_t tag, int index = 0) {
    std::vector<Rational> r(d && d->findEntry(tag) ? d->entryCount(tag) : 1);
    if (!d || !d->findEntry(tag) || d->getValue(tag, r.data()) != kStatusOk) return {0, 0};
    return r[index];
}

// The maker note of an Exif IFD, parsed as this maker's format.
struct MakerNote {
    std::vector<std::uint8_t> bytes;
    MemoryStream stream;
    TiffStream tiff{&stream};
    TagDirectory directory{&tiff};
    std::uint32_t offset = 0;
    bool ok = false;

    // Reads the maker note (tag 37500) as an 8-byte signature, a 4-byte directory offset measured
    // from the note's start, and an Intel-order directory inside the note bytes. `ok` needs the
    // signature and a readable directory.
    explicit MakerNote(const TagDirectory* exif) {
        if (!exif || !exif->findEntry(37500)) return;
        bytes.resize(exif->valueSize(37500));
        // Fewer than 12 bytes cannot hold both the signature and the offset.
        if (exif->getValue(37500, bytes.data()) != kStatusOk || bytes.size() < 12) return;
        std::memcpy(&offset, &bytes[8], 4);
        stream.attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        tiff.setByteOrder(kOrderIntel);
        ok = std::memcmp(bytes.data(), "QUORIVAN", 8) == 0 && directory.read(offset) == kStatusOk;
    }
};

class WriterTest : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    // Each test starts from a source JPEG built from the camera Exif, plus a descriptor and an
    // Exif information block. Tests may rebuild `source` or patch `info` before calling setUp.
    std::vector<std::uint8_t> source = sourceJpeg(cameraExif());
    std::vector<std::uint8_t> descriptor = descriptorBytes("Vexlor 1.0");
    std::vector<std::uint8_t> info = exifInformation();

    void setUp(ImageWriter& w, std::uint32_t width, std::uint32_t height, const void* image,
               const char* space = "sRGB IEC61966-2.1/8/") {
        w.setSourceJpegSize(static_cast<std::uint32_t>(source.size()));
        w.setSourceJpegData(source.data());
        w.setWidth(width);
        w.setHeight(height);
        w.setImage(image);
        // An ASSERT in this helper only leaves the helper, so callers carry on after a failure
        // here.
        ASSERT_EQ(0, w.setOutputInfo(descriptor.data(), info.data()));
        w.setColourSpace(space);
    }

    // Writes a whole file in the output drivers' order; answers the first failure.
    std::int16_t run(ImageWriter& w, const std::string& path) {
        std::int16_t r = w.loadSourceJpeg();
        if (r != 0) return r;
        r = w.openFile(path.c_str());
        if (r != 0) return r;
        r = w.write();
        // closeFile runs even after a failed write, and the source is released after closing. A
        // write error takes precedence over a close error.
        const std::int16_t closed = w.closeFile();
        w.releaseSourceJpeg();
        return r != 0 ? r : closed;
    }
};

// ---- colour space and geometry ---------------------------------------------------------

TEST(ColourSpaceCode, NamesArePrefixesTriedInOrder) {
    const struct {
        const char* text;
        std::int32_t code;
    } cases[] = {
        {"sRGB IEC61966-2.1", 1},
        {"sRGB IEC61966-2.1/8/", 1},
        {"QUORIVAN Adobe RGB (1998)/16/", 2},
        {"QUORIVAN Pellora RGB 1.8", 3},
        {"sRGB EX/8/", 4},
        {"sRGB", -1},
        {"Adobe RGB (1998)", -1},
        {"", -1},
    };
    // A name matches when it is a prefix of the text, so suffixes like "/8/" or "/16/" are
    // allowed. A shortened name such as "sRGB" alone, the empty string and null all give -1.
    for (const auto& c : cases) EXPECT_EQ(c.code, colourSpaceCode(c.text)) << c.text;
    EXPECT_EQ(-1, colourSpaceCode(nullptr));
}

TEST(Thumbnail, FitsAndCentresTheSource) {
    ImageWriter::Rect r;
    double scale;
    // scale = max(3000 / 160, 2000 / 120) = 18.75. The height is 2000 / 18.75 = 106, so y0 = (120
    // - 106) / 2 = 7 and y1 = 7 + 106 = 113.
    ImageWriter::fitRect(3000, 2000, 160, 120, &r, &scale);
    EXPECT_DOUBLE_EQ(18.75, scale);
    EXPECT_EQ(0, r.x0);
    EXPECT_EQ(7, r.y0);
    EXPECT_EQ(160, r.x1);
    EXPECT_EQ(113, r.y1);
    // scale = max(100 / 160, 300 / 120) = 2.5 and the width is 40, so x0 = (160 - 40) / 2 = 60 and
    // x1 = 100.
    ImageWriter::fitRect(100, 300, 160, 120, &r, &scale);  // tall: bars left and right
    EXPECT_DOUBLE_EQ(2.5, scale);
    EXPECT_EQ(60, r.x0);
    EXPECT_EQ(0, r.y0);
    EXPECT_EQ(100, r.x1);
    EXPECT_EQ(120, r.y1);
}

TEST(Thumbnail, SamplesNearestPixelsAndLeavesBarsBlack) {
    Planes planes(300, 200);
    // The 0xEE fill shows any byte the thumbnail code leaves untouched, so the zeros checked in
    // rows 0 and 119 show the bars are written black.
    std::vector<std::uint8_t> thumb(160 * 120 * 3, 0xEE);
    ASSERT_EQ(0, ImageWriter::thumbnailFromPlanes(planes.image(), 300, 200, thumb.data(), 160, 120, 8));
    // scale 1.875, rows 6 .. 112 filled (y0 = (120 - 106) / 2 = 7)
    for (int x = 0; x < 160; ++x) {
        EXPECT_EQ(0, thumb[(0 * 160 + x) * 3]);
        EXPECT_EQ(0, thumb[(119 * 160 + x) * 3 + 2]);
    }
    const int y = 50, x = 33;  // source row floor(43 x 1.875) = 80, column floor(33 x 1.875) = 61
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(planes.samples[c][80][61] >> 8, thumb[(y * 160 + x) * 3 + c]) << c;

    const std::vector<std::uint8_t> packed = planes.packed24();
    std::vector<std::uint8_t> thumb24(160 * 120 * 3, 0xEE);
    ASSERT_EQ(0, ImageWriter::thumbnailFrom24(packed.data(), 300, 200, thumb24.data(), 160, 120, 0));
    // The packed 24-bit source must give a byte-identical thumbnail.
    EXPECT_EQ(thumb, thumb24);
    // A zero width and a null source are both refused with -1.
    EXPECT_EQ(-1, ImageWriter::thumbnailFromPlanes(planes.image(), 0, 200, thumb.data(), 160, 120, 8));
    EXPECT_EQ(-1, ImageWriter::thumbnailFrom24(nullptr, 300, 200, thumb.data(), 160, 120, 0));
}

// ---- ICC chunks ---------------------------------------------------------------------------

TEST(JpegIccChunks, SplitIntoAtMost255App2Payloads) {
    const struct {
        std::uint32_t size;
        std::uint32_t chunks;
        // Each chunk is 12 identifier bytes, a 1-based sequence number and the total, then up to
        // 65519 profile bytes, for at most 65533 bytes.
        std::uint32_t lastLength;  // with the 14 header bytes
    } cases[] = {
        {1000, 1, 1014},
        {65519, 1, 65533},
        {65520, 2, 15},
        {2 * 65519, 2, 65533},
        {255u * 65519, 255, 65533},
        {255u * 65519 + 1, 0, 0},  // would need 256 chunks: left out
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> profile(c.size);
        // The pattern changes across 64K boundaries, so chunks joined in the wrong order would not
        // compare equal.
        for (std::uint32_t i = 0; i < c.size; ++i) profile[i] = static_cast<std::uint8_t>(i * 31 + (i >> 16));
        JpegWriter w;
        ASSERT_EQ(0, w.setIccProfile(profile.data(), c.size));
        ASSERT_EQ(c.chunks, w.chunkCount()) << c.size;
        if (!c.chunks) continue;
        EXPECT_EQ(c.lastLength, w.chunks()[c.chunks - 1].length);
        std::vector<std::uint8_t> joined;
        for (std::uint32_t i = 0; i < c.chunks; ++i) {
            const JpegWriter::IccChunk& k = w.chunks()[i];
            EXPECT_EQ(0, std::memcmp(k.bytes, "ICC_PROFILE\0", 12));
            EXPECT_EQ(i + 1, k.bytes[12]);
            EXPECT_EQ(c.chunks, k.bytes[13]);
            joined.insert(joined.end(), k.bytes + 14, k.bytes + k.length);
        }
        EXPECT_EQ(profile, joined) << c.size;
    }
}

// ---- TIFF files ----------------------------------------------------------------------------

TEST_F(WriterTest, Tiff8StripsExifAndThumbnail) {
    Planes planes(1000, 10);
    planes.reduceTo8Bit();
    Tiff8Writer w;
    setUp(w, 1000, 10, planes.image());
    const std::string path = dir.file("out8.tif");
    ASSERT_EQ(0, run(w, path));

    TiffReadBack back(path, kTagExifIfdPointer);
    ASSERT_EQ(kStatusOk, back.status);
    const TagDirectory* ifd0 = back.set.ifd0();
    // r = (3000 + 8191) / 3000 = 3 rows: strips of 3, 3, 3 and 1 rows.
    EXPECT_EQ(3u, back.longs(ifd0, 278).at(0));
    // A row is 1000 x 3 = 3000 bytes, so a 3-row strip is 9000 bytes, and 10 rows split as 3, 3, 3
    // and 1.
    EXPECT_EQ((std::vector<std::uint32_t>{9000, 9000, 9000, 3000}), back.longs(ifd0, 279));
    EXPECT_EQ((std::vector<std::uint32_t>{8, 8, 8}), back.longs(ifd0, 258));
    // Planar configuration 1: samples are interleaved per pixel.
    EXPECT_EQ(1u, back.longs(ifd0, 284).at(0));
    EXPECT_EQ(nullptr, ifd0->findEntry(50425));
    // No ICC profile was set, so IFD0 has no InterColorProfile entry (34675).
    EXPECT_EQ(nullptr, ifd0->findEntry(34675));
    EXPECT_EQ("Vexlor 1.0", textValue(ifd0, 305));
    EXPECT_EQ("QUORIVAN", textValue(ifd0, 0x010F));
    // X resolution 720000 / 10000 = 72.
    EXPECT_EQ(Rational({720000, 10000}).numerator, rationalValue(ifd0, 282).numerator);
    // Pixels: the low byte of each sample, R G B interleaved.
    const std::vector<std::uint32_t> offsets = back.longs(ifd0, 273);
    // Strip 3 holds only row 9.
    const std::vector<std::uint8_t> strip3 = back.bytesAt(offsets.at(3), 3000);
    ASSERT_EQ(3000u, strip3.size());
    for (int x : {0, 1, 517, 999})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(planes.samples[c][9][x] & 0xFF, strip3[3 * x + c]);

    const TagDirectory* ifd1 = back.set.ifd1();
    ASSERT_NE(nullptr, ifd1);
    EXPECT_EQ(160u, back.longs(ifd1, 256).at(0));
    EXPECT_EQ(120u, back.longs(ifd1, 257).at(0));
    // The thumbnail is stored uncompressed (259 = 1) as 160 x 120 x 3 = 57600 bytes, so IFD1 has
    // no JPEG offset tag 513.
    EXPECT_EQ(57600u, back.longs(ifd1, 279).at(0));
    EXPECT_EQ(1u, back.longs(ifd1, 259).at(0));
    EXPECT_EQ(nullptr, ifd1->findEntry(513));

    const TagDirectory* exif = back.set.exifIfd();
    // Colour space 1 is sRGB, matching the default setUp space.
    EXPECT_EQ(1, shortValue(exif, 40961));
    EXPECT_EQ(nullptr, exif->findEntry(37122));  // the embedded JPEG's coding is not carried
    EXPECT_EQ(nullptr, exif->findEntry(40962));
    EXPECT_EQ(nullptr, exif->findEntry(42240));
    // The source's ISO value of 200 is carried over.
    EXPECT_EQ(200, shortValue(exif, 34855));
    EXPECT_EQ("0221", textValue(exif, 36864).substr(0, 4));
    // GPS carried and reachable.
    ASSERT_NE(nullptr, back.set.gps());
    EXPECT_EQ("N", textValue(back.set.gps(), 1));
}

TEST_F(WriterTest, Tiff16SamplesProfileAndPrivateExifPointer) {
    Planes planes(37, 21);
    std::vector<std::uint8_t> profile(3001);
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7);
    Tiff16Writer w;
    setUp(w, 37, 21, planes.image(), "QUORIVAN Adobe RGB (1998)/16/");
    ASSERT_EQ(0, w.setResolutionX({1, 300}));
    ASSERT_EQ(0, w.setIccProfile(profile.data(), static_cast<std::uint32_t>(profile.size())));
    const std::string path = dir.file("out16.tif");
    ASSERT_EQ(0, run(w, path));

    {
        // A reader that looks for the standard pointer finds no Exif IFD.
        TiffReadBack standard(path, kTagExifIfdPointer);
        EXPECT_EQ(kStatusNoExif, standard.status);
    }
    TiffReadBack back(path, kTagTiff16ExifPointer);
    ASSERT_EQ(kStatusOk, back.status);
    const TagDirectory* ifd0 = back.set.ifd0();
    // The Exif IFD is reached only through the 16-bit writer's own pointer tag, not the standard
    // one.
    EXPECT_EQ(nullptr, ifd0->findEntry(34665));
    EXPECT_EQ((std::vector<std::uint32_t>{16, 16, 16}), back.longs(ifd0, 258));
    // The 3001-byte profile, an odd length, is stored whole as one entry.
    ASSERT_EQ(profile.size(), ifd0->entryCount(34675));
    std::vector<std::uint8_t> stored(profile.size());
    ASSERT_EQ(kStatusOk, ifd0->getValue(34675, stored.data()));
    EXPECT_EQ(profile, stored);
    // A colour space that is not sRGB is written as 0xFFFF.
    EXPECT_EQ(0xFFFF, shortValue(back.set.exifIfd(), 40961));
    EXPECT_EQ(72u, rationalValue(ifd0, 282).numerator / rationalValue(ifd0, 282).denominator);

    // 37 x 3 = 111 bytes a row: r = 74 rows, one strip; samples little-endian.
    const std::vector<std::uint32_t> offsets = back.longs(ifd0, 273);
    ASSERT_EQ(1u, offsets.size());
    EXPECT_EQ(37u * 21 * 6, back.longs(ifd0, 279).at(0));
    const std::vector<std::uint8_t> all = back.bytesAt(offsets[0], 37 * 21 * 6);
    ASSERT_EQ(37u * 21 * 6, all.size());
    for (int y : {0, 20})
        for (int x : {0, 36})
            for (int c = 0; c < 3; ++c) {
                // Each pixel is 6 bytes, sample c sits at byte 2c of it, and the low byte comes
                // first.
                const std::size_t at = (std::size_t(y) * 37 + x) * 6 + 2 * c;
                EXPECT_EQ(planes.samples[c][y][x], all[at] | all[at + 1] << 8);
            }
}

TEST_F(WriterTest, SourceStructureTagsNeverShapeTheStrips) {
    testkit::ExifBlockSpec exif = cameraExif();
    // These strip and size tags in the source must not carry into the output, whose strips come
    // from the image alone.
    exif.ifd0.push_back(field(273, testkit::kExifLong, {1, 2, 3, 4, 5, 6, 7}));
    exif.ifd0.push_back(field(279, testkit::kExifLong, {9, 9, 9, 9, 9, 9, 9}));
    exif.ifd0.push_back(field(258, testkit::kExifShort, {8, 8, 8}));
    exif.ifd0.push_back(field(256, testkit::kExifShort, {64}));
    exif.ifd1.push_back(field(273, testkit::kExifShort, {5}));
    source = sourceJpeg(exif);
    Planes planes(50, 40);
    Tiff16Writer w;
    setUp(w, 50, 40, planes.image());
    const std::string path = dir.file("structure.tif");
    ASSERT_EQ(0, run(w, path));
    TiffReadBack back(path, kTagTiff16ExifPointer);
    ASSERT_EQ(kStatusOk, back.status);
    // 150 bytes a row: r = 55 rows, so one strip of 40 rows.
    EXPECT_EQ(1u, back.set.ifd0()->entryCount(273));
    // One strip holds 50 x 40 x 6 = 12000 bytes.
    EXPECT_EQ(50u * 40 * 6, back.longs(back.set.ifd0(), 279).at(0));
    EXPECT_EQ(50u, back.longs(back.set.ifd0(), 256).at(0));
    EXPECT_EQ((std::vector<std::uint32_t>{16, 16, 16}), back.longs(back.set.ifd0(), 258));
    EXPECT_EQ(57600u, back.longs(back.set.ifd1(), 279).at(0));
}

TEST_F(WriterTest, TiffWritersRefuseMissingPieces) {
    Planes planes(8, 8);
    std::uint8_t profile[4] = {1, 2, 3, 4};
    {
        Tiff16Writer w;
        setUp(w, 8, 8, planes.image());
        // The return value is ignored; only write reports the problem, with -8.
        w.setIccProfile(profile, 0);  // a pointer without a size
        ASSERT_EQ(0, w.loadSourceJpeg());
        ASSERT_EQ(0, w.openFile(dir.file("a.tif").c_str()));
        EXPECT_EQ(-8, w.write());
        w.closeFile();
    }
    {
        Tiff16Writer w;
        // A zero first member of the resolution pair is refused with -8.
        EXPECT_EQ(-8, w.setResolutionX({0, 72}));
        EXPECT_EQ(-8, w.setResolutionY({0, 72}));
        // {2, 144} is accepted and reads back as 72.
        EXPECT_EQ(0, w.setResolutionY({2, 144}));
        EXPECT_FLOAT_EQ(72.0f, w.resolutionY());
    }
    for (std::uint32_t size : {0u, 1u}) {
        Tiff8Writer w;
        // Gives a 0 x 8 image first and a 1 x 0 image second; write refuses both with -8.
        setUp(w, size, 8 * (1 - size), planes.image());  // 0 x 8 and 1 x 0
        ASSERT_EQ(0, w.loadSourceJpeg());
        ASSERT_EQ(0, w.openFile(dir.file("b.tif").c_str()));
        EXPECT_EQ(-8, w.write());
        w.closeFile();
    }
    {
        Tiff8Writer w;
        // A null image makes write fail with -1 rather than -8.
        setUp(w, 8, 8, nullptr);
        ASSERT_EQ(0, w.loadSourceJpeg());
        ASSERT_EQ(0, w.openFile(dir.file("c.tif").c_str()));
        EXPECT_EQ(-1, w.write());
        w.closeFile();
    }
    Tiff8Writer w;
    // Opening in a folder that does not exist fails, and closing a writer with no open file also
    // answers -1.
    EXPECT_EQ(-1, w.openFile(dir.file("no-such-folder\\x.tif").c_str()));
    EXPECT_EQ(-1, w.closeFile());
}

// ---- Exif carry-over ------------------------------------------------------------------------

TEST_F(WriterTest, OverridesReplaceSourceValuesWithTheirOwnShape) {
    testkit::ExifBlockSpec exif = cameraExif();
    // LightSource as a LONG pair and ColorSpace as a LONG in the source.
    for (auto& f : exif.exifIfd) {
        if (f.tag == 37384) f = field(37384, testkit::kExifLong, {7, 8});
        if (f.tag == 40961) f = field(40961, testkit::kExifLong, {65535});
    }
    source = sourceJpeg(exif);
    // The kPresent flag marks an information field as an override. Saturation is cleared to 0 so
    // no override applies, while white balance gets 3.
    std::uint32_t clear = 0, whiteBalance = 3 | exifinfo::kPresent;
    std::memcpy(&info[16], &clear, 4);  // Saturation: the source's value stays
    std::memcpy(&info[4], &whiteBalance, 4);
    Planes planes(16, 16);
    Tiff8Writer w;
    setUp(w, 16, 16, planes.image());
    const std::string path = dir.file("override.tif");
    ASSERT_EQ(0, run(w, path));
    TiffReadBack back(path, kTagExifIfdPointer);
    ASSERT_EQ(kStatusOk, back.status);
    const TagDirectory* e = back.set.exifIfd();
    // Overridden entries take the override's own type and count, not the source's LONG shapes.
    EXPECT_EQ(kTypeShort, e->entryType(37384));
    EXPECT_EQ(1u, e->entryCount(37384));
    EXPECT_EQ(21, shortValue(e, 37384));
    EXPECT_EQ(kTypeShort, e->entryType(40961));
    EXPECT_EQ(1, shortValue(e, 40961));
    EXPECT_EQ(3, shortValue(e, 41987));
    EXPECT_EQ(2, shortValue(e, 41991));
    EXPECT_EQ(0, shortValue(e, 41993));
}

TEST_F(WriterTest, AbsentSourceTagGetsNoEntryWithoutOverride) {
    testkit::ExifBlockSpec exif = cameraExif();
    std::vector<ExifField> kept;
    for (auto& f : exif.exifIfd)
        if (f.tag != 41987) kept.push_back(f);
    exif.exifIfd = kept;
    source = sourceJpeg(exif);
    std::uint32_t clear = 0;
    // With the white balance override cleared and the tag removed from the source, the output has
    // no entry for it.
    std::memcpy(&info[4], &clear, 4);
    Planes planes(16, 16);
    Tiff8Writer w;
    setUp(w, 16, 16, planes.image());
    const std::string path = dir.file("absent.tif");
    ASSERT_EQ(0, run(w, path));
    TiffReadBack back(path, kTagExifIfdPointer);
    ASSERT_EQ(kStatusOk, back.status);
    EXPECT_EQ(nullptr, back.set.exifIfd()->findEntry(41987));
    // The first source entry of the Exif IFD is not special.
    EXPECT_EQ(Rational({1, 125}).denominator, rationalValue(back.set.exifIfd(), 33434).denominator);
}

TEST_F(WriterTest, RepeatedSourceTagsAreTakenOnce) {
    testkit::ExifBlockSpec exif = cameraExif();
    // Duplicate tags are appended after the originals. The checks below expect the first ISO
    // value, the override's LightSource value and the descriptor's software name.
    exif.exifIfd.push_back(field(34855, testkit::kExifShort, {400}));   // second ISO entry
    exif.exifIfd.push_back(field(37384, testkit::kExifLong, {9, 9}));   // second LightSource, another shape
    exif.ifd0.push_back(text(0x0131, "Another"));
    source = sourceJpeg(exif);
    Planes planes(16, 16);
    Tiff8Writer w;
    setUp(w, 16, 16, planes.image());
    const std::string path = dir.file("repeated.tif");
    ASSERT_EQ(0, run(w, path));
    TiffReadBack back(path, kTagExifIfdPointer);
    ASSERT_EQ(kStatusOk, back.status);
    EXPECT_EQ(200, shortValue(back.set.exifIfd(), 34855));
    EXPECT_EQ(21, shortValue(back.set.exifIfd(), 37384));
    EXPECT_EQ("Vexlor 1.0", textValue(back.set.ifd0(), 305));
}

TEST_F(WriterTest, GpsPointerOnlyWithAWrittenGpsDirectory) {
    Planes planes(16, 16);
    const std::vector<std::uint8_t> packed = planes.packed24();
    const std::int32_t entry[2] = {1024, 1024};
    // 0: GPS with fields; 1: an empty GPS directory behind IFD0's pointer; 2: none.
    for (int gps = 0; gps < 3; ++gps) {
        testkit::ExifBlockSpec exif = cameraExif();
        if (gps > 0) exif.gps.clear();
        exif.emptyGps = gps == 1;
        source = sourceJpeg(exif);
        for (int jpeg = 0; jpeg < 2; ++jpeg) {
            std::unique_ptr<ImageWriter> w;
            if (jpeg) {
                auto* j = new JpegWriter();
                j->setQuality(entry, 0);
                w.reset(j);
            } else {
                w.reset(new Tiff8Writer());
            }
            setUp(*w, 16, 16, jpeg ? static_cast<const void*>(packed.data()) : planes.image());
            const std::string path = dir.file("gps" + std::to_string(gps) + (jpeg ? ".jpg" : ".tif"));
            ASSERT_EQ(0, run(*w, path)) << gps;
            const TagDirectory* ifd0;
            const TagDirectory* readGps;
            const TagDirectory* ifd1;
            // The read-back objects own the parsed data, so they are kept alive while the
            // directory pointers are used.
            std::unique_ptr<TiffReadBack> tiff;
            std::unique_ptr<JpegReadBack> jpg;
            if (jpeg) {
                jpg.reset(new JpegReadBack(path));
                ASSERT_EQ(kStatusOk, jpg->status);
                ifd0 = jpg->reader.ifd0(), readGps = jpg->reader.gps(), ifd1 = jpg->reader.ifd1();
            } else {
                tiff.reset(new TiffReadBack(path, kTagExifIfdPointer));
                ASSERT_EQ(kStatusOk, tiff->status);
                ifd0 = tiff->set.ifd0(), readGps = tiff->set.gps(), ifd1 = tiff->set.ifd1();
            }
            // Only a GPS directory with fields earns the pointer in IFD0, and IFD1 never gets one.
            EXPECT_EQ(gps == 0, ifd0->findEntry(kTagGpsIfdPointer) != nullptr) << gps << jpeg;
            EXPECT_EQ(gps == 0, readGps != nullptr);
            if (readGps) {
                EXPECT_EQ("N", textValue(readGps, 1));
            }
            EXPECT_EQ(nullptr, ifd1->findEntry(kTagGpsIfdPointer));
        }
    }
}

TEST_F(WriterTest, SourceWithoutThumbnailDirectoryCannotBeWritten) {
    testkit::ExifBlockSpec exif = cameraExif();
    exif.ifd1.clear();
    source = sourceJpeg(exif);
    Planes planes(16, 16);
    Tiff8Writer w;
    setUp(w, 16, 16, planes.image());
    // A source with no IFD1 makes the whole run fail with -1.
    EXPECT_EQ(-1, run(w, dir.file("noifd1.tif")));
}

// ---- maker note --------------------------------------------------------------------------

TEST_F(WriterTest, MakerNoteIsRebuiltWithOverridesAndPaddingCounted) {
    Planes planes(16, 16);
    Tiff8Writer w;
    setUp(w, 16, 16, planes.image());
    const std::string path = dir.file("maker.tif");
    ASSERT_EQ(0, run(w, path));
    TiffReadBack back(path, kTagExifIfdPointer);
    ASSERT_EQ(kStatusOk, back.status);
    MakerNote note(back.set.exifIfd());
    ASSERT_TRUE(note.ok);
    // The maker note's directory starts at an even offset.
    EXPECT_EQ(0u, note.offset % 2);
    // The declared length covers the directory and every value.
    const TagDirectory& d = note.directory;
    // The directory takes 2 count bytes + 12 bytes per entry + a 4-byte next offset, and all of it
    // must lie within the note.
    EXPECT_LE(note.offset + 2 + 12u * d.count() + 4, note.bytes.size());
    for (std::uint32_t i = 0; i < d.count(); ++i) {
        const DirectoryEntry& e = *d.entryAt(i);
        const std::uint32_t size = typeSize(e.type) * e.count;
        // Values over four bytes are stored at an offset, and each must end within the note.
        if (size > 4) {
            EXPECT_LE(e.value + size, note.bytes.size()) << e.tag;
        }
    }
    EXPECT_EQ("0130", textValue(&d, 0).substr(0, 4));
    EXPECT_EQ("Hi     ", textValue(&d, 0x1000));
    EXPECT_EQ(101, shortValue(&d, 0x1001));
    EXPECT_EQ(5500, shortValue(&d, 0x1005));
    EXPECT_EQ(48, shortValue(&d, 0x1210));
    EXPECT_EQ("seven!", textValue(&d, 0x1021));
    EXPECT_EQ("odd", textValue(&d, 0x1020));
    EXPECT_EQ(2u, rationalValue(&d, 0x1030, 1).numerator);
}

TEST_F(WriterTest, ForeignMakerNoteFailsTheWrite) {
    testkit::ExifBlockSpec exif = cameraExif();
    for (auto& f : exif.exifIfd)
        if (f.tag == 37500) {
            f.values.clear();
            // The same maker note with a different signature makes the writer refuse the whole
            // file.
            for (std::uint8_t b : testkit::buildMakerNote(cameraMakerNote(), "OTHERMKR")) f.values.push_back(b);
        }
    source = sourceJpeg(exif);
    Planes planes(16, 16);
    Tiff8Writer w;
    setUp(w, 16, 16, planes.image());
    EXPECT_EQ(-1, run(w, dir.file("foreign.tif")));
}

// ---- JPEG files ----------------------------------------------------------------------------

TEST_F(WriterTest, JpegQualitiesAndColourSpaces) {
    Planes planes(64, 40);
    const std::vector<std::uint8_t> packed = planes.packed24();
    const std::int32_t entry[2] = {1024, 1024};
    const struct {
        std::int32_t index;
        const char* space;
        const char* quality;
        std::uint32_t bits;
        bool srgb;
        const char* interop;
    } cases[] = {
        {0, "sRGB IEC61966-2.1/8/", "FINE   ", 30, true, "R98"},
        {1, "QUORIVAN Adobe RGB (1998)/8/", "NORMAL ", 26, false, "R03"},
        {2, "sRGB EX/8/", "BASIC  ", 16, true, "R98"},
        {2, "QUORIVAN Pellora RGB 1.8/8/", "BASIC  ", 16, false, "R98"},
    };
    for (const auto& c : cases) {
        JpegWriter w;
        setUp(w, 64, 40, packed.data(), c.space);
        ASSERT_EQ(0, w.setQuality(entry, c.index));
        const std::string path = dir.file(std::string("q") + std::to_string(c.index) + c.interop + ".jpg");
        ASSERT_EQ(0, run(w, path)) << c.space;
        JpegReadBack back(path);
        ASSERT_EQ(kStatusOk, back.status);
        const TagDirectory* exif = back.reader.exifIfd();
        EXPECT_EQ(c.bits, rationalValue(exif, 37122).numerator);
        EXPECT_EQ(c.srgb ? 1 : 0xFFFF, shortValue(exif, 40961));
        // Non-sRGB output adds a gamma entry (42240) in the Exif IFD and white point (318) and
        // primaries (319) entries in IFD0.
        EXPECT_EQ(!c.srgb, exif->findEntry(42240) != nullptr);
        EXPECT_EQ(!c.srgb, back.reader.ifd0()->findEntry(318) != nullptr);
        EXPECT_EQ(!c.srgb, back.reader.ifd0()->findEntry(319) != nullptr);
        if (!c.srgb) {
            EXPECT_EQ(22u, rationalValue(exif, 42240).numerator);
        }
        ASSERT_NE(nullptr, back.reader.interop());
        EXPECT_EQ(c.interop, textValue(back.reader.interop(), 1));
        MakerNote note(exif);
        ASSERT_TRUE(note.ok);
        EXPECT_EQ(c.quality, textValue(&note.directory, 0x1000));
        // YCbCr positioning (531) is written as 2.
        EXPECT_EQ(2, shortValue(back.reader.ifd0(), 531));
        // Pixel X dimension (40962) is the image width, 64.
        EXPECT_EQ(64u, [&] { std::uint32_t v[1]; exif->getLongs(40962, v); return v[0]; }());
        EXPECT_EQ(nullptr, back.reader.ifd0()->findEntry(284));
        ASSERT_NE(nullptr, back.reader.ifd1());
        // The JPEG output keeps an IFD1 with a JPEG thumbnail offset (513), and with no profile
        // set it writes no APP2 segment.
        EXPECT_NE(nullptr, back.reader.ifd1()->findEntry(513));
        EXPECT_EQ(0, back.reader.app2Count());
    }
    JpegWriter w;
    // Only quality indexes 0..2 are accepted.
    EXPECT_EQ(-1, w.setQuality(entry, 3));
    EXPECT_EQ(-1, w.setQuality(entry, -1));
}

TEST_F(WriterTest, JpegCarriesTheProfileInApp2Chunks) {
    Planes planes(32, 16);
    const std::vector<std::uint8_t> packed = planes.packed24();
    const std::int32_t entry[2] = {1024, 1024};
    std::vector<std::uint8_t> profile(65520);
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    JpegWriter w;
    setUp(w, 32, 16, packed.data());
    ASSERT_EQ(0, w.setQuality(entry, 0));
    ASSERT_EQ(0, w.setIccProfile(profile.data(), static_cast<std::uint32_t>(profile.size())));
    const std::string path = dir.file("icc.jpg");
    ASSERT_EQ(0, run(w, path));
    JpegReadBack back(path);
    ASSERT_EQ(kStatusOk, back.status);
    // A 65520-byte profile needs two chunks, as in the chunk-splitting cases.
    ASSERT_EQ(2, back.reader.app2Count());
    std::vector<std::uint8_t> joined;
    for (int i = 0; i < 2; ++i) {
        const App2Segment& s = back.reader.app2Segment(i);
        const std::uint8_t* p = back.bytes.data() + s.offset;
        EXPECT_EQ(0, std::memcmp(p, "ICC_PROFILE", 12));
        EXPECT_EQ(i + 1, p[12]);
        EXPECT_EQ(2, p[13]);
        joined.insert(joined.end(), p + 14, p + s.length);
    }
    EXPECT_EQ(profile, joined);
}

TEST_F(WriterTest, JpegNeedsTheSourceInteropDirectory) {
    testkit::ExifBlockSpec exif = cameraExif();
    // Clearing the interop directory makes the JPEG write fail with -1.
    exif.interop.clear();
    source = sourceJpeg(exif);
    Planes planes(16, 16);
    const std::vector<std::uint8_t> packed = planes.packed24();
    const std::int32_t entry[2] = {1024, 1024};
    JpegWriter w;
    setUp(w, 16, 16, packed.data());
    ASSERT_EQ(0, w.setQuality(entry, 1));
    EXPECT_EQ(-1, run(w, dir.file("nointerop.jpg")));
}

// ---- failing streams ------------------------------------------------------------------------

// A file stream whose writes fail once a number of bytes has been written.
class ShortFileStream : public FileStream {
public:
    // The budget is static because the writers create these streams through the factory. A write
    // larger than the remaining budget fails whole and writes nothing.
    static std::uint32_t budget;
    Status write(std::uint32_t n, const void* buffer) override {
        if (n > budget) return 1;
        budget -= n;
        return FileStream::write(n, buffer);
    }
};
std::uint32_t ShortFileStream::budget = 0;

TEST_F(WriterTest, AFailingWriteIsReportedAtEveryPoint) {
    // From here every writer opens its output through ShortFileStream.
    ImageWriter::setStreamFactory([]() -> FileStream* { return new ShortFileStream(); });
    Planes planes(200, 50);
    const std::vector<std::uint8_t> packed = planes.packed24();
    const std::int32_t entry[2] = {1024, 1024};
    for (int kind = 0; kind < 3; ++kind) {
        auto make = [&]() {
            std::unique_ptr<ImageWriter> w;
            if (kind == 0) w.reset(new Tiff8Writer());
            if (kind == 1) w.reset(new Tiff16Writer());
            if (kind == 2) {
                auto* j = new JpegWriter();
                j->setQuality(entry, 0);
                w.reset(j);
            }
            setUp(*w, 200, 50, kind == 2 ? static_cast<const void*>(packed.data()) : planes.image());
            return w;
        };
        ShortFileStream::budget = 0xFFFFFFFFu;
        ASSERT_EQ(0, run(*make(), dir.file("whole.out")));
        // A first unrestricted run measures `whole`, the total bytes written. Each smaller budget
        // must then make the run fail, from the first byte to the last.
        const std::uint32_t whole = 0xFFFFFFFFu - ShortFileStream::budget;
        for (std::uint32_t budget : {0u, 10u, whole / 4, whole / 2, whole - 100, whole - 1}) {
            ShortFileStream::budget = budget;
            EXPECT_NE(0, run(*make(), dir.file("short.out"))) << "kind " << kind << " budget " << budget;
        }
    }
    ImageWriter::setStreamFactory(nullptr);
}

// A memory stream that cannot name its position once its data passes
// `reach` bytes: what a file stream answers past 4 GB, or when the runtime
// cannot report its position.
class FarStream : public MemoryStream {
public:
    explicit FarStream(std::uint32_t reach) : reach_(reach) {}
    // Once the data grows past `reach` bytes, tell answers kNoPosition.
    std::uint32_t tell() override { return size() > reach_ ? kNoPosition : MemoryStream::tell(); }

private:
    std::uint32_t reach_;
};

TEST(TiffOutputFile, StripsWithoutANamedPlaceAreRefused) {
    const std::int32_t w = 40, h = 20;
    std::vector<std::uint16_t> samples(std::size_t(w) * h, 0x1234);
    std::vector<std::uint16_t*> rows(h);
    for (std::int32_t y = 0; y < h; ++y) rows[y] = samples.data() + std::size_t(y) * w;
    // All three colour planes share the same rows, since only the positions matter here.
    std::uint16_t** const planes[3] = {rows.data(), rows.data(), rows.data()};
    Rgb48Raster raster;
    ASSERT_EQ(kStatusOk, raster.attach(planes, w, h, 0));
    for (int bits : {8, 16}) {
        // Where the directories end: the strips begin there.
        std::uint32_t directories = 0;
        {
            FarStream roomy(0xFFFFFFFEu);
            ASSERT_EQ(kStatusOk, roomy.allocate(1 << 20));
            std::unique_ptr<TiffOutputFile> file;
            if (bits == 8) file.reset(new Tiff8File(&roomy));
            else file.reset(new Tiff16File(&roomy));
            ASSERT_EQ(kStatusOk, file->start());
            ASSERT_EQ(kStatusOk, file->setupStrips(&raster));
            // The stream size after setupStrips is where the strips begin.
            directories = roomy.size();
            ASSERT_EQ(kStatusOk, file->writeStrips(&raster));
            ASSERT_EQ(kStatusOk, file->end());
        }
        // The same file on a stream that loses its place where the strips
        // begin: no strip offset may be written as a number.
        FarStream lost(directories - 1);
        ASSERT_EQ(kStatusOk, lost.allocate(1 << 20));
        std::unique_ptr<TiffOutputFile> file;
        if (bits == 8) file.reset(new Tiff8File(&lost));
        else file.reset(new Tiff16File(&lost));
        ASSERT_EQ(kStatusOk, file->start());
        ASSERT_EQ(kStatusOk, file->setupStrips(&raster));
        EXPECT_EQ(kStatusNoMemory, file->writeStrips(&raster)) << bits << "-bit";
        file->end();
    }
}

}  // namespace
