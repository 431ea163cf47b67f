/*
 * Reads the JPEG's offset and length from two big-endian header words and checks them against the
 * file size and, separately, the address space.
 */
#include "JpegPlace.h"

namespace tools {

namespace {

constexpr std::uint32_t kOffsetAt = 84;
constexpr std::uint32_t kLengthAt = 88;

}  // namespace

std::uint32_t readBigEndian32(const unsigned char* b) {
    return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
           (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}

bool readJpegPlace(const unsigned char* header, std::uint64_t fileSize, JpegPlace& place) {
    if (fileSize < kRawHeaderSize) return false;
    place.offset = readBigEndian32(header + kOffsetAt);
    place.length = readBigEndian32(header + kLengthAt);
    // Offset 4294967200 plus length 200 gives 4294967400 here, not the wrapped 104, so any smaller
    // file refuses it.
    return place.offset >= kRawHeaderSize && std::uint64_t{place.offset} + place.length <= fileSize;
}

bool jpegBlockSize(const JpegPlace& place, std::uint64_t largestBlock, std::uint64_t& size) {
    size = std::uint64_t{place.offset} + place.length;
    return size <= largestBlock;
}

}  // namespace tools
