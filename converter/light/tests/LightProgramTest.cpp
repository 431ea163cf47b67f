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

#include "ScratchDir.h"

namespace {

// Every process of a test is ended when still there after this long, and
// every wait for a window or a file gives up after it.
constexpr DWORD kLimit = 30000;
constexpr char kLightKey[] = "4B4E04F0-172D-30e8-50D0-63C7E65B649C";
constexpr char kFullKey[] = "66EB1B9B-A229-45c6-BBC3-569E5B94D98A";
constexpr char kProgramKey[] = "Software\\QUORIVAN\\DARVENTO EX";
constexpr char kBusyText[] = "Not available because a tool of Selvane-Tool2 is using it.";
constexpr int kWidth = 640;
constexpr int kHeight = 276;

std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of('\\'));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string windowText(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// One started program; ended at destruction when still running.
class Program {
public:
    Program(const std::string& exe, const std::vector<std::string>& arguments,
            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        std::string command = "\"" + exe + "\"";
        for (const std::string& a : arguments) command += " \"" + a + "\"";
        for (const auto& variable : environment) SetEnvironmentVariableA(variable.first.c_str(), variable.second.c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process_) != 0;
        for (const auto& variable : environment) SetEnvironmentVariableA(variable.first.c_str(), nullptr);
        startTick_ = GetTickCount();
    }
    ~Program() {
        if (!started_) return;
        if (running()) TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return started_; }
    bool running() const { return started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or -99 when the process was still running at its limit
    // (it is then ended).
    int exitCode() {
        if (WaitForSingleObject(process_.hProcess, left()) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 10000);
            return -99;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }
    // The first top-level window of the process that `match` accepts,
    // waiting for it while the process runs; null when none came.
    template <class Match>
    HWND waitForWindow(Match match) const {
        while (running() && left() > 0) {
            WaitForInputIdle(process_.hProcess, 100);
            for (HWND w : windows())
                if (match(w)) return w;
            WaitForSingleObject(process_.hProcess, 20);  // the process's end, or the next look
        }
        return nullptr;
    }
    HWND mainWindow(const char* key = kLightKey) const {
        return waitForWindow([key](HWND w) { return GetPropA(w, key) != nullptr && IsWindowVisible(w); });
    }
    // A shown dialog box of the process (a message box, the About box).
    HWND dialog() const {
        return waitForWindow([](HWND w) {
            char name[32] = {};
            GetClassNameA(w, name, sizeof name);
            return IsWindowVisible(w) && std::string(name) == "#32770";
        });
    }
    std::vector<HWND> windows() const {
        std::vector<HWND> found;
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == process_.dwProcessId) found.push_back(w);
        }
        return found;
    }

private:
    DWORD left() const {
        const DWORD spent = GetTickCount() - startTick_;
        return spent < kLimit ? kLimit - spent : 0;
    }

    PROCESS_INFORMATION process_{};
    bool started_ = false;
    DWORD startTick_ = 0;
};

// Waits until `done` holds, `limit` milliseconds at most, looking again
// whenever a message or 20 ms passed.
template <class Done>
bool waitUntil(Done done, DWORD limit = kLimit) {
    const DWORD begin = GetTickCount();
    while (!done()) {
        if (GetTickCount() - begin >= limit) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// Removes `path` below the current user's key with everything below it.
void removeKey(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char name[256];
    for (;;) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        removeKey(path + "\\" + name);
    }
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

// A message box's caption and texts, one line each.
std::string boxText(HWND box) {
    std::string text = windowText(box) + "\n";
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        text += windowText(child) + "\n";
    return text;
}

struct Rect {
    std::int32_t left, top, right, bottom;
    bool operator==(const Rect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

class LightProgram : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key = nullptr;
        keyExisted = RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
        keptRect = storedRect(&hadRect);
        vexlite = programFolder() + "\\vexlite.exe";
        ASSERT_TRUE(scratch.ok());
    }
    void TearDown() override {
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
        RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        RegSetValueExA(key, "WINDOWRECT", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&rect), sizeof rect);
        RegCloseKey(key);
    }
    static SIZE clientSize(HWND window) {
        RECT r{};
        GetClientRect(window, &r);
        return SIZE{r.right, r.bottom};
    }
    static bool hasClient(HWND window, int width, int height) {
        const SIZE size = clientSize(window);
        return size.cx == width && size.cy == height;
    }
    // Closes the main window and answers the exit code.
    static int close(Program& program, HWND window) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return program.exitCode();
    }

    std::string vexlite;
    testkit::ScratchDir scratch;
    bool keyExisted = false;
    bool hadRect = false;
    Rect keptRect{};
};

TEST_F(LightProgram, TheWindowIsFoundByItsKeyAndKeepsItsSize) {
    Program light(vexlite, {});
    const HWND window = light.mainWindow();
    ASSERT_NE(window, nullptr);
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_TRUE(hasClient(window, kWidth, kHeight));

    SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(waitUntil([&] { return hasClient(window, kWidth, kHeight); }))
        << clientSize(window).cx << " x " << clientSize(window).cy;
    EXPECT_EQ(close(light, window), 0);
}

TEST_F(LightProgram, AFullEditionRectangleGivesOnlyTheCornerAndTheLightOneReplacesIt) {
    storeRect(Rect{10, 20, 914, 719});
    Program light(vexlite, {});
    const HWND window = light.mainWindow();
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
    Program light(vexlite, {});
    const HWND window = light.mainWindow();
    ASSERT_NE(window, nullptr);
    std::vector<int> ids{149, 701, 1370, 1379, 1493, 1495};
    for (int id = 1391; id <= 1395; ++id) ids.push_back(id);
    for (int id = 1401; id <= 1407; ++id) ids.push_back(id);
    for (int id = 1421; id <= 1427; ++id) ids.push_back(id);
    for (int id = 1441; id <= 1462; ++id) ids.push_back(id);
    for (int id : ids) {
        // A command that opened a box would not come back.
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutA(window, WM_COMMAND, static_cast<WPARAM>(id), 0, SMTO_NORMAL, 5000, &answer), 0)
            << id;
    }
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(window, WM_SYSCOMMAND, 701, 0, SMTO_NORMAL, 5000, &answer), 0);
    for (HWND w : light.windows())
        if (w != window) EXPECT_FALSE(IsWindowVisible(w)) << windowText(w);
    EXPECT_TRUE(light.running());
    EXPECT_EQ(close(light, window), 0);
}

std::string fileVersion(const std::string& path) {
    DWORD ignored = 0;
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
    ASSERT_TRUE(CopyFileA(vexlite.c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((programFolder() + "\\core_version_sample.exe").c_str(), scratch.file("Vexlor.EXE").c_str(),
                          FALSE));
    const std::string own = fileVersion(copy);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(own, fileVersion(scratch.file("Vexlor.EXE")));

    Program light(copy, {});
    const HWND window = light.mainWindow();
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_SYSCOMMAND, 700, 0);
    const HWND about = light.dialog();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(windowText(about), "DARVENTO LE");
    char text[64] = {};
    GetDlgItemTextA(about, 1004, text, sizeof text);
    EXPECT_EQ(text, own);
    PostMessageA(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(about); }));
    EXPECT_EQ(close(light, window), 0);
}

TEST_F(LightProgram, ASecondStartHandsItsDocumentsOverAndEnds) {
    Program first(vexlite, {});
    const HWND window = first.mainWindow();
    ASSERT_NE(window, nullptr);
    // A settings file, then a list of paths (which the first reads and
    // deletes once it opened what came before).
    const std::string settings = scratch.write("look.ucp", {'U', 'C', 'P', 0, 1, 2});
    const std::string list = scratch.write("paths.tmp", {});
    Program second(vexlite, {settings, list});
    EXPECT_EQ(second.exitCode(), 0) << "the hand-over ends the second start quietly";
    EXPECT_TRUE(waitUntil([&] { return !fileExists(list); })) << "the first opened the documents";
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6)) << "a settings file is never read as a list";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(close(first, window), 0);
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6));
}

TEST_F(LightProgram, ASettingsFileOnTheCommandLineStaysOnDiskUnchanged) {
    const std::string settings = scratch.write("look.ucp", {'U', 'C', 'P', 0, 1, 2});
    const std::string list = scratch.write("paths.tmp", {});
    Program light(vexlite, {settings, list});
    const HWND window = light.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !fileExists(list); })) << "the documents were opened";
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6));
    EXPECT_EQ(close(light, window), 0);
    EXPECT_EQ(readFile(settings), std::string("UCP\0\1\2", 6));
}

class BesideTheFullEdition : public LightProgram {
protected:
    void SetUp() override {
        LightProgram::SetUp();
        log = scratch.file("vexcore.log");
        static unsigned counter = 0;
        settingsKey = "Software\\QvrTests\\LightBeside-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(counter++) + "\\";
    }
    void TearDown() override {
        removeKey(settingsKey.substr(0, settingsKey.size() - 1));
        LightProgram::TearDown();
    }
    std::vector<std::pair<std::string, std::string>> fullEnvironment() const {
        return {{"VEXCORE_LOG", log}, {"VEXCORE_SETTINGS", settingsKey}};
    }
    std::string fullProgram() const { return programFolder() + "\\vexcore.exe"; }

    std::string log;
    std::string settingsKey;
};

TEST_F(BesideTheFullEdition, TheLightEditionShowsItsBusyMessageAndEnds) {
    Program full(fullProgram(), {}, fullEnvironment());
    const HWND fullWindow = full.mainWindow(kFullKey);
    ASSERT_NE(fullWindow, nullptr);

    Program light(vexlite, {});
    const HWND box = light.dialog();
    ASSERT_NE(box, nullptr);
    const std::string text = boxText(box);
    EXPECT_EQ(windowText(box), "DARVENTO LE");
    EXPECT_NE(text.find(kBusyText), std::string::npos) << text;
    for (HWND w : light.windows()) EXPECT_EQ(GetPropA(w, kLightKey), nullptr) << "no main window";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(light.exitCode(), 0);
    EXPECT_TRUE(full.running());
    EXPECT_EQ(close(full, fullWindow), 0);
}

TEST_F(BesideTheFullEdition, TheFullEditionShowsItsBusyMessageAndEnds) {
    Program light(vexlite, {});
    const HWND window = light.mainWindow();
    ASSERT_NE(window, nullptr);

    Program full(fullProgram(), {}, fullEnvironment());
    EXPECT_EQ(full.exitCode(), 0);
    EXPECT_NE(readFile(log).find(std::string("box ") + kBusyText), std::string::npos) << readFile(log);
    EXPECT_TRUE(light.running());
    EXPECT_EQ(close(light, window), 0);
}

}  // namespace
