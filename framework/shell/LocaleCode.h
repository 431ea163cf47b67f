// Compact language-and-region codes of Windows language identifiers: the two
// lower-case letters of the language in the high half, the two upper-case
// letters of the region (or 0) in the low half, as localeCode packs them; 0
// for a language the programs are not translated into.
#pragma once

#include <windows.h>

#include <cstdint>

namespace framework {

std::uint32_t localeCodeFromLanguageId(LANGID id);
std::uint32_t userLocaleCode();
std::uint32_t systemLocaleCode();

}  // namespace framework
