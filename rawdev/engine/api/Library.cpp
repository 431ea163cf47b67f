#include "Library.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BuildConfig.h"
#include "LibraryState.h"
#include "RowMemory.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

const char* const kColourSpaces[] = {
    "QUORIVAN Adobe RGB (1998)",
    "QUORIVAN Pellora RGB 1.8",
    "sRGB IEC61966-2.1",
    "sRGB EX",
};

constexpr std::uint32_t kLanguageEnglish = 64521;  // 0xFC09

// Splits off the field that starts at `text` and ends at the next '/' or NUL.
// Copies at most `cap - 1` characters into `field`; answers the start of the
// next field or null at the end of the text.
const char* nextField(const char* text, char* field, size_t cap) {
    const char* end = std::strchr(text, '/');
    size_t len = end ? static_cast<size_t>(end - text) : std::strlen(text);
    if (len >= cap) len = cap - 1;
    std::memcpy(field, text, len);
    field[len] = '\0';
    return end ? end + 1 : nullptr;
}

}  // namespace

const char* libraryRegistryKey() {
    static char key[64];
    if (!key[0]) std::snprintf(key, sizeof key, "Software\\QUORIVAN\\%s", buildConfig().libraryName);
    return key;
}

Result normaliseOutputSpec(const char* spec, char (&out)[256]) {
    std::memset(out, 0, sizeof out);
    if (!spec) return kBadOutputSpec;
    const size_t len = strnlen(spec, sizeof out);
    if (len == 0 || len >= sizeof out) return kBadOutputSpec;

    char space[256];
    const char* rest = nextField(spec, space, sizeof space);
    const char* match = nullptr;
    for (const char* name : kColourSpaces) {
        if (std::strcmp(space, name) == 0) match = name;
    }
    if (!match) return kBadOutputSpec;

    const char* bits = "0";
    if (match == kColourSpaces[0] && rest) {
        char field[256];
        nextField(rest, field, sizeof field);
        if (std::strcmp(field, "16") == 0) bits = "16";
        if (std::strcmp(field, "48") == 0) bits = "48";
    }
    std::snprintf(out, sizeof out, "%s/%s/", match, bits);
    return kOk;
}

Result locateParameterFiles() {
    LibraryState& s = libraryState();
    std::memset(s.parameterFilePath, 0, sizeof s.parameterFilePath);
    std::memset(s.languageFilePath, 0, sizeof s.languageFilePath);

    // The module is found by its own instance handle, so every camera build
    // finds the data files named after itself.
    char path[kPathSize];
    const DWORD n = GetModuleFileNameA(s.moduleInstance, path, sizeof path);
    if (n == 0 || n >= sizeof path) return kFailure;

    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    if (_splitpath_s(path, drive, sizeof drive, dir, sizeof dir, name, sizeof name, ext, sizeof ext) != 0)
        return kFailure;
    const int a = std::snprintf(s.parameterFilePath, kPathSize, "%s%s%s.QCP", drive, dir, name);
    const int b = std::snprintf(s.languageFilePath, kPathSize, "%s%s%s.QCL", drive, dir, name);
    if (a < 0 || b < 0 || a >= static_cast<int>(kPathSize) || b >= static_cast<int>(kPathSize)) {
        s.parameterFilePath[0] = s.languageFilePath[0] = '\0';
        return kFailure;
    }
    return kOk;
}

std::uint32_t languageCodeForPrimary(unsigned primaryLanguage) {
    switch (primaryLanguage) {
    case 7: return 195591;   // German
    case 12: return 130060;  // French
    case 17: return 785425;  // Japanese
    default: return kLanguageEnglish;
    }
}

std::uint32_t selectLanguageCode() {
    DWORD lanSel = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, libraryRegistryKey(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof lanSel;
        if (RegQueryValueExA(key, "LanSel", nullptr, &type, reinterpret_cast<BYTE*>(&lanSel), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof lanSel)
            lanSel = 0;
        RegCloseKey(key);
    }

    unsigned id;
    switch (lanSel) {
    case 2: id = GetSystemDefaultLangID(); break;
    case 3: id = GetUserDefaultLangID(); break;
    case 4: id = GetSystemDefaultLCID(); break;
    case 5:
    case 6:
    case 7: id = GetUserDefaultLCID(); break;
    default: {
        // The string table carries the primary and sub-language numbers of the
        // language the library was localised for.
        char primary[5] = {}, sub[5] = {};
        HMODULE module = libraryState().moduleInstance;
        if (LoadStringA(module, 1, primary, sizeof primary) <= 0 || LoadStringA(module, 2, sub, sizeof sub) <= 0)
            return kLanguageEnglish;
        const int p = std::atoi(primary), q = std::atoi(sub);
        if (p == -1 || q == -1) return kLanguageEnglish;
        return languageCodeForPrimary(static_cast<unsigned>(p));
    }
    }
    return languageCodeForPrimary(id & 0x3FF);
}

bool isInitialised() { return libraryState().initialised != 0; }

bool isInitialisedWithSpec() {
    const LibraryState& s = libraryState();
    return s.initialised && !s.informationOnly;
}

Result descend(const char* spec) {
    LibraryState& s = libraryState();
    if (s.initialised) return kFailure;
    std::memset(s.outputSpec, 0, sizeof s.outputSpec);
    if (locateParameterFiles() != kOk) return kFailure;
    dropOutputProfile();
    if (!spec) {
        s.blockSize = 0;
        s.initialised = 1;
        s.informationOnly = 1;
        return kOk;
    }
    s.informationOnly = 0;
    s.blockSize = 0;
    char normalised[kOutputSpecSize];
    if (normaliseOutputSpec(spec, normalised) != kOk) return kBadOutputSpec;
    std::memcpy(s.outputSpec, normalised, sizeof s.outputSpec);
    s.initialised = 1;
    return kOk;
}

Result ascend() {
    LibraryState& s = libraryState();
    if (!s.initialised) return kFailure;
    std::memset(s.outputSpec, 0, sizeof s.outputSpec);
    s.initialised = 0;
    s.informationOnly = 0;
    s.blockSize = 0;
    dropOutputProfile();
    // The row threads end with the session, before a client unloads us, and
    // the pages kept for the planes of the next development go back.
    stopRowThreads();
    releaseRowMemory();
    return kOk;
}

Result interfaceLevel(std::int32_t* pair) {
    if (!isInitialised() || !pair) return kFailure;
    pair[0] = 4;
    pair[1] = 0;
    return kOk;
}

}  // namespace rawdev
