// Faults the fuzz targets of the native sanitizer build found in the format
// layer, each with the smallest input that shows it.  Leaks and out-of-bounds
// accesses are reported by the sanitizers in the native run; the checks here
// hold in both runs.
#include <gtest/gtest.h>

#include <vector>

#include "TagDirectory.h"

using namespace rawdev;

namespace {

// A directory whose entries were all dropped (type 0) still held its entry
// array; reading another directory into the same object leaked it.
TEST(FuzzFindings, DirectoryReadAgainAfterAllEntriesWereDropped) {
    const std::vector<unsigned char> bytes = {
        'I', 'I', 42, 0, 8, 0, 0, 0,
        1, 0, 0x0F, 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // at 8: one entry of type 0
        1, 0, 0x10, 0x01, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0,   // at 26: SHORT 0x110 = 7
    };
    MemoryStream mem;
    mem.attach(const_cast<unsigned char*>(bytes.data()), std::uint32_t(bytes.size()));
    TiffStream tiff(&mem);
    ASSERT_EQ(kStatusOk, tiff.readHeader());
    TagDirectory d(&tiff);
    ASSERT_EQ(kStatusOk, d.read(8));
    EXPECT_EQ(0, d.count());
    ASSERT_EQ(kStatusOk, d.read(26));
    ASSERT_EQ(1, d.count());
    std::uint16_t v[2] = {};
    EXPECT_EQ(kStatusOk, d.getValue(0x110, v));
    EXPECT_EQ(7, v[0]);
    mem.detach();
}

}  // namespace
