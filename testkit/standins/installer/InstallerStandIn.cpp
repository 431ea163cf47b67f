// Stands in for the installer that calls the setup support library.
//
//   qvrinstallerstandin FOLDER
//
// Loads KVISTOOL.DLL by name from FOLDER (an installation folder), calls its
// five exports as an installer does and prints one line per export:
//
//   <export> <result, value and text as answered> pass|FAIL
//
// KVDeleteKey works on a scratch key below HKCU\Software that the program
// makes first (with a subkey) and that must be gone afterwards.  Exits with
// the number of failed exports (1 alone when the library does not load).
#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "KvisTool.h"

namespace {

const char kScratchKey[] = "Software\\QvrInstallerStandIn";
const char kWizardTitle[] = "Found New Hardware Wizard";
// The DirectX level codes the library answers (0: none found).
const LONG kDxLevels[] = {0, 0x100, 0x200, 0x300, 0x500, 0x600, 0x601, 0x700, 0x800, 0x801};

int g_failures = 0;

void report(const char* name, bool ok, const std::string& what) {
    std::printf("%-16s %s %s\n", name, what.c_str(), ok ? "pass" : "FAIL");
    if (!ok) ++g_failures;
}

std::string answered(LONG result, LONG value, const char* text) {
    char line[700];
    std::snprintf(line, sizeof line, "result=%ld value=0x%lx text=\"%s\"", static_cast<long>(result),
                  static_cast<unsigned long>(value), text ? text : "");
    return line;
}

bool keyExists(const char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvrinstallerstandin FOLDER\n");
        return 2;
    }
    SetDllDirectoryA(argv[1]);
    HMODULE lib = LoadLibraryA("KVISTOOL.DLL");
    if (!lib) {
        std::printf("KVISTOOL.DLL     does not load from %s (error %lu) FAIL\n", argv[1], GetLastError());
        return 1;
    }
    auto fn = [&](const char* name) {
        KVSetupFn f = reinterpret_cast<KVSetupFn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
        if (!f) report(name, false, "export missing");
        return f;
    };

    if (KVSetupFn f = fn("KVChangeNotify")) {
        const LONG r = f(nullptr, nullptr, nullptr);
        report("KVChangeNotify", r == 0, answered(r, 0, ""));
    }
    if (KVSetupFn f = fn("KVGetFolderPath")) {
        LONG value = CSIDL_APPDATA;
        char text[MAX_PATH + 1] = {};
        const LONG r = f(nullptr, &value, text);
        const DWORD attributes = GetFileAttributesA(text);
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        report("KVGetFolderPath", r == 0 && folder, answered(r, value, text) + (folder ? " (a folder)" : " (no folder)"));
    }
    if (KVSetupFn f = fn("KVDeleteKey")) {
        HKEY made;
        const std::string sub = std::string(kScratchKey) + "\\Sub";
        const bool created = RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &made,
                                             nullptr) == ERROR_SUCCESS;
        if (created) RegCloseKey(made);
        LONG root = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(HKEY_CURRENT_USER));
        char path[sizeof kScratchKey];
        std::memcpy(path, kScratchKey, sizeof kScratchKey);
        const LONG r = created ? f(nullptr, &root, path) : -1;
        const bool gone = !keyExists(kScratchKey);
        report("KVDeleteKey", created && r == 0 && gone,
               answered(r, root, path) + (created ? "" : " (scratch key not made)") + (gone ? " (key gone)" : " (key left)"));
    }
    if (KVSetupFn f = fn("KVGetDXVersion")) {
        LONG value = 0x7EADBEEF;
        const LONG r = f(nullptr, &value, nullptr);
        bool known = false;
        for (LONG level : kDxLevels) known = known || value == level;
        report("KVGetDXVersion", r == 0 && known, answered(r, value, ""));
    }
    if (KVSetupFn f = fn("KVIsDriverWiz")) {
        LONG value = 7;
        char text[513] = {};
        const LONG r = f(nullptr, &value, text);
        report("KVIsDriverWiz", r == 0 && value == 0 && std::strcmp(text, kWizardTitle) == 0, answered(r, value, text));
    }
    FreeLibrary(lib);
    return g_failures;
}
