// The output descriptor: the client's 292-byte record of one output file,
// passed to the develop-and-write exports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rawdev {

struct OutputDescriptor {
    const char* path;          // 0: output path
    char software[256];        // 4: Software text of the Exif block, NUL-terminated
    std::uint32_t xDenominator;  // 260: X resolution = numerator / denominator
    std::uint32_t xNumerator;    // 264
    std::uint32_t yDenominator;  // 268
    std::uint32_t yNumerator;    // 272
    std::uint32_t reserved276;   // 276: zero
    std::uint32_t reserved280;   // 280: zero
    std::uint32_t format;        // 284: format word (below)
    std::uint32_t reserved288;   // 288: zero; KVQvrMantaray refuses another value
};

// The format word: bits 0-27 the format code, bits 28-29 zero, bit 30 (JPEG)
// no profile even with bit 31, bit 31 embed the kept output profile.
namespace output {
constexpr std::uint32_t kCodeMask = 0x0FFFFFFFu;
constexpr std::uint32_t kReservedBits = 0x30000000u;
constexpr std::uint32_t kNoJpegProfile = 0x40000000u;
constexpr std::uint32_t kEmbedProfile = 0x80000000u;
enum Code : std::uint32_t {
    kTiff8 = 0,
    kTiff16 = 1,
    kJpegFine = 2,
    kJpegNormal = 3,
    kJpegBasic = 4,
};
}  // namespace output

static_assert(sizeof(void*) != 4 || sizeof(OutputDescriptor) == 292, "OutputDescriptor is 292 bytes");
static_assert(offsetof(OutputDescriptor, software) == sizeof(void*), "software text at byte 4");
static_assert(sizeof(void*) != 4 || offsetof(OutputDescriptor, xDenominator) == 260, "resolution at 260");
static_assert(sizeof(void*) != 4 || offsetof(OutputDescriptor, format) == 284, "format word at 284");

}  // namespace rawdev
