// mirelda's extraction worker in-process: the dialog on a thread of the
// test, raw files from the generator, and the platform's seams on file
// creation, writing and message boxes for a full disk, an unwritable folder,
// a cancel and a close during a run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "ExtractWorker.h"
#include "FileListText.h"
#include "QvrBuilder.h"
#include "ScratchDir.h"
#include "ToolFileList.h"

namespace {

using tooltest::DialogThread;
using tooltest::Gate;
using tooltest::RecordingPlatform;

// Reads the whole file as bytes; a missing or unreadable file gives an empty vector, so a
// comparison against the builder's JPEG fails rather than throws.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Reads a list-view cell directly, which works only because these tests run the dialog in this
// process; the zeroed buffer makes an unfilled cell read as "".
std::string cell(HWND list, int row, int column) {
    char text[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

// Each test gets its own scratch folder, a platform that records message boxes and lets tests hook
// writes, a worker, and a raw-file builder whose jpeg() is the exact payload every extracted file
// must equal.
class ExtractionInProcess : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    RecordingPlatform platform;
    tools::ExtractWorker worker;
    testkit::QvrBuilder builder{testkit::QvrSpec{}};

    std::string raw(const std::string& name, const testkit::ScratchDir& where) {
        const std::string path = where.file(name);
        builder.writeFile(path);
        return path;
    }
    std::string raw(const std::string& name) { return raw(name, dir); }
    // Builds a command line from paths, each in double quotes and separated by one space: {"C:\a",
    // "C:\b"} gives "C:\a" "C:\b" with the quotes included. An empty vector gives "".
    static std::string quoted(const std::vector<std::string>& paths) {
        std::string line;
        for (const std::string& p : paths) line += (line.empty() ? "\"" : " \"") + p + "\"";
        return line;
    }
    // Answers false while the dialog object does not exist yet, so waits on a state do not
    // dereference a null dialog.
    static bool stateIs(DialogThread& d, int state) { return d.dialog() && d.dialog()->state() == state; }
};

// Every write fails with zero bytes written and ERROR_DISK_FULL. The run must report E015, go back
// to Ready, delete the partial JPEG and leave the name column empty. A second run then starts
// again at the first file.
TEST_F(ExtractionInProcess, FullDiskStopsWithE015AndExtractResumesAtThatFile) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    platform.onWrite([](DWORD& written) {
        written = 0;
        SetLastError(ERROR_DISK_FULL);
        return false;
    });
    DialogThread dialog(platform, quoted({a, b}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    // In these tests, pressing 1001 starts a run.
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return platform.shown("Mirelda (E015)"); }));
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    EXPECT_FALSE(exists(dir.file("A0001_1.JPG"))) << "the partial file is deleted";
    EXPECT_EQ("", cell(dialog.list(), 0, 1));

    // Removing the hook lets writes reach the file system again.
    platform.onWrite(nullptr);
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    EXPECT_EQ(builder.jpeg(), fileBytes(dir.file("A0001_1.JPG")));
    EXPECT_EQ(builder.jpeg(), fileBytes(dir.file("A0002_1.JPG")));
    EXPECT_EQ("A0001_1.JPG", cell(dialog.list(), 0, 1));
    EXPECT_EQ("A0002_1.JPG", cell(dialog.list(), 1, 1));
}

// The two sources lie in different folders, and each JPEG goes beside its source. Only the first
// folder is made unwritable, so the first file alone fails with a single E013 box and "(ERROR)",
// while the second is still extracted.
TEST_F(ExtractionInProcess, UnwritableOutputFolderSkipsTheFileWithE013) {
    testkit::ScratchDir other;
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR", other);
    DialogThread dialog(platform, quoted({a, b}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    platform.makeUnwritable(dir.path() + "\\");  // after queuing: the queue's own probe passed
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    const std::vector<tooltest::Box> boxes = platform.boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Mirelda (E013)", boxes[0].caption);
    EXPECT_EQ("(ERROR)", cell(dialog.list(), 0, 1));
    EXPECT_EQ("A0002_1.JPG", cell(dialog.list(), 1, 1));
    EXPECT_EQ(builder.jpeg(), fileBytes(other.file("A0002_1.JPG")));
}

// The hook blocks the first write until release opens. Cancel (1003) must be enabled during the
// write and disabled at once when pressed. The file being written is still finished, then E016 is
// shown and the second file is not started.
TEST_F(ExtractionInProcess, CancelFinishesTheFileThenStopsWithE016AndExtractGoesOn) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    Gate writing, release;
    platform.onWrite([&](DWORD&) {
        writing.open();
        return release.wait();
    });
    DialogThread dialog(platform, quoted({a, b}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    dialog.press(1001);
    ASSERT_TRUE(writing.wait());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog.window(), 1003)));
    dialog.press(1003);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog.window(), 1003)));
    release.open();
    ASSERT_TRUE(tooltest::waitFor([&] { return platform.shown("Mirelda (E016)"); }));
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    EXPECT_TRUE(exists(dir.file("A0001_1.JPG")));
    EXPECT_FALSE(exists(dir.file("A0002_1.JPG")));

    // A new run picks up only the files not yet done.
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    EXPECT_EQ(builder.jpeg(), fileBytes(dir.file("A0002_1.JPG")));
    EXPECT_FALSE(exists(dir.file("A0001_2.JPG"))) << "the first file is not extracted again";
}

// WM_CLOSE arrives while the worker is blocked in a write. The dialog must outlive the worker: the
// box hook records whether the dialog had already ended when E016 was shown, which must be false.
TEST_F(ExtractionInProcess, ClosingDuringARunEndsOnlyAfterTheWorker) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    Gate writing, release;
    platform.onWrite([&](DWORD&) {
        writing.open();
        return release.wait();
    });
    DialogThread dialog(platform, quoted({a, b}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    std::atomic<bool> endedBeforeWorker{false};
    platform.onBox([&](const tooltest::Box&) { endedBeforeWorker = dialog.ended(); });
    dialog.press(1001);
    ASSERT_TRUE(writing.wait());
    PostMessageA(dialog.window(), WM_CLOSE, 0, 0);
    // The dialog stays while its worker writes.
    EXPECT_FALSE(tooltest::waitFor([&] { return dialog.ended(); }, 500));
    release.open();
    EXPECT_TRUE(tooltest::waitFor([&] { return dialog.ended(); }));
    EXPECT_TRUE(platform.shown("Mirelda (E016)"));
    EXPECT_FALSE(endedBeforeWorker);
    EXPECT_EQ(builder.jpeg(), fileBytes(dir.file("A0001_1.JPG")));
}

// The source is deleted after it was queued, so the failure is only found on its turn. E012 is
// fatal: the dialog closes by itself within ten seconds.
TEST_F(ExtractionInProcess, SourceGoneBeforeItsTurnIsFatalAndTheTimerClosesTheDialog) {
    const std::string a = raw("A0001.QVR");
    DialogThread dialog(platform, quoted({a}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    ASSERT_TRUE(DeleteFileA(a.c_str()));
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return platform.shown("Mirelda (E012)"); }));
    EXPECT_TRUE(tooltest::waitFor([&] { return dialog.ended(); }, 10000));
}

// After Completed, a raw path on a new command line is appended to the old entries (two rows) and
// makes the dialog Ready again. The file already extracted is skipped.
TEST_F(ExtractionInProcess, AfterACompletedRunPathsAreAppendedAndAListStartsANewQueue) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR"), c = raw("A0003.QVR");
    DialogThread dialog(platform, quoted({a}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    // A second start's hand-over arrives as the command line does.
    const std::string paths = quoted({b});
    dialog.onDialogThread([&](tools::ToolDialog& d) { d.processCommandLine(paths); });
    EXPECT_EQ(2, static_cast<int>(SendMessageA(dialog.list(), LVM_GETITEMCOUNT, 0, 0)));
    EXPECT_TRUE(stateIs(dialog, tools::kStateReady));
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    EXPECT_FALSE(exists(dir.file("A0001_2.JPG"))) << "done files are not done again";
    EXPECT_TRUE(exists(dir.file("A0002_1.JPG")));

    // A file whose bytes are just path c is read as a list of paths. Unlike a raw path, it
    // replaces the queue, leaving one row, c.
    const std::string list = dir.write("more.tmp", std::vector<std::uint8_t>(c.begin(), c.end()));
    const std::string listLine = quoted({list});
    dialog.onDialogThread([&](tools::ToolDialog& d) { d.processCommandLine(listLine); });
    EXPECT_EQ(1, static_cast<int>(SendMessageA(dialog.list(), LVM_GETITEMCOUNT, 0, 0)));
    EXPECT_EQ(c, cell(dialog.list(), 0, 0));
    dialog.press(1001);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    EXPECT_TRUE(exists(dir.file("A0003_1.JPG")));
}

// A list file holding only "<filelist>" yields no files and gives E201. Paths added afterwards
// still queue, but a WM_DROPFILES drop changes nothing, so the count stays 1.
TEST_F(ExtractionInProcess, EmptyXmlListGivesE201AndLaterDropsAreIgnored) {
    const std::string list = dir.write("empty.xml", {'<', 'f', 'i', 'l', 'e', 'l', 'i', 's', 't', '>'});
    const std::string a = raw("A0001.QVR");
    DialogThread dialog(platform, quoted({list}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return platform.shown("Mirelda (E201)"); }));
    ASSERT_NE(nullptr, dialog.window());
    dialog.onDialogThread([&](tools::ToolDialog& d) { d.addSourceFile(a, 0); });
    EXPECT_EQ(1, static_cast<int>(SendMessageA(dialog.list(), LVM_GETITEMCOUNT, 0, 0))) << "paths still queue";
    SendMessageA(dialog.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(tooltest::makeDrop({a})), 0);
    EXPECT_EQ(1, static_cast<int>(SendMessageA(dialog.list(), LVM_GETITEMCOUNT, 0, 0))) << "drops are not";
}

// The host viewer's list naming `path`, with its own texts.
std::vector<std::uint8_t> hostList(const std::string& id, const std::string& color, const std::string& path, int rot) {
    // Every field carries the id, so any value read back shows which list it came from. For id
    // "33": guid {33}, lang 1033, engine E-33, regid R-33; rot goes on the filename element.
    const std::string text = std::string(testkit::kFileListHead) + "<filelist>\r\n<guid update=\"0\">{" + id +
                             "}</guid>\r\n<mypath>C:\\Viewer\\viewer.exe</mypath>\r\n<lang>10" + id +
                             "</lang>\r\n<color match=\"1\" engine=\"E-" + id + "\">" + color +
                             "</color>\r\n<regid>R-" + id + "</regid>\r\n<filename rot=\"" + std::to_string(rot) +
                             "\">\r\n" + path + "\r\n</filename>\r\n</filelist>\r\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The first list's hand-back is held inside the list writer while a second list arrives through
// the command line. The guid is read before and after the hold, and both reads must be {33}: the
// list being written is not changed by the later list.
TEST_F(ExtractionInProcess, ListArrivingWhileAFileIsHandedBackLeavesThatFilesListAlone) {
    const std::string a = raw("A0001.QVR"), b = raw("B0001.QVR");
    const std::string first = dir.write("first.xml", hostList("33", "sRGB", a, 1));
    const std::string second = dir.write("second.xml", hostList("31", "AdobeRGB", b, 2));
    // The first hand-back waits, holding its list, until the second list is read.
    Gate writing, release;
    std::vector<std::string> guids;  // of the list given to the writer: on its way in, then once it may go on
    platform.onListWrite([&](const tools::ToolFileList& list) {
        // Only the first call holds; later hand-backs pass straight through.
        if (!guids.empty()) return;
        guids.push_back(list.guid);
        writing.open();
        release.wait();
        guids.push_back(list.guid);
    });
    DialogThread dialog(platform, quoted({first}), &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    dialog.press(1001);
    ASSERT_TRUE(writing.wait());
    const std::string line = quoted({second});
    dialog.onDialogThread([&](tools::ToolDialog& d) { d.processCommandLine(line); });
    release.open();
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    EXPECT_EQ((std::vector<std::string>{"{33}", "{33}"}), guids);

    // Each file goes back in a list of its own, whole from one list's texts;
    // the files after the second list was read carry its texts.
    const std::vector<std::string> lists = platform.writtenLists();
    // One written list per extracted file, in run order.
    ASSERT_EQ(2u, lists.size());
    struct Expected {
        std::string id, color, file;
        std::int32_t rot;
    } expected[] = {{"33", "sRGB", dir.file("A0001_1.JPG"), 1}, {"31", "AdobeRGB", dir.file("B0001_1.JPG"), 2}};
    // The first file carries only the first list's texts and rotation; the second carries only the
    // second list's.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(lists[i]);
        tools::ToolFileList handed;
        ASSERT_EQ(tools::kListOk, tools::readToolFileList(lists[i], handed, true));
        const Expected& e = expected[i];
        EXPECT_EQ("{" + e.id + "}", handed.guid);
        EXPECT_EQ("10" + e.id, handed.lang);
        EXPECT_EQ(e.color, handed.color);
        EXPECT_EQ("E-" + e.id, handed.engine);
        EXPECT_EQ("R-" + e.id, handed.regid);
        EXPECT_EQ(std::vector<std::string>{e.file}, handed.fileNames);
        EXPECT_EQ(std::vector<std::int32_t>{e.rot}, handed.rot);
    }
}

// ---- names and the JPEG's place ---------------------------------------------

TEST(ExtractNames, FirstNumberWithoutAJpgOrTifTwin) {
    testkit::ScratchDir dir;
    tools::ToolPlatform platform;
    // Each case creates the listed files, then expects the first number n for which neither an
    // _n.JPG nor an _n.TIF exists. The file system ignores case, so "A0001_3.jpg" also takes
    // number 3, and the answer is 4.
    struct Case {
        std::vector<std::string> present;
        const char* expected;
    } cases[] = {
        {{}, "A0001_1.JPG"},
        {{"A0001_1.JPG"}, "A0001_2.JPG"},
        {{"A0001_1.TIF"}, "A0001_2.JPG"},
        {{"A0001_1.JPG", "A0001_2.TIF", "A0001_3.jpg"}, "A0001_4.JPG"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.present) dir.write(name, {1});
        std::string path, folder, display;
        // Returns 0 on success and fills the full JPEG path, its folder and the bare name shown in
        // the list.
        EXPECT_EQ(0, tools::makeJpegName(platform, dir.file("A0001.qvr"), path, folder, display));
        EXPECT_EQ(dir.file(c.expected), path);
        EXPECT_EQ(dir.path(), folder);
        EXPECT_EQ(c.expected, display);
        // The chosen name must not be left behind as a file after the call.
        EXPECT_FALSE(exists(path)) << "the probe is gone";
        for (const std::string& name : c.present) DeleteFileA(dir.file(name).c_str());
    }
    std::string path, folder, display;
    // The source path "C:\" plus 260 characters plus ".QVR" is 267 characters, and the call
    // returns 14.
    EXPECT_EQ(14, tools::makeJpegName(platform, "C:\\" + std::string(260, 'n') + ".QVR", path, folder, display));
}

TEST(ExtractNames, JpegMustLieInsideTheFileAfterTheHeader) {
    testkit::ScratchDir dir;
    // Overwrites the big-endian offset at byte 84 and length at byte 88 that rawHeader wrote, in a
    // file of `size` bytes.
    auto header = [](std::uint32_t offset, std::uint32_t length, size_t size) {
        std::vector<std::uint8_t> b = tooltest::rawHeader("0201", size);
        for (int i = 0; i < 4; ++i) {
            b[84 + i] = static_cast<std::uint8_t>(offset >> (24 - 8 * i));
            b[88 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        }
        return b;
    };
    // 108 + 100 = 208 ends exactly at the file's end and is accepted. 108 + 101 = 209 is one byte
    // past it. Offset 100 starts inside the 108-byte header. 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits,
    // below 208, yet it must still be rejected. Zero length at 108 in a 108-byte file is accepted.
    // A 60-byte file is shorter than the header.
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {header(108, 100, 208), true},
        {header(108, 101, 208), false},       // runs past the end
        {header(100, 8, 208), false},         // inside the header
        {header(0xFFFFFFF0u, 0x20, 208), false},  // wraps in 32 bits
        {header(108, 0, 108), true},
        {tooltest::rawHeader("0201", 60), false},
    };
    tools::ExtractWorker worker;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string path = dir.write("case" + std::to_string(i) + ".qvr", cases[i].bytes);
        EXPECT_EQ(cases[i].accepted, worker.acceptsSource(path)) << i;
    }
}

}  // namespace
