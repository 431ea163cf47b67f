// TIFF headers, byte orders and tag directories on hand-made structures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TagDirectory.h"

using namespace rawdev;

namespace {

// Builds TIFF bytes in either byte order.
struct Bytes {
    // true writes Motorola order ("MM"), most significant byte first; false writes Intel order
    // ("II").
    bool big;
    std::vector<unsigned char> b;
    explicit Bytes(bool bigEndian) : big(bigEndian) {}
    Bytes& u8(unsigned v) { b.push_back(std::uint8_t(v)); return *this; }
    Bytes& u16(unsigned v) {
        if (big) { u8(v >> 8); u8(v); } else { u8(v); u8(v >> 8); }
        return *this;
    }
    Bytes& u32(std::uint32_t v) {
        // A 32-bit value goes out as two 16-bit halves, high half first in Motorola order, and u16
        // orders the bytes inside each half.
        if (big) { u16(v >> 16); u16(v & 0xFFFF); } else { u16(v & 0xFFFF); u16(v >> 16); }
        return *this;
    }
    Bytes& text(const char* s, std::size_t n) { b.insert(b.end(), s, s + n); return *this; }
    // The eight-byte TIFF header is the order mark, 42 and the offset of the first IFD.
    Bytes& header(std::uint32_t firstIfd) { text(big ? "MM" : "II", 2); u16(42); return u32(firstIfd); }
    // One 12-byte IFD entry. The last field is the inline value or the offset of the value,
    // written as a 32-bit number in the chosen order.
    Bytes& entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        return u16(tag).u16(type).u32(count).u32(value);
    }
    // pad sets the absolute length of the buffer, so data added after pad(200) starts at offset
    // 200.
    Bytes& pad(std::size_t size) { b.resize(size, 0); return *this; }
};

// A TiffStream over a MemoryStream that holds the given bytes. mem is declared first so that it
// exists when tiff takes its address. The capacity equals the data, so nothing can be appended.
struct Loaded {
    MemoryStream mem;
    TiffStream tiff{&mem};
    explicit Loaded(const std::vector<unsigned char>& bytes) {
        mem.allocate(std::uint32_t(bytes.size()));
        mem.assign(std::uint32_t(bytes.size()), bytes.data());
    }
};

TEST(TiffHeader, MalformedHeadersAreNotTiff) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // Each case breaks one rule that readHeader checks, the first directory included. The header
    // needs 8 bytes, "II" or "MM", and 42. The first IFD may not start inside the header, past the
    // data or near 2^32, and its entries must fit in the data. 2049 entries exceed the limit of
    // 2048 even though the padded bytes are there.
    std::vector<Case> cases = {
        {"7 bytes", Bytes(false).header(8).pad(7).b},
        {"mark IM", [] { Bytes x(false); x.header(8).u16(0).u32(0); x.b[1] = 'M'; return x.b; }()},
        {"magic 43", [] { Bytes x(false); x.text("II", 2).u16(43).u32(8).u16(0).u32(0); return x.b; }()},
        {"first IFD 4", Bytes(false).header(4).u16(0).u32(0).b},
        {"first IFD beyond the data", Bytes(true).header(100).u16(0).u32(0).b},
        {"first IFD near 2^32", Bytes(true).header(0xFFFFFFFEu).u16(0).u32(0).b},
        {"entries past the end", Bytes(true).header(8).u16(3).entry(256, 3, 1, 0).u32(0).b},
        {"2049 entries", [] { Bytes x(false); x.header(8).u16(2049); x.pad(8 + 2 + 12 * 2049 + 4); return x.b; }()},
    };
    for (auto& c : cases) {
        Loaded l(c.bytes);
        EXPECT_EQ(l.tiff.readHeader(), kStatusNotTiff) << c.what;
    }
}

TEST(TiffHeader, ReadsEitherOrderAndRefusesASecondRead) {
    for (bool big : {false, true}) {
        Loaded l(Bytes(big).header(8).u16(0).u32(0).b);
        ASSERT_EQ(l.tiff.readHeader(), kStatusOk);
        EXPECT_EQ(l.tiff.fileOrder(), big ? kOrderMotorola : kOrderIntel);
        EXPECT_EQ(l.tiff.firstIfdOffset(), 8u);
        // A header can be read only once per TiffStream.
        EXPECT_EQ(l.tiff.readHeader(), kStatusBadState);
    }
}

TEST(TiffHeader, WriteHeaderOrders) {
    MemoryStream mem;
    ASSERT_EQ(mem.allocate(64), kStatusOk);
    {
        TiffStream t(&mem);
        // Only the two order marks and 0 are accepted, and a refused order leaves fileOrder at 0.
        EXPECT_EQ(t.writeHeader(0x4242), kStatusBadArgument);
        EXPECT_EQ(t.fileOrder(), 0);
        // 0 picks Intel order.
        ASSERT_EQ(t.writeHeader(0), kStatusOk);
        EXPECT_EQ(t.fileOrder(), kOrderIntel);
        EXPECT_EQ(t.writeHeader(kOrderIntel), kStatusBadState);
        // The header ends at 8, so tell() gives the offset of the first IFD, which goes into bytes
        // 4 to 7.
        ASSERT_EQ(t.setFirstIfdOffset(t.tell()), kStatusOk);
        EXPECT_EQ(0, std::memcmp(mem.data(), "II\x2a\0\x08\0\0\0", 8));
    }
    mem.reset();
    TiffStream t(&mem);
    ASSERT_EQ(t.writeHeader(kOrderMotorola), kStatusOk);
    ASSERT_EQ(t.setFirstIfdOffset(0x01020304), kStatusOk);
    EXPECT_EQ(0, std::memcmp(mem.data(), "MM\0\x2a\x01\x02\x03\x04", 8));
    // A stream that cannot take the header leaves the order unset.
    MemoryStream tiny;
    ASSERT_EQ(tiny.allocate(4), kStatusOk);
    TiffStream t2(&tiny);
    // Four bytes cannot hold the eight-byte header, so the write fails and the order stays unset.
    EXPECT_EQ(t2.writeHeader(0), kStatusNoMemory);
    EXPECT_EQ(t2.fileOrder(), 0);
}

TEST(TiffStreamValues, SwapsOnlyNumbersAndNeverTheCallersBuffer) {
    MemoryStream mem;
    ASSERT_EQ(mem.allocate(2048), kStatusOk);
    TiffStream t(&mem);
    std::uint16_t before[1];
    // The number writers need the order that writeHeader sets; before it they refuse with
    // kStatusBadState.
    EXPECT_EQ(t.writeShorts(1, before), kStatusBadState);  // order not set
    ASSERT_EQ(t.writeHeader(kOrderMotorola), kStatusOk);
    std::vector<std::uint16_t> shorts(300);
    for (std::size_t i = 0; i < shorts.size(); ++i) shorts[i] = std::uint16_t(0x0102 + i);
    const std::vector<std::uint16_t> copy = shorts;
    ASSERT_EQ(t.writeShorts(std::uint32_t(shorts.size()), shorts.data()), kStatusOk);  // crosses 256-byte blocks
    // The values are swapped for the file on the way out, but the caller's array keeps its
    // host-order values.
    EXPECT_EQ(shorts, copy);
    const std::uint32_t longs[2] = {0x0A0B0C0D, 7};
    const Rational rat{1, 125};
    ASSERT_EQ(t.writeLongs(2, longs), kStatusOk);
    ASSERT_EQ(t.writeRationals(1, &rat), kStatusOk);
    ASSERT_EQ(t.writeBytes(4, "ab\x01\x02"), kStatusOk);
    // The data start after the 8-byte header. The 300 shorts take 600 bytes, so the longs begin at
    // p + 600, followed by the rational 1/125 as 1 and 0x7D, then the four bytes as given, because
    // bytes are not swapped.
    const unsigned char* p = mem.data() + 8;
    EXPECT_EQ(p[0], 0x01);
    EXPECT_EQ(p[1], 0x02);
    EXPECT_EQ(0, std::memcmp(p + 600, "\x0A\x0B\x0C\x0D\0\0\0\x07\0\0\0\x01\0\0\0\x7D" "ab\x01\x02", 20));

    ASSERT_EQ(t.seek(8), kStatusOk);
    std::vector<std::uint16_t> back(300);
    ASSERT_EQ(t.readShorts(300, back.data()), kStatusOk);
    EXPECT_EQ(back, copy);
    std::uint32_t l[2];
    Rational r;
    char bytes[4];
    ASSERT_EQ(t.readLongs(2, l), kStatusOk);
    ASSERT_EQ(t.readRationals(1, &r), kStatusOk);
    ASSERT_EQ(t.readBytes(4, bytes), kStatusOk);
    EXPECT_EQ(l[0], 0x0A0B0C0Du);
    EXPECT_EQ(r.denominator, 125u);
    EXPECT_EQ(0, std::memcmp(bytes, "ab\x01\x02", 4));
    // Counts whose byte size would wrap are refused, not truncated.
    EXPECT_EQ(t.readLongs(0x40000001u, l), kStatusBadArgument);
    EXPECT_EQ(t.readRationals(0x20000001u, &r), kStatusBadArgument);
}

TEST(TiffStreamValues, AppendZerosStartsEven) {
    MemoryStream mem;
    ASSERT_EQ(mem.allocate(40000), kStatusOk);
    TiffStream t(&mem);
    std::uint32_t at = 0;
    // appendZeros also needs the order that writeHeader sets.
    EXPECT_EQ(t.appendZeros(3, &at), kStatusBadState);
    ASSERT_EQ(t.writeHeader(0), kStatusOk);
    std::vector<unsigned char> ones(93, 0xFF);
    ASSERT_EQ(t.writeBytes(93, ones.data()), kStatusOk);
    ASSERT_EQ(mem.size(), 101u);
    // The stream ends at 101, an odd offset, so one zero pads it to 102, where the three zeros
    // start. That gives at = 102 and a size of 105.
    ASSERT_EQ(t.appendZeros(3, &at), kStatusOk);
    EXPECT_EQ(at, 102u);
    EXPECT_EQ(mem.size(), 105u);
    for (std::uint32_t i = 101; i < 105; ++i) EXPECT_EQ(mem.data()[i], 0) << i;
    // The size of 105 is odd again, so the run starts at 106 and ends at 20106.
    ASSERT_EQ(t.appendZeros(20000, &at), kStatusOk);  // heap chunks
    EXPECT_EQ(at, 106u);
    EXPECT_EQ(mem.size(), 20106u);
    // 20106 + 30000 passes the capacity of 40000.
    EXPECT_EQ(t.appendZeros(30000, &at), kStatusNoMemory);  // beyond the capacity
}

// A directory in the given order: SHORT 1, LONG 1, RATIONAL 2 (offset 200),
// ASCII 6 (offset 220), UNDEFINED 3 inline, SHORT 3 (offset 230), type 0 and
// type 13 entries, an entry whose size wraps, next IFD 0x1234.
std::vector<unsigned char> mixedDirectory(bool big) {
    Bytes x(big);
    // Nine entries sit at 10 to 117 and the next-IFD offset at 118; the out-of-line values follow
    // at 200, 220 and 230.
    x.header(8).u16(9);
    // A SHORT that fits goes into the first two bytes of the value field in both orders. Writing
    // it through entry as a 32-bit number would put it in the last two bytes in Motorola order.
    x.u16(0x0100).u16(3).u32(1).u16(640).u16(0);  // SHORT 640 inline, left-justified
    x.entry(0x0101, 4, 1, 0x00010002);    // LONG
    x.entry(0x0102, 0, 1, 5);             // type 0: dropped
    x.entry(0x011A, 5, 2, 200);           // RATIONAL x2
    x.entry(0x010F, 2, 6, 220);           // ASCII "Quorx"
    x.entry(0x0103, 13, 1, 5);            // type 13: dropped
    // UNDEFINED bytes are raw and go in unswapped, using three of the four value bytes.
    x.u16(0x9000).u16(7).u32(3).text("ab\x07\0", 4);  // UNDEFINED 3 inline
    x.entry(0x0110, 3, 3, 230);           // SHORT x3
    x.entry(0x0111, 4, 0x40000001u, 0);   // 4 x count wraps in 32 bits: dropped
    x.u32(0x1234);
    x.pad(200);
    x.u32(720000).u32(10000).u32(1).u32(3);
    x.pad(220);
    x.text("Quorx\0", 6);
    x.pad(230);
    x.u16(1).u16(2).u16(0xFFFF);
    return x.b;
}

// Both orders must yield the same host values.
TEST(TagDirectoryRead, DropsInvalidEntriesAndReadsValuesInHostOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Loaded l(mixedDirectory(big));
        ASSERT_EQ(l.tiff.readHeader(), kStatusOk);
        TagDirectory d(&l.tiff);
        ASSERT_EQ(d.read(8), kStatusOk);
        // Of the nine entries, the type-0, type-13 and wrapping-size ones are dropped, which
        // leaves six.
        EXPECT_EQ(d.count(), 6);
        EXPECT_EQ(d.nextOffset(), 0x1234u);
        EXPECT_EQ(d.position(), 8u);
        // Sorted by tag.
        for (std::uint32_t i = 1; i < d.count(); ++i) EXPECT_LT(d.entryAt(i - 1)->tag, d.entryAt(i)->tag);
        EXPECT_EQ(d.entryAt(6), nullptr);
        EXPECT_EQ(d.findEntry(0x0102), nullptr);
        EXPECT_EQ(d.findEntry(0x0103), nullptr);
        // A dropped entry is answered as absent.
        EXPECT_EQ(d.getValue(0x0111, nullptr), kStatusTagAbsent);

        std::uint16_t s1[2] = {};
        ASSERT_EQ(d.getValue(0x0100, s1), kStatusOk);
        EXPECT_EQ(s1[0], 640);
        std::uint32_t l1 = 0;
        ASSERT_EQ(d.getValue(0x0101, &l1), kStatusOk);
        EXPECT_EQ(l1, 0x00010002u);
        Rational r[2];
        ASSERT_EQ(d.valueSize(0x011A), 16u);
        ASSERT_EQ(d.getValue(0x011A, r), kStatusOk);
        EXPECT_EQ(r[0].numerator, 720000u);
        EXPECT_EQ(r[1].denominator, 3u);
        char ascii[6];
        ASSERT_EQ(d.getValue(0x010F, ascii), kStatusOk);
        EXPECT_STREQ(ascii, "Quorx");
        char undef[3];
        ASSERT_EQ(d.getValue(0x9000, undef), kStatusOk);
        EXPECT_EQ(0, std::memcmp(undef, "ab\x07", 3));
        std::uint32_t wide[3];
        // getLongs widens the SHORT values to 32 bits without sign extension, so 0xFFFF stays
        // 0xFFFF. An ASCII entry gives kStatusBadType.
        ASSERT_EQ(d.getLongs(0x0110, wide), kStatusOk);
        EXPECT_EQ(wide[0], 1u);
        EXPECT_EQ(wide[1], 2u);
        EXPECT_EQ(wide[2], 0xFFFFu);
        EXPECT_EQ(d.getLongs(0x010F, wide), kStatusBadType);
        EXPECT_EQ(d.getLongs(0x0999, wide), kStatusTagAbsent);
        // A directory read from a file refuses another read and any new entries.
        EXPECT_EQ(d.read(8), kStatusBadState);
        EXPECT_EQ(d.addEntry(0x0200, 3, 1), kStatusBadState);
    }
}

TEST(TagDirectoryRead, OutOfRangeDirectoriesAndValues) {
    Bytes x(false);
    x.header(8).u16(2);
    // The rational's 8 bytes at 0xFFFFFFF8 would end at 2^32, which wraps to 0.
    x.entry(0x0100, 5, 1, 0xFFFFFFF8u);  // offset + 8 wraps to 0 in 32 bits
    x.entry(0x0101, 2, 10, 200);         // beyond the data
    x.u32(0);
    Loaded l(x.b);
    ASSERT_EQ(l.tiff.readHeader(), kStatusOk);
    TagDirectory d(&l.tiff);
    // Offsets near 2^32, offsets inside the header, and directories whose entries run past the
    // data are all refused. The failed reads leave the position at 0.
    EXPECT_EQ(d.read(0xFFFFFFF0u), kStatusNotTiff);
    EXPECT_EQ(d.read(4), kStatusNotTiff);
    EXPECT_EQ(d.read(20), kStatusNotTiff);  // entries would run past the end
    EXPECT_EQ(d.position(), 0u);
    // Entries with bad value offsets still load; the fault shows only when getValue reaches for
    // the value.
    ASSERT_EQ(d.read(8), kStatusOk);
    Rational r;
    EXPECT_EQ(d.getValue(0x0100, &r), kStatusBadArgument);
    char text[10];
    EXPECT_EQ(d.getValue(0x0101, text), kStatusBadArgument);

    Bytes many(false);
    many.header(8).u16(2049).pad(8 + 2 + 12 * 2049 + 4);
    Loaded m(many.b);
    // setByteOrder sets the order without readHeader, which would itself refuse 2049 entries, so
    // only TagDirectory::read meets this count.
    m.tiff.setByteOrder(kOrderIntel);
    TagDirectory big(&m.tiff);
    EXPECT_EQ(big.read(8), kStatusNotTiff);
}

// A stream with its header written and the first IFD offset set to the current end, 8. u16 and u32
// decode raw bytes in the file's order, so the tests check what lies in memory independently of
// what TagDirectory reports.
struct Built {
    MemoryStream mem;
    TiffStream tiff{&mem};
    explicit Built(std::uint16_t order, std::uint32_t capacity = 65536) {
        mem.allocate(capacity);
        tiff.writeHeader(order);
        tiff.setFirstIfdOffset(tiff.tell());
    }
    std::uint16_t u16(std::uint32_t at) const {
        const unsigned char* p = mem.data() + at;
        return tiff.fileOrder() == kOrderIntel ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
    }
    std::uint32_t u32(std::uint32_t at) const {
        return tiff.fileOrder() == kOrderIntel ? u16(at) | std::uint32_t(u16(at + 2)) << 16
                                               : std::uint32_t(u16(at)) << 16 | u16(at + 2);
    }
};

TEST(TagDirectoryBuild, AddEntryChecksInOrderAndLimits) {
    Built b(0);
    TagDirectory d(&b.tiff);
    ASSERT_EQ(d.addEntry(0x0100, 3, 1), kStatusOk);
    // The duplicate check comes first: a present tag gives kStatusTagPresent even with an invalid
    // type and count.
    EXPECT_EQ(d.addEntry(0x0100, 13, 0), kStatusTagPresent);
    // The type is checked before the count: 13 is refused with a count of 1, and valid types run
    // from 1 to 12.
    EXPECT_EQ(d.addEntry(0x0101, 13, 1), kStatusBadType);
    EXPECT_EQ(d.addEntry(0x0101, 0, 1), kStatusBadType);
    EXPECT_EQ(d.addEntry(0x0101, 3, 0), kStatusBadCount);
    // 8 x 0x20000000 is 2^32, which does not fit in 32 bits.
    EXPECT_EQ(d.addEntry(0x0101, 5, 0x20000000u), kStatusBadCount);  // 8 x count beyond 32 bits
    for (unsigned tag = 1; d.count() < 2048; ++tag) ASSERT_EQ(d.addEntry(std::uint16_t(0x1000 + tag), 1, 1), kStatusOk);
    // The limit is 2048 entries. The 2049th is refused as kStatusNoMemory and the count stays at
    // 2048.
    EXPECT_EQ(d.addEntry(0x0200, 1, 1), kStatusNoMemory);
    EXPECT_EQ(d.count(), 2048);
}

TEST(TagDirectoryBuild, PlaceThenFillLayout) {
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        SCOPED_TRACE(order == kOrderIntel ? "II" : "MM");
        Built b(order);
        std::uint8_t odd = 1;
        ASSERT_EQ(b.tiff.seekEnd(), kStatusOk);
        // One byte makes the stream end at 9, so the directory has to go to the even offset 10.
        ASSERT_EQ(b.tiff.writeBytes(1, &odd), kStatusOk);  // stream ends at 9, odd
        TagDirectory d(&b.tiff);
        ASSERT_EQ(d.addEntry(0x0132, 2, 20), kStatusOk);
        ASSERT_EQ(d.addEntry(0x010F, 3, 1), kStatusOk);
        ASSERT_EQ(d.addEntry(0x0110, 4, 1), kStatusOk);
        // The first write places the directory and reserves space for values longer than 4 bytes.
        // After it, no entries can be added.
        ASSERT_EQ(d.write(), kStatusOk);
        EXPECT_EQ(d.position(), 10u);
        EXPECT_EQ(d.addEntry(0x0200, 3, 1), kStatusBadState);
        // The count is at 10, three 12-byte entries at 12, 24 and 36, and the next offset at 48.
        // The directory therefore ends at 52, and the 20-byte ASCII value lies at 52 to 71.
        const std::uint32_t dirEnd = 10 + 2 + 3 * 12 + 4;
        EXPECT_EQ(b.mem.size(), dirEnd + 20);
        EXPECT_EQ(b.u16(10), 3);
        EXPECT_EQ(b.u16(12), 0x010F);
        EXPECT_EQ(b.u16(24), 0x0110);
        // The entries are written sorted by tag, not in the order they were added.
        EXPECT_EQ(b.u16(36), 0x0132);
        EXPECT_EQ(b.u32(36 + 8), 0u);  // offset still 0 in the file
        // The value's offset is known in memory but reaches the file only with the second write.
        // Until then the reserved bytes are zeros.
        EXPECT_EQ(d.findEntry(0x0132)->value, dirEnd);
        for (std::uint32_t i = dirEnd; i < dirEnd + 20; ++i) ASSERT_EQ(b.mem.data()[i], 0);

        const char text[20] = "2024:01:02 03:04:05";
        const std::uint16_t make = 7;
        const std::uint32_t model = 0xA1B2C3D4;
        // setValue writes an out-of-line value straight into its reserved space.
        ASSERT_EQ(d.setValue(0x0132, text), kStatusOk);
        ASSERT_EQ(d.setValue(0x010F, &make), kStatusOk);
        ASSERT_EQ(d.setValue(0x0110, &model), kStatusOk);
        EXPECT_EQ(0, std::memcmp(b.mem.data() + dirEnd, text, 20));
        EXPECT_EQ(b.u16(12 + 8), 0);  // inline values wait for the second write
        // The second write fills the entry fields in place and does not grow the stream.
        ASSERT_EQ(d.write(), kStatusOk);
        EXPECT_EQ(b.mem.size(), dirEnd + 20);
        EXPECT_EQ(b.u32(36 + 8), dirEnd);
        EXPECT_EQ(b.u16(12 + 8), 7);  // SHORT left-justified, the rest 0
        EXPECT_EQ(b.u16(12 + 10), 0);
        EXPECT_EQ(b.u32(24 + 8), 0xA1B2C3D4u);

        // On a placed directory, setNextOffset writes at once, at 10 + 2 + 3 x 12 = 48.
        ASSERT_EQ(d.setNextOffset(0x55667788), kStatusOk);
        EXPECT_EQ(b.u32(10 + 2 + 36), 0x55667788u);
    }
}

TEST(TagDirectoryBuild, NextOffsetOfAPlacedDirectoryWithFiveEntries) {
    Built b(0);
    TagDirectory d(&b.tiff);
    // Before placement the offset is kept in memory and written by write().
    ASSERT_EQ(d.setNextOffset(77), kStatusOk);  // not placed: memory only
    for (std::uint16_t tag = 1; tag <= 5; ++tag) ASSERT_EQ(d.addEntry(tag, 3, 1), kStatusOk);
    ASSERT_EQ(d.write(), kStatusOk);
    // Five entries put the next offset 2 + 5 x 12 = 62 bytes past the start of the directory.
    EXPECT_EQ(b.u32(d.position() + 62), 77u);
    ASSERT_EQ(d.setNextOffset(0x01020304), kStatusOk);
    EXPECT_EQ(b.u32(d.position() + 62), 0x01020304u);
}

// Every type round-trips in both orders, read back by a fresh reader.
TEST(TagDirectoryBuild, AllTypesRoundTrip) {
    const unsigned char bytes5[5] = {1, 2, 3, 4, 5};
    const char ascii[7] = "Quorx ";
    const std::uint16_t shorts[3] = {1, 0x8001, 0xFFFF};
    const std::uint32_t longs[2] = {0x12345678, 9};
    const Rational rats[2] = {{1, 125}, {0xFFFFFFFF, 3}};
    const std::int8_t sbytes[2] = {-1, 5};
    const unsigned char undef[4] = {'0', '2', '2', '1'};
    const std::int16_t sshort[1] = {-300};
    const std::int32_t slongs[2] = {-70000, 70000};
    const std::int32_t srats[2] = {-1, 3};
    const float floats[2] = {1.5f, -2.25f};
    const double dbl[1] = {3.125};
    // Twelve types, 1 to 12, with value sizes of 5, 7, 6, 8, 16, 2, 4, 2, 8, 8, 8 and 8 bytes, so
    // some values stay inline and some go out of line. The SRATIONAL count of 1 covers both int32
    // values.
    struct Item {
        std::uint16_t tag, type;
        std::uint32_t count;
        const void* data;
    } items[] = {
        {0x0001, 1, 5, bytes5}, {0x0002, 2, 7, ascii},  {0x0003, 3, 3, shorts}, {0x0004, 4, 2, longs},
        {0x0005, 5, 2, rats},   {0x0006, 6, 2, sbytes}, {0x0007, 7, 4, undef},  {0x0008, 8, 1, sshort},
        {0x0009, 9, 2, slongs}, {0x000A, 10, 1, srats}, {0x000B, 11, 2, floats}, {0x000C, 12, 1, dbl},
    };
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        SCOPED_TRACE(order == kOrderIntel ? "II" : "MM");
        Built b(order);
        TagDirectory d(&b.tiff);
        for (auto& it : items) ASSERT_EQ(d.addEntry(it.tag, it.type, it.count), kStatusOk);
        // The same add, place, fill and rewrite order as in the layout test.
        ASSERT_EQ(d.write(), kStatusOk);
        for (auto& it : items) ASSERT_EQ(d.setValue(it.tag, it.data), kStatusOk);
        ASSERT_EQ(d.write(), kStatusOk);
        ASSERT_EQ(b.tiff.setFirstIfdOffset(d.position()), kStatusOk);

        // A fresh TiffStream and TagDirectory read a copy, so the checks rest on the bytes alone
        // and not on state the writer kept.
        MemoryStream copy;
        ASSERT_EQ(copy.allocate(b.mem.size()), kStatusOk);
        ASSERT_EQ(copy.assign(b.mem.size(), b.mem.data()), kStatusOk);
        TiffStream t(&copy);
        ASSERT_EQ(t.readHeader(), kStatusOk);
        TagDirectory r(&t);
        ASSERT_EQ(r.read(t.firstIfdOffset()), kStatusOk);
        ASSERT_EQ(r.count(), 12);
        for (auto& it : items) {
            SCOPED_TRACE(it.type);
            ASSERT_EQ(r.entryType(it.tag), it.type);
            ASSERT_EQ(r.entryCount(it.tag), it.count);
            std::vector<unsigned char> buf(r.valueSize(it.tag));
            ASSERT_EQ(r.getValue(it.tag, buf.data()), kStatusOk);
            // getValue returns host-order values, so the bytes match the source arrays in either
            // file order.
            EXPECT_EQ(0, std::memcmp(buf.data(), it.data, buf.size()));
        }
        // An absent tag gives 0 for its type, count and size.
        EXPECT_EQ(r.entryType(0x0D), 0);
        EXPECT_EQ(r.entryCount(0x0D), 0u);
        EXPECT_EQ(r.valueSize(0x0D), 0u);
    }
}

TEST(TagDirectoryBuild, CopyBetweenStructuresOfDifferentOrders) {
    Loaded src(mixedDirectory(true));
    ASSERT_EQ(src.tiff.readHeader(), kStatusOk);
    TagDirectory from(&src.tiff);
    ASSERT_EQ(from.read(8), kStatusOk);

    Built b(kOrderIntel);
    TagDirectory to(&b.tiff);
    // The target's own 0x0110 has a count of 2, where the source has 3.
    ASSERT_EQ(to.addEntry(0x0110, 3, 2), kStatusOk);  // same tag, other count: left alone
    // Only tags missing from the target are added, so the target's 0x0110 is one of the six.
    ASSERT_EQ(to.addMissingFrom(from), kStatusOk);
    EXPECT_EQ(to.count(), 6);
    // Values come from the Motorola source in host order and are placed in the Intel target.
    // 0x0110 is skipped because its count differs, so it keeps 0, as checked below.
    ASSERT_EQ(to.copyValuesFrom(from), kStatusOk);
    ASSERT_EQ(to.write(), kStatusOk);
    Rational r[2];
    ASSERT_EQ(to.getValue(0x011A, r), kStatusOk);
    EXPECT_EQ(r[0].numerator, 720000u);
    EXPECT_EQ(r[1].denominator, 3u);
    std::uint16_t s[2];
    ASSERT_EQ(to.getValue(0x0100, s), kStatusOk);
    EXPECT_EQ(s[0], 640);
    std::uint16_t kept[2] = {9, 9};
    ASSERT_EQ(to.getValue(0x0110, kept), kStatusOk);
    EXPECT_EQ(kept[0], 0);
}

// kOne and kRes serve as default values. kFreeCount on the ASCII row relaxes its count check, the
// type-0 row cannot be added, and the all-zero row ends the table.
const std::uint16_t kOne = 1;
const Rational kRes = {720000, 10000};
const TagTemplate kTable[] = {
    {0x0100, kTypeShort, 1, &kOne},
    {0x011A, kTypeRational, 1, &kRes},
    {0x0131, kTypeAscii | TagTemplate::kFreeCount, 8, nullptr},
    {0x0102, 0, 1, nullptr},
    {0, 0, 0, nullptr},
};

TEST(TagTemplates, AddGetAndSetThroughTables) {
    Built b(kOrderMotorola);
    TagDirectory d(&b.tiff);
    // The three valid rows are added, and the type-0 row gives kStatusBadType.
    EXPECT_EQ(d.addEntries(kTable), kStatusBadType);  // the type-0 row cannot be added
    EXPECT_EQ(d.count(), 3);
    // A tag that no row names is refused.
    EXPECT_EQ(addTemplateEntry(kTable, 0x0999, d), kStatusBadArgument);
    // Tag 0x0102 is still free because its type-0 row was not added, so it can be added here as a
    // SHORT.
    ASSERT_EQ(d.addEntry(0x0102, kTypeShort, 1), kStatusOk);
    ASSERT_EQ(d.setValues(kTable), kStatusOk);

    Rational r{};
    ASSERT_EQ(getTemplateValue(kTable, 0x011A, &r, d), kStatusOk);
    EXPECT_EQ(r.numerator, 720000u);
    std::uint32_t w = 0;
    const std::uint16_t five = 5;
    ASSERT_EQ(d.setValue(0x0102, &five), kStatusOk);
    // A row of type 0 takes the entry's own type and widens the value to 32 bits, so the SHORT 5
    // reads as 5.
    ASSERT_EQ(getTemplateValue(kTable, 0x0102, &w, d), kStatusOk);  // type 0 reads as 32-bit
    EXPECT_EQ(w, 5u);
    // With no output buffer the call still succeeds.
    EXPECT_EQ(getTemplateValue(kTable, 0x0102, nullptr, d), kStatusOk);

    // bit 14 lets a longer string through; without it the count must match.
    EXPECT_EQ(setTemplateValue(kTable, 0x0131, "Quorx 1", d), kStatusOk);
    const TagTemplate strict = {0x0131, kTypeAscii, 7, nullptr};
    // "Quorx 1" with its terminator is 8 bytes, the entry's count, while strict asks for 7.
    EXPECT_EQ(strict.setIn(d, "Quorx 1"), kStatusBadCount);
    const TagTemplate wrongType = {0x0100, kTypeLong, 1, nullptr};
    // A LONG row for a SHORT entry is refused both for setting and for getting.
    EXPECT_EQ(wrongType.setIn(d, &w), kStatusBadType);
    EXPECT_EQ(wrongType.getFrom(d, &w), kStatusBadType);
    const TagTemplate badType = {0x0100, 13, 1, nullptr};
    // A type outside 1 to 12 in the row is a bad argument.
    EXPECT_EQ(badType.getFrom(d, &w), kStatusBadArgument);
    EXPECT_EQ(badType.setIn(d, &w), kStatusBadArgument);
    const TagTemplate wrongCount = {0x0100, kTypeShort, 2, nullptr};
    // The row's count of 2 does not match the entry's count of 1.
    EXPECT_EQ(wrongCount.getFrom(d, &w), kStatusBadCount);

    // Absent tags: the default, or 1203 without one.
    TagDirectory empty(&b.tiff);
    std::uint16_t v = 0;
    // 0x0100 is absent from empty, so the row's default, kOne, is returned.
    ASSERT_EQ(getTemplateValue(kTable, 0x0100, &v, empty), kStatusOk);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(getTemplateValue(kTable, 0x0131, &v, empty), kStatusTagAbsent);
    // Setting an absent tag fails even when the row has a default.
    EXPECT_EQ(setTemplateValue(kTable, 0x0100, &v, empty), kStatusTagAbsent);
    EXPECT_EQ(empty.setValues(kTable), kStatusTagAbsent);

    TagDirectory withValues(&b.tiff);
    ASSERT_EQ(withValues.addEntry(0x0100, kTypeShort, 1), kStatusOk);
    // Rows already present are kept, new rows get their default values, and the type-0 row again
    // gives kStatusBadType.
    ASSERT_EQ(withValues.addEntriesWithValues(kTable), kStatusBadType);
    r = {};
    ASSERT_EQ(withValues.getValue(0x011A, &r), kStatusOk);
    // 0x011A was added with its default, kRes.
    EXPECT_EQ(r.denominator, 10000u);
    v = 9;
    ASSERT_EQ(withValues.getValue(0x0100, &v), kStatusOk);
    EXPECT_EQ(v, 0);  // present rows are left alone
}

}  // namespace
