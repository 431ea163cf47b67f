/*
 * Tests for the JPEG encoding layer, building from the smallest parts up to whole scans. The
 * forward transform, quantisation, categories, Huffman tables and the stuffing bit writer are each
 * checked against hand-worked values or plain reference code. Scan pieces, marker segments and the
 * encoder's restarts and strips are then checked by comparing whole byte streams. Most tests write
 * into a MemoryStream given a fixed size with allocate, set tables through standardTables, and
 * read the result back with bytesOf or bitsOf. setJpegVectorPaths switches a process-wide setting,
 * so the test that turns the vector paths off turns them back on before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FormatStream.h"
#include "JpegEncoder.h"
#include "JpegMarkerWriter.h"
#include "JpegScanPiece.h"
#include "JpegTables.h"
#include "YccImage.h"

namespace {

using namespace rawdev;

// Used only by the exact cosine transform that MatchesTheExactDct computes as its reference.
constexpr double kPi = 3.14159265358979323846;

// Copies the bytes written so far, from data() up to size(), so whole streams can be compared with
// EXPECT_EQ.
std::vector<std::uint8_t> bytesOf(MemoryStream& m) { return std::vector<std::uint8_t>(m.data(), m.data() + m.size()); }

// The bits of an entropy-coded byte run with the stuffed zero bytes removed.
std::string bitsOf(const std::vector<std::uint8_t>& bytes) {
    // Bits are appended most significant first, as the bit writer emits them.
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int b = 7; b >= 0; --b) s += ((bytes[i] >> b) & 1) ? '1' : '0';
        // On a stuffed pair the 0xFF keeps its eight ones and the 0x00 is skipped, so {0xFF, 0x00,
        // 0x5F} gives "11111111" followed by "01011111".
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
    }
    return s;
}

// A marker writer with the standard tables on tables 0-2 and selectors
// (0, 1, 1) / (0, 0x11, 0x11), as the Exif files set it up.
void standardTables(JpegMarkerWriter& w) {
    // Table 2 repeats the chroma values, so Cr gets its own table id in DQT and SOF0 while coding
    // exactly like Cb.
    w.setQuantTable(0, kJpegStdLumaQuant);
    w.setQuantTable(1, kJpegStdChromaQuant);
    w.setQuantTable(2, kJpegStdChromaQuant);
    w.setQuantSelectors(0, 1, 2);
    // The high nibble of the id is the class (0 DC, 1 AC) and the low nibble is the table number,
    // matching the bytes that SegmentsOfTheStandardSetUp finds in DHT.
    w.setHuffmanSpec(0x00, kJpegStdDcLuma);
    w.setHuffmanSpec(0x10, kJpegStdAcLuma);
    w.setHuffmanSpec(0x01, kJpegStdDcChroma);
    w.setHuffmanSpec(0x11, kJpegStdAcChroma);
    // Each selector byte holds the DC table in the high nibble and the AC table in the low one: Y
    // uses tables 0, and Cb and Cr both use tables 1.
    w.setHuffmanSelectors(0, 0x11, 0x11);
}

// Compares the transform against the textbook DCT of the block shifted down by 128. Half the
// blocks take the full byte range and half take 16 levels in steps of 16.
TEST(JpegTransform, MatchesTheExactDct) {
    std::uint32_t seed = 12345;
    int worst = 0;
    for (int n = 0; n < 200; ++n) {
        std::uint8_t block[64];
        for (auto& b : block) {
            seed = seed * 1664525u + 1013904223u;
            // seed >> 24 spans 0..255, and (seed >> 28) * 16 gives 0, 16, ... 240.
            b = static_cast<std::uint8_t>(n < 100 ? seed >> 24 : (seed >> 28) * 16);
        }
        std::int16_t out[64];
        jpegForwardDct(block, out);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += (block[y * 8 + x] - 128.0) * std::cos((2 * x + 1) * u * kPi / 16) *
                               std::cos((2 * y + 1) * v * kPi / 16);
                const double cu = u ? 1 : 1 / std::sqrt(2.0), cv = v ? 1 : 1 / std::sqrt(2.0);
                const double exact = sum * cu * cv / 4;
                // The error is kept in hundredths, so the bound of 100 below allows a difference
                // of at most 1.005 from the exact value.
                worst = std::max(worst, static_cast<int>(std::lround(std::fabs(exact - out[v * 8 + u]) * 100)));
            }
    }
    EXPECT_LE(worst, 100) << "every coefficient within 1 of the exact transform";
}

TEST(JpegTransform, FlatBlockHasOnlyDc) {
    std::uint8_t block[64];
    std::memset(block, 200, 64);
    std::int16_t out[64];
    jpegForwardDct(block, out);
    // 200 - 128 = 72 in all 64 samples, so DC is 64 * 72 * (1/2) / 4 = 8 * 72 = 576, and every AC
    // term sums to zero.
    EXPECT_EQ(8 * 72, out[0]);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(0, out[i]) << i;
}

TEST(JpegQuantisation, NearestWithHalvesAwayFromZero) {
    struct Case {
        std::int32_t c;
        std::uint32_t q;
        std::int32_t expected;
    } cases[] = {{7, 16, 0}, {8, 16, 1}, {-7, 16, 0}, {-8, 16, -1}, {24, 16, 2}, {-24, 16, -2},
                 {23, 16, 1}, {0, 1, 0},  {1, 1, 1},   {-1, 1, -1}, {1, 3, 0},   {2, 3, 1}, {-1000, 255, -4}};
    for (const Case& c : cases) EXPECT_EQ(c.expected, jpegQuantise(c.c, c.q)) << c.c << " / " << c.q;
}

// The SSE2 transform against the plain one: random blocks, blocks of few
// levels, and the patterns that drive the sums of each pass to their ends.
TEST(JpegTransform, LanesPathGivesThePlainPathsValues) {
    // Six flat blocks cover the ends and the middle of the byte range.
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::uint8_t v : {0, 1, 127, 128, 254, 255}) blocks.push_back(std::vector<std::uint8_t>(64, v));
    // 64 column patterns times the 16 row masks 0, 17, ... 255 times 3 modes make 3072 blocks.
    // Columns 6 and 7 reuse pattern bits 0 and 1.
    for (int pattern = 0; pattern < 64; ++pattern) {
        // Every 0/255 pattern of rows times every 0/255 pattern of columns,
        // and a checkerboard of each.
        for (int rows = 0; rows < 256; rows += 17)
            for (int mode = 0; mode < 3; ++mode) {
                std::vector<std::uint8_t> b(64);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const bool r = (rows >> y) & 1, c = (pattern >> (x % 6)) & 1;
                        // Mode 0 is row XOR column, mode 1 is row AND column, and mode 2 is a
                        // checkerboard whose phase flips on rows whose bit is set.
                        b[8 * y + x] = (mode == 0 ? r != c : mode == 1 ? r && c : ((x + y) & 1) != r) ? 255 : 0;
                    }
                blocks.push_back(b);
            }
    }
    std::uint32_t seed = 99;
    for (int n = 0; n < 20000; ++n) {
        std::vector<std::uint8_t> b(64);
        // levels 1 takes the top bit to choose 0 or 255; levels 2 gives 120 + (seed >> 29), that
        // is 120..127.
        const int levels = n % 3;  // full range, two levels, near one level
        for (auto& v : b) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<std::uint8_t>(levels == 0 ? seed >> 24 : levels == 1 ? ((seed >> 31) ? 255 : 0) : 120 + (seed >> 29));
        }
        blocks.push_back(b);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::int16_t plain[64], lanes[64];
        jpegForwardDctPlain(blocks[i].data(), plain);
        jpegForwardDctLanes(blocks[i].data(), lanes);
        // Both outputs must match bit for bit, and the first mismatch stops the test with its
        // index.
        ASSERT_EQ(0, std::memcmp(plain, lanes, sizeof plain)) << "block " << i;
    }
}

// The SSE2 quantisation against the plain one: every table value of a
// baseline table with every coefficient an 8-bit picture can give, random
// tables and blocks, and what the lanes leave to the plain path (values
// beyond +-4095, table values above 255).
TEST(JpegQuantisation, LanesPathGivesThePlainPathsValues) {
    // Runs both paths on one coder with the given table. The failure message pairs output position
    // k with the input at natural position kJpegZigZag[k] and table[k].
    auto compare = [](const std::uint16_t table[64], const std::int16_t block[64]) {
        JpegComponentCoder coder;
        coder.setQuantTable(table);
        std::int16_t plain[64], lanes[64];
        coder.quantisePlain(block, plain);
        coder.quantiseLanes(block, lanes);
        for (int k = 0; k < 64; ++k)
            if (plain[k] != lanes[k]) return ::testing::AssertionFailure() << "position " << k << ": coefficient "
                                                                          << block[kJpegZigZag[k]] << " / " << table[k];
        return ::testing::AssertionSuccess();
    };
    std::uint16_t table[64];
    std::int16_t block[64];
    for (std::uint16_t q = 1; q <= 255; ++q) {
        for (auto& t : table) t = q;
        // Each block holds 64 consecutive values starting at c, so steps of 64 cover every integer
        // from -4100 to 4100. The last block starts at 4092 and is clamped at 4100.
        for (std::int32_t c = -4100; c <= 4100; c += 64) {
            for (int k = 0; k < 64; ++k) block[k] = static_cast<std::int16_t>(std::min(4100, c + k));
            ASSERT_TRUE(compare(table, block)) << "table value " << q;
        }
    }
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int n = 0; n < 5000; ++n) {
        // Table values are normally 1..255; every 50th round uses 1..1000, which goes above the
        // baseline byte range.
        for (auto& t : table) t = static_cast<std::uint16_t>(1 + (next() >> 24) % (n % 50 == 49 ? 1000 : 255));
        for (auto& b : block) {
            const std::uint32_t r = next();
            // r >> 19 spans 0..8191, so the usual coefficients are -4096..4095; every 100th block
            // takes the whole int16 range.
            b = static_cast<std::int16_t>(n % 100 == 99 ? std::int16_t(r >> 16) : std::int32_t(r >> 19) - 4096);
        }
        ASSERT_TRUE(compare(table, block)) << "block " << n;
    }
    for (auto& t : table) t = 1;
    // With a table value of 1, each extreme passes through unchanged, including the int16 ends and
    // the two values just beyond +-4095.
    for (std::int16_t extreme : {std::int16_t(-32768), std::int16_t(32767), std::int16_t(4096), std::int16_t(-4096)}) {
        for (auto& b : block) b = extreme;
        ASSERT_TRUE(compare(table, block)) << extreme;
    }
}

TEST(JpegCategory, BitLengths) {
    // The category is the bit length of the magnitude: 3 needs 2 bits, 256 needs 9 and 32768 needs
    // 16.
    const std::uint32_t m[] = {0, 1, 2, 3, 4, 255, 256, 1023, 2047, 32768};
    const int cat[] = {0, 1, 2, 2, 3, 8, 9, 10, 11, 16};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cat[i], jpegCategory(m[i])) << m[i];
}

// build answers 0 on success. Codes are assigned in order within each length: 00 for symbol 0,
// then 010 to 110 for symbols 1 to 5, then 1110.
TEST(JpegHuffmanTable, CanonicalCodes) {
    JpegHuffmanTable t;
    ASSERT_EQ(0, t.build(kJpegStdDcLuma));
    EXPECT_EQ(12u, t.size());
    struct Case {
        int symbol, code, length;
    } cases[] = {{0, 0b00, 2}, {1, 0b010, 3}, {5, 0b110, 3}, {6, 0b1110, 4}, {11, 0b111111110, 9}};
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, t.find(c.symbol));
        EXPECT_EQ(c.code, t.find(c.symbol)->code) << c.symbol;
        EXPECT_EQ(c.length, t.find(c.symbol)->length) << c.symbol;
    }
    JpegHuffmanTable ac;
    ASSERT_EQ(0, ac.build(kJpegStdAcLuma));
    // The 162-symbol AC table reports size 0xFB, one past its highest symbol 0xFA, so size follows
    // symbol values rather than the count of symbols.
    EXPECT_EQ(0xFBu, ac.size());
    EXPECT_EQ(0b1010, ac.find(0x00)->code);
    EXPECT_EQ(4, ac.find(0x00)->length);
    EXPECT_EQ(0b11111111001, ac.find(0xF0)->code);
    EXPECT_EQ(nullptr, ac.find(0x0B)) << "symbols outside the list have no code";
}

TEST(JpegHuffmanTable, RefusesBadSpecifications) {
    JpegHuffmanTable t;
    // 1000 is the answer for any specification that cannot be built.
    EXPECT_EQ(1000, t.build(nullptr));
    std::uint8_t tooMany[16 + 300] = {};
    // 255 + 45 = 300 symbols declared at lengths 15 and 16.
    tooMany[15] = 255;
    tooMany[14] = 45;
    EXPECT_EQ(1000, t.build(tooMany)) << "more than 256 symbols";
    // Only two codes of length 1 exist, so a third cannot be given.
    std::uint8_t overfull[16 + 3] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(1000, t.build(overfull)) << "three codes of length 1";
    // A failed build leaves the table empty rather than holding the last good one.
    EXPECT_EQ(0u, t.size());
}

TEST(JpegBitWriter, StuffsEveryFfByte) {
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(64));
    {
        JpegBitWriter w(&m);
        // The capacity is 16384 with a 64-byte stream, so it does not come from the stream's size.
        EXPECT_EQ(16384u, w.capacity());
        ASSERT_EQ(0, w.putBits(8, 0xFF));
        ASSERT_EQ(0, w.putBits(4, 0x5));
        ASSERT_EQ(0, w.flush());
    }
    // 0xFF is followed by a stuffed 0x00, and the 4 bits 0101 are padded with ones to 0x5F on
    // flush.
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0x00, 0x5F}), bytesOf(m));
    m.reset();
    {
        JpegBitWriter w(&m);
        ASSERT_EQ(0, w.putBits(3, 0x7));
        ASSERT_EQ(0, w.flush());
    }
    // Three ones padded with five ones make 0xFF, which flush stuffs as well.
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0x00}), bytesOf(m)) << "the padded last byte is stuffed too";
}

TEST(JpegBitWriter, StreamFailureIsReturned) {
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(4));
    JpegBitWriter w(&m);
    // Eight bytes into a 4-byte stream: every putBits answers 0, so the failure only appears at
    // flush as 1002.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(0, w.putBits(8, 0x12));
    EXPECT_EQ(1002, w.flush());
}

// A bit string put after any number of pending bits gives the bytes of the
// same bits put one at a time: the stuffing is done on the joined bytes, also
// where a byte spans the join and comes out 0xFF, and the string's last bits
// stay pending for what follows.
TEST(JpegBitWriter, BitStringsJoinAtAnyBitAsBitByBit) {
    std::uint32_t seed = 99;
    auto random = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    for (int before = 0; before < 20; ++before) {
        // 140000 bits (17500 bytes) go beyond the writer's capacity of 16384 and are run only for
        // 0, 7 and 14 pending bits, to keep the test short.
        for (std::size_t length : {0, 1, 7, 8, 9, 63, 64, 65, 130, 517, 140000}) {
            if (length == 140000 && before % 7) continue;
            // All ones (0xFF everywhere), ones with a zero in every 13th
            // bit, random bits.
            for (int pattern = 0; pattern < 3; ++pattern) {
                std::vector<int> bits(length);
                for (std::size_t i = 0; i < length; ++i)
                    bits[i] = pattern == 0 ? 1 : pattern == 1 ? (i % 13 != 12) : static_cast<int>(random() & 1);
                // Packs the bits most significant first, as putBitString reads them; the last
                // byte's unused low bits stay zero.
                std::vector<std::uint8_t> packed((length + 7) / 8, 0);
                for (std::size_t i = 0; i < length; ++i)
                    if (bits[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));

                MemoryStream expected, joined;
                // 64 KiB holds the longest string with its stuffing, since each 0xFF byte grows to
                // two.
                ASSERT_EQ(0, expected.allocate(64 << 10));
                ASSERT_EQ(0, joined.allocate(64 << 10));
                {
                    JpegBitWriter a(&expected), b(&joined);
                    for (int i = 0; i < before; ++i) {
                        ASSERT_EQ(0, a.putBits(1, i % 5 != 4));
                        ASSERT_EQ(0, b.putBits(1, i % 5 != 4));
                    }
                    for (int bit : bits) ASSERT_EQ(0, a.putBits(1, static_cast<std::uint32_t>(bit)));
                    ASSERT_EQ(0, b.putBitString(packed.data(), length));
                    // The 11 bits after the string check that its trailing bits and the pending
                    // bits join correctly.
                    ASSERT_EQ(0, a.putBits(11, 0x5EF));
                    ASSERT_EQ(0, b.putBits(11, 0x5EF));
                    ASSERT_EQ(0, a.flush());
                    ASSERT_EQ(0, b.flush());
                }
                ASSERT_EQ(bytesOf(expected), bytesOf(joined))
                    << before << " bits before, " << length << " bits, pattern " << pattern;
            }
        }
    }
}

// Quantised MCUs of every kind of block: all zero, far DC jumps, every
// position a large value (the most a block codes to), long zero runs up to
// the last positions, sparse random values.
std::vector<std::int16_t> quantisedMcus(int mcus, int lumaBlocks, std::uint32_t seed) {
    // Each block's kind and values come from this generator, so the same seed always gives the
    // same blocks.
    auto random = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    // Each MCU holds its lumaBlocks luma blocks and then one Cb and one Cr block, 64 coefficients
    // each.
    std::vector<std::int16_t> out(static_cast<std::size_t>(mcus) * (lumaBlocks + 2) * 64, 0);
    for (std::size_t b = 0; b < out.size() / 64; ++b) {
        std::int16_t* q = &out[b * 64];
        // Kinds 0 to 4 occur about equally; kind 0 leaves the block all zero.
        const std::uint32_t kind = random() % 5;
        if (kind == 0) continue;
        // DC spans -1023..1023, so consecutive blocks can differ by up to 2046.
        q[0] = static_cast<std::int16_t>(static_cast<int>(random() % 2047) - 1023);
        if (kind == 2)
            for (int k = 1; k < 64; ++k) q[k] = static_cast<std::int16_t>(static_cast<int>(random() % 2047) - 1023);
        if (kind == 3) q[20] = 3, q[62] = -700, q[63] = 1;
        if (kind == 4)
            for (int n = 0; n < 6; ++n) q[1 + random() % 63] = static_cast<std::int16_t>(static_cast<int>(random() % 61) - 30);
    }
    return out;
}

// The MCUs coded in pieces, the pieces coded in any order and joined in
// order, give the bytes of the MCUs coded one by one, for every sampling and
// every way of cutting them, down to pieces of one MCU.
TEST(JpegScanPiece, JoinedPiecesGiveTheBytesOfTheMcusCodedInOrder) {
    const int mcus = 23;
    JpegMarkerWriter w(nullptr);
    standardTables(w);
    for (auto sampling : {std::pair<int, int>{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
        const int h = sampling.first, v = sampling.second, lumaBlocks = h * v;
        const std::vector<std::int16_t> blocks = quantisedMcus(mcus, lumaBlocks, static_cast<std::uint32_t>(17 * h + v));
        const std::size_t perMcu = static_cast<std::size_t>(lumaBlocks + 2) * 64;
        MemoryStream reference;
        ASSERT_EQ(0, reference.allocate(1 << 20));
        {
            JpegEncoder e(&reference);
            ASSERT_EQ(0, w.setupCoders(e));
            // The reference codes all 23 MCUs in one call; the width passed is 8 * h pixels per
            // MCU.
            ASSERT_EQ(0, e.codeStrip(blocks.data(), mcus * 8 * h, static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(v)));
            ASSERT_EQ(0, e.flush());
        }
        const std::vector<std::uint8_t> expected = bytesOf(reference);
        const std::uint8_t stuffed[2] = {0xFF, 0x00};
        // The reference must contain a stuffed pair, so that joining has to carry stuffing across
        // the piece boundaries.
        ASSERT_NE(expected.end(), std::search(expected.begin(), expected.end(), stuffed, stuffed + 2));

        for (int cut : {1, 2, 3, 7, mcus}) {
            // Rounds up: pieces of 7 MCUs give 4 pieces of 7, 7, 7 and 2.
            const int count = (mcus + cut - 1) / cut;
            std::vector<JpegScanPiece> pieces(static_cast<std::size_t>(count));
            MemoryStream m;
            ASSERT_EQ(0, m.allocate(1 << 20));
            JpegEncoder e(&m);
            ASSERT_EQ(0, w.setupCoders(e));
            // Pieces are coded last to first, so no piece can rely on the coding of the one before
            // it; only joinPiece, called in order below, has to produce the reference bytes.
            for (int p = count - 1; p >= 0; --p) {
                const int first = p * cut, n = std::min(cut, mcus - first);
                ASSERT_EQ(0, pieces[p].code(e, blocks.data() + first * perMcu, static_cast<std::uint32_t>(n),
                                            static_cast<std::uint16_t>(lumaBlocks)));
            }
            for (const JpegScanPiece& piece : pieces) ASSERT_EQ(0, e.joinPiece(piece));
            ASSERT_EQ(0, e.flush());
            EXPECT_EQ(expected, bytesOf(m)) << h << "x" << v << ", pieces of " << cut << " MCUs";
        }
    }
}

TEST(JpegScanPiece, NoPieceJoinsAScanWithRestarts) {
    JpegMarkerWriter w(nullptr);
    standardTables(w);
    const std::vector<std::int16_t> blocks = quantisedMcus(3, 2, 5);
    JpegEncoder e(nullptr);
    ASSERT_EQ(0, w.setupCoders(e));
    JpegScanPiece piece;
    ASSERT_EQ(0, piece.code(e, blocks.data(), 3, 2));
    // The restart interval is set after the piece was coded, and joining that piece is then
    // refused with 1001.
    e.setRestartInterval(2);
    EXPECT_EQ(1001, e.joinPiece(piece)) << "the piece holds no restart markers";
}

// Codes one MCU of coefficient blocks (2 x 1: two luma blocks, Cb, Cr) and
// answers the scan's bits.
std::string codeMcu(const std::vector<std::int16_t>& blocks, JpegMarkerWriter* keep = nullptr) {
    MemoryStream m;
    EXPECT_EQ(0, m.allocate(4096));
    // The writer is copied into keep after coding, so the caller can read codedBytes from the
    // copy.
    JpegMarkerWriter w(&m);
    standardTables(w);
    // Frame values 16, 8, 2, 1 give exactly one MCU of two luma blocks with Cb and Cr.
    const JpegFrame frame{16, 8, 2, 1};
    EXPECT_EQ(0, w.encodeCoefficients(blocks.data(), &frame));
    if (keep) *keep = w;
    return bitsOf(bytesOf(m));
}

TEST(JpegBlockCoding, DcDifferenceAndEndOfBlock) {
    std::vector<std::int16_t> blocks(4 * 64, 0);
    blocks[0] = 80;   // quantised DC 5 with table value 16
    JpegMarkerWriter w(nullptr);
    // Y0 DC is 80 / 16 = 5, category 3 (code 100, bits 101). Y1 DC is 0, so its difference is -5,
    // coded as the complement 010. Chroma DC differences are 0 (code 00), and chroma EOB is 00.
    // That makes 28 bits, padded with 1111.
    const std::string bits = codeMcu(blocks, &w);
    // Y: DC +5 (100 101) EOB (1010); Y: DC -5 (100 010) EOB; Cb, Cr: DC 0 (00) EOB (00).
    EXPECT_EQ("1001011010" "1000101010" "0000" "0000" "1111", bits);
    // Counted per component: 20 bits of luma round up to 3 bytes, and 4 bits of each chroma
    // component to 1 byte.
    EXPECT_EQ(3u, w.codedBytes(0)) << "20 bits of luma";
    EXPECT_EQ(1u, w.codedBytes(1));
    EXPECT_EQ(1u, w.codedBytes(2));
}

TEST(JpegBlockCoding, LastPositionsAndZeroRuns) {
    std::vector<std::int16_t> blocks(4 * 64, 0);
    // Luma block 0: only zig-zag position 63 (natural 63), value 1 (q 99 -> 99).
    blocks[63] = 99;
    // Luma block 1: a run of 20 zeros then 1 at zig-zag position 21 (natural 48).
    blocks[64 + kJpegZigZag[21]] = static_cast<std::int16_t>(kJpegStdLumaQuant[21]);
    // Cb: positions 62 and 63 only: never coded.
    blocks[128 + kJpegZigZag[62]] = 500;
    blocks[128 + kJpegZigZag[63]] = 500;
    // Y0 ends on position 63 with no EOB. Its 62 zeros are three ZRLs (48) plus a run of 14. Y1
    // has 20 zeros before position 21: one ZRL plus a run of 4. The total is 84 bits, padded to
    // 88.
    const std::string bits = codeMcu(blocks);
    const std::string zrl = "11111111001";
    std::string expected;
    expected += "00";                              // Y0: DC 0
    expected += zrl + zrl + zrl;                   // 48 zeros
    expected += "1111111111101011" "1";           // run 14, category 1 (symbol 0xE1), bit 1
    expected += "00";                              // Y1: DC 0, no EOB for Y0 above
    expected += zrl;                               // 16 zeros
    expected += "111011" "1";                      // run 4, category 1 (symbol 0x41)
    expected += "1010";                            // EOB
    expected += "00" "00";                         // Cb: DC 0, EOB
    expected += "00" "00";                         // Cr
    while (expected.size() % 8) expected += '1';
    EXPECT_EQ(expected, bits);
}

// Checks DQT, DHT, SOF0, DRI and SOS byte by byte for the standard set-up with a restart interval
// of 4.
TEST(JpegMarkerWriter, SegmentsOfTheStandardSetUp) {
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(1024));
    JpegMarkerWriter w(&m);
    standardTables(w);
    w.setRestartInterval(4);
    ASSERT_EQ(0, w.writeSOI());
    ASSERT_EQ(0, w.writeDQT());
    const auto dqt = bytesOf(m);
    // SOI (2 bytes), then marker and length (4 bytes), then three tables of one id byte and 64
    // values each (195 bytes). The length field is 2 + 195 = 197.
    EXPECT_EQ(2u + 4u + 195u, dqt.size());
    EXPECT_EQ(0x00, dqt[4]);
    EXPECT_EQ(197, dqt[4] << 8 | dqt[5]);
    EXPECT_EQ(1, dqt[6 + 65]);
    EXPECT_EQ(2, dqt[6 + 130]);
    EXPECT_EQ(16, dqt[7]);
    m.reset();
    ASSERT_EQ(0, w.writeDHT());
    auto dht = bytesOf(m);
    // All four tables go in one DHT segment, each with an id byte and 16 counts, followed by 12 DC
    // and 162 AC symbols each. The id checks show the order DC0, AC0, DC1, AC1.
    EXPECT_EQ(2u + 2u + 4 * 17 + 2 * 12 + 2 * 162, dht.size());
    EXPECT_EQ(0x00, dht[4]);
    EXPECT_EQ(0x10, dht[4 + 17 + 12]);
    EXPECT_EQ(0x01, dht[4 + 2 * 17 + 12 + 162]);
    EXPECT_EQ(0x11, dht[4 + 3 * 17 + 2 * 12 + 162]);
    m.reset();
    // The bytes below put height 1999 (0x07CF) before width 3000 (0x0BB8), so the first argument
    // is the width. Sampling 2 x 1 appears as 0x21 for Y.
    ASSERT_EQ(0, w.writeSOF0(3000, 1999, 2, 1));
    ASSERT_EQ(0, w.writeDRI());
    ASSERT_EQ(0, w.writeSOS());
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0xC0, 0, 17, 8, 0x07, 0xCF, 0x0B, 0xB8, 3, 1, 0x21, 0, 2, 0x11, 1, 3,
                                         0x11, 2, 0xFF, 0xDD, 0, 4, 0, 4, 0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11,
                                         0, 63, 0}),
              bytesOf(m));
}

TEST(JpegMarkerWriter, RefusesWhatASegmentCannotHold) {
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(1024));
    JpegMarkerWriter w(&m);
    EXPECT_EQ(1001, w.writeDQT());
    EXPECT_EQ(1001, w.writeDHT());
    EXPECT_EQ(1000, w.writeSOF0(0, 8, 1, 1));
    EXPECT_EQ(1000, w.writeSOF0(8, 8, 3, 1));
    // Widths and heights are checked against 1..65535 before anything is written.
    EXPECT_EQ(1000, w.writeSOF0(65536, 8, 2, 1)) << "the frame header holds 16-bit sizes";
    EXPECT_EQ(1000, w.writeSOF0(8, 70000, 2, 1));
    EXPECT_EQ(0, w.writeSOF0(65535, 65535, 2, 1));
    EXPECT_EQ(1000, w.writeFrameHeader(nullptr));
    // SOF0 with three components is 19 bytes, and only the 65535 x 65535 header reached the
    // stream.
    EXPECT_EQ(0u, m.size() - 19) << "only the valid frame header was written";
    m.reset();
    EXPECT_EQ(0, w.writeDRI()) << "no restart interval: nothing";
    EXPECT_EQ(0u, m.size());

    const std::uint16_t big[64] = {300};
    // The same pointer comes back, so the writer keeps the caller's array rather than a copy, and
    // big must outlive its use.
    w.setQuantTable(4, big);   // index 4 is table 0
    EXPECT_EQ(big, w.quantTable(0));
    ASSERT_EQ(0, w.writeDQT());
    // After the reset there is no SOI: byte 4 is the table id, and byte 5 is the first value, 300
    // & 0xFF = 44.
    EXPECT_EQ(44, m.data()[5]) << "only the low byte of 300";
}

TEST(JpegMarkerWriter, SelectorsAreMasked) {
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(64));
    JpegMarkerWriter w(&m);
    // Quant selectors keep their low two bits (5, 6, 7 become 1, 2, 3). Each Huffman nibble keeps
    // its low bit (0x33, 0x12, 0xFF become 0x11, 0x10, 0x11).
    w.setQuantSelectors(5, 6, 7);
    w.setHuffmanSelectors(0x33, 0x12, 0xFF);
    ASSERT_EQ(0, w.writeSOF0(8, 8, 1, 1));
    ASSERT_EQ(0, w.writeSOS());
    const auto b = bytesOf(m);
    EXPECT_EQ(1, b[12]);
    EXPECT_EQ(2, b[15]);
    EXPECT_EQ(3, b[18]);
    // SOS starts at byte 19, right after SOF0, and offsets 6, 8 and 10 are the three selector
    // bytes.
    EXPECT_EQ(0x11, b[19 + 6]);
    EXPECT_EQ(0x10, b[19 + 8]);
    EXPECT_EQ(0x11, b[19 + 10]);
}

TEST(JpegMarkerWriter, CoderSetUpNeedsEveryTable) {
    JpegMarkerWriter w(nullptr);
    JpegEncoder e(nullptr);
    standardTables(w);
    w.setHuffmanSpec(0x11, nullptr);
    // Every Huffman table that the selectors reach must be set; missing AC table 1 answers 1001.
    EXPECT_EQ(1001, w.setupCoders(e));
    EXPECT_EQ(1000, e.setComponentCount(0));
    standardTables(w);
    w.setQuantSelectors(0, 3, 3);
    EXPECT_EQ(1001, w.setupCoders(e)) << "table 3 is not set";
}

// The caller owns the returned image. Chroma is set to 128 over chromaWidth * h * 2 bytes from cb,
// so all luma 128 codes every DC difference as 0.
YccImage* flatImage(std::int32_t w, std::int32_t h, std::uint8_t luma) {
    auto* im = new YccImage(2, 1);
    EXPECT_EQ(0, im->allocate(w, h));
    std::memset(im->luma, luma, static_cast<size_t>(w) * h);
    std::memset(im->cb, 128, static_cast<size_t>(im->chromaWidth) * h * 2);
    return im;
}

TEST(JpegEncoder, FlatImageScan) {
    std::unique_ptr<YccImage> im(flatImage(24, 8, 128));
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(256));
    JpegMarkerWriter w(&m);
    standardTables(w);
    ASSERT_EQ(0, w.encodeImage(im.get()));
    // One MCU column only (24 / 16): Y 00 1010, Y 00 1010, Cb 00 00, Cr 00 00.
    EXPECT_EQ((std::vector<std::uint8_t>{0x28, 0xA0, 0x0F}), bytesOf(m));
    std::unique_ptr<YccImage> odd(flatImage(24, 12, 128));
    // A height of 12 is not a whole number of 8-row MCUs and is refused with 1000.
    EXPECT_EQ(1000, w.encodeImage(odd.get()));
}

std::vector<size_t> markerPositions(const std::vector<std::uint8_t>& b) {
    std::vector<size_t> pos;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] != 0) pos.push_back(i);
    return pos;
}

TEST(JpegEncoder, RestartMarkersFollowEachIntervalOfARow) {
    // 128 x 16 with 2 x 1 sampling is 8 MCUs a row in 2 rows. An interval of 4 gives 4 intervals,
    // and RST0 to RST2 sit between them.
    std::unique_ptr<YccImage> im(flatImage(128, 16, 128));
    MemoryStream m;
    ASSERT_EQ(0, m.allocate(4096));
    JpegMarkerWriter w(&m);
    standardTables(w);
    w.setRestartInterval(4);
    ASSERT_EQ(0, w.encodeImage(im.get()));
    ASSERT_EQ(0, w.writeEOI());
    const auto b = bytesOf(m);
    // Four MCUs of 20 bits each make 10 bytes, padded: markers after 10 bytes each.
    const auto pos = markerPositions(b);
    ASSERT_EQ(4u, pos.size());
    const std::uint8_t expected[4] = {0xD0, 0xD1, 0xD2, 0xD9};
    for (int i = 0; i < 4; ++i) {
        // Each interval is 10 bytes and each marker is 2, so the markers sit at 10, 22, 34 and 46,
        // and EOI ends the stream at 48.
        EXPECT_EQ(10u + 12u * i, pos[i]);
        EXPECT_EQ(expected[i], b[pos[i] + 1]) << "no marker after the last MCU: EOI follows the scan";
    }
    EXPECT_EQ(b.size(), pos[3] + 2);
}

TEST(JpegEncoder, StripsContinuePredictorsAndRestarts) {
    // Two strips of one MCU row each give the bytes of the whole image.
    std::unique_ptr<YccImage> whole(flatImage(64, 16, 90));
    // Gives the luma varied DC values, so each strip depends on the predictor left by the one
    // before.
    for (int i = 0; i < 64 * 16; ++i) whole->luma[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 5));
    MemoryStream a, b;
    ASSERT_EQ(0, a.allocate(4096));
    ASSERT_EQ(0, b.allocate(4096));
    JpegMarkerWriter wa(&a), wb(&b);
    standardTables(wa);
    standardTables(wb);
    wa.setRestartInterval(3);
    wb.setRestartInterval(3);
    ASSERT_EQ(0, wa.encodeImage(whole.get()));

    JpegEncoder e(&b);
    e.setRestartInterval(3);
    ASSERT_EQ(0, wb.setupCoders(e));
    // The strip's luma starts at 0 and is overwritten row by row; its chroma is 128 like the whole
    // image's.
    std::unique_ptr<YccImage> strip(flatImage(64, 8, 0));
    for (int s = 0; s < 2; ++s) {
        std::memcpy(strip->luma, whole->luma + s * 64 * 8, 64 * 8);
        // Both strips go through the same encoder, so its DC predictors and restart count carry
        // over from the first call to the second.
        ASSERT_EQ(0, e.encodeScan(strip.get()));
    }
    ASSERT_EQ(0, e.flush());
    EXPECT_EQ(bytesOf(a), bytesOf(b));
    // 4 MCUs a row with an interval of 3 put restarts after MCU 3 and MCU 6 of the 8.
    EXPECT_EQ(2u, markerPositions(bytesOf(b)).size()) << "one restart a row; none after the last MCU";
}

// A scan codes to the same bytes with the vector paths (blocks transformed
// in place in the planes) as with the plain ones (blocks copied out first),
// for every sampling.
TEST(JpegEncoder, ScanIsTheSameOnThePlainPaths) {
    std::uint32_t seed = 31;
    for (auto sampling : {std::pair<int, int>{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
        YccImage im(static_cast<std::uint16_t>(sampling.first), static_cast<std::uint16_t>(sampling.second));
        ASSERT_EQ(0, im.allocate(48, 32));
        const std::size_t chroma = static_cast<std::size_t>(im.chromaWidth) * im.chromaHeight();
        // Luma and Cr take fresh random bytes; Cb follows i * 3, offset by the current seed.
        for (std::size_t i = 0; i < 48 * 32; ++i) im.luma[i] = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        for (std::size_t i = 0; i < chroma; ++i) {
            im.cb[i] = static_cast<std::uint8_t>(i * 3 + (seed >> 30));
            im.cr[i] = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        }
        std::vector<std::uint8_t> scans[2];
        for (int plain = 0; plain < 2; ++plain) {
            // Pass 0 runs with the vector paths on and pass 1 with them off.
            setJpegVectorPaths(plain == 0);
            MemoryStream m;
            ASSERT_EQ(0, m.allocate(1 << 16));
            JpegMarkerWriter w(&m);
            standardTables(w);
            ASSERT_EQ(0, w.encodeImage(&im));
            scans[plain] = bytesOf(m);
        }
        // Turns the vector paths back on for the tests that follow.
        setJpegVectorPaths(true);
        EXPECT_EQ(scans[0], scans[1]) << sampling.first << "x" << sampling.second;
    }
}

TEST(JpegMarkerWriter, EoiNeverReadsBackOrOverwrites) {
    // A write-only file: EOI goes after whatever the stream ends with.
    char path[] = "eoi_test.jpg";
    {
        FileStream f;
        // Opened for writing only, so the writer cannot read the stream back to find where it
        // ends.
        ASSERT_EQ(0, f.open(path, "wb"));
        JpegMarkerWriter w(&f);
        const std::uint8_t tail[4] = {0x12, 0x34, 0xFF, 0xD3};
        ASSERT_EQ(0, f.write(4, tail));
        standardTables(w);
        ASSERT_EQ(0, w.writeEOI());
        // A null table 0 after EOI shows that writing EOI reset the table set-up.
        EXPECT_EQ(nullptr, w.quantTable(0)) << "EOI resets the writer";
        ASSERT_EQ(0, f.close());
    }
    std::FILE* f = std::fopen(path, "rb");
    ASSERT_NE(nullptr, f);
    std::uint8_t got[8] = {};
    // Asks for 8 bytes so that any byte beyond the six expected would be counted.
    const size_t n = std::fread(got, 1, sizeof got, f);
    std::fclose(f);
    // Deletes the file from the working directory before the checks, so a failing check does not
    // leave it behind.
    std::remove(path);
    ASSERT_EQ(6u, n);
    const std::uint8_t expected[6] = {0x12, 0x34, 0xFF, 0xD3, 0xFF, 0xD9};
    EXPECT_EQ(0, std::memcmp(expected, got, 6));
}

}  // namespace
