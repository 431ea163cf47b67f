// Language identifiers as locale codes.
#include <gtest/gtest.h>
#include <windows.h>

#include "LocaleCode.h"
#include "TextFitting.h"

using namespace framework;

TEST(Locale, LanguageIdentifiersGiveTheirCodes) {
    struct {
        int primary, sub;
        const char* language;
        const char* region;
    } cases[] = {
        {7, 1, "de", "DE"},   {7, 2, "de", nullptr}, {9, 1, "en", "US"},  {9, 2, "en", "GB"},
        {9, 3, "en", nullptr}, {10, 1, "es", "ES"},  {10, 3, "es", nullptr}, {12, 1, "fr", "FR"},
        {12, 4, "fr", nullptr}, {17, 1, "ja", "JP"}, {17, 0, "ja", "JP"},  {4, 1, nullptr, nullptr},
        {16, 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Each language id must give the same code as localeCode builds from the expected language
        // and region. Sub-language 0 with primary 17 still gives JP, and the two unmatched ids
        // give the code for no language and no region.
        const std::uint32_t code = localeCodeFromLanguageId(MAKELANGID(c.primary, c.sub));
        EXPECT_EQ(code, localeCode(c.language, c.region)) << c.primary << "/" << c.sub;
    }
    EXPECT_EQ(localeCodeFromLanguageId(MAKELANGID(9, 1)), 0x656E5553u) << "e n U S from the top byte down";
    // With no region, the two low bytes stay zero.
    EXPECT_EQ(localeCode("de", nullptr), 0x64650000u);
    // Without a language, the code is 0 even when a region is given.
    EXPECT_EQ(localeCode(nullptr, "DE"), 0u);
    // The user and system codes follow the operating system's default language ids.
    EXPECT_EQ(userLocaleCode(), localeCodeFromLanguageId(GetUserDefaultLangID()));
    EXPECT_EQ(systemLocaleCode(), localeCodeFromLanguageId(GetSystemDefaultLangID()));
}
