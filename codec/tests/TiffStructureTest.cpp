// TIFF headers, IFDs and tag definitions: broken structures, byte orders,
// placing and filling new IFDs, and the definition tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codec/MemoryCodecStream.h"
#include "codec/TagTables.h"
#include "codec/TiffIfd.h"

using namespace codec;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Raw TIFF bytes in either order, written without the code under test.
struct Raw {
    // Chooses the byte order for every multi-byte value this builder writes: true writes the high
    // byte first, as in "MM" files, and false writes the low byte first, as in "II" files.
    bool big;
    Bytes b;
    explicit Raw(bool bigEndian) : big(bigEndian) {}
    // Writes the low 16 bits of v in the chosen order, so u16(42) gives 00 2A when big and 2A 00
    // otherwise.
    Raw& u16(std::uint32_t v) {
        if (big) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        return *this;
    }
    // Builds a 32-bit value from two u16 halves, high half first for big-endian, so 0x01020304
    // comes out as 01 02 03 04 for MM and 04 03 02 01 for II.
    Raw& u32(std::uint32_t v) {
        return big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16);
    }
    // Appends bytes exactly as given, with no swapping, for marks and magic numbers that must be
    // written wrong on purpose.
    Raw& bytes(std::initializer_list<std::uint8_t> v) {
        b.insert(b.end(), v);
        return *this;
    }
    // Writes the 8-byte header: the two order letters, 42, and the first IFD offset; the default 8
    // points just past the header, where the callers put their IFD.
    Raw& header(std::uint32_t first = 8) {
        b.insert(b.end(), {std::uint8_t(big ? 'M' : 'I'), std::uint8_t(big ? 'M' : 'I')});
        return u16(42).u32(first);
    }
    // Writes one 12-byte IFD entry; the value field always goes out as a u32, so a SHORT stored
    // inline in big-endian order has to be passed pre-shifted into the high half.
    Raw& entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        return u16(tag).u16(type).u32(count).u32(value);
    }
};

// Holds a stream filled with the given bytes and a header bound to it; the stream is declared
// first so it is constructed before the header that points at it.
struct Loaded {
    MemoryCodecStream stream;
    TiffHeader header{&stream};
    explicit Loaded(const Bytes& bytes) {
        // Reserves exactly the input size before loading it; EXPECT is used because ASSERT cannot
        // return from a constructor.
        EXPECT_EQ(stream.reserve(std::uint32_t(bytes.size())), kOk);
        EXPECT_EQ(stream.load(std::uint32_t(bytes.size()), bytes.data()), kOk);
    }
};

// A structure of one IFD: a SHORT 1, an entry of type 13, a LONG 7.
Raw threeEntries(bool big) {
    Raw r(big);
    // Lays out the IFD at 8 as a count of 3, entries at 10, 22 and 34, and a next offset of 0 at
    // 46; in MM the SHORT 1 must be 0x00010000 so its bytes read 00 01 00 00.
    r.header().u16(3).entry(274, 3, 1, big ? 0x00010000u : 1u).entry(300, 13, 1, 0).entry(40962, 4, 1, 7).u32(0);
    return r;
}

TEST(CodecTiffStructure, BrokenStructuresGiveTheirCodes) {
    // One row per malformed or odd file; ifd, entries and value are only checked when header
    // matches kOk.
    struct Case {
        std::string name;
        Bytes bytes;
        CodecStatus header;
        CodecStatus ifd;         // reading the first IFD, when the header passed
        int entries;             // entries read
        CodecStatus value;       // getValue of the first entry
    };
    std::vector<Case> cases;
    // One byte short of the 8-byte header.
    cases.push_back({"7 bytes", {'I', 'I', 42, 0, 8, 0, 0}, kBadTiff, 0, 0, 0});
    {
        Raw r(false);
        r.header().u16(0).u32(0);
        // Mixed order marks, so neither byte order applies.
        r.b[0] = 'I', r.b[1] = 'M';
        cases.push_back({"IM", r.b, kBadTiff, 0, 0, 0});
        Raw m(true);
        m.bytes({'M', 'M'}).u16(43).u32(8).u16(0).u32(0);
        cases.push_back({"magic 43", m.b, kBadTiff, 0, 0, 0});
        cases.push_back({"offset 4", Raw(false).header(4).u16(0).u32(0).b, kBadTiff, 0, 0, 0});
        // A first offset far past the 14-byte buffer; adding even the 2-byte count to it wraps a
        // 32-bit sum to 0.
        cases.push_back({"offset 0xFFFFFFFE", Raw(true).header(0xFFFFFFFEu).u16(0).u32(0).b, kBadTiff, 0, 0, 0});
        // Declares 2 entries but holds 1, so the IFD runs past the end of the data; the test
        // expects the header read itself to reject it.
        cases.push_back({"count past the end", Raw(false).header().u16(2).entry(1, 3, 1, 0).u32(0).b, kBadTiff, 0, 0, 0});
    }
    {
        Raw r(false);
        r.header().u16(2049);
        // One entry more than the 2048 that addEntry accepts.
        for (int i = 0; i < 2049; ++i) r.entry(std::uint16_t(i), 3, 1, 0);
        r.u32(0);
        cases.push_back({"2049 entries", r.b, kBadTiff, 0, 0, 0});
    }
    for (bool big : {false, true}) {
        const std::string order = big ? " MM" : " II";
        // The unknown type 13 entry is expected to be dropped on read while the entries on either
        // side of it are kept.
        cases.push_back({"type 13 between two good entries" + order, threeEntries(big).b, kOk, kOk, 2, kOk});
        Raw wrap(big);
        // 0x40000001 LONGs times 4 bytes is 0x100000004, which wraps to 4 in 32 bits; the entry is
        // expected to be dropped, leaving only the SHORT.
        wrap.header().u16(2).entry(273, 4, 0x40000001u, 8).entry(274, 3, 1, big ? 0x00030000u : 3u).u32(0);
        cases.push_back({"LONG count 0x40000001" + order, wrap.b, kOk, kOk, 1, kOk});
        Raw past(big);
        // The file is 26 bytes, so the RATIONAL at 0x1000 cannot be read; the entry is kept on
        // read but getValue must give kBadArgument.
        past.header().u16(1).entry(282, 5, 1, 0x1000).u32(0);
        cases.push_back({"a value past the end" + order, past.b, kOk, kOk, 1, kBadArgument});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded t(c.bytes);
        ASSERT_EQ(t.header.read(), c.header);
        if (c.header != kOk) continue;
        TiffIfd ifd(&t.header);
        ASSERT_EQ(ifd.read(t.header.firstIfdOffset()), c.ifd);
        EXPECT_EQ(ifd.count(), c.entries);
        for (std::uint32_t i = 0; i < ifd.count(); ++i) {
            const TiffEntry* e = ifd.entryAt(i);
            // One byte more than byteSizeOf, filled with 0xCD, so a write past the reported size
            // shows up in the last byte.
            std::vector<std::uint8_t> value(ifd.byteSizeOf(e->tag) + 1, 0xCD);
            // Only the first entry's status varies by case; every later entry is expected to read
            // with kOk.
            EXPECT_EQ(ifd.getValue(e->tag, value.data()), i == 0 ? c.value : kOk) << e->tag;
            EXPECT_EQ(value.back(), 0xCD) << "getValue wrote past byteSizeOf";
        }
    }
}

TEST(CodecTiffStructure, ValuesReadTheSameInBothOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Loaded t(threeEntries(big).b);
        ASSERT_EQ(t.header.read(), kOk);
        EXPECT_EQ(t.header.fileOrder(), big ? kOrderMotorola : kOrderIntel);
        // The header accepts only one read; a second read is refused with kBadState, and the same
        // holds for the IFD below.
        EXPECT_EQ(t.header.read(), kBadState);
        TiffIfd ifd(&t.header);
        ASSERT_EQ(ifd.read(8), kOk);
        EXPECT_EQ(ifd.read(8), kBadState);
        std::uint16_t orientation = 0;
        ASSERT_EQ(ifd.getValue(274, &orientation), kOk);
        EXPECT_EQ(orientation, 1);
        std::uint32_t wide = 0;
        // getIntegers widens the SHORT to 32 bits, so the same call also serves the LONG tag
        // 40962.
        ASSERT_EQ(ifd.getIntegers(274, &wide), kOk);
        EXPECT_EQ(wide, 1u);
        ASSERT_EQ(ifd.getIntegers(40962, &wide), kOk);
        EXPECT_EQ(wide, 7u);
        // Tag 300 had type 13 and was dropped, so typeOf reports 0 for it as for any absent tag.
        EXPECT_EQ(ifd.typeOf(300), 0);
        EXPECT_EQ(ifd.countOf(40962), 1u);
        // One SHORT takes 2 bytes.
        EXPECT_EQ(ifd.byteSizeOf(274), 2u);
        EXPECT_EQ(ifd.find(275), nullptr);
        EXPECT_EQ(ifd.getValue(275, &wide), kTagMissing);
        // Only two entries survived the read, so index 2 is out of range.
        EXPECT_EQ(ifd.entryAt(2), nullptr);
    }
}

TEST(CodecTiffStructure, ReserveStartsOnAnEvenOffset) {
    MemoryCodecStream s;
    ASSERT_EQ(s.reserve(2000), kOk);
    TiffHeader h(&s);
    std::uint32_t at = 0;
    // Before begin there is no header to extend, so reserve is refused.
    EXPECT_EQ(h.reserve(4, &at), kBadState);
    ASSERT_EQ(h.begin(kOrderIntel), kOk);
    ASSERT_EQ(s.seekEnd(), kOk);
    ASSERT_EQ(s.write(1, "x"), kOk);  // 9 bytes
    // Header plus "x" end at 9; reserve rounds the start up to 10 and grows the stream to 10 + 300
    // = 310.
    ASSERT_EQ(h.reserve(300, &at), kOk);
    EXPECT_EQ(at, 10u);
    EXPECT_EQ(s.size(), 310u);
    // 310 is already even, so this reservation starts there and ends at 313.
    ASSERT_EQ(h.reserve(3, &at), kOk);
    EXPECT_EQ(at, 310u);
    EXPECT_EQ(s.size(), 313u);
    // This would start at 314 and need 2314 bytes, beyond the stream's 2000-byte reservation.
    EXPECT_EQ(h.reserve(2000, &at), kNoMemory);
}

TEST(CodecTiffStructure, BeginChecksTheOrderAndForgetsItOnFailure) {
    MemoryCodecStream s;
    ASSERT_EQ(s.reserve(4), kOk);  // too small for the header
    TiffHeader h(&s);
    // 0x1234 is neither order, so the argument itself is refused.
    EXPECT_EQ(h.begin(0x1234), kBadArgument);
    // Order 0 is accepted (it picks Intel below), but the 4-byte stream cannot hold the 8-byte
    // header; the failed begin leaves fileOrder at 0 and later calls get kBadState.
    EXPECT_EQ(h.begin(0), kNoMemory);
    EXPECT_EQ(h.fileOrder(), 0);
    EXPECT_EQ(h.setFirstIfd(8), kBadState);
    std::uint16_t v;
    EXPECT_EQ(h.readShorts(1, &v), kBadState);
    MemoryCodecStream ok;
    ASSERT_EQ(ok.reserve(8), kOk);
    TiffHeader g(&ok);
    ASSERT_EQ(g.begin(0), kOk);
    EXPECT_EQ(g.fileOrder(), kOrderIntel);
    EXPECT_EQ(g.begin(kOrderMotorola), kBadState);
    // '*' is 42; the first offset stays zero until setFirstIfd writes it.
    EXPECT_EQ(0, std::memcmp(ok.data(), "II*\0\0\0\0\0", 8));
    ASSERT_EQ(g.setFirstIfd(0x01020304), kOk);
    // The offset is stored in the file's order, here Intel, so the low byte comes first.
    EXPECT_EQ(0, std::memcmp(ok.data() + 4, "\x04\x03\x02\x01", 4));
}

TEST(CodecTiffStructure, TypedWritesSwapThroughTheirOwnBuffer) {
    std::vector<std::uint16_t> shorts(300);
    for (std::size_t i = 0; i < shorts.size(); ++i) shorts[i] = std::uint16_t(0x0100 + i);
    const std::vector<std::uint16_t> before = shorts;
    MemoryCodecStream s;
    ASSERT_EQ(s.reserve(1000), kOk);
    TiffHeader h(&s);
    ASSERT_EQ(h.begin(kOrderMotorola), kOk);
    ASSERT_EQ(h.writeShorts(300, shorts.data()), kOk);
    // Swapping into MM order must not change the caller's array.
    EXPECT_EQ(shorts, before);
    EXPECT_EQ(s.data()[8], 0x01);
    // The last SHORT is 0x0100 + 299 = 0x022B; big-endian puts its low byte 0x2B at 8 + 598 + 1.
    EXPECT_EQ(s.data()[8 + 2 * 299 + 1], std::uint8_t(0x0100 + 299));
    const Rational r[2] = {{1, 2}, {0x01020304, 5}};
    ASSERT_EQ(h.writeRationals(2, r), kOk);
    // The rationals went at 608, right after the 600 bytes of SHORTs, since writes continue from
    // the current position.
    ASSERT_EQ(h.seek(8 + 600), kOk);
    Rational back[2];
    ASSERT_EQ(h.readRationals(2, back), kOk);
    EXPECT_EQ(back[1].numerator, 0x01020304u);
    // The second rational starts 8 bytes in, and its numerator is stored big-endian.
    EXPECT_EQ(0, std::memcmp(s.data() + 8 + 600 + 8, "\x01\x02\x03\x04", 4));
}

TEST(CodecTiffIfd, EntriesAreAddedUntilPlacedAndUpTo2048) {
    MemoryCodecStream s;
    ASSERT_EQ(s.reserve(1 << 16), kOk);
    TiffHeader h(&s);
    ASSERT_EQ(h.begin(kOrderIntel), kOk);
    TiffIfd ifd(&h);
    const struct {
        std::uint16_t tag, type;
        std::uint32_t count;
        CodecStatus status;
    } adds[] = {{300, 3, 2, kOk}, {282, 5, 1, kOk}, {300, 3, 1, kTagExists}, {1, 0, 1, kTypeMismatch},
                {1, 13, 1, kTypeMismatch}, {1, 3, 0, kCountMismatch}, {1, 4, 0x40000001u, kCountMismatch}};
    // The failed adds are refused without taking a place: type 0 and 13 are unknown, 0 is not a
    // valid count, and 0x40000001 LONGs wrap the byte size.
    for (const auto& a : adds) EXPECT_EQ(ifd.addEntry(a.tag, a.type, a.count), a.status) << a.tag << "/" << a.type;
    // Fills with new tags from 1000 up until exactly 2048 entries are held.
    for (std::uint32_t t = 1000; ifd.count() < 2048; ++t) ASSERT_EQ(ifd.addEntry(std::uint16_t(t), 1, 1), kOk);
    EXPECT_EQ(ifd.addEntry(9, 1, 1), kNoMemory);
    EXPECT_EQ(ifd.count(), 2048);

    TiffIfd small(&h);
    // Two SHORTs take 4 bytes and fit in the entry, while a RATIONAL takes 8 and needs its own
    // place.
    ASSERT_EQ(small.addEntry(300, kShort, 2), kOk);
    ASSERT_EQ(small.addEntry(282, kRational, 1), kOk);
    ASSERT_EQ(small.write(), kOk);
    // After write places the IFD no entries can be added.
    EXPECT_EQ(small.addEntry(1, kShort, 1), kBadState);
    // The RATIONAL got a place of its own; the two SHORTs stand in the entry.
    EXPECT_NE(small.find(282)->value, 0u);
    EXPECT_EQ(small.find(300)->value, 0u);
    EXPECT_EQ(small.entryAt(0)->tag, 282) << "sorted when placed";
}

TEST(CodecTagDef, RowsReadDefaultsAndCheckTypesAndCounts) {
    MemoryCodecStream s;
    ASSERT_EQ(s.reserve(4096), kOk);
    TiffHeader h(&s);
    ASSERT_EQ(h.begin(kOrderMotorola), kOk);
    TiffIfd ifd(&h);
    // Types and counts here are chosen to clash with the table rows on purpose.
    ASSERT_EQ(ifd.addEntry(256, kShort, 1), kOk);      // ImageWidth as SHORT
    ASSERT_EQ(ifd.addEntry(259, kLong, 1), kOk);       // Compression of the wrong type
    ASSERT_EQ(ifd.addEntry(258, kShort, 2), kOk);      // BitsPerSample of the wrong count
    ASSERT_EQ(ifd.addEntry(271, kAscii, 9), kOk);      // Make
    ASSERT_EQ(ifd.write(), kOk);
    const std::uint16_t width = 640;
    ASSERT_EQ(ifd.setValue(256, &width), kOk);
    // Make is ASCII of 9: the 8 characters plus the closing NUL.
    ASSERT_EQ(TagDef::setFrom(kIfd0Tags, 271, "Quorivan", ifd), kOk);
    ASSERT_EQ(ifd.write(), kOk);

    std::uint32_t u32[4] = {};
    std::uint16_t u16[4] = {};
    Rational rat[6] = {};
    // Tag 274 is absent, so getFrom fills the row's default.
    EXPECT_EQ(TagDef::getFrom(kIfd0Tags, 274, u16, ifd), kOk);
    EXPECT_EQ(u16[0], 1) << "Orientation defaults to 1";
    // 282 is absent and its row gives no default, so nothing can be read.
    EXPECT_EQ(TagDef::getFrom(kIfd0Tags, 282, rat, ifd), kTagMissing);
    // Asking a table for a tag it has no row for is an argument error, even though the IFD holds
    // the tag.
    EXPECT_EQ(TagDef::getFrom(kIfd0Tags, 256, u32, ifd), kBadArgument) << "IFD0's table lacks ImageWidth";
    EXPECT_EQ(TagDef::getFrom(kYccTiffTags, 256, u32, ifd), kOk);
    EXPECT_EQ(u32[0], 640u) << "a SHORT read as 32 bits";
    // The row's type differs from the stored LONG, and the next line's row count differs from the
    // stored 2.
    EXPECT_EQ(TagDef::getFrom(kYccTiffTags, 259, u16, ifd), kTypeMismatch);
    EXPECT_EQ(TagDef::getFrom(kYccTiffTags, 258, u16, ifd), kCountMismatch);
    EXPECT_EQ(TagDef::getFrom(kYccTiffTags, 278, u32, ifd), kOk);
    // Absent tag 278 takes its row's default.
    EXPECT_EQ(u32[0], 4294967295u);
    EXPECT_EQ(TagDef::getFrom(kIfd0Tags, 318, nullptr, ifd), kOk) << "a null out only checks";
    // The default for 319 fills six rationals.
    EXPECT_EQ(TagDef::getFrom(kIfd0Tags, 319, rat, ifd), kOk);
    EXPECT_EQ(rat[5].numerator, 70u);

    char text[16] = {};
    // getFrom takes the row's nominal count, which does not match the 9 stored, so variable rows
    // need getVariableFrom with a capacity.
    EXPECT_EQ(TagDef::getFrom(kIfd0Tags, 271, text, ifd), kCountMismatch) << "a variable row's count is nominal";
    // A capacity of 8 is one short of the 9 stored bytes; 9 succeeds.
    EXPECT_EQ(TagDef::getVariableFrom(kIfd0Tags, 271, text, 8, ifd), kCountMismatch);
    ASSERT_EQ(TagDef::getVariableFrom(kIfd0Tags, 271, text, 9, ifd), kOk);
    EXPECT_STREQ(text, "Quorivan");
    std::uint16_t transfer[256] = {};
    // 301 is absent and its default holds 256 SHORTs, so a capacity of 255 is refused.
    EXPECT_EQ(TagDef::getVariableFrom(kIfd0Tags, 301, transfer, 255, ifd), kCountMismatch);
    ASSERT_EQ(TagDef::getVariableFrom(kIfd0Tags, 301, transfer, 256, ifd), kOk);
    EXPECT_EQ(transfer[128], 14386);
    // The GPS table has no row for 99.
    EXPECT_EQ(TagDef::getVariableFrom(kGpsTags, 99, text, 9, ifd), kBadArgument);

    EXPECT_EQ(TagDef::setFrom(kIfd0Tags, 282, rat, ifd), kTagMissing);
    EXPECT_EQ(TagDef::setFrom(kYccTiffTags, 259, u16, ifd), kTypeMismatch);
    EXPECT_EQ(TagDef::setFrom(kYccTiffTags, 258, u16, ifd), kCountMismatch);
    EXPECT_EQ(TagDef::addFrom(kIfd0Tags, 271, ifd), kOk) << "present: nothing to add";
    // 274 is absent and would need adding, but the IFD is already placed.
    EXPECT_EQ(TagDef::addFrom(kIfd0Tags, 274, ifd), kBadState) << "placed";
}

TEST(CodecTagTables, TransferTableAndRowsAsDefined) {
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(kTransferTable[i], std::lround(65535.0 * std::pow(i / 255.0, 2.2))) << i;
    const struct {
        const TagDef* table;
        int rows;
    } tables[] = {{kIfd0Tags, 19}, {kYccTiffTags, 30}, {kExifTags, 60}, {kGpsTags, 31}, {kInteropTags, 5}};
    for (const auto& t : tables) {
        int n = 0;
        while (t.table[n].count != 0) ++n;
        EXPECT_EQ(n, t.rows);
    }
    // The uncompressed YCbCr table is IFD0's with the image rows, in tag order.
    for (const TagDef* row = kIfd0Tags; row->count; ++row) {
        const TagDef* same = TagDef::find(kYccTiffTags, row->tag);
        ASSERT_NE(same, nullptr) << row->tag;
        // Rows must carry the same type flags and point at the same default object, not merely an
        // equal one.
        EXPECT_EQ(same->typeAndFlags, row->typeAndFlags);
        EXPECT_EQ(same->defaultValue, row->defaultValue);
    }
    // Tags in the YCbCr table must rise strictly from each row to the next.
    for (const TagDef* row = kYccTiffTags; row[1].count; ++row) EXPECT_LT(row->tag, row[1].tag);
    const TagDef* map = TagDef::find(kGpsTags, 18);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->variable());
    EXPECT_STREQ(static_cast<const char*>(map->defaultValue), "TOKYO");
}

// Builds a new IFD0 from a source through writeMerged, both orders.
TEST(CodecTiffIfd, WriteMergedCopiesTheTablesTagsAndRereads) {
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        SCOPED_TRACE(order);
        Loaded src(threeEntries(order == kOrderMotorola).b);
        ASSERT_EQ(src.header.read(), kOk);
        TiffIfd source(&src.header);
        ASSERT_EQ(source.read(8), kOk);

        MemoryCodecStream out;
        ASSERT_EQ(out.reserve(4096), kOk);
        TiffHeader h(&out);
        ASSERT_EQ(h.begin(order), kOk);
        TiffIfd made(&h);
        // Adds an entry for each row from the twelfth to the end; their values come later from
        // writeRowValues.
        ASSERT_EQ(made.addRowsOf(kIfd0Tags + 11), kOk);  // WhitePoint on, with defaults
        // Copies from the source only the entries the table lists, here 274, then places the IFD.
        ASSERT_EQ(made.writeMerged(source, kIfd0Tags), kOk);
        ASSERT_EQ(made.writeRowValues(kIfd0Tags + 11), kOk);
        ASSERT_EQ(made.write(), kOk);
        ASSERT_EQ(h.setFirstIfd(made.position()), kOk);
        // IFD offsets must be even, and the WhitePoint data checked below is too.
        EXPECT_EQ(made.position() % 2, 0u);

        TiffHeader again(&out);
        ASSERT_EQ(again.read(), kOk);
        TiffIfd back(&again);
        ASSERT_EQ(back.read(again.firstIfdOffset()), kOk);
        // 40962 is left out because kIfd0Tags lists no such row.
        EXPECT_EQ(back.count(), 9) << "Orientation and eight rows from WhitePoint on";
        std::uint16_t orientation = 0;
        ASSERT_EQ(back.getValue(274, &orientation), kOk);
        EXPECT_EQ(orientation, 1);
        EXPECT_EQ(back.find(40962), nullptr) << "not a tag of IFD0's table";
        Rational white[2];
        ASSERT_EQ(TagDef::getFrom(kIfd0Tags, 318, white, back), kOk);
        EXPECT_EQ(white[1].numerator, 2970u);
        ASSERT_EQ(back.find(318) != nullptr, true);
        EXPECT_EQ(back.find(318)->value % 2, 0u);

        // A table row that does not fit the source's entry stops the merge.
        const TagDef wrongType[] = {{274, kLong, 1, nullptr}, {0, 0, 0, nullptr}};
        TiffIfd refused(&h);
        EXPECT_EQ(refused.addFromTable(source, wrongType), kTypeMismatch);
        const TagDef wrongCount[] = {{274, kShort, 2, nullptr}, {0, 0, 0, nullptr}};
        EXPECT_EQ(refused.addFromTable(source, wrongCount), kCountMismatch);
        const TagDef anyWidth[] = {{40962, kShortOrLong, 1, nullptr}, {0, 0, 0, nullptr}};
        // A SHORT-or-LONG row accepts the source's LONG and keeps it as LONG.
        EXPECT_EQ(refused.addFromTable(source, anyWidth), kOk);
        EXPECT_EQ(refused.typeOf(40962), kLong);
        // A null table copies every source entry this IFD lacks; the source held two entries, so
        // the count comes to 2.
        EXPECT_EQ(refused.addFromTable(source, nullptr), kOk) << "no table: every missing entry";
        EXPECT_EQ(refused.count(), 2);
    }
}

TEST(CodecTiffIfd, ResolveRowsFillsNoMoreThanEachSlotHolds) {
    Loaded src(threeEntries(true).b);
    ASSERT_EQ(src.header.read(), kOk);
    TiffIfd ifd(&src.header);
    ASSERT_EQ(ifd.read(8), kOk);
    std::uint32_t width[2] = {0, 0xEEEEEEEE};
    std::uint16_t orientation[2] = {0, 0xEEEE};
    Rational white[3] = {};
    white[2] = {0xEEEEEEEE, 0xEEEEEEEE};
    std::uint16_t transfer[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    // Each slot's count goes in as its capacity and comes back as the number of values filled; a
    // slot left at 0 means nothing was filled.
    TagSlot slots[] = {
        {40962, kShortOrLong, 1, width, 9},
        {274, kShort, 1, orientation, 9},
        {318, kRational, 2, white, 9},
        {301, kShort, 4, transfer, 9},   // the default's 256 values do not fit
        {282, kRational, 1, white, 9},   // nowhere
        {0, 0, 0, nullptr, 0},
    };
    ASSERT_EQ(ifd.resolveRows(slots, kIfd0Tags), kOk);
    EXPECT_EQ(slots[0].count, 1u);
    // Only the one LONG is written, so width[1] keeps its 0xEEEEEEEE marker.
    EXPECT_EQ(width[0], 7u);
    EXPECT_EQ(width[1], 0xEEEEEEEEu);
    EXPECT_EQ(slots[1].count, 1u);
    EXPECT_EQ(orientation[0], 1);
    EXPECT_EQ(orientation[1], 0xEEEE);
    EXPECT_EQ(slots[2].count, 2u);
    // 318 is absent, so both default rationals are filled, and the third rational stays untouched.
    EXPECT_EQ(white[0].numerator, 2831u);
    EXPECT_EQ(white[2].numerator, 0xEEEEEEEEu);
    // The 256-value default does not fit a capacity of 4, so nothing is written rather than a
    // cut-off table.
    EXPECT_EQ(slots[3].count, 0u);
    EXPECT_EQ(transfer[0], 0xEEEE);
    // 282 is absent and has no default.
    EXPECT_EQ(slots[4].count, 0u);
}

}  // namespace
