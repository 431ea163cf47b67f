// Launching programs: the stand-in host viewer found through App Paths and
// through a file type's open command, started with documents by the shell.
// Every start is waited for with a limit, and a program that stays busy is
// ended by the test.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include <string>
#include <vector>

#include "ApplLauncher.h"
#include "Failure.h"
#include "FileFacts.h"
#include "ShellTestTree.h"
#include "WinLoader.h"

using namespace framework;
using frameworktest::fileAt;

namespace {

constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QvrStandInViewer.exe";

// Folder of the running test program, without a trailing backslash.
std::string programFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\'));
}

std::string fileText(const std::string& path) {
    std::string text;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(f, buffer, sizeof buffer, &read, nullptr) && read) text.append(buffer, read);
    CloseHandle(f);
    return text;
}

// One line of a record ("key=value"), or "(none)".
std::string field(const std::string& record, const std::string& key) {
    // Takes the last line starting with key=, or the first line if only that one matches. For
    // pid=12\r\nargc=1\r\n and argc, \nargc= is found at 7, the value starts at 13 and runs to the
    // \r at 14, giving 1; with no \r\n after it the value runs to the end.
    const std::string start = key + "=";
    std::size_t at = record.rfind("\n" + start);
    at = at == std::string::npos ? (record.compare(0, start.size(), start) == 0 ? 0 : at) : at + 1;
    if (at == std::string::npos) return "(none)";
    const std::size_t end = record.find("\r\n", at);
    return record.substr(at + start.size(), end - at - start.size());
}

class ApplLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        if (!WinLoader::current()) new WinLoader(GetModuleHandleA(nullptr));  // the current loader holds it
        standIn_ = programFolder() + "\\qvrhoststandin.exe";
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(standIn_.c_str()),
                       static_cast<DWORD>(standIn_.size() + 1));
        RegCloseKey(key);
        records_ = tree.make("records\\");
        SetEnvironmentVariableA("QVR_HOST_RECORD", records_.c_str());
    }
    void TearDown() override {
        // Ends every program whose pid a record reported, waiting up to 10 s for each, then
        // removes the keys the tests wrote.
        for (DWORD pid : started_) {
            if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
                TerminateProcess(p, 1);
                WaitForSingleObject(p, 10000);
                CloseHandle(p);
            }
        }
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPaths);
        for (const char* key : {"QvrTest.Quoted\\shell\\open\\command", "QvrTest.Quoted\\shell\\open", "QvrTest.Quoted\\shell", "QvrTest.Quoted",
                                ".qvrquoted", ".qvrplain", ".qvrexpand"})
            frameworktest::removeKeyTree(HKEY_CLASSES_ROOT, key);
        for (const char* key : {"QvrTest.Plain", "QvrTest.Expand"}) frameworktest::removeKeyTree(HKEY_CLASSES_ROOT, key);
        SetEnvironmentVariableA("QVR_HOST_RECORD", nullptr);
        OleUninitialize();
    }

    // Record n once it is complete; the stand-in's process is ended at the
    // test's end.  Fails after 10 seconds.
    std::string record(int n) {
        // Waits on a change notification for the records folder until the file holds show=, which
        // marks a complete record, or 10 s pass; a failed notification ends the wait at once. The
        // pid read from it is kept for TearDown.
        const std::string path = records_ + "\\call-" + std::to_string(n) + ".txt";
        HANDLE change = FindFirstChangeNotificationA(records_.c_str(), FALSE,
                                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                                         FILE_NOTIFY_CHANGE_LAST_WRITE);
        const DWORD deadline = GetTickCount() + 10000;
        std::string text = fileText(path);
        while (text.find("show=") == std::string::npos) {
            const DWORD now = GetTickCount();
            // The signed difference stays right across tick-count wraparound: deadline 5000 and
            // now 5100 give -100, so the wait ends.
            if (static_cast<LONG>(deadline - now) <= 0 || change == INVALID_HANDLE_VALUE) break;
            WaitForSingleObject(change, deadline - now);
            // Rearms the notification so the next wait sees later changes.
            FindNextChangeNotification(change);
            text = fileText(path);
        }
        if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
        EXPECT_NE(text.find("show="), std::string::npos) << "no complete record " << n;
        const std::string pid = field(text, "pid");
        if (pid != "(none)") started_.push_back(static_cast<DWORD>(std::stoul(pid)));
        return text;
    }

    // Writes the default value of a HKEY_CLASSES_ROOT key.
    void setClassText(const std::string& key, DWORD type, const std::string& value) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(k, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(k);
    }

    // Names the launcher's program for comparisons: (null) for no launcher, (gone) when its target
    // no longer resolves, else the file's path.
    std::string programOf(ApplLauncher* launcher) {
        if (!launcher) return "(null)";
        Ref<File> program(launcher->program()->target());
        return program ? pathOfFile(*program) : "(gone)";
    }

    frameworktest::Tree tree;
    std::string standIn_;
    std::string records_;
    std::vector<DWORD> started_;
};

TEST_F(ApplLauncherTest, TheViewerFromAppPathsGetsItsDocument) {
    Ref<ApplLauncher> viewer(findAppPath("QvrStandInViewer.exe"));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(programOf(viewer.get()), standIn_);
    EXPECT_EQ(viewer->isExecutable(), 1);
    EXPECT_FALSE(Ref<ApplLauncher>(findAppPath("QvrNoSuchViewer.exe")));

    const struct {
        std::string document;  // relative to the tree; "" for none
        std::string argc;
    } cases[] = {
        {"with blank.QVR", "1"},
        {"plain.QVR", "1"},
        {"", "0"},
    };
    int call = 0;
    for (const auto& c : cases) {
        Ref<File> document;
        if (!c.document.empty()) document = fileAt(tree.make(c.document));
        EXPECT_EQ(viewer->launchWith(document.get()), 1) << c.document;
        const std::string text = record(++call);
        EXPECT_EQ(field(text, "argc"), c.argc) << c.document;
        if (document) {
            EXPECT_EQ(field(text, "arg1"), pathOfFile(*document));
        }
        // A trailing backslash is added to cwd and kept on the folder, so both sides end in
        // exactly one.
        EXPECT_EQ(field(text, "cwd") + "\\", standIn_.substr(0, standIn_.find_last_of('\\') + 1)) << "its own folder";
    }
    // A plain path goes unquoted, one with a blank quoted.
    EXPECT_NE(field(record(1), "cmd").find(std::string("\"") + pathOfFile(*fileAt(tree.root() + "\\with blank.QVR")) + "\""),
              std::string::npos);
    // Records 1 and 2 are read again: the blank path appears in quotes, the plain one ends the
    // command line bare.
    const std::string plain = field(record(2), "cmd");
    EXPECT_EQ(plain.substr(plain.size() - std::string("\\plain.QVR").size()), "\\plain.QVR");

    // openFileWith reaches the shell through the launcher the loader put in.
    Ref<File> program = fileAt(standIn_);
    // This fourth start, through openFileWith, must write the next record.
    EXPECT_EQ(openFileWith(*program, fileAt(tree.make("direct.QVR")).get()), 1);
    EXPECT_EQ(field(record(++call), "argc"), "1");
}

TEST_F(ApplLauncherTest, AFolderWithABlankAndAFinalBackslashArrivesIntact) {
    const std::string folder = tree.make("a folder\\") + "\\";
    EXPECT_EQ(launchProgram(standIn_.c_str(), folder.c_str()), 1);
    const std::string text = record(1);
    EXPECT_EQ(field(text, "argc"), "1");
    EXPECT_EQ(field(text, "arg1"), folder);
}

TEST_F(ApplLauncherTest, AProgramThatNeverSettlesCostsOnlyTheWaitLimit) {
    const DWORD previous = setLaunchWaitLimit(1000);
    const DWORD start = GetTickCount();
    EXPECT_EQ(launchProgram(standIn_.c_str(), "/busy"), 1);
    EXPECT_LT(GetTickCount() - start, 8000u);
    setLaunchWaitLimit(previous);
    EXPECT_EQ(field(record(1), "arg1"), "/busy");
}

TEST_F(ApplLauncherTest, ShortcutsAreFollowedAndGoneProgramsReported) {
    // A launcher made from a .lnk follows it to the program; once the program is removed it
    // reports (gone), and launch, isExecutable and icon each throw kFileNotFound.
    Ref<File> program = fileAt(tree.make("tool.exe"));
    Ref<Shortcut> toProgram(Shortcut::toFile(*program));
    Ref<File> link = fileAt(tree.make("tool.lnk"));
    toProgram->save(*link);
    Ref<ApplLauncher> followed(ApplLauncher::forProgram(*link));
    EXPECT_EQ(programOf(followed.get()), pathOfFile(*program));

    program->remove();
    EXPECT_EQ(programOf(followed.get()), "(gone)");
    // The unary plus turns each captureless lambda into a function pointer, so the braced list has
    // one element type.
    for (auto call : {+[](ApplLauncher& l) { l.launch(); }, +[](ApplLauncher& l) { l.isExecutable(); },
                      +[](ApplLauncher& l) { Ref<Object>(l.icon()); }}) {
        int code = 0;
        try {
            call(*followed);
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, kFileNotFound);
    }
    // A link whose target has gone stays the program itself.
    Ref<ApplLauncher> stale(ApplLauncher::forProgram(*link));
    EXPECT_EQ(programOf(stale.get()), pathOfFile(*link));
}

TEST_F(ApplLauncherTest, OpenCommandsNameTheirProgram) {
    // The program is copied into a folder with a blank: the quoted and the unquoted open command
    // both name the copy, while the REG_EXPAND_SZ command and an unregistered type give no
    // launcher.
    const std::string blankFolder = tree.make("program files\\");
    const std::string copy = blankFolder + "\\viewer.exe";
    ASSERT_TRUE(CopyFileA(standIn_.c_str(), copy.c_str(), FALSE));
    setClassText(".qvrquoted", REG_SZ, "QvrTest.Quoted");
    setClassText("QvrTest.Quoted\\shell\\open\\command", REG_SZ, "\"" + copy + "\" \"%1\"");
    setClassText(".qvrplain", REG_SZ, "QvrTest.Plain");
    setClassText("QvrTest.Plain\\shell\\open\\command", REG_SZ, copy + " %1");
    setClassText(".qvrexpand", REG_SZ, "QvrTest.Expand");
    setClassText("QvrTest.Expand\\shell\\open\\command", REG_EXPAND_SZ, "\"" + copy + "\" \"%1\"");

    const struct {
        const char* type;
        std::string program;
    } cases[] = {
        {".qvrquoted", copy},
        {".qvrplain", copy},  // found across the blank in its folder
        {".qvrexpand", "(null)"},
        {".qvrmissing", "(null)"},
    };
    for (const auto& c : cases) {
        Ref<ApplLauncher> launcher(findClassCommand(c.type));
        EXPECT_EQ(programOf(launcher.get()), c.program) << c.type;
    }
}

}  // namespace
