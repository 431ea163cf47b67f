#include "ImageFileChecks.h"

#include "Alert.h"
#include "Cursor.h"
#include "DcfRules.h"
#include "Failure.h"
#include "FileFacts.h"
#include "Ref.h"

namespace toolkit {

using framework::File;
using framework::Ref;

namespace {

// Program message ids.
constexpr int kMessageInUse = 1016;       // "<name>" is in use.
constexpr int kMessageCameraCard = 1018;  // files on a card won't play back (OK / Cancel)
constexpr int kMessageLocked = 1019;      // File is locked.
constexpr int kMessageTooSmall = 1031;    // image smaller than the thumbnail

constexpr int kFormatClasses[] = {0, 0, 0, 1, 4};

// Ends with a busy period, whatever way the test ends: what the user clicked
// or typed while the message boxes were up is thrown away.
struct FlushInputAtEnd {
    ~FlushInputAtEnd() {
        framework::beginBusyCursor();
        framework::endBusyCursor();
    }
};

bool isCameraClass(int kind) { return kind == 0 || kind == 1; }

}  // namespace

int formatClass(int index) {
    return index >= 0 && index < static_cast<int>(sizeof kFormatClasses / sizeof kFormatClasses[0])
               ? kFormatClasses[index]
               : -1;
}

int checkSaveTarget(int formatIndex, RgbImage* image, File& destination, int cameraCheck) {
    const int kind = formatClass(formatIndex);
    Ref<File> folder;
    FlushInputAtEnd flush;  // destroyed before the folder is released
    if (cameraCheck) {
        const framework::Point size = image ? image->size() : framework::Point();
        if (isCameraClass(kind) && (size.x < kThumbnailSize.x || size.y < kThumbnailSize.y)) {
            framework::alertById(kMessageTooSmall, 0);
            framework::fail(framework::kCleanedUp);
        }
        folder.assign(destination.parent());
        const char* name = destination.name();
        auto* directory = folder ? framework::lookupAs<File::Directory>(folder.get(), File::directory) : nullptr;
        const int number = name ? framework::dcfFileNumber(name) : 0;
        if (directory && number > 0 && framework::dcfDirectoryNumber(*folder) > 0) {
            int count = framework::countDcfFiles(number, *directory);
            if (isCameraClass(kind) && destination.exists()) --count;
            // Cancel throws kCancelled out of the alert.
            if (count > 0) framework::alertById(kMessageCameraCard, 1);
        }
    }
    if (destination.exists()) {
        if (framework::isReadOnlyFile(destination)) {
            framework::alertById(kMessageLocked, 0);
            framework::fail(framework::kCleanedUp);
        }
        if (destination.lookup(File::storage) && framework::isFileInUse(destination)) {
            const char* name = destination.name();
            framework::alertById(kMessageInUse, 0, name ? name : "");
            framework::fail(framework::kCleanedUp);
        }
    }
    return kind;
}

}  // namespace toolkit
