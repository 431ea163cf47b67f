/*
 * Maps a library result to a message id: a range test first, then single codes, with the fatal
 * abort as the fallback.
 */
#include "LibraryMessages.h"

namespace toolkit {

int messageForLibraryResult(int result) {
    using namespace library_result;
    // The range covers -7 through -3, so the unlisted -4 to -6 also skip the file.
    if (result >= kBadFile && result <= kWrongExtension) return library_message::kUnsupportedFile;
    switch (result) {
    case kCancelled:
        return library_message::kCanceled;
    case kBadOutputSpec:
        return library_message::kSettingFileCorrupted;
    case kDiskFull:
        return library_message::kDiskFull;
    case kNoMemory:
        return library_message::kInsufficientMemory;
    default:
        return library_message::kProcessAborted;
    }
}

}  // namespace toolkit
