// Files made by independent tools read exactly as the tools list them, and
// files written by the library list in the tools as the library reads them.
//
// The fixtures and listings come from make_fixtures.sh (a ctest set-up step);
// the written files are listed by check_written.sh, after which ctest runs the
// read-back test again with QVR_FORMATS_READBACK=1.
#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ExifDirectorySet.h"
#include "JpegSegmentReader.h"
#include "SampleStructure.h"
#include "ToolListings.h"

using namespace rawdev;

namespace {

// Returns the fallback when the variable is unset or set to an empty string, so an exported but
// blank variable still gives the default path.
std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// fixtureDir and writtenDir end in a slash so file names can be appended directly; writtenFolder
// has no slash because _mkdir is given it as it stands.
std::string fixtureDir() { return envOr("QVR_FORMATS_FIXTURES", "../fixtures/formats") + "/"; }
std::string writtenFolder() { return envOr("QVR_FORMATS_WRITTEN", "../fixtures/formats-written"); }
std::string writtenDir() { return writtenFolder() + "/"; }

// One manifest line: a kind that chooses which test reads the file, a name relative to fixtureDir,
// and for jpeg-status lines the Status that parse must return.
struct Item {
    std::string kind, file;
    int status = 0;
};

// The fixture list; skips the test when the fixtures were not made (a program
// run by hand), fails when ctest said they are required.
bool loadManifest(std::vector<Item>& items) {
    std::ifstream in(fixtureDir() + "manifest.txt");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Item it;
        // Lines with fewer than two words are dropped; when the third word is missing or not a
        // number, status stays 0.
        if (words >> it.kind >> it.file) {
            words >> it.status;
            items.push_back(it);
        }
    }
    // A manifest that opens but yields no items counts as missing, so the caller skips or fails.
    return !items.empty();
}

// This is a macro rather than a function because FAIL and GTEST_SKIP return from the enclosing
// test body; it also declares the vector in the test's scope.
#define LOAD_MANIFEST(items)                                                          \
    std::vector<Item> items;                                                          \
    if (!loadManifest(items)) {                                                       \
        if (std::getenv("QVR_FORMATS_FIXTURES_REQUIRED")) FAIL() << "no fixtures";  \
        GTEST_SKIP() << "no tool-made fixtures in " << fixtureDir();                  \
    }

// A failed read or parse adds a non-fatal failure and returns whatever was filled, so the
// comparisons that follow still report their own differences.
listing::Listing parsed(const std::string& path, bool tiffdump) {
    std::string text, why;
    listing::Listing l;
    EXPECT_TRUE(listing::readFile(path, text)) << path;
    const bool ok = tiffdump ? listing::parseTiffdump(text, l, why) : listing::parseExiftool(text, l, why);
    EXPECT_TRUE(ok) << path << ": " << why;
    return l;
}

// Walks the IFD chain as tiffdump lists it.
void expectChainAsTiffdump(TiffStream& t, const listing::Listing& l) {
    EXPECT_EQ(t.fileOrder(), l.order);
    // The first listed directory must sit at the header's first IFD offset, and each later one at
    // the previous directory's next pointer; after the last listed directory the chain must end at
    // 0, so a directory the library reaches but the tool did not list fails here.
    std::uint32_t offset = t.firstIfdOffset();
    for (const listing::Directory& listed : l.directories) {
        SCOPED_TRACE("directory " + listed.name);
        EXPECT_EQ(offset, listed.offset);
        TagDirectory d(&t);
        // ASSERT returns only from this helper, so the calling test goes on to its next file.
        ASSERT_EQ(d.read(offset), kStatusOk);
        listing::expectSame(listed, d, l.order);
        EXPECT_EQ(d.nextOffset(), listed.next);
        offset = d.nextOffset();
    }
    EXPECT_EQ(offset, 0u);
}

// Every directory exiftool lists is the set's, and the other way round.
void expectSetAsExiftool(const ExifDirectorySet& set, TiffStream& t, const listing::Listing& l) {
    EXPECT_EQ(t.fileOrder(), l.order);
    // These names are the directory headings that parseExiftool stores as Directory::name.
    const struct {
        const char* name;
        const TagDirectory* ours;
    } dirs[] = {
        {"IFD0", set.ifd0()}, {"ExifIFD", set.exifIfd()}, {"InteropIFD", set.interop()},
        {"GPS", set.gps()},   {"IFD1", set.ifd1()},
    };
    for (const auto& d : dirs) {
        const listing::Directory* listed = l.find(d.name);
        // Presence must agree both ways; a directory missing on one side ends this helper, because
        // expectSame would need both.
        ASSERT_EQ(listed != nullptr, d.ours != nullptr) << d.name;
        if (listed) listing::expectSame(*listed, *d.ours, l.order);
    }
    // None of the structures checked here may yield a thumbnail Exif or GPS directory.
    EXPECT_EQ(set.thumbnailExif(), nullptr);
    EXPECT_EQ(set.thumbnailGps(), nullptr);
}

TEST(ToolFixtures, TiffFilesReadAsTiffdumpListsThem) {
    LOAD_MANIFEST(items);
    int seen = 0;
    for (const Item& it : items) {
        if (it.kind != "tiff" && it.kind != "tiff-exif") continue;
        SCOPED_TRACE(it.file);
        ++seen;
        FileStream fs;
        ASSERT_EQ(fs.open((fixtureDir() + it.file).c_str(), "rb"), kStatusOk);
        TiffStream t(&fs);
        ASSERT_EQ(t.readHeader(), kStatusOk);
        const listing::Listing l = parsed(fixtureDir() + it.file + ".tiffdump.txt", true);
        EXPECT_EQ(l.directories.size(), 2u);
        expectChainAsTiffdump(t, l);
        EXPECT_EQ(fs.close(), kStatusOk);
    }
    // Exactly six files of kind tiff or tiff-exif must be listed, so a shortened manifest fails
    // instead of passing with fewer checks.
    EXPECT_EQ(seen, 6);
}

TEST(ToolFixtures, ExifTiffFilesReadAsExiftoolListsThem) {
    LOAD_MANIFEST(items);
    for (const Item& it : items) {
        if (it.kind != "tiff-exif") continue;
        SCOPED_TRACE(it.file);
        FileStream fs;
        ASSERT_EQ(fs.open((fixtureDir() + it.file).c_str(), "rb"), kStatusOk);
        TiffStream t(&fs);
        ExifDirectorySet set(&fs);
        ASSERT_EQ(set.read(t), kStatusOk);
        const listing::Listing l = parsed(fixtureDir() + it.file + ".exiftool.txt", false);
        expectSetAsExiftool(set, t, l);
        // Beyond agreeing with exiftool, every tiff-exif fixture must carry both GPS and Interop
        // directories.
        ASSERT_NE(set.gps(), nullptr);
        ASSERT_NE(set.interop(), nullptr);
    }
}

TEST(ToolFixtures, ExifJpegFilesReadAsExiftoolListsThem) {
    LOAD_MANIFEST(items);
    int seen = 0;
    for (const Item& it : items) {
        if (it.kind != "jpeg") continue;
        SCOPED_TRACE(it.file);
        ++seen;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(listing::readFile(fixtureDir() + it.file, bytes));
        MemoryStream mem;
        // The stream borrows the vector's buffer, so it is detached below while bytes is still
        // alive.
        mem.attach(bytes.data(), std::uint32_t(bytes.size()));
        JpegSegmentReader reader(&mem);
        ASSERT_EQ(reader.parse(), kStatusOk);
        const listing::Listing l = parsed(fixtureDir() + it.file + ".exiftool.txt", false);
        // The reader is passed where the directory set is expected, and its own Exif TiffStream
        // supplies the byte order to compare.
        expectSetAsExiftool(reader, *reader.exifTiffStream(), l);
        // The listing keeps -1 when exiftool printed no SOF0 values, which makes these checks
        // fail.
        EXPECT_EQ(reader.headerParser().frameWidth(), l.frameWidth);
        EXPECT_EQ(reader.headerParser().frameHeight(), l.frameHeight);
        EXPECT_EQ(reader.headerParser().componentCount(), l.frameComponents);
        mem.detach();
    }
    EXPECT_EQ(seen, 2);
}

TEST(ToolFixtures, OtherJpegFilesGiveTheirStatus) {
    LOAD_MANIFEST(items);
    for (const Item& it : items) {
        if (it.kind != "jpeg-status") continue;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(listing::readFile(fixtureDir() + it.file, bytes));
        MemoryStream mem;
        mem.attach(bytes.data(), std::uint32_t(bytes.size()));
        JpegSegmentReader reader(&mem);
        EXPECT_EQ(reader.parse(), it.status) << it.file;
        // A file that gives one of these statuses must leave no IFD0 behind.
        EXPECT_EQ(reader.ifd0(), nullptr) << it.file;
    }
}

const char* const kWrittenFiles[] = {"written_II.tif", "written_MM.tif"};

// Writes the sample structure in both orders for check_written.sh.
TEST(WrittenByLibrary, WritesFilesForTheTools) {
    // The result is ignored, so a folder left by an earlier run is used as it is.
    _mkdir(writtenFolder().c_str());
    for (const char* name : kWrittenFiles) {
        const std::string path = writtenDir() + name;
        // The file from an earlier run is removed so that it cannot stand in for one this run
        // failed to write.
        std::remove(path.c_str());
        FileStream fs;
        ASSERT_EQ(fs.open(path.c_str(), "wb"), kStatusOk) << path;
        EXPECT_EQ(sample::write(fs, name[8] == 'I' ? kOrderIntel : kOrderMotorola), kStatusOk) << name;
        EXPECT_EQ(fs.close(), kStatusOk);
    }
}

TEST(WrittenByLibrary, ToolsListWhatTheLibraryReads) {
    if (!std::getenv("QVR_FORMATS_READBACK")) GTEST_SKIP() << "runs after check_written.sh";
    for (const char* name : kWrittenFiles) {
        SCOPED_TRACE(name);
        const std::string path = writtenDir() + name;
        FileStream fs;
        ASSERT_EQ(fs.open(path.c_str(), "rb"), kStatusOk);
        {
            TiffStream t(&fs);
            ASSERT_EQ(t.readHeader(), kStatusOk);
            const listing::Listing l = parsed(path + ".tiffdump.txt", true);
            EXPECT_EQ(l.directories.size(), 2u);
            expectChainAsTiffdump(t, l);
        }
        TiffStream t(&fs);
        ExifDirectorySet set(&fs);
        ASSERT_EQ(set.read(t), kStatusOk);
        const listing::Listing l = parsed(path + ".exiftool.txt", false);
        // Files written here must hold all five directories, while expectSetAsExiftool only
        // requires that the two sides agree.
        for (const char* dir : {"IFD0", "ExifIFD", "InteropIFD", "GPS", "IFD1"}) EXPECT_NE(l.find(dir), nullptr) << dir;
        expectSetAsExiftool(set, t, l);
    }
}

}  // namespace
