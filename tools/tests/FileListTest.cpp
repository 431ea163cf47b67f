// The host viewer's XML file list: the reader on lists as the host viewer
// and the tools write them, the writer's exact lines, and a round trip.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileListText.h"
#include "ScratchDir.h"
#include "ToolFileList.h"

namespace {

// Read in binary mode, so the writer's "\r\n" line ends are compared exactly as written.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string writeText(const testkit::ScratchDir& dir, const std::string& name, const std::string& text) {
    return dir.write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A list in the host viewer's form. It has quoted and unquoted attribute values, attributes that
// later entries lack, a name on its start tag's line, a bare "&" and an "&amp;" that must stay
// undecoded.
const char kHostList[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<filelist>\r\n"
    "<guid update=\"2\">{0A1B}</guid>\r\n"
    "<mypath>C:\\Viewer\\PelloraViewer.exe</mypath>\r\n"
    "<lang>1041</lang>\r\n"
    "<color match=\"3\" engine=\"ICM\">sRGB</color>\r\n"
    "<regid>R-77</regid>\r\n"
    "<filename hs=\"10\" vs=\"20\" w=\"640\" h=\"480\" rot=\"1\" setup=\"0\" current=\"1\" m001=\"0\" m002=\"1\" m003=\"0\">\r\n"
    "C:\\DCIM\\100QV\\A0001.QVR\r\n"
    "</filename>\r\n"
    "<filename hs=5 rot=3 current=0 m003=1>\r\n"
    "C:\\DCIM\\100QV\\A0002.QVR\r\n"
    "</filename>\r\n"
    "<filename rot=\"2\">C:\\same\\R&D.QVR</filename>\r\n"
    "<filename>\r\n"
    "C:\\DCIM\\100QV\\A&amp;3.QVR\r\n"
    "</filename>\r\n"
    "</filelist>\r\n";

TEST(ToolFileListReader, ReadsTheHostViewersList) {
    testkit::ScratchDir dir;
    const std::string path = writeText(dir, "list.xml", kHostList);
    tools::ToolFileList list;
    // Reading replaces fileNames rather than appending to it; the earlier entry must be gone
    // afterwards.
    list.fileNames = {"left over"};
    // The path is given in double quotes, as it arrives on a command line, and the list is still
    // read.
    ASSERT_EQ(tools::kListOk, tools::readToolFileList("\"" + path + "\"", list, false));
    EXPECT_EQ("{0A1B}", list.guid);
    EXPECT_EQ("2", list.update);
    EXPECT_EQ("C:\\Viewer\\PelloraViewer.exe", list.mypath);
    EXPECT_EQ("1041", list.lang);
    EXPECT_EQ("sRGB", list.color);
    EXPECT_EQ("3", list.match);
    EXPECT_EQ("ICM", list.engine);
    EXPECT_EQ("R-77", list.regid);
    // A name on its start tag's line is read as on a line of its own (the
    // converters' answers and any XML writer may put it there).
    EXPECT_EQ((std::vector<std::string>{"C:\\DCIM\\100QV\\A0001.QVR", "C:\\DCIM\\100QV\\A0002.QVR",
                                        "C:\\same\\R&D.QVR", "C:\\DCIM\\100QV\\A&amp;3.QVR"}),
              list.fileNames);
    // One row per numeric attribute: a name for the failure message, a reference to the parsed
    // column and the expected value for each of the four files. A missing attribute reads as 0, so
    // every column has one entry per file.
    struct Column {
        const char* name;
        const std::vector<std::int32_t>& values;
        std::vector<std::int32_t> expected;
    } columns[] = {
        {"hs", list.hs, {10, 5, 0, 0}},        {"vs", list.vs, {20, 0, 0, 0}},
        {"w", list.w, {640, 0, 0, 0}},         {"h", list.h, {480, 0, 0, 0}},
        {"rot", list.rot, {1, 3, 2, 0}},       {"setup", list.setup, {0, 0, 0, 0}},
        {"current", list.current, {1, 0, 0, 0}}, {"m001", list.m001, {0, 0, 0, 0}},
        {"m002", list.m002, {1, 0, 0, 0}},     {"m003", list.m003, {0, 1, 0, 0}},
    };
    for (const Column& c : columns) EXPECT_EQ(c.expected, c.values) << c.name;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << "kept when not asked to delete";
}

// With delete set, a successful read removes the file. Reading the now missing file then fails
// with kListReadFailed and also leaves fileNames empty, even though an earlier read had filled it.
TEST(ToolFileListReader, DeletesWhenAskedAndFailsOnAMissingFile) {
    testkit::ScratchDir dir;
    const std::string path = writeText(dir, "list.xml", kHostList);
    tools::ToolFileList list;
    ASSERT_EQ(tools::kListOk, tools::readToolFileList(path, list, true));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
    EXPECT_EQ(tools::kListReadFailed, tools::readToolFileList(path, list, true));
    EXPECT_TRUE(list.fileNames.empty());
}

// Each case is a list of a single line. An element with no closing tag gives an empty text, a
// missing attribute gives an empty string, unquoted attribute values are read, and an empty
// element gives an empty string.
TEST(ToolFileListReader, OddLinesGiveEmptyTextsNotGarbage) {
    testkit::ScratchDir dir;
    struct Case {
        const char* line;
        // A pointer to member picks which string field of the list each case checks.
        std::string tools::ToolFileList::*field;
        const char* expected;
    } cases[] = {
        {"<lang>", &tools::ToolFileList::lang, ""},
        {"<lang>1033", &tools::ToolFileList::lang, ""},
        {"<lang>1033</lang>", &tools::ToolFileList::lang, "1033"},
        {"<guid>{X}</guid>", &tools::ToolFileList::update, ""},
        {"<color match=1 engine=2>c</color>", &tools::ToolFileList::match, "1"},
        {"<color match=1 engine=2>c</color>", &tools::ToolFileList::engine, "2"},
        {"<color>c</color>", &tools::ToolFileList::engine, ""},
        {"<regid></regid>", &tools::ToolFileList::regid, ""},
    };
    for (const Case& c : cases) {
        // Every case writes over the same file and reads it into a fresh list, so no case sees
        // another case's values.
        const std::string path = writeText(dir, "odd.xml", std::string(c.line) + "\r\n");
        tools::ToolFileList list;
        ASSERT_EQ(tools::kListOk, tools::readToolFileList(path, list, false)) << c.line;
        EXPECT_EQ(c.expected, list.*c.field) << c.line;
    }
}

// The writer creates a new temp file and reports its path through the first argument. It writes
// the update given as its third argument and the path given as its fourth as mypath, ignoring the
// list's own update and mypath.
TEST(ToolFileListWriter, WritesTheListLineForLine) {
    tools::ToolFileList list;
    list.mypath = "C:\\Viewer\\not written.exe";
    list.guid = "{0A1B}";
    list.update = "3";
    list.lang = "1041";
    list.color = "sRGB";
    list.match = "3";
    list.engine = "ICM";
    list.regid = "R-77";
    list.fileNames = {"C:\\out\\A0001_1.JPG", "C:\\out\\R&D_1.JPG"};
    list.rot = {1, 3};
    std::string path;
    ASSERT_EQ(tools::kListOk, tools::writeToolFileList(path, list, 1, "C:\\Tools\\mirelda.exe"));
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    // Comparing the first folder-length-plus-3 characters checks that the path starts with the
    // temp folder followed by "ext".
    EXPECT_EQ(0, path.compare(0, std::string(folder).size() + 3, std::string(folder) + "ext")) << path;
    EXPECT_EQ(".xml", path.substr(path.size() - 4));
    // Each file gets only rot and current, with current "1" on every file, and "&" is written as
    // it is, without escaping.
    const std::string expected = std::string(testkit::kFileListHead) +
        "<filelist>\r\n"
        "<guid update=\"1\">{0A1B}</guid>\r\n"
        "<mypath>C:\\Tools\\mirelda.exe</mypath>\r\n"
        "<lang>1041</lang>\r\n"
        "<color match=\"3\" engine=\"ICM\">sRGB</color>\r\n"
        "<regid>R-77</regid>\r\n"
        "<filename rot=\"1\" current=\"1\">\r\n"
        "C:\\out\\A0001_1.JPG\r\n"
        "</filename>\r\n"
        "<filename rot=\"3\" current=\"1\">\r\n"
        "C:\\out\\R&D_1.JPG\r\n"
        "</filename>\r\n"
        "</filelist>\r\n";
    EXPECT_EQ(expected, readAll(path));

    // Read back: what was written comes back, with update 1 and the writer as mypath.
    tools::ToolFileList back;
    // Deleting on read removes the temp file the writer created.
    ASSERT_EQ(tools::kListOk, tools::readToolFileList(path, back, true));
    EXPECT_EQ(list.guid, back.guid);
    EXPECT_EQ("1", back.update);
    EXPECT_EQ("C:\\Tools\\mirelda.exe", back.mypath);
    EXPECT_EQ(list.lang, back.lang);
    EXPECT_EQ(list.color, back.color);
    EXPECT_EQ(list.match, back.match);
    EXPECT_EQ(list.engine, back.engine);
    EXPECT_EQ(list.regid, back.regid);
    EXPECT_EQ(list.fileNames, back.fileNames);
    EXPECT_EQ(list.rot, back.rot);
    // current reads back as 1 for each file, although the list written had no current values.
    EXPECT_EQ((std::vector<std::int32_t>{1, 1}), back.current);
}

// Three writes of the same list give three distinct files that all exist. The test deletes them
// itself at the end.
TEST(ToolFileListWriter, EachListIsANewFile) {
    tools::ToolFileList list;
    list.fileNames = {"C:\\a.JPG"};
    list.rot = {0};
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        std::string path;
        ASSERT_EQ(tools::kListOk, tools::writeToolFileList(path, list, 1, "x"));
        // Each new path is compared with every earlier one, not only the previous path.
        for (const std::string& earlier : paths) EXPECT_NE(earlier, path);
        paths.push_back(path);
    }
    for (const std::string& p : paths) {
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(p.c_str()));
        DeleteFileA(p.c_str());
    }
}

}  // namespace
