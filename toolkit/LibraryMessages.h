// What the user is told about a development library's 16-bit result: the
// program string id of the message.  One table for every caller, so a medium's
// check and the converter's messages never disagree about which results only
// skip a file and which end the program.  Pure functions: any thread.
#pragma once

namespace toolkit {

// The library results the callers tell apart (the library's own codes).
namespace library_result {
constexpr int kFailure = -1;         // not initialised, or a file it cannot open at all
constexpr int kNoMemory = -2;        // allocation failed
constexpr int kWrongExtension = -3;  // not a raw file's name, or the file cannot be opened
constexpr int kBadFile = -7;         // no valid raw header, or a structure inside the file lies
constexpr int kBadArgument = -8;     // a bad argument: the caller's fault
constexpr int kDiskFull = -9;
constexpr int kBadOutputSpec = -10;  // a settings block the library rejects as damaged
constexpr int kCancelled = -11;
constexpr int kForeignCamera = -14;  // the file is another camera's
constexpr int kShortIo = -15;        // a read or write moved fewer bytes than asked; other I/O errors
}  // namespace library_result

// The messages the table answers (program string ids).  kInsufficientMemory
// and kProcessAborted are fatal: whoever meets them closes the program.
namespace library_message {
constexpr int kDiskFull = 1511;              // "Disk is full. ..."
constexpr int kUnsupportedFile = 1512;       // "%s is an unsupported CCD-RAW file. ..." (the file is skipped)
constexpr int kInsufficientMemory = 1513;    // "Insufficient memory. ..."
constexpr int kCanceled = 1514;              // "Conversion is canceled."
constexpr int kSettingFileCorrupted = 1516;  // "Setting file is corrupted. ..."
constexpr int kProcessAborted = 1521;        // "Process aborted because error occurred. ..."
}  // namespace library_message

// The message of a negative library result: kCancelled the cancel notice,
// kBadOutputSpec the damaged settings, kDiskFull the full disk, kNoMemory the
// fatal memory message, the results that say the raw file cannot be used
// (kBadFile up to kWrongExtension) the skipped file, and anything else
// (kBadArgument, kFailure, kForeignCamera, kShortIo, results not listed) the
// fatal abort.  A caller that knows a result concerns one file only (a
// check, a conversion) tells the user what failed before it comes here.
int messageForLibraryResult(int result);

// Whether `message` ends the program: the one place that decides it.
inline bool isFatalMessage(int message) {
    return message == library_message::kInsufficientMemory || message == library_message::kProcessAborted;
}

}  // namespace toolkit
