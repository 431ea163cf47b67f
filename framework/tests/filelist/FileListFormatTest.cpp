// The host viewer's file-list format: what the reader takes from lists as the
// viewer, the converters and the tools write them, that texts come back byte
// for byte, and the writer's exact text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "FileListFormat.h"
#include "FileListText.h"

namespace {

using framework::FileListContent;
using framework::FileListEntry;
using framework::readFileList;

TEST(FileListReader, ReadsEveryPartOfTheHostViewersList) {
    const FileListContent list = readFileList(std::string(testkit::kFileListHead) + testkit::kSampleHostList);
    EXPECT_EQ("{0A1B}", list.guid);
    EXPECT_EQ("2", list.update);
    EXPECT_EQ("C:\\Viewer\\PelloraViewer.exe", list.myPath);
    EXPECT_TRUE(list.myPathSeen);
    EXPECT_TRUE(list.myPathClosed);
    EXPECT_EQ("1041", list.lang);
    EXPECT_EQ("sRGB", list.color);
    EXPECT_EQ("3", list.match);
    EXPECT_EQ("ICM", list.engine);
    EXPECT_EQ("R-77", list.regid);

    // The element without a path gives no entry.
    ASSERT_EQ(4u, list.entries.size());
    const char* const paths[] = {"C:\\DCIM\\100QV\\A0001.QVR", "C:\\DCIM\\100QV\\A0002.QVR", "C:\\same\\line.QVR",
                                 "C:\\DCIM\\100QV\\A0003.QVR"};
    const int rotations[] = {1, 3, 2, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(paths[i], list.entries[i].path) << i;
        EXPECT_EQ(rotations[i], list.entries[i].rotation()) << i;
    }
    const std::vector<std::int32_t> first(std::begin(list.entries[0].values), std::end(list.entries[0].values));
    EXPECT_EQ((std::vector<std::int32_t>{10, 20, 640, 480, 1, 0, 1, 0, 1, 0}), first);
    const std::vector<std::int32_t> second(std::begin(list.entries[1].values), std::end(list.entries[1].values));
    EXPECT_EQ((std::vector<std::int32_t>{5, 0, 0, 0, 3, 0, 0, 0, 0, 1}), second);
    EXPECT_TRUE(list.entries[1].given[FileListEntry::kM003]);
    EXPECT_FALSE(list.entries[1].given[FileListEntry::kVs]);

    // Where the program path lies, for an answer that edits the text read.
    const std::string text = std::string(testkit::kFileListHead) + testkit::kSampleHostList;
    EXPECT_EQ(list.myPath, text.substr(list.myPathAt, list.myPathLength));
}

// Paths and texts come back byte for byte: "&" is a file-name character, and
// what looks like a character reference is part of the name.
TEST(FileListReader, TextsComeBackAsWritten) {
    const char* const paths[] = {"C:\\R&D\\A.QVR", "C:\\R&amp;D\\A.QVR", "C:\\x&lt;&gt;&quot;y\\A.QVR",
                                 "C:\\&#65;\\A.QVR", "C:\\a;b&\\A.QVR"};
    for (const char* path : paths) {
        FileListContent written;
        written.guid = path;
        written.lang = path;
        FileListEntry entry;
        entry.path = path;
        written.entries.push_back(entry);
        const FileListContent back = readFileList(framework::writeFileList(written, path, 1));
        EXPECT_EQ(path, back.myPath);
        EXPECT_EQ(path, back.guid);
        EXPECT_EQ(path, back.lang);
        ASSERT_EQ(1u, back.entries.size()) << path;
        EXPECT_EQ(path, back.entries[0].path);
    }
}

TEST(FileListReader, ElementTextsNeedTheirClosingTag) {
    struct Case {
        const char* text;
        std::string FileListContent::*field;
        const char* expected;
    } cases[] = {
        {"<lang>", &FileListContent::lang, ""},
        {"<lang>1033", &FileListContent::lang, ""},
        {"<lang>1033</lang>", &FileListContent::lang, "1033"},
        {"<lang>1033</regid>", &FileListContent::lang, ""},
        {"<lang>1033</lan", &FileListContent::lang, ""},
        {"<lang>1033<", &FileListContent::lang, ""},
        {"<language>x</language><lang>y</lang>", &FileListContent::lang, "y"},
        {"<lang>first</lang><lang>second</lang>", &FileListContent::lang, "first"},
        {"<guid>{X}</guid>", &FileListContent::update, ""},
        {"<guid update = 3>{X}</guid>", &FileListContent::update, "3"},
        {"<color match=1 engine=2>c</color>", &FileListContent::match, "1"},
        {"<color match=1 engine=2>c</color>", &FileListContent::engine, "2"},
        {"<color engine=\"a b\" match=\"4\">c</color>", &FileListContent::engine, "a b"},
        {"<color>c</color>", &FileListContent::engine, ""},
        {"<color match=\"unclosed>c</color>", &FileListContent::match, "unclosed"},
        {"<regid></regid>", &FileListContent::regid, ""},
        {"<mypath>C:\\V.exe</mypath>", &FileListContent::myPath, "C:\\V.exe"},
        {"<mypath>C:\\V.exe\r\n</filelist>", &FileListContent::myPath, ""},
        {"<mypath>C:\\V.exe</mypath", &FileListContent::myPath, ""},
        {"<mypath>C:\\V.exe</mypath >", &FileListContent::myPath, "C:\\V.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, readFileList(c.text).*c.field) << c.text;

    const FileListContent unclosed = readFileList("<mypath>C:\\V.exe\r\n</filelist>");
    EXPECT_TRUE(unclosed.myPathSeen);
    EXPECT_FALSE(unclosed.myPathClosed);
    for (const char* cut : {"<mypath", "<mypath>C:\\V.exe</mypath", "<mypath attribute=\"1\""}) {
        const FileListContent list = readFileList(cut);
        EXPECT_TRUE(list.myPathSeen) << cut;
        EXPECT_FALSE(list.myPathClosed) << cut;
    }
    const FileListContent none = readFileList("<filelist></filelist>");
    EXPECT_FALSE(none.myPathSeen);
}

TEST(FileListReader, FileNameAttributes) {
    struct Case {
        const char* element;
        int rotation;  // -2: no entry
    } cases[] = {
        {"<filename rot=\"1\" current=\"0\">\r\nP\r\n</filename>", 1},
        {"<filename rot=1>\r\nP\r\n</filename>", 1},
        {"<filename hs=\"10\" rot = \"3\" setup=\"0\">\r\nP\r\n</filename>", 3},
        {"<filename\r\n rot=\"2\"\r\n>\r\nP\r\n</filename>", 2},
        {"<filename>\r\nP\r\n</filename>", -1},
        {"<filename protect=\"2\">\r\nP\r\n</filename>", -1},   // a name that ends in "rot" is another
        {"<filename rot>\r\nP\r\n</filename>", -1},            // no value
        {"<filename rot=\"x\">\r\nP\r\n</filename>", 0},       // no digits
        {"<filename rot=\"-7\">\r\nP\r\n</filename>", -7},
        {"<filename rot=\"99999999999\">\r\nP\r\n</filename>", 2147483647},
        {"<filename current=\"1\">P<filename rot=\"1\">Q", -1},  // the path ends at '<'
        {"<filenames rot=\"1\">\r\nP\r\n</filenames>", -2},
        {"<filename rot=\"1\">\r\n</filename>", -2},
        {"<filename rot=\"1\"", -2},
        {"<filename", -2},
    };
    for (const Case& c : cases) {
        const FileListContent list = readFileList(c.element);
        if (c.rotation == -2) {
            EXPECT_TRUE(list.entries.empty()) << c.element;
            continue;
        }
        ASSERT_FALSE(list.entries.empty()) << c.element;
        EXPECT_EQ("P", list.entries[0].path) << c.element;
        EXPECT_EQ(c.rotation, list.entries[0].rotation()) << c.element;
    }
}

// Faults the fuzz target found, each with the input that shows it.
//  - An attribute's name inside another attribute's quoted value was taken
//    as that attribute, so the list written from a reading read back with
//    another engine.
//  - Each attribute was looked for from its start tag to the end of the
//    text, so a long list of elements took time in the square of its size
//    (minutes for a few megabytes).
TEST(FileListReader, FuzzFindings) {
    const struct {
        const char* text;
        std::string FileListContent::*field;
        const char* expected;
    } texts[] = {
        {"<color match=\"3  engine=\" engine=\"ICM\">c</color>", &FileListContent::match, "3  engine="},
        {"<color match=\"3  engine=\" engine=\"ICM\">c</color>", &FileListContent::engine, "ICM"},
        {"<color match=\"3  engine=\">c</color>", &FileListContent::engine, ""},
    };
    for (const auto& c : texts) EXPECT_EQ(c.expected, readFileList(c.text).*c.field) << c.text;
    const FileListContent quoted = readFileList("<filename setup=\"0 rot=2\" hs = \"rot=1\">\r\nP\r\n</filename>");
    ASSERT_EQ(1u, quoted.entries.size());
    EXPECT_EQ(-1, quoted.entries[0].rotation());
    const FileListContent back = readFileList(
        framework::writeFileList(readFileList("<color match=\"3  engine=\" engine=\"ICM\">c</color>"), "C:\\V.exe", 1));
    EXPECT_EQ("ICM", back.engine);

    // 200000 elements: a reader linear in the text takes well under a second.
    std::string many;
    for (int i = 0; i < 200000; ++i) many += "<filename>P\n";
    const auto start = std::chrono::steady_clock::now();
    const FileListContent list = readFileList(many);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(200000u, list.entries.size());
    EXPECT_LT(seconds, 20.0);
}

// Every cut of a list reads without reaching outside the text.
TEST(FileListReader, EveryTruncationReads) {
    const std::string text = std::string(testkit::kFileListHead) + testkit::kSampleHostList;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        const FileListContent list = readFileList(text.substr(0, n));
        EXPECT_LE(list.entries.size(), 4u);
        EXPECT_LE(list.myPathAt + list.myPathLength, n);
    }
}

TEST(FileListWriter, WritesTheFullList) {
    FileListContent list;
    list.myPath = "C:\\Viewer\\not written.exe";
    list.guid = "{0A1B}";
    list.update = "3";
    list.lang = "1041";
    list.color = "sRGB";
    list.match = "3";
    list.engine = "ICM";
    list.regid = "R-77";
    const int rotations[] = {1, 3, -1, 4};
    for (int r : rotations) {
        FileListEntry entry;
        entry.path = "C:\\out\\A" + std::to_string(r) + ".JPG";
        entry.given[FileListEntry::kRot] = true;
        entry.values[FileListEntry::kRot] = r;
        if (r == -1) entry.given[FileListEntry::kRot] = false;
        list.entries.push_back(entry);
    }
    const std::string expected = std::string(testkit::kFileListHead) +
        "<filelist>\r\n"
        "<guid update=\"1\">{0A1B}</guid>\r\n"
        "<mypath>C:\\Tools\\R&D\\mirelda.exe</mypath>\r\n"
        "<lang>1041</lang>\r\n"
        "<color match=\"3\" engine=\"ICM\">sRGB</color>\r\n"
        "<regid>R-77</regid>\r\n"
        "<filename rot=\"1\" current=\"1\">\r\nC:\\out\\A1.JPG\r\n</filename>\r\n"
        "<filename rot=\"3\" current=\"1\">\r\nC:\\out\\A3.JPG\r\n</filename>\r\n"
        "<filename current=\"1\">\r\nC:\\out\\A-1.JPG\r\n</filename>\r\n"
        "<filename current=\"1\">\r\nC:\\out\\A4.JPG\r\n</filename>\r\n"
        "</filelist>\r\n";
    EXPECT_EQ(expected, framework::writeFileList(list, "C:\\Tools\\R&D\\mirelda.exe", 1));
}

}  // namespace
