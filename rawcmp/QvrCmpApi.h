// The exported interface of the raw compression library KVQvrCmp, as a client
// sees it.
//
// Every export uses the C calling convention and answers a signed 16-bit code:
// 0 success, -1 not initialised / wrong state / general failure, -2 out of
// memory, -3 a file cannot be opened, -7 not a QVR file, -8 bad argument, -9
// disk full, -11 cancelled, -12 handle not open, -15 input or output failure.
// Clients load the library by name and look the exports up with
// GetProcAddress; the *Fn typedefs serve them.
#pragma once

#include <cstddef>
#include <cstdint>

#define QVRCMP_API extern "C" __cdecl

namespace qvrcmp {

// The client's record of one raw file (the shape of the development library's
// handle record).  Kind 0: after QvrCmpOpen `data` holds the library's copy of
// the path.  Kind 1: `data` is the client's buffer, which receives the whole
// file; `size` is its capacity on entry to QvrCmpOpen.  After a successful
// open `size` is the file's size; 0 means not open.  A client sets only `kind`
// before the first open: the library frees, and reads as a path, only a copy
// it made itself, whatever else the record holds.
struct QvrHandle {
    std::uint8_t kind;
    std::int32_t size;
    void* data;
};

enum : std::uint8_t { kSourcePath = 0, kSourceMemory = 1 };

struct CompressSettings {
    std::int32_t blockSize100k;  // 1 to 9
    std::int32_t workFactor;     // 0 to 250 (0: bzip2's default)
};

// Where and how the compressed file is written.  Texts whose first byte is 0
// keep the source's value.
struct CompressOutput {
    char* target;          // output path, or the output buffer
    std::int32_t* size;    // in: 0 = write the file at target; else the buffer's capacity.
                           // out (buffer, on success): the bytes produced
    char software[256];
    char copyright[512];
    std::uint8_t userComment[256];  // 8-byte character code, then the comment
    char dateTime[20];
    char dateTimeOriginal[20];
    char dateTimeDigitized[20];
    std::uint32_t reserved[4];
};

// Progress in percent; an answer whose low 16 bits are not 0 cancels.
using ProgressCallback = std::int16_t(__cdecl*)(std::int32_t percent);

static_assert(offsetof(QvrHandle, size) == 4, "QvrHandle layout");
static_assert(sizeof(void*) != 4 || sizeof(QvrHandle) == 12, "QvrHandle size");
static_assert(sizeof(void*) != 4 || offsetof(CompressOutput, software) == 8, "CompressOutput layout");
static_assert(sizeof(void*) != 4 || offsetof(CompressOutput, userComment) == 776, "CompressOutput layout");
static_assert(sizeof(void*) != 4 || offsetof(CompressOutput, dateTimeDigitized) == 1072, "CompressOutput layout");
static_assert(sizeof(void*) != 4 || sizeof(CompressOutput) == 1108, "CompressOutput size");

}  // namespace qvrcmp

QVRCMP_API std::int16_t QvrCmpInit(std::int32_t reserved);
QVRCMP_API std::int16_t QvrCmpExit();
QVRCMP_API std::int16_t QvrCmpQueryLibrary(std::int32_t* version);
QVRCMP_API std::int16_t QvrCmpGetLength(const char* path, std::int32_t* length);
QVRCMP_API std::int16_t QvrCmpOpen(const char* path, qvrcmp::QvrHandle* handle);
QVRCMP_API std::int16_t QvrCmpClose(qvrcmp::QvrHandle* handle);
QVRCMP_API std::int16_t QvrCmpCompress(qvrcmp::QvrHandle* source, std::int32_t compress,
                                       const qvrcmp::CompressSettings* settings, const qvrcmp::CompressOutput* output,
                                       qvrcmp::ProgressCallback progress);

using QvrCmpInitFn = std::int16_t(__cdecl*)(std::int32_t);
using QvrCmpExitFn = std::int16_t(__cdecl*)();
using QvrCmpQueryLibraryFn = std::int16_t(__cdecl*)(std::int32_t*);
using QvrCmpGetLengthFn = std::int16_t(__cdecl*)(const char*, std::int32_t*);
using QvrCmpOpenFn = std::int16_t(__cdecl*)(const char*, qvrcmp::QvrHandle*);
using QvrCmpCloseFn = std::int16_t(__cdecl*)(qvrcmp::QvrHandle*);
using QvrCmpCompressFn = std::int16_t(__cdecl*)(qvrcmp::QvrHandle*, std::int32_t, const qvrcmp::CompressSettings*,
                                                const qvrcmp::CompressOutput*, qvrcmp::ProgressCallback);
