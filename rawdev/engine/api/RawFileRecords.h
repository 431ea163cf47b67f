// The records of the raw-file exports: the client's handle on a raw file, and
// the raw and header information the library fills.  The raw-file reading
// takes them from here; clients get them through RawDevApi.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rawdev {
class RawFile;
}

// The client's handle on one raw file.  The client owns the record; the raw
// file object in it belongs to the library from KVQvrKudagombe to KVQvrOyabiccha.
struct QvrHandle {
    std::uint8_t kind;        // 0: the source is a path; 1: a memory block holding the whole file
    std::int32_t size;        // kind 1: length of the memory block in bytes
    rawdev::RawFile* object;  // set by KVQvrKudagombe, cleared by KVQvrOyabiccha
};

enum : std::uint8_t { kQvrSourcePath = 0, kQvrSourceMemory = 1 };

// Raw information (KVQvrUmeiro), 80 bytes.
struct QvrRawInfo {
    char model[32];                   // camera model name
    std::uint16_t word60;             // header word at byte 60, as stored
    std::uint16_t word62;             // header word at byte 62, as stored
    std::uint32_t words64[5];         // header words at bytes 64-80
    std::uint32_t jpegLength;         // embedded JPEG length
    std::uint32_t cfaLength;          // plane set 1's CFA data length
    std::uint32_t dynamicRange4;      // fourth value of plane set 1's dynamic-range tag
    std::uint32_t dynamicRange3;      // third value of that tag
    std::int32_t dynamicRangePercent; // dynamic-range table entry at the index below, truncated
    std::uint32_t dynamicRangeIndex;
};

// Header information (KVQvrKakure), 148 bytes: the raw file header in host order.
struct QvrHeaderInfo {
    char magic[8];
    char format[8];
    char versionMajor[2];
    char versionMinor[2];
    char cameraId[8];
    char model[32];
    std::uint16_t word60;  // as stored
    std::uint16_t word62;  // as stored
    // Bytes 64-107 of the header, then bytes 108-147 (synthesised for version 02.00).
    std::uint32_t words[21];
};

// The layouts are part of the interface of the 32-bit library.
static_assert(offsetof(QvrHandle, kind) == 0, "QvrHandle layout");
static_assert(offsetof(QvrHandle, size) == 4, "QvrHandle layout");
static_assert(sizeof(void*) != 4 || offsetof(QvrHandle, object) == 8, "QvrHandle layout");
static_assert(sizeof(void*) != 4 || sizeof(QvrHandle) == 12, "QvrHandle size");
static_assert(offsetof(QvrRawInfo, word60) == 32 && offsetof(QvrRawInfo, words64) == 36, "QvrRawInfo layout");
static_assert(offsetof(QvrRawInfo, jpegLength) == 56 && offsetof(QvrRawInfo, cfaLength) == 60, "QvrRawInfo layout");
static_assert(offsetof(QvrRawInfo, dynamicRange4) == 64 && offsetof(QvrRawInfo, dynamicRangeIndex) == 76,
              "QvrRawInfo layout");
static_assert(sizeof(QvrRawInfo) == 80, "QvrRawInfo size");
static_assert(offsetof(QvrHeaderInfo, cameraId) == 20 && offsetof(QvrHeaderInfo, model) == 28, "QvrHeaderInfo layout");
static_assert(offsetof(QvrHeaderInfo, word60) == 60 && offsetof(QvrHeaderInfo, words) == 64, "QvrHeaderInfo layout");
static_assert(sizeof(QvrHeaderInfo) == 148, "QvrHeaderInfo size");
