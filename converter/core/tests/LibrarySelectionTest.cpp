// Choosing the library from a raw file's header, over generated raw files.
#include <gtest/gtest.h>

#include <cstring>

#include "BindingFixture.h"
#include "QvrBuilder.h"

namespace converter::test {
namespace {

// A header the binding accepts: camera KV712402, version "0201" and the
// decimal field at byte 60 reading "0100".
const char kUsable[] = "profile = KV712402\nword60 = 0x3031\nword62 = 0x3030\n";

// Builds the raw bytes from the text description and returns the path that was written.
std::string writeRaw(const testkit::ScratchDir& dir, const std::string& name, const std::string& description) {
    testkit::QvrBuilder builder = testkit::QvrBuilder::fromDescription(description);
    return dir.write(name, builder.bytes());
}

// Expected selectLibraryForFile results: 0 accepted, 1 refused by name or header content, -1
// refused by size or section bounds; only a 0 leaves a library name behind.
TEST(LibrarySelection, HeaderTestsOverGeneratedFiles) {
    struct Row {
        const char* what;
        const char* name;
        std::string description;
        int result;
    } rows[] = {
        {"upper-case extension", "A.QVR", kUsable, 0},
        {"lower-case extension", "b.qvr", kUsable, 0},
        {"extension before another", "a.qvr.txt", kUsable, 1},
        {"too short a name", "qvr", kUsable, 1},
        {"bad magic", "magic.QVR", std::string(kUsable) + "[broken]\npoke 0 = 58\n", 1},
        {"bad format tag", "tag.QVR", std::string(kUsable) + "[broken]\npoke 12 = 58\n", 1},
        {"zero version digits", "version.QVR", std::string(kUsable) + "[broken]\npoke 16 = 30 30 30 30\n", 1},
        {"zero decimal at byte 60", "word60.QVR", "profile = KV712402\n", 1},
        {"107 bytes", "short.QVR", std::string(kUsable) + "[broken]\ntruncate = 107\n", -1},
        {"108 bytes, sections that fit", "header.QVR",
         std::string(kUsable) + "[broken]\njpeg_offset = 0\njpeg_length = 0\nrecords1_offset = 0\n"
                                "records1_length = 0\ndata1_offset = 0\ndata1_length = 0\ntruncate = 108\n",
         0},
        {"data past the end", "data.QVR", std::string(kUsable) + "[broken]\ndata1_length = 0x7FFFFFF0\n", -1},
        {"offset and length wrap 32 bits", "wrap.QVR",
         std::string(kUsable) + "[broken]\njpeg_offset = 0xFFFFFF00\njpeg_length = 0x180\n", -1},
    };
    testkit::ScratchDir dir;
    for (const Row& row : rows) {
        // Attaches the row's label to every failure in this iteration.
        SCOPED_TRACE(row.what);
        const std::string path = writeRaw(dir, row.name, row.description);
        // A fresh context for each row, but libraryName() is static, so each refused row also
        // checks that no name survives from an earlier accepted row.
        RawDevelopContext context;
        EXPECT_EQ(row.result, context.selectLibraryForFile(path.c_str()));
        // The name lookup must agree with the selection result for the same file.
        const char* name = context.libraryNameForFile(path.c_str());
        if (row.result == 0) {
            ASSERT_NE(nullptr, name);
            EXPECT_STREQ("RD0aded2.DLL", name);
            ASSERT_NE(nullptr, RawDevelopContext::libraryName());
            EXPECT_STREQ("RD0aded2.DLL", RawDevelopContext::libraryName());
            EXPECT_STREQ("KV712402", context.cameraIdentifier());
        } else {
            EXPECT_EQ(nullptr, name);
            EXPECT_EQ(nullptr, RawDevelopContext::libraryName());
        }
        // The file was closed on every path.
        EXPECT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
    }
}

// Each section alone is half the file and fits, but together they overrun it, e.g. three 100-byte
// sections in a 200-byte file total 300, so the bounds check must cover the sum, not just each
// section.
TEST(LibrarySelection, SectionsThatFitAloneButNotTogetherAreRefused) {
    const std::size_t size = testkit::QvrBuilder::fromDescription(kUsable).bytes().size();
    const std::string half = std::to_string(size / 2);
    testkit::ScratchDir dir;
    const std::string path = writeRaw(dir, "sum.QVR",
                                      std::string(kUsable) + "[broken]\njpeg_offset = 0\njpeg_length = " + half +
                                          "\nrecords1_offset = 0\nrecords1_length = " + half +
                                          "\ndata1_offset = 0\ndata1_length = " + half + "\n");
    RawDevelopContext context;
    EXPECT_EQ(-1, context.selectLibraryForFile(path.c_str()));
    EXPECT_EQ(nullptr, context.libraryNameForFile(path.c_str()));
}

TEST(LibrarySelection, MissingFileIsRefused) {
    testkit::ScratchDir dir;
    RawDevelopContext context;
    EXPECT_EQ(1, context.selectLibraryForFile(dir.file("none.QVR").c_str()));
    // A null path is refused with the same 1 as a missing file.
    EXPECT_EQ(1, context.selectLibraryForFile(nullptr));
}

// The name is RD0 followed by the camera's six digits in lower-case hex, e.g. 712402 = 0xADED2
// gives RD0aded2.DLL, and 999999 = 0xF423F gives RD0f423f.DLL.
TEST(LibrarySelection, NamesComeFromTheCameraDigitsInHex) {
    struct Row {
        const char* camera;
        const char* name;
    } rows[] = {{"KV712401", "RD0aded1.DLL"}, {"KV712502", "RD0adf36.DLL"}, {"KV712101", "RD0adda5.DLL"},
                {"KV999999", "RD0f423f.DLL"}};
    testkit::ScratchDir dir;
    // One context serves all rows; cameraIdentifier follows the file read most recently.
    RawDevelopContext context;
    for (const Row& row : rows) {
        const std::string path =
            writeRaw(dir, "x.QVR", std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") + row.camera + "\n");
        const char* name = context.libraryNameForFile(path.c_str());
        ASSERT_NE(nullptr, name) << row.camera;
        EXPECT_STREQ(row.name, name);
        EXPECT_STREQ(row.camera, context.cameraIdentifier());
    }
}

TEST(LibrarySelection, ComparisonWithTheCurrentLibrary) {
    testkit::ScratchDir dir;
    const std::string same = writeRaw(dir, "same.QVR", kUsable);
    const std::string other =
        writeRaw(dir, "other.QVR", "profile = KV712401\nword60 = 0x3031\nword62 = 0x3030\n");
    const std::string bad = writeRaw(dir, "bad.QVR", "profile = KV712402\n");
    RawDevelopContext context;
    // 3 while no library is bound; after binding, 0 means the same library, 1 another camera's
    // library, and 2 an unusable header.
    EXPECT_EQ(3, context.compareLibraryForFile(same.c_str()));
    ASSERT_EQ(0, context.selectLibraryForFile(same.c_str()));
    EXPECT_EQ(0, context.compareLibraryForFile(same.c_str()));
    EXPECT_EQ(1, context.compareLibraryForFile(other.c_str()));
    EXPECT_EQ(2, context.compareLibraryForFile(bad.c_str()));
    // The comparison is exact: a name differing in case is another library.
    context.setProgramPath(dir.file("Vexlor.exe"));  // nothing to bind there; the name stays
    // Reports failure because nothing can be bound, but the differently cased name is kept, so the
    // next comparison sees another library.
    EXPECT_NE(0, context.setLibraryName("RD0ADED2.DLL"));
    EXPECT_EQ(1, context.compareLibraryForFile(same.c_str()));
    // Clearing returns the context to the unbound state, which answers 3.
    context.clearLibraryName();
    EXPECT_EQ(3, context.compareLibraryForFile(same.c_str()));
}

}  // namespace
}  // namespace converter::test
