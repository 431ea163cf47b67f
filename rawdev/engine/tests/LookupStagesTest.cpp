// Lookup-table stage and checkerboard expansion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CheckerboardStage.h"
#include "LinearizeStage.h"
#include "MosaicSupport.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// Table bytes in host order for an element size.
std::vector<unsigned char> tableBytes(unsigned elementBytes, const std::vector<std::uint32_t>& elements) {
    // Each element takes elementBytes bytes, so the vector's size is the table length in bytes
    // that the record passes on, not its element count.
    std::vector<unsigned char> bytes(elements.size() * elementBytes);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::uint32_t v = elements[i];
        // Only the low elementBytes bytes of each value are copied, so with one-byte elements
        // 0xFFFF is stored as 0xFF and 0x1234 as 0x34.
        std::memcpy(&bytes[i * elementBytes], &v, elementBytes);  // little-endian host
    }
    return bytes;
}

// One table record and one input mosaic per case; expected holds the whole mosaic after the run,
// including the samples that a failing run left untouched.
struct LookupCase {
    const char* name;
    std::uint32_t type;
    unsigned elementBytes;
    std::uint32_t offset;
    std::vector<std::uint32_t> elements;
    const char* input;
    Result code;
    const char* expected;  // whole mosaic after the run
};

// Traced from the first case: offset 100 sends 99 and 50 to 0, 100 to element 0 (7000) and 102 to
// element 2 (7002). In the failing SHORT case, 12 is index 2 of a two-element table, so the run
// stops there: the 11 after it and the whole second row keep their input values, even the 10s that
// would map to 5.
TEST(LinearizeStage, MapsSamplesByTableRules) {
    const LookupCase cases[] = {
        {"offset: below becomes 0, offset takes element 0", kTableShort, 2, 100, {7000, 7001, 7002},
         "0 99 100 101\n102 50 100 1", 0, "0 0 7000 7001\n7002 0 7000 0"},
        {"SSHORT elements are taken as they are", kTableSShort, 2, 0, {0xFFFF, 0x8000, 3},
         "0 1 2 0", 0, "65535 32768 3 65535"},
        {"BYTE elements replace the low byte and the high byte stays", kTableByte, 1, 0x1230, {0xAB, 0x01, 0xFF},
         "0x1230 0x1231 0x1232 0x0100", 0, "0x12AB 0x1201 0x12FF 0"},
        {"SBYTE elements are read unsigned into the low byte", kTableSByte, 1, 0, {0xFF, 0x80}, "0 1 1 0", 0,
         "0xFF 0x80 0x80 0xFF"},
        {"a BYTE table with an offset keeps each sample's own high byte", kTableByte, 1, 0x00FE,
         {0x11, 0x22, 0x33, 0x44}, "0x00FE 0x00FF 0x0100 0x0101 0x00FD", 0, "0x0011 0x0022 0x0133 0x0144 0"},
        {"an index reaching the element count fails, earlier samples stay mapped", kTableShort, 2, 10, {5, 6},
         "10 11 12 11\n10 10 10 10", -1, "5 6 12 11\n10 10 10 10"},
        {"a LONG table fails at the first sample at or above the offset", kTableLong, 4, 5, {1, 2, 3},
         "1 4 5 0", -1, "0 0 5 0"},
        {"SLONG likewise", kTableSLong, 4, 0, {1, 2, 3}, "1 1", -1, "1 1"},
        {"a type that is no table type fails", 2, 1, 0, {1, 2, 3}, "3 0 1", -1, "3 0 1"},
        {"samples below the offset need no table at all", 2, 1, 100, {}, "1 2 3 99", 0, "0 0 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = tableBytes(c.elementBytes, c.elements);
        // The record holds the offset first, then the table's type, its data and its length in
        // bytes.
        const LookupTable record{c.offset, {c.type, bytes.data(), static_cast<std::uint32_t>(bytes.size())}};
        ImageHolder image(makePlane(c.input));
        LinearizeStage stage;
        stage.setImage(image.get());
        // setup accepts every case, even the type that is no table type; failures show only in the
        // result of run, and status stays 0 either way.
        ASSERT_EQ(0, stage.setup(&record));
        EXPECT_EQ(c.code, stage.run());
        EXPECT_EQ(0, stage.status());
        EXPECT_EQ(image.get(), stage.image()) << "the stage works in place";
        EXPECT_EQ(parseGrid(c.expected), readPlane(image.get()));
    }
}

// All 65536 SHORT entries (131072 bytes) map v to 65535 - v, so 4660 becomes 60875 and 32768
// becomes 32767.
TEST(LinearizeStage, FullShortTableMapsEverySample) {
    std::vector<std::uint16_t> table(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) table[i] = static_cast<std::uint16_t>(65535 - i);
    const LookupTable record{0, {kTableShort, table.data(), 131072}};
    ImageHolder image(makePlane("0 1 65534 65535\n32768 4660 0 65535"));
    LinearizeStage stage;
    stage.setImage(image.get());
    ASSERT_EQ(0, stage.setup(&record));
    ASSERT_EQ(0, stage.run());
    EXPECT_EQ(parseGrid("65535 65534 1 0\n32767 60875 65535 0"), readPlane(image.get()));
}

// A picture of 65536 samples or more takes every sample value's entry from
// one lookup of the table: each table type with and without an offset.
TEST(LinearizeStage, LargePicturesMapAsSampleBySample) {
    const struct {
        std::uint32_t type;
        unsigned elementBytes;
        std::uint32_t offset;
    } cases[] = {{kTableShort, 2, 0}, {kTableSShort, 2, 300}, {kTableByte, 1, 0}, {kTableSByte, 1, 40000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The table has 65536 - offset elements, one for each sample value at or above the offset,
        // so no index can reach the element count.
        std::vector<std::uint32_t> elements(65536 - c.offset);
        // Pseudo-random element values; tableBytes keeps only their low byte for the one-byte
        // types.
        for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = std::uint32_t(i * 2654435761u >> 7);
        const auto bytes = tableBytes(c.elementBytes, elements);
        const LookupTable record{c.offset, {c.type, bytes.data(), static_cast<std::uint32_t>(bytes.size())}};
        Plane16 plane;
        // 300 x 240 is 72000 samples, more than the 65536 named above.
        ASSERT_EQ(0, plane.create(300, 240));
        std::vector<std::uint16_t> expected;
        for (std::uint32_t y = 0; y < 240; ++y)
            for (std::uint32_t x = 0; x < 300; ++x) {
                const std::uint16_t v = static_cast<std::uint16_t>((x * 977 + y * 60013) ^ (x << 9));
                plane.row(y)[x] = v;
                // Expected value by the plain rule: 0 below the offset; otherwise a one-byte
                // element replaces the low byte and keeps the sample's high byte, and a two-byte
                // element replaces the whole sample.
                const std::uint32_t e = v < c.offset ? 0 : elements[v - c.offset];
                expected.push_back(static_cast<std::uint16_t>(
                    v < c.offset ? 0 : c.elementBytes == 1 ? (v & 0xFF00) | (e & 0xFF) : e & 0xFFFF));
            }
        LinearizeStage stage;
        stage.setImage(&plane);
        ASSERT_EQ(0, stage.setup(&record));
        ASSERT_EQ(0, stage.run());
        stage.setImage(nullptr);
        std::vector<std::uint16_t> got;
        for (std::uint32_t y = 0; y < 240; ++y) got.insert(got.end(), plane.row(y), plane.row(y) + 300);
        // Compared with == so that a failure reports false instead of printing both 72000-value
        // vectors.
        EXPECT_TRUE(expected == got);
    }
}

// Every refusal here is -8: no record at setup, a run with no record, an image of work kind, and a
// run with no image; the refused run leaves the samples as they were.
TEST(LinearizeStage, RefusesMissingTableAndWrongImage) {
    LinearizeStage stage;
    EXPECT_EQ(-8, stage.setup(nullptr));
    ImageHolder image(makePlane("1 2"));
    stage.setImage(image.get());
    EXPECT_EQ(-8, stage.run()) << "no table record";

    const std::uint16_t table[4] = {9, 9, 9, 9};
    const LookupTable record{0, {kTableShort, table, sizeof table}};
    ASSERT_EQ(0, stage.setup(&record));
    image->setKind(kKindWork16);
    EXPECT_EQ(-8, stage.run());
    EXPECT_EQ(parseGrid("1 2"), readPlane(image.get()));
    stage.setImage(nullptr);
    EXPECT_EQ(-8, stage.run());
}

// Each input row becomes two output rows of the same width: even columns stay on the first, odd
// columns move to the second, and the gaps are 0.
TEST(CheckerboardStage, ExpandsRowsOntoTheCheckerboard) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"11 12 13 14\n"
         "21 22 23 24",
         "11  0 13  0\n"
         " 0 12  0 14\n"
         "21  0 23  0\n"
         " 0 22  0 24"},
        {"1 2 3", "1 0 3\n0 2 0"},  // an odd last column stays on the even row
        {"7", "7\n0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Not wrapped in an ImageHolder, because the stage releases this input and hands back a
        // new image through takeImage.
        auto* input = makePlane(c.input);
        CheckerboardStage stage;
        stage.setImage(input);
        EXPECT_EQ(0, stage.setup(nullptr));
        ASSERT_EQ(0, stage.run());
        // Unlike LinearizeStage, status reads -1 after a successful run.
        EXPECT_EQ(-1, stage.status());
        ImageHolder out(stage.takeImage());
        ASSERT_NE(nullptr, out);
        EXPECT_NE(input, out.get()) << "the input was released and replaced";
        EXPECT_EQ(kKindMosaic, out->kind());
        EXPECT_EQ(parseGrid(c.expected), readPlane(out.get()));
    }
}

// An input of work kind is refused with -1 and stays attached to the stage unchanged; a stage with
// no image fails the same way.
TEST(CheckerboardStage, RefusedInputStaysWithTheStage) {
    ImageHolder image(makePlane("1 2"));
    image->setKind(kKindWork16);
    CheckerboardStage stage;
    stage.setImage(image.get());
    EXPECT_EQ(-1, stage.run());
    EXPECT_EQ(image.get(), stage.image());
    EXPECT_EQ(parseGrid("1 2"), readPlane(image.get()));

    CheckerboardStage empty;
    EXPECT_EQ(-1, empty.run());
}

}  // namespace
