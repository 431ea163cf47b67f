// vexlite.exe's string tables as the host viewer and Windows read them from
// the program file (opened as data beside the test): every string by
// language, and the languages the light edition's tables leave strings out
// of.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace light::test {

using Table = std::map<int, std::string>;  // id -> UTF-8 text

constexpr WORD kGerman = 1031, kEnglish = 1033, kFrench = 1036, kJapanese = 1041;
constexpr WORD kSpanish = 1034, kSpanishMexico = 2058, kSpanishModern = 3082, kChinese = 2052;
constexpr WORD kLanguages[] = {kGerman, kEnglish, kFrench, kJapanese, kSpanish, kSpanishMexico, kSpanishModern,
                               kChinese};

// The strings a language's table leaves out, which Windows then reads in
// another language: the Japanese table has no Kelvin label, the Chinese one
// neither that nor the framework's messages (1001-1039, and the toolkit's
// at the ids the loader reads, 2001-2039).
inline bool leftOut(WORD language, int id) {
    if (language == kJapanese) return id == 1577;
    if (language == kChinese) return id == 1577 || (id >= 1001 && id <= 1039) || (id >= 2001 && id <= 2039);
    return false;
}

inline std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of('\\'));
}

// Every string of vexlite.exe, by language; the file stays open as data
// while the object lives.
class ProgramStrings {
public:
    ProgramStrings()
        : module_(LoadLibraryExA((programFolder() + "\\vexlite.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        if (module_) EnumResourceNamesA(module_, RT_STRING, &ProgramStrings::block, reinterpret_cast<LONG_PTR>(this));
    }
    ~ProgramStrings() {
        if (module_) FreeLibrary(module_);
    }
    ProgramStrings(const ProgramStrings&) = delete;
    ProgramStrings& operator=(const ProgramStrings&) = delete;

    HMODULE module() const { return module_; }
    const Table& of(WORD language) { return tables_[language]; }
    const std::map<WORD, Table>& all() const { return tables_; }

private:
    static std::string utf8(const wchar_t* text, int length) {
        if (length == 0) return std::string();
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
        return out;
    }
    static BOOL CALLBACK block(HMODULE module, LPCSTR, LPSTR name, LONG_PTR self) {
        auto* strings = reinterpret_cast<ProgramStrings*>(self);
        strings->name_ = reinterpret_cast<ULONG_PTR>(name);
        EnumResourceLanguagesA(module, RT_STRING, name, &ProgramStrings::language, self);
        return TRUE;
    }
    static BOOL CALLBACK language(HMODULE module, LPCSTR, LPCSTR name, WORD language, LONG_PTR self) {
        auto* strings = reinterpret_cast<ProgramStrings*>(self);
        HRSRC found = FindResourceExA(module, RT_STRING, name, language);
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        const auto* words = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
        if (!words) return TRUE;
        const DWORD size = SizeofResource(module, found) / sizeof(WORD);
        DWORD at = 0;
        for (int i = 0; i < 16 && at < size; ++i) {
            const WORD length = words[at++];
            if (length > size - at) break;
            if (length > 0)
                strings->tables_[language][static_cast<int>((strings->name_ - 1) * 16 + i)] =
                    utf8(reinterpret_cast<const wchar_t*>(words + at), length);
            at += length;
        }
        return TRUE;
    }

    HMODULE module_;
    ULONG_PTR name_ = 0;
    std::map<WORD, Table> tables_;
};

}  // namespace light::test
