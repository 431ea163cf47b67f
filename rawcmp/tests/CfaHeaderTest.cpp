// The CFA header records as the library writes them: carried byte for byte,
// duplicates collapsed, and the class-1 rewrite of seven records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmpSupport.h"
#include "QvrHeader.h"

namespace {

using namespace cmptest;
using namespace rawdev;
using testkit::QvrBuilder;

// One CFA header record as stored: a tag and its data bytes. Two records are equal when both their
// tag and their data match.
struct Record {
    std::uint16_t tag;
    Bytes data;
    bool operator==(const Record& o) const { return tag == o.tag && data == o.data; }
};

struct Section {
    std::uint32_t count = 0;
    std::vector<Record> records;
    Bytes bytes;  // the whole section as declared
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
    os << std::hex << "0x" << r.tag << ":";
    for (std::uint8_t b : r.data) os << ' ' << unsigned(b);
    return os << std::dec;
}

// The records offset and length words locate the section. It starts with a big-endian record
// count, and each record is a 16-bit tag, a 16-bit size and that many bytes. For example, a record
// of size 2 advances 6 bytes. bytes keeps the whole declared length, including any unused tail.
Section readSection(const Bytes& file, int part) {
    Section s;
    const std::uint32_t offset = word(file, part == 1 ? kWordRecords1Offset : kWordRecords2Offset);
    const std::uint32_t length = word(file, part == 1 ? kWordRecords1Length : kWordRecords2Length);
    s.bytes.assign(file.begin() + offset, file.begin() + offset + length);
    s.count = be32(file, offset);
    std::size_t at = offset + 4;
    for (std::uint32_t i = 0; i < s.count; ++i) {
        Record r{be16(file, at), {}};
        const std::uint16_t size = be16(file, at + 2);
        r.data.assign(file.begin() + at + 4, file.begin() + at + 4 + size);
        s.records.push_back(r);
        at += 4u + size;
    }
    return s;
}

// Makes count zeroed big-endian 16-bit words and sets the listed ones: {{1, 45}} with a count of 2
// gives 00 00 00 2D.
Bytes words16(std::initializer_list<std::pair<unsigned, std::uint16_t>> set, unsigned count) {
    Bytes b(2 * count, 0);
    for (const auto& [i, v] : set) {
        b[2 * i] = static_cast<std::uint8_t>(v >> 8);
        b[2 * i + 1] = static_cast<std::uint8_t>(v);
    }
    return b;
}

// The seven records of camera class 1 as the rewrite leaves them.
std::vector<Record> class1Records() {
    // The data sizes total 8+32+4+28+28+56+40 = 196, which
    // FirstCameraClassGainsTheSevenRecordsInTableOrder checks along with 7 record headers of 4
    // bytes.
    return {
        {0x0122, Bytes(8, 0)},
        {0x9300, words16({{0, 1}, {1, 45}, {2, 1}, {3, 1}}, 16)},
        {0x9500, Bytes(4, 0)},
        {0x9510, words16({{8, 1}}, 14)},
        {0x9520, words16({{8, 1}}, 14)},
        {0x9521, words16({{14, 1}, {15, 1}, {17, 1}}, 28)},
        {0x9530, words16({{6, 1}, {7, 1}}, 20)},
    };
}

class CfaHeader : public CmpTest {
protected:
    // Fails the test unless compression returns 0, and gives the output file's bytes.
    Bytes compressed(QvrBuilder& b) {
        const Compression c = compressBytes(cmp, dir, b.bytes());
        EXPECT_EQ(0, c.result);
        return c.out;
    }
};

// Records of every kind the codec knows, and some it does not.
const char kRecords[] = R"(
tag 0x1800 = u32 0x12345678
tag 0x2f00 = fill 260 0x5a
tag 0x9300 = fill 32 0xff
tag 0x0122 = u16 1 2 3 4
tag 0x9521 = fill 56 0x11
tag 0x7777 = text "kept as it is"
)";

// No camera line is given, so neither part gets the class-1 rewrite and both sections must come
// out unchanged.
TEST_F(CfaHeader, OtherCamerasKeepTheirRecordsByteForByte) {
    QvrBuilder b = QvrBuilder::fromDescription(std::string("[planeset 1]\nwidth = 64\nheight = 16\npattern = 0x12345678\n") +
                                               kRecords + "[planeset 2]\nwidth = 64\nheight = 16\n" + kRecords);
    const Bytes o = compressed(b);
    for (int part : {1, 2}) EXPECT_EQ(readSection(b.bytes(), part).bytes, readSection(o, part).bytes) << "part " << part;
}

// The source has none of the seven tags, so they follow the source's own records. The size word
// before the compressed data is the sample count times 2, read big-endian.
TEST_F(CfaHeader, FirstCameraClassGainsTheSevenRecordsInTableOrder) {
    QvrBuilder b = QvrBuilder::fromDescription(
        "camera = KV712101\n[planeset 1]\nwidth = 64\nheight = 16\ntag 0x7777 = u8 9\n");
    const Bytes o = compressed(b);
    const Section source = readSection(b.bytes(), 1), out = readSection(o, 1);
    std::vector<Record> expected = source.records;
    for (const Record& r : class1Records()) expected.push_back(r);
    EXPECT_EQ(expected, out.records);
    EXPECT_EQ(source.count + 7, out.count);
    EXPECT_EQ(source.bytes.size() + 196 + 7 * 4, out.bytes.size());
    EXPECT_EQ(b.samples(1).size() * 2, be32(o, word(o, kWordData1Offset))) << "a big-endian size word";
}

// Tags already present are rewritten in place and only the missing ones are appended. Part 2's
// known pattern stays as it is. The expected length is 4 for the count plus 4 and the data for
// each record.
TEST_F(CfaHeader, FirstCameraClassRewritesThePresentRecords) {
    const std::string set = std::string("width = 64\nheight = 16\npattern = 0x12345678\n") + kRecords;
    QvrBuilder b = QvrBuilder::fromDescription("camera = KV712101\n[planeset 1]\n" + set + "[planeset 2]\n" + set +
                                               "pattern = 0x01020100\n");
    const Bytes o = compressed(b);
    for (int part : {1, 2}) {
        SCOPED_TRACE("part " + std::to_string(part));
        std::vector<Record> expected;
        for (Record r : readSection(b.bytes(), part).records) {
            // An unknown pattern becomes the first one; 0x1800 keeps its low 16 bits.
            if (r.tag == 0x0130 && part == 1) r.data = {0x00, 0x01, 0x02, 0x01};
            if (r.tag == 0x1800) r.data = {0, 0, 0x56, 0x78};
            for (const Record& fixed : class1Records())
                if (fixed.tag == r.tag) r.data = fixed.data;
            expected.push_back(r);
        }
        for (const Record& fixed : class1Records()) {
            bool present = false;
            for (const Record& r : expected) present = present || r.tag == fixed.tag;
            if (!present) expected.push_back(fixed);
        }
        const Section out = readSection(o, part);
        EXPECT_EQ(expected, out.records);
        std::uint32_t length = 4;
        for (const Record& r : expected) length += 4 + static_cast<std::uint32_t>(r.data.size());
        EXPECT_EQ(length, out.bytes.size());
    }
}

// The later 0x7777 value takes the first one's position. The section keeps its declared length, so
// the 6 bytes of the dropped record (4 of header, 2 of data) are left as zeros, and the plane
// still decodes.
TEST_F(CfaHeader, RepeatedTagKeepsTheLaterRecord) {
    QvrBuilder b = QvrBuilder::fromDescription(
        "[planeset 1]\nwidth = 64\nheight = 16\ntag 0x7777 = u16 1\ntag 0x5555 = u8 3\ntag 0x7777 = u16 2\n");
    const Bytes o = compressed(b);
    const Section source = readSection(b.bytes(), 1), out = readSection(o, 1);
    EXPECT_EQ(source.count - 1, out.count);
    ASSERT_EQ(source.count - 1, out.records.size());
    EXPECT_EQ((Record{0x7777, {0, 2}}), out.records[out.records.size() - 2]) << "in the first one's place";
    EXPECT_EQ((Record{0x5555, {3}}), out.records.back());
    EXPECT_EQ(source.bytes.size(), out.bytes.size()) << "the declared length stays";
    EXPECT_EQ(Bytes(6, 0), Bytes(out.bytes.end() - 6, out.bytes.end())) << "the bytes left over are zero";
    EXPECT_EQ(b.samples(1), loadPlane(o, 1));
}

// A 40-byte record cannot fit a declared section of 30 bytes, so compression returns -1 and leaves
// no output file.
TEST_F(CfaHeader, RecordsPastTheirSectionFailTheCompression) {
    QvrBuilder b = QvrBuilder::fromDescription("[planeset 1]\nwidth = 64\nheight = 16\ntag 0x7777 = fill 40 1\n"
                                               "[broken]\nrecords1_length = 30\n");
    const Compression c = compressBytes(cmp, dir, b.bytes());
    EXPECT_EQ(-1, c.result);
    EXPECT_FALSE(fileExists(c.outPath));
}

}  // namespace
