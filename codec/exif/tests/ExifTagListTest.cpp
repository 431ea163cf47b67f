/*
 * Tests ExifTagList editing, reading and importing, and ExifEx maker-note and resolution handling,
 * with gtest. Edit tests compare a flattened "tag:bytes" listing with expected strings. Import
 * tests build a small TIFF directory in a MemoryCodecStream through the Directory helper and pull
 * tags from it into a list by TagDef rows. Maker-note tests hand-build a block, store it under
 * 0x927C, and check that importMakerNote moves its tags into makerNote or drops it; one test
 * builds a block with buildMakerNote and reads it back. Errors arrive as thrown ints, which
 * thrownBy captures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ExifEx.h"
#include "ExifTagList.h"

using namespace codec;

namespace {

// Returns the entry's raw value bytes, count times the element size of its type, so embedded and
// trailing NULs are kept: a 2-byte ASCII "a" yields "a\0".
std::string bytesOf(const ExifEntry& e) {
    return std::string(reinterpret_cast<const char*>(e.data), e.count * exifTypeSize(e.type));
}

// "tag:bytes" of every entry, in list order.
std::string listing(const ExifTagList& list) {
    std::string out;
    for (int i = 0; i < list.count(); ++i) out += std::to_string(list.at(i).tag) + ":" + bytesOf(list.at(i)) + " ";
    return out;
}

// A directory in a little-endian memory TIFF with the given entries.
struct Directory {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::vector<std::uint8_t> value;
    };
    // Adds every entry with its type and count, writes the directory, then sets each value by tag
    // and writes again, checking each step for kOk. Values are host-order bytes and order picks
    // the file's byte order, so the same data can be imported under both orders.
    explicit Directory(const std::vector<Entry>& entries, std::uint16_t order = kOrderIntel) {
        // 4096 bytes is room for the few small entries these tests write.
        EXPECT_EQ(stream.reserve(4096), kOk);
        EXPECT_EQ(header.begin(order), kOk);
        for (const Entry& e : entries) EXPECT_EQ(ifd.addEntry(e.tag, e.type, e.count), kOk);
        EXPECT_EQ(ifd.write(), kOk);
        for (const Entry& e : entries) EXPECT_EQ(ifd.setValue(e.tag, e.value.data()), kOk);
        EXPECT_EQ(ifd.write(), kOk);
    }
    MemoryCodecStream stream;
    TiffHeader header{&stream};
    TiffIfd ifd{&header};
};

std::vector<std::uint8_t> text(const char* s, std::size_t n) { return std::vector<std::uint8_t>(s, s + n); }

// Returns the int thrown by f, or 12345 if nothing is thrown. A test that expects 0 therefore
// asserts that an int 0 was thrown, not that f returned normally.
int thrownBy(const std::function<void()>& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 12345;
}

}  // namespace

TEST(ExifTagList, EditSequencesGiveOrderAndContents) {
    struct Step {
        char op;  // s set, a setIfAbsent, r replaceIfPresent, d remove
        std::uint16_t tag;
        const char* value;  // ASCII, its NUL included
    };
    // Each case runs its steps on a fresh list. The cases show that set replaces a present tag in
    // place, whether the value grows or shrinks. replaceIfPresent moves a present entry to the end
    // and skips an absent tag. setIfAbsent keeps a present value, and removing an absent tag
    // changes nothing.
    const struct {
        std::vector<Step> steps;
        const char* expected;
    } cases[] = {
        {{{'s', 1, "a"}, {'s', 2, "bb"}, {'s', 3, "c"}}, "1:a 2:bb 3:c "},
        {{{'s', 1, "a"}, {'s', 2, "b"}, {'s', 1, "longer"}}, "1:longer 2:b "},
        {{{'s', 1, "long"}, {'s', 1, "x"}}, "1:x "},
        {{{'s', 1, "a"}, {'a', 1, "z"}, {'a', 2, "y"}}, "1:a 2:y "},
        {{{'s', 1, "a"}, {'s', 2, "b"}, {'r', 1, "q"}, {'r', 7, "n"}}, "2:b 1:q "},
        {{{'s', 1, "a"}, {'s', 2, "b"}, {'s', 3, "c"}, {'d', 2, ""}, {'d', 9, ""}}, "1:a 3:c "},
        {{{'s', 1, "a"}, {'d', 1, ""}, {'s', 1, "b"}}, "1:b "},
    };
    for (const auto& c : cases) {
        ExifTagList list;
        for (const Step& s : c.steps) {
            // The count includes the terminating NUL, so "bb" is stored as 3 bytes.
            std::uint32_t n = std::uint32_t(std::strlen(s.value) + 1);
            switch (s.op) {
            case 's': list.set(s.tag, kAscii, n, s.value); break;
            case 'a': list.setIfAbsent(s.tag, kAscii, n, s.value); break;
            case 'r': list.replaceIfPresent(s.tag, kAscii, n, s.value); break;
            case 'd': list.remove(s.tag); break;
            }
        }
        std::string expected;
        // Each stored value ends in its NUL and listing adds a space, so every space in the
        // expected text becomes NUL plus space.
        for (const char* p = c.expected; *p; ++p) expected += *p == ' ' ? std::string("\0 ", 2) : std::string(1, *p);
        EXPECT_EQ(listing(list), expected) << c.expected;
    }
}

TEST(ExifTagList, RemovingTheOnlyEntryLeavesNoArray) {
    ExifTagList list;
    std::uint16_t v = 5;
    list.set(0x112, kShort, 1, &v);
    EXPECT_EQ(list.shortValue(0x112), 5);
    list.remove(0x112);
    EXPECT_EQ(list.count(), 0);
    // Once the last entry is gone, entries() is null rather than an empty array, and shortValue
    // reports the absent tag as -1.
    EXPECT_EQ(list.entries(), nullptr);
    EXPECT_EQ(list.shortValue(0x112), -1);
}

TEST(ExifTagList, AsciiStringsAreReadAndReplacedByIndex) {
    ExifTagList list;
    // Count 9 covers two NUL-terminated strings, "Ann" at index 0 and "Bert" at index 1;
    // asciiValue gives null past the last string.
    list.set(33432, kAscii, 9, "Ann\0Bert\0");
    EXPECT_STREQ(list.asciiValue(33432, 0), "Ann");
    EXPECT_STREQ(list.asciiValue(33432, 1), "Bert");
    EXPECT_EQ(list.asciiValue(33432, 2), nullptr);
    // Setting index 3 when only two strings exist pads index 2 with an empty string, giving 9 + 1
    // + 3 = 13 bytes.
    list.setAsciiValue(33432, "Cy", 3);
    EXPECT_EQ(bytesOf(*list.find(33432)), std::string("Ann\0Bert\0\0Cy\0", 13));
    // A shorter string at index 0 leaves later strings reachable at their old indexes.
    list.setAsciiValue(33432, "Al", 0);
    EXPECT_STREQ(list.asciiValue(33432, 0), "Al");
    EXPECT_STREQ(list.asciiValue(33432, 3), "Cy");
}

TEST(ExifTagList, ImportReadsTheDirectoryInItsOrderAndChecksTheRow) {
    // Both byte orders must give the same imported values, compared against the host-order arrays.
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        const std::uint16_t iso[2] = {100, 200};
        std::vector<std::uint8_t> isoBytes(4);
        std::memcpy(isoBytes.data(), iso, 4);
        std::uint32_t rational[2] = {1, 60};
        std::vector<std::uint8_t> rationalBytes(8);
        std::memcpy(rationalBytes.data(), rational, 8);
        Directory d({{0x8827, kShort, 2, isoBytes},
                     {0x829A, kRational, 1, rationalBytes},
                     {0x9201, kRational, 1, rationalBytes},
                     {0x10F, kAscii, 6, text("Maker", 6)}},
                    order);
        ExifTagList list;
        // kVariable lets the row's count of 1 accept the directory's count of 2.
        ExifEntry* e = list.importTag(TagDef{0x8827, kShort | TagDef::kVariable, 1, nullptr}, &d.ifd);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->count, 2u);
        EXPECT_EQ(0, std::memcmp(e->data, iso, 4));
        // A fixed row whose count the entry misses.
        EXPECT_EQ(thrownBy([&] { list.importTag(TagDef{0x829A, kRational, 2, nullptr}, &d.ifd); }), -5001);
        // A tag absent from the directory yields null rather than a throw.
        EXPECT_EQ(list.importTag(TagDef{0x111, kLong, 1, nullptr}, &d.ifd), nullptr);
        // With a directory given, asciiValue reads a tag that is not yet in the list.
        EXPECT_STREQ(list.asciiValue(0x10F, 0, &d.ifd), "Maker");
        // importShutterSpeed returns 1 here. The entry then has type SRATIONAL and the same 1/60
        // bytes.
        EXPECT_EQ(list.importShutterSpeed(&d.ifd), 1);
        EXPECT_EQ(list.find(0x9201)->type, kSRational);
        EXPECT_EQ(0, std::memcmp(list.value(0x9201), rational, 8));
    }
}

TEST(ExifTagList, APresentEntryIsKeptWithoutReading) {
    std::uint32_t r[2] = {1, 60};
    std::vector<std::uint8_t> bytes(8);
    std::memcpy(bytes.data(), r, 8);
    Directory d({{0x829A, kRational, 1, bytes}});
    ExifTagList list;
    std::uint32_t mine[2] = {7, 9};
    list.set(0x829A, kRational, 1, mine);
    // The row's count does not match the directory's: reading would throw.
    ExifEntry* e = list.importTag(TagDef{0x829A, kRational, 3, nullptr}, &d.ifd);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(0, std::memcmp(e->data, mine, 8));
    // A row whose type differs from the present entry's type yields null.
    EXPECT_EQ(list.importTag(TagDef{0x829A, kShort, 1, nullptr}, &d.ifd), nullptr);
}

namespace {

// A maker-note block: signature, offset 12, a little-endian IFD of one
// quality text and one SHORT.
std::vector<std::uint8_t> makerNoteBlock(const char* quality) {
    // 50 bytes: a 12-byte head (signature in bytes 0 to 7, IFD offset in byte 8), a 2-byte entry
    // count, two 12-byte entries, a 4-byte zero next link, then the 8 text bytes at 42 (12 + 2 +
    // 24 + 4).
    std::vector<std::uint8_t> b(12 + 2 + 2 * 12 + 4 + 8, 0);
    std::memcpy(b.data(), "QUORIVAN", 8);
    b[8] = 12;
    b[12] = 2;
    std::uint8_t* p = b.data() + 14;
    // Little-endian entries: tag 0x1000, type 2 (ASCII), count 8, value at offset 42 counted from
    // the block start; tag 0x1001, type 3 (SHORT), count 1, value 3 held inline.
    const std::uint8_t e1[12] = {0x00, 0x10, 2, 0, 8, 0, 0, 0, 42, 0, 0, 0};
    const std::uint8_t e2[12] = {0x01, 0x10, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    std::memcpy(p, e1, 12);
    std::memcpy(p + 12, e2, 12);
    // Exactly 8 bytes are copied, so quality must be 7 characters plus its NUL.
    std::memcpy(b.data() + 42, quality, 8);
    return b;
}

}  // namespace

TEST(ExifMakerNote, OnlyThisCamerasBlocksGiveTags) {
    const std::vector<std::uint8_t> good = makerNoteBlock("FINE   ");
    std::vector<std::uint8_t> otherSignature = good;
    otherSignature[0] = 'X';
    // A block gives tags only if it is stored as UNDEFINED, is at least 12 bytes long and carries
    // the signature. In every case the 0x927C entry is removed from the exif list after import.
    const struct {
        const char* name;
        std::uint16_t type;
        std::vector<std::uint8_t> block;
        bool tags;
    } cases[] = {
        {"good", kUndefined, good, true},
        {"another type", kByte, good, false},
        {"11 bytes", kUndefined, std::vector<std::uint8_t>(good.begin(), good.begin() + 11), false},
        {"another signature", kUndefined, otherSignature, false},
    };
    for (const auto& c : cases) {
        ExifEx exif;
        exif.exif.set(0x927C, c.type, std::uint32_t(c.block.size()), c.block.data());
        exif.importMakerNote();
        EXPECT_EQ(exif.exif.find(0x927C), nullptr) << c.name;
        EXPECT_EQ(exif.makerNote.count(), c.tags ? 2 : 0) << c.name;
        if (c.tags) {
            EXPECT_STREQ(exif.makerNote.asciiValue(0x1000, 0), "FINE   ");
            EXPECT_EQ(exif.makerNote.shortValue(0x1001), 3);
            // "FINE   " maps to quality class 2, as in the QualityClasses test.
            EXPECT_EQ(exif.qualityClass(), 2);
        }
    }
}

TEST(ExifMakerNote, ABrokenDirectoryIsASilentFailure) {
    std::vector<std::uint8_t> block = makerNoteBlock("FINE   ");
    block[8] = 200;  // the IFD lies past the block
    // parse reports the broken directory by throwing int 0.
    EXPECT_EQ(thrownBy([&] { MakerNoteReader::parse(block.data(), std::uint32_t(block.size())); }), 0);
}

TEST(ExifResolution, UnitsDefaultsAndLargeValues) {
    const std::uint32_t big = 0x40000000;
    // Results are dots per inch. Unit 2 keeps values and unit 3 multiplies by 2.54, so 100 per cm
    // gives 254; 301/2 = 150.5 rounds to 151. An absent unit or unit 1 throws -5001 unless
    // lenient. Lenient fills a missing axis with 72, but gives 0,0 when nothing is set. A zero
    // numerator gives 72. 4000000000/100 becomes 40000000 × 2.54 = 101600000. For 4000000000/2^30
    // the expected 10 matches rounding to 4 first (4 × 2.54 = 10.16).
    const struct {
        bool x, y;
        std::uint32_t num, den;
        int unit;  // 0: absent
        bool lenient;
        int thrown;
        std::uint32_t rx, ry;
    } cases[] = {
        {true, true, 300, 1, 2, false, 0, 300, 300},
        {true, true, 301, 2, 2, false, 0, 151, 151},
        {true, true, 100, 1, 3, false, 0, 254, 254},
        {true, false, 300, 1, 2, true, 0, 300, 72},
        {false, false, 0, 0, 3, true, 0, 72, 72},
        {false, false, 0, 0, 0, true, 0, 0, 0},
        {true, true, 300, 1, 0, false, -5001, 0, 0},
        {true, true, 300, 1, 1, false, -5001, 0, 0},
        {true, true, 0, 5, 2, false, 0, 72, 72},
        {true, true, 4000000000u, big, 3, false, 0, 10, 10},
        {true, true, 4000000000u, 100, 3, false, 0, 101600000, 101600000},
    };
    for (const auto& c : cases) {
        ExifEx exif;
        std::uint32_t r[2] = {c.num, c.den};
        std::uint16_t unit = std::uint16_t(c.unit);
        if (c.x) exif.ifd0.set(282, kRational, 1, r);
        if (c.y) exif.ifd0.set(283, kRational, 1, r);
        if (c.unit) exif.ifd0.set(296, kShort, 1, &unit);
        ExifEx::Resolution got{0, 0};
        int thrown = 0;
        try {
            got = exif.resolution(c.lenient);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, c.thrown) << c.num << "/" << c.den << " unit " << c.unit;
        if (!c.thrown) {
            EXPECT_EQ(got.x, c.rx) << c.num << "/" << c.den << " unit " << c.unit;
            EXPECT_EQ(got.y, c.ry) << c.num << "/" << c.den << " unit " << c.unit;
        }
    }
    ExifEx exif;
    // setResolution stores values that resolution reads back unchanged without leniency.
    exif.setResolution(350, 200);
    ExifEx::Resolution r = exif.resolution(false);
    EXPECT_EQ(r.x, 350u);
    EXPECT_EQ(r.y, 200u);
}

TEST(ExifMakerNote, ABuiltBlockReadsBack) {
    ExifEx written;
    written.setQuality(1);
    const std::uint16_t zoomSteps[3] = {1, 2, 300};
    written.makerNote.set(0x1200, kShort, 3, zoomSteps);
    const std::int32_t ratio[2] = {-3, 2};
    written.makerNote.set(0x1011, kSRational, 1, ratio);
    written.makerNote.set(0x0010, kAscii, 7, "QV-712");  // odd: padded to even
    written.buildMakerNote("0130");
    const ExifEntry* block = written.exif.find(0x927C);
    ASSERT_NE(block, nullptr);
    // Head, 5 entries, the next link, then 8 + 6 + 8 + 8 value bytes.
    EXPECT_EQ(block->count, 18u + 12 * 5 + 30);

    ExifEx read;
    read.exif.set(0x927C, kUndefined, block->count, block->data);
    read.importMakerNote();
    EXPECT_EQ(read.makerNote.count(), 5);
    for (int i = 0; i < written.makerNote.count(); ++i) {
        const ExifEntry& w = written.makerNote.at(i);
        const ExifEntry* r = read.makerNote.find(w.tag);
        ASSERT_NE(r, nullptr) << w.tag;
        EXPECT_EQ(bytesOf(*r), bytesOf(w)) << w.tag;
    }
    EXPECT_EQ(read.qualityClass(), 1);
    // -3/2 reads back as "-1.5", so the signed rational keeps its sign through the block.
    EXPECT_STREQ(read.makerNoteZoomText(), "-1.5");
    ExifEx empty;
    empty.buildMakerNote("0130");
    // With no maker-note tags, buildMakerNote adds no 0x927C entry.
    EXPECT_EQ(empty.exif.count(), 0);
}
