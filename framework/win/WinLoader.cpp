#include "WinLoader.h"

#include <ole2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Application.h"
#include "ApplLauncher.h"
#include "Failure.h"
#include "FileFacts.h"
#include "InstanceWindow.h"
#include "Ref.h"
#include "WinFile.h"

namespace framework {

namespace {
constexpr char kWinLoaderAccess[] = "WinLoader::access";
constexpr int kLongestString = 256;
constexpr int kPaletteEntries = 256;
constexpr int kInstanceNameSize = 256;
constexpr int kInstanceNameResource = -1;
constexpr DWORD kHandOffPollPause = 10;  // ms between two looks at the running instance

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle) CloseHandle(handle);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

struct ViewUnmapper {
    void operator()(void* view) const {
        if (view) UnmapViewOfFile(view);
    }
};
using MappedView = std::unique_ptr<void, ViewUnmapper>;

// Hands the paths to the application's openFile in order, until one answers 0
// or anything is thrown.
void openPaths(int count, char** paths) {
    Application* app = Application::current();
    if (!app) return;
    Ref<File> file;
    try {
        for (int i = 0; i < count; ++i) {
            file.assign(WinFile::create(paths[i]));
            if (!app->openFile(file.get())) break;
        }
    } catch (...) {
        // a document that cannot be opened ends the walk quietly
    }
}

// A section's own size as the system keeps it: `known` false when the
// system cannot tell (no section query), `size` 0 when the handle answers no
// query (no section, or no query right).
struct SectionSize {
    bool known;
    std::uint64_t size;
};

SectionSize sectionSize(HANDLE section) {
    // The section query of the native layer; its basic information record.
    using QuerySection = LONG(WINAPI*)(HANDLE, int, void*, SIZE_T, SIZE_T*);
    struct BasicInformation {
        void* base;
        ULONG attributes;
        LARGE_INTEGER size;
    };
    constexpr int kBasicInformation = 0;
    static const auto query = reinterpret_cast<QuerySection>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySection")));
    if (!query) return {false, 0};
    BasicInformation info{};
    if (query(section, kBasicInformation, &info, sizeof info, nullptr) < 0 || info.size.QuadPart <= 0) return {true, 0};
    return {true, static_cast<std::uint64_t>(info.size.QuadPart)};
}

// Whether the system keeps a paging-file section's size in whole pages
// rather than as asked (some systems round it up): then a block's section is
// as long as its strings rounded up to the page.
bool sectionSizesInPages() {
    static const bool inPages = [] {
        OwnedHandle probe(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1, nullptr));
        return !probe || sectionSize(probe.get()).size != 1;
    }();
    return inPages;
}

// The length of the `count` strings in the section `handle` mapped at `view`
// when it is a hand-off block: a mapped (not an image) section exactly as
// long as `count` non-empty NUL-ended strings.  Where the system keeps
// section sizes in pages, the section is the pages the strings need and holds
// nothing but zeros after them.  0 for anything else.
std::uint64_t handOffBlockSize(HANDLE handle, const void* view, WPARAM count) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(view, &region, sizeof region) != sizeof region) return 0;
    if (region.State != MEM_COMMIT || region.Type != MEM_MAPPED || region.BaseAddress != view) return 0;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const SectionSize own = sectionSize(handle);
    const bool inPages = !own.known || sectionSizesInPages();
    const std::uint64_t size = own.known ? own.size : region.RegionSize;
    if (size == 0 || size > region.RegionSize) return 0;
    const auto* begin = static_cast<const char*>(view);
    const char* const end = begin + size;
    const char* at = begin;
    for (WPARAM i = 0; i < count; ++i) {
        if (at >= end || *at == '\0') return 0;  // past the section, or an empty argument
        const auto* nul = static_cast<const char*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
        if (!nul) return 0;
        at = nul + 1;
    }
    const std::uint64_t used = static_cast<std::uint64_t>(at - begin);
    if (!inPages) return used == size ? used : 0;
    const std::uint64_t page = system.dwPageSize;
    if ((used + page - 1) / page * page != size) return 0;  // a larger section than the strings need
    for (const char* p = at; p < end; ++p)
        if (*p) return 0;  // more than `count` strings
    return used;
}

// Takes one message of this thread off its queue without dispatching it;
// answers whether it was WM_QUIT.  The waits of a later start use it, so a
// start that is told to end stops waiting.
bool tookQuit() {
    MSG msg;
    return PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_QUIT;
}

bool expired(DWORD start) { return GetTickCount() - start >= WinLoader::kHandOffWait; }

// The running instance's id from its publication; 0 when it was not written
// within the wait, or this thread took WM_QUIT.
DWORD waitForInstanceId(HANDLE publication) {
    MappedView view(MapViewOfFile(publication, FILE_MAP_READ, 0, 0, sizeof(DWORD)));
    if (!view) return 0;
    const volatile DWORD* id = static_cast<const volatile DWORD*>(view.get());
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD value = *id;
        if (value != 0 || tookQuit() || expired(start)) return value;
        Sleep(kHandOffPollPause);
    }
}

// The frame window of the running process; null when the process ended, its
// state cannot be read, this thread took WM_QUIT, or no window came within
// the wait.
HWND waitForInstanceWindow(HANDLE process, DWORD processId) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = findInstanceWindow(processId)) return window;
        DWORD state = 0;
        if (!GetExitCodeProcess(process, &state) || state != STILL_ACTIVE) return nullptr;
        if (tookQuit() || expired(start)) return nullptr;
        Sleep(kHandOffPollPause);
    }
}

// Copies the arguments into a new block, hands it to `process` and posts it to
// `window`.  The block holds the program path and the non-empty arguments
// after it, and the count says how many strings that is: the receiver takes
// only such a block (an empty string opens nothing, and a script may pass
// one).  Whatever fails, the handle given to the other process is taken back
// unless the message carrying it was posted.
void handOver(HANDLE process, HWND window, int count, char** arguments) {
    if (!arguments[0] || !arguments[0][0]) return;
    std::vector<const char*> strings;
    for (int i = 0; i < count; ++i)
        if (i == 0 || (arguments[i] && arguments[i][0])) strings.push_back(arguments[i]);
    std::uint64_t total = 0;
    for (const char* s : strings) total += std::strlen(s) + 1;
    if (total > 0xFFFFFFFFu) return;
    OwnedHandle block(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(total), nullptr));
    if (!block) return;
    HANDLE remote = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), block.get(), process, &remote, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    bool posted = false;
    if (MappedView view{MapViewOfFile(block.get(), FILE_MAP_WRITE, 0, 0, 0)}) {
        char* at = static_cast<char*>(view.get());
        for (const char* s : strings) {
            const std::size_t n = std::strlen(s) + 1;
            std::memcpy(at, s, n);
            at += n;
        }
        view.reset();
        SetForegroundWindow(window);
        posted = PostMessageA(window, WinLoader::kHandOffMessage, static_cast<WPARAM>(strings.size()),
                              reinterpret_cast<LPARAM>(remote)) != FALSE;
    }
    if (!posted) DuplicateHandle(process, remote, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
}

}  // namespace

const Key WinLoader::access(kWinLoaderAccess);

WinLoader::WinLoader(HINSTANCE instance) : instance_(instance) {
    // Files are opened with their programs through the shell, unless a
    // launcher was put in place before the program started.
    if (const FileLauncher earlier = setFileLauncher(launchFileWith)) setFileLauncher(earlier);
}

WinLoader::~WinLoader() {
    if (instanceMapping_) CloseHandle(instanceMapping_);
    if (palette_) DeleteObject(palette_);
    uninitOle();
}

WinLoader* WinLoader::current() { return lookupAs<WinLoader>(Loader::current(), access); }

void* WinLoader::lookup(const Key& key) { return key == access ? this : nullptr; }

char* WinLoader::loadResourceString(int id, char* buffer, int size) {
    if (size <= 0) return buffer;
    if (size > kLongestString) size = kLongestString;
    char text[kLongestString + 1] = {};
    const int n = LoadStringA(instance_, static_cast<UINT>(id), text, kLongestString + 1);
    const int kept = n < size - 1 ? (n > 0 ? n : 0) : size - 1;
    std::memcpy(buffer, text, static_cast<std::size_t>(kept));
    buffer[kept] = '\0';
    return buffer;
}

const char* WinLoader::mapResourceName(const char* name) { return name; }

int WinLoader::mapStringId(int id) { return id + 1000; }

void WinLoader::setProgramFile() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(instance_, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) WinFile::throwLastError();
    Ref<WinFile> file(WinFile::create(path));
    if (Application* app = Application::current()) app->setProgramFile(file.get());
}

void WinLoader::openArguments(int count, char** paths) { openPaths(count, paths); }

void WinLoader::instanceName(char* buffer, int size) {
    if (size <= 0) return;
    char name[kInstanceNameSize] = {};
    loadResourceString(kInstanceNameResource, name, sizeof name);
    if (!name[0]) {
        const char* path = nullptr;
        Application* app = Application::current();
        if (File* program = app ? app->programFile() : nullptr) {
            if (auto* spec = lookupAs<WinFile::Spec>(program, WinFile::spec)) path = spec->path();
        }
        if (path) {
            std::strncpy(name, path, sizeof name - 1);
        } else {
            GetModuleFileNameA(instance_, name, sizeof name - 1);
        }
        name[sizeof name - 1] = '\0';
        for (char* c = name; *c; ++c)
            if (*c == '\\') *c = '/';
    }
    const std::size_t kept = std::min(std::strlen(name), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, name, kept);
    buffer[kept] = '\0';
}

void WinLoader::enforceSingleInstance(int count, char** arguments) {
    char name[kInstanceNameSize];
    instanceName(name, sizeof name);
    SetLastError(ERROR_SUCCESS);
    OwnedHandle publication(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), name));
    if (!publication) fail(kNoMemory);
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        MappedView view(MapViewOfFile(publication.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
        if (!view) fail(kNoMemory);
        *static_cast<volatile DWORD*>(view.get()) = GetCurrentProcessId();
        view.reset();
        if (instanceMapping_) CloseHandle(instanceMapping_);
        instanceMapping_ = publication.release();
        return;
    }

    const DWORD id = waitForInstanceId(publication.get());
    publication.reset();
    if (id == 0) fail(kCancelled);
    OwnedHandle process(OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, id));
    if (!process) fail(kCancelled);
    HWND window = waitForInstanceWindow(process.get(), id);
    if (window && count > 0) handOver(process.get(), window, count, arguments);
    fail(kCancelled);
}

void WinLoader::receiveArguments(WPARAM count, LPARAM block) {
    HANDLE handle = reinterpret_cast<HANDLE>(block);
    WinLoader* self = current();
    if (!handle || count == 0 || (self && handle == self->instanceMapping_)) return;
    MappedView view(MapViewOfFile(handle, FILE_MAP_READ, 0, 0, 0));
    if (!view) return;  // not a block at all: not ours to close
    // Anyone may post the message with any handle value of this process, and
    // a section that OLE or the shell still uses maps as well: only a block
    // laid out as a later start writes it is read and closed.
    const std::uint64_t size = handOffBlockSize(handle, view.get(), count);
    if (size == 0) return;
    OwnedHandle owned(handle);
    if (count <= 1) return;
    try {
        // A copy: the sender may still hold a view of the block and write
        // it.  The block holds exactly `count` non-empty strings, each at
        // least two bytes, so the count is bounded by the block.
        const auto* begin = static_cast<const char*>(view.get());
        std::vector<char> strings(begin, begin + size);
        strings.back() = '\0';
        std::vector<char*> table;
        table.reserve(static_cast<std::size_t>(count));
        char* at = strings.data();
        char* const end = at + strings.size();
        while (table.size() < count && at < end) {
            table.push_back(at);
            at = static_cast<char*>(std::memchr(at, 0, static_cast<std::size_t>(end - at))) + 1;
        }
        if (table.size() > 1) openPaths(static_cast<int>(table.size() - 1), table.data() + 1);
    } catch (...) {
        // no room for the table: the arguments are dropped
    }
}

void WinLoader::initOle() {
    if (oleInitialised_) return;
    throwIfFailed(OleInitialize(nullptr));
    oleInitialised_ = 1;
}

void WinLoader::uninitOle() {
    if (!oleInitialised_) return;
    OleUninitialize();
    oleInitialised_ = 0;
}

void WinLoader::loadPalette() {
    if (palette_) return;
    HRSRC found = FindResourceA(instance_, "DEFAULT", "PALETTE");
    if (!found || SizeofResource(instance_, found) < 3 * kPaletteEntries) return;
    HGLOBAL loaded = LoadResource(instance_, found);
    const auto* rgb = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (!rgb) return;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + (kPaletteEntries - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = kPaletteEntries;
    for (int i = 0; i < kPaletteEntries; ++i)
        logical->palPalEntry[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    palette_ = CreatePalette(logical);
}

HGLOBAL WinLoader::findResource(const char* name, const char* type) {
    HRSRC found = FindResourceA(instance_, mapResourceName(name), type);
    return found ? LoadResource(instance_, found) : nullptr;
}

HBITMAP WinLoader::loadBitmap(const char* name) {
    HGLOBAL loaded = findResource(name, MAKEINTRESOURCEA(2));  // RT_BITMAP
    const auto* info = static_cast<const BITMAPINFO*>(loaded ? LockResource(loaded) : nullptr);
    if (!info) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    DWORD colours = header.biClrUsed;
    if (colours == 0) colours = header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    const BYTE* bits = reinterpret_cast<const BYTE*>(info) + header.biSize + colours * sizeof(RGBQUAD);
    HDC screen = GetDC(nullptr);
    HPALETTE previous = nullptr;
    if (palette_) {
        previous = SelectPalette(screen, palette_, FALSE);
        RealizePalette(screen);
    }
    HBITMAP bitmap = CreateDIBitmap(screen, &header, CBM_INIT, bits, info, DIB_RGB_COLORS);
    if (previous) SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HCURSOR WinLoader::loadCursor(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HCURSOR own = static_cast<HCURSOR>(LoadImageA(instance_, mapped, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED)))
        return own;
    return static_cast<HCURSOR>(LoadImageA(nullptr, mapped, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HICON WinLoader::loadIcon(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HICON own = static_cast<HICON>(LoadImageA(instance_, mapped, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED)))
        return own;
    return static_cast<HICON>(LoadImageA(nullptr, mapped, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HMENU WinLoader::loadMenu(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HMENU menu = LoadMenuA(instance_, mapped)) return menu;
    return LoadMenuA(nullptr, mapped);
}

HACCEL WinLoader::loadAccelerators(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HACCEL table = LoadAcceleratorsA(instance_, mapped)) return table;
    return LoadAcceleratorsA(nullptr, mapped);
}

namespace {
BOOL systemVersion(OSVERSIONINFOA* info) { return GetVersionExA(info); }
WinLoader::VersionReader versionReader = systemVersion;
}  // namespace

WinLoader::VersionReader WinLoader::setVersionReader(VersionReader reader) {
    const VersionReader previous = versionReader;
    versionReader = reader ? reader : systemVersion;
    return previous;
}

int WinLoader::windowsVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!versionReader(&info)) return 0;
    return static_cast<int>(info.dwMajorVersion * 256 + info.dwMinorVersion);
}

int WinLoader::platform() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!versionReader(&info)) return 0;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return 2;
    return info.dwMajorVersion > 3 ? 1 : 0;
}

int WinLoader::run() {
    Application* app = Application::current();
    if (!app) return -1;
    try {
        loadPalette();
        setProgramFile();
        // The answer counts the program path, so 1 leaves every argument to
        // be opened; an answer below 1 leaves no more than there are.
        const int n = std::max(1, app->processArguments(__argc, __argv));
        if (n < __argc) openArguments(__argc - n, __argv + 1);
    } catch (int code) {
        return code == kCancelled ? 0 : -1;  // 1: a start handed over to the running instance
    } catch (...) {
        return -1;
    }
    int result = -1;
    try {
        result = app->run();
    } catch (...) {
        result = -1;
    }
    try {
        app->terminateOnce();
    } catch (...) {
        if (result == 0) result = -1;
    }
    return result;
}

}  // namespace framework
