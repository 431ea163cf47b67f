// The baseline JPEG decoder against djpeg's readings of cjpeg's and
// jpegtran's files, in bands and into the three outputs, and files with
// bytes changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryWatch.h"
#include "ToolListings.h"
#include "codec/JpegDecoder.h"
#include "codec/MemoryCodecStream.h"

using namespace codec;

namespace {

std::string jpegsDir() {
    const char* v = std::getenv("QVR_CODEC_JPEGS");
    return std::string(v && *v ? v : "../fixtures/codec-jpegs") + "/";
}

using Bytes = std::vector<unsigned char>;

struct Loaded {
    MemoryCodecStream stream;
    JpegDecoder decoder{&stream};
    explicit Loaded(const Bytes& b) {
        EXPECT_EQ(stream.reserve(std::uint32_t(b.size())), kOk);
        EXPECT_EQ(stream.load(std::uint32_t(b.size()), b.data()), kOk);
        stream.seek(0);
    }
};

// A PGM or PPM file's samples, with its channel count.
bool readPnm(const std::string& path, int& w, int& h, int& channels, Bytes& samples) {
    Bytes all;
    if (!listing::readFile(path, all)) return false;
    std::string text(all.begin(), all.end());
    std::istringstream in(text);
    std::string magic;
    int maxValue;
    in >> magic >> w >> h >> maxValue;
    channels = magic == "P6" ? 3 : 1;
    const std::size_t start = std::size_t(in.tellg()) + 1;
    samples.assign(all.begin() + long(start), all.end());
    return samples.size() == std::size_t(w) * h * channels;
}

struct Fixture {
    std::string file;
    int width, height, flat;
};

std::vector<Fixture> manifest() {
    std::vector<Fixture> out;
    std::ifstream m(jpegsDir() + "manifest.txt");
    for (std::string line; std::getline(m, line);) {
        std::istringstream words(line);
        Fixture f;
        if (words >> f.file >> f.width >> f.height >> f.flat) out.push_back(f);
    }
    return out;
}

bool haveFixtures() {
    if (!manifest().empty()) return true;
    if (std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) ADD_FAILURE() << "no JPEG fixtures in " << jpegsDir();
    return false;
}

Bytes load(const std::string& name) {
    Bytes b;
    EXPECT_TRUE(listing::readFile(jpegsDir() + name, b)) << name;
    return b;
}

TEST(CodecJpegDecoder, MatchesDjpegOverTheMatrix) {
    if (!haveFixtures()) GTEST_SKIP() << "no JPEG fixtures";
    int seen = 0;
    for (const Fixture& f : manifest()) {
        SCOPED_TRACE(f.file);
        const Bytes bytes = load(f.file);
        Loaded l(bytes);
        ASSERT_EQ(l.decoder.readHeader(), kOk);
        EXPECT_EQ(l.decoder.width(), f.width);
        EXPECT_EQ(l.decoder.height(), f.height);
        YccImagePtr all;
        ASSERT_EQ(l.decoder.decodeAll(all), kOk);
        ASSERT_TRUE(all);
        EXPECT_FALSE(l.decoder.decoding());

        int w, h, channels;
        Bytes luma, rgb;
        ASSERT_TRUE(readPnm(jpegsDir() + f.file + ".pgm", w, h, channels, luma));
        ASSERT_EQ(w, f.width);
        int worst = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const int got = all->luma[std::size_t(y) * all->width + x];
                worst = std::max(worst, std::abs(got - luma[std::size_t(y) * w + x]));
                if (f.flat >= 0) {
                    ASSERT_EQ(got, f.flat) << x << "," << y;
                }
            }
        EXPECT_LE(worst, 1);
        // Padding repeats the last column and row.
        if (all->width > f.width) {
            EXPECT_EQ(all->luma[f.width], all->luma[f.width - 1]);
        }
        if (all->height > f.height) {
            EXPECT_EQ(0, std::memcmp(all->luma + std::size_t(f.height) * all->width,
                                     all->luma + std::size_t(f.height - 1) * all->width, std::size_t(all->width)));
        }
        if (l.decoder.componentCount() == 1) {
            EXPECT_EQ(all->hFactor, 2);
            EXPECT_EQ(all->vFactor, 2);
            EXPECT_EQ(all->cb[0], 128);
            EXPECT_EQ(all->cr[all->chromaWidth * all->chromaHeight() - 1], 128);
        }

        // Bands of at most 16, 20 and 40 rows give the same planes.
        for (std::int32_t maximum : {16, 20, 40}) {
            std::int32_t y = 0;
            YccImagePtr band;
            YccImagePtr whole;
            ASSERT_EQ(l.decoder.decodeAll(whole), kOk);
            while (y < f.height) {
                ASSERT_EQ(l.decoder.decodeRows(band, maximum), kOk) << maximum;
                const int lines = std::min<int>(band->height, f.height - y);
                for (int r = 0; r < lines; ++r)
                    ASSERT_EQ(0, std::memcmp(band->luma + std::size_t(r) * band->width,
                                             whole->luma + std::size_t(y + r) * whole->width, std::size_t(f.width)))
                        << "band of " << maximum << " row " << y + r;
                const int cw = band->chromaWidth, c0 = y / band->vFactor;
                for (int r = 0; r < (lines + band->vFactor - 1) / band->vFactor; ++r)
                    ASSERT_EQ(0, std::memcmp(band->cb + std::size_t(r) * cw, whole->cb + std::size_t(c0 + r) * cw, std::size_t(cw)));
                y += band->height;
            }
            EXPECT_FALSE(l.decoder.decoding());
        }

        // Pixels within 3 of djpeg's without fancy upsampling.  Where red or
        // blue is clamped the two differ by design: green here comes from
        // the clamped red and blue (TIFF 6.0), djpeg's from the chroma alone.
        ASSERT_TRUE(readPnm(jpegsDir() + f.file + ".ppm", w, h, channels, rgb));
        RgbRasterPtr raster;
        ASSERT_EQ(l.decoder.decodeToRaster(raster), kOk);
        worst = 0;
        int compared = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const unsigned char* want = rgb.data() + (std::size_t(y) * w + x) * channels;
                const unsigned char* got = raster->data + std::size_t(y) * raster->stride + 3 * x;
                if (channels == 3 && (want[0] == 0 || want[0] == 255 || want[2] == 0 || want[2] == 255)) continue;
                ++compared;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - want[channels == 3 ? c : 0]));
            }
        EXPECT_LE(worst, 3);
        EXPECT_GT(compared, 0);

        // The DIB and 32-bit outputs hold the same pixels.
        const std::size_t stride = (3 * std::size_t(f.width) + 3) / 4 * 4;
        Bytes dib(40 + stride * f.height, 0xEE);
        EXPECT_EQ(l.decoder.decodeToDib(dib.data(), std::uint32_t(dib.size() - 1)), kBadArgument);
        ASSERT_EQ(l.decoder.decodeToDib(dib.data(), std::uint32_t(dib.size())), kOk);
        EXPECT_EQ(dib[0], 40);
        EXPECT_EQ(dib[14], 24);
        const PixelFormat32 format{32, 4 * f.width + 4};
        Bytes xrgb(std::size_t(format.stride) * f.height, 0xEE);
        const PixelFormat32 other{24, format.stride};
        EXPECT_EQ(l.decoder.decodeTo32(&other, xrgb.data(), std::uint32_t(xrgb.size())), kBadArgument);
        ASSERT_EQ(l.decoder.decodeTo32(&format, xrgb.data(), std::uint32_t(xrgb.size())), kOk);
        for (int y = 0; y < f.height; ++y) {
            const unsigned char* d = dib.data() + 40 + (f.height - 1 - y) * stride;
            const unsigned char* x4 = xrgb.data() + std::size_t(y) * format.stride;
            const unsigned char* r3 = raster->data + std::size_t(y) * raster->stride;
            for (int x = 0; x < f.width; ++x) {
                ASSERT_EQ(d[3 * x], r3[3 * x + 2]);
                ASSERT_EQ(d[3 * x + 2], r3[3 * x]);
                ASSERT_EQ(x4[4 * x], 0);
                ASSERT_EQ(0, std::memcmp(x4 + 4 * x + 1, r3 + 3 * x, 3));
            }
            for (std::size_t p = 3 * std::size_t(f.width); p < stride; ++p) ASSERT_EQ(d[p], 0);
        }
        ++seen;
    }
    EXPECT_GT(seen, 60);
}

// Position of the first segment with this marker (at its 0xFF).
std::size_t findMarker(const Bytes& b, unsigned char marker, std::size_t from = 2) {
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    return std::string::npos;
}

CodecStatus decodeStatus(const Bytes& b) {
    Loaded l(b);
    CodecStatus s = l.decoder.readHeader();
    if (s != kOk) return s;
    YccImagePtr image;
    s = l.decoder.decodeAll(image);
    EXPECT_EQ(s == kOk, bool(image));
    return s;
}

// Both streams decode whole to the same luma (and red chroma where asked).
void expectSamePicture(const Bytes& a, const Bytes& b, bool chroma) {
    Loaded la(a), lb(b);
    ASSERT_EQ(la.decoder.readHeader(), kOk);
    ASSERT_EQ(lb.decoder.readHeader(), kOk);
    YccImagePtr ia, ib;
    ASSERT_EQ(la.decoder.decodeAll(ia), kOk);
    ASSERT_EQ(lb.decoder.decodeAll(ib), kOk);
    EXPECT_EQ(0, std::memcmp(ia->luma, ib->luma, std::size_t(ia->width) * ia->height));
    if (chroma) EXPECT_EQ(0, std::memcmp(ia->cr, ib->cr, std::size_t(ia->chromaWidth) * ia->chromaHeight()));
}

TEST(CodecJpegDecoder, ChangedBytesGiveTheirCodes) {
    if (!haveFixtures()) GTEST_SKIP() << "no JPEG fixtures";
    const Bytes base = load("s1x1_33x17.jpg");
    const Bytes rst = load("rst1_2x2_33x17.jpg");
    ASSERT_EQ(decodeStatus(base), kOk);
    ASSERT_EQ(decodeStatus(rst), kOk);

    struct Case {
        std::string what;
        Bytes bytes;
        CodecStatus status;
    };
    std::vector<Case> cases;
    cases.push_back({"progressive", load("progressive.jpg"), kNotBaselineJpeg});
    cases.push_back({"no SOI", Bytes(base.begin() + 2, base.end()), kNotBaselineJpeg});
    {
        // The first DHT table with all 16 counts 0 and no symbols.
        Bytes b = base;
        const std::size_t at = findMarker(b, 0xC4);
        const std::size_t counts = at + 5;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += b[counts + i];
        b.erase(b.begin() + long(counts + 16), b.begin() + long(counts + 16 + total));
        std::fill(b.begin() + long(counts), b.begin() + long(counts + 16), 0);
        const int length = (b[at + 2] << 8 | b[at + 3]) - total;
        b[at + 2] = std::uint8_t(length >> 8);
        b[at + 3] = std::uint8_t(length);
        cases.push_back({"zero DHT counts", b, kBadHuffmanTable});
    }
    {
        // Every symbol of the first (DC) table names a difference of 12 bits.
        Bytes b = base;
        const std::size_t at = findMarker(b, 0xC4);
        ASSERT_EQ(b[at + 4] >> 4, 0) << "the first table is a DC table";
        const std::size_t counts = at + 5;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += b[counts + i];
        std::fill(b.begin() + long(counts + 16), b.begin() + long(counts + 16 + total), 12);
        cases.push_back({"DC difference above 11 bits", b, kBadHuffmanCode});
    }
    {
        // The second restart marker FFD1 becomes FFD3.
        Bytes b = rst;
        const std::size_t at = findMarker(b, 0xD1, findMarker(b, 0xDA));
        ASSERT_NE(at, std::string::npos);
        b[at + 1] = 0xD3;
        cases.push_back({"wrong restart number", b, kBadRestartMarker});
    }
    {
        // The entropy data ends inside a block, with no marker after it or
        // followed by one: the zero bits after a marker are no data.
        Bytes b = base;
        b.resize(findMarker(b, 0xDA) + 40);
        cases.push_back({"entropy data cut short", b, kBadHuffmanCode});
        Bytes eoi = b;
        eoi.insert(eoi.end(), {0xFF, 0xD9});
        cases.push_back({"entropy data cut short before EOI", eoi, kBadHuffmanCode});
        Bytes fill = b;
        fill.insert(fill.end(), {0xFF, 0xFF, 0xFF, 0xD9});
        cases.push_back({"entropy data cut short before fill bytes and EOI", fill, kBadHuffmanCode});
        Bytes other = b;
        other.insert(other.end(), {0xFF, 0xFE, 0x00, 0x04, 'c', 'u', 0xFF, 0xD9});
        cases.push_back({"entropy data cut short before a comment", other, kBadHuffmanCode});
    }
    {
        // The first restart interval keeps one byte of its data, then its FFD0.
        Bytes b = rst;
        const std::size_t sos = findMarker(b, 0xDA);
        const std::size_t data = sos + 2 + (std::size_t(b[sos + 2]) << 8 | b[sos + 3]);
        const std::size_t marker = findMarker(b, 0xD0, data);
        ASSERT_NE(marker, std::string::npos);
        const std::size_t keep = b[data] == 0xFF ? 2 : 1;
        ASSERT_GT(marker, data + keep);
        b.erase(b.begin() + long(data + keep), b.begin() + long(marker));
        cases.push_back({"restart interval cut short before its marker", b, kBadHuffmanCode});
    }
    {
        // Chroma components sampled 2 x 1.
        Bytes b = base;
        const std::size_t at = findMarker(b, 0xC0);
        b[at + 10 + 3 + 1] = 0x21;
        cases.push_back({"chroma 2x1", b, kUnsupported});
        Bytes d = base;
        d[at + 10 + 3] = d[at + 10];  // a second component with the first's id
        cases.push_back({"duplicate component id", d, kBadJpegMarker});
    }
    {
        Bytes b = base;
        const std::size_t at = findMarker(b, 0xDA);
        b[at + 5] = 0x77;  // a component id the frame lacks
        cases.push_back({"unknown scan component", b, kBadJpegMarker});
    }
    for (const Case& c : cases) EXPECT_EQ(decodeStatus(c.bytes), c.status) << c.what;

    // A grey frame declaring 2 x 2 sampling decodes block by block all the same.
    const Bytes grey = load("grey_33x17.jpg");
    Bytes declared = grey;
    declared[findMarker(declared, 0xC0) + 11] = 0x22;
    expectSamePicture(grey, declared, false);

    // Fill bytes before the restart markers and before EOI change nothing.
    Bytes filled;
    const std::size_t scan = findMarker(rst, 0xDA);
    for (std::size_t i = 0; i < rst.size(); ++i) {
        if (i > scan && i + 1 < rst.size() && rst[i] == 0xFF && (rst[i + 1] == 0xD9 || (rst[i + 1] & 0xF8) == 0xD0))
            filled.insert(filled.end(), {0xFF, 0xFF});
        filled.push_back(rst[i]);
    }
    ASSERT_GT(filled.size(), rst.size() + 4);
    expectSamePicture(rst, filled, true);

    // Bands: a maximum below one MCU row ends the scan with kBadArgument.
    Loaded c(rst);
    ASSERT_EQ(c.decoder.readHeader(), kOk);
    YccImagePtr band;
    EXPECT_EQ(c.decoder.decodeRows(band, 15), kBadArgument);
    EXPECT_FALSE(c.decoder.decoding());
    ASSERT_EQ(c.decoder.decodeRows(band, 16), kOk);
    EXPECT_EQ(band->height, 16);
    ASSERT_EQ(c.decoder.decodeRows(band, 16), kOk);
    EXPECT_EQ(band->height, 2);  // 1 row, rounded up to the factor
    EXPECT_FALSE(c.decoder.decoding());
    JpegDecoder none(&c.stream);
    EXPECT_EQ(none.decodeAll(band), kBadState);
}

// A one-component frame of width x height whose Huffman tables each hold one
// code of one bit (DC difference 0, end of block): `data` zero bytes carry
// 4 x data blocks of 128, the least data there is for them.
Bytes leastDataJpeg(std::uint16_t width, std::uint16_t height, std::size_t data) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08, std::uint8_t(height >> 8), std::uint8_t(height),
                       std::uint8_t(width >> 8), std::uint8_t(width), 0x01, 0x01, 0x11, 0x00});
    for (std::uint8_t tableClass : {0x00, 0x10}) {
        b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        b.insert(b.end(), 15, 0);
        b.push_back(0x00);
    }
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    b.insert(b.end(), data, 0);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

TEST(CodecJpegDecoder, TheLeastDataDecodesAndAFrameItCannotHoldIsRefusedBeforeSizing) {
    // 64 x 16: 16 blocks in 4 bytes decode, and not in 3.
    for (std::size_t data : {4u, 3u}) {
        Loaded l(leastDataJpeg(64, 16, data));
        ASSERT_EQ(l.decoder.readHeader(), kOk);
        YccImagePtr image;
        if (data == 3) {
            EXPECT_EQ(l.decoder.decodeAll(image), kBadHuffmanCode);
            continue;
        }
        ASSERT_EQ(l.decoder.decodeAll(image), kOk);
        for (int i = 0; i < 64 * 16; ++i) ASSERT_EQ(image->luma[i], 128) << i;
    }

    // 16384 x 16384 over the same bytes: the frame is refused before a plane,
    // band or raster is made for it.
    Loaded l(leastDataJpeg(16384, 16384, 4));
    ASSERT_EQ(l.decoder.readHeader(), kOk);
    MemoryWatch watch;
    YccImagePtr image;
    EXPECT_EQ(l.decoder.decodeAll(image), kBadHuffmanCode);
    EXPECT_EQ(l.decoder.decodeRows(image, 16), kBadHuffmanCode);
    EXPECT_FALSE(image);
    EXPECT_FALSE(l.decoder.decoding());
    RgbRasterPtr raster;
    EXPECT_EQ(l.decoder.decodeToRaster(raster), kBadHuffmanCode);
    EXPECT_FALSE(raster);
    EXPECT_EQ(watch.leaked(), 0);
    EXPECT_LT(watch.largestAsked(), std::size_t(1) << 20);
    EXPECT_EQ(watch.rowMemoryTaken(), 0u);
}

}  // namespace
