// qvrdriver: starts one of the suite's window programs and works it as a user
// would, step by step, for the tests of the converter, light converter and
// tool programs.  Runs under the same Windows as the program (started through
// scripts/winexec like every test program).
//
//   qvrdriver STEP...          one step per argument
//   qvrdriver @FILE            one step per line (empty lines and # lines skipped)
//
// A step is words separated by blanks; "double quotes" keep blanks in a word.
// {cwd} in a word stands for the driver's current folder.  Every step logs a
// line; the first step that fails logs "FAIL ..." and ends the driver with 1
// (the program, when still running, is ended first).  Control ids are decimal.
//
//   log FILE                      from now on every line is also appended to FILE
//   limit SECONDS                 the wait limit of the following steps (10 s at first)
//   env NAME VALUE                sets a variable the program will inherit
//   reg-clear KEY                 deletes KEY (HKCU\... or HKLM\...) with its subkeys and makes it empty again
//   expect-reg KEY VALUE          KEY holds a value named VALUE
//   host-viewer PROGRAM RECORDS   registers PROGRAM as the host viewer (App Paths
//                                 "PelloraViewer.EXE") and as the open command of
//                                 .TIF and .JPG files, its records going to folder
//                                 RECORDS; all of it is undone when the driver ends
//   answer ID                     from now on a dialog holding control ID is answered
//                                 with its default button; any other dialog or
//                                 message box of the program fails the run
//   start PROGRAM [ARG...]        starts PROGRAM (a path from the current folder) with ARGs
//   window title TEXT             waits until the program shows a top-level window titled TEXT
//                                 (not a dialog that is to be answered): the main window
//   window property NAME          ... a top-level window carrying the window property NAME
//   syscommand ID                 posts WM_SYSCOMMAND ID (a system-menu item) to the main window
//   dialog ID TEXT                waits for a dialog holding control ID, which must read
//                                 TEXT, and answers it with its default button
//   await-dialog ID FILE          waits for a dialog holding control ID and leaves it open
//                                 (neither answered nor a failure until it has gone); writes
//                                 to FILE "X Y BX BY": a screen point of the main window's
//                                 client area outside the dialog, and the centre of the
//                                 dialog's default button
//   expect-front ID               that dialog is the active window, lies above the main
//                                 window in z-order, and the main window is disabled
//   wait-dialog-gone ID           waits until no shown dialog holds control ID
//   click ID                      BM_CLICK to the main window's control ID
//   select ID INDEX               CB_SETCURSEL INDEX, then CBN_SELENDOK to the list's parent
//   expect-enabled ID 0|1         control ID is disabled (0) or enabled (1)
//   wait-enabled ID 0|1           waits until it is
//   expect-caption ID TEXT        control ID reads TEXT
//   wait-caption ID TEXT          waits until it does; for a watched control, until
//                                 it has read TEXT since the last wait-caption of it
//   watch ID                      from now on every caption control ID takes is
//                                 recorded (read each millisecond, without a message
//                                 to the program), so that a short-lived one is seen
//   expect-disabled-all CLASS     every control of window class CLASS (BUTTON, COMBOBOX ...)
//                                 in the main window is disabled, and there is one
//   controls                      logs every control: id, class, enabled, caption
//   move X Y                      moves the pointer (SendInput) to X, Y of the main
//                                 window's client area
//   move-by DX DY                 moves the pointer (SendInput) by DX, DY from where it is;
//                                 both moves wait until the pointer is there
//   move-to FILE                  waits until FILE holds "X Y" (a screen point), moves the
//                                 pointer (SendInput) there and removes FILE
//   press / release               left button down / up where the pointer is
//   redraw                        has the main window painted whole before going on
//   rect [FILE]                   logs (and writes to FILE) the client area's screen
//                                 rectangle: "left top width height"
//   pane [FILE]                   the preview pane, found as the largest native wrapper
//                                 window ("::Wrapper::") of the main window: logs (and
//                                 writes to FILE) its client area's rectangle in the
//                                 main window's client area, "left top width height"
//   wait-file PATH                waits until PATH exists
//   wait-gone PATH                waits until PATH no longer exists
//   wait-gone-holding PATH        the same, moving the pointer on every turn between
//                                 where the last move put it and the pixel to its right:
//                                 on an X display the crossing events of a move's warp
//                                 may reach the program as a later move back to where
//                                 the pointer was (a move to where the system already
//                                 has the pointer would change nothing)
//   close [CODE]                  WM_CLOSE to the main window; the program must end
//                                 within the limit with exit code CODE (default 0)
//   wait-exit [CODE]              the program must end by itself, likewise
//
// The driver ends the program (and fails) when the steps leave it running.
//
// How a program is started, its windows found, waited for and its dialogs
// answered is ProgramRun's (ProgramRun.h), shared with the C++ program tests.
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using testkit::className;
using testkit::descendantsOf;
using testkit::windowText;

using Words = std::vector<std::string>;

struct Failure {
    std::string text;
};

[[noreturn]] void fail(const std::string& text) { throw Failure{text}; }

// The log's copy in a file (the `log` step), for runs whose output no one reads.
std::string& logCopy() {
    static std::string path;
    return path;
}

void say(const char* format, ...) {
    char line[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
    if (!logCopy().empty())
        if (std::FILE* f = std::fopen(logCopy().c_str(), "ab")) {
            std::fprintf(f, "%s\n", line);
            std::fclose(f);
        }
}

std::string currentFolder() {
    char text[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof text, text);
    return text;
}

Words split(const std::string& line) {
    Words words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) fail("unbalanced quotes in: " + line);
    if (inWord) words.push_back(word);
    const std::string cwd = currentFolder();
    for (std::string& w : words)
        for (std::size_t at; (at = w.find("{cwd}")) != std::string::npos;) w.replace(at, 5, cwd);
    return words;
}

int number(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end) fail("not a number: " + text);
    return static_cast<int>(value);
}

// ---- registry ----

HKEY rootOf(const std::string& key, std::string& rest) {
    const std::size_t slash = key.find('\\');
    const std::string root = key.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    if (root == "HKCU" || root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    fail("unknown registry root in " + key);
}

void deleteTree(HKEY root, const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
    for (;;) {
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        deleteTree(root, path + "\\" + name);
        HKEY check;
        if (RegOpenKeyExA(root, (path + "\\" + name).c_str(), 0, KEY_READ, &check) == ERROR_SUCCESS) {
            RegCloseKey(check);
            RegCloseKey(key);
            fail("cannot delete " + path + "\\" + name);
        }
    }
    RegCloseKey(key);
    RegDeleteKeyA(root, path.c_str());
}

// A registry string value as it was before the driver set it, put back at the end.
struct SavedValue {
    HKEY root;
    std::string key, name;
    bool existed = false;
    std::string value;
};

std::vector<SavedValue>& savedValues() {
    static std::vector<SavedValue> values;
    return values;
}

void setString(HKEY root, const std::string& path, const char* name, const std::string& value) {
    SavedValue saved{root, path, name ? name : "", false, {}};
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char text[2048] = {};
        DWORD size = sizeof text - 1, type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            saved.existed = true;
            saved.value = text;
        }
        RegCloseKey(key);
    }
    savedValues().push_back(saved);
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        fail("cannot create " + path);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void restoreValues() {
    auto& values = savedValues();
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        HKEY key;
        if (RegOpenKeyExA(it->root, it->key.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) continue;
        const char* name = it->name.empty() ? nullptr : it->name.c_str();
        if (it->existed)
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(it->value.c_str()),
                           static_cast<DWORD>(it->value.size() + 1));
        else
            RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
    values.clear();
}

// Writes `text` and a line end to `path` whole at once: a reader never sees
// half of it.
void writeWhole(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text << "\n";
        if (!out) fail("cannot write " + part);
    }
    if (!MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) fail("cannot write " + path);
}

// The captions a control of the program takes, read by a thread of the
// driver each millisecond.  InternalGetWindowText reads the text the window
// holds without a message, so the program's threads are not waited for and
// a caption that lasts a few milliseconds is still seen.
class CaptionWatch {
public:
    explicit CaptionWatch(HWND control) : control_(control) {
        InitializeCriticalSection(&lock_);
        stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        sample();
        thread_ = CreateThread(nullptr, 0, &CaptionWatch::run, this, 0, nullptr);
        if (!stop_ || !thread_) fail("cannot watch a control");
    }
    ~CaptionWatch() {
        if (stop_) SetEvent(stop_);
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        if (stop_) CloseHandle(stop_);
        DeleteCriticalSection(&lock_);
    }
    CaptionWatch(const CaptionWatch&) = delete;
    CaptionWatch& operator=(const CaptionWatch&) = delete;

    // Whether the control has read `text` since the last call that answered
    // true; the captions up to that one are then forgotten.
    bool take(const std::string& text) {
        EnterCriticalSection(&lock_);
        bool found = false;
        for (std::size_t i = 0; i < seen_.size() && !found; ++i)
            if (seen_[i] == text) {
                found = true;
                // The current caption stays: a later wait for it still holds.
                seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        LeaveCriticalSection(&lock_);
        return found;
    }
    // The captions seen and not yet taken, for a failure's message.
    std::string history() {
        EnterCriticalSection(&lock_);
        std::string all;
        for (const std::string& text : seen_) all += " \"" + text + "\"";
        LeaveCriticalSection(&lock_);
        return all;
    }

private:
    static DWORD WINAPI run(void* self) {
        auto* watch = static_cast<CaptionWatch*>(self);
        while (WaitForSingleObject(watch->stop_, 1) == WAIT_TIMEOUT) watch->sample();
        return 0;
    }
    void sample() {
        WCHAR text[512] = {};
        const int length = InternalGetWindowText(control_, text, 512);
        char narrow[1024] = {};
        WideCharToMultiByte(CP_ACP, 0, text, length, narrow, sizeof narrow - 1, nullptr, nullptr);
        EnterCriticalSection(&lock_);
        if (seen_.empty() || seen_.back() != narrow) seen_.push_back(narrow);
        LeaveCriticalSection(&lock_);
    }

    HWND control_;
    CRITICAL_SECTION lock_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
    std::vector<std::string> seen_;
};

// ---- the driver ----

class Driver {
public:
    ~Driver() { finish(); }

    void run(const Words& step);
    // Ends a program the steps left running; answers whether one was.
    bool finish() {
        watches_.clear();
        const bool wasRunning = program_.end();
        restoreValues();
        return wasRunning;
    }

private:
    DWORD limit() const { return static_cast<DWORD>(limitSeconds_) * 1000; }

    // Fails with `what` when a wait did not come to its state.
    void expectReady(testkit::ProgramRun::Outcome outcome, const std::string& what, const char* ended) const {
        if (outcome == testkit::ProgramRun::Outcome::kEnded) fail(ended);
        if (outcome == testkit::ProgramRun::Outcome::kTimedOut)
            fail("waited " + std::to_string(limitSeconds_) + " s: " + what);
    }

    // Waits until `ready` answers true, checking the program's dialogs on
    // every turn; fails with `what` after the limit.
    void waitFor(const std::function<bool()>& ready, const std::string& what) {
        expectReady(program_.waitFor(ready, limit(), false, [this] { watchDialogs(); }), what, "");
    }
    // The program's first shown top-level window that `match` accepts;
    // fails with `what` after the limit and with `ended` when the program
    // ends first.
    HWND waitForWindow(const std::function<bool(HWND)>& match, const std::string& what, const char* ended) {
        testkit::ProgramRun::Outcome outcome{};
        HWND found = program_.waitForWindow(match, limit(), &outcome, [this] { watchDialogs(); });
        expectReady(outcome, what, ended);
        return found;
    }

    bool running() const { return program_.running(); }

    void needProgram() const {
        if (!program_.started()) fail("no program started");
    }
    void needWindow() const {
        if (!main_ || !IsWindow(main_)) fail("no main window");
    }

    // A dialog that holds one of the controls the steps answer.
    bool isToBeAnswered(HWND window) const {
        if (className(window) != "#32770") return false;
        for (int id : answers_)
            if (GetDlgItem(window, id)) return true;
        return false;
    }

    // Dialogs and message boxes of the program (class #32770, shown).
    void watchDialogs() {
        for (HWND window : program_.windows()) {
            if (window == main_ || !testkit::isShownDialog(window)) continue;
            if (awaited_ && GetDlgItem(window, awaited_)) continue;
            // A dialog program's own window, shown since the last look.
            if (awaitedMain_ && awaitedMain_(window)) continue;
            const std::string texts = testkit::dialogTexts(window);
            if (!isToBeAnswered(window)) fail("unexpected dialog or message box: " + texts);
            pressDefault(window, texts);
        }
    }

    // Presses the dialog's default button and waits until it has gone (so
    // that it is not answered twice).
    void pressDefault(HWND window, const std::string& texts) {
        const int button = program_.pressDefault(window, 10000);
        if (!button) fail("the dialog " + texts + " stayed after its default button");
        say("answered %s with button %d", texts.c_str(), button);
    }

    // The shown dialog holding control `id`: waited for, or (wait false)
    // the one there now.
    HWND shownDialogHolding(int id, bool wait) {
        auto holds = [&](HWND window) { return testkit::isShownDialog(window) && GetDlgItem(window, id); };
        if (wait) return waitForWindow(holds, "a dialog holding control " + std::to_string(id), "the program ended");
        for (HWND window : program_.windows())
            if (holds(window)) return window;
        fail("no dialog holds control " + std::to_string(id));
    }

    HWND control(int id) const {
        needWindow();
        HWND hidden = nullptr;
        for (HWND child : descendantsOf(main_)) {
            if (GetDlgCtrlID(child) != id) continue;
            if (IsWindowVisible(child)) return child;
            if (!hidden) hidden = child;
        }
        if (hidden) return hidden;
        fail("no control " + std::to_string(id));
    }

    void sendInput(DWORD flags, int x, int y) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        if (flags & MOUSEEVENTF_MOVE) {
            input.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
            const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
            input.mi.dx = static_cast<LONG>((x * 65535LL + w / 2) / (w > 1 ? w - 1 : 1));
            input.mi.dy = static_cast<LONG>((y * 65535LL + h / 2) / (h > 1 ? h - 1 : 1));
        }
        if (SendInput(1, &input, sizeof input) != 1) fail("SendInput refused");
    }

    static bool pointerNear(POINT target) {
        POINT now{};
        return GetCursorPos(&now) && std::abs(now.x - target.x) <= 1 && std::abs(now.y - target.y) <= 1;
    }
    // The input is queued: the pointer is where it was sent once the system
    // has taken the move (a pixel off after the absolute coordinates' scale).
    void movePointer(POINT target) {
        sendInput(MOUSEEVENTF_MOVE, target.x, target.y);
        waitFor([&] { return pointerNear(target); }, "the pointer at the place it was moved to");
        pointer_ = target;
    }

    void endWith(int expected, const char* how) {
        waitFor([&] { return !running(); }, std::string("the program's end after ") + how);
        DWORD code = 0;
        program_.waitForExit(0, &code);
        say("exit %lu", static_cast<unsigned long>(code));
        program_.end();
        main_ = nullptr;
        if (static_cast<int>(code) != expected)
            fail("exit code " + std::to_string(code) + ", expected " + std::to_string(expected));
    }

    int limitSeconds_ = 10;
    testkit::ProgramRun program_;
    HWND main_ = nullptr;
    std::vector<int> answers_;
    int awaited_ = 0;  // the control of the dialog a `dialog` step waits for
    std::function<bool(HWND)> awaitedMain_;  // what the main window a `window` step waits for is
    POINT pointer_{};  // where the last move put the pointer (screen)
    struct Watched {
        int id;
        std::unique_ptr<CaptionWatch> watch;
    };
    std::vector<Watched> watches_;
    CaptionWatch* watchOf(int id) {
        for (Watched& w : watches_)
            if (w.id == id) return w.watch.get();
        return nullptr;
    }
};

void Driver::run(const Words& s) {
    const std::string& verb = s[0];
    auto need = [&](std::size_t count) {
        if (s.size() < count + 1) fail(verb + " needs " + std::to_string(count) + " argument(s)");
    };
    if (verb == "log") {
        need(1);
        logCopy() = s[1];
    } else if (verb == "limit") {
        need(1);
        limitSeconds_ = number(s[1]);
    } else if (verb == "env") {
        need(2);
        SetEnvironmentVariableA(s[1].c_str(), s[2].c_str());
    } else if (verb == "reg-clear") {
        need(1);
        std::string path;
        const HKEY root = rootOf(s[1], path);
        deleteTree(root, path);
        HKEY key;
        if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            fail("cannot create " + s[1]);
        RegCloseKey(key);
    } else if (verb == "expect-reg") {
        need(2);
        std::string path;
        const HKEY root = rootOf(s[1], path);
        HKEY key;
        bool found = false;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            found = RegQueryValueExA(key, s[2].c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        if (!found) fail(s[1] + " holds no value " + s[2]);
    } else if (verb == "host-viewer") {
        need(2);
        char full[MAX_PATH] = {};
        GetFullPathNameA(s[1].c_str(), sizeof full, full, nullptr);
        if (GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) fail(std::string("no program ") + full);
        setString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\PelloraViewer.EXE",
                  nullptr, full);
        const std::string command = std::string("\"") + full + "\" \"%1\"";
        setString(HKEY_LOCAL_MACHINE, "Software\\Classes\\QvrHostStandIn.Picture\\shell\\open\\command", nullptr,
                  command);
        for (const char* extension : {".tif", ".jpg"})
            setString(HKEY_LOCAL_MACHINE, std::string("Software\\Classes\\") + extension, nullptr,
                      "QvrHostStandIn.Picture");
        CreateDirectoryA(s[2].c_str(), nullptr);
        SetEnvironmentVariableA("QVR_HOST_RECORD", s[2].c_str());
    } else if (verb == "answer") {
        need(1);
        answers_.push_back(number(s[1]));
    } else if (verb == "start") {
        need(1);
        if (!program_.start(s[1], Words(s.begin() + 2, s.end()))) fail(program_.error());
    } else if (verb == "window") {
        need(2);
        needProgram();
        const bool byTitle = s[1] == "title";
        if (!byTitle && s[1] != "property") fail("window title TEXT or window property NAME");
        awaitedMain_ = [&](HWND window) {
            if (!IsWindowVisible(window) || isToBeAnswered(window)) return false;
            return byTitle ? windowText(window) == s[2] : GetPropA(window, s[2].c_str()) != nullptr;
        };
        main_ = waitForWindow(awaitedMain_, "a window " + s[1] + " \"" + s[2] + "\"",
                              "the program ended before its window showed");
        awaitedMain_ = nullptr;
        say("window \"%s\"", windowText(main_).c_str());
    } else if (verb == "syscommand") {
        need(1);
        needWindow();
        PostMessageA(main_, WM_SYSCOMMAND, static_cast<WPARAM>(number(s[1])), 0);
    } else if (verb == "dialog") {
        need(2);
        needProgram();
        awaited_ = number(s[1]);
        const HWND dialog = waitForWindow(
            [&](HWND window) { return testkit::isShownDialog(window) && GetDlgItem(window, awaited_); },
            "a dialog holding control " + s[1], "the program ended");
        awaited_ = 0;
        const std::string text = windowText(GetDlgItem(dialog, number(s[1])));
        if (text != s[2]) fail("control " + s[1] + " of the dialog reads \"" + text + "\", not \"" + s[2] + "\"");
        pressDefault(dialog, "\"" + windowText(dialog) + "\"");
    } else if (verb == "await-dialog") {
        need(2);
        needWindow();
        awaited_ = number(s[1]);
        const HWND dialog = shownDialogHolding(awaited_, true);
        RECT box{};
        GetWindowRect(dialog, &box);
        RECT client{};
        GetClientRect(main_, &client);
        POINT outside{};
        bool found = false;
        for (const POINT corner : {POINT{12, 12}, POINT{client.right - 12, 12}, POINT{12, client.bottom - 12},
                                   POINT{client.right - 12, client.bottom - 12}}) {
            POINT at = corner;
            ClientToScreen(main_, &at);
            if (PtInRect(&box, at)) continue;
            const HWND under = WindowFromPoint(at);
            if (under != main_ && !IsChild(main_, under)) continue;
            outside = at;
            found = true;
            break;
        }
        if (!found) fail("the dialog covers the main window's corners");
        const LRESULT definition = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        const int id = HIWORD(definition) == DC_HASDEFID ? LOWORD(definition) : IDOK;
        RECT button{};
        if (!GetWindowRect(GetDlgItem(dialog, id), &button)) fail("the dialog has no default button");
        char text[128];
        std::snprintf(text, sizeof text, "%ld %ld %ld %ld", static_cast<long>(outside.x), static_cast<long>(outside.y),
                      static_cast<long>((button.left + button.right) / 2),
                      static_cast<long>((button.top + button.bottom) / 2));
        say("dialog \"%s\" open: %s", windowText(dialog).c_str(), text);
        writeWhole(s[2], text);
    } else if (verb == "expect-front") {
        need(1);
        needWindow();
        const HWND dialog = shownDialogHolding(number(s[1]), false);
        if (GetForegroundWindow() != dialog) fail("the dialog is not the active window");
        if (IsWindowEnabled(main_)) fail("the main window is enabled under its modal dialog");
        bool above = false;
        for (HWND w = GetWindow(main_, GW_HWNDPREV); w && !above; w = GetWindow(w, GW_HWNDPREV)) above = w == dialog;
        if (!above) fail("the main window lies above its modal dialog");
        say("front \"%s\"", windowText(dialog).c_str());
    } else if (verb == "wait-dialog-gone") {
        need(1);
        needProgram();
        const int id = number(s[1]);
        waitFor(
            [&] {
                for (HWND window : program_.windows())
                    if (testkit::isShownDialog(window) && GetDlgItem(window, id)) return false;
                return true;
            },
            "the dialog holding control " + s[1] + " to go");
        if (awaited_ == id) awaited_ = 0;
    } else if (verb == "click") {
        need(1);
        // Posted: what the click starts may show a modal box, which the
        // following steps must see (and answer or fail on).
        if (!PostMessageA(control(number(s[1])), BM_CLICK, 0, 0)) fail("cannot click " + s[1]);
    } else if (verb == "select") {
        need(2);
        const int id = number(s[1]);
        HWND list = control(id);
        DWORD_PTR result = 0;
        SendMessageTimeoutA(list, CB_SETCURSEL, number(s[2]), 0, SMTO_ABORTIFHUNG, 10000, &result);
        if (static_cast<LRESULT>(result) != number(s[2])) fail("list " + s[1] + " has no item " + s[2]);
        PostMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
    } else if (verb == "expect-enabled" || verb == "wait-enabled") {
        need(2);
        const int id = number(s[1]);
        const bool want = number(s[2]) != 0;
        auto ok = [&] { return (IsWindowEnabled(control(id)) != FALSE) == want; };
        if (verb == "wait-enabled")
            waitFor(ok, "control " + s[1] + (want ? " enabled" : " disabled"));
        else if (!ok())
            fail("control " + s[1] + (want ? " is disabled" : " is enabled"));
    } else if (verb == "watch") {
        need(1);
        const int id = number(s[1]);
        if (!watchOf(id)) watches_.push_back({id, std::unique_ptr<CaptionWatch>(new CaptionWatch(control(id)))});
    } else if (verb == "expect-caption" || verb == "wait-caption") {
        need(2);
        const int id = number(s[1]);
        auto ok = [&] { return windowText(control(id)) == s[2]; };
        if (verb == "wait-caption") {
            CaptionWatch* watch = watchOf(id);
            if (!watch) {
                waitFor(ok, "control " + s[1] + " reading \"" + s[2] + "\"");
            } else {
                try {
                    waitFor([&] { return watch->take(s[2]); }, "control " + s[1] + " reading \"" + s[2] + "\"");
                } catch (const Failure& failure) {
                    fail(failure.text + "; it read" + watch->history());
                }
            }
        } else if (!ok())
            fail("control " + s[1] + " reads \"" + windowText(control(id)) + "\", not \"" + s[2] + "\"");
    } else if (verb == "expect-disabled-all") {
        need(1);
        needWindow();
        int seen = 0;
        for (HWND child : descendantsOf(main_)) {
            if (lstrcmpiA(className(child).c_str(), s[1].c_str()) != 0) continue;
            ++seen;
            if (IsWindowEnabled(child))
                fail(s[1] + " " + std::to_string(GetDlgCtrlID(child)) + " \"" + windowText(child) + "\" is enabled");
        }
        if (!seen) fail("the main window holds no " + s[1]);
    } else if (verb == "controls") {
        needWindow();
        for (HWND child : descendantsOf(main_))
            say("control %d %s %s \"%s\"", GetDlgCtrlID(child), className(child).c_str(),
                IsWindowEnabled(child) ? "enabled" : "disabled", windowText(child).c_str());
    } else if (verb == "move") {
        need(2);
        needWindow();
        POINT at{number(s[1]), number(s[2])};
        ClientToScreen(main_, &at);
        SetForegroundWindow(main_);
        movePointer(at);
    } else if (verb == "move-by") {
        need(2);
        needWindow();
        POINT at{};
        if (!GetCursorPos(&at)) fail("the pointer's place is unknown");
        movePointer(POINT{at.x + number(s[1]), at.y + number(s[2])});
    } else if (verb == "move-to") {
        need(1);
        needWindow();
        POINT at{};
        waitFor(
            [&] {
                std::ifstream in(s[1]);
                return static_cast<bool>(in >> at.x >> at.y);
            },
            s[1] + " to name a point");
        DeleteFileA(s[1].c_str());
        movePointer(at);
    } else if (verb == "press" || verb == "release") {
        needWindow();
        sendInput(verb == "press" ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP, 0, 0);
    } else if (verb == "rect") {
        needWindow();
        RECT client{};
        GetClientRect(main_, &client);
        POINT origin{0, 0};
        ClientToScreen(main_, &origin);
        char text[128];
        std::snprintf(text, sizeof text, "%ld %ld %ld %ld", static_cast<long>(origin.x), static_cast<long>(origin.y),
                      static_cast<long>(client.right - client.left), static_cast<long>(client.bottom - client.top));
        say("rect %s", text);
        if (s.size() > 1) writeWhole(s[1], text);
    } else if (verb == "pane") {
        needWindow();
        HWND pane = nullptr;
        long largest = 0;
        for (HWND child : descendantsOf(main_)) {
            RECT r{};
            if (className(child) != "::Wrapper::" || !IsWindowVisible(child) || !GetClientRect(child, &r)) continue;
            const long area = static_cast<long>(r.right) * r.bottom;
            if (area > largest) {
                largest = area;
                pane = child;
            }
        }
        if (!pane) fail("the main window shows no native wrapper window");
        RECT client{};
        GetClientRect(pane, &client);
        POINT origin{0, 0};
        MapWindowPoints(pane, main_, &origin, 1);
        char text[128];
        std::snprintf(text, sizeof text, "%ld %ld %ld %ld", static_cast<long>(origin.x), static_cast<long>(origin.y),
                      static_cast<long>(client.right), static_cast<long>(client.bottom));
        say("pane %s", text);
        if (s.size() > 1) writeWhole(s[1], text);
    } else if (verb == "redraw") {
        needWindow();
        // Painted now: the program's thread paints before the call returns.
        if (!RedrawWindow(main_, nullptr, nullptr,
                          RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN))
            fail("the window cannot be redrawn");
    } else if (verb == "wait-gone-holding") {
        need(1);
        needWindow();
        int right = 0;
        waitFor(
            [&] {
                right ^= 1;
                sendInput(MOUSEEVENTF_MOVE, pointer_.x + right, pointer_.y);
                return GetFileAttributesA(s[1].c_str()) == INVALID_FILE_ATTRIBUTES;
            },
            s[1] + " to go");
    } else if (verb == "wait-file" || verb == "wait-gone") {
        need(1);
        const bool present = verb == "wait-file";
        waitFor([&] { return (GetFileAttributesA(s[1].c_str()) != INVALID_FILE_ATTRIBUTES) == present; },
                s[1] + (present ? " to appear" : " to go"));
    } else if (verb == "close") {
        needProgram();
        needWindow();
        PostMessageA(main_, WM_CLOSE, 0, 0);
        endWith(s.size() > 1 ? number(s[1]) : 0, "WM_CLOSE");
    } else if (verb == "wait-exit") {
        needProgram();
        endWith(s.size() > 1 ? number(s[1]) : 0, "its work");
    } else {
        fail("unknown step " + verb);
    }
}

std::vector<std::string> stepsOf(int argc, char** argv) {
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '@') {
            steps.push_back(argv[i]);
            continue;
        }
        std::ifstream in(argv[i] + 1, std::ios::binary);
        if (!in) fail(std::string("cannot read ") + (argv[i] + 1));
        for (std::string line; std::getline(in, line);) {
            const std::size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line[first] == '#') continue;
            steps.push_back(line);
        }
    }
    return steps;
}

}  // namespace

int main(int argc, char** argv) {
    Driver driver;
    int step = 0;
    try {
        const std::vector<std::string> steps = stepsOf(argc, argv);
        if (steps.empty()) fail("no steps");
        for (const std::string& line : steps) {
            ++step;
            say("step %d: %s", step, line.c_str());
            const Words words = split(line);
            if (words.empty()) continue;
            driver.run(words);
        }
        if (driver.finish()) fail("the steps left the program running");
    } catch (const Failure& failure) {
        say("FAIL step %d: %s", step, failure.text.c_str());
        driver.finish();
        return 1;
    }
    say("done");
    return 0;
}
