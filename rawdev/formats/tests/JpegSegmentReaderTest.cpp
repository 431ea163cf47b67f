// The JPEG segment walk on hand-made marker sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "JpegSegmentReader.h"
#include "SampleStructure.h"

using namespace rawdev;

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the sample TIFF structure in the given byte order into a memory stream and copies it out
// as bytes. When `make` is given, its first eight bytes overwrite the first occurrence of the
// eight-byte maker string, so a second Exif block can be told apart from the first by the make it
// reports. `make` must point at eight or more bytes.
Bytes sampleTiff(std::uint16_t order, const char* make = nullptr) {
    MemoryStream mem;
    mem.allocate(8192);
    EXPECT_EQ(sample::write(mem, order), kStatusOk);
    Bytes b(mem.data(), mem.data() + mem.size());
    if (make) {  // overwrite "Quorivan" in place
        const char* maker = "Quorivan";
        auto it = std::search(b.begin(), b.end(), maker, maker + 8);
        std::memcpy(&*it, make, 8);
    }
    return b;
}

// Builds a JPEG byte sequence one marker at a time, starting with the SOI bytes FF D8. Each call
// appends and returns the builder, so calls chain. A segment is FF, the marker byte, a big-endian
// length that counts its own two bytes but not the marker, then the payload.
struct Jpeg {
    Bytes b{0xFF, 0xD8};
    Jpeg& raw(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); return *this; }
    Jpeg& segment(unsigned marker, const Bytes& payload, int length = -1) {
        // A non-negative `length` replaces the computed length, so tests can declare lengths the
        // payload does not match. Example: a 3-byte payload gives n = 5, written as 00 05.
        const unsigned n = length >= 0 ? unsigned(length) : unsigned(payload.size() + 2);
        raw({0xFF, std::uint8_t(marker), std::uint8_t(n >> 8), std::uint8_t(n)});
        return raw(payload);
    }
    Jpeg& app1(const std::string& id, const Bytes& body) {
        Bytes p(id.begin(), id.end());
        p.insert(p.end(), body.begin(), body.end());
        return segment(0xE1, p);
    }
    // The identifier is "Exif" plus two NUL bytes. Building the string with an explicit length of
    // 6 keeps both NULs, which a plain literal would cut off.
    Jpeg& exif(const Bytes& tiff) { return app1(std::string("Exif\0\0", 6), tiff); }
    // The first byte carries precision in its high nibble and table number in its low nibble. The
    // 64 entries run 1..64, so entry 63 holds 64.
    Jpeg& dqt(unsigned id) {
        Bytes p{std::uint8_t(id)};
        for (int i = 0; i < 64; ++i) p.push_back(std::uint8_t(i + 1));
        return segment(0xDB, p);
    }
    // The payload is precision 8, height 00 06 = 6 and width 00 0A = 10, then the component count.
    // Each component takes three bytes: id, sampling with horizontal in the high nibble and
    // vertical in the low nibble, and quant table.
    Jpeg& sof(unsigned marker, const Bytes& comps) {  // comps: id, sampling, table per component
        Bytes p{8, 0, 6, 0, 10, std::uint8_t(comps.size() / 3)};
        p.insert(p.end(), comps.begin(), comps.end());
        return segment(marker, p);
    }
    // The first byte is class in the high nibble and destination in the low nibble. All `symbols`
    // codes are counted at length 2 (slot 1 of the sixteen counts), followed by symbols 0..n-1, so
    // the payload is 17 + symbols bytes.
    Jpeg& dht(unsigned id, unsigned symbols) {
        Bytes p{std::uint8_t(id)};
        for (int i = 0; i < 16; ++i) p.push_back(i == 1 ? std::uint8_t(symbols) : 0);
        for (unsigned i = 0; i < symbols; ++i) p.push_back(std::uint8_t(i));
        return segment(0xC4, p);
    }
    Jpeg& app2(const Bytes& payload) { return segment(0xE2, payload); }
    Jpeg& sos() {
        // Three components with selectors 1, 2 and 3 and table bytes 00, 11 and 11, spectral range
        // 0..63, approximation 0. The scan data holds a stuffed FF 00 and ends with EOI FF D9.
        segment(0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
        return raw({0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9});
    }
    // The usual tables and frame header: 3 components, tables 0 and 1.
    Jpeg& tables() {
        // Component 1 is sampled 2x1 with quant table 0, and components 2 and 3 are 1x1 with table
        // 1. One class-0 Huffman table has 2 symbols, and one class-1 table with id 0 has 3
        // symbols.
        return dqt(0).dqt(1).sof(0xC0, {1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1}).dht(0x00, 2).dht(0x10, 3);
    }
};

// The fixture copies the bytes so the memory stream attached to them stays valid as long as the
// object does. `mem` is declared before `reader`, so the reader gets a constructed stream, and
// parsing runs once, in the constructor.
struct Parsed {
    Bytes bytes;
    MemoryStream mem;
    JpegSegmentReader reader{&mem};
    Status status;
    explicit Parsed(const Bytes& b) : bytes(b) {
        mem.attach(bytes.data(), std::uint32_t(bytes.size()));
        status = reader.parse();
    }
};

// Reads the Make tag (271) of IFD0 into a zeroed 9-byte buffer, so an eight-character value is
// still NUL-terminated. Answers "" when there is no IFD0 or the value cannot be read.
std::string make(const JpegSegmentReader& r) {
    char buf[9] = {};
    if (!r.ifd0() || r.ifd0()->getValue(271, buf) != kStatusOk) return "";
    return buf;
}

TEST(JpegSegmentReaderTest, LoadsExifFrameTablesAndApp2) {
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        const Bytes tiff = sampleTiff(order);
        Jpeg j;
        // The APP2 comes first and is followed by two Exif APP1s, the second with a replaced make.
        // After the tables, a DRI (DD) segment with interval 4 and a second APP2 precede SOS.
        j.app2({'I', 'C', 'C'}).exif(tiff).exif(sampleTiff(order, "Secondxx")).tables();
        j.segment(0xDD, {0, 4}).app2({1, 2, 3, 4, 5}).sos();
        Parsed p(j.b);
        ASSERT_EQ(p.status, kStatusOk);
        const JpegHeaderParser& h = p.reader.headerParser();
        EXPECT_EQ(p.mem.tell(), h.sosPosition());  // just after the SOS marker
        // The byte just before sosPosition is the second byte of the SOS marker.
        EXPECT_EQ(p.bytes[h.sosPosition() - 1], 0xDA);
        EXPECT_EQ(make(p.reader), "Quorivan");  // the second Exif segment is skipped
        ASSERT_TRUE(p.reader.hasExif());
        EXPECT_EQ(p.reader.exifTiffStream()->fileOrder(), order);
        EXPECT_NE(p.reader.exifIfd(), nullptr);
        EXPECT_NE(p.reader.gps(), nullptr);
        // The TIFF header starts at 2 (SOI) + 4 (APP2 marker and length) + 3 (its payload) + 4
        // (APP1 marker and length) + 6 (Exif identifier) = 19.
        EXPECT_EQ(p.reader.exifView()->base(), 2u + 4 + 3 + 4 + 6);

        EXPECT_EQ(h.frameHeight(), 6);
        EXPECT_EQ(h.frameWidth(), 10);
        ASSERT_EQ(h.componentCount(), 3);
        EXPECT_EQ(h.component(0).hSampling, 2);
        EXPECT_EQ(h.component(0).vSampling, 1);
        EXPECT_EQ(h.component(2).quantTable, 1);
        EXPECT_EQ(h.maxHSampling(), 2);
        EXPECT_EQ(h.maxVSampling(), 1);
        ASSERT_NE(h.quantTable(1), nullptr);
        EXPECT_EQ(h.quantTable(1)[63], 64);
        // Only quant tables 0 and 1 were defined.
        EXPECT_EQ(h.quantTable(2), nullptr);
        ASSERT_NE(h.huffmanTable(1, 0), nullptr);
        EXPECT_EQ(h.huffmanTable(1, 0)->symbolCount, 3);
        // The single class-1 table has id 0, so id 1 has none.
        EXPECT_EQ(h.huffmanTable(1, 1), nullptr);
        EXPECT_EQ(h.restartInterval(), 4);

        ASSERT_EQ(p.reader.app2Count(), 2);
        // The first APP2 payload starts at 6, after SOI, marker and length. Its recorded length of
        // 3 counts the payload only.
        EXPECT_EQ(p.reader.app2Segment(0).offset, 6u);
        EXPECT_EQ(p.reader.app2Segment(0).length, 3u);
        const App2Segment& last = p.reader.app2Segment(1);
        EXPECT_EQ(last.length, 5u);
        // Offset plus 4 is the fifth payload byte of the last APP2, whose value is 5.
        EXPECT_EQ(p.bytes[last.offset + 4], 5);
    }
}

TEST(JpegSegmentReaderTest, SkipsForeignApp1AndFillBytes) {
    const Bytes tiff = sampleTiff(kOrderIntel);
    Jpeg j;
    // An APP1 whose identifier is not the Exif one is passed over.
    j.app1("http://ns.adobe.com/xap/1.0/", {'<', 'x', '/', '>'});
    j.segment(0xE1, {'E', 'x', 'i', 'f', 0, 0}, 8);  // length 8: skipped unread
    // The three FF bytes before the Exif APP1 and the one after it are fill bytes between markers.
    j.raw({0xFF, 0xFF, 0xFF}).exif(tiff).raw({0xFF}).tables().sos();
    Parsed p(j.b);
    ASSERT_EQ(p.status, kStatusOk);
    EXPECT_EQ(make(p.reader), "Quorivan");
}

TEST(JpegSegmentReaderTest, ExifViewEndsWithItsSegment) {
    // The APP1 segment holds only the first 40 bytes of the TIFF structure; the
    // rest follows in another segment and must not be read as Exif.
    const Bytes tiff = sampleTiff(kOrderIntel);
    Jpeg j;
    j.exif(Bytes(tiff.begin(), tiff.begin() + 40));
    // The rest of the TIFF bytes sit in an APP3 segment right after, so a reader running past the
    // APP1's end would find valid data. The NotTiff status shows the Exif view stops at its
    // segment.
    j.segment(0xE3, Bytes(tiff.begin() + 40, tiff.end()));
    j.tables().sos();
    Parsed p(j.b);
    EXPECT_EQ(p.status, kStatusNotTiff);
    EXPECT_FALSE(p.reader.hasExif());
    EXPECT_EQ(p.reader.ifd0(), nullptr);
}

// Every case must leave no IFD0, no Exif and no quant table 0, even when tables were parsed before
// the failure, so a failed parse exposes none of its partial state.
TEST(JpegSegmentReaderTest, MalformedStreamsGiveTheirStatus) {
    const Bytes tiff = sampleTiff(kOrderIntel);
    Bytes noPointer = tiff;
    {
        // In Intel order, tag 0x8769 (the Exif IFD pointer, 34665) is stored low byte first and
        // followed by type 4, LONG. Matching all four bytes finds the entry rather than a stray
        // pair.
        const Bytes needle{0x69, 0x87, 0x04, 0x00};
        auto it = std::search(noPointer.begin(), noPointer.end(), needle.begin(), needle.end());
        ASSERT_NE(it, noPointer.end());
        it[0] = 0x6A;  // 34665 becomes 34666
    }
    Bytes hugeDht{0x00};
    for (int i = 0; i < 16; ++i) hugeDht.push_back(17);  // 272 symbols
    // The payload is 1 class byte + 16 counts + 272 zero symbols = 289 bytes.
    hugeDht.resize(1 + 16 + 272, 0);

    struct Case {
        const char* what;
        Bytes bytes;
        Status status;
    };
    std::vector<Case> cases;
    // The builder is taken by value so chained temporaries can be passed directly.
    auto add = [&](const char* what, Jpeg j, Status s) { cases.push_back({what, j.b, s}); };
    {
        Jpeg j;
        j.exif(tiff).tables().sos();
        // Replacing D8 turns the first marker into EOI, so the stream no longer opens with SOI.
        j.b[1] = 0xD9;
        add("no SOI", j, kStatusNotBaselineJpeg);
    }
    // The only frame header is SOF2, which is not baseline.
    add("progressive only", Jpeg().exif(tiff).dqt(0).sof(0xC2, {1, 0x11, 0}).sos(), kStatusNotBaselineJpeg);
    add("segment past the end", Jpeg().exif(tiff).segment(0xE4, {1, 2}, 200).tables().sos(), kStatusNotBaselineJpeg);
    add("no Exif", Jpeg().tables().sos(), kStatusNoExif);
    // A TIFF block without the Exif pointer is reported the same as no Exif segment at all.
    add("no Exif pointer", Jpeg().exif(noPointer).tables().sos(), kStatusNoExif);
    add("DQT precision 1", Jpeg().exif(tiff).dqt(0x10).tables().sos(), kStatusBadSegment);
    add("DQT number 4", Jpeg().exif(tiff).dqt(0x04).tables().sos(), kStatusBadSegment);
    // Table byte 0 plus 64 entries use 65 of the 66 payload bytes, leaving one over.
    add("DQT length not consumed", Jpeg().exif(tiff).segment(0xDB, Bytes(66, 0)).tables().sos(),
        kStatusBadSegment);
    add("DHT over 256 symbols", Jpeg().exif(tiff).segment(0xC4, hugeDht).tables().sos(), kStatusBadSegment);
    // Huffman classes are 0 and 1 only.
    add("DHT class 2", Jpeg().exif(tiff).dht(0x20, 1).tables().sos(), kStatusBadSegment);
    // The components refer to quant table 2, which no DQT defines.
    add("missing table", Jpeg().exif(tiff).dqt(0).sof(0xC0, {1, 0x11, 0, 2, 0x11, 2, 3, 0x11, 2}).sos(),
        kStatusBadSegment);
    // A two-component frame is well formed but unsupported, so its status differs from the
    // bad-segment cases.
    add("two components", Jpeg().exif(tiff).dqt(0).sof(0xC0, {1, 0x11, 0, 2, 0x11, 0}).sos(),
        kStatusUnsupported);
    // Sampling byte 0x51 gives a horizontal factor of 5.
    add("sampling 5", Jpeg().exif(tiff).dqt(0).sof(0xC0, {1, 0x51, 0}).sos(), kStatusBadSegment);
    // The DRI payload must be exactly two bytes, and here it is three.
    add("DRI length 5", Jpeg().exif(tiff).tables().segment(0xDD, {0, 4, 0}).sos(), kStatusBadSegment);
    // An SOI marker after the first one is an error.
    add("SOI inside", Jpeg().exif(tiff).raw({0xFF, 0xD8, 0x00, 0x02}).tables().sos(), kStatusBadSegment);
    // An empty-payload APP2 (length 2) is accepted, but the raw APP2 after it declares length 0,
    // below the two bytes the field itself takes.
    add("APP2 length 0", Jpeg().exif(tiff).app2({}).raw({0xFF, 0xE2, 0, 0}).tables().sos(),
        kStatusNotBaselineJpeg);
    // Length 1 is also shorter than the length field.
    add("APP2 length 1", Jpeg().exif(tiff).raw({0xFF, 0xE2, 0, 1, 0}).tables().sos(), kStatusNotBaselineJpeg);
    for (const Case& c : cases) {
        Parsed p(c.bytes);
        EXPECT_EQ(p.status, c.status) << c.what;
        EXPECT_EQ(p.reader.ifd0(), nullptr) << c.what;
        EXPECT_FALSE(p.reader.hasExif()) << c.what;
        EXPECT_EQ(p.reader.headerParser().quantTable(0), nullptr) << c.what;
    }
}

TEST(JpegSegmentReaderTest, AtMost512App2Segments) {
    const Bytes tiff = sampleTiff(kOrderIntel);
    for (int n : {512, 513}) {
        Jpeg j;
        j.exif(tiff);
        for (int i = 0; i < n; ++i) j.app2({std::uint8_t(i)});
        j.tables().sos();
        Parsed p(j.b);
        // 512 APP2 segments are accepted and a 513th makes the parse fail.
        EXPECT_EQ(p.status, n == 512 ? kStatusOk : kStatusBadArgument) << n;
        if (n == 512) {
            EXPECT_EQ(p.reader.app2Count(), 512);
            // Segment i holds the single byte i, so segment 511 holds 511 & 0xFF = 255.
            EXPECT_EQ(p.bytes[p.reader.app2Segment(511).offset], 511 & 0xFF);
        }
    }
}

}  // namespace
