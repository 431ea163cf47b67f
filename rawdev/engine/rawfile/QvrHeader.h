// The 148-byte header at the start of every QVR raw file, as stored (all
// numbers big-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#include "RawFileRecords.h"
#include "Result.h"

namespace rawdev {

constexpr unsigned kQvrHeaderSize = 148;
constexpr unsigned kQvrShortHeaderSize = 108;  // version 02.00 and below
constexpr unsigned kQvrHeaderWords = 21;       // 32-bit words from byte 64

struct QvrHeader {
    char magic[8];         // "QUORIVAN"
    char format[8];        // "CCD-RAW "
    char versionMajor[2];  // "02"
    char versionMinor[2];  // "00": short header; "01" and above: long header
    char cameraId[8];
    char model[32];        // NUL-padded
    std::uint8_t word60[2];
    std::uint8_t word62[2];
    std::uint8_t words[kQvrHeaderWords][4];
};
static_assert(sizeof(QvrHeader) == kQvrHeaderSize, "QvrHeader size");
static_assert(offsetof(QvrHeader, versionMajor) == 16 && offsetof(QvrHeader, cameraId) == 20, "QvrHeader layout");
static_assert(offsetof(QvrHeader, model) == 28 && offsetof(QvrHeader, word60) == 60, "QvrHeader layout");
static_assert(offsetof(QvrHeader, words) == 64, "QvrHeader layout");

// Indexes into the 21 header words (word i lies at byte 64 + 4i).
enum QvrHeaderWord : unsigned {
    kWordJpegOffset = 5,     // byte 84
    kWordJpegLength = 6,     // byte 88
    kWordRecords1Offset = 7, // byte 92
    kWordRecords1Length = 8,
    kWordData1Offset = 9,    // byte 100
    kWordData1Length = 10,   // byte 104
    kWordEncoding1 = 11,     // byte 108, long header only
    kWordBlock1 = 12,
    kWordStride1 = 13,
    kWordRecords2Offset = 14, // byte 120
    kWordRecords2Length = 15,
    kWordData2Offset = 16,
    kWordData2Length = 17,
    kWordEncoding2 = 18,
    kWordBlock2 = 19,
    kWordStride2 = 20,
};

constexpr std::uint32_t kEncodingCompressed = 1;

// Checks the stored header (magic, "CCD-RAW " and major version "02") and
// turns it into host order: kBadFile when it is not a QVR header.  A version
// 02.00 header describes one plain contiguous plane set: its words from byte
// 108 on are not read but synthesised.  The camera identifier is not checked
// here.
Result decodeQvrHeader(const QvrHeader& raw, QvrHeaderInfo* info);

}  // namespace rawdev
