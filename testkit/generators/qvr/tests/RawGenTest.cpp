// The raw-file generator against the file format, byte by byte: the library's
// tests trust these files, so the generator is checked on its own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "QvrBuilder.h"

namespace {

using testkit::QvrBuilder;
using Bytes = std::vector<std::uint8_t>;

// Assembles four bytes, most significant first; bytes 00 00 00 94 give 148.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
// Copies n raw bytes from offset at, so the text needs no terminating NUL.
std::string text(const Bytes& b, std::size_t at, std::size_t n) { return std::string(b.begin() + at, b.begin() + at + n); }

// Builds a two-set description and checks the long header's offsets: the magic is at 0, the model
// is NUL-terminated text at 28, 32-bit fields run from 64 to 80, and the section pointers are at
// 84 onward. Set 2's pointers sit 28 bytes after set 1's (92→120, 100→128, 104→132).
TEST(RawGen, LongHeaderPointsAtEverySection) {
    QvrBuilder qvr = QvrBuilder::fromDescription(R"(
        model = "Test Body"
        word60 = 0x1234
        words64 = 1 2 3 4 0xA0B0C0D0
        [planeset 1]
        width = 4
        height = 2
        tag 0x9540 = u16 1 2 3 4
        [planeset 2]
        width = 2
        height = 2
        samples = constant 7
    )");
    const Bytes& f = qvr.bytes();
    EXPECT_EQ("QUORIVANCCD-RAW 0201KV712502", text(f, 0, 28));
    EXPECT_EQ("Test Body", std::string(reinterpret_cast<const char*>(&f[28])));
    // word60 = 0x1234 is stored big-endian, so byte 60 holds the high byte 0x12.
    EXPECT_EQ(0x12, f[60]);
    // words64 fills consecutive 32-bit fields at 64, 68, 72, 76 and 80, so the fifth value lands
    // at 80.
    EXPECT_EQ(0xA0B0C0D0u, be32(f, 80));

    const std::uint32_t jpegAt = be32(f, 84), jpegLength = be32(f, 88);
    EXPECT_EQ(148u, jpegAt);
    EXPECT_EQ(Bytes(qvr.jpeg()), Bytes(f.begin() + jpegAt, f.begin() + jpegAt + jpegLength));
    EXPECT_EQ(0xFFD8, be16(f, jpegAt));

    // Records: u32 count, then tag, size, data; the size and pattern records come first.
    const std::uint32_t records = be32(f, 92);
    // Three records: the size record, the pattern record and the given tag 0x9540.
    EXPECT_EQ(3u, be32(f, records));
    EXPECT_EQ(0x100, be16(f, records + 4));
    EXPECT_EQ(4, be16(f, records + 6));
    EXPECT_EQ(2, be16(f, records + 8));  // height, then width
    EXPECT_EQ(4, be16(f, records + 10));
    EXPECT_EQ(0x130, be16(f, records + 12));
    // The pattern record is read as one 32-bit value starting 4 bytes after its tag.
    EXPECT_EQ(0x80818283u, be32(f, records + 16));
    EXPECT_EQ(0x9540, be16(f, records + 20));
    // The records length at 96 is 32 bytes: the count (4), size (4 + 4), pattern (4 + 4) and tag
    // 0x9540 (4 + 8 for four u16 values).
    EXPECT_EQ(records + 4 + 8 + 8 + 12, records + be32(f, 96));

    // Plane set 2 announces itself with tag 0x1010 = 1.
    const std::uint32_t records2 = be32(f, 120);
    EXPECT_EQ(3u, be32(f, records2));
    EXPECT_EQ(0x1010, be16(f, records2 + 20));
    EXPECT_EQ(1u, be32(f, records2 + 24));

    // Samples little-endian, row after row.
    const std::uint32_t data1 = be32(f, 100);
    // 4 × 2 samples at 2 bytes each give 16 bytes.
    EXPECT_EQ(16u, be32(f, 104));
    const std::vector<std::uint16_t> s1 = qvr.samples(1);
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(s1[i], f[data1 + 2 * i] | f[data1 + 2 * i + 1] << 8);
    const std::uint32_t data2 = be32(f, 128);
    EXPECT_EQ(8u, be32(f, 132));
    EXPECT_EQ(7, f[data2]);
    // 2 × 2 samples give 8 bytes, and set 2's data ends the file; byte data2 is the low byte of
    // constant 7.
    EXPECT_EQ(data2 + 8, f.size());
}

// With version 0200 the header is 108 bytes, so the JPEG follows at 108 instead of 148.
TEST(RawGen, ShortHeaderEndsAtByte108) {
    QvrBuilder qvr = QvrBuilder::fromDescription("version = 0200\n");
    const Bytes& f = qvr.bytes();
    EXPECT_EQ(108u, be32(f, 84));
    EXPECT_EQ(0xFFD8, be16(f, 108));
    // EXPECT_THROW covers both the parse and the build, so it does not matter which step refuses
    // bzip2 under version 0200.
    EXPECT_THROW(QvrBuilder::fromDescription("version = 0200\n[planeset 1]\nencoding = bzip2\n").bytes(),
                 std::runtime_error);
}

TEST(RawGen, BlockLayoutsPlaceEachBlockWhereTheFormatSays) {
    // 8 x 4 samples = 64 bytes in blocks of 16.
    const std::string base = "[planeset 1]\nwidth = 8\nheight = 4\nsamples = random 5\nblock = 16\n";
    QvrBuilder plain = QvrBuilder::fromDescription(base);
    const Bytes& p = plain.bytes();
    // Takes the unblocked section, 64 bytes, as the reference copy of each 16-byte block.
    const Bytes section(p.begin() + be32(p, 100), p.begin() + be32(p, 100) + 64);

    QvrBuilder strided = QvrBuilder::fromDescription(base + "layout = strided\nstride = 24\ngap_fill = 0xEE\n");
    const Bytes& s = strided.bytes();
    const std::uint32_t sAt = be32(s, 100);
    EXPECT_EQ(64u, be32(s, 104));
    // Byte 104 still holds the 64 sample bytes; 112 holds the block size and 116 the stride.
    EXPECT_EQ(16u, be32(s, 112));
    EXPECT_EQ(24u, be32(s, 116));
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(Bytes(section.begin() + 16 * k, section.begin() + 16 * k + 16),
                  Bytes(s.begin() + sAt + 24 * k, s.begin() + sAt + 24 * k + 16));
        if (k < 3) {
            // Only the first gap byte after each block but the last is checked for the fill value.
            EXPECT_EQ(0xEE, s[sAt + 24 * k + 16]);
        }
    }

    // Two strips of 32 bytes: blocks 0 and 2 in the first, 1 and 3 in the second.
    QvrBuilder interleaved = QvrBuilder::fromDescription(base + "layout = interleaved\nstride = 32\n");
    const Bytes& n = interleaved.bytes();
    const std::uint32_t nAt = be32(n, 100);
    // Block k goes to strip k % 2 at 32 bytes per strip, slot k / 2 inside it; block 2 goes to
    // strip 0, slot 1, which is offset 16.
    const unsigned where[4] = {0, 32, 16, 48};
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(Bytes(section.begin() + 16 * k, section.begin() + 16 * k + 16),
                  Bytes(n.begin() + nAt + where[k], n.begin() + nAt + where[k] + 16));
    }

    // A strided section followed by too little room reads as interleaved: refused.
    EXPECT_THROW(QvrBuilder::fromDescription(base + "layout = interleaved\nstride = 16\n").bytes(), std::runtime_error);

    // Plane set 2 paired with set 1: its 8-byte blocks sit in set 1's gaps.
    QvrBuilder paired = QvrBuilder::fromDescription(
        base + "layout = strided\nstride = 24\n[planeset 2]\nwidth = 4\nheight = 4\nsamples = random 6\n"
               "layout = paired\nblock = 8\nstride = 24\n");
    const Bytes& q = paired.bytes();
    const std::uint32_t q1 = be32(q, 100), q2 = be32(q, 128);
    // Set 2 starts right after set 1's first 16-byte block, inside its 8-byte gap.
    EXPECT_EQ(q1 + 16, q2);
    EXPECT_EQ(8u, be32(q, 140));
    EXPECT_EQ(24u, be32(q, 144));
    Bytes set2;
    // Rebuilds set 2's section as little-endian bytes for comparison.
    for (std::uint16_t v : paired.samples(2)) set2.push_back(std::uint8_t(v)), set2.push_back(std::uint8_t(v >> 8));
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(Bytes(section.begin() + 16 * k, section.begin() + 16 * k + 16),
                  Bytes(q.begin() + q1 + 24 * k, q.begin() + q1 + 24 * k + 16));
        EXPECT_EQ(Bytes(set2.begin() + 8 * k, set2.begin() + 8 * k + 8),
                  Bytes(q.begin() + q2 + 24 * k, q.begin() + q2 + 24 * k + 8));
    }
    // Each stride must hold a 16-byte block plus an 8-byte block, which is 24 bytes, so a stride
    // of 20 is refused.
    EXPECT_THROW(QvrBuilder::fromDescription(base + "layout = strided\nstride = 20\n[planeset 2]\nlayout = paired\n"
                                             "block = 8\nstride = 20\n").bytes(),
                 std::runtime_error) << "the blocks do not fit in one stride";
}

TEST(RawGen, CompressedSectionCarriesItsSizeAndBrokenVariantsApply) {
    QvrBuilder qvr = QvrBuilder::fromDescription(
        "[planeset 1]\nwidth = 10\nheight = 3\nencoding = bzip2\n[broken]\njpeg_length = 0xFFFFFFF0\npoke 20 = 41 42\n");
    const Bytes& f = qvr.bytes();
    const std::uint32_t at = be32(f, 100);
    EXPECT_EQ(1u, be32(f, 108));
    // 10 × 3 samples give 60 uncompressed bytes, stored before the bzip2 stream with its "BZh"
    // start.
    EXPECT_EQ(60u, be32(f, at));
    EXPECT_EQ("BZh", text(f, at + 4, 3));
    EXPECT_EQ(at + be32(f, 104), f.size());
    EXPECT_EQ(0xFFFFFFF0u, be32(f, 88));
    // The poked bytes 0x41 0x42 replace the magic's "KV" at bytes 20 and 21.
    EXPECT_EQ("AB712502", text(f, 20, 8));

    QvrBuilder cut = QvrBuilder::fromDescription("[planeset 1]\nencoding = bzip2\nsection_bytes = 3\n[broken]\ntruncate = 200\n");
    // Truncation leaves exactly the given length.
    EXPECT_EQ(200u, cut.bytes().size());
}

TEST(RawGen, DescriptionErrorsNameTheLine) {
    const char* bad[] = {
        "version = 0201\ncolour = red\n",
        "[planeset 3]\n",
        "[planeset 1]\nwidth = 70000\n",
        "[planeset 1]\ntag 0x100 = 1 2\n",
        "[jpeg]\nexif 0x8827 = float 1\n",
        "[broken]\nno_such_word = 1\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            testkit::parseQvrDescription(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // rfind with position 0 matches only at the start, so this checks that the message
            // begins with "line ".
            EXPECT_EQ(0, std::string(e.what()).rfind("line ", 0)) << e.what();
        }
    }
}

TEST(RawGen, SampleDescriptionsBuild) {
    for (const char* name : {"two-plane-sets.qvrd"}) {
        // QVR_RAWGEN_SAMPLES is the folder given at compile time; a missing file stops the test
        // through ASSERT_TRUE.
        std::ifstream in(std::string(QVR_RAWGEN_SAMPLES) + "/" + name);
        ASSERT_TRUE(in) << name;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Calling bytes() makes sure building also succeeds, not just parsing.
        EXPECT_NO_THROW(QvrBuilder::fromDescription(text).bytes()) << name;
    }
}

}  // namespace
