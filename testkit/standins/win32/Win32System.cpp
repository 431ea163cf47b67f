// Modules, string tables, process, memory, time, locale and strings.
#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Win32Native.h"
#include "direct.h"

using namespace win32;

namespace {

// Guards both loaded() and stringTables(), and every reader and writer of either map takes it.
std::mutex& moduleLock() {
    static std::mutex m;
    return m;
}

// Modules loaded through LoadLibraryA: base address -> dlopen handles (one per load).
std::map<HMODULE, std::vector<void*>>& loaded() {
    // Each LoadLibraryA call, and each GetModuleHandleExA call on a loaded module, pushes one
    // handle. FreeLibrary pops the last one, and the entry goes when its vector is empty, so a
    // module stays listed while any reference is open.
    static std::map<HMODULE, std::vector<void*>> m;
    return m;
}

// String tables by module.
std::map<HMODULE, std::vector<Win32StringResource>>& stringTables() {
    // Keyed by base address, the same value LoadStringA looks up. Registering twice for one module
    // appends, and LoadStringA then takes the earlier entry among equal ranks.
    static std::map<HMODULE, std::vector<Win32StringResource>> m;
    return m;
}

HMODULE mainModule() {
    // AT_PHDR is where the program's own headers are mapped, so dladdr on it gives the program's
    // base. The value is worked out once, on the first call.
    static HMODULE main = win32ModuleOf(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
    return main;
}

// Only regular files count, so a folder with the wanted name is passed over.
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// readlink does not terminate its output, so the length n builds the string. The folder is
// everything before the last slash, and a failed readlink gives ".".
std::string programFolder() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    std::string s(self, size_t(n));
    return s.substr(0, s.rfind('/'));
}

// On success it returns the length without the terminator. On truncation it copies size - 1
// characters, returns size itself and sets ERROR_INSUFFICIENT_BUFFER; for example, "abcdef" into
// size 4 gives "abc" and returns 4.
DWORD copyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() >= size) {
        memcpy(buffer, text.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return DWORD(text.size());
}

// ---- language ids from the locale environment (LC_ALL, LC_MESSAGES, LANG) ----

struct LocaleId {
    const char* name;  // "xx" or "xx_YY"
    LANGID id;
};

// The first match wins. Entries with a country compare whole, while two-letter entries match any
// name of that language, so each country entry must stand before its language's bare entry.
// "en_GB" comes before "en", so "en_AU" falls through to English (United States).
const LocaleId kLocales[] = {
    {"en_GB", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK)},
    {"en", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
    {"de_AT", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN)},
    {"de_CH", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_SWISS)},
    {"de", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)},
    {"fr_BE", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH_BELGIAN)},
    {"fr_CA", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH_CANADIAN)},
    {"fr_CH", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH_SWISS)},
    {"fr", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)},
    {"es_MX", MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MEXICAN)},
    {"es", MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN)},
    {"ja", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)},
    {"zh_TW", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL)},
    {"zh_HK", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_HONGKONG)},
    {"zh_SG", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SINGAPORE)},
    {"zh", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)},
    {"it", MAKELANGID(LANG_ITALIAN, SUBLANG_DEFAULT)},
    {"ko", MAKELANGID(LANG_KOREAN, SUBLANG_DEFAULT)},
    {"nl", MAKELANGID(LANG_DUTCH, SUBLANG_DEFAULT)},
    {"pt_BR", MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN)},
    {"pt", MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE)},
    {"sv", MAKELANGID(LANG_SWEDISH, SUBLANG_DEFAULT)},
    {"da", MAKELANGID(LANG_DANISH, SUBLANG_DEFAULT)},
    {"fi", MAKELANGID(LANG_FINNISH, SUBLANG_DEFAULT)},
    {"nb", MAKELANGID(LANG_NORWEGIAN, SUBLANG_DEFAULT)},
    {"no", MAKELANGID(LANG_NORWEGIAN, SUBLANG_DEFAULT)},
    {"pl", MAKELANGID(LANG_POLISH, SUBLANG_DEFAULT)},
    {"cs", MAKELANGID(LANG_CZECH, SUBLANG_DEFAULT)},
    {"hu", MAKELANGID(LANG_HUNGARIAN, SUBLANG_DEFAULT)},
    {"el", MAKELANGID(LANG_GREEK, SUBLANG_DEFAULT)},
    {"ru", MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)},
    {"tr", MAKELANGID(LANG_TURKISH, SUBLANG_DEFAULT)},
};

// The process's language: English (United States) for the C locale, an unset
// or an unknown one.
LANGID localeLanguage() {
    // Takes the first variable that is set and not empty, starting with LC_ALL, so an empty LC_ALL
    // does not hide LANG.
    const char* value = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(var);
        if (v && *v) {
            value = v;
            break;
        }
    }
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    if (!value) return english;
    std::string name(value);
    // Cuts off the codeset and modifier, so "de_AT.UTF-8" and "de_AT@euro" both become "de_AT". A
    // name with neither stays whole.
    name = name.substr(0, name.find_first_of(".@"));
    for (const LocaleId& l : kLocales) {
        const size_t n = strlen(l.name);
        const bool withCountry = n > 2;
        // A two-letter entry needs the name to be those letters alone or followed by '_'. So
        // "fr_LU" matches "fr", "french" matches nothing, and "C" or "POSIX" fall through to
        // English.
        if (withCountry ? strcasecmp(name.c_str(), l.name) == 0
                        : (name.size() >= 2 && strncasecmp(name.c_str(), l.name, 2) == 0 &&
                           (name.size() == 2 || name[2] == '_')))
            return l.id;
    }
    return english;
}

}  // namespace

extern "C" {

// dli_fbase is the load base of the object that holds the address. A null or unmapped address
// gives nullptr.
HMODULE win32ModuleOf(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// The module is found outside the lock. The structs are copied into the map, but their text
// pointers are not, so the strings must outlive the registration.
void win32RegisterStrings(const void* address, const Win32StringResource* table, size_t count) {
    HMODULE module = win32ModuleOf(address);
    std::lock_guard<std::mutex> guard(moduleLock());
    std::vector<Win32StringResource>& t = stringTables()[module];
    t.insert(t.end(), table, table + count);
}

// Drops every string of the module at once, whichever call registered it.
void win32UnregisterStrings(const void* address) {
    HMODULE module = win32ModuleOf(address);
    std::lock_guard<std::mutex> guard(moduleLock());
    stringTables().erase(module);
}

// Backslashes become slashes first. A name with no slash is tried beside the program, then as
// "./name"; a name with a slash is used as given. realpath gives dlopen a single spelling per
// file, so loading a file twice reaches the same object.
HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = nativePath(name);
    if (path.find('/') == std::string::npos) {
        // Beside the program first, as Windows searches; then the current folder.
        const std::string beside = programFolder() + "/" + path;
        path = isFile(beside) ? beside : "./" + path;
    }
    char full[PATH_MAX];
    if (!realpath(path.c_str(), full) || !isFile(full)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_LOCAL keeps the module's symbols out of the global scope, so they can be reached only
    // through GetProcAddress with this module's handle.
    void* handle = dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        dlclose(handle);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // l_ld points inside the loaded object, so dladdr on it yields that object's base, which is
    // the value handed out as the module handle.
    HMODULE module = win32ModuleOf(map->l_ld);
    std::lock_guard<std::mutex> guard(moduleLock());
    loaded()[module].push_back(handle);
    return module;
}

// Pops one handle under the lock and closes it after the lock is released. A module not loaded
// through LoadLibraryA, the program included, fails with ERROR_MOD_NOT_FOUND.
BOOL WINAPI FreeLibrary(HMODULE module) {
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(moduleLock());
        auto it = loaded().find(module);
        if (it == loaded().end()) return fail(ERROR_MOD_NOT_FOUND);
        handle = it->second.back();
        it->second.pop_back();
        if (it->second.empty()) loaded().erase(it);
    }
    return dlclose(handle) == 0 ? TRUE : fail(ERROR_INVALID_HANDLE);
}

// A loaded module is searched through its latest handle. Null, or the program's own handle,
// searches the global scope from dlopen(nullptr). Any other module fails with
// ERROR_INVALID_HANDLE, and so does a null name.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(moduleLock());
        auto it = loaded().find(module);
        if (it != loaded().end()) handle = it->second.back();
    }
    if (!handle && (module == nullptr || module == mainModule())) handle = dlopen(nullptr, RTLD_NOW);
    if (!handle || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

// Only modules loaded through LoadLibraryA are searched, and no reference is added. The name
// matches either the full path or its last part, without regard to case, so "Plugin.SO" finds a
// module at some folder/plugin.so.
HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name) return mainModule();
    const std::string wanted = nativePath(name);
    std::lock_guard<std::mutex> guard(moduleLock());
    for (const auto& entry : loaded()) {
        Dl_info info;
        if (!dladdr(entry.first, &info) || !info.dli_fname) continue;
        const std::string path = info.dli_fname;
        // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
        // base.
        const std::string base = path.substr(path.rfind('/') + 1);
        if (strcasecmp(path.c_str(), wanted.c_str()) == 0 || strcasecmp(base.c_str(), wanted.c_str()) == 0)
            return entry.first;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Only that one flag value is accepted. RTLD_NOLOAD takes another reference to an object already
// in memory without loading it, and the handle is pushed so FreeLibrary can drop it. A module not
// in loaded(), the program included, gets no reference.
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module) {
    if (!module || flags != GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) return fail(ERROR_INVALID_PARAMETER);
    *module = nullptr;
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname) return fail(ERROR_MOD_NOT_FOUND);
    const HMODULE found = static_cast<HMODULE>(info.dli_fbase);
    std::lock_guard<std::mutex> guard(moduleLock());
    auto it = loaded().find(found);
    if (it != loaded().end()) {
        // A module loaded through LoadLibraryA: one more reference.
        void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return fail(ERROR_MOD_NOT_FOUND);
        it->second.push_back(handle);
    }
    *module = found;
    return TRUE;
}

// The program's path comes from /proc/self/exe. Any other handle must be a module's exact base,
// because an address inside a module gives a different dli_fbase and is refused. If realpath
// fails, the loader's own spelling of the path is kept.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    std::string path;
    if (!module || module == mainModule()) {
        char self[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path.assign(self, size_t(n));
    } else {
        Dl_info info;
        if (!dladdr(module, &info) || !info.dli_fname || info.dli_fbase != module) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        char full[PATH_MAX];
        path = realpath(info.dli_fname, full) ? full : info.dli_fname;
    }
    return copyOut(path, buffer, size);
}

// The string of the thread's language when the table has it, else the
// language-neutral one, another sublanguage of the same language, English, or
// whatever language the table holds, in that order.
int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Emptied first, so every failure past this point leaves an empty string.
    buffer[0] = '\0';
    const HMODULE m = module ? module : mainModule();
    const LANGID want = GetUserDefaultUILanguage();
    const char* best = nullptr;
    // The ranks are: 0 exact; 1 the same language with SUBLANG_NEUTRAL; 2 another sublanguage; 3
    // LANG_NEUTRAL; 4 English; 5 anything else. The lower rank wins and a tie keeps the earlier
    // entry. For German (Austria), 0x0C07, German neutral (0x0007) ranks 1 and German (Germany)
    // (0x0407) ranks 2.
    int bestRank = 99;
    {
        std::lock_guard<std::mutex> guard(moduleLock());
        auto it = stringTables().find(m);
        if (it != stringTables().end()) {
            for (const Win32StringResource& s : it->second) {
                if (s.id != id) continue;
                int rank = 5;
                if (s.language == want) rank = 0;
                else if (s.language == MAKELANGID(PRIMARYLANGID(want), SUBLANG_NEUTRAL)) rank = 1;
                else if (PRIMARYLANGID(s.language) == PRIMARYLANGID(want)) rank = 2;
                else if (PRIMARYLANGID(s.language) == LANG_NEUTRAL) rank = 3;
                else if (PRIMARYLANGID(s.language) == LANG_ENGLISH) rank = 4;
                if (rank < bestRank) {
                    bestRank = rank;
                    best = s.text;
                }
            }
        }
    }
    if (!best) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // At most size - 1 characters are copied, so "Hello" into size 4 gives "Hel" and returns 3,
    // with nothing to show the cut.
    const size_t n = strnlen(best, size_t(size) - 1);
    memcpy(buffer, best, n);
    buffer[n] = '\0';
    return int(n);
}

DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }
// The kernel thread id from gettid, the number /proc shows for the thread, not the value of
// pthread_self.
DWORD WINAPI GetCurrentThreadId(void) { return DWORD(syscall(SYS_gettid)); }

DWORD WINAPI GetTickCount(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return DWORD(ULONGLONG(t.tv_sec) * 1000 + ULONGLONG(t.tv_nsec) / 1000000);
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    memset(info, 0, sizeof *info);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 1) online = 1;
    // Clamped to the range 1 to 32 so the mask below fits 32 bits. A failed sysconf counts as one
    // processor.
    if (online > 32) online = 32;
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(ULONG_PTR(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(ULONG_PTR(0x7FFEFFFF));
    // Sets the low online bits, so 4 processors give 0xF. The value 32 is written whole rather
    // than built by shifting.
    info->dwActiveProcessorMask = online == 32 ? DWORD_PTR(0xFFFFFFFF) : (DWORD_PTR(1) << online) - 1;
    info->dwNumberOfProcessors = DWORD(online);
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

BOOL WINAPI QueryPerformanceCounter(PLARGE_INTEGER count) {
    if (!count) return fail(ERROR_INVALID_PARAMETER);
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Nanoseconds of the monotonic clock, which is why QueryPerformanceFrequency answers 10^9 per
    // second.
    count->QuadPart = LONGLONG(t.tv_sec) * 1000000000LL + t.tv_nsec;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(PLARGE_INTEGER frequency) {
    if (!frequency) return fail(ERROR_INVALID_PARAMETER);
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
    // For example, 1500 ms becomes 1 s and 500000000 ns.
    struct timespec t = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into t, so after a signal the loop sleeps only for the
    // remainder.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* v = name ? getenv(name) : nullptr;
    if (!v) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // On success it returns the length without the terminator. "abc" with size 3 returns 4 and
    // copies nothing, while with size 4 it copies and returns 3.
    const size_t n = strlen(v);
    if (!buffer || size <= n) return DWORD(n + 1);  // the size needed, with the terminator
    memcpy(buffer, v, n + 1);
    return DWORD(n);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (!name) return fail(ERROR_INVALID_PARAMETER);
    // A null value removes the variable.
    const int r = value ? setenv(name, value, 1) : unsetenv(name);
    return r == 0 ? TRUE : failWithErrno();
}

// A 32-bit process that is not large-address aware: values are capped at 2 GB
// and its address space is 2 GB.
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (!status) return;
    MEMORYSTATUSEX ex;
    ex.dwLength = sizeof ex;
    GlobalMemoryStatusEx(&ex);
    // Values above 0x7FFFFFFF, one byte short of 2 GB, become 0x7FFFFFFF.
    auto cap = [](ULONGLONG v) { return SIZE_T(v > 0x7FFFFFFFULL ? 0x7FFFFFFFULL : v); };
    status->dwLength = sizeof *status;
    status->dwMemoryLoad = ex.dwMemoryLoad;
    status->dwTotalPhys = cap(ex.ullTotalPhys);
    status->dwAvailPhys = cap(ex.ullAvailPhys);
    status->dwTotalPageFile = cap(ex.ullTotalPageFile);
    status->dwAvailPageFile = cap(ex.ullAvailPageFile);
    status->dwTotalVirtual = cap(ex.ullTotalVirtual);
    status->dwAvailVirtual = cap(ex.ullAvailVirtual);
}

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (!status) return fail(ERROR_INVALID_PARAMETER);
    struct sysinfo s;
    if (sysinfo(&s) != 0) return failWithErrno();
    const ULONGLONG unit = s.mem_unit ? s.mem_unit : 1;
    const ULONGLONG total = ULONGLONG(s.totalram) * unit;
    // Free memory plus buffers counts as available. The load is the used share in percent, so 8 GB
    // total with 2 GB available gives 75.
    const ULONGLONG avail = (ULONGLONG(s.freeram) + ULONGLONG(s.bufferram)) * unit;
    const ULONGLONG swapTotal = ULONGLONG(s.totalswap) * unit, swapFree = ULONGLONG(s.freeswap) * unit;
    // The process's own use of its 2 GB address space, from /proc/self/statm.
    ULONGLONG used = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0;
        // The first statm field is the process's total size in pages.
        if (fscanf(f, "%lu", &pages) == 1) used = ULONGLONG(pages) * ULONGLONG(sysconf(_SC_PAGESIZE));
        fclose(f);
    }
    // The span GetSystemInfo reports, from 0x10000 to 0x7FFEFFFF inclusive: 0x7FFEFFFF - 0x10000 +
    // 1 = 0x7FFE0000.
    const ULONGLONG virtualTotal = 0x7FFE0000ULL;
    status->dwMemoryLoad = total ? DWORD((total - avail) * 100 / total) : 0;
    status->ullTotalPhys = total;
    status->ullAvailPhys = avail;
    status->ullTotalPageFile = total + swapTotal;
    status->ullAvailPageFile = avail + swapFree;
    status->ullTotalVirtual = virtualTotal;
    // A process larger than that span reports 0 available rather than a wrapped value.
    status->ullAvailVirtual = used < virtualTotal ? virtualTotal - used : 0;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

// Reads the wall clock and breaks it into local time or UTC. The month gains 1 because struct tm
// counts from 0.
static void systemTime(LPSYSTEMTIME out, bool local) {
    if (!out) return;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    struct tm parts;
    if (local) localtime_r(&t.tv_sec, &parts);
    else gmtime_r(&t.tv_sec, &parts);
    out->wYear = WORD(parts.tm_year + 1900);
    out->wMonth = WORD(parts.tm_mon + 1);
    // tm_wday counts from 0 for Sunday, the same as SYSTEMTIME.
    out->wDayOfWeek = WORD(parts.tm_wday);
    out->wDay = WORD(parts.tm_mday);
    out->wHour = WORD(parts.tm_hour);
    out->wMinute = WORD(parts.tm_min);
    // A leap second (60) is clamped to 59 to stay inside SYSTEMTIME's range.
    out->wSecond = WORD(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    out->wMilliseconds = WORD(t.tv_nsec / 1000000);
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) { systemTime(time, true); }
void WINAPI GetSystemTime(LPSYSTEMTIME time) { systemTime(time, false); }

// The environment is read on every call, so a change to LANG shows at once.
LANGID WINAPI GetSystemDefaultLangID(void) { return localeLanguage(); }
LANGID WINAPI GetUserDefaultLangID(void) { return localeLanguage(); }
LANGID WINAPI GetUserDefaultUILanguage(void) { return localeLanguage(); }
// SORT_DEFAULT is 0, so the LCID equals the LANGID as a number.
LCID WINAPI GetSystemDefaultLCID(void) { return MAKELCID(localeLanguage(), SORT_DEFAULT); }
LCID WINAPI GetUserDefaultLCID(void) { return MAKELCID(localeLanguage(), SORT_DEFAULT); }

// A null pointer counts as length 0.
int WINAPI lstrlenA(LPCSTR text) { return text ? int(strlen(text)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR target, LPCSTR source) {
    if (!target || !source) return nullptr;
    return strcpy(target, source);
}

// size counts the terminator, so "abcdef" with size 4 gives "abc", and size 1 gives an empty
// string.
LPSTR WINAPI lstrcpynA(LPSTR target, LPCSTR source, int size) {
    if (!target || !source || size <= 0) return nullptr;
    const size_t n = strnlen(source, size_t(size) - 1);
    memcpy(target, source, n);
    target[n] = '\0';
    return target;
}

// A null pointer compares as the empty string.
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) { return strcmp(a ? a : "", b ? b : ""); }
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) { return strcasecmp(a ? a : "", b ? b : ""); }

// A pointer whose high word is 0 carries a single character in its low byte.
LPSTR WINAPI CharUpperA(LPSTR text) {
    // For example, (LPSTR)'a' returns (LPSTR)'A', whose value is 0x41. Any other pointer is
    // converted in place and returned unchanged.
    if ((reinterpret_cast<ULONG_PTR>(text) >> 16) == 0)
        return reinterpret_cast<LPSTR>(ULONG_PTR(toupper(int(reinterpret_cast<ULONG_PTR>(text) & 0xFF))));
    for (char* p = text; *p; ++p) *p = char(toupper(static_cast<unsigned char>(*p)));
    return text;
}

LPSTR WINAPI CharLowerA(LPSTR text) {
    if ((reinterpret_cast<ULONG_PTR>(text) >> 16) == 0)
        return reinterpret_cast<LPSTR>(ULONG_PTR(tolower(int(reinterpret_cast<ULONG_PTR>(text) & 0xFF))));
    for (char* p = text; *p; ++p) *p = char(tolower(static_cast<unsigned char>(*p)));
    return text;
}

// Each output must come with a size, and each size with an output; a null pointer with size 0
// skips that part. "dir\sub/file.tar.gz" gives dir "dir\sub/", name "file.tar" and ext ".gz". A
// dot before the last separator is ignored, and ".profile" gives an empty name with ext
// ".profile".
errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* name,
                     size_t nameSize, char* ext, size_t extSize) {
    struct Part {
        char* out;
        size_t size;
    } parts[] = {{drive, driveSize}, {dir, dirSize}, {name, nameSize}, {ext, extSize}};
    auto clearAll = [&] {
        for (Part& p : parts)
            if (p.out && p.size) p.out[0] = '\0';
    };
    if (!path) {
        clearAll();
        return EINVAL;
    }
    for (const Part& p : parts)
        if ((p.out == nullptr) != (p.size == 0)) {
            clearAll();
            return EINVAL;
        }
    const std::string s(path);
    const size_t slash = s.find_last_of("/\\");
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = s.rfind('.');
    const size_t extStart = dot != std::string::npos && dot >= fileStart ? dot : s.size();
    const std::string values[] = {"", s.substr(0, fileStart), s.substr(fileStart, extStart - fileStart),
                                  s.substr(extStart)};
    // Every part is checked before any is written. A part fits only if its size exceeds its
    // length, which leaves room for the terminator.
    for (int i = 0; i < 4; ++i)
        if (parts[i].out && values[i].size() >= parts[i].size) {
            clearAll();
            return ERANGE;
        }
    for (int i = 0; i < 4; ++i)
        if (parts[i].out) memcpy(parts[i].out, values[i].c_str(), values[i].size() + 1);
    return 0;
}

// Unlike lstrcmpiA, null is not turned into an empty string here.
int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
int _strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

// The mode is 0777 less the umask. It returns 0, or -1 with errno set, just as mkdir does.
int _mkdir(const char* path) { return ::mkdir(nativePath(path).c_str(), 0777); }
int _rmdir(const char* path) { return ::rmdir(nativePath(path).c_str()); }
int _chdir(const char* path) { return ::chdir(nativePath(path).c_str()); }
// The folder comes back with slashes; the path is not converted on the way out.
char* _getcwd(char* buffer, int size) { return ::getcwd(buffer, size_t(size)); }

}  // extern "C"
