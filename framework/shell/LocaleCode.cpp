/*
 * Turns Windows language identifiers into locale codes for the five languages it knows; a known
 * language whose region is not listed gets no region.
 */
#include "LocaleCode.h"

#include "TextFitting.h"

namespace framework {

std::uint32_t localeCodeFromLanguageId(LANGID id) {
    // The primary language is in the low 10 bits and the sublanguage in the top 6; example: 0x0809
    // gives primary 9 and sub 2, so "en" with "GB".
    const int primary = id & 0x3FF;
    const int sub = id >> 10;
    switch (primary) {
        case 7: return localeCode("de", sub == 1 ? "DE" : nullptr);
        case 9: return localeCode("en", sub == 1 ? "US" : sub == 2 ? "GB" : nullptr);
        case 10: return localeCode("es", sub == 1 ? "ES" : nullptr);
        case 12: return localeCode("fr", sub == 1 ? "FR" : nullptr);
        case 17: return localeCode("ja", "JP");
        default: return 0;
    }
}

std::uint32_t userLocaleCode() { return localeCodeFromLanguageId(GetUserDefaultLangID()); }
std::uint32_t systemLocaleCode() { return localeCodeFromLanguageId(GetSystemDefaultLangID()); }

}  // namespace framework
