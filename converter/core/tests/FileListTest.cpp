// The host viewer's file list: reading entries and the program path, and the
// answer list that hands one converted file back.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Failure.h"
#include "FileList.h"
#include "FileListFormat.h"
#include "FileListText.h"
#include "ScratchDir.h"
#include "WinFile.h"

namespace {

using converter::FileList;
using framework::File;
using framework::Ref;
using framework::WinFile;

using testkit::kFileListHead;

const char kViewer[] = "C:\\Program Files\\Viewer\\Viewer.exe";

// The list up to its first <filename>, as the viewer writes it.
std::string listTop(const std::string& myPathText = kViewer) {
    // Builds everything a viewer list holds before its first <filename>; callers append elements
    // and the closing tag. The lang, color and regid lines must match expectedTop in
    // TheAnswerNamesTheOutputAsTheOneCurrentFile, because save copies them from the loaded list
    // into the answer.
    return std::string(kFileListHead) + "<filelist>\r\n<guid>{0A1B2C3D-0000-4000-8000-00AA00BB00CC}</guid>\r\n<mypath>" +
           myPathText + "</mypath>\r\n<lang>1</lang>\r\n<color match=\"1\" engine=\"2\">sRGB</color>\r\n<regid>7</regid>\r\n";
}

// The attributes text is pasted in as it is, so it must begin with a space: element(" rot=\"1\"",
// "C:\\A.QVR") gives "<filename rot=\"1\">\r\nC:\\A.QVR\r\n</filename>\r\n", the path alone on a
// CRLF-separated line.
std::string element(const std::string& attributes, const std::string& pathText) {
    return "<filename" + attributes + ">\r\n" + pathText + "\r\n</filename>\r\n";
}

std::string readAll(const std::string& path) {
    // Binary mode keeps CRLF pairs intact, so answers can be compared byte for byte; a file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Assumes every File these tests see was made by WinFile, so the cast holds.
std::string pathOf(File* file) { return static_cast<WinFile*>(file)->path(); }

class HostFileList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // raw and ampersand are real files because the loader drops entries whose file does not
        // exist; answers is an empty folder so a test can count exactly what save leaves in it.
        raw = dir.write("A.QVR", {1, 2, 3});
        ampersand = dir.write("R&D.QVR", {4});
        answers = dir.file("answers");
        ASSERT_TRUE(CreateDirectoryA(answers.c_str(), nullptr));
    }
    void TearDown() override {
        // The folder's files are deleted first, since RemoveDirectoryA fails on a folder that is
        // not empty.
        for (const auto& name : testkit::filesIn(answers)) DeleteFileA((answers + "\\" + name).c_str());
        RemoveDirectoryA(answers.c_str());
    }

    // Writes `text` as a list file and loads it into `list`.
    int load(FileList& list, const std::string& text) {
        // Every call writes the same list.XML, overwriting the text of the previous load; the
        // result is list.load's, 1 on success and 0 on failure.
        const std::string path = dir.write("list.XML", std::vector<std::uint8_t>(text.begin(), text.end()));
        Ref<File> file(WinFile::create(path.c_str()));
        return list.load(file.get());
    }

    // A list built on a folder saves its answers there; a default-constructed FileList saves to
    // the Windows temporary folder, as the last test shows.
    FileList answerList() { return FileList(WinFile::create(answers.c_str())); }

    testkit::ScratchDir dir;
    std::string raw, ampersand, answers;
};

TEST_F(HostFileList, ElementsGiveTheirFileAndRotation) {
    struct Case {
        std::string element;
        int rotation;  // -2: no entry
    } cases[] = {
        {element(" rot=\"1\" current=\"0\"", "PATH"), 1},
        {element("", "PATH"), -1},
        {element(" hs=\"10\" vs=\"20\" rot = \"3\" setup=\"0\"", "PATH"), 3},
        {"<filename rot=\"2\">\r\n\r\n   PATH\r\n</filename>\r\n", 2},  // leading breaks and spaces
        {"<filename>PATH</filename>", -1},                               // the path ends at '<'
        {"<filename rot=\"0\">\nPATH\n</filename>\n", 0},                // LF only
        {"<filename rot=\"1\">\r\nPATH.missing\r\n</filename>\r\n", -2}, // no such file: skipped
        {"<filename rot=\"1\">\r\n\r\n</filename>\r\n", -2},             // no path
        {element(" current=\"1\"", "Q:\\no\\such\\folder\\A.QVR"), -2},
        {element("", "not a path"), -2},
    };
    for (const auto& c : cases) {
        std::string text = c.element;
        // Each "PATH" is replaced by the real file, so "PATH.missing" becomes raw + ".missing",
        // which does not exist; cases without "PATH" keep their text.
        const size_t at = text.find("PATH");
        if (at != std::string::npos) text.replace(at, 4, raw);
        FileList list;
        // A skipped entry never fails the load: it returns 1 even when entryCount is 0.
        ASSERT_EQ(load(list, listTop() + text + "</filelist>\r\n"), 1) << text;
        // -2 marks an entry that is dropped altogether, while -1 is the rotation read when no rot
        // attribute is written.
        if (c.rotation == -2) {
            EXPECT_EQ(list.entryCount(), 0) << text;
            continue;
        }
        ASSERT_EQ(list.entryCount(), 1) << text;
        EXPECT_EQ(list.entryAt(0).rotation, c.rotation) << text;
        ASSERT_TRUE(list.entryAt(0).file) << text;
        // Compared without regard to case, as Windows paths are.
        EXPECT_STRCASEEQ(pathOf(list.entryAt(0).file.get()).c_str(), raw.c_str()) << text;
        EXPECT_EQ(list.myPath(), kViewer);
    }
}

// Paths are taken as written: "&" is a file-name character, and what looks
// like a character reference is part of the name.
TEST_F(HostFileList, EntriesKeepFileOrderAndPathsAsWritten) {
    // A file whose name really contains "&amp;". If the loader decoded references, this entry
    // would resolve to the "R&D.QVR" file instead, which also exists, so the order check below
    // would catch it.
    const std::string referenceLike = dir.write("R&amp;D.QVR", {5});
    std::string text = listTop("C:\\A&amp;B\\V&.exe") + element(" rot=\"2\"", referenceLike) +
                       element("", raw + ".missing") + element(" rot=\"1\"", raw) + element("", ampersand) +
                       "</filelist>\r\n";
    FileList list;
    ASSERT_EQ(load(list, text), 1);
    // Four elements were written, but the ".missing" one is dropped; the other three keep their
    // file order.
    ASSERT_EQ(list.entryCount(), 3);
    EXPECT_STRCASEEQ(pathOf(list.entryAt(0).file.get()).c_str(), referenceLike.c_str());
    EXPECT_EQ(list.entryAt(0).rotation, 2);
    EXPECT_STRCASEEQ(pathOf(list.entryAt(1).file.get()).c_str(), raw.c_str());
    EXPECT_EQ(list.entryAt(1).rotation, 1);
    EXPECT_STRCASEEQ(pathOf(list.entryAt(2).file.get()).c_str(), ampersand.c_str());
    EXPECT_EQ(list.entryAt(2).rotation, -1);
    // An index out of range, above or below, gives an entry with no file rather than failing.
    EXPECT_FALSE(list.entryAt(3).file);
    EXPECT_FALSE(list.entryAt(-1).file);
    // The program path is not decoded either.
    EXPECT_EQ(list.myPath(), "C:\\A&amp;B\\V&.exe");

    // A second load drops what the first one read.
    ASSERT_EQ(load(list, listTop() + "</filelist>\r\n"), 1);
    // The second load keeps nothing from the first, so myPath is back to the default.
    EXPECT_EQ(list.entryCount(), 0);
    EXPECT_EQ(list.myPath(), kViewer);
}

TEST_F(HostFileList, AnEmptyOrUnclosedProgramPathFailsTheLoad) {
    const std::string entry = element(" rot=\"1\"", raw);
    // This head has no <mypath>, so each case controls the only program path the text holds.
    const std::string head = std::string(kFileListHead) + "<filelist>\r\n<guid>{G}</guid>\r\n";
    const std::string cases[] = {
        head + entry + "<mypath></mypath>\r\n</filelist>\r\n",
        head + entry + "<mypath>C:\\V.exe\r\n</filelist>\r\n",
        head + entry + "<mypath>C:\\V.exe</mypath",
        head + entry + "<mypath",
    };
    for (const auto& text : cases) {
        FileList list;
        // A good load comes first, so the failing load below must also clear the entries, the path
        // and the text it left behind.
        ASSERT_EQ(load(list, listTop() + entry + "</filelist>\r\n"), 1);
        EXPECT_EQ(load(list, text), 0) << text;
        EXPECT_EQ(list.entryCount(), 0) << text;
        EXPECT_EQ(list.myPath(), "") << text;
        EXPECT_EQ(list.text(), "") << text;
    }
}

TEST_F(HostFileList, ATextEndingInsideATagLoadsWhatCameBefore) {
    // Each tail cuts the text off inside a tag. The last one has a full path after the opening tag
    // and no closing tag.
    const std::string tails[] = {"<filename rot=\"1", "<filename rot=\"1\"", "<filename", "<filenam", "<",
                                 "<filename>", "<filename>\r\n  ", "<filename rot=\"1\">" + raw};
    for (const auto& tail : tails) {
        FileList list;
        ASSERT_EQ(load(list, listTop() + element(" rot=\"3\"", raw) + tail), 1) << tail;
        // Only the last tail adds an entry, since its path runs to the end of the text: rot 3
        // first, then rot 1.
        const int expected = tail == "<filename rot=\"1\">" + raw ? 2 : 1;
        ASSERT_EQ(list.entryCount(), expected) << tail;
        EXPECT_EQ(list.entryAt(0).rotation, 3) << tail;
        if (expected == 2) {
            EXPECT_EQ(list.entryAt(1).rotation, 1);
        }
    }
}

// Only a text whose document is <filelist> is a list: another program's XML
// file is not, whatever elements it holds.
TEST_F(HostFileList, OnlyAFileListDocumentLoads) {
    // The body has no opening <filelist>, so each case supplies its own start: a byte-order mark,
    // an XML declaration, comments and a DOCTYPE with an internal subset are accepted before it.
    const std::string body = "<guid>{G}</guid>\r\n<mypath>" + std::string(kViewer) + "</mypath>\r\n" +
                             element(" rot=\"1\"", raw) + "</filelist>\r\n";
    const struct {
        std::string text;
        int loaded;
    } cases[] = {
        {listTop() + element("", raw) + "</filelist>\r\n", 1},
        {"<filelist>" + body, 1},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- from the viewer -->\n<filelist >" + body, 1},
        {"<?xml version=\"1.0\"?><!DOCTYPE filelist SYSTEM \"list.dtd\"><filelist>" + body, 1},
        {"<!DOCTYPE filelist[\r\n<!ELEMENT filelist(guid,mypath)>\r\n] >\r\n<filelist>" + body, 1},
        {"<?xml version=\"1.0\"?>\r\n<catalog>\r\n" + body + "</catalog>\r\n", 0},
        {"<export><filelist>" + body + "</export>", 0},
        {"<!DOCTYPE filelist[\r\n<!ELEMENT filelist(guid,mypath)>\r\n]>\r\n<filelists>" + body, 0},
        {"notes <filelist>" + body, 0},
        {"<!-- unclosed <filelist>" + body, 0},
        {raw + "\r\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        FileList list;
        EXPECT_EQ(load(list, c.text), c.loaded) << c.text;
        // Each accepted text holds exactly one existing entry, so the count equals the load
        // result.
        EXPECT_EQ(list.entryCount(), c.loaded) << c.text;
        // text() is empty exactly when the load failed.
        EXPECT_EQ(list.text().empty(), c.loaded == 0) << c.text;
    }
}

TEST_F(HostFileList, NoFileOrAnUnreadableOneFails) {
    FileList list;
    // A null file, a missing file and a folder all return 0.
    EXPECT_EQ(list.load(nullptr), 0);
    Ref<File> missing(WinFile::create(dir.file("none.XML").c_str()));
    EXPECT_EQ(list.load(missing.get()), 0);
    Ref<File> folder(WinFile::create(dir.path().c_str()));
    EXPECT_EQ(list.load(folder.get()), 0);
}

TEST_F(HostFileList, TheAnswerNamesTheOutputAsTheOneCurrentFile) {
    struct Case {
        int rotation;
        const char* attributes;
    } cases[] = {{-1, " current=\"1\""}, {0, " rot=\"0\" current=\"1\""}, {1, " rot=\"1\" current=\"1\""},
                 {3, " rot=\"3\" current=\"1\""}, {4, " current=\"1\""}};
    // The output must exist, because the answer is checked by loading it back elsewhere.
    const std::string output = dir.write("A_1.TIF", {9});
    const char program[] = "C:\\Tools\\Vexlor.exe";
    // In the answer, guid gains update="1" and mypath becomes the program passed to save; the
    // other header lines come unchanged from the loaded list.
    const std::string expectedTop =
        std::string(kFileListHead) + "<filelist>\r\n<guid update=\"1\">{0A1B2C3D-0000-4000-8000-00AA00BB00CC}</guid>\r\n<mypath>" +
        program + "</mypath>\r\n<lang>1</lang>\r\n<color match=\"1\" engine=\"2\">sRGB</color>\r\n<regid>7</regid>\r\n";
    // The same answer from a list of two files and from one naming none.
    const std::string bodies[] = {element(" rot=\"1\" current=\"0\"", raw) + element("", raw) + "</filelist>\r\n",
                                  "</filelist>\r\n"};
    for (const auto& body : bodies) {
        for (const auto& c : cases) {
            FileList list = answerList();
            ASSERT_EQ(load(list, listTop() + body), 1);
            // Rotations 0 to 3 are written as rot; -1 and 4 leave it out. Whatever entries were
            // loaded, the answer holds the one output with current="1", and no CRLF follows
            // </filelist>.
            Ref<File> answer = list.save(program, output.c_str(), c.rotation);
            ASSERT_TRUE(answer);
            ASSERT_TRUE(answer->exists());
            EXPECT_STREQ(answer->extension(), "XML");
            EXPECT_EQ(readAll(pathOf(answer.get())),
                      expectedTop + "<filename" + c.attributes + ">\r\n" + output + "\r\n</filename>\r\n</filelist>")
                << c.rotation << body;
            // Only the answer is left in the folder, no temporary name.
            EXPECT_EQ(testkit::filesIn(answers), std::vector<std::string>{answer->name()});
            // Removed so the next case again finds an empty folder.
            answer->remove();
        }
    }
}

// The answer is read by the host viewer and the tools alike: paths go in as
// they are, and every reader of the format gets them back unchanged.
TEST_F(HostFileList, TheAnswerWritesPathsAsTheyAreAndReadsBack) {
    FileList list = answerList();
    ASSERT_EQ(load(list, listTop() + element("", raw) + "</filelist>\r\n"), 1);
    const char program[] = "C:\\R&D\\Vexlor.exe";
    Ref<File> answer = list.save(program, ampersand.c_str(), 2);
    const std::string text = readAll(pathOf(answer.get()));
    EXPECT_NE(text.find("<mypath>C:\\R&D\\Vexlor.exe</mypath>"), std::string::npos) << text;
    EXPECT_NE(text.find("R&D.QVR\r\n</filename>"), std::string::npos) << text;
    // No "&" is escaped on writing, for either the program path or the file path.
    EXPECT_EQ(text.find("&amp;"), std::string::npos) << text;

    // A second, separate reader of the same format must return both paths unchanged.
    const framework::FileListContent read = framework::readFileList(text);
    EXPECT_EQ(read.myPath, program);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].path, ampersand);

    FileList back;
    // A clone lets the answer load through a File object of its own.
    Ref<File> copy(answer->clone());
    ASSERT_EQ(back.load(copy.get()), 1);
    EXPECT_EQ(back.myPath(), program);
    ASSERT_EQ(back.entryCount(), 1);
    EXPECT_EQ(back.entryAt(0).rotation, 2);
    EXPECT_STRCASEEQ(pathOf(back.entryAt(0).file.get()).c_str(), ampersand.c_str());
    answer->remove();
}

TEST_F(HostFileList, AnAnswerNeedsAProgramPathAnOutputPathAndAListRead) {
    const std::string output = dir.write("A_1.TIF", {9});
    FileList unread = answerList();
    FileList read = answerList();
    ASSERT_EQ(load(read, listTop() + "</filelist>\r\n"), 1);
    struct Case {
        FileList* list;
        const char* program;
        const char* output;
    } cases[] = {{&unread, kViewer, output.c_str()}, {&read, nullptr, output.c_str()}, {&read, kViewer, nullptr}};
    for (const auto& c : cases) {
        try {
            // save reports each missing precondition by throwing the int -1 rather than returning
            // a null Ref.
            c.list->save(c.program, c.output, 1);
            ADD_FAILURE() << "no failure";
        } catch (int code) {
            EXPECT_EQ(code, -1);
        }
    }
    // None of the refused saves leaves a file behind.
    EXPECT_TRUE(testkit::filesIn(answers).empty());
}

// Replaces the clock used to name temporary files, so the name a save tries first is fixed.
long long fixedClock() { return 0x5EED0A11; }

TEST_F(HostFileList, ATakenAnswerNameIsLeftAsItWas) {
    // The previous clock is kept so it can be put back after the save.
    const File::Clock previous = File::setTemporaryClock(fixedClock);
    // The file name the test expects the fixed clock to produce; a file is placed there first so
    // the name is already taken.
    const std::string taken = answers + "\\5EED0A11.XML";
    {
        std::ofstream out(taken, std::ios::binary);
        out << "the viewer's own list";
    }
    FileList list = answerList();
    ASSERT_EQ(load(list, listTop() + "</filelist>\r\n"), 1);
    Ref<File> answer = list.save(kViewer, raw.c_str(), 1);
    File::setTemporaryClock(previous);

    EXPECT_EQ(readAll(taken), "the viewer's own list");
    EXPECT_STRCASENE(pathOf(answer.get()).c_str(), taken.c_str());
    EXPECT_NE(readAll(pathOf(answer.get())).find(raw + "\r\n</filename>"), std::string::npos);
    std::vector<std::string> names = testkit::filesIn(answers);
    std::sort(names.begin(), names.end());
    // The save picked a different name, so the folder holds both files.
    EXPECT_EQ(names, (std::vector<std::string>{"5EED0A11.XML", answer->name()}));
}

TEST_F(HostFileList, AnswersGoToTheWindowsTemporaryFolder) {
    // Built without a folder, so save uses the Windows temporary folder.
    FileList list;
    ASSERT_EQ(load(list, listTop() + "</filelist>\r\n"), 1);
    Ref<File> answer = list.save(kViewer, raw.c_str(), -1);
    Ref<File> folder(answer->parent());
    Ref<File> temp(WinFile::tempDirectory());
    EXPECT_TRUE(folder->sameAs(*temp));
    EXPECT_TRUE(answer->exists());
    answer->remove();
}

}  // namespace
