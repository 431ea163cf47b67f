// The queue dialog in-process: the dialog runs on a thread of the test with
// mirelda's resources linked into the test program, message boxes and file
// creation go through a recording platform, and the test drives it with
// messages from its own thread.  Every wait is bounded.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "ScratchDir.h"
#include "ToolDialog.h"
#include "ToolInstance.h"
#include "ToolTestSupport.h"
#include "winui/WinApp.h"

namespace {

using tooltest::Box;
using tooltest::DialogThread;
using tooltest::RecordingPlatform;

// Reads every row of the list view through LVM_GETITEMTEXTA, one column at a time, into a zeroed
// 1024-byte buffer, so a row whose text cannot be fetched comes back as an empty string. The tests
// read column 0 for the queued paths and column 1 for the text the worker writes.
std::vector<std::string> rows(HWND list, int column = 0) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[1024] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        out.push_back(text);
    }
    return out;
}

// Each test gets its own scratch folder and recording platform. The DialogThread lives inside the
// test body, so it is destroyed before these members and its dialog never outlives the platform it
// uses.
class ToolDialogInProcess : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    RecordingPlatform platform;
    std::string raw(const std::string& name) { return dir.write(name, tooltest::rawHeader()); }
    // dialog() is null before the dialog thread has published its TestDialog and again after
    // runModal returns, so this is false outside the dialog's life.
    static bool stateIs(DialogThread& d, int state) { return d.dialog() && d.dialog()->state() == state; }
};

// A worker that takes each queued file by marking its row "done".  The first
// time it finds the queue done it waits until the test lets it end the run;
// once the run is over it waits again before it returns.
class HeldWorker : public tools::ToolWorker {
public:
    // Each pass reads the queue position and marks rows until next reaches count, then asks
    // finishRun to end the run. When finishRun says no, the loop goes round again and takes any
    // row queued in the meantime.
    void run(tools::ToolDialog& dialog, tools::WorkerParams&) override {
        for (;;) {
            dialog.updateProgress();
            int next, count;
            dialog.queuePosition(next, count);
            if (next < count) {
                dialog.setRowText(next, "done");
                dialog.setNextIndex(next + 1);
                continue;
            }
            // exchange hands back the old value, so only the first time the queue is found done
            // opens foundDone and blocks on mayEnd; later passes go straight to finishRun.
            if (!heldOnce_.exchange(true)) {
                foundDone.open();
                mayEnd.wait();
            }
            if (dialog.finishRun()) break;
        }
        ended.open();
        mayReturn.wait();
    }
    // foundDone and ended tell the test where the worker has got to. A test opens mayEnd or
    // mayReturn in advance when it does not want the worker to stop there.
    tooltest::Gate foundDone, mayEnd, ended, mayReturn;

private:
    std::atomic<bool> heldOnce_{false};
};

// Of the four dropped paths only the two files with a raw header become rows, in drop order, and
// no message box is shown for the folder or the text file.
TEST_F(ToolDialogInProcess, DroppedRawFilesJoinTheQueueFoldersAndOtherFilesDoNot) {
    const std::string a = raw("A0001.QVR"), b = raw("b0002.qvr");
    const std::string text = dir.write("notes.txt", {'x'});
    const std::string folder = dir.file("DCIM.qvr");
    // The folder carries a raw-file extension, so the test shows that the extension alone does not
    // get a path queued.
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    DialogThread dialog(platform);
    ASSERT_NE(nullptr, dialog.window());
    SendMessageA(dialog.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(tooltest::makeDrop({a, folder, text, b})), 0);
    EXPECT_EQ((std::vector<std::string>{a, b}), rows(dialog.list()));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog.window(), 1001)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog.window(), 1003)));
    EXPECT_TRUE(platform.boxes().empty());
    RemoveDirectoryA(folder.c_str());
}

// Files under the locked folder fail to open with ERROR_ACCESS_DENIED. Dropping one gives exactly
// one E011 box (answered IDOK by the recorder), and the file from the other folder is still
// queued.
TEST_F(ToolDialogInProcess, UnwritableFolderGivesE011AndOtherFilesStillQueue) {
    testkit::ScratchDir other;
    const std::string locked = raw("A0001.QVR");
    const std::string fine = other.write("A0002.QVR", tooltest::rawHeader());
    // The trailing backslash limits the prefix match to files inside this folder, so a sibling
    // whose name only begins the same way is not caught.
    platform.makeUnwritable(dir.path() + "\\");
    DialogThread dialog(platform);
    SendMessageA(dialog.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(tooltest::makeDrop({locked, fine})), 0);
    EXPECT_EQ((std::vector<std::string>{fine}), rows(dialog.list()));
    const std::vector<Box> boxes = platform.boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Mirelda (E011)", boxes[0].caption);
    EXPECT_EQ("Disk or folder is write-protected.\r\nQueuing of this CCD-RAW is skipped.", boxes[0].text);
}

// A file already sits under the probe's name. After a queueing that probes the folder, it must
// still hold its four bytes, and no second file starting with that name may be left.
TEST_F(ToolDialogInProcess, WriteProbeNeverTouchesAnExistingFileOfItsName) {
    const std::string probeName = "82E57A99-6D73-4d65-977C-2D383E08F527";  // mirelda's string 331
    const std::string kept = dir.write(probeName, {'k', 'e', 'e', 'p'});
    const std::string a = raw("A0001.QVR");
    DialogThread dialog(platform);
    SendMessageA(dialog.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(tooltest::makeDrop({a})), 0);
    EXPECT_EQ((std::vector<std::string>{a}), rows(dialog.list()));
    HANDLE f = CreateFileA(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    char content[8] = {};
    DWORD got = 0;
    ReadFile(f, content, sizeof content, &got, nullptr);
    CloseHandle(f);
    EXPECT_EQ("keep", std::string(content, got));
    // Nothing else is left behind.
    WIN32_FIND_DATAA found;
    // The wildcard after the name counts the kept file plus any file whose name extends it, so the
    // expected count is exactly one.
    HANDLE h = FindFirstFileA((dir.path() + "\\" + probeName + "*").c_str(), &found);
    int count = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do ++count; while (FindNextFileA(h, &found));
        FindClose(h);
    }
    EXPECT_EQ(1, count);
}

// processCommandLine runs on the dialog thread before runModal, and both quoted paths must appear
// as rows once the window exists.
TEST_F(ToolDialogInProcess, CommandLineGivenBeforeStartIsQueuedOnceTheDialogIsUp) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    DialogThread dialog(platform, "\"" + a + "\" \"" + b + "\"");
    ASSERT_NE(nullptr, dialog.window());
    EXPECT_EQ((std::vector<std::string>{a, b}), rows(dialog.list()));
}

// mayReturn is open from the start, so the only hold is the worker waiting on mayEnd with the
// queue done. While it waits, b is queued on the dialog thread and the state must stay running.
TEST_F(ToolDialogInProcess, AFileQueuedAsTheWorkerFindsTheQueueDoneIsTakenByThatRun) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    HeldWorker worker;
    worker.mayReturn.open();
    DialogThread dialog(platform, "\"" + a + "\"", &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    dialog.press(1001);
    ASSERT_TRUE(worker.foundDone.wait());
    const std::string line = "\"" + b + "\"";
    // SendMessageA returns only after the call has run on the dialog thread, so the lambda may
    // capture line by reference.
    dialog.onDialogThread([&](tools::ToolDialog& d) { d.processCommandLine(line); });
    EXPECT_TRUE(stateIs(dialog, tools::kStateRunning));
    worker.mayEnd.open();
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    EXPECT_EQ((std::vector<std::string>{"done", "done"}), rows(dialog.list(), 1));
}

// mayEnd is open, so the run finishes at once and the worker then waits on mayReturn. During that
// wait the dialog already reports completed.
TEST_F(ToolDialogInProcess, AFileQueuedAfterTheRunEndedIsTakenByAConvertPressedWhileTheWorkerReturns) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    HeldWorker worker;
    worker.mayEnd.open();
    DialogThread dialog(platform, "\"" + a + "\"", &worker);
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateReady); }));
    dialog.press(1001);
    ASSERT_TRUE(worker.ended.wait());
    EXPECT_TRUE(stateIs(dialog, tools::kStateCompleted));
    const std::string line = "\"" + b + "\"";
    dialog.onDialogThread([&](tools::ToolDialog& d) {
        d.processCommandLine(line);
        EXPECT_EQ(tools::kStateReady, d.state());
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d.hwnd(), 1001)));
        // Pressed while the last run's thread is still there: the press is kept.
        SendMessageA(d.hwnd(), WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(d.hwnd(), 1001)));
        // Opening mayReturn inside the same dialog-thread call comes after the press, so the press
        // is always handled while the finished run's thread still exists.
        worker.mayReturn.open();
    });
    ASSERT_TRUE(tooltest::waitFor([&] { return stateIs(dialog, tools::kStateCompleted); }));
    EXPECT_EQ((std::vector<std::string>{"done", "done"}), rows(dialog.list(), 1));
}

// An event takes the busy lock's name first, so openToolMutex must report the lock as held
// elsewhere, and a dialog started with a file must end by itself after an E202 box.
TEST_F(ToolDialogInProcess, BusyLockThatCannotBeMadeCountsAsHeld) {
    // Another kind of object under the lock's name: the mutex cannot be
    // made, as when a program under another account holds it.
    HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, tools::kBusyLockName);
    ASSERT_NE(nullptr, squatter);
    // The non-null starting value shows that openToolMutex itself writes the null.
    HANDLE handle = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(tools::kMutexHeldElsewhere, tools::openToolMutex(handle));
    EXPECT_EQ(nullptr, handle);
    {
        const std::string a = raw("A0001.QVR");
        DialogThread dialog(platform, "\"" + a + "\"");
        // The dialog ends without WM_CLOSE, so the destructor finds the thread already ended and
        // posts nothing.
        EXPECT_TRUE(tooltest::waitFor([&] { return dialog.ended(); }, 10000));
        EXPECT_TRUE(platform.shown("Mirelda (E202)"));
    }
    CloseHandle(squatter);
}

// The posted WM_CLOSE ends runModal, which lets the thread function clear dialog_ and return.
TEST_F(ToolDialogInProcess, CloseBoxEndsTheDialog) {
    DialogThread dialog(platform);
    ASSERT_NE(nullptr, dialog.window());
    PostMessageA(dialog.window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(tooltest::waitFor([&] { return dialog.ended(); }, 10000));
}

// ---- row texts and hand-over pieces -----------------------------------------

TEST(ToolRowText, LongPathsKeepTheirHeadAndAsMuchTailAsFits) {
    // Seven pixels a character.
    auto width = [](const std::string& t) { return static_cast<int>(t.size()) * 7; };
    const std::string longPath = "C:\\Pictures\\2004\\holiday\\" + std::string(60, 'x') + "\\A0001.QVR";
    // At 7 pixels a character, a 280-pixel label holds 40 characters: a 10-character head, the 6
    // dots and a 24-character tail. A label exactly as wide as the path leaves it whole. A path
    // shorter than the head, like C:\a.qvr, is kept in full with the dots after it.
    struct Case {
        std::string path;
        int labelWidth;
        std::string expected;
    } cases[] = {
        {"C:\\A0001.QVR", 200, "C:\\A0001.QVR"},
        {longPath, 7 * 40, longPath.substr(0, 10) + "......" + longPath.substr(longPath.size() - 24)},
        {longPath, static_cast<int>(longPath.size()) * 7, longPath},
        // Nothing fits: the tail runs out instead of the index.
        {longPath, 7, longPath.substr(0, 10) + "......"},
        {"C:\\a.qvr", 7, "C:\\a.qvr......"},
        {"", -1, "......"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, tools::ToolDialog::rowText(c.path, c.labelWidth, width)) << c.path << " in " << c.labelWidth;
}

// Pieces are built from whole space-separated arguments, none over 259 characters. Two s100 joined
// by a space make 199 characters; adding a third would give 299, so it starts a new piece with
// x.qvr (105 characters). The 303-character p300 fits no piece and is left out, and the double
// space before it leaves no empty argument. An empty line still gives one empty piece.
TEST(ToolHandOver, LongCommandLinesTravelInPiecesOfWholeArguments) {
    const std::string p100 = "\"C:\\" + std::string(94, 'a') + ".qvr\"";  // 100 characters with quotes
    const std::string p300 = "\"C:\\" + std::string(294, 'b') + ".qvr\"";
    const std::string s100 = "C:\\" + std::string(96, 'c');  // 99 characters
    struct Case {
        std::string line;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {""}},
        {p100, {p100}},
        {p100 + " " + p100 + " " + p100, {p100 + " " + p100, p100}},
        {p100 + "  " + p300 + " " + p100 + " " + p100, {p100 + " " + p100, p100}},
        {s100 + " " + s100 + " " + s100 + " x.qvr", {s100 + " " + s100, s100 + " x.qvr"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> pieces = tools::splitHandOver(c.line, 259);
        EXPECT_EQ(c.pieces, pieces) << c.line.size();
        // Every piece is also held to the limit on its own, apart from matching the expected list.
        for (const std::string& piece : pieces) EXPECT_LE(piece.size(), 259u);
    }
}

}  // namespace
