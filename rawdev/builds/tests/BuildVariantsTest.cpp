// The engine linked with one 4.0 build's configuration: the variant points
// the conversion takes from the build record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BlockLayout.h"
#include "BuildConfig.h"
#include "DevelopExports.h"
#include "ImageInfo.h"
#include "ImageWriter.h"
#include "OutputDrivers.h"
#include "PlaneInfo.h"
#include "QvrBuilder.h"
#include "RawFileRecords.h"
#include "RawFile.h"
#include "OwnFile.h"

#include <bzlib.h>

namespace {

using namespace rawdev;
using namespace buildtest;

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

// The Exif-block words marked for the writers: the custom rendering (word
// 0) and the words at bytes 1044 and 1052; the settings words between them
// stay as they were.
TEST_F(BuildVariants, ExifOutputWords) {
    const std::string name = buildConfig().libraryName;
    for (const std::uint8_t secondSet : {0, 1}) {
        std::vector<std::uint8_t> info(kImageInfoFixedSize, 0xCD);
        info[info::kSecondPlaneSet] = secondSet;
        setExifOutputWords(info.data(), "QUORIVAN Adobe RGB (1998)/48/");
        std::uint32_t w0, w4, w1044, w1052;
        std::memcpy(&w0, &info[info::kExifBlock], 4);
        std::memcpy(&w4, &info[info::kExifBlock + 4], 4);
        EXPECT_EQ(0x80000000u, w0);
        EXPECT_EQ(0xCDCDCDCDu, w4);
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
    ASSERT_EQ(0, RawFile::decompressPlaneData(section.data(), static_cast<std::uint32_t>(section.size()), 4096, &out,
                                              &outSize, false));
    EXPECT_EQ(4096u, outSize);
    EXPECT_EQ(0, std::memcmp(out, plain.data(), plain.size()));
    std::free(out);
}

// The build's own camera's file, one picture stored in every layout, loads the
// same samples; their byte order is the camera's.
TEST_F(BuildVariants, OwnFilesInEveryStorage) {
    const struct {
        const char* name;
        const char* storage;
    } storages[] = {
        {"contiguous", ""},
        {"block word equal to the length", "layout = strided\nblock = 400\nstride = 400\n"},
        {"blocks ending inside rows", "layout = strided\nblock = 100\nstride = 120\n"},
        {"blocks shorter than a row", "layout = strided\nblock = 14\nstride = 32\n"},
        {"compressed", "encoding = bzip2\n"},
        {"compressed in blocks, the last one short", "encoding = bzip2\nlayout = strided\nblock = 37\nstride = 50\n"},
        // The size word only bounds the stream: the rows take the plane's bytes.
        {"compressed, size word far above the plane", "encoding = bzip2\nprefix = 0xFFFFFFF0\n"},
    };
    std::vector<std::uint16_t> first;
    for (const auto& s : storages) {
        SCOPED_TRACE(s.name);
        OwnFile f(std::string(kPicture) + s.storage);
        ASSERT_EQ(kOk, f.open());
        ASSERT_EQ(kOk, f.raw.loadPlaneSet(1));
        EXPECT_EQ(0, f.raw.stream()->tell()) << "rewound";
        const Plane16* plane = f.raw.planeBuffer(1);
        ASSERT_TRUE(plane);
        const bool bigEndian = buildConfig().sampleOrder == SampleOrder::BigEndian;
        EXPECT_EQ(bigEndian ? 1 : 0, plane->isBigEndian());
        // The first sample's bytes as the camera stores them: 0A BC in KV712101's
        // files load as 0x0ABC in the flagged order.
        const auto* b = reinterpret_cast<const std::uint8_t*>(plane->row(0));
        if (bigEndian) {
            EXPECT_EQ(0x0A, b[0]);
            EXPECT_EQ(0xBC, b[1]);
        }
        EXPECT_EQ(0x0ABC, bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]));
        if (first.empty()) first = f.samples(1);
        else EXPECT_EQ(first, f.samples(1));
        // A second load keeps the plane and reads the same.
        ASSERT_EQ(kOk, f.raw.loadPlaneSet(1));
        EXPECT_EQ(first, f.samples(1));
    }
}

// Every failure of the reader is -1, drops the plane and leaves the stream at
// position 0, so that the next call reads from a known place.
TEST_F(BuildVariants, BrokenSectionsAreRefused) {
    const struct {
        const char* name;
        const char* description;
    } cases[] = {
        {"compressed with block size 0", "encoding = bzip2\n[broken]\nblock1 = 0\n"},
        {"compressed stream cut short", "encoding = bzip2\nbzip2 = short\n"},
        {"compressed stream corrupt", "encoding = bzip2\nbzip2 = corrupt\n"},
        {"size word smaller than the data", "encoding = bzip2\nprefix = 100\n"},
        {"decompressed data shorter than the plane", "encoding = bzip2\ntag 0x100 = u16 12 20\n"},
        {"stored section shorter than the plane", "tag 0x100 = u16 12 20\n"},
        {"blocked section shorter than the plane", "layout = strided\nblock = 100\nstride = 120\ntag 0x100 = u16 12 20\n"},
        {"unknown compressed flag", "[broken]\nencoding1 = 2\n"},
        {"section past the end of the file", "[broken]\ndata1_offset = 0x7FFFFF00\n"},
        {"section offset beyond 2 GiB", "[broken]\ndata1_offset = 0xFFFFFF00\n"},
        {"block stride past the end of the file", "layout = strided\nblock = 100\nstride = 120\n[broken]\nstride1 = 0x10000000\n"},
        {"block start beyond 4 GiB", "layout = strided\nblock = 100\nstride = 120\n[broken]\nstride1 = 0xFFFFFF00\n"},
        {"compressed block stride past the end", "encoding = bzip2\nlayout = strided\nblock = 37\nstride = 50\n[broken]\nstride1 = 0x7FFFFFF0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnFile f(std::string(kPicture) + c.description);
        ASSERT_EQ(kOk, f.open());
        EXPECT_EQ(kFailure, f.raw.loadPlaneSet(1));
        EXPECT_EQ(nullptr, f.raw.planeBuffer(1)) << "no plane after a failure";
        EXPECT_EQ(0, f.raw.stream()->tell());
        QvrHeaderInfo header{};
        EXPECT_EQ(kOk, f.raw.getHeaderInfo(&header)) << "the file stays usable";
    }
}

// A file shorter than its header says: the first short read fails the load,
// the next call starts at position 0; the embedded JPEG is -1 too.
TEST_F(BuildVariants, TruncatedFile) {
    OwnFile whole(kPicture);
    const auto word = [&](unsigned i) {
        const std::uint8_t* p = whole.bytes.data() + 64 + 4 * i;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    const std::size_t start = word(9), end = start + word(10);
    ASSERT_EQ(400u, word(10));
    ASSERT_LE(end, whole.bytes.size());
    for (const std::size_t cut : {end - 1, start + 200, start + 1}) {
        SCOPED_TRACE(cut);
        OwnFile f(std::vector<std::uint8_t>(whole.bytes.begin(), whole.bytes.begin() + cut));
        ASSERT_EQ(kOk, f.open());
        EXPECT_EQ(kFailure, f.raw.loadPlaneSet(1));
        EXPECT_EQ(0, f.raw.stream()->tell());
        EXPECT_EQ(nullptr, f.raw.planeBuffer(1));
    }

    OwnFile f(std::string(kPicture) + "[broken]\njpeg_length = 0x100000\n");
    ASSERT_EQ(kOk, f.open());
    std::vector<std::uint8_t> jpeg(0x100000);
    EXPECT_EQ(kFailure, f.raw.readJpegBlock(jpeg.data())) << "-1, not the engine's -15";
    EXPECT_EQ(0, f.raw.stream()->tell());
    OwnFile good(kPicture);
    ASSERT_EQ(kOk, good.open());
    EXPECT_EQ(kOk, good.raw.readJpegBlock(jpeg.data()));
    EXPECT_EQ(0xFF, jpeg[0]);
    EXPECT_EQ(0xD8, jpeg[1]);
}

// The header is read by the raw file itself, not through a derived reader.
TEST_F(BuildVariants, HeaderReadDirectly) {
    struct Counting : RawFile {
        int calls = 0;
        Result readHeader() override {
            ++calls;
            return RawFile::readHeader();
        }
    };
    std::vector<std::uint8_t> bytes = OwnFile(kPicture).bytes;
    const QvrHandle h{kQvrSourceMemory, static_cast<std::int32_t>(bytes.size()), nullptr};
    Counting raw;
    ASSERT_EQ(kOk, raw.open(bytes.data(), &h, kOpenRead));
    QvrHeaderInfo header{};
    QvrRawInfo info{};
    EXPECT_EQ(kOk, raw.readTagDirectory(1));
    EXPECT_EQ(kOk, raw.getHeaderInfo(&header));
    EXPECT_EQ(kOk, raw.getRawInfo(&info));
    EXPECT_EQ(0, raw.calls);
}

// The regions of the build's block: every offset the build table and the
// camera's own description give, against where the region follows from the
// placed region before it in the engine's order with the build's sizes.
// Where the two differ the description holds; the difference is listed.
TEST_F(BuildVariants, BlockLayoutAgainstTheDescribedOffsets) {
    const BuildConfig& c = buildConfig();
    const std::string name = c.libraryName;
    struct Described {
        const char* build;
        Region region;
        std::int32_t extra;     // the described item's offset inside the region
        std::uint32_t offset;   // as described
        std::int32_t misfit;    // described - following
    };
    const Described described[] = {
        // Code-table records: word 32 of the light-source entries.
        {"RD0ADED1", Region::LightSources, 132, 1612, 0},
        {"RD0ADDA5", Region::LightSources, 132, 1328, 0},
        {"RD0ADED2", Region::LightSources, 132, 1472, 0},
        {"RD0ADF35", Region::LightSources, 132, 1472, 0},
        // Stage 3's three entries, 776 bytes after the step tables.
        {"RD0ADDA5", Region::Stage3, 2, 18760, 0},
        {"RD0ADDA5", Region::Stage3, 10, 18768, 0},
        {"RD0ADDA5", Region::Stage3, 30, 18788, 0},
        // Regions the table places, from the placed region before them.
        {"RD0ADED1", Region::Demosaic, 0, 37888, 0},
        {"RD0ADDA5", Region::Demosaic, 0, 18808, 0},
        {"RD0ADED2", Region::Demosaic, 0, 37748, 0},
        {"RD0ADF35", Region::Demosaic, 0, 48484, 0},
        {"RD0ADED1", Region::AltDemosaicFlag, 0, 39780, 0},
        // RD0ADDA5 has no room for the engine's camera table (4 + 9 x 52 bytes).
        {"RD0ADDA5", Region::AltDemosaicFlag, 0, 20828, -472},
        {"RD0ADED1", Region::JpegQuality, 0, 42180, 0},
        {"RD0ADDA5", Region::JpegQuality, 0, 26444, 0},
        // Without the alternative demosaic the JPEG quality entries lie 16 bytes lower.
        {"RD0ADED2", Region::JpegQuality, 0, 39624, -16},
        // Two demosaic entries need no padding after them (three and seven
        // do); two 532-byte records; 36-byte keyed records (9 x 16 bytes
        // less) and no alternative demosaic before the JPEG quality entries.
        {"RD0ADF35", Region::DynamicRangeEntries, 0, 49932, 0},
        {"RD0ADF35", Region::CameraTable, 0, 51004, 0},
        {"RD0ADF35", Region::JpegQuality, 0, 51316, -160},
    };
    unsigned checked = 0;
    for (const Described& d : described) {
        if (name != d.build) continue;
        SCOPED_TRACE(static_cast<int>(d.region));
        ++checked;
        const std::int64_t following = std::int64_t(followingOffset(c, d.region)) + d.extra;
        EXPECT_EQ(d.misfit, std::int64_t(d.offset) - following);
        // The build reads where the description says.
        if (placedRegion(c, d.region)) {
            EXPECT_EQ(d.offset, regionOffset(c, d.region) + d.extra);
        }
    }
    EXPECT_LT(0u, checked);

    // Regions in the engine's order never run backwards, and every region
    // the build reads lies inside its block.
    for (unsigned i = 1; i < static_cast<unsigned>(Region::Count); ++i) {
        const Region r = static_cast<Region>(i);
        if (!placedRegion(c, r)) {
            EXPECT_LE(regionOffset(c, static_cast<Region>(i - 1)), regionOffset(c, r)) << i;
        }
        EXPECT_LT(regionOffset(c, r), c.paramBlockSize) << i;
    }
    EXPECT_EQ(regionOffset(Region::Figures), regionOffset(c, Region::Figures));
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
