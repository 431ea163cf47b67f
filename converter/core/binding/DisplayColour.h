// Display colour management: the monitor's ICC profile and the transform of
// a device-independent bitmap from the development library's output colour
// space to it, through Windows image colour management.
//
// Plain functions without state; any thread.  A bitmap lives in one movable
// global memory block: a header of 12, 40, 108 or 124 bytes, an optional
// colour table, an embedded profile (124-byte headers) and the rows.
#pragma once

#include <windows.h>
#include <icm.h>

#include <cstdint>

namespace converter {

// The name (without folder) of the device context's ICC profile in `name`
// (MAX_PATH bytes): 1 when the device context has one; else 0, `name`
// holding the standard Windows colour-space profile's name when Windows
// reports one ("" otherwise).
int getMonitorProfileName(HDC dc, char* name);

// An open, valid ICC profile, or null.  A name with ':' or '\\' is a path;
// any other name lies in the Windows colour folder.
HPROFILE openProfile(const char* name);

// Where a bitmap's parts lie; all zero when the header is none of the four
// sizes or the block cannot hold the header.
struct DibLayout {
    std::uint32_t headerBytes;
    std::uint32_t tableBytes;   // colour table, or the three bit-field masks
    std::uint64_t pixelStart;   // header + table (+ embedded profile)
    std::uint64_t pixelBytes;   // the rows
    std::uint32_t bits;         // bits per pixel
    std::int32_t width, height; // height's magnitude
    std::uint32_t colours;      // entries of the colour table
};
// The layout of the bitmap at `dib` in a block of `blockBytes` bytes; false
// when the header, table, profile and rows do not fit the block.
bool dibLayout(const void* dib, std::uint64_t blockBytes, DibLayout* layout);

// The colour space the development library's bitmaps are in: the output
// profile "_QUORIVAN_DVT.ICC" in the temporary folder when present, else
// sRGB.  False (record zeroed) for a header of another size.
bool sourceColourSpace(std::uint32_t headerBytes, LOGCOLORSPACEA* space);

// A new block with the bitmap transformed to `destination` (and on to
// `target` when given), or null: without a valid destination profile, for a
// bitmap that does not fit its block, when the transform cannot be made or
// run, or when memory runs out (the thread's last error then says so).
// Bitmaps of 1, 4 or 8 bits change only their colour table; 16, 24 and 32
// bits change every pixel.  `reserved` is not used.
HGLOBAL transformDib(HGLOBAL bitmap, BMFORMAT format, const char* destination, const char* target, DWORD reserved,
                     PBMCALLBACKFN callback, LPARAM callbackData);

}  // namespace converter
