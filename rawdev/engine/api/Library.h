// Initialisation of the library for a client and the choice of parameter language.
#pragma once

#include <cstdint>

#include "Result.h"

namespace rawdev {

// Normalises an output specification into `out` ("<colour space>/<bits>/").
// kBadOutputSpec for an unknown colour space, an empty text or one of
// 256 characters or more.
Result normaliseOutputSpec(const char* spec, char (&out)[256]);

// Rebuilds the paths of the parameter file ("QCP") and of the language patch
// file ("QCL"): beside the library's own module file, with its file name.
Result locateParameterFiles();

// Language patch key for a primary language id.
std::uint32_t languageCodeForPrimary(unsigned primaryLanguage);

// Language patch key chosen by the `LanSel` registry value, the system and user
// language ids, or the library's string table.
std::uint32_t selectLanguageCode();

// The registry key of this build under HKEY_CURRENT_USER / HKEY_LOCAL_MACHINE.
const char* libraryRegistryKey();

Result descend(const char* spec);
Result ascend();
Result interfaceLevel(std::int32_t* pair);

// State checks shared by the exports.
bool isInitialised();
bool isInitialisedWithSpec();

}  // namespace rawdev
