// What the framework throws.
//
// Failures are thrown as plain ints.  The main loop hands a non-zero code to the
// application's error report, which shows the message of file-system and
// printer codes; kCleanedUp (0) is reported by no one.
#pragma once

namespace framework {

enum : int {
    kCleanedUp = 0,    // a failure whose cause has already been dealt with
    kNoMemory = -1,    // an allocation or a creation failed
    kCancelled = 1,    // the user cancelled an alert, or a start was refused
    kNoTextMetrics = -9999,  // a graphics context could not measure its font or a text

    // File-system failures, mapped from the Windows error by WinFile::throwLastError.
    kFileSystemError = -6000,  // any error without a code of its own
    kFileNotFound = -6001,
    kPathNotFound = -6002,     // also: a folder of a path that does not exist
    kNotReady = -6003,         // no medium in the drive, or not a DOS disk
    kAccessDenied = -6004,     // also sharing and lock violations; a failed move to the recycle bin
    kInvalidHandle = -6005,
    kInvalidDrive = -6006,
    kNotSameDevice = -6007,
    kWriteProtected = -6008,
    kWriteFault = -6009,       // also: a stream took fewer bytes than it was given
    kReadFault = -6010,
    kEndOfFile = -6011,
    kSeekError = -6012,
    kDiskFull = -6013,
    kAlreadyExists = -6014,
    kTooManyOpenFiles = -6015,
    kFolderNotEmpty = -6016,
    kBadName = -6017,          // a path that breaks a naming rule, or one too long
};

[[noreturn]] inline void fail(int code) { throw code; }

// Answers `p`; throws kNoMemory when it is null (after every allocation and creation).
template <class T>
T* throwIfNull(T* p) {
    if (!p) fail(kNoMemory);
    return p;
}

// Answers a COM result that is 0 or more; a negative one is thrown as a long,
// a type apart from the framework's int codes, so the main loop's handler (which
// catches int) lets it pass.
inline long throwIfFailed(long result) {
    if (result < 0) throw result;
    return result;
}

// Whether `code` is a COM failure: negative, with upper 16 bits not all ones.
// The framework's own negative codes lie in -65536..-1 and never count.
inline int isHresultFailure(long code) {
    return code < 0 && (static_cast<unsigned long>(code) >> 16 & 0xFFFFu) != 0xFFFFu;
}

}  // namespace framework
