// Where a raw file's embedded Exif JPEG lies, and the block mirelda reads it
// into: the file from its first byte up to the JPEG's end.  The place is two
// big-endian words of the raw file's 108-byte header, offset at byte 84 and
// length at byte 88, counted from the start of the file.
//
// Plain functions of the header's bytes and of sizes, without state: any
// thread.  Every sum is taken in 64 bits, so that neither a place near the
// top of the 32-bit range nor a file past 4 GiB wraps, in either build.
#pragma once

#include <cstdint>

namespace tools {

constexpr std::uint32_t kRawHeaderSize = 108;  // bytes read before the JPEG's place is known

struct JpegPlace {
    std::uint32_t offset = 0;  // from the start of the file
    std::uint32_t length = 0;
};

std::uint32_t readBigEndian32(const unsigned char* bytes);

// The place given by `header` (kRawHeaderSize bytes); false when the file,
// `fileSize` bytes, is shorter than the header or the JPEG does not lie
// inside it after the header.
bool readJpegPlace(const unsigned char* header, std::uint64_t fileSize, JpegPlace& place);

// The block's size, offset + length; false when it passes `largestBlock`,
// the most the address space can hold (SIZE_MAX of the build: under 4 GiB
// in the 32-bit product).
bool jpegBlockSize(const JpegPlace& place, std::uint64_t largestBlock, std::uint64_t& size);

}  // namespace tools
