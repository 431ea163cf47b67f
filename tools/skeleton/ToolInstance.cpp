/*
 * Keeps one instance per tool and lets a second start pass its command line to the running one.
 * The busy lock is a named mutex whose existence alone marks a program of the suite as running.
 * The hand-over cuts the line into pieces that fit a 260-byte named paging-file mapping. For each
 * piece it writes the mapping, posts kHandOverMessage and waits on a named event that takeHandOver
 * sets once the text is copied out.
 */
#include "ToolInstance.h"
#include "ToolResources.h"
#include "winui/WinStrings.h"
#include "winui/WinSync.h"

#include <cstring>

namespace tools {

const char kBusyLockName[] = "Global\\{3C61E0A2-7B19-4D58-9E04-B2F6A1D8C357}";

int openToolMutex(HANDLE& handle) {
    // The mutex is created unowned; keeping the handle open is what holds the lock, and
    // ERROR_ALREADY_EXISTS means another handle exists, so ours is closed.
    handle = CreateMutexA(nullptr, FALSE, kBusyLockName);
    // A lock that cannot be made at all (a program under another account
    // holds it and denies us access) keeps this tool out as a held one does.
    if (!handle) return kMutexHeldElsewhere;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        handle = nullptr;
        return kMutexHeldElsewhere;
    }
    return kMutexOk;
}

int closeToolMutex(HANDLE handle) {
    if (!handle) return kMutexNoHandle;
    CloseHandle(handle);
    return kMutexOk;
}

HWND findToolWindow(const std::string& name) {
    // Walks the desktop's children, the top-level windows, in Z order and answers the first whose
    // property is non-null.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (GetPropA(w, name.c_str())) return w;
    }
    return nullptr;
}

std::vector<std::string> splitHandOver(const std::string& commandLine, size_t capacity) {
    if (commandLine.size() <= capacity) return {commandLine};
    std::vector<std::string> arguments;
    if (commandLine[0] == '"') {
        // Quoted mode takes only quoted paths; what lies between them is no argument.
        size_t open = 0;
        // Each pair of quotes gives one argument with its quotes kept; an opening quote without a
        // closing one ends the scan and drops the rest.
        while ((open = commandLine.find('"', open)) != std::string::npos) {
            const size_t close = commandLine.find('"', open + 1);
            if (close == std::string::npos) break;
            arguments.push_back(commandLine.substr(open, close - open + 1));
            open = close + 1;
        }
    } else {
        size_t start = 0;
        while (start <= commandLine.size()) {
            size_t space = commandLine.find(' ', start);
            if (space == std::string::npos) space = commandLine.size();
            if (space > start) arguments.push_back(commandLine.substr(start, space - start));
            start = space + 1;
        }
    }
    std::vector<std::string> pieces;
    std::string piece;
    for (const std::string& argument : arguments) {
        if (argument.size() > capacity) continue;
        // Example with capacity 10: the 16-byte line "ab" "cdefg" "h" gives arguments of 4, 7 and
        // 3 bytes; 4+1+7=12 and 7+1+3=11 both exceed 10, so each argument becomes a piece of its
        // own.
        if (!piece.empty() && piece.size() + 1 + argument.size() > capacity) {
            pieces.push_back(piece);
            piece.clear();
        }
        piece += piece.empty() ? argument : " " + argument;
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

namespace {

// The paging-file mapping of the hand-over, mapped whole.
class HandOverView {
public:
    explicit HandOverView(const std::string& name) {
        // INVALID_HANDLE_VALUE backs the mapping with the paging file; when a mapping of that name
        // exists, the call opens it, so both sides share the same bytes.
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kHandOverSize), name.c_str());
        if (mapping_) view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kHandOverSize));
    }
    ~HandOverView() {
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
    }
    HandOverView(const HandOverView&) = delete;
    HandOverView& operator=(const HandOverView&) = delete;
    char* data() const { return view_; }

private:
    HANDLE mapping_ = nullptr;
    char* view_ = nullptr;
};

}  // namespace

bool handOverCommandLine(HINSTANCE resources, HWND target, const std::string& commandLine) {
    const std::string mappingName = winui::loadString(resources, kStrHandOverMapping);
    const std::string eventName = winui::loadString(resources, kStrHandOverEvent);
    winui::WinEvent answered;
    // The event exists before the first message is posted, so the running instance can open it
    // when it takes the piece.
    if (!answered.create(false, false, eventName.c_str())) return false;
    // This view stays open across every piece, since a named paging-file mapping lives only while
    // some handle to it is open.
    HandOverView view(mappingName);
    if (!view.data()) return false;
    // With capacity 259 each piece plus its terminating zero fits the 260 bytes. If every argument
    // is too long, nothing is posted and the call answers true.
    for (const std::string& piece : splitHandOver(commandLine, kHandOverSize - 1)) {
        // The wait below keeps the next piece from overwriting one not yet taken.
        std::memcpy(view.data(), piece.c_str(), piece.size() + 1);
        if (!PostMessageA(target, kHandOverMessage, 0, 0)) return false;
        // The running instance may close before it answers.
        if (!answered.wait(kHandOverWaitMs)) return false;
    }
    return true;
}

std::string takeHandOver(HINSTANCE resources) {
    std::string text;
    {
        // The view closes before the event is set, so the waiting start writes again only after
        // the text was copied; strnlen stops at 259 bytes when no zero ends the text.
        HandOverView view(winui::loadString(resources, kStrHandOverMapping));
        if (view.data()) text.assign(view.data(), strnlen(view.data(), kHandOverSize - 1));
    }
    winui::WinEvent answered;
    if (answered.open(winui::loadString(resources, kStrHandOverEvent))) answered.set();
    return text;
}

}  // namespace tools
