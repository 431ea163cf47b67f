// A stand-in for the compression library, for tests of preskald's worker.
// It is copied beside a copy of the program under the library's name and
// does what a script beside it says; every call goes to a log beside it.
//
// Script "<library name>.script", lines "<Call>.<n> = <result>": the n-th
// call of Init, Exit, Open, Close or Compress answers that result (0 when no
// line says).  "Compress.<n> = block" keeps that call inside the library,
// asking the progress callback, until the callback answers non-zero; then it
// answers -11.  "progress = P..." are the percentages each Compress reports.
//
// Log "<library name>.log", one line per event: each call with its result,
// Compress with the program's total progress text at its start and after
// each progress call, the output record, and the process detach ("detach"
// when the library is freed, "detach at exit" when the process ends with
// it loaded).  Paths are shown relative to the library's folder.
#include "QvrCmpApi.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

HMODULE g_module = nullptr;
std::string g_folder;  // with its trailing backslash
std::string g_base;    // the library's path less its extension
std::map<std::string, std::string> g_script;
std::map<std::string, int> g_calls;
std::vector<int> g_progress;

void log(const std::string& line) {
    if (std::FILE* f = std::fopen((g_base + ".log").c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string relative(const char* path) {
    if (!path) return "<null>";
    const std::string p = path;
    if (p.size() > g_folder.size() && _strnicmp(p.c_str(), g_folder.c_str(), g_folder.size()) == 0)
        return p.substr(g_folder.size());
    return p;
}

void readScript() {
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(g_module, path, sizeof path);
    const std::string self = path;
    g_folder = self.substr(0, self.rfind('\\') + 1);
    g_base = self.substr(0, self.rfind('.'));
    std::FILE* f = std::fopen((g_base + ".script").c_str(), "rb");
    if (!f) return;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        auto trim = [](std::string s) {
            const size_t a = s.find_first_not_of(" \t\r\n");
            const size_t b = s.find_last_not_of(" \t\r\n");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        const std::string key = trim(text.substr(0, equals)), value = trim(text.substr(equals + 1));
        if (key == "progress") {
            std::istringstream in(value);
            int p;
            while (in >> p) g_progress.push_back(p);
        } else {
            g_script[key] = value;
        }
    }
    std::fclose(f);
}

// The script's word for this call of `name`.
std::string scripted(const char* name) {
    const int n = ++g_calls[name];
    const auto found = g_script.find(std::string(name) + "." + std::to_string(n));
    return found == g_script.end() ? "0" : found->second;
}

std::int16_t result(const char* name) { return static_cast<std::int16_t>(std::atoi(scripted(name).c_str())); }

std::string str(int v) { return std::to_string(v); }

BOOL CALLBACK findStatusBar(HWND w, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HWND bar = pid == GetCurrentProcessId() ? GetDlgItem(w, 59393) : nullptr;
    if (!bar) return TRUE;
    *reinterpret_cast<HWND*>(found) = bar;
    return FALSE;
}

// The total progress text of this process's tool dialog.
std::string totalProgress() {
    HWND bar = nullptr;
    EnumWindows(findStatusBar, reinterpret_cast<LPARAM>(&bar));
    if (!bar) return "<no status bar>";
    char text[512] = {};
    if (LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0)) >= sizeof text) return "<too long>";
    SendMessageA(bar, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
    return text;
}

bool blank(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        readScript();
    } else if (reason == DLL_PROCESS_DETACH) {
        log(reserved ? "detach at exit" : "detach");
    }
    return TRUE;
}

QVRCMP_API std::int16_t QvrCmpInit(std::int32_t reserved) {
    const std::int16_t r = result("Init");
    log("Init " + str(reserved) + " = " + str(r));
    return r;
}

QVRCMP_API std::int16_t QvrCmpExit() {
    const std::int16_t r = result("Exit");
    log("Exit = " + str(r));
    return r;
}

QVRCMP_API std::int16_t QvrCmpQueryLibrary(std::int32_t*) {
    log("QueryLibrary");
    return 0;
}

QVRCMP_API std::int16_t QvrCmpGetLength(const char*, std::int32_t*) {
    log("GetLength");
    return 0;
}

QVRCMP_API std::int16_t QvrCmpOpen(const char* path, qvrcmp::QvrHandle* handle) {
    const std::int16_t r = result("Open");
    log("Open " + relative(path) + " kind=" + str(handle ? handle->kind : -1) + " = " + str(r));
    if (r == 0 && handle && path) {
        handle->size = 1;
        handle->data = _strdup(path);
    }
    return r;
}

QVRCMP_API std::int16_t QvrCmpClose(qvrcmp::QvrHandle* handle) {
    const std::int16_t r = result("Close");
    log("Close " + relative(handle ? static_cast<const char*>(handle->data) : nullptr) + " = " + str(r));
    if (handle && handle->data) {
        std::free(handle->data);
        handle->data = nullptr;
        handle->size = 0;
    }
    return r;
}

QVRCMP_API std::int16_t QvrCmpCompress(qvrcmp::QvrHandle* source, std::int32_t compress,
                                       const qvrcmp::CompressSettings* settings, const qvrcmp::CompressOutput* output,
                                       qvrcmp::ProgressCallback progress) {
    const std::string word = scripted("Compress");
    const char* from = source ? static_cast<const char*>(source->data) : nullptr;
    log("Compress " + relative(from) + " -> " + relative(output ? output->target : nullptr) + " [" +
        totalProgress() + "]");
    if (output && settings) {
        const bool restBlank = blank(output->copyright, sizeof output->copyright) &&
                               blank(output->userComment, sizeof output->userComment) &&
                               blank(output->dateTime, sizeof output->dateTime) &&
                               blank(output->dateTimeOriginal, sizeof output->dateTimeOriginal) &&
                               blank(output->dateTimeDigitized, sizeof output->dateTimeDigitized) &&
                               blank(output->reserved, sizeof output->reserved);
        log("record kind=" + str(source->kind) + " compress=" + str(compress) + " block=" +
            str(settings->blockSize100k) + " work=" + str(settings->workFactor) +
            " size=" + (output->size ? str(*output->size) : "<null>") + " software=" + output->software +
            (restBlank ? " rest blank" : " rest set"));
    }
    auto done = [](std::int16_t r) {
        log("Compress = " + str(r));
        return r;
    };
    if (word == "block") {
        log("blocked");
        const DWORD start = GetTickCount();
        for (;;) {
            const std::int16_t answer = progress ? progress(50) : 0;
            if (answer != 0) {
                log("progress 50 -> " + str(answer));
                return done(-11);
            }
            if (GetTickCount() - start > 60000) {
                log("watchdog");
                return done(-1);
            }
            Sleep(5);
        }
    }
    for (int p : g_progress) {
        const std::int16_t answer = progress ? progress(p) : 0;
        log("progress " + str(p) + " -> " + str(answer) + " [" + totalProgress() + "]");
        if (answer != 0) return done(-11);
    }
    const std::int16_t r = static_cast<std::int16_t>(std::atoi(word.c_str()));
    if (r == 0 && output && output->target) {
        if (std::FILE* f = std::fopen(output->target, "wb")) {
            std::fputs("compressed\n", f);
            std::fclose(f);
        } else {
            log("output not writable");
        }
    }
    return done(r);
}
