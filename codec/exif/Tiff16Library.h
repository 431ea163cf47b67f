// The entry points of the 16-bit TIFF library "KVTIFF16.DLL", shared by the
// reader that binds it (Tiff16Reader) and the test stand-in that plays it.
//
// Every entry point answers a 16-bit status: 0 success, -2 no memory, -1 the
// file is not one the library reads, anything else a broken file.
//
// A file is used through a handle record the caller provides: the caller
// clears byte 0 and the 32-bit word at byte 8 before Open; the word is non-zero
// while the library holds the file open, and Close is due then.  IsTarget
// fills a 332-byte information record (image width and height at bytes 4 and
// 8, thumbnail width and height at bytes 12 and 16, 32-bit host order).  The
// read entry points fill a block of `*size` bytes with a 40-byte bitmap
// information header (width at byte 4, height at byte 8, signed; a negative
// height means top-down rows) and rows of blue, green, red bytes padded to a
// multiple of 4, and store the bytes used in `*size`.
#pragma once

#include <cstdint>

// C calling convention, exported by plain name.
#if defined(_WIN32)
#define KVTIFF16_CALL __cdecl
#else
#define KVTIFF16_CALL
#endif

namespace tiff16 {

using Status = std::int16_t;

struct Handle {
    std::uint8_t bytes[64];
};

inline constexpr std::uint32_t kInfoRecordSize = 332;
inline constexpr std::uint32_t kLibInfoSize = 8;
inline constexpr std::uint32_t kBitmapHeaderSize = 40;

using InitFn = Status(KVTIFF16_CALL*)();
using ExitFn = Status(KVTIFF16_CALL*)();
// The library's 8-byte information record.
using GetLibInfoFn = Status(KVTIFF16_CALL*)(std::uint8_t* info);
// Image width and height of an open file.
using GetSizeFn = Status(KVTIFF16_CALL*)(Handle* handle, std::int32_t* width, std::int32_t* height);
using OpenFn = Status(KVTIFF16_CALL*)(const char* path, Handle* handle);
using CloseFn = Status(KVTIFF16_CALL*)(Handle* handle);
using IsTargetFn = Status(KVTIFF16_CALL*)(Handle* handle, std::uint8_t* info);
using ReadImageFn = Status(KVTIFF16_CALL*)(Handle* handle, void* block, std::uint32_t* size);
// The read with flags (none defined: 0).
using ReadImageExFn = Status(KVTIFF16_CALL*)(Handle* handle, void* block, std::uint32_t* size, std::uint32_t flags);
using ReadThumbnailFn = ReadImageFn;
using ReadThumbnailExFn = ReadImageExFn;
// Header parsing and queries of header fields by index.
using ParseHeaderFn = Status(KVTIFF16_CALL*)(Handle* handle);
using ParseExifHeaderFn = Status(KVTIFF16_CALL*)(Handle* handle);
using QueryHeaderTypeFn = Status(KVTIFF16_CALL*)(Handle* handle, std::uint32_t index, std::uint16_t* type);
using QueryHeaderFn = Status(KVTIFF16_CALL*)(Handle* handle, std::uint32_t index, void* buffer, std::uint32_t* size);
using QueryExifHeaderTypeFn = QueryHeaderTypeFn;
using QueryExifHeaderFn = QueryHeaderFn;

// The names, in the order the reader looks them up.
inline constexpr int kEntryCount = 17;
inline constexpr const char* kEntryNames[kEntryCount] = {
    "KVTiff16Init",          "KVTiff16Exit",           "KVTiff16GetLibInfo",          "KVTiff16GetSize",
    "KVTiff16Open",          "KVTiff16Close",          "KVTiff16IsTarget",            "KVTiff16ReadImage",
    "KVTiff16ReadImageEx",   "KVTiff16ReadThumbnail",  "KVTiff16ReadThumbnailEx",     "KVTiff16ParseHeader",
    "KVTiff16ParseExifHeader", "KVTiff16QueryHeaderType", "KVTiff16QueryHeader",      "KVTiff16QueryExifHeaderType",
    "KVTiff16QueryExifHeader",
};

inline constexpr char kLibraryName[] = "KVTIFF16.DLL";

}  // namespace tiff16
