// Where the converter core shows its messages by number.  The default goes
// through the framework's alert (icon and title from the message's own
// text); tests replace it.
#pragma once

namespace converter {

// Shows message `stringId` (1511-1528: string-table entry of the same
// number).  Callable from any thread.
using AlertByIdFn = void (*)(int stringId);

// The one place the core's alerts go through.
void showAlertById(int stringId);
// Replaces the alert (null restores the default); answers the previous one.
AlertByIdFn setAlertById(AlertByIdFn alert);

// Message `stringId`'s text (at most size - 1 characters; the number is
// taken modulo 1000 and the loader adds 1000 again): false when it is empty.
bool loadMessageText(int stringId, char* text, int size);
// Shows message `stringId` through the framework's alert, `argument` filling
// its %s (null: an empty text), with a Cancel button when withCancel is set
// (Cancel throws 1).  A message without text shows nothing.
void showMessageText(int stringId, int withCancel, const char* argument);

// Program string ids of the converter's messages.  1513 and 1521 are fatal:
// the worker that meets them closes the main window.
constexpr int kMsgDiskFull = 1511;              // "Disk is full. ..."
constexpr int kMsgUnsupportedFile = 1512;       // "%s is an unsupported CCD-RAW file. ..."
constexpr int kMsgInsufficientMemory = 1513;    // "Insufficient memory. ..."
constexpr int kMsgCanceled = 1514;              // "Conversion is canceled."
constexpr int kMsgOtherCamera = 1515;           // the library changed under loaded settings
constexpr int kMsgSettingFileCorrupted = 1516;  // "Setting file is corrupted. ..."
constexpr int kMsgSettingFileOtherCamera = 1517;
constexpr int kMsgSettingFileExists = 1518;     // asked with a Cancel button
constexpr int kMsgCannotSaveSetting = 1519;
constexpr int kMsgCannotReadSetting = 1520;
constexpr int kMsgProcessAborted = 1521;        // "Process aborted because error occurred. ..."
constexpr int kMsgFileOfOtherCamera = 1522;     // "%s is a CCD-RAW file shot by another type of camera. ..."
constexpr int kMsgWriteProtectedStop = 1523;    // during a convert-all run
constexpr int kMsgWriteProtectedSkip = 1524;    // during the conversion of one file
constexpr int kMsgNoOutputName = 1525;          // "Can not genarate the output file name. ..."
constexpr int kMsgToolBusy = 1528;              // the suite-wide busy lock is held

}  // namespace converter
