// The light edition's output folder: always the folder of the raw file
// being converted.  The queue worker sets it when an entry becomes current
// and hands it no entry after each conversion, which changes nothing.
#include <string>

#include "AnsiText.h"
#include "File.h"
#include "Medium.h"
#include "core/binding/PreparationMessages.h"
#include "core/model/ModelVexlor.h"

namespace converter {

int ModelVexlor::setOutputFolderFromEntry(toolkit::Medium* entry) {
    const char* path = entry ? pathOf(entry->file()) : nullptr;
    if (!path) return -1;
    // The last backslash as a character (never a double-byte character's
    // second byte); a bare name lies in the current folder.
    const int cut = toolkit::findLastAnsi(path, '\\');
    setOutputFolder(cut < 0 ? std::string() : std::string(path, static_cast<std::size_t>(cut) + 1));
    return 0;
}

}  // namespace converter
