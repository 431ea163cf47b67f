// Result codes of the development library.
//
// Every export answers a signed 16-bit code.  Inside the library the same values
// are thrown (as `Result`) and caught again at the export boundary.
#pragma once

#include <cstdint>

namespace rawdev {

using Result = std::int16_t;

enum : Result {
    kOk = 0,
    kFailure = -1,          // not initialised, refused in this state, missing pointer, parameter file
    kNoMemory = -2,         // allocation failed; Win32 errors 8 and 14 during file I/O
    kWrongExtension = -3,   // not a ".QVR" path, or the file cannot be opened
    kBadFile = -7,          // no valid QVR header, or a structure inside the file lies
    kBadArgument = -8,      // bad argument of a develop, information or settings export
    kDiskFull = -9,         // too little free space; Win32 errors 39 and 112
    kBadOutputSpec = -10,   // output specification names no known colour space
    kCancelled = -11,       // the client's progress callback answered cancel
    kNotOpen = -12,         // the handle record holds no raw file object
    kRegionMismatch = -13,  // the requested region does not fit the raw image
    kForeignCamera = -14,   // camera identifier of another library
    kShortIo = -15,         // a read or write moved fewer bytes than asked; other I/O errors
};

// Throws a library code.  A thrown 0 is reported as kFailure by the export
// guard.
[[noreturn]] inline void fail(Result code) { throw code; }

// Throws `r` unless it is kOk.
inline void check(Result r) {
    if (r != kOk) fail(r);
}

}  // namespace rawdev
