// The embedded JPEG's place in a raw file's header and the block that holds
// the file up to the JPEG's end, in both address widths: the product's
// 32-bit one, where a place past 4 GiB must be refused rather than wrap, and
// the 64-bit one of the other builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "JpegPlace.h"

namespace {

constexpr std::uint64_t k32BitSpace = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t k64BitSpace = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A raw file's 108-byte header whose JPEG lies at `offset` for `length`
// bytes: both big-endian, at bytes 84 and 88.
std::vector<unsigned char> header(std::uint32_t offset, std::uint32_t length) {
    std::vector<unsigned char> b(108, 0);
    for (int i = 0; i < 4; ++i) {
        b[84 + i] = static_cast<unsigned char>(offset >> (24 - 8 * i));
        b[88 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    }
    return b;
}

TEST(JpegPlace, LiesInsideTheFileAfterItsHeader) {
    struct Case {
        std::uint32_t offset, length;
        std::uint64_t fileSize;
        bool inside;
    } cases[] = {
        {108, 100, 208, true},
        {108, 0, 108, true},
        {108, 101, 208, false},                  // runs past the end
        {100, 8, 208, false},                    // inside the header
        {0xFFFFFFF0u, 0x20, 208, false},         // wraps in 32 bits
        {0xFFFFFFF0u, 0x20, 5 * kGiB, true},     // a file past 4 GiB
        {0xFFFFFFFFu, 0xFFFFFFFFu, 8 * kGiB - 2, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 8 * kGiB - 3, false},
        {108, 0, 107, false},                    // shorter than its header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << " + " << c.length << " in " << c.fileSize);
        tools::JpegPlace place;
        EXPECT_EQ(c.inside, tools::readJpegPlace(header(c.offset, c.length).data(), c.fileSize, place));
        if (c.inside) {
            EXPECT_EQ(c.offset, place.offset);
            EXPECT_EQ(c.length, place.length);
        }
    }
}

TEST(JpegPlace, BlockPastTheAddressSpaceIsRefusedNotWrapped) {
    struct Case {
        std::uint32_t offset, length;
        std::uint64_t size;
        bool fits32;
    } cases[] = {
        {108, 100, 208, true},
        {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, true},
        {0x80000000u, 0x80000000u, 4 * kGiB, false},
        {0xFFFFFFF0u, 0x20, 4 * kGiB + 0x10, false},  // wrapped, the block would be 16 bytes
        {0xFFFFFFFFu, 0xFFFFFFFFu, 8 * kGiB - 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << " + " << c.length);
        tools::JpegPlace place;
        place.offset = c.offset;
        place.length = c.length;
        std::uint64_t size = 0;
        EXPECT_EQ(c.fits32, tools::jpegBlockSize(place, k32BitSpace, size));
        EXPECT_EQ(c.size, size);
        EXPECT_TRUE(tools::jpegBlockSize(place, k64BitSpace, size));
        EXPECT_EQ(c.size, size);
    }
}

}  // namespace
