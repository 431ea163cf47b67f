// vexlite.exe as a program: found by its instance key, its window's style
// and extent, the kept rectangle, the full edition's commands, the About box,
// the hand-over between two starts, the busy lock beside the full edition
// (vexcore stands in for it) and a settings file on the command line.
//
// vexlite keeps its settings under the program key the two editions share;
// each test puts the key back as it found it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "ScratchDir.h"

namespace {

// Every process of a test is ended when still there after this long, and
// every wait for a window or a file gives up after it.
constexpr DWORD kLimit = 30000;
// Names of the window property that marks each edition's main window, as mainWindow looks windows
// up; the light key is also the name of a mutex the busy test waits to see gone.
constexpr char kLightKey[] = "4B4E04F0-172D-30e8-50D0-63C7E65B649C";
constexpr char kFullKey[] = "66EB1B9B-A229-45c6-BBC3-569E5B94D98A";
// Named mutex the full edition holds while it runs; a light start that finds it shows the busy
// box.
constexpr char kBusyLock[] = "Global\\{3C61E0A2-7B19-4D58-9E04-B2F6A1D8C357}";
// Registry path under the current user shared by both editions; SetUp and TearDown put its
// WINDOWRECT value, or its absence, back as they found it.
constexpr char kProgramKey[] = "Software\\QUORIVAN\\DARVENTO EX";
constexpr char kBusyText[] = "Not available because a tool of Selvane-Tool2 is using it.";
// Client size the light window keeps at start, after a resize and when a full edition rectangle
// names another size.
constexpr int kWidth = 640;
constexpr int kHeight = 276;

// Folder of the running test executable; vexlite.exe, vexcore.exe and the version sample are
// looked up beside it. A path with no backslash gives back the whole path.
std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of('\\'));
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, which the callers treat as not holding
    // the expected text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using testkit::namedMutexExists;
using testkit::ProgramRun;
using testkit::windowText;

// Starts `exe` with `arguments`; the caller asserts the answer.
::testing::AssertionResult start(ProgramRun& program, const std::string& exe,
                                 const std::vector<std::string>& arguments = {},
                                 const ProgramRun::Environment& environment = {}) {
    // On failure the runner's error text goes into the assertion message so the cause shows in the
    // report.
    if (program.start(exe, arguments, environment)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << program.error();
}

// The main window, found by its instance key.
HWND mainWindow(const ProgramRun& program, const char* key = kLightKey) {
    return program.waitForPropertyWindow(key, kLimit);
}

// The exit code, or -99 when the program still ran at the limit (it is then
// ended).
int exitCode(ProgramRun& program) {
    DWORD code = 0;
    // A program still running at kLimit is ended and reported as -99, a value no test expects, so
    // a hang fails the check instead of outliving the test.
    if (program.waitForExit(kLimit, &code)) return static_cast<int>(code);
    program.end();
    return -99;
}

// Why a wait for a window came back without one.
std::string whyNot(ProgramRun& program, ProgramRun::Outcome outcome) {
    // A timed-out wait lists the visible windows' titles, or says none; any other outcome is read
    // as the program having ended, and its exit code is fetched with a zero wait.
    if (outcome == ProgramRun::Outcome::kTimedOut) {
        std::string shown;
        for (HWND w : program.windows())
            if (IsWindowVisible(w)) shown += " \"" + windowText(w) + "\"";
        return "nothing within the limit; shown:" + (shown.empty() ? std::string(" none") : shown);
    }
    DWORD code = 0;
    program.waitForExit(0, &code);
    return "the program ended first, exit code " + std::to_string(code);
}

// Removes `path` below the current user's key with everything below it.
void removeKey(const std::string& path) {
    HKEY key = nullptr;
    // Nothing to do when the key cannot be opened, which covers a key that is absent.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char name[256];
    // Always asks for index 0: each found subkey is removed recursively, so the next moves up to
    // index 0, and the loop stops when none remain. RegDeleteKeyA removes only keys without
    // subkeys, hence this order.
    for (;;) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        removeKey(path + "\\" + name);
    }
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

// Four 32-bit edges in the layout of the WINDOWRECT binary value, so it is read and written as 16
// raw bytes.
struct Rect {
    std::int32_t left, top, right, bottom;
    bool operator==(const Rect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

class LightProgram : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key = nullptr;
        // Remembers whether the program key and its rectangle were there, so TearDown can restore
        // that state.
        keyExisted = RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
        keptRect = storedRect(&hadRect);
        vexlite = programFolder() + "\\vexlite.exe";
        ASSERT_TRUE(scratch.ok());
    }
    void TearDown() override {
        // Three cases: no key before, so the whole key goes; a rectangle before, so it is written
        // back; a key without a rectangle, so only the value the test left is deleted.
        if (!keyExisted) {
            removeKey(kProgramKey);
        } else if (hadRect) {
            storeRect(keptRect);
        } else {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, "WINDOWRECT");
                RegCloseKey(key);
            }
        }
    }
    static Rect storedRect(bool* found = nullptr) {
        Rect rect{};
        DWORD size = sizeof rect;
        DWORD type = 0;
        HKEY key = nullptr;
        // The value counts only when it is binary and exactly 16 bytes; otherwise found is false
        // and an all-zero rectangle comes back.
        bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
                  RegQueryValueExA(key, "WINDOWRECT", nullptr, &type, reinterpret_cast<BYTE*>(&rect), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_BINARY && size == sizeof rect;
        if (key) RegCloseKey(key);
        if (found) *found = ok;
        return ok ? rect : Rect{};
    }
    static void storeRect(const Rect& rect) {
        HKEY key = nullptr;
        // Creates the program key when it is absent, so a rectangle can be stored before either
        // edition has run.
        RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        RegSetValueExA(key, "WINDOWRECT", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&rect), sizeof rect);
        RegCloseKey(key);
    }
    static SIZE clientSize(HWND window) {
        RECT r{};
        GetClientRect(window, &r);
        // The client rectangle starts at 0,0, so its right and bottom are the width and height.
        return SIZE{r.right, r.bottom};
    }
    static bool hasClient(HWND window, int width, int height) {
        const SIZE size = clientSize(window);
        return size.cx == width && size.cy == height;
    }
    // Closes the main window and answers the exit code.
    static int close(ProgramRun& program, HWND window) {
        // Posted rather than sent so the helper never waits on the window; the exit code comes
        // from exitCode's bounded wait.
        PostMessageA(window, WM_CLOSE, 0, 0);
        return exitCode(program);
    }

    std::string vexlite;
    testkit::ScratchDir scratch;
    bool keyExisted = false;
    bool hadRect = false;
    Rect keptRect{};
};

TEST_F(LightProgram, TheWindowIsFoundByItsKeyAndKeepsItsSize) {
    ProgramRun light;
    ASSERT_TRUE(start(light, vexlite));
    const HWND window = mainWindow(light);
    ASSERT_NE(window, nullptr);
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    // No maximise, minimise or sizing frame, but a caption and system menu.
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_TRUE(hasClient(window, kWidth, kHeight));

    // A resize to 800 by 600 is tried; the client must come back to 640 by 276, waited for because
    // that may not happen at once.
    SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(testkit::waitUntil([&] { return hasClient(window, kWidth, kHeight); }, kLimit))
        << clientSize(window).cx << " x " << clientSize(window).cy;
    EXPECT_EQ(close(light, window), 0);
}

TEST_F(LightProgram, AFullEditionRectangleGivesOnlyTheCornerAndTheLightOneReplacesIt) {
    // A 904 by 699 rectangle as the full edition might keep it; the light window takes only its
    // left and top and keeps its own client size, then stores its own frame on closing.
    storeRect(Rect{10, 20, 914, 719});
    ProgramRun light;
    ASSERT_TRUE(start(light, vexlite));
    const HWND window = mainWindow(light);
    ASSERT_NE(window, nullptr);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 20);
    EXPECT_TRUE(hasClient(window, kWidth, kHeight));
    EXPECT_EQ(close(light, window), 0);
    EXPECT_EQ(storedRect(), (Rect{frame.left, frame.top, frame.right, frame.bottom}));
}

TEST_F(LightProgram, TheFullEditionsCommandsOpenNothing) {
    ProgramRun light;
    ASSERT_TRUE(start(light, vexlite));
    const HWND window = mainWindow(light);
    ASSERT_NE(window, nullptr);
    // Command ids, single and in ranges, sent one by one, with 5000 ms allowed for each.
    std::vector<int> ids{149, 701, 1370, 1379, 1493, 1495};
    for (int id = 1391; id <= 1395; ++id) ids.push_back(id);
    for (int id = 1401; id <= 1407; ++id) ids.push_back(id);
    for (int id = 1421; id <= 1427; ++id) ids.push_back(id);
    for (int id = 1441; id <= 1462; ++id) ids.push_back(id);
    for (int id : ids) {
        // A command that opened a box would not come back.
        DWORD_PTR answer = 0;
        // SendMessageTimeoutA answers 0 when the window does not return in time, so a nonzero
        // answer shows the command came back.
        EXPECT_NE(SendMessageTimeoutA(window, WM_COMMAND, static_cast<WPARAM>(id), 0, SMTO_NORMAL, 5000, &answer), 0)
            << id;
    }
    DWORD_PTR answer = 0;
    // The system command 701 as well; after all of them no window but the main one may be visible.
    EXPECT_NE(SendMessageTimeoutA(window, WM_SYSCOMMAND, 701, 0, SMTO_NORMAL, 5000, &answer), 0);
    for (HWND w : light.windows()) {
        if (w == window) continue;
        EXPECT_FALSE(IsWindowVisible(w)) << windowText(w);
    }
    EXPECT_TRUE(light.running());
    EXPECT_EQ(close(light, window), 0);
}

std::string fileVersion(const std::string& path) {
    DWORD ignored = 0;
    // A size of 0 means no version block and an empty answer; otherwise the four 16-bit parts of
    // the fixed file version are joined with dots, so MS 0x00010002 and LS 0x00030004 give
    // 1.2.3.4.
    std::vector<char> block(GetFileVersionInfoSizeA(path.c_str(), &ignored));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (block.empty() || !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return std::string();
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

TEST_F(LightProgram, TheAboutBoxShowsTheRunningProgramsOwnVersion) {
    // The full edition's program beside it, with a version of its own.
    const std::string copy = scratch.file("vexlite.exe");
    // The copy runs from the scratch folder beside a Vexlor.EXE of another version, so the box's
    // text can only match when it reads the running program's own file.
    ASSERT_TRUE(CopyFileA(vexlite.c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((programFolder() + "\\core_version_sample.exe").c_str(), scratch.file("Vexlor.EXE").c_str(),
                          FALSE));
    const std::string own = fileVersion(copy);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(own, fileVersion(scratch.file("Vexlor.EXE")));

    ProgramRun light;
    ASSERT_TRUE(start(light, copy));
    const HWND window = mainWindow(light);
    ASSERT_NE(window, nullptr);
    // Posted, since the About box is modal and a sent message would not return until it closed.
    PostMessageA(window, WM_SYSCOMMAND, 700, 0);
    const HWND about = light.waitForDialog(kLimit);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(windowText(about), "DARVENTO LE");
    char text[64] = {};
    // Control 1004 holds the version text compared with the copy's own.
    GetDlgItemTextA(about, 1004, text, sizeof text);
    EXPECT_EQ(text, own);
    EXPECT_EQ(light.pressDefault(about, kLimit), IDOK);
    EXPECT_EQ(close(light, window), 0);
}

TEST_F(LightProgram, ASecondStartHandsItsDocumentsOverAndEnds) {
    ProgramRun first;
    ASSERT_TRUE(start(first, vexlite));
    const HWND window = mainWindow(first);
    ASSERT_NE(window, nullptr);
    // A settings file, then a list of paths (which the first reads and
    // deletes once it opened what came before).
    const std::string settings = scratch.write("look.ucp", {'U', 'C', 'P', 0, 1, 2});
    const std::string list = scratch.write("paths.tmp", {});
    ProgramRun second;
    // The second start gets the settings file and then the list, and must pass them to the running
    // first instance and exit with 0.
    ASSERT_TRUE(start(second, vexlite, {settings, list}));
    EXPECT_EQ(exitCode(second), 0) << "the hand-over ends the second start quietly";
    // The list is gone once the first instance opened the documents, so its absence shows the
    // hand-over arrived.
    EXPECT_TRUE(testkit::waitUntil([&] { return !fileExists(list); }, kLimit)) << "the first opened the documents";
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6)) << "a settings file is never read as a list";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(close(first, window), 0);
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6));
}

TEST_F(LightProgram, ASettingsFileOnTheCommandLineStaysOnDiskUnchanged) {
    const std::string settings = scratch.write("look.ucp", {'U', 'C', 'P', 0, 1, 2});
    const std::string list = scratch.write("paths.tmp", {});
    ProgramRun light;
    ASSERT_TRUE(start(light, vexlite, {settings, list}));
    const HWND window = mainWindow(light);
    ASSERT_NE(window, nullptr);
    // Started with the files itself, the program opens the documents; the settings file must stay
    // as written both while it runs and after it closes.
    EXPECT_TRUE(testkit::waitUntil([&] { return !fileExists(list); }, kLimit)) << "the documents were opened";
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6));
    EXPECT_EQ(close(light, window), 0);
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6));
}

class BesideTheFullEdition : public LightProgram {
protected:
    void SetUp() override {
        LightProgram::SetUp();
        log = scratch.file("vexcore.log");
        // Process id plus a counter make each test's settings key its own, so vexcore's settings
        // never mix between tests or parallel runs.
        static unsigned counter = 0;
        settingsKey = "Software\\QvrTests\\LightBeside-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(counter++) + "\\";
    }
    void TearDown() override {
        // The trailing backslash is dropped before removal; this key goes before the base restores
        // the program key.
        removeKey(settingsKey.substr(0, settingsKey.size() - 1));
        LightProgram::TearDown();
    }
    std::vector<std::pair<std::string, std::string>> fullEnvironment() const {
        // Points vexcore at this test's log file and settings key through its environment.
        return {{"VEXCORE_LOG", log}, {"VEXCORE_SETTINGS", settingsKey}};
    }
    std::string fullProgram() const { return programFolder() + "\\vexcore.exe"; }

    std::string log;
    std::string settingsKey;
};

TEST_F(BesideTheFullEdition, TheLightEditionShowsItsBusyMessageAndEnds) {
    ProgramRun full;
    ASSERT_TRUE(start(full, fullProgram(), {}, fullEnvironment()));
    const HWND fullWindow = mainWindow(full, kFullKey);
    ASSERT_NE(fullWindow, nullptr);
    // What the light edition is to meet: the busy lock held, and no light
    // edition of an earlier test still ending (a start beside one would
    // hand over to it and quit without a word).
    ASSERT_TRUE(namedMutexExists(kBusyLock)) << "the full edition takes the lock before its window shows";
    ASSERT_TRUE(testkit::waitUntil([] { return !namedMutexExists(kLightKey); }, kLimit))
        << "a light edition still runs";

    ProgramRun light;
    ASSERT_TRUE(start(light, vexlite));
    ProgramRun::Outcome outcome{};
    // Waits for a dialog from the light start; when none comes, whyNot tells a timeout from a
    // program that had already ended.
    const HWND box = light.waitForDialog(kLimit, &outcome);
    ASSERT_NE(box, nullptr) << whyNot(light, outcome);
    const std::string text = testkit::dialogTexts(box);
    EXPECT_EQ(windowText(box), "DARVENTO LE");
    EXPECT_NE(text.find(kBusyText), std::string::npos) << text;
    // No window of the light process carries the light key property, so no main window was made
    // before the box.
    for (HWND w : light.windows()) EXPECT_EQ(GetPropA(w, kLightKey), nullptr) << "no main window";
    EXPECT_EQ(light.pressDefault(box, kLimit), IDOK);
    EXPECT_EQ(exitCode(light), 0);
    EXPECT_TRUE(full.running());
    EXPECT_EQ(close(full, fullWindow), 0);
}

TEST_F(BesideTheFullEdition, TheFullEditionShowsItsBusyMessageAndEnds) {
    ProgramRun light;
    ASSERT_TRUE(start(light, vexlite));
    const HWND window = mainWindow(light);
    ASSERT_NE(window, nullptr);

    ProgramRun full;
    ASSERT_TRUE(start(full, fullProgram(), {}, fullEnvironment()));
    EXPECT_EQ(exitCode(full), 0);
    // The busy text after "box " in vexcore's log shows the full edition displayed the message
    // before ending with 0.
    EXPECT_NE(readFile(log).find(std::string("box ") + kBusyText), std::string::npos) << readFile(log);
    EXPECT_TRUE(light.running());
    EXPECT_EQ(close(light, window), 0);
}

}  // namespace
