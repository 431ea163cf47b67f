// Faults the fuzz target of the compression library found, each with the
// smallest input that shows it.
#include <gtest/gtest.h>

#include "CmpSupport.h"
#include "QvrHeader.h"

namespace {

using namespace cmptest;
using testkit::QvrBuilder;

class FuzzFindings : public CmpTest {};

// A later empty record of a tag replaced the earlier record's data: the size
// record 0x100 followed by an empty 0x100 came out empty, and the written file
// had no plane size, where the development library reads the source's planes
// (it skips empty records).
TEST_F(FuzzFindings, EmptyRepeatedRecordKeepsTheEarlierData) {
    QvrBuilder b = QvrBuilder::fromDescription(
        "[planeset 1]\nauto_tags = no\nwidth = 64\nheight = 16\n"
        "tag 0x0100 = u16 16 64\ntag 0x0130 = u32 0x80818283\ntag 0x0100 = fill 0 0\n");
    ASSERT_FALSE(loadPlane(b.bytes(), 1).empty());
    for (std::int32_t compress : {1, 0}) {
        SCOPED_TRACE(compress);
        const Compression c = compressBytes(cmp, dir, b.bytes(), compress);
        ASSERT_EQ(0, c.result);
        EXPECT_EQ(loadPlane(b.bytes(), 1), loadPlane(c.out, 1));
    }
}

// The size a compression into a buffer reports for a source whose CFA data
// section is empty but has a chunk length and step: the block count minus one
// wrapped around, and the client was told of megabytes in its small buffer.
TEST_F(FuzzFindings, EmptyChunkedSectionReportsTheBytesWritten) {
    QvrBuilder b = QvrBuilder::fromDescription("[broken]\ndata1_length = 0\nblock1 = 4063232\nstride1 = 2048\n");
    const Compression file = compressBytes(cmp, dir, b.bytes(), 0);
    ASSERT_EQ(0, file.result);

    Bytes source = b.bytes();
    qvrcmp::QvrHandle h{qvrcmp::kSourceMemory, static_cast<std::int32_t>(source.size()), source.data()};
    Bytes buffer(source.size() + 4096, 0xEE);
    Output o(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    const qvrcmp::CompressSettings settings{9, 0};
    ASSERT_EQ(0, cmp.compress(&h, 0, &settings, &o.record, nullptr));
    EXPECT_EQ(static_cast<std::int32_t>(file.out.size()), o.size);
    ASSERT_LE(static_cast<std::size_t>(o.size), buffer.size());
    EXPECT_EQ(file.out, Bytes(buffer.begin(), buffer.begin() + o.size));
}

// A section whose blocks all lie at the same place (stride 0, block shorter
// than the section) was read by reading that block again and again: a file
// of 2 KB declaring a section of 1 GB kept the compressor busy for minutes.
TEST_F(FuzzFindings, SectionLongerThanTheFileIsRefused) {
    QvrBuilder b = QvrBuilder::fromDescription("[broken]\ndata1_length = 0x1000000\nblock1 = 64\nstride1 = 0\n");
    for (std::int32_t compress : {1, 0}) {
        const Compression c = compressBytes(cmp, dir, b.bytes(), compress);
        EXPECT_EQ(-15, c.result) << compress;
        EXPECT_TRUE(c.out.empty());
    }
}

// The CFA header section is written out at the length the source's header
// declares: a file of 3 KB declaring 64 MB (or up to 2 GB) made an output of
// that size, zero-filled.
TEST_F(FuzzFindings, RecordSectionLongerThanTheFileIsRefused) {
    QvrBuilder b = QvrBuilder::fromDescription(
        "[planeset 1]\nwidth = 64\nheight = 16\n[broken]\nrecords1_length = 0x4000000\n");
    const Compression c = compressBytes(cmp, dir, b.bytes(), 1);
    EXPECT_EQ(-15, c.result);
    EXPECT_TRUE(c.out.empty());
}

// A CFA header section declared shorter than its counted records was cut at
// the declared length: the copy lost the plane size records that the
// development library reads from the source, and plane set 1 no longer loaded.
TEST_F(FuzzFindings, RecordsCountedPastTheSectionLengthAreRefused) {
    QvrBuilder b = QvrBuilder::fromDescription("[planeset 1]\nwidth = 64\nheight = 16\n[broken]\nrecords1_length = 4\n");
    ASSERT_FALSE(loadPlane(b.bytes(), 1).empty());
    for (std::int32_t compress : {1, 0}) {
        const Compression c = compressBytes(cmp, dir, b.bytes(), compress);
        EXPECT_EQ(-1, c.result) << compress;
        EXPECT_TRUE(c.out.empty());
    }
}

// A plain CFA data section that does not hold exactly the plane the records
// describe (the development library reads it with zero rows added or bytes
// dropped) was compressed with the section's length as its size word, which
// the library refused, and the written file no longer loaded.  The library
// fills the rows from a compressed section as from a plain one: such a
// section is compressed like any other and loads to the same samples.
TEST_F(FuzzFindings, PlainSectionOfAnotherLengthIsCompressedAndLoadsTheSame) {
    const struct {
        const char* name;
        const char* description;
    } cases[] = {
        {"short", "[planeset 1]\nwidth = 64\nheight = 16\nsection_bytes = 1000\n"},
        {"long", "[planeset 1]\nwidth = 64\nheight = 16\ntag 0x0100 = u16 8 64\n"},
        {"length word", "[planeset 1]\nwidth = 64\nheight = 16\n[broken]\ndata1_length = 1031\n"},
        {"strided", "[planeset 1]\nwidth = 64\nheight = 16\nlayout = strided\nblock = 512\nstride = 640\n"
                    "section_bytes = 1500\n"},
        {"second set", "[planeset 1]\nwidth = 64\nheight = 16\n[planeset 2]\nwidth = 64\nheight = 16\n"
                       "section_bytes = 1500\n"},
        {"first of two", "[planeset 1]\nwidth = 64\nheight = 16\nsection_bytes = 1800\n[planeset 2]\nwidth = 32\n"
                         "height = 8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes source = QvrBuilder::fromDescription(c.description).bytes();
        const bool two = word(source, rawdev::kWordRecords2Offset) != 0;
        const Compression out = compressBytes(cmp, dir, source, 1);
        ASSERT_EQ(0, out.result);
        for (int part = 1; part <= (two ? 2 : 1); ++part) {
            SCOPED_TRACE(part);
            const auto plane = loadPlane(source, part);
            ASSERT_FALSE(plane.empty());
            EXPECT_EQ(plane, loadPlane(out.out, part));
            const unsigned offset = part == 1 ? rawdev::kWordData1Offset : rawdev::kWordData2Offset;
            EXPECT_EQ(1u, word(out.out, offset + 2)) << "compressed";
            const std::size_t at = word(out.out, offset);
            ASSERT_LE(at + 7, out.out.size());
            EXPECT_EQ(word(source, offset + 1), be32(out.out, at)) << "the size word is the section's length";
            EXPECT_EQ(0, std::memcmp(out.out.data() + at + 4, "BZh", 3));
        }
    }
}

}  // namespace
