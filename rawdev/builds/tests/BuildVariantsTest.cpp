// The engine linked with one 4.0 build's configuration: the variant points
// the conversion takes from the build record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "DevelopExports.h"
#include "ImageInfo.h"
#include "ImageWriter.h"
#include "OutputDrivers.h"
#include "PlaneInfo.h"
#include "QvrBuilder.h"
#include "RawFileRecords.h"
#include "RawFile.h"

#include <bzlib.h>

namespace {

using namespace rawdev;

std::uint64_t gTotal = 0, gAvailable = 0;
PhysicalMemory fakeMemory() { return {gTotal, gAvailable}; }

class BuildVariants : public ::testing::Test {
protected:
    void TearDown() override { setPhysicalMemoryProbe(nullptr); }
};

TEST_F(BuildVariants, BandedOnSmallMachinesWhateverTheImage) {
    ASSERT_EQ(Release::V40, buildConfig().developExports);
    setPhysicalMemoryProbe(fakeMemory);
    std::vector<std::uint8_t> block(buildConfig().paramBlockSize, 0);
    DevelopRecord record{};
    const struct {
        std::uint64_t total, available;
        std::uint32_t width, height;
        std::uint8_t banded;
    } cases[] = {
        {kSmallMachineMemory, kSmallMachineMemory, 16, 16, 1},          // exactly 200 MiB
        {kSmallMachineMemory - 1, kSmallMachineMemory, 16, 16, 1},
        {kSmallMachineMemory + 1, 0, 6000, 4000, 0},                    // more: never, however large
        {std::uint64_t(4) << 30, 1 << 20, 6000, 4000, 0},
    };
    for (const auto& c : cases) {
        gTotal = c.total;
        gAvailable = c.available;
        record.size.width = c.width;
        record.size.height = c.height;
        EXPECT_EQ(c.banded, chooseBandMode(block.data(), record)) << c.total;
    }
}

// The Exif-block words at bytes 1044 and 1052 marked for the writers.
TEST_F(BuildVariants, ExifOutputWords) {
    const std::string name = buildConfig().libraryName;
    for (const std::uint8_t secondSet : {0, 1}) {
        std::vector<std::uint8_t> info(kImageInfoFixedSize, 0xCD);
        info[info::kSecondPlaneSet] = secondSet;
        setExifOutputWords(info.data(), "QUORIVAN Adobe RGB (1998)/48/");
        std::uint32_t w1044, w1052;
        std::memcpy(&w1044, &info[info::kExifBlock + exifinfo::kMaker1210], 4);
        std::memcpy(&w1052, &info[info::kExifBlock + exifinfo::kMaker1400], 4);
        if (name == "RD0ADDA5") {
            EXPECT_EQ(0u, w1044);
            EXPECT_EQ(0u, w1052);
        } else if (name == "RD0ADF35") {
            EXPECT_EQ(0x80000030u, w1044);
            EXPECT_EQ(secondSet ? 0x80000003u : 0x80000001u, w1052);
        } else {
            EXPECT_EQ(0x80000030u, w1044);
            EXPECT_EQ(0u, w1052);
        }
    }
}

// The size word in front of a compressed CFA section: little-endian for the
// cameras whose files the compression library writes that way.
TEST_F(BuildVariants, LengthPrefixOfCompressedSections) {
    const std::string name = buildConfig().libraryName;
    const bool littleEndian = name == "RD0ADED2" || name == "RD0ADF35";
    RawFile file;
    EXPECT_EQ(!littleEndian, file.bigEndianPrefix());

    std::vector<std::uint8_t> plain(4096);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 13);
    std::vector<char> packed(8192);
    unsigned int packedSize = static_cast<unsigned int>(packed.size());
    ASSERT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, reinterpret_cast<char*>(plain.data()),
                                              static_cast<unsigned int>(plain.size()), 9, 0, 0));
    std::vector<std::uint8_t> section = {0x00, 0x10, 0x00, 0x00};  // 4,096 little-endian
    section.insert(section.end(), packed.begin(), packed.begin() + packedSize);
    std::uint8_t* out = nullptr;
    std::uint32_t outSize = 0;
    ASSERT_EQ(0, RawFile::decompressPlaneData(section.data(), static_cast<std::uint32_t>(section.size()), &out,
                                              &outSize, false));
    EXPECT_EQ(4096u, outSize);
    EXPECT_EQ(0, std::memcmp(out, plain.data(), plain.size()));
    std::free(out);
}

// The build's own camera's file, one picture stored in three ways, loads the
// same samples; their byte order is the camera's.
TEST_F(BuildVariants, OwnFilesInEveryStorage) {
    const std::string profile = std::string("profile = ") + buildConfig().cameraId + "\n";
    std::vector<std::uint16_t> first;
    for (const char* storage : {"", "layout = strided\nblock = 100\nstride = 120\n", "encoding = bzip2\n"}) {
        SCOPED_TRACE(storage);
        std::vector<std::uint8_t> bytes = testkit::QvrBuilder::fromDescription(
            profile + "[planeset 1]\nwidth = 20\nheight = 10\nsamples = values 0x0ABC 0x0123\n" + storage).bytes();
        const QvrHandle h{kQvrSourceMemory, static_cast<std::int32_t>(bytes.size()), nullptr};
        RawFile raw;
        ASSERT_EQ(kOk, raw.open(bytes.data(), &h, kOpenRead));
        ASSERT_EQ(kOk, raw.loadPlaneSet(1));
        const Plane16* plane = raw.planeBuffer(1);
        ASSERT_TRUE(plane);
        const bool bigEndian = buildConfig().sampleOrder == SampleOrder::BigEndian;
        EXPECT_EQ(bigEndian ? 1 : 0, plane->isBigEndian());
        // The first sample as stored, read in the flagged order.
        const auto* b = reinterpret_cast<const std::uint8_t*>(plane->row(0));
        EXPECT_EQ(0x0ABC, bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]));
        std::vector<std::uint16_t> samples;
        for (std::uint32_t y = 0; y < plane->height(); ++y)
            samples.insert(samples.end(), plane->row(y), plane->row(y) + plane->width());
        if (first.empty()) first = samples;
        else EXPECT_EQ(first, samples);
    }
}

TEST_F(BuildVariants, FourPatternTagValues) {
    if (buildConfig().patternTag != PatternTag::FourPatterns) GTEST_SKIP() << "the engine's pattern codes";
    const struct {
        std::uint8_t bytes[4];
        int type;  // -1: refused
    } cases[] = {
        {{0x00, 0x01, 0x02, 0x01}, 0}, {{0x01, 0x02, 0x01, 0x00}, 1}, {{0x02, 0x01, 0x00, 0x01}, 2},
        {{0x01, 0x00, 0x01, 0x02}, 3}, {{0x80, 0x81, 0x82, 0x83}, -1}, {{0x01, 0x00, 0x02, 0x01}, -1},
    };
    for (const auto& c : cases) {
        PlaneInfo info;
        info.clear();
        std::uint8_t data[kCfaTagDataMax] = {};
        std::memcpy(data, c.bytes, 4);
        const Result r = decodeFourPatternTag(info, data);
        if (c.type < 0) {
            EXPECT_EQ(kFailure, r);
            EXPECT_EQ(0, info.bytes[planeinfo::kHasPattern]);
        } else {
            EXPECT_EQ(kOk, r);
            EXPECT_EQ(c.type, info.u16(planeinfo::kPattern));
            EXPECT_EQ(1, info.bytes[planeinfo::kHasPattern]);
        }
    }
}

}  // namespace
