// Typed table values and the channel linearize stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ChannelLinearizeStage.h"
#include "MosaicSupport.h"
#include "SessionBlock.h"

namespace {

using namespace rawdev;
using namespace stagetest;

TEST(TypedTable, ValueCountByType) {
    const struct {
        std::uint32_t type, size, count;
    } cases[] = {
        {1, 5, 5}, {6, 5, 5}, {3, 7, 3}, {8, 8, 4}, {4, 9, 2}, {9, 16, 4},
        {2, 100, 0}, {5, 100, 0}, {7, 100, 0}, {0, 100, 0}, {10, 100, 0},
    };
    // Counts round down to whole elements: 7 bytes of type 3 give 3 values and 9 bytes of type 4
    // give 2. Types 2, 5, 7, 0 and 10 give 0 at any size, and no data pointer is needed to count.
    for (const auto& c : cases) {
        const TableDescriptor d{c.type, nullptr, c.size};
        EXPECT_EQ(c.count, tagValueCount(&d)) << "type " << c.type << " size " << c.size;
    }
    EXPECT_EQ(0u, tagValueCount(nullptr));
}

TEST(TypedTable, RebaseAddsTheBase) {
    // The session block is sized so that the 131072-byte table at offset 0x20 ends exactly at the
    // block's end, which rebase must accept.
    devtest::SessionBlock session(0x20 + 131072);
    const auto* base = reinterpret_cast<const unsigned char*>(0x1000);
    const TableReference ref{3, 0x20, 131072};
    TableDescriptor out{};
    ASSERT_EQ(0, QvrSection::rebase(base, &ref, &out));
    EXPECT_EQ(3u, out.type);
    // rebase adds the offset to base, 0x1000 + 0x20 = 0x1020, and passes type and size through.
    EXPECT_EQ(reinterpret_cast<const void*>(0x1020), out.data);
    EXPECT_EQ(131072u, out.size);
    // A null base, reference or output is each refused with -1.
    EXPECT_EQ(-1, QvrSection::rebase(nullptr, &ref, &out));
    EXPECT_EQ(-1, QvrSection::rebase(base, nullptr, &out));
    EXPECT_EQ(-1, QvrSection::rebase(base, &ref, nullptr));
}

// A reference is taken only when its table lies inside the block the session
// handed out, in whole elements of a table type.
TEST(TypedTable, RebaseRefusesReferencesOutsideTheBlock) {
    const std::uint32_t size = 200000;
    devtest::SessionBlock session(size);
    const auto* base = reinterpret_cast<const unsigned char*>(0x1000);
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which lies inside the block, so that case only
    // passes if the end is checked without the wrap. 131071 bytes of type 3 are refused because
    // they end in half an element.
    const struct {
        TableReference ref;
        bool taken;
    } cases[] = {
        {{3, size - 131072, 131072}, true},    // ends at the block's end
        {{3, size - 131070, 131072}, false},   // two bytes past it
        {{1, size, 1}, false},                 // starts at the end
        {{3, 0xFFFFFFF0u, 0x20}, false},       // wraps in 32 bits
        {{4, 100, 0xFFFFFFFCu}, false},        // a size beyond any block
        {{3, 100, 0}, false},                  // no element
        {{3, 100, 131071}, false},             // half an element
        {{9, 100, 8}, true},
        {{6, 100, 3}, true},
        {{7, 100, 8}, false},                  // not a table type
        {{0, 100, 8}, false},
    };
    for (const auto& c : cases) {
        // out starts with non-null data, so each refusal is seen to clear data rather than leave
        // the old pointer.
        TableDescriptor out{5, base, 7};
        EXPECT_EQ(c.taken ? 0 : -1, QvrSection::rebase(base, &c.ref, &out))
            << c.ref.type << " " << c.ref.offset << " " << c.ref.size;
        if (!c.taken) {
            EXPECT_EQ(nullptr, out.data) << c.ref.offset;
        }
    }
}

// A table of `count` elements of `bytes` each, element i = fill(i) (host order).
template <class F>
std::vector<unsigned char> makeTable(std::uint32_t count, unsigned bytes, F fill) {
    // The byte count is formed in size_t. Element i fills bytes i * bytes up to (i + 1) * bytes,
    // copied from the start of the 32-bit value.
    std::vector<unsigned char> t(static_cast<std::size_t>(count) * bytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t v = fill(i);
        std::memcpy(&t[static_cast<std::size_t>(i) * bytes], &v, bytes);
    }
    return t;
}

TEST(TypedTable, ConvertsElementsToSixteenBitEntries) {
    const struct {
        std::uint32_t type;
        unsigned bytes;
        std::uint32_t element;
        std::uint16_t entry;
    } cases[] = {
        {kTableByte, 1, 0xFF, 0x00FF},      {kTableSByte, 1, 0xFF, 0xFFFF},   {kTableSByte, 1, 0x7F, 0x007F},
        {kTableShort, 2, 0xBEEF, 0xBEEF},   {kTableSShort, 2, 0x8001, 0x8001}, {kTableLong, 4, 0x12345, 0x2345},
        {kTableSLong, 4, 0xFFFF0001, 0x0001},
    };
    // Entries are 16 bits wide. BYTE zero-extends 0xFF to 0x00FF and SBYTE sign-extends it to
    // 0xFFFF. SHORT and SSHORT keep their bits, and LONG and SLONG keep only the low half, so
    // 0x12345 becomes 0x2345.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Element 65535 carries the value under test; the others their index.
        const auto table = makeTable(65536, c.bytes, [&](std::uint32_t i) { return i == 65535 ? c.element : i & 0x7F; });
        const TableDescriptor d{c.type, table.data(), static_cast<std::uint32_t>(table.size())};
        std::uint16_t* out = nullptr;
        // Width 2 is expected to yield 65536 entries, since out[65535] is read. The caller owns
        // the array and releases it with std::free.
        ASSERT_EQ(0, convertTypedValues(&d, 2, &out));
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(c.entry, out[65535]);
        // Element 0x1A5 holds 0x1A5 & 0x7F = 0x25, which checks an entry away from the last one.
        EXPECT_EQ(0x25, out[0x1A5]);
        std::free(out);
    }
}

TEST(TypedTable, ConvertRefusals) {
    const auto shortTable = makeTable(65535, 2, [](std::uint32_t i) { return i; });
    const TableDescriptor tooShort{kTableShort, shortTable.data(), 131070};
    // out starts as a non-null dummy so the test sees the refusal reset it. 65535 SHORT elements
    // are one short of the 65536 entries that width 2 needs.
    std::uint16_t* out = reinterpret_cast<std::uint16_t*>(1);
    EXPECT_EQ(-1, convertTypedValues(&tooShort, 2, &out));
    EXPECT_EQ(nullptr, out);
    const TableDescriptor ascii{2, shortTable.data(), 131070};
    // Type 2 is refused even at width 1.
    EXPECT_EQ(-1, convertTypedValues(&ascii, 1, &out));
    EXPECT_EQ(-1, convertTypedValues(nullptr, 2, &out));
    EXPECT_EQ(-1, convertTypedValues(&tooShort, 2, nullptr));

    // 256 elements are enough for one-byte entries.
    const TableDescriptor bytes{kTableByte, shortTable.data(), 256};
    ASSERT_EQ(0, convertTypedValues(&bytes, 1, &out));
    // Read as BYTE, element 255 is byte 255 of the two-byte table, widened to 16 bits.
    EXPECT_EQ(shortTable[255], out[255]);
    std::free(out);
}

TEST(TypedTable, LongTablesConvertOnlyWhatTheArrayHolds) {
    // Four times the needed elements: the array still gets exactly 65536.
    const auto table = makeTable(4 * 65536, 2, [](std::uint32_t i) { return (i * 3) & 0xFFFF; });
    const TableDescriptor d{kTableShort, table.data(), static_cast<std::uint32_t>(table.size())};
    std::uint16_t* out = nullptr;
    ASSERT_EQ(0, convertTypedValues(&d, 2, &out));
    // Only the first 65536 elements are read; for i = 30000 the entry is 90000 & 0xFFFF = 24464.
    for (std::uint32_t i : {0u, 1u, 30000u, 65535u}) EXPECT_EQ((i * 3) & 0xFFFF, out[i]);
    std::free(out);
}

// Three SHORT tables A, B, C of 65536 entries.
struct Tones {
    std::vector<std::uint16_t> data[3];
    ToneTables tables{};
    Tones() {
        for (int t = 0; t < 3; ++t) {
            data[t].resize(65536);
            for (std::uint32_t i = 0; i < 65536; ++i) data[t][i] = static_cast<std::uint16_t>(i);
            // Each slot pairs offset 0 with a descriptor over its vector's 131072 bytes, so every
            // table starts as identity. The descriptors point into data, so a copied Tones would
            // still read the original's vectors.
            tables.table[t] = {0, {kTableShort, data[t].data(), 131072}};
        }
    }
};

Result runChannels(const ToneTables* tables, ImageBuffer* image) {
    ChannelLinearizeStage stage;
    stage.setImage(image);
    const Result s = stage.setup(tables);
    // A setup refusal returns before run, leaving the image as it was.
    if (s != kOk) return s;
    const Result r = stage.run();
    EXPECT_EQ(0, stage.status());
    EXPECT_EQ(image, stage.image());
    return r;
}

TEST(ChannelLinearizeStage, IdentityTablesLeaveTheMosaic) {
    Tones tones;
    const char* text =
        "0 1 2 3 65535 4 5 6\n"
        "100 200 300 400 500 600 700 800\n"
        "9 8 7 6 5 4 3 2";
    ImageHolder image(makePlane(text));
    ASSERT_EQ(0, runChannels(&tones.tables, image.get()));
    // Identity tables must map every value, 65535 included, to itself.
    EXPECT_EQ(parseGrid(text), readPlane(image.get()));
}

TEST(ChannelLinearizeStage, TableBySite) {
    Tones tones;
    for (int t = 0; t < 3; ++t)
        for (auto& e : tones.data[t]) e = static_cast<std::uint16_t>(t == 0 ? 0xA : t == 1 ? 0xB : 0xC);
    // The table is chosen by phase (x + 2 * (y % 2)) % 4, with phase 3 reusing B, so row 1 starts
    // at phase 2 and reads C first. Width 9 carries the phase past one cycle.
    ImageHolder image(makePlane(testkit::flatGrid(9, 3, 500)));
    ASSERT_EQ(0, runChannels(&tones.tables, image.get()));
    EXPECT_EQ(parseGrid("0xA 0xB 0xC 0xB 0xA 0xB 0xC 0xB 0xA\n"
                        "0xC 0xB 0xA 0xB 0xC 0xB 0xA 0xB 0xC\n"
                        "0xA 0xB 0xC 0xB 0xA 0xB 0xC 0xB 0xA"),
              readPlane(image.get()));
}

TEST(ChannelLinearizeStage, OffsetOfOneTable) {
    Tones tones;
    for (std::uint32_t i = 0; i < 65536; ++i) tones.data[0][i] = static_cast<std::uint16_t>(1000 + i);
    tones.tables.table[0].offset = 10;
    // Phase-0 samples below the offset become 0 (0 and 9); the others read A at sample minus
    // offset, so 10 gives A[0] = 1000 and 12 gives A[2] = 1002. Other phases go through the
    // identity tables B and C.
    ImageHolder image(makePlane("0 9 9 9 10 9 11 9\n"
                                "9 9 9 9 9 9 12 9"));
    ASSERT_EQ(0, runChannels(&tones.tables, image.get()));
    // Only phase 0 (even row column 0 mod 4, odd row column 2 mod 4) goes through A.
    EXPECT_EQ(parseGrid("0 9 9 9 1000 9 11 9\n"
                        "9 9 0 9 9 9 1002 9"),
              readPlane(image.get()));
}

TEST(ChannelLinearizeStage, TypedTablesAndOverlongTables) {
    Tones tones;
    const auto bytes = makeTable(65536, 1, [](std::uint32_t i) { return i == 300 ? 0xFF : 7; });
    const auto sbytes = makeTable(65536, 1, [](std::uint32_t i) { return i == 300 ? 0xFF : 7; });
    const auto longs = makeTable(70000, 4, [](std::uint32_t i) { return i == 300 ? 0x12345 : 7; });
    tones.tables.table[0].table = {kTableByte, bytes.data(), 65536};
    tones.tables.table[1].table = {kTableSLong, longs.data(), static_cast<std::uint32_t>(longs.size())};
    // bytes and sbytes hold the same bytes, so only their types differ. The SLONG table has 70000
    // elements, more than the 65536 used.
    tones.tables.table[2].table = {kTableSByte, sbytes.data(), 65536};
    // Row 0 is phases 0, 1, 2, 1 and reads 300 from A, B, C, B. Row 1 is phases 2, 3, 0, 1 and
    // reads 301, which is 7 in every table.
    ImageHolder image(makePlane("300 300 300 300\n301 301 301 301"));
    ASSERT_EQ(0, runChannels(&tones.tables, image.get()));
    EXPECT_EQ(parseGrid("0xFF 0x2345 0xFFFF 0x2345\n7 7 7 7"), readPlane(image.get()));
}

TEST(ChannelLinearizeStage, FailuresChangeNoSample) {
    const char* text = "1 2 3 4\n5 6 7 8";
    {
        Tones tones;
        tones.tables.table[1].table.size = 131070;  // 65535 entries
        ImageHolder image(makePlane(text));
        // One short table fails the whole run with -1, even though A and C are valid, and no
        // sample is written.
        EXPECT_EQ(-1, runChannels(&tones.tables, image.get()));
        EXPECT_EQ(parseGrid(text), readPlane(image.get()));
    }
    {
        Tones tones;
        // Type 2 is no table type, so the same refusal applies.
        tones.tables.table[2].table.type = 2;
        ImageHolder image(makePlane(text));
        EXPECT_EQ(-1, runChannels(&tones.tables, image.get()));
        EXPECT_EQ(parseGrid(text), readPlane(image.get()));
    }
    {
        Tones tones;
        ImageHolder image(makePlane(text));
        image->setKind(kKindRgb);
        // With valid tables, an RGB buffer is still refused with -8.
        EXPECT_EQ(-8, runChannels(&tones.tables, image.get()));
        EXPECT_EQ(parseGrid(text), readPlane(image.get()));
    }
    ImageHolder image(makePlane(text));
    // With no tables the result is -8, unlike ShadingStage, whose setup gives -1 for a null
    // pointer.
    EXPECT_EQ(-8, runChannels(nullptr, image.get()));
    // A stage that never ran setup also refuses with -8, and neither refusal touches the samples.
    ChannelLinearizeStage stage;
    stage.setImage(image.get());
    EXPECT_EQ(-8, stage.run()) << "run without tables";
    EXPECT_EQ(parseGrid(text), readPlane(image.get()));
}

}  // namespace
