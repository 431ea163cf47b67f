// Choice of the language patch key from LanSel, the system and user ids and
// the string table.
#include <gtest/gtest.h>

#include <windows.h>

#include "Library.h"

namespace {

using rawdev::languageCodeForPrimary;
using rawdev::selectLanguageCode;

TEST(Language, CodeForPrimaryLanguage) {
    const struct {
        unsigned primary;
        std::uint32_t code;
    } cases[] = {
        {7, 195591}, {12, 130060}, {17, 785425}, {9, 64521}, {10, 64521}, {4, 64521}, {0, 64521}, {0x3FF, 64521},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, languageCodeForPrimary(c.primary)) << c.primary;
}

// Sets or removes LanSel in this build's key for the life of the object.
class LanSel {
public:
    LanSel() { RegCreateKeyExA(HKEY_CURRENT_USER, rawdev::libraryRegistryKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr); }
    ~LanSel() {
        RegDeleteValueA(key_, "LanSel");
        RegCloseKey(key_);
    }
    void set(DWORD v) { RegSetValueExA(key_, "LanSel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v); }
    void setString(const char* v) { RegSetValueExA(key_, "LanSel", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), lstrlenA(v) + 1); }

private:
    HKEY key_ = nullptr;
};

TEST(Language, LanSelChoosesTheSystemOrUserId) {
    LanSel lanSel;
    const struct {
        DWORD value;
        unsigned id;
    } cases[] = {
        {2, GetSystemDefaultLangID()}, {3, GetUserDefaultLangID()}, {4, GetSystemDefaultLCID()},
        {5, GetUserDefaultLCID()},     {6, GetUserDefaultLCID()},   {7, GetUserDefaultLCID()},
    };
    for (const auto& c : cases) {
        lanSel.set(c.value);
        EXPECT_EQ(languageCodeForPrimary(c.id & 0x3FF), selectLanguageCode()) << "LanSel " << c.value;
    }
}

// The string table of the test program is the library's own; its language
// follows the thread's UI language.
std::uint32_t stringTableCode() {
    char primary[5] = {};
    if (LoadStringA(nullptr, 1, primary, sizeof primary) <= 0) return 64521;
    return languageCodeForPrimary(static_cast<unsigned>(atoi(primary)));
}

TEST(Language, OutOfRangeOrMissingLanSelFallsBackToStringTable) {
    const std::uint32_t expected = stringTableCode();
    {
        LanSel lanSel;
        for (DWORD v : {0u, 1u, 8u, 9u, 0xFFFFFFFFu}) {
            lanSel.set(v);
            EXPECT_EQ(expected, selectLanguageCode()) << "LanSel " << v;
        }
        lanSel.setString("3");  // wrong registry type: as if missing
        EXPECT_EQ(expected, selectLanguageCode());
    }
    EXPECT_EQ(expected, selectLanguageCode()) << "no LanSel value";
}

// The process's language comes from its locale; ctest runs this test once per
// locale with QVR_EXPECT_LANGUAGE naming the key that locale must give.  Plain
// runs are in an English locale.
TEST(LanguageLocale, StringTableAndUserLanguageFollowTheLocale) {
    char expected[16] = "64521";
    GetEnvironmentVariableA("QVR_EXPECT_LANGUAGE", expected, sizeof expected);
    const std::uint32_t code = static_cast<std::uint32_t>(strtoul(expected, nullptr, 10));
    {
        LanSel lanSel;
        lanSel.set(3);
        EXPECT_EQ(code, selectLanguageCode()) << "LanSel 3";
    }
    EXPECT_EQ(code, selectLanguageCode()) << "string table";
}

}  // namespace
