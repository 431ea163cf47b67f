// The TIFF strip readers: ImageMagick's RGB strips read exactly, YCbCr data
// units land in the planes, and broken IFDs give their codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolListings.h"
#include "codec/MemoryCodecStream.h"
#include "codec/RgbStripReader.h"
#include "codec/YccStripReader.h"

using namespace codec;

namespace {

std::string stripsDir() {
    // An unset or empty QVR_CODEC_STRIPS falls back to the relative fixtures directory.
    const char* v = std::getenv("QVR_CODEC_STRIPS");
    return std::string(v && *v ? v : "../fixtures/codec-strips") + "/";
}

// The header is built on the stream's address and the IFD on the header's; members initialise in
// declaration order, so this order makes each exist before the next takes it.
struct Opened {
    MemoryCodecStream stream;
    TiffHeader header{&stream};
    TiffIfd ifd{&header};
};

// Loads a file and its first IFD.
bool openFile(const std::string& path, Opened& o) {
    // The stream's capacity is exactly the file's size. The header is read next, then the IFD at
    // the header's first offset, and the chain stops at the first failure.
    std::vector<unsigned char> bytes;
    if (!listing::readFile(path, bytes)) return false;
    return o.stream.reserve(std::uint32_t(bytes.size())) == kOk &&
           o.stream.load(std::uint32_t(bytes.size()), bytes.data()) == kOk && o.header.read() == kOk &&
           o.ifd.read(o.header.firstIfdOffset()) == kOk;
}

bool samePixels(const RgbRaster& r, const unsigned char* expected) {
    // The expected bytes are packed, 3 × width per row, while the raster's rows are read at its
    // stride.
    for (std::int32_t y = 0; y < r.height; ++y)
        if (std::memcmp(r.data + std::size_t(y) * r.stride, expected + std::size_t(y) * 3 * r.width, 3 * std::size_t(r.width)))
            return false;
    return true;
}

TEST(CodecRgbStripReader, ImageMagickStripsReadExactly) {
    std::ifstream manifest(stripsDir() + "manifest.txt");
    if (!manifest) {
        if (std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) FAIL() << "no strip fixtures in " << stripsDir();
        GTEST_SKIP() << "no strip fixtures in " << stripsDir();
    }
    int seen = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream words(line);
        std::string kind, file;
        std::uint32_t rows = 0;
        int planar = 0;
        // Each rgb manifest line gives a file, its RowsPerStrip and a planar field; other kinds,
        // and lines that fail to parse, are skipped.
        if (!(words >> kind >> file >> rows >> planar) || kind != "rgb") continue;
        SCOPED_TRACE(file);
        ++seen;
        std::vector<unsigned char> expected;
        ASSERT_TRUE(listing::readFile(stripsDir() + file + ".rgb", expected));
        // 24 × 120 pixels of 3 bytes are 8640 bytes.
        ASSERT_EQ(expected.size(), 24u * 120 * 3);
        // Every file is read twice, once with the reader's strip buffer and once after
        // dropStripBuffer.
        for (bool buffered : {true, false}) {
            SCOPED_TRACE(buffered ? "strip buffer" : "row by row");
            Opened o;
            ASSERT_TRUE(openFile(stripsDir() + file, o));
            RgbStripReader reader(&o.ifd);
            ASSERT_EQ(reader.open(), kOk);
            EXPECT_EQ(reader.rowsPerStrip, rows);
            if (!buffered) reader.dropStripBuffer();
            RgbRasterPtr all;
            ASSERT_EQ(reader.readAll(all), kOk);
            ASSERT_TRUE(all);
            EXPECT_EQ(all->width, 24);
            EXPECT_EQ(all->height, 120);
            EXPECT_TRUE(samePixels(*all, expected.data()));
            EXPECT_TRUE(reader.finished());

            // Bands of 16 rows: seven of 16 and one of 8, then none.
            std::vector<int> bands;
            RgbRasterPtr band;
            // Once every row is delivered readRows gives kBadState, while readAll starts again
            // from the first row.
            ASSERT_EQ(reader.readRows(band, 16), kBadState) << "every row delivered";
            ASSERT_EQ(reader.readAll(all), kOk);  // from the first row again
            reader.close();
            ASSERT_EQ(reader.open(), kOk);
            if (!buffered) reader.dropStripBuffer();
            // A band of zero rows is refused.
            EXPECT_EQ(reader.readRows(band, 0), kBadArgument);
            // The loop ends at the first status other than kOk. 120 rows give seven bands of 16
            // and a last band of 8, and the final call leaves band null.
            for (int y = 0; reader.readRows(band, 16) == kOk; y += band->height) {
                bands.push_back(band->height);
                EXPECT_TRUE(samePixels(*band, expected.data() + std::size_t(y) * 24 * 3)) << "band at " << y;
            }
            EXPECT_EQ(bands, (std::vector<int>{16, 16, 16, 16, 16, 16, 16, 8}));
            EXPECT_FALSE(band);
        }
    }
    // The manifest must list eight rgb files.
    EXPECT_EQ(seen, 8);
}

TEST(CodecYccStripReader, TestKitFilesReadAsLibtiffReadsThem) {
    std::ifstream manifest(stripsDir() + "manifest.txt");
    if (!manifest) {
        if (std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) FAIL() << "no strip fixtures in " << stripsDir();
        GTEST_SKIP() << "no strip fixtures in " << stripsDir();
    }
    int seen = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream words(line);
        std::string kind, file;
        int h = 0, v = 0, positioning = 0;
        // Each ycc line gives a file, its subsampling factors and its positioning, which the
        // opened reader must report.
        if (!(words >> kind >> file >> h >> v >> positioning) || kind != "ycc") continue;
        SCOPED_TRACE(file);
        ++seen;
        Opened o;
        ASSERT_TRUE(openFile(stripsDir() + file, o));
        YccStripReader reader(&o.ifd);
        ASSERT_EQ(reader.openDefault(), kOk);
        EXPECT_EQ(reader.hFactor, h);
        EXPECT_EQ(reader.vFactor, v);
        EXPECT_EQ(reader.positioning, positioning);
        RgbRasterPtr rgb;
        ASSERT_EQ(reader.readToRaster(rgb), kOk);
        ASSERT_EQ(rgb->width, 24);
        ASSERT_EQ(rgb->height, 16);
        // Only files with positioning 1 are compared with the libtiff output; the others are
        // checked just to convert at full size.
        if (positioning != 1) continue;
        // libtiff's RGBA reading repeats the chroma of each cell, as centred
        // chroma is converted here; its arithmetic differs by at most 2.
        std::vector<unsigned char> expected;
        ASSERT_TRUE(listing::readFile(stripsDir() + file + ".rgb", expected));
        ASSERT_EQ(expected.size(), 24u * 16 * 3);
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(int(rgb->data[i]) - int(expected[i])));
        EXPECT_LE(worst, 2);
    }
    // The manifest must list twelve ycc files.
    EXPECT_EQ(seen, 12);
}

// An IFD written by the codec: entries with values, and the strips' bytes.
struct Built {
    MemoryCodecStream stream;
    TiffHeader header{&stream};
    TiffIfd ifd{&header};

    struct Tag {
        std::uint16_t tag, type;
        std::vector<std::uint32_t> values;  // a rational as two values
    };

    // `strips`: each strip's bytes; StripOffsets and StripByteCounts follow
    // them unless `counts` gives other byte counts.
    CodecStatus build(std::vector<Tag> tags, const std::vector<std::vector<std::uint8_t>>& strips,
                      std::vector<std::uint32_t> counts = {}) {
        // A 1 MiB stream holds every case here; failing to get it or to start the header is
        // reported as kNoMemory.
        if (stream.reserve(1 << 20) != kOk || header.begin(kOrderMotorola) != kOk) return kNoMemory;
        std::vector<std::uint32_t> offsets;
        for (const auto& s : strips) {
            std::uint32_t at = 0;
            // reserve gives each strip its offset in the stream, and the bytes are then written
            // there.
            if (header.reserve(std::uint32_t(s.size()), &at) != kOk || header.seek(at) != kOk ||
                header.writeBytes(std::uint32_t(s.size()), s.data()) != kOk)
                return kNoMemory;
            offsets.push_back(at);
            // Counts the caller did not give take each strip's real size, so {57599} overrides
            // only the first strip's count and {96, 600000} overrides both.
            if (counts.size() < offsets.size()) counts.push_back(std::uint32_t(s.size()));
        }
        // With no strips the tags carry no strip entries at all.
        if (!strips.empty()) {
            tags.push_back({273, kLong, offsets});
            tags.push_back({279, kLong, counts});
        }
        // Each entry is added with its value count, a rational's two values counting once. A
        // nonzero status stops the build and is returned.
        for (const Tag& t : tags)
            if (CodecStatus s = ifd.addEntry(t.tag, t.type, std::uint32_t(t.values.size() / (t.type == kRational ? 2 : 1))))
                return s;
        // The IFD is written before any value is set and again after, so the second write carries
        // the values.
        if (CodecStatus s = ifd.write()) return s;
        for (const Tag& t : tags) {
            std::vector<std::uint8_t> raw;
            // Each value goes in as its bytes lie in memory: 2 bytes for kShort and 4 for every
            // other type, each rational part among them.
            for (std::uint32_t v : t.values) {
                if (t.type == kShort) {
                    const std::uint16_t w = std::uint16_t(v);
                    raw.insert(raw.end(), reinterpret_cast<const std::uint8_t*>(&w), reinterpret_cast<const std::uint8_t*>(&w) + 2);
                } else {
                    raw.insert(raw.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
                }
            }
            if (CodecStatus s = ifd.setValue(t.tag, raw.data())) return s;
        }
        if (CodecStatus s = ifd.write()) return s;
        // Last, the header's first-IFD offset is set to the IFD just written.
        return header.setFirstIfd(ifd.position());
    }
};

using Tags = std::vector<Built::Tag>;

// A w x h image's tags: RGB (2) or YCbCr (6), without the strips.
Tags imageTags(std::uint32_t w, std::uint32_t h, std::uint32_t photometric, std::uint32_t rowsPerStrip) {
    // Width (256), length (257), three 8-bit samples (258, 277), compression 1 (259), the
    // photometric value (262), RowsPerStrip (278), 72/1 for both resolutions (282, 283) and
    // ResolutionUnit 2 (296).
    return {
        {256, kLong, {w}},     {257, kShort, {h}},   {258, kShort, {8, 8, 8}}, {259, kShort, {1}},
        {262, kShort, {photometric}}, {277, kShort, {3}}, {278, kLong, {rowsPerStrip}},
        {282, kRational, {72, 1}}, {283, kRational, {72, 1}}, {296, kShort, {2}},
    };
}

Tags with(Tags tags, Built::Tag t) {
    // Replaces the first entry with the same tag in place, so the order of tags stays, or appends
    // the tag if none has it. The list is taken and returned by value.
    for (auto& have : tags)
        if (have.tag == t.tag) {
            have = t;
            return tags;
        }
    tags.push_back(t);
    return tags;
}

Tags without(Tags tags, std::uint16_t tag) {
    // Removes only the first entry with the tag; the rest stay in order.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it->tag == tag) {
            tags.erase(it);
            break;
        }
    return tags;
}

std::vector<std::vector<std::uint8_t>> strips(std::size_t n, std::size_t bytes) {
    // Each strip is `bytes` bytes of 0x40.
    return std::vector<std::vector<std::uint8_t>>(n, std::vector<std::uint8_t>(bytes, 0x40));
}

enum class Reader { kRgb, kYcc };

TEST(CodecStripReaders, BrokenIfdsGiveTheirCodes) {
    // 160 × 120 RGB in one strip of 120 rows: 160 × 120 × 3 = 57600 bytes.
    const Tags rgb = imageTags(160, 120, 2, 120);
    // 16 × 8 YCbCr with 2 × 2 units (530) and four rows a strip; yccFull adds the coefficients
    // (529) and ReferenceBlackWhite (532).
    const Tags ycc = with(imageTags(16, 8, 6, 4), {530, kShort, {2, 2}});
    const Tags yccFull = with(with(ycc, {529, kRational, {299, 1000, 587, 1000, 114, 1000}}),
                              {532, kRational, {0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1}});
    // Each case names its reader, tags, strips and byte counts, with the codes expected from open
    // and from reading. read is checked only when open succeeds, so the cases that fail at open
    // hold 0 there.
    struct Case {
        const char* name;
        Reader reader;
        Tags tags;
        // With PlanarConfiguration 2 (284) and 60 rows a strip, each of the three planes needs 120
        // / 60 = 2 strips of 160 × 60 = 9600 bytes. That is six in all, so five fail at open.
        std::vector<std::vector<std::uint8_t>> strips;
        // counts overrides the strip sizes: 57599 leaves the single strip one byte short, which
        // open accepts and reading refuses. 600000 reaches past the stream's end and is refused at
        // open.
        std::vector<std::uint32_t> counts;
        // For YCbCr, RowsPerStrip 3 against vertical factor 2 fails, factor 4 is unsupported, and
        // factor 3 or a vertical factor above the horizontal is a bad value. A 16384 × 16384
        // picture over one small strip is refused at open.
        CodecStatus open, read;
    };
    // A 16 x 8 YCbCr image with 2 x 2 units: 4 rows a strip hold 2 x 8 units of 6 bytes.
    const Case cases[] = {
        {"160 x 120 in one strip", Reader::kRgb, rgb, strips(1, 57600), {}, kOk, kOk},
        {"a strip of 57599 bytes", Reader::kRgb, rgb, strips(1, 57600), {57599}, kOk, kBadTagValue},
        {"planar with 5 strips", Reader::kRgb, with(with(rgb, {284, kShort, {2}}), {278, kShort, {60}}),
         strips(5, 9600), {}, kBadTagValue, 0},
        {"planar with 6 strips", Reader::kRgb, with(with(rgb, {284, kShort, {2}}), {278, kShort, {60}}),
         strips(6, 9600), {}, kOk, kOk},
        {"RGB reader on YCbCr", Reader::kRgb, yccFull, strips(2, 96), {}, kWrongPhotometric, 0},
        {"YCbCr reader on RGB", Reader::kYcc, rgb, strips(1, 57600), {}, kWrongPhotometric, 0},
        {"no ResolutionUnit", Reader::kRgb, without(rgb, 296), strips(1, 57600), {}, kTagMissing, 0},
        {"no XResolution", Reader::kRgb, without(rgb, 282), strips(1, 57600), {}, kTagMissing, 0},
        {"no PhotometricInterpretation", Reader::kRgb, without(rgb, 262), strips(1, 57600), {}, kTagMissing, 0},
        {"two samples", Reader::kRgb, with(rgb, {277, kShort, {2}}), strips(1, 57600), {}, kUnsupported, 0},
        {"16-bit samples", Reader::kRgb, with(rgb, {258, kShort, {16, 16, 16}}), strips(1, 57600), {}, kUnsupported, 0},
        {"two BitsPerSample values", Reader::kRgb, with(rgb, {258, kShort, {8, 8}}), strips(1, 57600), {},
         kCountMismatch, 0},
        {"compressed", Reader::kRgb, with(rgb, {259, kShort, {5}}), strips(1, 57600), {}, kUnsupported, 0},
        {"width 0", Reader::kRgb, with(rgb, {256, kLong, {0}}), strips(1, 57600), {}, kBadTagValue, 0},
        {"ResolutionUnit 4", Reader::kRgb, with(rgb, {296, kShort, {4}}), strips(1, 57600), {}, kBadTagValue, 0},
        {"RowsPerStrip 0", Reader::kRgb, with(rgb, {278, kShort, {0}}), strips(1, 57600), {}, kBadTagValue, 0},
        // Pictures their stream could not carry, and strips past its end, are
        // refused before anything is sized by them.
        {"an image too large to hold", Reader::kRgb, with(with(rgb, {256, kLong, {0x7FFFFFFF}}), {278, kLong, {1}}),
         strips(120, 16), {}, kBadTagValue, 0},
        {"16384 x 16384 over one small strip", Reader::kRgb, imageTags(16384, 16384, 2, 16384), strips(1, 72), {},
         kBadTagValue, 0},
        {"YCbCr 16384 x 16384 over one small strip", Reader::kYcc,
         with(with(with(yccFull, {256, kLong, {16384}}), {257, kShort, {16384}}), {278, kLong, {16384}}),
         strips(1, 96), {}, kBadTagValue, 0},
        {"a strip past the stream's end", Reader::kRgb, rgb, strips(1, 57600), {600000}, kBadArgument, 0},
        {"YCbCr strip past the stream's end", Reader::kYcc, yccFull, strips(2, 96), {96, 600000}, kBadArgument, 0},
        {"YCbCr 2 x 2 in two strips", Reader::kYcc, yccFull, strips(2, 96), {}, kOk, kOk},
        {"YCbCr with the default table's ReferenceBlackWhite missing", Reader::kYcc, ycc, strips(2, 96), {},
         kTagMissing, 0},
        {"YCbCr strips short of the rows", Reader::kYcc, yccFull, strips(1, 96), {}, kBadTagValue, 0},
        {"YCbCr strip shorter than its units", Reader::kYcc, yccFull, strips(2, 96), {96, 90}, kOk, kBadTagValue},
        {"YCbCr strip longer than the buffer", Reader::kYcc, yccFull, strips(2, 96), {97, 96}, kOk, kBadTagValue},
        {"YCbCr RowsPerStrip 3 with 2 x 2 units", Reader::kYcc, with(yccFull, {278, kShort, {3}}), strips(3, 96), {},
         kBadTagValue, 0},
        {"YCbCr factor 4", Reader::kYcc, with(yccFull, {530, kShort, {4, 2}}), strips(2, 96), {}, kUnsupported, 0},
        {"YCbCr factor 3", Reader::kYcc, with(yccFull, {530, kShort, {3, 1}}), strips(2, 96), {}, kBadTagValue, 0},
        {"YCbCr vertical above horizontal", Reader::kYcc, with(yccFull, {530, kShort, {1, 2}}), strips(2, 96), {},
         kBadTagValue, 0},
        {"YCbCr zero denominator", Reader::kYcc, with(yccFull, {529, kRational, {299, 0, 587, 1000, 114, 1000}}),
         strips(2, 96), {}, kBadTagValue, 0},
        {"YCbCr positioning 3", Reader::kYcc, with(yccFull, {531, kShort, {3}}), strips(2, 96), {}, kBadTagValue, 0},
        {"YCbCr planar", Reader::kYcc, with(yccFull, {284, kShort, {2}}), strips(2, 96), {}, kUnsupported, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        // Every case builds its own file, and open must give the case's code.
        ASSERT_EQ(b.build(c.tags, c.strips, c.counts), kOk);
        if (c.reader == Reader::kRgb) {
            RgbStripReader reader(&b.ifd);
            ASSERT_EQ(reader.open(), c.open);
            RgbRasterPtr out;
            if (c.open != kOk) {
                // After a failed open the width stays 0 and reading is refused.
                EXPECT_EQ(reader.width, 0);
                EXPECT_EQ(reader.readAll(out), kBadState);
                continue;
            }
            // Reading must produce a result exactly when it reports kOk.
            EXPECT_EQ(reader.readAll(out), c.read);
            EXPECT_EQ(bool(out), c.read == kOk);
        } else {
            YccStripReader reader(&b.ifd);
            ASSERT_EQ(reader.openDefault(), c.open);
            YccImagePtr out;
            if (c.open != kOk) {
                EXPECT_EQ(reader.readAll(out), kBadState);
                continue;
            }
            EXPECT_EQ(reader.readAll(out), c.read);
            EXPECT_EQ(bool(out), c.read == kOk);
        }
    }
}

TEST(CodecYccStripReader, UnitsFillThePlanesInBands) {
    // A 4 x 4 image of 2 x 1 units (4 bytes: two luma, Cb, Cr), two rows a strip.
    for (std::uint32_t v : {1u, 2u}) {
        SCOPED_TRACE(v);
        // A unit holds 2v luma bytes, then Cb and Cr: 4 bytes for 2 × 1 and 6 for 2 × 2. Two rows
        // of a 4-wide image hold 2 × (2 / v) = 4 / v units, so the strips are 16 or 12 bytes.
        const std::uint32_t unit = 2 * v + 2, units = 4 / v;  // units a strip of two rows
        std::vector<std::vector<std::uint8_t>> data(2, std::vector<std::uint8_t>(unit * units));
        for (std::uint32_t s = 0; s < 2; ++s)
            for (std::size_t i = 0; i < data[s].size(); ++i) data[s][i] = std::uint8_t(100 * s + i);
        Tags tags = with(with(imageTags(4, 4, 6, 2), {530, kShort, {2, v}}), {531, kShort, {2}});
        tags = with(tags, {532, kRational, {0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1}});
        Built b;
        ASSERT_EQ(b.build(tags, data), kOk);
        YccStripReader reader(&b.ifd);
        ASSERT_EQ(reader.openDefault(), kOk);
        EXPECT_EQ(reader.positioning, 2);
        // With no YCbCrCoefficients tag, the reader's second coefficient has numerator 587.
        EXPECT_EQ(reader.coefficients[1].numerator, 587u);
        YccImagePtr all;
        ASSERT_EQ(reader.readAll(all), kOk);
        EXPECT_EQ(all->siting, 2);
        EXPECT_EQ(all->vFactor, v);
        // The first unit: luma (0, 0), (1, 0) [and (0, 1), (1, 1)], then Cb, Cr.
        EXPECT_EQ(all->luma[0], 0);
        EXPECT_EQ(all->luma[1], 1);
        // Cb follows the unit's 2v luma bytes, so it holds byte 2v and Cr holds byte 2v + 1.
        EXPECT_EQ(all->cb[0], 2 * v);
        EXPECT_EQ(all->cr[0], 2 * v + 1);
        if (v == 2) {
            // With v = 2 the unit's third byte is luma (0, 1), at index 4 in a 4-wide plane.
            EXPECT_EQ(all->luma[4], 2);
        }
        // The second strip's first unit starts the third row.
        EXPECT_EQ(all->luma[8], 100);
        // The chroma plane is 2 wide and the second strip starts chroma row 2 / v, index 2 × (2 /
        // v). Its Cb is byte 2v of that strip, 100 + 2v.
        EXPECT_EQ(all->cb[2 * (2 / v)], 100 + 2 * v);

        // Bands: n rounded down to the factor, cut to the rows left.
        ASSERT_EQ(reader.readAll(all), kOk);
        // Setting rowsDone back to 0 rewinds the band reads after the full read.
        reader.rowsDone = 0;
        YccImagePtr band;
        // v − 1 is below the vertical factor, 0 for v = 1 and 1 for v = 2, and either is refused.
        EXPECT_EQ(reader.readRows(band, std::int32_t(v) - 1), kBadArgument);
        // Three rows round down to a multiple of v: 3 for v = 1, 2 for v = 2.
        ASSERT_EQ(reader.readRows(band, 3), kOk);
        EXPECT_EQ(band->height, v == 2 ? 2 : 3);
        // Sixteen is cut to the rows left, 1 or 2, so the band's last luma row is row 3 of the
        // full image, index 12.
        ASSERT_EQ(reader.readRows(band, 16), kOk);
        EXPECT_EQ(band->height, v == 2 ? 2 : 1);
        EXPECT_EQ(band->luma[band->width * (band->height - 1)], all->luma[12]);
        // With all four rows delivered the next band is refused.
        EXPECT_EQ(reader.readRows(band, 2), kBadState);

        RgbRasterPtr rgb;
        ASSERT_EQ(reader.readToRaster(rgb), kOk);
        EXPECT_EQ(rgb->width, 4);
        EXPECT_EQ(rgb->height, 4);
        // Reading straight to RGB must equal converting the planes, 4 × 4 × 3 = 48 bytes.
        RgbRasterPtr expected = all->toRgbRaster();
        ASSERT_TRUE(expected);
        EXPECT_EQ(0, std::memcmp(rgb->data, expected->data, 48));
    }
}

TEST(CodecYccStripReader, CoefficientsThatCannotConvertAreRefused) {
    // A 4 × 2 image with 1 × 1 units is one strip of 8 units of 3 bytes, 24 bytes.
    Tags tags = with(imageTags(4, 2, 6, 2), {530, kShort, {1, 1}});
    tags = with(tags, {532, kRational, {0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1}});
    // The second coefficient is 0/1. openDefault accepts it, but converting to RGB gives
    // kBadCoefficient and leaves rgb null.
    tags = with(tags, {529, kRational, {299, 1000, 0, 1, 114, 1000}});
    Built b;
    ASSERT_EQ(b.build(tags, strips(1, 24)), kOk);
    YccStripReader reader(&b.ifd);
    ASSERT_EQ(reader.openDefault(), kOk);
    RgbRasterPtr rgb;
    EXPECT_EQ(reader.readToRaster(rgb), kBadCoefficient);
    EXPECT_FALSE(rgb);
}

}  // namespace
