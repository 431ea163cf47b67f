// TIFF files made by independent tools read exactly as tiffdump lists them,
// and structures written by the codec read cleanly in tiffinfo and tiffdump.
//
// The tool-made files and listings are the format layer's fixtures
// (rawdev/formats/tests/make_fixtures.sh); the written files are checked by
// check_written.sh, after which ctest runs the read-back test again with
// QVR_CODEC_READBACK=1.
#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolListings.h"
#include "codec/MemoryCodecStream.h"
#include "codec/TagTables.h"
#include "codec/TiffIfd.h"

using namespace codec;

namespace {

// Uses the environment value only when it is set and not empty, so an empty variable falls back
// too.
std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Ends in "/" so names can be joined directly, while writtenFolder gets "/" added by its callers.
std::string fixtureDir() { return envOr("QVR_FORMATS_FIXTURES", "../fixtures/formats") + "/"; }
std::string writtenFolder() { return envOr("QVR_CODEC_WRITTEN", "../fixtures/codec-written"); }

// Read or parse failures are reported without stopping the test, and the listing is returned as
// parsed so far.
listing::Listing parsedTiffdump(const std::string& path) {
    std::string text, why;
    listing::Listing l;
    EXPECT_TRUE(listing::readFile(path, text)) << path;
    EXPECT_TRUE(listing::parseTiffdump(text, l, why)) << path << ": " << why;
    return l;
}

// A whole file in a memory stream.
bool loadFile(const std::string& path, MemoryCodecStream& stream) {
    std::vector<unsigned char> bytes;
    if (!listing::readFile(path, bytes)) return false;
    return stream.reserve(std::uint32_t(bytes.size())) == kOk &&
           stream.load(std::uint32_t(bytes.size()), bytes.data()) == kOk;
}

// Walks the IFD chain as tiffdump lists it, comparing every entry.
void expectChainAsListed(const std::string& path) {
    MemoryCodecStream stream;
    ASSERT_TRUE(loadFile(path, stream)) << path;
    TiffHeader header(&stream);
    ASSERT_EQ(header.read(), kOk);
    const listing::Listing l = parsedTiffdump(path + ".tiffdump.txt");
    // The listing's order must match the one the header read.
    EXPECT_EQ(header.fileOrder(), l.order);
    // Every file in these tests must hold exactly two IFDs.
    EXPECT_EQ(l.directories.size(), 2u);
    std::uint32_t offset = header.firstIfdOffset();
    for (const listing::Directory& listed : l.directories) {
        SCOPED_TRACE("IFD " + listed.name);
        // Each listed directory's offset must equal the offset the chain reached, starting from
        // the header's first offset.
        EXPECT_EQ(offset, listed.offset);
        TiffIfd ifd(&header);
        ASSERT_EQ(ifd.read(offset), kOk);
        listing::expectSame(listed, ifd, l.order);
        EXPECT_EQ(ifd.nextOffset(), listed.next);
        // Follows the chain through nextOffset, so the last IFD must link to 0, as checked after
        // the loop.
        offset = ifd.nextOffset();
    }
    EXPECT_EQ(offset, 0u);
}

TEST(CodecToolFiles, TiffFilesReadAsTiffdumpListsThem) {
    std::ifstream manifest(fixtureDir() + "manifest.txt");
    if (!manifest) {
        // A missing manifest normally skips the test, but fails it when
        // QVR_CODEC_FIXTURES_REQUIRED is set.
        if (std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) FAIL() << "no fixtures in " << fixtureDir();
        GTEST_SKIP() << "no tool-made fixtures in " << fixtureDir();
    }
    int seen = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream words(line);
        std::string kind, file;
        // Only lines that start with the tiff or tiff-exif kind are checked; others and short
        // lines are passed over.
        if (!(words >> kind >> file) || (kind != "tiff" && kind != "tiff-exif")) continue;
        SCOPED_TRACE(file);
        ++seen;
        expectChainAsListed(fixtureDir() + file);
    }
    // ImageMagick's and tiffcp's (one row a strip) and exiftool's, both orders.
    EXPECT_EQ(seen, 6);
}

// Image rows 0x10 ... of `width` x `height` RGB pixels, one row a strip.
struct Strips {
    // Room for up to four strips, one for each row.
    std::uint32_t offsets[4] = {};
    std::uint32_t counts[4] = {};
};

// Writes `rows` rows of pixels at the even end and records their places.
CodecStatus writeStrips(TiffHeader& h, std::uint32_t width, std::uint32_t rows, Strips& strips) {
    for (std::uint32_t y = 0; y < rows; ++y) {
        // Holds one row of at most 4 RGB pixels, so width must stay at 4 or less.
        std::uint8_t row[3 * 4];
        // Each byte is 0x10 + 40y + 7i cut to 8 bits; row 1, byte 2 gives 16 + 40 + 14 = 70.
        for (std::uint32_t i = 0; i < 3 * width; ++i) row[i] = std::uint8_t(0x10 + 40 * y + 7 * i);
        strips.counts[y] = 3 * width;
        // reserve places each strip at an even offset at the end, then the seek moves there before
        // the bytes go out.
        CodecStatus s = h.reserve(strips.counts[y], &strips.offsets[y]);
        if (s == kOk) s = h.seek(strips.offsets[y]);
        if (s == kOk) s = h.writeBytes(strips.counts[y], row);
        if (s != kOk) return s;
    }
    return kOk;
}

// IFD0: a 4 x 2 RGB image with its own entries; IFD1: a 2 x 1 image whose
// shared entries come from IFD0 through writeMerged.
CodecStatus writeStructure(MemoryCodecStream& out, std::uint16_t order) {
    TiffHeader h(&out);
    CodecStatus s = h.begin(order);
    if (s != kOk) return s;

    TiffIfd ifd0(&h);
    const struct {
        std::uint16_t tag, type;
        std::uint32_t count;
    } entries[] = {
        {256, kLong, 1},  {257, kShort, 1},    {258, kShort, 3}, {259, kShort, 1},      {262, kShort, 1},
        {273, kLong, 2},  {277, kShort, 1},    {278, kShort, 1}, {279, kLong, 2},       {282, kRational, 1},
        {283, kRational, 1}, {284, kShort, 1}, {296, kShort, 1}, {305, kAscii, 12},     {318, kRational, 2},
    };
    // Every entry is added before the first write, which places the IFD and fixes its size.
    for (const auto& e : entries)
        if ((s = ifd0.addEntry(e.tag, e.type, e.count)) != kOk) return s;
    if ((s = ifd0.write()) != kOk) return s;
    Strips strips;
    // The strips come after the placed IFD, so their offsets are only known now and are set below.
    if ((s = writeStrips(h, 4, 2, strips)) != kOk) return s;
    const std::uint32_t width = 4;
    // Software's ASCII count of 12 holds "codec tests", 11 characters plus the NUL.
    const std::uint16_t one = 1, two = 2, three = 3, rgb = 2, eights[3] = {8, 8, 8};
    const Rational resolution = {300, 1};
    const struct {
        std::uint16_t tag;
        const void* value;
    } values[] = {
        {256, &width}, {257, &two}, {258, eights}, {259, &one}, {262, &rgb}, {273, strips.offsets},
        {277, &three}, {278, &one}, {279, strips.counts}, {282, &resolution}, {283, &resolution},
        {284, &one}, {296, &two}, {305, "codec tests"},
    };
    for (const auto& v : values)
        if ((s = ifd0.setValue(v.tag, v.value)) != kOk) return s;
    // WhitePoint from its definition's default.
    if ((s = TagDef::setFrom(kIfd0Tags, 318, TagDef::find(kIfd0Tags, 318)->defaultValue, ifd0)) != kOk) return s;
    // Written again now that the values are set, then linked as the first IFD.
    if ((s = ifd0.write()) != kOk) return s;
    if ((s = h.setFirstIfd(ifd0.position())) != kOk) return s;

    TiffIfd ifd1(&h);
    for (const auto& e : {entries[0], entries[1], entries[5], entries[7], entries[8]})
        if ((s = ifd1.addEntry(e.tag, e.type, e.type == kLong && e.tag != 256 ? 1 : e.count)) != kOk) return s;
    // Software is marked variable, so the merge takes IFD0's count of 12 instead of the nominal 1.
    static const TagDef kShared[] = {
        {258, kShort, 3, nullptr},      {259, kShort, 1, nullptr},    {262, kShort, 1, nullptr},
        {277, kShort, 1, nullptr},      {282, kRational, 1, nullptr}, {283, kRational, 1, nullptr},
        {284, kShort, 1, nullptr},      {296, kShort, 1, nullptr},    {305, kAscii | TagDef::kVariable, 1, nullptr},
        {0, 0, 0, nullptr},
    };
    // Adds the nine shared entries from IFD0 to the five own ones, 14 in all, and places IFD1.
    if ((s = ifd1.writeMerged(ifd0, kShared)) != kOk) return s;
    Strips thumb;
    if ((s = writeStrips(h, 2, 1, thumb)) != kOk) return s;
    const std::uint32_t thumbWidth = 2;
    if ((s = ifd1.setValue(256, &thumbWidth)) != kOk || (s = ifd1.setValue(257, &one)) != kOk ||
        (s = ifd1.setValue(273, thumb.offsets)) != kOk || (s = ifd1.setValue(278, &one)) != kOk ||
        (s = ifd1.setValue(279, thumb.counts)) != kOk)
        return s;
    if ((s = ifd1.write()) != kOk) return s;
    // Only IFD0 gets a next link, so IFD1's next stays 0 and ends the chain.
    return ifd0.setNext(ifd1.position());
}

const char* const kWrittenFiles[] = {"codec_II.tif", "codec_MM.tif"};

TEST(CodecWrittenFiles, WritesFilesForTheTools) {
    // The return is not checked, so an existing folder does not stop the test.
    _mkdir(writtenFolder().c_str());
    for (const char* name : kWrittenFiles) {
        SCOPED_TRACE(name);
        MemoryCodecStream out;
        ASSERT_EQ(out.reserve(4096), kOk);
        // Character 6 follows "codec_", so it is 'I' for the Intel file and 'M' for the Motorola
        // one.
        ASSERT_EQ(writeStructure(out, name[6] == 'I' ? kOrderIntel : kOrderMotorola), kOk);
        const std::string path = writtenFolder() + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(std::fwrite(out.data(), 1, out.size(), f), std::size_t(out.size()));
        EXPECT_EQ(std::fclose(f), 0);

        // The codec reads back what it wrote.
        TiffHeader h(&out);
        // Rereads the same memory stream with a fresh header, since a header can be read only
        // once.
        ASSERT_EQ(h.read(), kOk);
        TiffIfd ifd0(&h), ifd1(&h);
        ASSERT_EQ(ifd0.read(h.firstIfdOffset()), kOk);
        ASSERT_EQ(ifd1.read(ifd0.nextOffset()), kOk);
        EXPECT_EQ(ifd0.count(), 15);
        EXPECT_EQ(ifd1.count(), 14);
        char software[12];
        // A capacity of 12 exactly fits the merged Software value.
        ASSERT_EQ(TagDef::getVariableFrom(kIfd0Tags, 305, software, 12, ifd1), kOk);
        EXPECT_STREQ(software, "codec tests");
        std::uint32_t width = 0;
        // IFD1's own width was written as a LONG, and getFrom returns it in 32 bits.
        ASSERT_EQ(TagDef::getFrom(kYccTiffTags, 256, &width, ifd1), kOk);
        EXPECT_EQ(width, 2u);
    }
}

TEST(CodecWrittenFiles, ReadAsTiffdumpListsThem) {
    // Runs only when QVR_CODEC_READBACK is set, after listings of the written files exist.
    if (!std::getenv("QVR_CODEC_READBACK")) GTEST_SKIP() << "runs after check_written.sh";
    for (const char* name : kWrittenFiles) {
        SCOPED_TRACE(name);
        expectChainAsListed(writtenFolder() + "/" + name);
    }
}

}  // namespace
