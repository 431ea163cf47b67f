// KVISTOOL.DLL as an installer uses it: loaded by name, its five exports
// looked up by their plain names and called with (window, value, text).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "KvisTool.h"
#include "SetupServices.h"

namespace {

// Sorted by name, the order in which a PE export name table lists its names, so the list compares
// directly with exportNames.
const char* const kExports[] = {"KVChangeNotify", "KVDeleteKey", "KVGetDXVersion", "KVGetFolderPath", "KVIsDriverWiz"};

// Loads KVISTOOL.DLL for each test; SetUp stops the test when the load failed.
class SetupLibrary : public ::testing::Test {
protected:
    testkit::DevLibrary lib{"KVISTOOL.DLL"};

    // A missing export records a non-fatal failure, yet the null pointer is still returned to the
    // caller.
    KVSetupFn fn(const char* name) {
        KVSetupFn f = lib.get<KVSetupFn>(name);
        EXPECT_NE(nullptr, f) << name;
        return f;
    }
    // GetLastError tells why the load failed.
    void SetUp() override { ASSERT_TRUE(lib.loaded()) << "KVISTOOL.DLL: " << GetLastError(); }
};

// Export names read from the loaded image's export directory.
std::vector<std::string> exportNames(HMODULE module, DWORD* functionCount) {
    // Walks the mapped image: DOS header, then NT headers at e_lfanew, then the export data
    // directory; every address in it is an RVA added to base.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    *functionCount = 0;
    // An image without an export directory gives an empty list and a count of 0.
    if (dir.VirtualAddress == 0) return names;
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    *functionCount = exp->NumberOfFunctions;
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    return names;
}

// Matching the names with kExports and the function count with 5 rules out extra names and
// ordinal-only exports; the @12 forms are the stdcall decorations for three 4-byte arguments and
// must not resolve.
TEST_F(SetupLibrary, ExportsExactlyTheFivePlainNames) {
    DWORD functions = 0;
    const std::vector<std::string> names = exportNames(lib.module(), &functions);
    EXPECT_EQ(std::vector<std::string>(std::begin(kExports), std::end(kExports)), names);
    EXPECT_EQ(5u, functions) << "no exports by ordinal only";
    for (const char* name : kExports) {
        EXPECT_NE(nullptr, fn(name));
        for (const std::string& decorated : {std::string(name) + "@12", "_" + std::string(name) + "@12"})
            EXPECT_EQ(nullptr, lib.get<FARPROC>(decorated.c_str())) << decorated;
    }
}

// Both real and null arguments answer 0, and value is never written.
TEST_F(SetupLibrary, ChangeNotifyAnswersZero) {
    LONG value = 7;
    char text[] = "x";
    EXPECT_EQ(0, fn("KVChangeNotify")(nullptr, &value, text));
    EXPECT_EQ(0, fn("KVChangeNotify")(nullptr, nullptr, nullptr));
    EXPECT_EQ(7, value);
}

// ---- KVDeleteKey -----------------------------------------------------------

// A private key under HKCU for one test, removed afterwards.
class TestKey {
public:
    // The process id in the path keeps concurrent test processes on separate keys; the handle has
    // full access for add and has.
    TestKey() {
        path_ = "Software\\QvrTests\\KVISTOOL-" + std::to_string(GetCurrentProcessId());
        RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    // Closes the handle, then deletes the whole tree under HKCU.
    ~TestKey() {
        RegCloseKey(key_);
        SHDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    }
    HKEY key() const { return key_; }
    const std::string& path() const { return path_; }

    // Creates `sub` below this key with a value in it.
    void add(const char* sub) {
        HKEY k = nullptr;
        // RegCreateKeyExA makes any missing intermediate keys, so "Tree\\a\\b" creates Tree, a and
        // b.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key_, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
        const DWORD v = 1;
        RegSetValueExA(k, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        RegCloseKey(k);
    }
    bool has(const char* sub) const {
        HKEY k = nullptr;
        // Opened for reading only to learn whether the key exists.
        if (RegOpenKeyExA(key_, sub, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        RegCloseKey(k);
        return true;
    }

private:
    std::string path_;
    HKEY key_ = nullptr;
};

// Packs a key handle into the signed 32-bit value that KVDeleteKey reads.
LONG rootValue(HKEY key) { return static_cast<LONG>(reinterpret_cast<ULONG_PTR>(key)); }

// Deleting Tree must take its subkeys a, b and c with it and leave the sibling Other; a second
// call finds nothing and answers ERROR_FILE_NOT_FOUND.
TEST_F(SetupLibrary, DeleteKeyRemovesTheTreeAndAnswersNotFoundWhenMissing) {
    TestKey key;
    key.add("Tree\\a\\b");
    key.add("Tree\\c");
    key.add("Other");
    // A path below HKCU; &sub[0] gives the writable char* the export signature takes.
    std::string sub = key.path() + "\\Tree";
    LONG root = rootValue(HKEY_CURRENT_USER);
    EXPECT_EQ(ERROR_SUCCESS, fn("KVDeleteKey")(nullptr, &root, &sub[0]));
    EXPECT_FALSE(key.has("Tree"));
    EXPECT_TRUE(key.has("Other"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, fn("KVDeleteKey")(nullptr, &root, &sub[0]));

    // The root may also be a key the installer opened itself.
    root = rootValue(key.key());
    char other[] = "Other";
    EXPECT_EQ(ERROR_SUCCESS, fn("KVDeleteKey")(nullptr, &root, other));
    EXPECT_FALSE(key.has("Other"));
}

// Null, empty and separator-only subkeys are each refused and Child survives every attempt; a null
// value is refused before the subkey is used.
TEST_F(SetupLibrary, DeleteKeyRefusesToDeleteTheRootItself) {
    TestKey key;
    key.add("Child");
    LONG root = rootValue(key.key());
    char empty[] = "", slash[] = "\\", slashes[] = "\\\\";
    for (char* text : {static_cast<char*>(nullptr), empty, slash, slashes}) {
        EXPECT_EQ(ERROR_INVALID_PARAMETER, fn("KVDeleteKey")(nullptr, &root, text)) << (text ? text : "(null)");
        EXPECT_TRUE(key.has("Child"));
    }
    char child[] = "Child";
    EXPECT_EQ(ERROR_INVALID_PARAMETER, fn("KVDeleteKey")(nullptr, nullptr, child));
    EXPECT_TRUE(key.has("Child"));
}

// ---- KVGetFolderPath -------------------------------------------------------

constexpr unsigned char kUntouched = 0x5A;

// A caller's buffer larger than the 260 bytes the export may use.
struct TextBuffer {
    // Filled with kUntouched, so any byte an export writes shows up.
    char bytes[1024];
    TextBuffer() { std::memset(bytes, kUntouched, sizeof bytes); }
    bool untouched() const {
        for (unsigned char b : bytes)
            if (b != kUntouched) return false;
        return true;
    }
    // Terminated within `limit` bytes and nothing written past them.
    ::testing::AssertionResult keptWithin(std::size_t limit) const {
        // Lacking a terminator within the first limit bytes fails, even if the later bytes are
        // intact.
        if (std::memchr(bytes, 0, limit) == nullptr) return ::testing::AssertionFailure() << "not terminated";
        for (std::size_t i = limit; i < sizeof bytes; ++i)
            if (static_cast<unsigned char>(bytes[i]) != kUntouched)
                return ::testing::AssertionFailure() << "byte " << i << " written";
        return ::testing::AssertionSuccess();
    }
};

// For each folder the export must answer the same path as SHGetFolderPathA called directly,
// terminated within kFolderPathSize bytes.
TEST_F(SetupLibrary, FolderPathMatchesTheShell) {
    for (LONG csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_APPDATA, CSIDL_PERSONAL, CSIDL_FONTS,
                       CSIDL_COMMON_APPDATA}) {
        char shell[MAX_PATH] = {};
        ASSERT_EQ(S_OK, SHGetFolderPathA(nullptr, csidl, nullptr, 0, shell)) << csidl;
        TextBuffer text;
        LONG value = csidl;
        EXPECT_EQ(0, fn("KVGetFolderPath")(nullptr, &value, text.bytes)) << csidl;
        EXPECT_TRUE(text.keptWithin(kvistool::kFolderPathSize)) << csidl;
        EXPECT_STREQ(shell, text.bytes) << csidl;
    }
}

// An id the shell does not know, a null value and a null text each answer 1 and leave the buffer
// untouched.
TEST_F(SetupLibrary, FolderPathFailureLeavesTextUnchanged) {
    TextBuffer text;
    LONG unknown = 0x7E;
    EXPECT_EQ(1, fn("KVGetFolderPath")(nullptr, &unknown, text.bytes));
    EXPECT_EQ(1, fn("KVGetFolderPath")(nullptr, nullptr, text.bytes));
    LONG windows = CSIDL_WINDOWS;
    EXPECT_EQ(1, fn("KVGetFolderPath")(nullptr, &windows, nullptr));
    EXPECT_TRUE(text.untouched());
}

// A library that cannot load and one that loads but lacks SHGetFolderPathA both fail before text
// is touched.
TEST(FolderLibrary, MissingLibraryOrFunctionFails) {
    TextBuffer text;
    EXPECT_EQ(1, kvistool::getFolderPath("QVRNOSUCHFOLDERLIB.DLL", CSIDL_WINDOWS, text.bytes));
    EXPECT_EQ(1, kvistool::getFolderPath("KERNEL32.DLL", CSIDL_WINDOWS, text.bytes));
    EXPECT_TRUE(text.untouched());
}

// Run by ctest with Wine's folder library switched off.
TEST(FolderLibraryMissing, ExportAnswersFailureAndLeavesTextUnchanged) {
    // Skipped unless the environment variable is set; the load check then confirms the folder
    // library really is absent.
    if (!std::getenv("QVR_EXPECT_NO_SHFOLDER")) GTEST_SKIP() << "run with the folder library switched off";
    ASSERT_EQ(nullptr, LoadLibraryA("ShFolder.DLL")) << "the folder library is still there";
    testkit::DevLibrary lib("KVISTOOL.DLL");
    ASSERT_TRUE(lib.loaded());
    TextBuffer text;
    LONG value = CSIDL_WINDOWS;
    EXPECT_EQ(1, lib.get<KVSetupFn>("KVGetFolderPath")(nullptr, &value, text.bytes));
    EXPECT_TRUE(text.untouched());
}

// ---- KVIsDriverWiz ---------------------------------------------------------

TEST_F(SetupLibrary, DriverWizardFoundOnlyWhenItsWindowExists) {
    // With no wizard window, value goes from 7 to 0 while the title is still written; it must be
    // non-empty for the window below.
    TextBuffer text;
    LONG value = 7;
    EXPECT_EQ(0, fn("KVIsDriverWiz")(nullptr, &value, text.bytes));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(text.keptWithin(kvistool::kWizardTitleSize));
    ASSERT_NE('\0', text.bytes[0]);

    // A hidden top-level window with that title, as the wizard's.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QvrTestWizard";
    RegisterClassA(&windowClass);
    // WS_POPUP without WS_VISIBLE makes a hidden top-level window, and FindWindowA still finds it,
    // so value must become 1.
    const HWND wizard = CreateWindowExA(0, windowClass.lpszClassName, text.bytes, WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, wizard) << GetLastError();
    ASSERT_FALSE(IsWindowVisible(wizard));
    TextBuffer again;
    EXPECT_EQ(0, fn("KVIsDriverWiz")(nullptr, &value, again.bytes));
    EXPECT_EQ(1, value);
    EXPECT_STREQ(text.bytes, again.bytes);
    DestroyWindow(wizard);

    // With a null text the search still runs, and after DestroyWindow value is back to 0.
    EXPECT_EQ(0, fn("KVIsDriverWiz")(nullptr, &value, nullptr));
    EXPECT_EQ(0, value);
}

// The expected title per language, as stored in the string table.
const wchar_t* wizardTitle(LANGID lang) {
    // Holds the titles for the four languages the string table is expected to carry; any other id
    // yields null.
    switch (lang) {
    case MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US): return L"Found New Hardware Wizard";
    case MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN): return L"Assistent f\u00fcr das Suchen neuer Hardware";
    case MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH): return L"Assistant Mat\u00e9riel d\u00e9tect\u00e9";
    case MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN):
        return L"\u65b0\u3057\u3044\u30cf\u30fc\u30c9\u30a6\u30a7\u30a2\u306e\u691c\u51fa\u30a6\u30a3\u30b6\u30fc\u30c9";
    default: return nullptr;
    }
}

// Appends each language of the resource to the vector passed as out; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK collectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR out) {
    reinterpret_cast<std::vector<LANGID>*>(out)->push_back(lang);
    return TRUE;
}

// String 1 of the string table block in `lang`.
std::wstring tableString1(HMODULE module, LANGID lang) {
    // Type 6 is the string table resource type, and block 1 holds string ids 0 to 15.
    const HRSRC res = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(1), lang);
    if (!res) return L"(none)";
    const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(module, res)));
    // Each entry is a WCHAR count followed by that many characters; skipping entry 0 leaves p on
    // the count of string 1.
    p += 1 + p[0];  // string 0 of the block
    return std::wstring(p + 1, p[0]);
}

// The block must exist in exactly these four languages, and each must hold wizardTitle's text as
// string 1.
TEST_F(SetupLibrary, StringTableHoldsTheTitleInFourLanguages) {
    std::vector<LANGID> langs;
    EnumResourceLanguagesW(lib.module(), MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(1), collectLanguage,
                           reinterpret_cast<LONG_PTR>(&langs));
    std::sort(langs.begin(), langs.end());
    EXPECT_EQ((std::vector<LANGID>{1031, 1033, 1036, 1041}), langs);
    for (LANGID lang : langs) {
        ASSERT_NE(nullptr, wizardTitle(lang)) << lang;
        EXPECT_EQ(std::wstring(wizardTitle(lang)), tableString1(lib.module(), lang)) << lang;
    }
}

// Ids 200 to 300 in steps of 4 (26 bitmaps) must load and every other id from 196 to 304 must not;
// e.g. 204 loads, while 202 and 304 do not.
TEST_F(SetupLibrary, CarriesTheInstallerBitmaps) {
    for (int id = 196; id <= 304; ++id) {
        const bool listed = id >= 200 && id <= 300 && (id - 200) % 4 == 0;
        const HBITMAP bitmap = LoadBitmapA(lib.module(), MAKEINTRESOURCEA(id));
        EXPECT_EQ(listed, bitmap != nullptr) << id;
        if (bitmap) DeleteObject(bitmap);
    }
}

// ctest runs this once per locale with QVR_EXPECT_WIZARD_LANGUAGE naming the
// language that locale picks; plain runs are in an English locale.
TEST(WizardTitleLocale, TitleFollowsTheLocale) {
    const char* env = std::getenv("QVR_EXPECT_WIZARD_LANGUAGE");
    // Falls back to 1033, the English id wizardTitle knows, when the variable is unset.
    const LANGID lang = static_cast<LANGID>(env ? std::atoi(env) : 1033);
    ASSERT_NE(nullptr, wizardTitle(lang));
    char expected[kvistool::kWizardTitleSize] = {};
    // Converted to the ANSI code page because the export returns narrow text from LoadStringA.
    ASSERT_LT(0, WideCharToMultiByte(CP_ACP, 0, wizardTitle(lang), -1, expected, sizeof expected, nullptr, nullptr));

    testkit::DevLibrary lib("KVISTOOL.DLL");
    ASSERT_TRUE(lib.loaded());
    char text[kvistool::kWizardTitleSize] = {};
    LONG value = 7;
    EXPECT_EQ(0, lib.get<KVSetupFn>("KVIsDriverWiz")(nullptr, &value, text));
    EXPECT_EQ(0, value);
    EXPECT_STREQ(expected, text);
}

// ---- KVGetDXVersion --------------------------------------------------------

TEST_F(SetupLibrary, DXVersionStoresALevelCode) {
    // Starts as a value equal to no level code, so the test notices if nothing is stored.
    LONG value = 0x12345678;
    EXPECT_EQ(0, fn("KVGetDXVersion")(nullptr, &value, nullptr));
    const LONG levels[] = {0, 0x100, 0x200, 0x300, 0x500, 0x600, 0x601, 0x700, 0x800, 0x801};
    EXPECT_NE(std::end(levels), std::find(std::begin(levels), std::end(levels), value)) << std::hex << value;
    // A null value is accepted and still answers 0.
    EXPECT_EQ(0, fn("KVGetDXVersion")(nullptr, nullptr, nullptr));
}

}  // namespace
