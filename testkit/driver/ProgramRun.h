// One window program of the suite started and watched from outside, the way
// a user meets it: its start, its top-level windows, bounded waits that know
// whether the program is still there, its dialogs answered with their default
// button, and its end.  qvrdriver's steps and the C++ program tests both work
// programs through this class; neither keeps its own copy of these rules.
//
// Every wait has a limit and answers how it ended: the state came, the
// program ended first, or the limit passed.  A program still running when
// the object goes is ended (exit code 255).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// The window's text (through WM_GETTEXT, given up on a hung window), and its
// class name.
std::string windowText(HWND window);
std::string className(HWND window);
// The top-level windows of process `process`, in Z order.
std::vector<HWND> topLevelWindowsOf(DWORD process);
// Every child window below `parent`, at any depth.
std::vector<HWND> descendantsOf(HWND parent);
// A shown dialog box or message box (class "#32770").
bool isShownDialog(HWND window);
// A dialog's caption and every non-empty text of its controls, each quoted.
std::string dialogTexts(HWND dialog);
// Whether a named mutex exists now: a program's instance key, the suite's
// busy lock.
bool namedMutexExists(const char* name);
// Looks at `ready` until it holds, `limit` milliseconds at most, with a short
// pause between looks; answers its last word (asked once more at the limit).
// For states no program's end decides; ProgramRun::waitFor otherwise.
bool waitUntil(const std::function<bool()>& ready, DWORD limit);

class ProgramRun {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    enum class Outcome { kReady, kEnded, kTimedOut };

    ProgramRun() = default;
    ~ProgramRun() { end(); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts `program` (a path, made absolute) with `arguments`, each
    // quoted; `environment` is added to what the program inherits.  False
    // when a program is already started here or the start failed; error()
    // says why.
    bool start(const std::string& program, const std::vector<std::string>& arguments = {},
               const Environment& environment = {});
    // The same with the arguments' text given whole, quotes and all.
    bool startWithArguments(const std::string& program, const std::string& argumentText,
                            const Environment& environment = {});
    bool started() const { return process_.hProcess != nullptr; }
    bool running() const;
    DWORD processId() const { return process_.dwProcessId; }
    const std::string& error() const { return error_; }

    // Waits until the program waits for input with nothing left to do
    // (WaitForInputIdle), `limit` milliseconds at most.
    void waitForInputIdle(DWORD limit) const;

    // The program's top-level windows.
    std::vector<HWND> windows() const;

    // Looks at `ready` until it holds, `limit` milliseconds at most, calling
    // `eachTurn` (which may throw) between looks.  With `stopAtEnd` the wait
    // ends once the program has ended and `ready` still does not hold (it
    // is asked once more after the end).
    Outcome waitFor(const std::function<bool()>& ready, DWORD limit, bool stopAtEnd = true,
                    const std::function<void()>& eachTurn = {}) const;
    // The first of the program's top-level windows (shown or not) that
    // `match` accepts, waited for as waitFor does with `stopAtEnd`; null when
    // none came, `outcome` (when given) saying why.
    HWND waitForWindow(const std::function<bool(HWND)>& match, DWORD limit, Outcome* outcome = nullptr,
                       const std::function<void()>& eachTurn = {}) const;
    // The shown top-level window carrying window property `property`.
    HWND waitForPropertyWindow(const char* property, DWORD limit, Outcome* outcome = nullptr) const;
    // A shown dialog box or message box of the program.
    HWND waitForDialog(DWORD limit, Outcome* outcome = nullptr) const;

    // Presses `dialog`'s default button (IDOK when it names none) and waits
    // until the dialog has gone, so it is never answered twice; answers the
    // button, or 0 when the dialog stayed beyond `limit`.
    int pressDefault(HWND dialog, DWORD limit) const;

    // Waits for the program's end; false when it still runs after `limit`
    // (it is left running).  `code` receives the exit code.
    bool waitForExit(DWORD limit, DWORD* code = nullptr) const;
    // Posts WM_CLOSE to `window` and waits for the end as waitForExit does.
    bool close(HWND window, DWORD limit, DWORD* code = nullptr) const;
    // Ends the program when it still runs and forgets it; answers whether it
    // was still running.
    bool end();

private:
    bool launch(const std::string& line, const Environment& environment);

    PROCESS_INFORMATION process_{};
    std::string error_;
};

}  // namespace testkit
