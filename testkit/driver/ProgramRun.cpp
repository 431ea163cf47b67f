/*
 * Launches a program under test as a child process and drives it through its windows. Free helpers
 * list a process's top-level windows, read window text and class, and poll a condition while
 * pumping messages. ProgramRun keeps the PROCESS_INFORMATION from a successful launch, and every
 * wait, window lookup and exit check reads that stored process. A run is started by start or
 * startWithArguments, watched with waitFor or its window and dialog forms, answered with
 * pressDefault or close, and released by end, which terminates a live process and clears the
 * stored information.
 */
#include "ProgramRun.h"

#include <algorithm>

namespace testkit {

namespace {

// The longest pause between two looks of a wait.
constexpr DWORD kTurn = 20;

// Enumeration callback that appends each handle to the vector passed through the LPARAM; returning
// TRUE lets the enumeration visit every window.
BOOL CALLBACK collectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

}  // namespace

// Asks for the text with a five-second timeout, so a hung window gives an empty string instead of
// blocking the test; longer text is cut to 1023 characters.
std::string windowText(HWND window) {
    char text[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                             &copied))
        return std::string();
    // The reported count is clamped below the buffer size, so a count of 1024 becomes 1023 and the
    // terminator slot is never read as text.
    return std::string(text, std::min<std::size_t>(copied, sizeof text - 1));
}

std::string className(HWND window) {
    char text[256] = {};
    GetClassNameA(window, text, sizeof text);
    return text;
}

// Collects every top-level window on the desktop first, then keeps only those whose owning process
// id equals the given one, in EnumWindows order.
std::vector<HWND> topLevelWindowsOf(DWORD process) {
    std::vector<HWND> all, found;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&all));
    for (HWND window : all) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process) found.push_back(window);
    }
    return found;
}

std::vector<HWND> descendantsOf(HWND parent) {
    std::vector<HWND> found;
    // EnumChildWindows also walks children of children, so nested controls are included.
    EnumChildWindows(parent, collectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// "#32770" is the predefined dialog class, so visible message boxes and standard dialogs match.
bool isShownDialog(HWND window) { return IsWindowVisible(window) && className(window) == "#32770"; }

// Builds text such as "Title" "OK" "Cancel" for messages; the dialog's own text is always quoted,
// even when empty, and child texts only when non-empty.
std::string dialogTexts(HWND dialog) {
    std::string texts = "\"" + windowText(dialog) + "\"";
    for (HWND child : descendantsOf(dialog)) {
        const std::string text = windowText(child);
        if (!text.empty()) texts += " \"" + text + "\"";
    }
    return texts;
}

// Opens and closes at once, so the answer holds only for that moment; any failure to open counts
// as absent.
bool namedMutexExists(const char* name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (mutex) CloseHandle(mutex);
    return mutex != nullptr;
}

// Looks at ready at most every 20 ms while pumping input, with one last look once limit is spent.
// With limit 50 and 45 ms spent, the pause is 5 ms. Unsigned subtraction keeps spent right across
// a tick-count wrap.
bool waitUntil(const std::function<bool()>& ready, DWORD limit) {
    const DWORD begin = GetTickCount();
    for (;;) {
        if (ready()) return true;
        const DWORD spent = GetTickCount() - begin;
        if (spent >= limit) return ready();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(kTurn, limit - spent), QS_ALLINPUT);
    }
}

namespace {

// Resolves a relative program path against the current directory so the command line names it
// absolutely.
std::string fullPath(const std::string& program) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(program.c_str(), sizeof full, full, nullptr);
    return full;
}

}  // namespace

bool ProgramRun::start(const std::string& program, const std::vector<std::string>& arguments,
                       const Environment& environment) {
    std::string line = "\"" + fullPath(program) + "\"";
    // Each argument is wrapped in quotes as given; nothing inside it is escaped.
    for (const std::string& a : arguments) line += " \"" + a + "\"";
    return launch(line, environment);
}

bool ProgramRun::startWithArguments(const std::string& program, const std::string& argumentText,
                                    const Environment& environment) {
    std::string line = "\"" + fullPath(program) + "\"";
    // argumentText goes in verbatim, for callers that do their own quoting.
    if (!argumentText.empty()) line += " " + argumentText;
    return launch(line, environment);
}

bool ProgramRun::launch(const std::string& line, const Environment& environment) {
    if (started()) {
        error_ = "a program is already started";
        return false;
    }
    // CreateProcessA may write into its command line, so it gets a writable, terminated copy.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);

    // The program inherits this process's environment with the additions,
    // which are taken back at once.
    struct Kept {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Kept> previous;
    for (const auto& variable : environment) {
        char value[4096] = {};
        // Clearing the last error first lets an existing empty variable, which also returns 0, be
        // told apart from a missing one.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableA(variable.first.c_str(), value, sizeof value);
        const bool set = n < sizeof value && !(n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND);
        previous.push_back(Kept{variable.first, set, set ? value : ""});
        SetEnvironmentVariableA(variable.first.c_str(), variable.second.c_str());
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Wine answers ERROR_INTERNAL_ERROR only when the new process ended
    // without an exit code before it finished Wine's own start-up (the
    // server's "process init done"), that is before any of the program's
    // code ran; seen once in a new prefix on a busy host.  Nothing of the
    // program has happened, so it is started again.  Any other failure, or
    // the same one every time, is the start's answer.
    constexpr int kTries = 3;
    bool ok = false;
    DWORD failure = ERROR_SUCCESS;
    for (int tries = 0; !ok && tries < kTries; ++tries) {
        // The first try always runs; a later try runs only after ERROR_INTERNAL_ERROR, so at most
        // three starts happen.
        if (tries > 0 && failure != ERROR_INTERNAL_ERROR) break;
        ok = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_) != 0;
        failure = ok ? ERROR_SUCCESS : GetLastError();
    }
    // Restoring in reverse means a name listed twice ends with the value it had before the call.
    for (auto it = previous.rbegin(); it != previous.rend(); ++it)
        SetEnvironmentVariableA(it->name.c_str(), it->set ? it->value.c_str() : nullptr);
    if (!ok) {
        // A failed start leaves no handles or ids in the stored information.
        process_ = PROCESS_INFORMATION{};
        error_ = "cannot start " + line + ": error " + std::to_string(failure);
        return false;
    }
    // Only the process handle is used later, so the thread handle is released now.
    CloseHandle(process_.hThread);
    process_.hThread = nullptr;
    return true;
}

bool ProgramRun::running() const {
    // True only while the process handle is not yet signalled, that is, the process has not
    // exited.
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

void ProgramRun::waitForInputIdle(DWORD limit) const {
    if (started()) WaitForInputIdle(process_.hProcess, limit);
}

std::vector<HWND> ProgramRun::windows() const {
    return started() ? topLevelWindowsOf(process_.dwProcessId) : std::vector<HWND>();
}

// Returns kReady when ready holds, kEnded when stopAtEnd is set and the program had already ended
// before that look, or kTimedOut once limit passes; eachTurn runs between looks.
ProgramRun::Outcome ProgramRun::waitFor(const std::function<bool()>& ready, DWORD limit, bool stopAtEnd,
                                        const std::function<void()>& eachTurn) const {
    const DWORD begin = GetTickCount();
    for (;;) {
        // Whether the program ran is taken before the look: a state that
        // came just before the end still counts.
        const bool wasRunning = running();
        if (ready()) return Outcome::kReady;
        if (stopAtEnd && !wasRunning) return Outcome::kEnded;
        if (eachTurn) eachTurn();
        const DWORD spent = GetTickCount() - begin;
        if (spent >= limit) return Outcome::kTimedOut;
        const DWORD turn = std::min(kTurn, limit - spent);
        // The program's end or the next look, whichever comes first.
        if (wasRunning)
            WaitForSingleObject(process_.hProcess, turn);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, turn, QS_ALLINPUT);
    }
}

HWND ProgramRun::waitForWindow(const std::function<bool(HWND)>& match, DWORD limit, Outcome* outcome,
                               const std::function<void()>& eachTurn) const {
    // Set only by the matching look, so it stays null unless the outcome is kReady.
    HWND found = nullptr;
    const Outcome how = waitFor(
        [&] {
            for (HWND window : windows())
                if (match(window)) {
                    found = window;
                    return true;
                }
            return false;
        },
        limit, true, eachTurn);
    if (outcome) *outcome = how;
    return found;
}

HWND ProgramRun::waitForPropertyWindow(const char* property, DWORD limit, Outcome* outcome) const {
    // Matches a visible window of the program that carries the named window property.
    return waitForWindow(
        [property](HWND window) { return IsWindowVisible(window) && GetPropA(window, property) != nullptr; }, limit,
        outcome);
}

HWND ProgramRun::waitForDialog(DWORD limit, Outcome* outcome) const {
    return waitForWindow(isShownDialog, limit, outcome);
}

int ProgramRun::pressDefault(HWND dialog, DWORD limit) const {
    DWORD_PTR defId = 0;
    SendMessageTimeoutA(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 5000, &defId);
    // Uses the dialog's default button when DM_GETDEFID reports one, otherwise IDOK.
    const int button = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    const Outcome how = waitFor([dialog] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, limit, false);
    // Success is the dialog being destroyed or hidden within limit; the pressed id is returned, or
    // 0 on timeout.
    return how == Outcome::kReady ? button : 0;
}

bool ProgramRun::waitForExit(DWORD limit, DWORD* code) const {
    // False when nothing was started or the process did not exit within limit; code is written
    // only on success.
    if (!started() || WaitForSingleObject(process_.hProcess, limit) != WAIT_OBJECT_0) return false;
    DWORD exitCode = 0;
    GetExitCodeProcess(process_.hProcess, &exitCode);
    if (code) *code = exitCode;
    return true;
}

bool ProgramRun::close(HWND window, DWORD limit, DWORD* code) const {
    // Success means the whole process exited, not merely that the window closed.
    PostMessageA(window, WM_CLOSE, 0, 0);
    return waitForExit(limit, code);
}

bool ProgramRun::end() {
    if (!process_.hProcess) return false;
    const bool wasRunning = running();
    if (wasRunning) {
        // Forced end with exit code 255, then up to ten seconds for the process to finish before
        // the handle is closed.
        TerminateProcess(process_.hProcess, 255);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hProcess);
    process_ = PROCESS_INFORMATION{};
    return wasRunning;
}

}  // namespace testkit
