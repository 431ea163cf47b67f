// The Exif JPEG container over exiftool's, qvrgen's and the example client's
// files (make_exif_jpegs.sh): getters as exiftool lists the tags, APP2 chunks
// that rebuild the profile, thumbnails as ImageMagick, libtiff and djpeg read
// them; and files built here with the test kit's writer or with bytes
// changed, for the codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BaselineJpeg.h"
#include "MemoryWatch.h"
#include "ToolListings.h"
#include "codec/ExifJpegFile.h"
#include "codec/JpegDecoder.h"
#include "codec/MemoryCodecStream.h"

using namespace codec;

namespace {

using Bytes = std::vector<unsigned char>;

// The environment variable overrides the folder; an empty value counts as unset, and a slash is
// always appended.
std::string exifDir() {
    const char* v = std::getenv("QVR_CODEC_EXIF_JPEGS");
    return std::string(v && *v ? v : "../fixtures/codec-exif") + "/";
}

struct Fixture {
    std::string file, kind;
};

// One fixture per line as "file kind"; a line with fewer than two words is skipped, and a missing
// manifest gives an empty list.
std::vector<Fixture> manifest() {
    std::vector<Fixture> out;
    std::ifstream m(exifDir() + "manifest.txt");
    for (std::string line; std::getline(m, line);) {
        std::istringstream words(line);
        Fixture f;
        if (words >> f.file >> f.kind) out.push_back(f);
    }
    return out;
}

// Without fixtures the tests skip, and they also fail when QVR_CODEC_FIXTURES_REQUIRED is set.
bool haveFixtures() {
    if (!manifest().empty()) return true;
    if (std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) ADD_FAILURE() << "no Exif JPEG fixtures in " << exifDir();
    return false;
}

Bytes load(const std::string& name) {
    Bytes b;
    EXPECT_TRUE(listing::readFile(exifDir() + name, b)) << name;
    return b;
}

// exiftool -args lines "-Group:Tag=value".
std::map<std::string, std::string> tags(const std::string& file) {
    // The key is the text between the leading '-' and the first '=', and the value is the rest:
    // "-IFD0:Orientation=3" gives key "IFD0:Orientation" and value "3". Lines without '=' are
    // ignored, and a repeated key keeps its last value.
    std::map<std::string, std::string> out;
    std::ifstream in(exifDir() + file + ".tags");
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (line.size() > 1 && line[0] == '-' && eq != std::string::npos) out[line.substr(1, eq - 1)] = line.substr(eq + 1);
    }
    return out;
}

// A key that is missing gives `absent`; atoi turns a value that is not a number into 0.
int number(const std::map<std::string, std::string>& t, const std::string& key, int absent) {
    const auto it = t.find(key);
    return it == t.end() ? absent : std::atoi(it->second.c_str());
}

// A P5 file's samples.
bool readPgm(const std::string& path, int& w, int& h, Bytes& samples) {
    // The text header is parsed, and the samples start one byte after where the parse stopped,
    // skipping the single whitespace byte. The sample count must equal w × h.
    Bytes all;
    if (!listing::readFile(path, all)) return false;
    std::istringstream in(std::string(all.begin(), all.end()));
    std::string magic;
    int maxValue;
    in >> magic >> w >> h >> maxValue;
    samples.assign(all.begin() + long(std::size_t(in.tellg()) + 1), all.end());
    return magic == "P5" && samples.size() == std::size_t(w) * h;
}

// A file in a memory stream with the container over it.
struct Opened {
    // The stream is declared before the file so that it is built first; the file is given the
    // stream's address.
    MemoryCodecStream stream;
    ExifJpegFile file{&stream};
    // Loads the bytes and seeks back to the start, so that parse reads from offset 0.
    explicit Opened(const Bytes& b) {
        EXPECT_EQ(stream.reserve(std::uint32_t(b.size())), kOk);
        EXPECT_EQ(stream.load(std::uint32_t(b.size()), b.data()), kOk);
        stream.seek(0);
    }
};

// An Exif JPEG from the test kit's writer: a 16 x 8 picture, the given
// directories, IFD0's Orientation 3 unless the block description says otherwise.
Bytes kitJpeg(testkit::ExifBlockSpec spec) {
    // Orientation 3 is added only when the caller gave no IFD0 entries; PixelXDimension 16 is
    // always appended to the Exif IFD.
    testkit::ExifField orientation;
    orientation.tag = 274;
    orientation.values = {3};
    if (spec.ifd0.empty()) spec.ifd0.push_back(orientation);
    testkit::ExifField pixelX;
    pixelX.tag = 40962;
    pixelX.values = {16};
    spec.exifIfd.push_back(pixelX);
    testkit::JpegImageSpec image;
    image.width = 16;
    image.height = 8;
    return testkit::encodeBaselineJpeg(image, testkit::buildExifTiff(spec));
}

testkit::ExifField field(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    testkit::ExifField f;
    f.tag = tag;
    f.type = type;
    f.values = std::move(values);
    return f;
}

// Inserts segments right after SOI.
Bytes withSegments(Bytes b, const Bytes& segments) {
    // Offset 2 is just past the two SOI bytes FF D8, so the new segments come before the Exif
    // APP1.
    b.insert(b.begin() + 2, segments.begin(), segments.end());
    return b;
}

TEST(CodecExifJpegFile, GettersAnswerAsExiftoolListsTheTags) {
    if (!haveFixtures()) GTEST_SKIP() << "no fixtures";
    for (const Fixture& f : manifest()) {
        SCOPED_TRACE(f.file);
        const auto t = tags(f.file);
        Opened o(load(f.file));
        ASSERT_EQ(o.file.parse(), kOk);
        // The frame size comes from the JPEG frame header as the tool lists it, or -1 when that
        // entry is absent.
        const int frameW = number(t, "File:ImageWidth", -1), frameH = number(t, "File:ImageHeight", -1);
        EXPECT_EQ(o.file.frameWidth(), frameW);
        EXPECT_EQ(o.file.frameHeight(), frameH);
        // Without an Orientation tag, both getters must answer 1, the value used when the tag is
        // absent.
        EXPECT_EQ(o.file.orientation(), number(t, "IFD0:Orientation", 1));
        EXPECT_EQ(o.file.thumbnailOrientation(), number(t, "IFD1:Orientation", 1));
        const int px = number(t, "ExifIFD:ExifImageWidth", -1), py = number(t, "ExifIFD:ExifImageHeight", -1);
        EXPECT_EQ(o.file.pixelXDimension(), px);
        EXPECT_EQ(o.file.pixelYDimension(), py);
        // The Exif size counts only when both tags are present and neither exceeds the frame; for
        // example, Exif 640 within a 1024 frame gives width 640, while Exif 2000 in a 1024 frame
        // gives 1024.
        const bool exifSize = px >= 0 && py >= 0 && px <= frameW && py <= frameH;
        EXPECT_EQ(o.file.width(), exifSize ? px : frameW);
        EXPECT_EQ(o.file.height(), exifSize ? py : frameH);
        // With the frame size put first, width and height follow the frame whatever the Exif tags
        // say.
        o.file.setFrameSizeFirst(1);
        EXPECT_EQ(o.file.frameSizeFirst(), 1);
        EXPECT_EQ(o.file.width(), frameW);
        EXPECT_EQ(o.file.height(), frameH);
        // The tool lists the size of a strip thumbnail under IFD1 and that of a JPEG thumbnail
        // under Thumbnail.
        const bool strips = f.kind == "rgb" || f.kind == "ycc";
        EXPECT_EQ(o.file.thumbnailWidth(), number(t, strips ? "IFD1:ImageWidth" : "Thumbnail:ImageWidth", -1));
        EXPECT_EQ(o.file.thumbnailHeight(), number(t, strips ? "IFD1:ImageHeight" : "Thumbnail:ImageHeight", -1));

        std::uint8_t order[3];
        Rational coefficients[3];
        std::uint16_t positioning = 0;
        const CodecStatus s = o.file.checkYcbcr(order, coefficients, &positioning);
        if (t.count("ExifIFD:ComponentsConfiguration") && t.count("IFD0:YCbCrPositioning")) {
            ASSERT_EQ(s, kOk);
            std::istringstream bytes(t.at("ExifIFD:ComponentsConfiguration"));
            for (int i = 0; i < 3; ++i) {
                int b;
                bytes >> b;
                // The tool lists ComponentsConfiguration as 1-based numbers, while the order is
                // 0-based: "1 2 3" must give 0, 1, 2.
                EXPECT_EQ(order[i], b - 1);
            }
            EXPECT_EQ(positioning, number(t, "IFD0:YCbCrPositioning", 0));
            // Integer arithmetic: green × 1000 / denominator must give 587, that is 0.587.
            EXPECT_EQ(coefficients[1].numerator * 1000 / coefficients[1].denominator, 587u);
        } else {
            // Without both tags, checkYcbcr reports kTagMissing.
            EXPECT_EQ(s, kTagMissing);
        }
        // After close, every getter falls back to its not-loaded answer and the directories are
        // gone.
        o.file.close();
        EXPECT_EQ(o.file.frameSizeFirst(), 0);
        EXPECT_EQ(o.file.frameWidth(), 0);
        EXPECT_EQ(o.file.width(), ExifJpegFile::kNotLoaded);
        EXPECT_EQ(o.file.height(), ExifJpegFile::kNotLoaded);
        EXPECT_EQ(o.file.orientation(), ExifJpegFile::kNotLoaded);
        EXPECT_EQ(o.file.ifd0(), nullptr);
    }
}

TEST(CodecExifJpegFile, ThumbnailsAreWhatTheToolsRead) {
    if (!haveFixtures()) GTEST_SKIP() << "no fixtures";
    int jpegs = 0, strips = 0;
    for (const Fixture& f : manifest()) {
        SCOPED_TRACE(f.file);
        Opened o(load(f.file));
        ASSERT_EQ(o.file.parse(), kOk);
        RgbRasterPtr raster;
        ASSERT_EQ(o.file.readThumbnail(raster), kOk);
        ASSERT_TRUE(raster);
        const int w = o.file.thumbnailWidth(), h = o.file.thumbnailHeight();
        ASSERT_EQ(raster->width, w);
        ASSERT_EQ(raster->height, h);
        EXPECT_EQ(raster->layout, RgbRaster::kPacked3);
        // JPEG thumbnails are checked against djpeg's grey output, and strip thumbnails against
        // the RGB bytes the tool read from IFD1.
        const bool jpeg = f.kind == "jpeg" || f.kind == "client";
        if (jpeg) {
            // The luma of both samplings within 1 of djpeg's.
            int pw, ph;
            Bytes luma;
            ASSERT_TRUE(readPgm(exifDir() + f.file + ".thumb.pgm", pw, ph, luma));
            ASSERT_EQ(pw, w);
            // Horizontal sampling is 2 both times, and the vertical factor asked for must be the
            // one given back.
            for (std::uint16_t v : {1, 2}) {
                YccImagePtr ycc;
                ASSERT_EQ(o.file.thumbnailAsYcc(ycc, v), kOk);
                EXPECT_EQ(ycc->hFactor, 2);
                EXPECT_EQ(ycc->vFactor, v);
                int worst = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        worst = std::max(worst, std::abs(ycc->luma[std::size_t(y) * ycc->width + x] - luma[std::size_t(y) * w + x]));
                EXPECT_LE(worst, 1) << "v " << v;
            }
            ++jpegs;
        } else {
            // ImageMagick's reading of IFD1: RGB exactly, YCbCr within the
            // rounding of libtiff's conversion.
            Bytes want;
            ASSERT_TRUE(listing::readFile(exifDir() + f.file + ".ifd1.rgb", want));
            ASSERT_EQ(want.size(), std::size_t(3) * w * h);
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 3 * w; ++x)
                    worst = std::max(worst, std::abs(raster->data[std::size_t(y) * raster->stride + x] - want[std::size_t(y) * 3 * w + x]));
            // RGB strips must match exactly; YCbCr strips may differ by 2 from the tool's
            // conversion.
            EXPECT_LE(worst, f.kind == "rgb" ? 0 : 2);
            YccImagePtr ycc;
            ASSERT_EQ(o.file.thumbnailAsYcc(ycc, 2), kOk);
            // hFactor × 10 + vFactor = 22, meaning 2 × 2 sampling.
            EXPECT_EQ(ycc->hFactor * 10 + ycc->vFactor, 22);
            // The YCbCr image may be wider than the thumbnail, padded out to whole cells.
            EXPECT_GE(ycc->width, w);
            ++strips;
        }

        // The DIB: its header, then bottom-up B, G, R rows; the 32-bit
        // buffer: 0, R, G, B top-down.  Both hold readThumbnail's pixels where
        // it converts as they do (RGB strips, JPEG data).
        const std::size_t stride = (3 * std::size_t(w) + 3) / 4 * 4;
        // Each DIB row is 3w rounded up to a multiple of 4 (w = 13 gives 39, rounded to 40), after
        // the 40-byte header; the 0xEE fill exposes any byte left unwritten.
        Bytes dib(40 + stride * h, 0xEE);
        // A buffer one byte short of header plus rows is refused.
        EXPECT_EQ(o.file.thumbnailAsDib(dib.data(), std::uint32_t(dib.size() - 1)), kBadArgument);
        ASSERT_EQ(o.file.thumbnailAsDib(dib.data(), std::uint32_t(dib.size())), kOk);
        // The header's first 16 bytes: size 40, width, a positive height (bottom-up rows), then
        // planes 1 and 24 bits packed as two 16-bit halves, laid out as a little-endian host
        // stores them.
        const std::uint32_t header[4] = {40, std::uint32_t(w), std::uint32_t(h), 1 | (24u << 16)};
        EXPECT_EQ(0, std::memcmp(dib.data(), header, sizeof header));
        // The remaining 24 header bytes must be zero.
        for (std::size_t i = 16; i < 40; ++i) EXPECT_EQ(dib[i], 0) << i;
        // A 32-bit format with stride 4w + 8, so each row has 8 bytes past its pixels; a buffer
        // one byte short is refused, and so is a format of 24 bits.
        const PixelFormat32 format{32, 4 * w + 8};
        Bytes xrgb(std::size_t(format.stride) * h, 0xEE);
        EXPECT_EQ(o.file.thumbnailAs32(&format, xrgb.data(), std::uint32_t(xrgb.size() - 1)), kBadArgument);
        const PixelFormat32 other{24, format.stride};
        EXPECT_EQ(o.file.thumbnailAs32(&other, xrgb.data(), std::uint32_t(xrgb.size())), kBadArgument);
        ASSERT_EQ(o.file.thumbnailAs32(&format, xrgb.data(), std::uint32_t(xrgb.size())), kOk);
        for (int y = 0; y < h; ++y) {
            // DIB row h − 1 − y holds the same picture row as 32-bit row y.
            const unsigned char* d = dib.data() + 40 + std::size_t(h - 1 - y) * stride;
            const unsigned char* x4 = xrgb.data() + std::size_t(y) * format.stride;
            const unsigned char* r3 = raster->data + std::size_t(y) * raster->stride;
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(x4[4 * x], 0);
                ASSERT_EQ(d[3 * x], x4[4 * x + 3]);
                ASSERT_EQ(d[3 * x + 1], x4[4 * x + 2]);
                ASSERT_EQ(d[3 * x + 2], x4[4 * x + 1]);
                if (f.kind != "ycc") {
                    ASSERT_EQ(0, std::memcmp(x4 + 4 * x + 1, r3 + 3 * x, 3)) << x << "," << y;
                }
            }
            // Padding bytes past 3w in every DIB row must be zero.
            for (std::size_t p = 3 * std::size_t(w); p < stride; ++p) ASSERT_EQ(d[p], 0);
        }
    }
    // Each kind must have been seen at least three times, so an empty manifest cannot pass
    // silently.
    EXPECT_GE(jpegs, 3);
    EXPECT_GE(strips, 3);
}

TEST(CodecExifJpegFile, App2ChunksRebuildTheProfile) {
    if (!haveFixtures()) GTEST_SKIP() << "no fixtures";
    int profiles = 0, mostChunks = 0;
    for (const Fixture& f : manifest()) {
        Bytes want;
        // Only fixtures that come with an expected .icc profile take part.
        if (!listing::readFile(exifDir() + f.file + ".icc", want)) continue;
        SCOPED_TRACE(f.file);
        Opened o(load(f.file));
        ASSERT_EQ(o.file.parse(), kOk);
        // The stream position after parse; every readApp2 must leave the stream there.
        const std::uint32_t after = o.stream.tell();
        Bytes profile;
        for (int i = 0; i < o.file.app2Count(); ++i) {
            Bytes chunk(o.file.app2Length(i));
            // A chunk must hold more than the 12-byte "ICC_PROFILE" name with its zero, plus the
            // sequence and count bytes.
            ASSERT_GT(chunk.size(), 14u);
            // A buffer one byte short is refused.
            EXPECT_EQ(o.file.readApp2(i, chunk.data(), std::uint32_t(chunk.size() - 1)), kBadArgument);
            ASSERT_EQ(o.file.readApp2(i, chunk.data(), std::uint32_t(chunk.size())), kOk);
            EXPECT_EQ(o.stream.tell(), after);
            ASSERT_EQ(0, std::memcmp(chunk.data(), "ICC_PROFILE", 12));
            // Byte 12 is the 1-based sequence number and byte 13 the chunk count, so chunk i must
            // carry i + 1 and the total.
            EXPECT_EQ(chunk[12], i + 1);
            EXPECT_EQ(chunk[13], o.file.app2Count());
            // The payloads after byte 14 are joined in order and must rebuild the profile exactly.
            profile.insert(profile.end(), chunk.begin() + 14, chunk.end());
        }
        std::uint8_t b;
        // Indexes past the last chunk, or below 0, are refused.
        EXPECT_EQ(o.file.readApp2(o.file.app2Count(), &b, 1), kBadArgument);
        EXPECT_EQ(o.file.readApp2(-1, &b, 1), kBadArgument);
        EXPECT_TRUE(profile == want);
        mostChunks = std::max(mostChunks, o.file.app2Count());
        ++profiles;
    }
    // With the example client's files required, at least two profiles are expected, the largest of
    // them split over two chunks.
    if (std::getenv("QVR_CODEC_CLIENT_REQUIRED")) {
        EXPECT_GE(profiles, 2);
        EXPECT_EQ(mostChunks, 2);
    }
}

TEST(CodecExifJpegFile, BrokenFilesGiveTheirCodes) {
    testkit::ExifBlockSpec plain;
    const Bytes base = kitJpeg(plain);
    {
        Opened o(base);
        ASSERT_EQ(o.file.parse(), kOk);
        EXPECT_EQ(o.file.orientation(), 3);
        RgbRasterPtr raster;
        EXPECT_EQ(o.file.readThumbnail(raster), kOk);   // no IFD1
        // Without IFD1 there is no raster, the width is 0, and asking for thumbnail bytes is
        // refused as the wrong state.
        EXPECT_FALSE(raster);
        EXPECT_EQ(o.file.thumbnailWidth(), 0);
        std::uint8_t b;
        EXPECT_EQ(o.file.readThumbnailBytes(&b, 1), kBadState);
    }
    // Nothing parsed: no directories; the sizes answer "not loaded" like the
    // orientation.
    {
        Opened o(base);
        EXPECT_EQ(o.file.width(), ExifJpegFile::kNotLoaded);
        EXPECT_EQ(o.file.height(), ExifJpegFile::kNotLoaded);
        EXPECT_EQ(o.file.orientation(), ExifJpegFile::kNotLoaded);
        EXPECT_EQ(o.file.pixelXDimension(), -1);
        // Before parse, checkYcbcr is refused even with null outputs, so the state check comes
        // before any write.
        EXPECT_EQ(o.file.checkYcbcr(nullptr, nullptr, nullptr), kBadState);
    }

    struct Case {
        std::string what;
        Bytes bytes;
        CodecStatus status;
        int app2 = 0;
    };
    std::vector<Case> cases;
    testkit::JpegImageSpec image;
    image.width = 16;
    image.height = 8;
    // A baseline JPEG without APP1 gives kNoExif.
    cases.push_back({"no APP1", testkit::encodeBaselineJpeg(image, {}), kNoExif});
    {
        Bytes b = base;
        const std::size_t at = 4 + 2 + 6;  // SOI, APP1 marker and length, "Exif\0\0"
        // The two TIFF byte-order bytes must be equal ("II" or "MM"); making the second one 'X'
        // breaks the header.
        ASSERT_EQ(b[at], b[at + 1]);
        b[at + 1] = 'X';
        cases.push_back({"broken TIFF header", b, kBadTiff});
    }
    Bytes app2s;
    // Each APP2 is FF E2 with length 3 (which counts the two length bytes) and one payload byte.
    // 512 are accepted, and app2Count reports all of them.
    for (int i = 0; i < 512; ++i) app2s.insert(app2s.end(), {0xFF, 0xE2, 0x00, 0x03, std::uint8_t(i)});
    cases.push_back({"512 APP2 segments", withSegments(base, app2s), kOk, 512});
    // A 513th, empty APP2 of length 2 makes parse refuse the file, and app2Count falls back to 0.
    app2s.insert(app2s.end(), {0xFF, 0xE2, 0x00, 0x02});
    cases.push_back({"a 513th APP2 segment", withSegments(base, app2s), kBadArgument});
    // The start check refuses a segment shorter than its length field.
    cases.push_back({"APP2 length 0", withSegments(base, {0xFF, 0xE2, 0x00, 0x00}), kNotBaselineJpeg});
    // A length of 1 is below the length field's own two bytes, and is refused like 0.
    cases.push_back({"APP2 length 1", withSegments(base, {0xFF, 0xE2, 0x00, 0x01, 0x00}), kNotBaselineJpeg});
    // FF fill bytes before a marker are skipped, so the empty APP2 behind them is still counted.
    cases.push_back({"fill bytes", withSegments(base, {0xFF, 0xFF, 0xFF, 0xE2, 0x00, 0x02}), kOk, 1});
    for (const Case& c : cases) {
        Opened o(c.bytes);
        EXPECT_EQ(o.file.parse(), c.status) << c.what;
        EXPECT_EQ(o.file.app2Count(), c.app2) << c.what;
        // The IFD0 directory exists exactly when parse succeeds.
        EXPECT_EQ(o.file.ifd0() != nullptr, c.status == kOk) << c.what;
    }

    // A second Exif APP1 segment is skipped.
    {
        testkit::ExifBlockSpec other;
        other.ifd0.push_back(field(274, testkit::kExifShort, {8}));
        const Bytes second = kitJpeg(other);
        // An APP1 length is big-endian at bytes 4 and 5, after SOI and the marker; the copy takes
        // the marker, the length and the payload, from index 2 up to 4 + length.
        const std::size_t length = second[4] << 8 | second[5];
        Bytes b = base;
        // The first APP1 ends at 4 + its length, since the kit writes it right after SOI; the
        // second APP1 is inserted there.
        const std::size_t firstEnd = 4 + (base[4] << 8 | base[5]);
        b.insert(b.begin() + long(firstEnd), second.begin() + 2, second.begin() + 4 + long(length));
        Opened o(b);
        ASSERT_EQ(o.file.parse(), kOk);
        // Orientation 8 from the second segment is ignored, and 3 from the first stays.
        EXPECT_EQ(o.file.orientation(), 3);
    }
}

TEST(CodecExifJpegFile, ThumbnailDirectoriesGiveTheirCodes) {
    testkit::JpegImageSpec small;
    small.width = 12;
    small.height = 6;
    const Bytes thumbnail = testkit::encodeBaselineJpeg(small, {});
    using testkit::kExifLong;
    using testkit::kExifShort;
    struct Case {
        std::string what;
        std::vector<testkit::ExifField> ifd1;
        CodecStatus thumbnailStatus, bytesStatus;
    };
    // n is the thumbnail's byte length, used as an honest length in the cases that need one.
    const std::uint32_t n = std::uint32_t(thumbnail.size());
    // Tag 513 is the thumbnail offset and 514 its length. Lengths 3 and 0 fail as thumbnails, yet
    // readThumbnailBytes still succeeds with them; a length of 70000 is too large for either call.
    const std::vector<Case> cases = {
        {"length 70000", {field(513, kExifLong, {8}), field(514, kExifLong, {70000})}, kThumbnailTooLarge, kThumbnailTooLarge},
        {"length 3", {field(513, kExifLong, {8}), field(514, kExifLong, {3})}, kUnsupported, kOk},
        {"photometric 5", {field(262, kExifShort, {5})}, kUnsupported, kTagMissing},
        {"no JPEGInterchangeFormat", {field(514, kExifLong, {n})}, kBadTagValue, kTagMissing},
        {"offset 0", {field(513, kExifLong, {0}), field(514, kExifLong, {n})}, kUnsupported, kUnsupported},
        {"length 0", {field(513, kExifLong, {8}), field(514, kExifLong, {0})}, kUnsupported, kOk},
        {"offset a SHORT", {field(513, kExifShort, {8}), field(514, kExifLong, {n})}, kBadTagValue, kBadTagValue},
        {"beyond the segment", {field(513, kExifLong, {60000}), field(514, kExifLong, {n})}, kBadArgument, kBadArgument},
    };
    for (const Case& c : cases) {
        testkit::ExifBlockSpec spec;
        spec.ifd1 = c.ifd1;
        Opened o(kitJpeg(spec));
        ASSERT_EQ(o.file.parse(), kOk) << c.what;
        ASSERT_TRUE(o.file.ifd1()) << c.what;
        RgbRasterPtr raster;
        EXPECT_EQ(o.file.readThumbnail(raster), c.thumbnailStatus) << c.what;
        EXPECT_FALSE(raster) << c.what;
        // 80000 bytes of 0x5A are enough for every length tried, and show whether anything was
        // written.
        Bytes buffer(80000, 0x5A);
        EXPECT_EQ(o.file.readThumbnailBytes(buffer.data(), std::uint32_t(buffer.size())), c.bytesStatus) << c.what;
        // A failed copy, or a length of 0, must leave the first byte as it was.
        if (c.bytesStatus != kOk || c.what == "length 0") {
            EXPECT_EQ(buffer[0], 0x5A) << c.what;
        }
        // None of these directories yields a thumbnail size.
        EXPECT_EQ(o.file.thumbnailWidth(), 0) << c.what;
    }

    // A JPEG thumbnail's bytes as written; a buffer too small is refused.
    testkit::ExifBlockSpec spec;
    spec.thumbnail = testkit::ExifThumbnail::Jpeg;
    spec.jpegThumbnail = thumbnail;
    Opened o(kitJpeg(spec));
    ASSERT_EQ(o.file.parse(), kOk);
    Bytes buffer(n);
    // A buffer one byte short of the thumbnail is refused.
    EXPECT_EQ(o.file.readThumbnailBytes(buffer.data(), n - 1), kBadArgument);
    ASSERT_EQ(o.file.readThumbnailBytes(buffer.data(), n), kOk);
    EXPECT_TRUE(buffer == thumbnail);
    EXPECT_EQ(o.file.thumbnailWidth(), 12);
    EXPECT_EQ(o.file.thumbnailHeight(), 6);
}

// The value of the one entry {tag, type, count 1} of a little-endian TIFF
// structure inside `b` becomes `value`.
void setEntry(Bytes& b, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    // The 8 bytes before an entry's value field: the tag and the type as little-endian 16-bit
    // numbers, then a count of 1 as a little-endian 32-bit number.
    const unsigned char head[8] = {std::uint8_t(tag), std::uint8_t(tag >> 8), std::uint8_t(type), 0, 1, 0, 0, 0};
    const auto at = std::search(b.begin(), b.end(), head, head + 8);
    ASSERT_NE(at, b.end()) << tag;
    // The pattern must occur only once, so the write cannot land in another entry.
    ASSERT_EQ(std::search(at + 1, b.end(), head, head + 8), b.end()) << tag;
    // Writes the value little-endian into the 4-byte field; for a SHORT, the low two bytes hold
    // the value.
    for (int i = 0; i < 4; ++i) at[8 + i] = std::uint8_t(value >> (8 * i));
}

TEST(CodecExifJpegFile, ThumbnailsDeclaringMoreThanTheirDataAreRefusedBeforeAnythingIsSizedByThem) {
    // Files of under 2 KB whose thumbnails read at their own size
    // and are then made to declare 16384 x 16384.
    constexpr std::uint32_t kDeclared = 16384;
    testkit::JpegImageSpec small;
    small.width = 16;
    small.height = 8;
    const Bytes jpeg = testkit::encodeBaselineJpeg(small, {});
    struct Case {
        const char* what;
        testkit::ExifThumbnail kind;
        CodecStatus status;
    };
    const Case cases[] = {
        // The entropy data ends long before the frame's blocks.
        {"JPEG", testkit::ExifThumbnail::Jpeg, kBadHuffmanCode},
        // One strip of 6 x 4 pixels for all the rows.
        {"RGB strips", testkit::ExifThumbnail::Strips, kBadTagValue},
        {"YCbCr strips", testkit::ExifThumbnail::YccStrips, kBadTagValue},
    };
    for (const Case& c : cases) {
        for (bool enlarged : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (enlarged ? " enlarged" : ""));
            testkit::ExifBlockSpec spec;
            // Little-endian, so that setEntry's byte pattern matches the entries as written.
            spec.bigEndian = false;
            spec.thumbnail = c.kind;
            spec.jpegThumbnail = jpeg;
            if (enlarged && c.kind == testkit::ExifThumbnail::Jpeg) {
                // After the SOF0 marker FF C0 come the length (2 bytes), the precision (1), the
                // height (offsets 5 and 6) and the width (offsets 7 and 8).
                const unsigned char sofMarker[2] = {0xFF, 0xC0};
                const auto sof = std::search(spec.jpegThumbnail.begin(), spec.jpegThumbnail.end(), sofMarker, sofMarker + 2);
                ASSERT_NE(sof, spec.jpegThumbnail.end());
                for (int i : {5, 7}) {
                    sof[i] = std::uint8_t(kDeclared >> 8);
                    sof[i + 1] = std::uint8_t(kDeclared);
                }
            }
            // One strip of 6 × 4 pixels holds all of the thumbnail's rows.
            spec.stripWidth = 6;
            spec.stripHeight = 4;
            spec.strips = 1;
            // Resolution and unit entries for IFD1.
            spec.ifd1 = {field(282, testkit::kExifRational, {72, 1}), field(283, testkit::kExifRational, {72, 1}),
                         field(296, testkit::kExifShort, {2})};
            Bytes file = kitJpeg(spec);
            if (enlarged && c.kind != testkit::ExifThumbnail::Jpeg) {
                // Width, height and rows per strip all grow to 16384 while the single strip's data
                // stays the same.
                setEntry(file, 256, testkit::kExifShort, kDeclared);
                setEntry(file, 257, testkit::kExifShort, kDeclared);
                setEntry(file, 278, testkit::kExifLong, kDeclared);
            }
            // Under 2000 bytes, any large allocation could only come from the declared size.
            ASSERT_LT(file.size(), 2000u);
            Opened o(file);
            ASSERT_EQ(o.file.parse(), kOk);
            RgbRasterPtr raster;
            // The thumbnail reads fine before the size is enlarged, so the later failure comes
            // only from the enlargement.
            if (!enlarged) {
                EXPECT_EQ(o.file.readThumbnail(raster), kOk);
                continue;
            }
            // The getters report the declared size, even though reading it must fail.
            ASSERT_EQ(o.file.thumbnailWidth(), std::int32_t(kDeclared));
            ASSERT_EQ(o.file.thumbnailHeight(), std::int32_t(kDeclared));
            // MemoryWatch records allocations from here on: leaks, the largest single request and
            // the row memory taken.
            MemoryWatch watch;
            EXPECT_EQ(o.file.readThumbnail(raster), c.status);
            EXPECT_FALSE(raster);
            EXPECT_EQ(watch.leaked(), 0);
            // A Huffman lookup table takes 128 KB at most; the picture would
            // take hundreds of MB.
            EXPECT_LT(watch.largestAsked(), std::size_t(1) << 20);
            // A refused thumbnail must not have taken any row memory.
            EXPECT_EQ(watch.rowMemoryTaken(), 0u);
        }
    }
}

TEST(CodecExifJpegFile, ADecodedThumbnailGivesItsRowMemoryBackOutsideADevelopment) {
    testkit::JpegImageSpec picture;
    picture.width = 320;
    picture.height = 240;
    testkit::ExifBlockSpec spec;
    spec.thumbnail = testkit::ExifThumbnail::Jpeg;
    spec.jpegThumbnail = testkit::encodeBaselineJpeg(picture, {});
    Opened o(kitJpeg(spec));
    ASSERT_EQ(o.file.parse(), kOk);
    // Releasing the pool first makes the baseline chunk bytes a fixed starting point.
    rawdev::releaseRowMemory();
    const std::size_t before = rawdev::rowMemoryFigures().chunkBytes;
    RgbRasterPtr raster;
    ASSERT_EQ(o.file.readThumbnail(raster), kOk);
    EXPECT_EQ(raster->width, 320);
    // Without a development holding the pool, a decoded thumbnail gives its row memory back.
    EXPECT_EQ(rawdev::rowMemoryFigures().chunkBytes, before);
    YccImagePtr ycc;
    ASSERT_EQ(o.file.thumbnailAsYcc(ycc, 1), kOk);
    // Freeing the YCbCr image before the DIB call, so its memory does not cloud the check at the
    // end.
    ycc.reset();
    // A row is 320 × 3 = 960 bytes, already a multiple of 4, so the DIB needs no padding.
    Bytes dib(40 + 960 * 240);
    ASSERT_EQ(o.file.thumbnailAsDib(dib.data(), std::uint32_t(dib.size())), kOk);
    EXPECT_EQ(rawdev::rowMemoryFigures().chunkBytes, before);
    {
        // While a development holds the pool, freed pages stay for its rows.
        MemoryWatch development;
        // With MemoryWatch holding the pool, the freed pages stay taken.
        ASSERT_EQ(o.file.readThumbnail(raster), kOk);
        EXPECT_GT(development.rowMemoryTaken(), 0u);
    }
    // Releases the pool again so that no row memory carries over into later tests.
    rawdev::releaseRowMemory();
}

TEST(CodecExifJpegFile, ComponentOrderOfTheExifBlockFeedsTheDecoder) {
    if (!haveFixtures()) GTEST_SKIP() << "no fixtures";
    // exiftool wrote ComponentsConfiguration 1 3 2 0 into ex_II.jpg: the
    // second component feeds Cr, the third Cb.
    const Bytes bytes = load("ex_II.jpg");
    Opened o(bytes);
    ASSERT_EQ(o.file.parse(), kOk);
    std::uint8_t order[3];
    ASSERT_EQ(o.file.checkYcbcr(order, nullptr, nullptr), kOk);
    // The order 0, 2, 1 reads as 21.
    ASSERT_EQ(order[0] * 100 + order[1] * 10 + order[2], 21);

    // Two separate streams over the same bytes, so the two decoders keep their own positions.
    Opened plain(bytes), swapped(bytes);
    JpegDecoder a(&plain.stream), b(&swapped.stream);
    ASSERT_EQ(a.readHeader(), kOk);
    ASSERT_EQ(b.readHeader(), kOk);
    b.setComponentOrder(order);
    YccImagePtr ia, ib;
    ASSERT_EQ(a.decodeAll(ia), kOk);
    ASSERT_EQ(b.decodeAll(ib), kOk);
    const std::size_t chroma = std::size_t(ia->chromaWidth) * ia->chromaHeight();
    EXPECT_EQ(0, std::memcmp(ia->luma, ib->luma, std::size_t(ia->width) * ia->height));
    // The swapped decode's Cr equals the plain decode's Cb and the other way round; the last check
    // requires the planes to differ, so that a swap can be seen at all.
    EXPECT_EQ(0, std::memcmp(ia->cb, ib->cr, chroma));
    EXPECT_EQ(0, std::memcmp(ia->cr, ib->cb, chroma));
    EXPECT_NE(0, std::memcmp(ia->cb, ia->cr, chroma));

    // An order naming component 0 twice is refused.
    const std::uint8_t twice[3] = {0, 0, 1};
    b.setComponentOrder(twice);
    EXPECT_EQ(b.decodeAll(ib), kBadArgument);
}

}  // namespace
