// The light edition's library binding, preparation and registry settings:
// what its edition record (LightEdition.cpp) hands the core.  The core's
// RawDevelopContext, ApplicationVexlor, ModelVexlor and Parameter run these
// roads while the light record is installed.
//
// Threads: as the core's operations they stand for.  The preparation and
// the settings load run on the queue worker (the preparation also on the
// development worker or the user-interface thread); messages are shown on
// the user-interface thread while the caller waits.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/binding/LibraryEntryPoints.h"

namespace framework {
class File;
}

namespace converter {
class ApplicationVexlor;
class ModelVexlor;
class ParameterEntry;
}

namespace light {

// The twelve exports the light binding looks up, in order.  KVQvrAnchor and
// KVQvrEntry are optional; every other one is required, KVQvrMandarin too
// (the parameter block is loaded through it without a further test).
extern const converter::BoundExport kBoundExports[12];
// The output colour spaces by index 0-5 (0: no text).
extern const char* const kColourSpaces[6];
// The colour space every light road opens the library for.
constexpr int kSrgbSpace = 3;

// ApplicationVexlor::prepareLibraryWithoutDialog: unloads the library
// before, selects, binds and checks the file's library, finds its sRGB
// parameter set, opens it for colour space 3 and loads its parameters, then
// drops the queued files (entry 1 on) that no library serves.  0, or throws
// the 16-bit code: 1512 for a file that cannot be used (after its message),
// the id of a message shown for a library failure.
std::int16_t prepareLibraryWithoutDialog(converter::ApplicationVexlor& application, framework::File* rawFile);

// ModelVexlor::loadSettingsFile, the queue worker's answer to a settings
// file's load request: the light binding loads nothing.  With a session
// open, the request is served as a load that changed nothing (the library's
// name kept as the current one, the controls refreshed, the settings marked
// for reapplying, the request cleared); without one, "RD0ADDA5.DLL" is bound
// and opened for colour space 3 and the model notes that a library is loaded
// for settings, nothing else changing.  Answers 0, or 1520 after showing it
// when that library cannot be bound or opened (it is unloaded again).
std::int16_t loadSettingsFile(converter::ModelVexlor& model);

// The per-library "OutFormat" value as text: read only from REG_SZ (any
// other type leaves the text empty); written as REG_SZ with its zero, and
// an empty text leaves what is stored alone.
void readOutputFormat(HKEY key, converter::ParameterEntry& entry);
void writeOutputFormat(HKEY key, const converter::ParameterEntry& entry);

// The display transform's source colour space for the bitmap whose header
// lies at `dib` in a block of `blockBytes` bytes: headers of 12 and 40
// bytes are sRGB; 108 bytes (version 4) give their endpoints, gammas and
// type; 124 bytes (version 5) the same, a linked profile giving its file
// name and an embedded one a new temporary file ("ICM" prefix, in the
// temporary folder) named in `profileToDelete` (MAX_PATH bytes, "" when
// none) for the caller to delete.  `intent` -1 means LCS_GM_IMAGES.  False,
// leaving no file, for any other header, for profile data outside the block
// or inside the header, for an empty embedded profile, a linked name not
// ended within MAX_PATH bytes, or a temporary file that cannot be written.
bool logicalColourSpace(const void* dib, std::uint64_t blockBytes, int intent, LOGCOLORSPACEA* space,
                        char* profileToDelete);

}  // namespace light
