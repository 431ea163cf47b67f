// Chroma matrix and luma-dependent gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ChromaStage.h"
#include "ColourSupport.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// A gain table of `count` elements of one type, every element `fill`, with
// chosen elements set apart.
struct GainTable {
    // Raw element storage, laid out as count() elements of the width passed to the constructor, so
    // a SHORT table of 65536 elements takes 131072 bytes.
    std::vector<unsigned char> bytes;
    // The descriptor points into `bytes` and gives its length in bytes, not elements, so the table
    // must outlive every run that uses it and must not be resized after a descriptor is taken.
    TableDescriptor descriptor() const {
        return {type, bytes.data(), static_cast<std::uint32_t>(bytes.size())};
    }
    // Element type code, copied unchanged into the descriptor; count() infers the element width
    // from it.
    std::uint32_t type;

    // Each element receives the first elementBytes bytes of fill's representation, which are its
    // low-order bytes on a little-endian host, so a fill of 300 in one byte would keep only 300 &
    // 0xFF.
    GainTable(std::uint32_t t, unsigned elementBytes, std::uint32_t count, std::int32_t fill) : type(t) {
        bytes.resize(static_cast<size_t>(count) * elementBytes);
        for (std::uint32_t i = 0; i < count; ++i) std::memcpy(&bytes[size_t(i) * elementBytes], &fill, elementBytes);
    }
    // The element width is recovered as bytes.size() / count(): for a SHORT table of 65536
    // elements that is 131072 / 65536 = 2, so set(1000, 3) writes two bytes at offset 2000.
    void set(std::uint32_t i, std::int32_t v) {
        const size_t e = bytes.size() / count();
        std::memcpy(&bytes[i * e], &v, e);
    }
    // Type codes 1 and 6 are treated as one-byte elements, 3 and 8 as two-byte, and every other
    // code, including ones the stage refuses, as four-byte.
    std::uint32_t count() const { return type == 1 || type == 6 ? bytes.size() : type == 3 || type == 8 ? bytes.size() / 2 : bytes.size() / 4; }
};

// Value-initialising the entry zeroes any field not listed; plainChroma shows d1 dividing the Cr
// terms, d2 the Cb terms and d3 the gain product.
ChromaEntry entry(std::uint16_t d1, std::uint16_t d2, std::int16_t m11, std::int16_t m12, std::int16_t m21,
                  std::int16_t m22, std::uint16_t d3) {
    ChromaEntry e{};
    e.d1 = d1;
    e.d2 = d2;
    e.m11 = m11;
    e.m12 = m12;
    e.m21 = m21;
    e.m22 = m22;
    e.d3 = d3;
    return e;
}

// Runs the stage on `img` with the entry and table; answers the result.
Result runChroma(ImageBuffer* img, const ChromaEntry* e, const GainTable& t) {
    // The params hold a pointer to the entry and a descriptor into the table's bytes, so both must
    // stay alive through run().
    const ChromaParams params{e, t.descriptor()};
    ChromaStage stage;
    // setup is expected to accept even a null entry or a refused table; in the refusal test the
    // error appears only from run().
    EXPECT_EQ(0, stage.setup(&params));
    stage.setImage(img);
    const Result r = stage.run();
    // The status stays 0 even after a run the stage refuses, because every refused case also
    // passes through here.
    EXPECT_EQ(0, stage.status());
    return r;
}

// Samples varying over the image: luma 0 .. 65535, chroma on both sides of 32768.
std::uint16_t pattern(unsigned p, std::uint32_t y, std::uint32_t x) {
    // Plane 0 is a multiplicative hash masked to 16 bits, which spreads luma over the whole range;
    // the chroma planes take (… % 4000) − 2000, i.e. −2000 .. 1999 about 32768, e.g. p 1, y 1, x 2
    // gives 13 + 58 + 7 = 78 and a sample of 30846.
    return static_cast<std::uint16_t>(p == 0 ? (y * 7919 + x * 104729) & 0xFFFF : 32768 + ((y * 13 + x * 29 + p * 7) % 4000) - 2000);
}

// With d1 = d2 = m11 = m22 = 4 each term is cr·4/4 = cr exactly, and a gain of 300 over d3 = 300
// gives back the same value, so no sample can change.
TEST(ChromaStage, IdentitySettingsLeaveThePictureUnchanged) {
    ColourHolder img(makeColour(9, 7, kKindYcc, pattern));
    ColourHolder before(copyColour(img.get()));
    const ChromaEntry e = entry(4, 4, 4, 0, 0, 4, 300);
    const GainTable t(kTableShort, 2, 65536, 300);
    ASSERT_EQ(0, runChroma(img.get(), &e, t));
    EXPECT_TRUE(samePlanes(before.get(), img.get()));
}

// Chroma at exactly 32768 makes cr and cb 0, so t1 and t2 are 0 whatever the matrix; a negative
// gain and m22 = −32768 still cannot move the pixel.
TEST(ChromaStage, NeutralPixelsStayNeutral) {
    ColourHolder img(makeColour(5, 4, kKindYcc, [](unsigned p, std::uint32_t y, std::uint32_t x) {
        return p == 0 ? y * 9000 + x * 100 : 32768;
    }));
    // Odd divisors 3 and 7 and the extreme m22 are chosen to show that no rounding offset leaks
    // into a zero term.
    const ChromaEntry e = entry(3, 7, -1234, 567, 890, -32768, 5);
    const GainTable t(kTableSLong, 4, 65536, -77777);
    ASSERT_EQ(0, runChroma(img.get(), &e, t));
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(32768, sampleAt(img.get(), 1, y, x));
            EXPECT_EQ(32768, sampleAt(img.get(), 2, y, x));
        }
}

TEST(ChromaStage, MixesAndScalesWithRoundingToNearest) {
    // Y = 1000 takes gain 3; Cr = +100, Cb = -50 about the offset.
    ColourHolder img(makeFlatColour(2, 1, kKindYcc, 1000, 32868, 32718));
    // Fields in order are d1 = 2, d2 = 4, m11 = 3, m12 = 1, m21 = −1, m22 = 2 and d3 = 2.
    const ChromaEntry e = entry(2, 4, 3, 1, -1, 2, 2);
    GainTable t(kTableShort, 2, 65536, 1);
    // Only luma 1000 gets gain 3; every other luma keeps the fill of 1, so a wrong index would
    // show as a gain of 1.
    t.set(1000, 3);
    ASSERT_EQ(0, runChroma(img.get(), &e, t));
    // t1 = nearest(300 / 2) + nearest(-50 / 4) = 150 - 13; Cr' = nearest(137 x 3 / 2) = 206
    EXPECT_EQ(32768 + 206, sampleAt(img.get(), 1, 0, 1));
    // t2 = nearest(-100 / 2) + nearest(-100 / 4) = -50 - 25; Cb' = nearest(-225 / 2) = -113
    EXPECT_EQ(32768 - 113, sampleAt(img.get(), 2, 0, 1));
    // The stage writes only the two chroma planes.
    EXPECT_EQ(1000, sampleAt(img.get(), 0, 0, 1)) << "luma is not changed";
}

struct GainCase {
    const char* name;
    std::uint32_t type;
    unsigned elementBytes;
    std::int32_t element;  // stored in the element's width
    // Worked example for the BYTE case: 0xFF zero-extends to 255, and 10 × 255 = 2550 is added to
    // 32768.
    std::uint16_t cr;      // Cr' for Cr = 32768 + 10 with an identity matrix and d3 = 1
};

// With an identity matrix and d3 = 1, Cr' is 32768 + 10 × gain, clamped: SSHORT 0xFFFE is −2,
// giving 32748; SHORT 0xFFFF gives 32768 + 655350, which clamps to 65535; SLONG −100000 gives
// −1000000, which clamps to 0.
TEST(ChromaStage, GainElementsOfEveryType) {
    const GainCase cases[] = {
        {"BYTE zero-extends", kTableByte, 1, 0xFF, 32768 + 2550},
        {"SBYTE sign-extends", kTableSByte, 1, 0xFF, 32768 - 10},
        {"SHORT zero-extends", kTableShort, 2, 0xFFFF, 65535},
        {"SSHORT sign-extends", kTableSShort, 2, 0xFFFE, 32768 - 20},
        {"LONG", kTableLong, 4, 1000, 32768 + 10000},
        {"SLONG", kTableSLong, 4, -3, 32768 - 30},
        {"gain 0 makes the pixel neutral", kTableShort, 2, 0, 32768},
        {"a large negative gain limits at 0", kTableSLong, 4, -100000, 0},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Luma 42 selects the set element; Cr 32778 is +10 and Cb is neutral, so only plane 1
        // varies between cases.
        ColourHolder img(makeFlatColour(1, 1, kKindYcc, 42, 32778, 32768));
        const ChromaEntry e = entry(1, 1, 1, 0, 0, 1, 1);
        GainTable t(c.type, c.elementBytes, 65536, 1);
        // set stores the low bytes of the int32, so 0xFF or 0xFFFE become all-ones bytes whose
        // meaning depends on the element's signedness.
        t.set(42, c.element);
        ASSERT_EQ(0, runChroma(img.get(), &e, t));
        EXPECT_EQ(c.cr, sampleAt(img.get(), 1, 0, 0));
    }
}

// The stage written plainly from its rule, on a copy of the image.
long long nearestQuotient(long long x, long long d) { return x > 0 ? (x + d / 2) / d : (x - d / 2) / d; }

// Reference model computed in 64-bit arithmetic so that no product overflows; nearestQuotient
// rounds halves away from zero, e.g. −225 / 2 gives (−225 − 1) / 2 = −113.
void plainChroma(ImageBuffer* img, const ChromaEntry& e, const std::vector<long long>& gain) {
    // rows() is taken as plane → row → sample pointers, indexed [plane][y][x].
    auto** p = static_cast<std::uint16_t***>(img->rows());
    for (std::uint32_t y = 0; y < img->height(); ++y)
        for (std::uint32_t x = 0; x < img->width(); ++x) {
            // Both chroma samples are centred on 32768, and the gain is looked up by the pixel's
            // luma sample.
            const long long cr = p[1][y][x] - 32768LL, cb = p[2][y][x] - 32768LL, g = gain[p[0][y][x]];
            // Each term is divided and rounded on its own before the two are summed, so the stage
            // must round per term to match.
            const long long t1 = nearestQuotient(cr * e.m11, e.d1) + nearestQuotient(cb * e.m12, e.d2);
            const long long t2 = nearestQuotient(cr * e.m21, e.d1) + nearestQuotient(cb * e.m22, e.d2);
            // The offset is added back before clamping to 0 .. 65535; luma is never written.
            p[1][y][x] = static_cast<std::uint16_t>(std::clamp(nearestQuotient(t1 * g, e.d3) + 32768, 0LL, 65535LL));
            p[2][y][x] = static_cast<std::uint16_t>(std::clamp(nearestQuotient(t2 * g, e.d3) + 32768, 0LL, 65535LL));
        }
}

// Mixing matrices and luma gains of every sign on random pictures, at widths
// below, at and past the eight pixels the lanes take at a time, against the
// plain rule: gains whose products fit 32 bits (the lanes') and gains whose
// products do not.
TEST(ChromaStage, MixedSettingsMatchThePlainRuleAtEveryWidth) {
    const struct {
        const char* name;
        ChromaEntry entry;
        std::uint32_t type;
        unsigned elementBytes;
        std::int32_t low, high;  // the gains, drawn at random
    } cases[] = {
        {"signed 16-bit gains", entry(256, 200, 300, -45, -60, 280, 30000), kTableSShort, 2, -30000, 30000},
        {"byte gains, small divisors", entry(3, 7, -2, 5, 4, -1, 255), kTableByte, 1, 0, 255},
        {"gains whose products pass 32 bits", entry(1000, 1000, 1200, -300, 250, 900, 65535), kTableSLong, 4, -200000,
         200000},
    };
    // A fixed seed keeps the gains and pictures reproducible; both draws share this generator, so
    // reordering cases changes the data.
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        // The fill of 0 is overwritten for every luma by the loop below, while `gain` mirrors the
        // table in 64-bit form for the model.
        GainTable table(c.type, c.elementBytes, 65536, 0);
        std::vector<long long> gain(65536);
        // Each range fits its element type (−30000 .. 30000 in SSHORT, 0 .. 255 in BYTE), so set
        // stores the drawn value exactly.
        std::uniform_int_distribution<std::int32_t> draw(c.low, c.high);
        for (std::uint32_t i = 0; i < 65536; ++i) {
            gain[i] = draw(rng);
            table.set(i, static_cast<std::int32_t>(gain[i]));
        }
        // Widths 7 to 40 place the end of the row before, on and after multiples of eight.
        for (const std::uint32_t width : {7u, 8u, 9u, 15u, 16u, 23u, 40u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", width " << width);
            std::uniform_int_distribution<int> sample(0, 65535);
            ColourHolder img(
                makeColour(width, 3, kKindYcc, [&](unsigned, std::uint32_t, std::uint32_t) { return sample(rng); }));
            // The expected picture is made from a copy before the run, because the stage rewrites
            // `img` in place.
            ColourHolder expected(copyColour(img.get()));
            plainChroma(expected.get(), c.entry, gain);
            ASSERT_EQ(0, runChroma(img.get(), &c.entry, table));
            // All three planes are compared, so this also checks that luma stays untouched.
            for (unsigned p = 0; p < 3; ++p)
                for (std::uint32_t y = 0; y < 3; ++y)
                    for (std::uint32_t x = 0; x < width; ++x)
                        ASSERT_EQ(sampleAt(expected.get(), p, y, x), sampleAt(img.get(), p, y, x))
                            << "plane " << p << " at " << y << "," << x;
        }
    }
}

// Parameter words at their extremes, on pictures that pair every extreme
// chroma sample with every other and with the table's extreme gains: matrix
// entries of -32768 and 32767 with divisors of 1, whose terms reach 2^30 and
// whose sum reaches 2^31, products between 2^31 and 2^32 with a gain divisor
// of 1, the largest gains whose products still fit 32 bits, and divisors of
// 65535.  Each row passes through the eight-pixel lanes and the single pixels
// after them.
TEST(ChromaStage, ExtremeSettingsMatchThePlainRule) {
    const struct {
        const char* name;
        ChromaEntry entry;
        std::int32_t gains[5];  // for luma 0 .. 4
    } cases[] = {
        {"products past 2^31 with divisors of 1", entry(1, 1, 32767, 0, 0, -32768, 1), {3, -3, 2, -2, 1}},
        {"a chroma sum of 2^31", entry(1, 1, -32768, -32768, -32768, -32768, 1), {1, -1, 0, 1, -1}},
        {"sums of both signs at the limit", entry(1, 1, -32768, 32767, 32767, -32768, 1), {1, -1, 0, 1, -1}},
        {"the largest gains of a plain matrix", entry(1, 1, 1, 0, 0, 1, 1), {131071, -131071, 65536, -65537, 1}},
        {"the largest gains halved", entry(1, 1, -1, 0, 0, -1, 2), {131071, -131071, 98304, -98305, 3}},
        {"divisors of 65535", entry(65535, 65535, -32768, 32767, 32767, -32768, 65535), {131070, -131070, 65535, -1, 0}},
        {"gains past what fits 32 bits", entry(1, 1, 32767, -32768, -32768, 32767, 1), {0x7FFFFFFF, INT32_MIN, 4, -4, 1}},
    };
    // Sample values at and next to both ends of the range and next to the neutral 32768, giving cr
    // from −32768 to 32767.
    const std::uint16_t extremes[] = {0, 1, 2, 32767, 32768, 32769, 65534, 65535};
    // 8 Cr × 8 Cb × 5 luma = 320 combinations; a width of 323 is forty eight-pixel groups plus
    // three single pixels.
    const std::uint32_t combinations = 8 * 8 * 5, width = combinations + 3, height = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only luma 0 .. 4 occur in the picture, so only those five elements are set and the rest
        // stay 0.
        GainTable table(kTableSLong, 4, 65536, 0);
        std::vector<long long> gain(65536, 0);
        for (std::uint32_t k = 0; k < 5; ++k) {
            table.set(k, c.gains[k]);
            gain[k] = c.gains[k];
        }
        // Pixel x of row y shows combination (x + 5y) mod 323: luma, Cr, Cb.
        ColourHolder img(makeColour(width, height, kKindYcc, [&](unsigned p, std::uint32_t y, std::uint32_t x) {
            // Row 1 starts five combinations later, which keeps luma the same but shifts the Cr
            // index by one, so the three trailing pixels see combinations other than those of row
            // 0.
            const std::uint32_t i = (x + 5 * y) % combinations;
            // Luma is i % 5, the Cr index is i / 5 % 8 and the Cb index is i / 40, e.g. i = 47
            // gives luma 2, Cr 1 and Cb 1.
            return p == 0 ? i % 5 : p == 1 ? extremes[i / 5 % 8] : extremes[i / 40];
        }));
        ColourHolder expected(copyColour(img.get()));
        plainChroma(expected.get(), c.entry, gain);
        ASSERT_EQ(0, runChroma(img.get(), &c.entry, table));
        // Only the chroma planes are compared here.
        for (unsigned p = 1; p < 3; ++p)
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x)
                    ASSERT_EQ(sampleAt(expected.get(), p, y, x), sampleAt(img.get(), p, y, x))
                        << "plane " << p << " at " << y << "," << x << ", combination " << (x + 5 * y) % combinations;
    }
}

TEST(ChromaStage, RefusedSettingsLeaveTheImageUnchanged) {
    const ChromaEntry good = entry(1, 1, 2, 0, 0, 2, 1);
    const ChromaEntry zeroD1 = entry(0, 1, 2, 0, 0, 2, 1);
    const ChromaEntry zeroD2 = entry(1, 0, 2, 0, 0, 2, 1);
    const ChromaEntry zeroD3 = entry(1, 1, 2, 0, 0, 2, 0);
    // One element short of the 65536 that a 16-bit luma can index.
    const GainTable shortTable(kTableShort, 2, 65535, 1);
    // Type 2 with one-byte elements gives a descriptor of 65536 bytes, which is refused for its
    // type.
    const GainTable asciiTable(2, 1, 65536, 1);
    const GainTable fine(kTableShort, 2, 65536, 1);
    struct {
        const char* name;
        const ChromaEntry* entry;
        const GainTable* table;
        std::int16_t kind;
        Result code;
    } cases[] = {
        {"no entry", nullptr, &fine, kKindYcc, -1},
        {"an RGB image", &good, &fine, kKindRgb, -1},
        {"65535 elements", &good, &shortTable, kKindYcc, -1},
        {"an element type outside the six", &good, &asciiTable, kKindYcc, -1},
        {"divisor d1 of 0", &zeroD1, &fine, kKindYcc, -1},
        {"divisor d2 of 0", &zeroD2, &fine, kKindYcc, -1},
        {"divisor d3 of 0", &zeroD3, &fine, kKindYcc, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColourHolder img(makeColour(4, 3, c.kind, pattern));
        ColourHolder before(copyColour(img.get()));
        // Every refusal is expected to return −1 and to leave every sample as it was.
        EXPECT_EQ(c.code, runChroma(img.get(), c.entry, *c.table));
        EXPECT_TRUE(samePlanes(before.get(), img.get()));
    }

    ChromaStage stage;
    const ChromaParams params{&good, fine.descriptor()};
    // setup's result is not checked here; the point is run's answer without an image.
    stage.setup(&params);
    // A missing image and a single-plane Plane16 both give −8, while a stage never set up gives
    // −1.
    EXPECT_EQ(-8, stage.run()) << "no image";
    Plane16 mosaic;
    ASSERT_EQ(0, mosaic.create(2, 2));
    stage.setImage(&mosaic);
    EXPECT_EQ(-8, stage.run());
    ChromaStage unset;
    EXPECT_EQ(-1, unset.run()) << "no parameters";
}

}  // namespace
