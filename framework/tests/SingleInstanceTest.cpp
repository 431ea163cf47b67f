// One instance per program file: the publication, a later start handing its
// arguments over (the test program fwsingle on both ends, or this test as the
// running instance), and the receiver reading what anyone may post to it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Application.h"
#include "InstanceWindow.h"
#include "ProgramRun.h"
#include "ScratchDir.h"
#include "WinFile.h"
#include "WinLoader.h"

using namespace framework;

namespace {

using Lines = std::vector<std::string>;

// Every wait around the hand-off's 30 s limits ends after this.
constexpr DWORD kWatchdog = 40000;

std::string programPath(const char* name) {
    char module[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    const std::string path(module, n);
    return path.substr(0, path.rfind('\\') + 1) + name;
}

Lines readLines(const std::string& path) {
    Lines lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool contains(const Lines& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

// Dispatches this thread's messages until `ready` holds or the time is up;
// answers `ready`.
bool pumpUntil(const std::function<bool()>& ready, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (!ready()) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) return ready();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(milliseconds - spent, 20), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    return true;
}

// A run of a test program (fwsingle unless told), logging to its own file
// named by the program's log variable; killed when the test ends early.
class Child {
public:
    Child(const testkit::ScratchDir& dir, const std::string& name, const std::string& arguments,
          const char* program = "fwsingle.exe", const char* logVariable = "FWSINGLE_LOG")
        : log_(dir.file(name + ".log")) {
        if (!run_.startWithArguments(programPath(program), arguments, {{logVariable, log_}}))
            ADD_FAILURE() << run_.error();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    DWORD id() const { return run_.processId(); }
    Lines log() const { return readLines(log_); }
    bool logged(const std::string& line, DWORD milliseconds = 10000) const {
        return pumpUntil([&] { return contains(log(), line); }, milliseconds);
    }
    bool running() const { return run_.running(); }
    void kill() { run_.end(); }
    // The exit code; the watchdog kills a child that is still running after
    // `milliseconds` and fails the test.
    DWORD exitCode(DWORD milliseconds = kWatchdog) {
        if (!run_.started()) return 0xFFFFFFFF;
        if (!pumpUntil([&] { return !running(); }, milliseconds)) {
            ADD_FAILURE() << "the watchdog killed a child";
            run_.end();
            return 0xFFFFFFFF;
        }
        DWORD code = 0xFFFFFFFF;
        run_.waitForExit(0, &code);
        return code;
    }

private:
    std::string log_;
    testkit::ProgramRun run_;
};

// The documents the application is asked to open, by name; `refuse` answers 0.
struct Recorder : Application {
    int openFile(File* file) override {
        opened.push_back(file->name() ? file->name() : "");
        return opened.back() == refuse ? 0 : 1;
    }
    Lines opened;
    std::string refuse;
};

WinLoader* freshLoader() { return new WinLoader(GetModuleHandleA(nullptr)); }  // the current loader holds it

bool handleIsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// An unnamed block of `size` bytes starting with `bytes`.
HANDLE makeBlock(const std::string& bytes, DWORD size) {
    HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
    if (!block) return nullptr;
    if (void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0)) {
        std::memcpy(view, bytes.data(), std::min<std::size_t>(bytes.size(), size));
        UnmapViewOfFile(view);
    }
    return block;
}

std::string joined(const Lines& strings) {
    std::string text;
    for (const auto& s : strings) text += s + std::string(1, '\0');
    return text;
}

// The test's own stand-in for a frame window: a class whose name only starts
// with "::Window::", handing message 1038 to the loader.
constexpr char kStandInClass[] = "::Window::SingleInstanceTest";

// The block handle of the last message 1038 the stand-in took.
HANDLE g_lastHandOff = nullptr;

LRESULT CALLBACK standInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WinLoader::kHandOffMessage) {
        g_lastHandOff = reinterpret_cast<HANDLE>(lParam);
        WinLoader::receiveArguments(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class StandInWindow {
public:
    StandInWindow() {
        WNDCLASSA standIn{};
        standIn.lpfnWndProc = standInProc;
        standIn.hInstance = GetModuleHandleA(nullptr);
        standIn.lpszClassName = kStandInClass;
        RegisterClassA(&standIn);
        window_ = CreateWindowExA(0, kStandInClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  standIn.hInstance, nullptr);
    }
    ~StandInWindow() {
        if (window_) DestroyWindow(window_);
        UnregisterClassA(kStandInClass, GetModuleHandleA(nullptr));
    }
    StandInWindow(const StandInWindow&) = delete;
    StandInWindow& operator=(const StandInWindow&) = delete;
    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// The publication fwsingle looks for, made by this test with the id 0.
class Publication {
public:
    explicit Publication(WinLoader& loader) {
        Recorder naming;
        naming.setProgramFile(WinFile::create(programPath("fwsingle.exe").c_str()));
        char name[256];
        loader.instanceName(name, sizeof name);
        SetLastError(ERROR_SUCCESS);
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), name);
        fresh_ = mapping_ && GetLastError() != ERROR_ALREADY_EXISTS;
    }
    ~Publication() {
        if (mapping_) CloseHandle(mapping_);
    }
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;
    bool fresh() const { return fresh_; }
    void write(DWORD id) {
        if (void* view = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof id)) {
            *static_cast<volatile DWORD*>(view) = id;
            UnmapViewOfFile(view);
        }
    }

private:
    HANDLE mapping_ = nullptr;
    bool fresh_ = false;
};

}  // namespace

TEST(SingleInstance, TheNameIsTheProgramPathWithForwardSlashes) {
    testkit::ScratchDir dir;
    WinLoader* loader = freshLoader();
    char name[256];
    {
        Recorder app;
        loader->instanceName(name, sizeof name);
        std::string module = programPath("framework_tests.exe");
        for (char& c : module)
            if (c == '\\') c = '/';
        EXPECT_EQ(name, module) << "without a program file, the module's path";

        const std::string program = dir.file("program.exe");
        app.setProgramFile(WinFile::create(program.c_str()));
        std::string expected = lookupAs<WinFile::Spec>(app.programFile(), WinFile::spec)->path();
        for (char& c : expected)
            if (c == '\\') c = '/';
        loader->instanceName(name, sizeof name);
        EXPECT_EQ(name, expected);
        EXPECT_EQ(std::string(name).find('\\'), std::string::npos);
        loader->instanceName(name, 10);
        EXPECT_EQ(name, expected.substr(0, 9));
    }
}

TEST(SingleInstance, TheFrameWindowIsTheProcessFirstWindowOfTheFrameClass) {
    EXPECT_EQ(findInstanceWindow(GetCurrentProcessId()), nullptr);
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    {
        StandInWindow frame;
        ASSERT_NE(frame.handle(), nullptr);
        EXPECT_EQ(findInstanceWindow(GetCurrentProcessId()), frame.handle()) << "a longer class name matches";
        // Another process's answer never is this process's window (a test
        // program running beside this one may own a frame of its own there).
        EXPECT_NE(findInstanceWindow(GetCurrentProcessId() + 4), frame.handle()) << "another process's";
    }
    EXPECT_EQ(findInstanceWindow(GetCurrentProcessId()), nullptr);
    DestroyWindow(other);
}

// Whether this system keeps a paging-file section's size in whole pages (it
// reports a section of 1 byte as a page long).
static bool sectionSizesKeptInPages() {
    using QuerySection = LONG(WINAPI*)(HANDLE, int, void*, SIZE_T, SIZE_T*);
    struct {
        void* base;
        ULONG attributes;
        LARGE_INTEGER size;
    } info{};
    const auto query = reinterpret_cast<QuerySection>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySection")));
    HANDLE probe = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1, nullptr);
    const bool known = query && probe && query(probe, 0, &info, sizeof info, nullptr) >= 0;
    if (probe) CloseHandle(probe);
    return !known || info.size.QuadPart != 1;
}

// What anyone may post as message 1038: only a section laid out as a later
// start writes its block (exactly count non-empty strings) is read and
// closed; every other handle value is left as it is.
TEST(SingleInstance, TheReceiverTakesOnlyAHandOffBlock) {
    testkit::ScratchDir dir;
    WinLoader* loader = freshLoader();
    Recorder app;
    loader->enforceSingleInstance(1, nullptr);  // this test program publishes itself
    HANDLE publication = loader->instanceMapping();
    ASSERT_NE(publication, nullptr);

    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    const std::string prog = programPath("fwsingle.exe");
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const std::string unterminated = joined({prog, a}) + std::string(4096, 'x');
    const DWORD huge = 16u << 20;
    const std::string hugeUnterminated = joined({prog, a}) + std::string(huge, 'x');
    // No path (it opens nothing), as long as leaves no byte of the page.
    const std::string filler(4096 - joined({prog, a}).size() - 1, 'f');
    const bool pagesKept = sectionSizesKeptInPages();

    const struct {
        const char* what;
        WPARAM count;
        HANDLE handle;  // null: a block made from `bytes` and `size`
        std::string bytes;
        DWORD size;
        std::string refuse;
        Lines opened;
        bool taken;  // read and closed
    } cases[] = {
        {"three paths", 4, nullptr, joined({prog, a, b, c}), 0, "", {"a", "b", "c"}, true},
        {"a refused first path", 4, nullptr, joined({prog, a, b, c}), 0, "a", {"a"}, true},
        {"only the program path", 1, nullptr, joined({prog}), 0, "", {}, true},
        {"strings that fill their page", 3, nullptr, joined({prog, a, filler}), 0, "", {"a"}, true},
        {"an empty path", 4, nullptr, joined({prog, a, "", c}), 0, "", {}, false},
        {"an empty program path", 2, nullptr, joined({"", a}), 0, "", {}, false},
        {"a page of zeros, count 1", 1, nullptr, std::string(1, '\0'), 4096, "", {}, false},
        {"a page of zeros, count 3", 3, nullptr, std::string(1, '\0'), 4096, "", {}, false},
        // A section longer than its strings: where the system keeps section
        // sizes in whole pages, one of the pages they need is all it can tell.
        {"zeros after the strings in their page", 2, nullptr, joined({prog, a}), 4096, "",
         pagesKept ? Lines{"a"} : Lines{}, pagesKept},
        {"count 0", 0, nullptr, joined({prog, a}), 0, "", {}, false},
        {"more strings than the count", 2, nullptr, joined({prog, a, b}), 0, "", {}, false},
        {"a block without its last NUL, count 1000", 1000, nullptr, unterminated, 4096, "", {}, false},
        {"count 0x7FFFFFFF", 0x7FFFFFFF, nullptr, joined({prog, a, b}), 4096, "", {}, false},
        {"16 MiB without a NUL after the first path", 3, nullptr, hugeUnterminated, huge, "", {}, false},
        {"a page more than the strings need", 3, nullptr, joined({prog, a, b}), 8192, "", {}, false},
        {"an event", 4, event, "", 0, "", {}, false},
        {"the program's own publication", 4, publication, "", 0, "", {}, false},
        {"a value that is no handle", 4, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFF0010)), "", 0, "",
         {}, false},
        {"the current-process value", 4, GetCurrentProcess(), "", 0, "", {}, false},
        {"null", 4, nullptr, "", 0, "", {}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        app.opened.clear();
        app.refuse = row.refuse;
        HANDLE block = row.handle;
        if (!block && !row.bytes.empty()) {
            block = makeBlock(row.bytes, row.size ? row.size : static_cast<DWORD>(row.bytes.size()));
            ASSERT_NE(block, nullptr);
        }
        WinLoader::receiveArguments(row.count, reinterpret_cast<LPARAM>(block));
        EXPECT_EQ(app.opened, row.opened);
        if (row.handle || !block) continue;
        EXPECT_EQ(handleIsOpen(block), !row.taken) << "only a hand-off block's handle is closed";
        if (!row.taken) CloseHandle(block);
    }

    EXPECT_TRUE(SetEvent(event)) << "the event stays open";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);
    ASSERT_TRUE(handleIsOpen(publication)) << "the publication stays open";
    void* view = MapViewOfFile(publication, FILE_MAP_READ, 0, 0, sizeof(DWORD));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(*static_cast<DWORD*>(view), GetCurrentProcessId());
    UnmapViewOfFile(view);
    freshLoader();  // ends the publication
}

// The sample program on both ends: `fwsample /single` opens its frame window
// and nothing else; later starts hand their paths to it.
TEST(SingleInstance, TheSampleHandsItsArgumentsToTheRunningSample) {
    testkit::ScratchDir dir;
    for (const char* name : {"FWSAMPLE_ANSWER", "FWSAMPLE_REFUSE", "FWSAMPLE_THROW", "FWSAMPLE_READY"})
        SetEnvironmentVariableA(name, nullptr);
    const auto start = [&](const std::string& name, const std::string& paths) {
        return std::make_unique<Child>(dir, name, "/single" + paths, "fwsample.exe", "FWSAMPLE_LOG");
    };
    const auto opened = [](const Lines& log) {
        Lines names;
        for (const auto& line : log)
            if (line.compare(0, 9, "openFile ") == 0) names.push_back(line.substr(9));
        return names;
    };
    auto first = start("first", "");
    ASSERT_TRUE(first->logged("window open")) << "the first sample never opened its window";
    EXPECT_EQ(opened(first->log()), Lines{});
    HWND frame = findInstanceWindow(first->id());
    ASSERT_NE(frame, nullptr);

    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c"), d = dir.file("d");
    for (const auto& [name, paths] : {std::pair<std::string, std::string>{"abc", " \"" + a + "\" \"" + b + "\" \"" + c + "\""},
                                      {"bare", ""},
                                      {"d", " \"" + d + "\""}}) {
        auto later = start(name, paths);
        EXPECT_EQ(later->exitCode(), 0u) << name;
        EXPECT_FALSE(contains(later->log(), "run")) << name << " ran as a first instance";
    }
    ASSERT_TRUE(first->logged("openFile d"));
    EXPECT_EQ(opened(first->log()), (Lines{"a", "b", "c", "d"})) << "the start without paths opened something";

    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(first->exitCode(), 0u);
}

// fwsingle on both ends: the first start keeps running, later ones hand over.
TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningInstance) {
    testkit::ScratchDir dir;
    Child first(dir, "first", "");
    ASSERT_TRUE(first.logged("ready " + std::to_string(first.id()))) << "the first instance never came up";
    HWND frame = findInstanceWindow(first.id());
    ASSERT_NE(frame, nullptr);

    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c"), d = dir.file("d");
    {
        Child later(dir, "abc", "\"" + a + "\" \"" + b + "\" \"" + c + "\"");
        EXPECT_EQ(later.exitCode(), 0u);
        EXPECT_FALSE(contains(later.log(), "ready " + std::to_string(later.id()))) << "it became a first instance";
    }
    ASSERT_TRUE(first.logged("open c"));
    EXPECT_EQ(first.log(), (Lines{"start", "ready " + std::to_string(first.id()), "open a", "open b", "open c"}));
    {
        Child bare(dir, "bare", "");
        EXPECT_EQ(bare.exitCode(), 0u);
    }
    {
        Child marker(dir, "d", "\"" + d + "\"");
        EXPECT_EQ(marker.exitCode(), 0u);
    }
    ASSERT_TRUE(first.logged("open d"));
    EXPECT_EQ(first.log(), (Lines{"start", "ready " + std::to_string(first.id()), "open a", "open b", "open c",
                                  "open d"}))
        << "the start without arguments opened nothing";

    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.exitCode(), 0u);
}

// This test as the running instance: its publication holds 0 until a second
// after the later start began to wait for it.
TEST(SingleInstance, ALaterStartWaitsForTheIdThenPostsToTheFrameWindow) {
    testkit::ScratchDir dir;
    WinLoader* loader = freshLoader();
    Publication publication(*loader);
    ASSERT_TRUE(publication.fresh()) << "an fwsingle is still running";
    Recorder app;
    StandInWindow frame;
    ASSERT_NE(frame.handle(), nullptr);

    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    Child later(dir, "later", "\"" + a + "\" \"" + b + "\" \"" + c + "\"");
    ASSERT_TRUE(later.logged("start"));
    pumpUntil([] { return false; }, 1000);  // the later start now waits for the id
    EXPECT_TRUE(app.opened.empty());
    publication.write(GetCurrentProcessId());

    EXPECT_TRUE(pumpUntil([&] { return app.opened.size() >= 3; }, kWatchdog)) << "nothing arrived";
    EXPECT_EQ(app.opened, (Lines{"a", "b", "c"}));
    EXPECT_EQ(later.exitCode(), 0u);
}

// Empty arguments of a later start (a script or a shortcut may pass "") are
// left out of its block: the running instance opens the others and closes
// the block's handle.
TEST(SingleInstance, ALaterStartLeavesEmptyArgumentsOutOfItsBlock) {
    testkit::ScratchDir dir;
    WinLoader* loader = freshLoader();
    Publication publication(*loader);
    ASSERT_TRUE(publication.fresh()) << "an fwsingle is still running";
    publication.write(GetCurrentProcessId());
    Recorder app;
    StandInWindow frame;
    ASSERT_NE(frame.handle(), nullptr);

    const std::string a = dir.file("a.QVR"), b = dir.file("b.QVR");
    const struct {
        const char* what;
        std::string arguments;
        Lines opened;
    } cases[] = {
        {"one between two paths", "\"" + a + "\" \"\" \"" + b + "\"", {"a.QVR", "b.QVR"}},
        {"first and last", "\"\" \"" + a + "\" \"\"", {"a.QVR"}},
        {"nothing else", "\"\" \"\"", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        app.opened.clear();
        g_lastHandOff = nullptr;
        Child later(dir, "later", row.arguments);
        EXPECT_EQ(later.exitCode(), 0u);
        ASSERT_TRUE(pumpUntil([] { return g_lastHandOff != nullptr; }, kWatchdog)) << "no block arrived";
        EXPECT_EQ(app.opened, row.opened);
        EXPECT_FALSE(handleIsOpen(g_lastHandOff)) << "the block was refused and its handle left open";
    }
}

// The published process has no frame window: the later start ends quietly
// when that process ends, and otherwise at the time limit.
TEST(SingleInstance, ALaterStartGivesUpWhenTheRunningInstanceEndsOrShowsNoWindow) {
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the running instance ends" : "no window ever appears");
        testkit::ScratchDir dir;
        WinLoader* loader = freshLoader();
        Publication publication(*loader);
        ASSERT_TRUE(publication.fresh()) << "an fwsingle is still running";
        Child idle(dir, "idle", "/idle");
        ASSERT_TRUE(idle.running());
        publication.write(idle.id());

        Child later(dir, "later", "\"" + dir.file("a") + "\"");
        ASSERT_TRUE(later.logged("start"));
        pumpUntil([] { return false; }, 1000);  // the later start now looks for the window
        ASSERT_TRUE(later.running());
        if (ends) idle.kill();
        const DWORD start = GetTickCount();
        EXPECT_EQ(later.exitCode(), 0u);
        const DWORD spent = GetTickCount() - start;
        if (ends)
            EXPECT_LT(spent, 10000u) << "it waited for the time limit";
        else
            EXPECT_GE(spent, WinLoader::kHandOffWait - 3000) << "it gave up before the time limit";
        EXPECT_EQ(later.log(), Lines{"start"});
    }
}
