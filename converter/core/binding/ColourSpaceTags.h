// The colour-space tags of logical colour spaces and bitmap headers.  The
// Windows headers spell them as four-character constants, which the compiler
// warns of at every use; here are their values, the characters in comments.
#pragma once

#include <windows.h>

namespace converter {

constexpr LCSCSTYPE kWindowsColourSpace = 0x57696E20;   // 'Win '
constexpr DWORD kLogColourSpaceSignature = 0x50534F43;  // 'PSOC'
constexpr LCSCSTYPE kSrgbColourSpace = 0x73524742;      // 'sRGB'
constexpr LCSCSTYPE kLinkedProfile = 0x4C494E4B;        // 'LINK'
constexpr LCSCSTYPE kEmbeddedProfile = 0x4D424544;      // 'MBED'

}  // namespace converter
