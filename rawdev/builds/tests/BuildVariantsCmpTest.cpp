// The engine linked with one 4.0 build's configuration reads the files that
// the compression library writes for the build's camera.
#include <gtest/gtest.h>

#include <string>

#include "CmpSupport.h"
#include "OwnFile.h"

namespace {

using namespace buildtest;

// The compression library's file of each layout loads the samples of its
// source.  KV712101's source holds the seven records that the compression
// library writes for that camera, with the values it gives them.
TEST(BuildVariantsCmp, CompressedByTheCompressionLibrary) {
    const std::string camera = buildConfig().cameraId;
    const std::string class1 =
        camera != "KV712101" ? ""
                             : "tag 0x0122 = u16 0 0 0 0\n"
                               "tag 0x9300 = u16 1 45 1 1 fill 24 0\n"
                               "tag 0x9500 = u32 0\n"
                               "tag 0x9510 = u16 0 0 0 0 0 0 0 0 1 0 0 0 0 0\n"
                               "tag 0x9520 = u16 0 0 0 0 0 0 0 0 1 0 0 0 0 0\n"
                               "tag 0x9521 = fill 28 0 u16 1 1 0 1 fill 20 0\n"
                               "tag 0x9530 = u16 0 0 0 0 0 0 1 1 fill 24 0\n";
    cmptest::CmpLibrary cmp;
    ASSERT_TRUE(cmp.complete());
    testkit::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(0, cmp.init(0));
    const bool littleEndian = buildConfig().prefixOrder == PrefixOrder::LittleEndian;
    for (const char* storage : {"", "layout = strided\nblock = 100\nstride = 120\n", "encoding = bzip2\n"}) {
        SCOPED_TRACE(storage);
        OwnFile source(std::string(kPicture) + class1 + storage);
        ASSERT_EQ(kOk, source.open());
        ASSERT_EQ(kOk, source.raw.loadPlaneSet(1));
        const cmptest::Compression c = cmptest::compressBytes(cmp, dir, source.bytes);
        ASSERT_EQ(0, c.result);
        ASSERT_FALSE(c.out.empty());
        ASSERT_EQ(1u, cmptest::word(c.out, 11)) << "compressed";
        const std::uint32_t at = cmptest::word(c.out, 9);
        EXPECT_EQ(400u, littleEndian ? cmptest::le32(c.out, at) : cmptest::be32(c.out, at)) << "size word";
        OwnFile compressed(c.out);
        ASSERT_EQ(kOk, compressed.open());
        ASSERT_EQ(kOk, compressed.raw.loadPlaneSet(1));
        EXPECT_EQ(source.samples(1), compressed.samples(1));
        EXPECT_EQ(source.raw.planeBuffer(1)->isBigEndian(), compressed.raw.planeBuffer(1)->isBigEndian());
    }
    cmp.exit();
}

}  // namespace
