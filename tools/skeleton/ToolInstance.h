// One running instance per tool, the hand-over of a second start's command
// line to it, and the busy lock that the tools share with the converters.
//
// The single-instance mutex and the window property carry the name of string
// 328; the hand-over uses a 260-byte paging-file mapping (string 329), an
// auto-reset event (string 330) and message kHandOverMessage.  A command line
// that does not fit the mapping travels in pieces of whole arguments, one
// message and one answer per piece.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tools {

// Results of openToolMutex and closeToolMutex.
enum ToolMutexResult : int {
    kMutexOk = 0,
    kMutexHeldElsewhere = 4,  // the busy lock existed already, or could not be made: another program runs
    kMutexNoHandle = 5,
};

// The suite-wide busy lock's name; the converters create the same mutex.
extern const char kBusyLockName[];

constexpr size_t kHandOverSize = 260;
// How long a second start waits for the running instance to take one piece.
constexpr DWORD kHandOverWaitMs = 10000;
// How long a second start looks for the window of an instance still starting.
constexpr DWORD kFindWindowMs = 5000;

int openToolMutex(HANDLE& handle);
int closeToolMutex(HANDLE handle);

// The top-level window carrying the property `name`, or null.
HWND findToolWindow(const std::string& name);

// Splits a command line into pieces of at most `capacity` bytes, each made of
// whole arguments in the line's own mode (quoted or space-separated), so that
// each piece reads like a command line of its own.  An argument longer than
// `capacity` on its own is dropped.
std::vector<std::string> splitHandOver(const std::string& commandLine, size_t capacity);

// Second start's side: hands `commandLine` to the dialog `target`; false when
// the running instance did not take every piece in time.
bool handOverCommandLine(HINSTANCE resources, HWND target, const std::string& commandLine);

// Running instance's side: the text waiting in the mapping (at most
// kHandOverSize - 1 bytes), after which the waiting start is released.
std::string takeHandOver(HINSTANCE resources);

}  // namespace tools
