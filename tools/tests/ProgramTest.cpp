// The real programs started by the test: found by their window property,
// driven with messages, their controls read through buffers allocated in
// their process, their message boxes found by caption and closed.  Every
// wait is bounded; a program still running at the end of a test is closed,
// and killed when it does not close.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "ScratchDir.h"
#include "ToolTestSupport.h"

namespace {

// The property names the two tools put on their main windows; toolWindow and waitForPropertyWindow
// find a tool's window by the name, and so tell the two tools apart.
const char kPreskaldName[] = "{F413EC23-0C6C-47ed-B437-21635CF03616}";
const char kMireldaName[] = "{86E9D85C-B575-4dcf-96FB-0E278F78DFC2}";
const char kBusyLock[] = "Global\\{3C61E0A2-7B19-4D58-9E04-B2F6A1D8C357}";

// What the tests need to know of one tool: its file name, its window's property name, and the
// status text it shows once its queue has files.
struct Tool {
    const char* program;
    const char* instanceName;
    const char* product;
    const char* readyText;
};
const Tool kPreskald{"preskald.exe", kPreskaldName, "PRESKALD", "Push the \"Convert\" button."};
const Tool kMirelda{"mirelda.exe", kMireldaName, "Mirelda", "Push the \"Extract\" button."};

// The texts of a message box's static controls, joined.
std::string boxText(HWND box) {
    std::string text;
    // Walks the box's children in z-order. The OK button has the Button class and is left out. The
    // texts are appended with no separator, so expected strings are the exact joined texts.
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0) text += tooltest::windowText(c);
    }
    return text;
}

// One started copy of a tool, owned by a test scope. Its destructor sees that the copy is gone
// before the next test starts another.
class ToolProcess {
public:
    // A failed start throws nothing; it only leaves started() false, which tests assert before
    // using the process.
    ToolProcess(const Tool& tool, const std::string& arguments) : tool_(tool) {
        run_.startWithArguments(tooltest::programPath(tool.program), arguments);
    }
    ~ToolProcess() {
        // Nothing to do when the start failed or the copy already ended on its own, as after a
        // refused start or a second start.
        if (!started() || exited(0)) return;
        // WM_CLOSE is posted only when the window can still be found. Without it the wait below
        // runs its full ten seconds and the failure is reported.
        if (HWND w = tooltest::toolWindow(pid(), tool_.instanceName)) PostMessageA(w, WM_CLOSE, 0, 0);
        if (!exited(10000)) ADD_FAILURE() << tool_.program << " did not close";  // ended on the way out
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return run_.started(); }
    DWORD pid() const { return run_.processId(); }
    bool exited(DWORD milliseconds) const { return run_.waitForExit(milliseconds); }
    DWORD exitCode() const {
        // Stays STILL_ACTIVE unless waitForExit stores an exit code. With a zero timeout it never
        // waits, so callers wait for the exit first.
        DWORD code = STILL_ACTIVE;
        run_.waitForExit(0, &code);
        return code;
    }

    // The main dialog once its initialisation is over: the system shows a
    // dialog only after that, and its property appears before.
    HWND dialog() { return run_.waitForPropertyWindow(tool_.instanceName, 20000); }
    // Each of these accessors goes through dialog(), so each may wait up to 20 seconds and gets
    // null handles when the dialog never appears.
    HWND list() { return GetDlgItem(dialog(), 1000); }
    std::vector<std::string> rows() { return tooltest::remoteListColumn(list()); }
    // Reads part 0 of status control 59393; part 1 holds the total progress text, as
    // EmptyQueueStateAndTotalProgress shows.
    std::string stateText() { return tooltest::remoteStatusText(GetDlgItem(dialog(), 59393), 0); }

    // Waits for a message box with `caption`, answers its text and closes it.
    std::string closeBox(const std::string& caption) {
        HWND box = nullptr;
        // The main window is passed to dialogOf together with the caption, so only a box of this
        // process tied to this tool matches.
        HWND main = tooltest::toolWindow(pid(), tool_.instanceName);
        // On a timeout, "<no box>" lets the caller's EXPECT_EQ fail with a readable value instead
        // of working on a null handle.
        if (!tooltest::waitFor([&] { return (box = tooltest::dialogOf(pid(), caption, main)) != nullptr; })) return "<no box>";
        const std::string text = boxText(box);
        // Posting IDOK acts as pressing OK. Waiting until the box is destroyed keeps a following
        // closeBox with the same caption from finding it again, as when three E002 boxes come one
        // after another.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        tooltest::waitFor([&] { return !IsWindow(box); });
        return text;
    }

private:
    // A reference, so the Tool must outlive this object, as the namespace-scope kPreskald and
    // kMirelda do.
    const Tool& tool_;
    testkit::ProgramRun run_;
};

// A second start of a tool: it hands its arguments over and ends.
DWORD secondStart(const Tool& tool, const std::string& arguments) {
    ToolProcess second(tool, arguments);
    // A copy still running after 20 seconds gives STILL_ACTIVE, which fails the callers'
    // expectation of 0; the destructor of second then closes it.
    if (!second.exited(20000)) return STILL_ACTIVE;
    return second.exitCode();
}

// Whether a row shows `path`: whole, or its head, "......" and a tail of it.
bool rowShows(const std::string& row, const std::string& path) {
    // Example: path "C:\scratch\LLLL.QVR" and row "C:\scratch......LL.QVR". The head is
    // "C:\scratch......", and the tail "LL.QVR" ends the path, so the row shows it.
    if (row == path) return true;
    // substr takes the whole path when it has fewer than 10 characters.
    const std::string head = path.substr(0, 10) + "......";
    // A row as long as the path or longer, and not equal to it, is no shortened form of it.
    if (row.size() >= path.size() || row.compare(0, head.size(), head) != 0) return false;
    const std::string tail = row.substr(head.size());
    // An empty tail, meaning a row that is only the head, matches no path.
    return !tail.empty() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

class ToolPrograms : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    // Writes a file that begins with a header built from version, size and magic, and returns the
    // full path. With the defaults the tools queue the file; another version or magic makes it
    // unsupported.
    std::string raw(const std::string& name, const char* version = "0201", size_t size = 148,
                    const char* magic = "QUORIVAN") {
        return dir.write(name, tooltest::rawHeader(version, size, magic));
    }
    static std::string quoted(const std::string& path) { return "\"" + path + "\""; }
};

TEST_F(ToolPrograms, SpaceSeparatedArgumentsAreCheckedAndQueued) {
    const std::string good = raw("A0001.qvr"), upper = raw("A0002.QVR");
    const std::string magic = raw("A0003.qvr", "0201", 148, "QUORIVAX");
    const std::string version = raw("A0004.qvr", "0301");
    const std::string shortFile = dir.write("A0005.qvr", {'Q', 'U', 'O'});
    const std::string other = dir.write("readme.txt", {'x'});
    // Unquoted paths separated by single spaces, with rejected files between the accepted ones.
    ToolProcess tool(kMirelda, good + " " + magic + " " + version + " " + other + " " + shortFile + " " + upper);
    ASSERT_TRUE(tool.started());
    const std::string unsupported = " is an unsupported CCD-RAW file. \r\nQueuing of this CCD-RAW is skipped.";
    // Boxes come in argument order. readme.txt gets no box and no row, and the upper-case .QVR is
    // accepted.
    for (const char* name : {"A0003.qvr", "A0004.qvr", "A0005.qvr"})
        EXPECT_EQ(std::string(" ") + name + unsupported, tool.closeBox("Mirelda (E002)")) << name;
    // The dialog is looked for only after the boxes are closed, since it is shown once its
    // initialisation is over.
    ASSERT_NE(nullptr, tool.dialog());
    EXPECT_EQ((std::vector<std::string>{good, upper}), tool.rows());
    EXPECT_EQ(kMirelda.readyText, tool.stateText());
    EXPECT_EQ("Mirelda", tooltest::windowText(tool.dialog()));
    // With files queued, button 1001 is enabled while 1003 stays disabled.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(tool.dialog(), 1001)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tool.dialog(), 1003)));
    EXPECT_EQ("Extract", tooltest::windowText(GetDlgItem(tool.dialog(), 1001)));
}

TEST_F(ToolPrograms, QuotedArgumentsAndALongPathShownByHeadAndTail) {
    const std::string shortPath = raw("A0001.QVR");
    const std::string longPath = raw(std::string(150, 'L') + ".QVR");
    ToolProcess tool(kPreskald, quoted(shortPath) + " " + quoted(longPath));
    ASSERT_NE(nullptr, tool.dialog());
    // The rows are awaited because they can appear after the dialog does.
    ASSERT_TRUE(tooltest::waitFor([&] { return tool.rows().size() == 2; }));
    const std::vector<std::string> rows = tool.rows();
    EXPECT_EQ(shortPath, rows[0]);
    // The long path's row must be shorter than the path, so rowShows below checks the shortened
    // form.
    EXPECT_LT(rows[1].size(), longPath.size());
    EXPECT_TRUE(rowShows(rows[1], longPath)) << rows[1];
    EXPECT_EQ(kPreskald.readyText, tool.stateText());
}

TEST_F(ToolPrograms, EmptyQueueStateAndTotalProgress) {
    ToolProcess tool(kPreskald, "");
    ASSERT_NE(nullptr, tool.dialog());
    // With no arguments the queue is empty. Part 0 asks for files, part 1 has the label with
    // nothing after it, and both buttons are disabled.
    EXPECT_EQ("Specify the CCD-RAW files to be extracted.", tool.stateText());
    EXPECT_EQ("Total progress : ", tooltest::remoteStatusText(GetDlgItem(tool.dialog(), 59393), 1));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tool.dialog(), 1001)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tool.dialog(), 1003)));
    EXPECT_EQ("Convert", tooltest::windowText(GetDlgItem(tool.dialog(), 1001)));
    EXPECT_EQ("Cancel", tooltest::windowText(GetDlgItem(tool.dialog(), 1003)));
}

TEST_F(ToolPrograms, EnterAndEscLeaveTheDialogOpen) {
    ToolProcess tool(kMirelda, "");
    HWND dialog = tool.dialog();
    ASSERT_NE(nullptr, dialog);
    // The keys go both to the list control and to the dialog itself, since either could be the one
    // to handle them.
    for (HWND target : {tool.list(), dialog}) {
        PostMessageA(target, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    // The hand-over is posted after the keys: once it is answered the keys were handled.
    const std::string a = raw("A0001.QVR");
    // 0 is the second copy's exit code after a hand-over.
    EXPECT_EQ(0u, secondStart(kMirelda, a));
    EXPECT_FALSE(tool.exited(0));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ((std::vector<std::string>{a}), tool.rows());
}

TEST_F(ToolPrograms, SecondStartHandsItsFilesOverAndEnds) {
    const std::string first = raw("A0001.QVR");
    ToolProcess tool(kPreskald, first);
    ASSERT_NE(nullptr, tool.dialog());
    // Without arguments it only brings the running dialog forward.
    EXPECT_EQ(0u, secondStart(kPreskald, ""));
    EXPECT_EQ((std::vector<std::string>{first}), tool.rows());

    // 600 characters and more of quoted paths travel in several pieces.
    std::vector<std::string> expected{first};
    std::string line;
    // Five quoted paths with 110-character names, joined by spaces. The assert below keeps the
    // line over 600 characters.
    for (int i = 0; i < 5; ++i) {
        const std::string path = raw(std::string(110, static_cast<char>('a' + i)) + ".QVR");
        expected.push_back(path);
        line += (line.empty() ? "" : " ") + quoted(path);
    }
    ASSERT_GT(line.size(), 600u);
    EXPECT_EQ(0u, secondStart(kPreskald, line));
    const std::vector<std::string> rows = tool.rows();
    ASSERT_EQ(expected.size(), rows.size());
    // rowShows is used because long paths may be shortened in the list.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(rowShows(rows[i], expected[i])) << rows[i];
    EXPECT_FALSE(tool.exited(0));
}

TEST_F(ToolPrograms, PreskaldNeverHandsOverToMirelda) {
    ToolProcess mirelda(kMirelda, "");
    ASSERT_NE(nullptr, mirelda.dialog());
    const std::string a = raw("A0001.QVR");
    {
        // preskald starts as an instance of its own, and finds the busy lock
        // that the running mirelda holds.
        ToolProcess preskald(kPreskald, a);
        EXPECT_EQ("Not available because a tool of Selvane-Tool2 is using it.", preskald.closeBox("PRESKALD (E202)"));
        // The refused preskald ends on its own once its box is closed.
        EXPECT_TRUE(preskald.exited(20000));
    }
    // The file given to preskald never reached mirelda's queue.
    EXPECT_TRUE(mirelda.rows().empty());
    // The reverse: mirelda's second start reaches mirelda.
    EXPECT_EQ(0u, secondStart(kMirelda, a));
    EXPECT_EQ((std::vector<std::string>{a}), mirelda.rows());
}

TEST_F(ToolPrograms, HeldBusyLockShowsE202AndEndsWithoutReadingItsList) {
    // The test keeps the named mutex in existence through its own handle and takes no ownership of
    // it.
    HANDLE lock = CreateMutexA(nullptr, FALSE, kBusyLock);
    ASSERT_NE(nullptr, lock);
    // A list.xml first, then a raw file; the refused start must leave the list file in place.
    const std::string list = dir.write("list.xml", {'<', 'x', '/', '>'});
    const std::string a = raw("A0001.QVR");
    {
        ToolProcess tool(kPreskald, list + " " + a);
        EXPECT_EQ("Not available because a tool of Selvane-Tool2 is using it.", tool.closeBox("PRESKALD (E202)"));
        EXPECT_TRUE(tool.exited(20000));
        // The refused start still ends with exit code 0.
        EXPECT_EQ(0u, tool.exitCode());
    }
    // Closing the test's only handle lets the mutex go, so the start below is not refused.
    CloseHandle(lock);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(list.c_str())) << "the list stays for the lock's holder";
    // The lock is free again: a start runs.
    ToolProcess tool(kPreskald, a);
    ASSERT_NE(nullptr, tool.dialog());
    EXPECT_EQ((std::vector<std::string>{a}), tool.rows());
}

TEST_F(ToolPrograms, RunningToolHoldsTheBusyLockUntilItCloses) {
    HWND dialog;
    {
        ToolProcess tool(kMirelda, "");
        ASSERT_NE(nullptr, dialog = tool.dialog());
        // CreateMutexA on a name that exists returns a handle and sets ERROR_ALREADY_EXISTS, which
        // shows the running tool has the name. The handle is closed at once so the probe does not
        // keep the mutex alive.
        HANDLE probe = CreateMutexA(nullptr, FALSE, kBusyLock);
        EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
        CloseHandle(probe);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(tool.exited(20000));
    }
    HANDLE probe = CreateMutexA(nullptr, FALSE, kBusyLock);
    // After the tool ends, the probe creates the mutex fresh, and closing the probe removes it
    // again.
    EXPECT_NE(ERROR_ALREADY_EXISTS, GetLastError());
    CloseHandle(probe);
}

TEST_F(ToolPrograms, AboutBoxShowsVersionAndNoticeAndClosesOnAClick) {
    // One About box check: the tool, the caption to look for (Mirelda's box has no caption bar, so
    // ""), the expected version line, and whether to close the box by its picture.
    struct Case {
        const Tool* tool;
        const char* caption;
        const char* version;
        bool pictureClick;
    } cases[] = {
        {&kPreskald, "PRESKALD", "Version: 2.0.0.9", false},
        {&kMirelda, "", "Version: 1.1.0.4", false},
        {&kMirelda, "", "Version: 1.1.0.4", true},
    };
    for (const Case& c : cases) {
        ToolProcess tool(*c.tool, "");
        HWND dialog = tool.dialog();
        ASSERT_NE(nullptr, dialog);
        // System command 16, posted to the main dialog, opens the About box that the wait below
        // looks for.
        PostMessageA(dialog, WM_SYSCOMMAND, 16, 0);
        HWND about = nullptr;
        ASSERT_TRUE(tooltest::waitFor([&] { return (about = tooltest::dialogOf(tool.pid(), c.caption, dialog)) != nullptr; }))
            << c.tool->program;
        // Control 1006 holds the version line and 1008 the notice.
        EXPECT_EQ(c.version, tooltest::windowText(GetDlgItem(about, 1006)));
        EXPECT_EQ("Copyright (C) 2004 QUORIVAN", tooltest::windowText(GetDlgItem(about, 1008)));
        EXPECT_FALSE(IsWindowEnabled(dialog)) << "the About box is modal";
        // Two ways to close: the picture's STN_CLICKED notification, which its SS_NOTIFY style
        // allows, or a left-button release at client point (5, 5).
        if (c.pictureClick)
            PostMessageA(about, WM_COMMAND, MAKEWPARAM(1004, STN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(about, 1004)));
        else
            PostMessageA(about, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        EXPECT_TRUE(tooltest::waitFor([&] { return !IsWindow(about); })) << c.tool->program;
        // The main dialog is enabled again once the modal box is gone.
        EXPECT_TRUE(tooltest::waitFor([&] { return IsWindowEnabled(dialog) != FALSE; }));
    }
}

}  // namespace
