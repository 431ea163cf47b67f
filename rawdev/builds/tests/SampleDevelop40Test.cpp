// A 4.0 build develops its camera's develop sample through the exports, as a
// converter calls them: the raw samples read with KVQvrSasamuro, then
// KVQvrBarracuda to a 16-bit TIFF and a JPEG (on the normal and the banded
// path), KVQvrHammerhead to display bitmaps, KVQvrMantaray in one call.  The
// sample's file holds a second plane set, which these builds leave alone: a
// stripe comes out at its imported value.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "AltDemosaicStage.h"
#include "BlockLayout.h"
#include "BuildConfig.h"
#include "CmpSupport.h"
#include "DevelopExports.h"
#include "DevelopSample.h"
#include "ImageInfo.h"
#include "LibraryState.h"
#include "OutputDescriptor.h"
#include "RawDevApi.h"
#include "RawFileHandle.h"
#include "ScratchDir.h"
#include "SampleOutputs.h"

namespace {

using namespace rawdev;
using namespace sampleout;

std::int16_t __cdecl quietProgress(std::int32_t) { return 0; }

std::uint64_t gTotal = 0;
PhysicalMemory fakeMemory() { return {gTotal, gTotal}; }

class SampleDevelop40 : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    devsample::SampleOptions o;
    Bytes raw, block, info, samples;
    QvrHandle handle{};
    DevelopRecord record{};
    LibraryState saved = libraryState();
    OutputDescriptor d{};
    std::string path;
    long altDemosaics = AltDemosaicStage::constructions();

    void SetUp() override {
        o.build = buildConfig().libraryName;
        // A turned picture's stripes are bands as tall as a stripe's raw columns.
        if (devsample::layoutOf(o).turned()) o.width = 256;
        testkit::QvrSpec spec = devsample::rawSpec(o);
        spec.jpeg.cameraExif = true;
        raw = testkit::QvrBuilder(spec).bytes();
        block = devsample::developBlock(o).bytes;
        LibraryState& s = libraryState();
        s.outputProfile = nullptr;
        s.initialised = 1;
        s.informationOnly = 0;
        setSpec("QUORIVAN Adobe RGB (1998)/48/");
        s.blockSize = static_cast<std::uint32_t>(block.size());
        handle.kind = kQvrSourceMemory;
        handle.size = static_cast<std::int32_t>(raw.size());
        ASSERT_EQ(kOk, openRawFile(raw.data(), &handle));
        const std::uint32_t room = 1 << 16;
        info.assign(kImageInfoFixedSize + room, 0);
        ASSERT_EQ(kOk, fillImageInfo(&handle, info.data(), true, room));
        ASSERT_EQ(1, info[info::kSecondPlaneSet]);  // the file announces a second plane set
        const std::vector<std::int32_t> words = devsample::developSize(o);
        std::memcpy(&record.size, words.data(), sizeof record.size);
        std::uint32_t bytes = 0;
        ASSERT_EQ(kOk, sampleBufferBytes(record.size, 2, &bytes));
        samples.assign(bytes, 0);
        ASSERT_EQ(0, KVQvrSasamuro(&handle, block.data(), info.data(), samples.data()));
        path = dir.file("OUT.BIN");
        d.path = path.c_str();
        std::strcpy(d.software, "test");
        d.xNumerator = d.yNumerator = 72;
        d.xDenominator = d.yDenominator = 1;
    }
    void TearDown() override {
        // A build without the alternative demosaic never makes one, on any path.
        if (buildConfig().altDemosaicEntries == 0) {
            EXPECT_EQ(altDemosaics, AltDemosaicStage::constructions());
        }
        if (handle.object) closeRawFile(&handle);
        setPhysicalMemoryProbe(nullptr);
        dropOutputProfile();
        libraryState() = saved;
    }
    void setSpec(const char* spec) {
        std::memset(libraryState().outputSpec, 0, kOutputSpecSize);
        std::strncpy(libraryState().outputSpec, spec, kOutputSpecSize - 1);
    }
    std::int16_t barracuda(std::uint32_t format) {
        d.format = format;
        return KVQvrBarracuda(samples.data(), block.data(), info.data(), &record, &d, quietProgress);
    }
    std::uint32_t exifWord(std::uint32_t at) const { return le(info, info::kExifBlock + at, 4); }
};

// The build that merges its second plane set through the dynamic range.
bool merges() { return buildConfig().dynamicRangeRecords != 0; }

// The Exif-block words a conversion leaves for `bits` output bits.
std::uint32_t expected1044(std::uint32_t bits) {
    return buildConfig().exifMarks == ExifMarks::None ? 0 : 0x80000000u | bits;
}
std::uint32_t expected1052() { return buildConfig().exifMarks == ExifMarks::Engine ? 0x80000003u : 0; }

TEST_F(SampleDevelop40, BarracudaWritesThePlaneSetOneStripes) {
    const struct {
        std::uint64_t memory;
        const char* path;
    } paths[] = {{kSmallMachineMemory, "banded"}, {kSmallMachineMemory + 1, "normal"}};
    setPhysicalMemoryProbe(fakeMemory);
    for (const auto& m : paths) {
        SCOPED_TRACE(m.path);
        gTotal = m.memory;
        setSpec("QUORIVAN Adobe RGB (1998)/48/");
        ASSERT_EQ(0, barracuda(1));
        expectStripes(readTiff16(readAll(path)), o, 16, 1, merges());
        EXPECT_EQ(expected1044(48), exifWord(1044));
        EXPECT_EQ(expected1052(), exifWord(1052));

        setSpec("sRGB IEC61966-2.1/0/");
        ASSERT_EQ(0, barracuda(2));
        const Bytes jpeg = readAll(path);
        expectStripes(readJpeg(jpeg), o, 8, 3, merges());
        const std::set<std::uint32_t> tags = makerNoteTags(jpeg);
        for (std::uint32_t tag : {0x1000u, 0x1001u, 0x1002u, 0x1003u, 0x1004u, 0x1005u})
            EXPECT_EQ(1u, tags.count(tag)) << std::hex << tag;
        EXPECT_EQ(buildConfig().makerNote1210 ? 1u : 0u, tags.count(0x1210));
        EXPECT_EQ(buildConfig().makerNote1400 ? 1u : 0u, tags.count(0x1400));
        EXPECT_EQ(expected1044(0), exifWord(1044));
        EXPECT_EQ(expected1052(), exifWord(1052));
    }
}

// The 4.0 builds keep the settings tags the camera wrote: a conversion takes
// no settings words from the development record and the block's maker-note
// tables, and leaves them as the image information holds them (clear after
// KVQvrGurukun, so that the writers keep the embedded JPEG's tags); after the
// development it marks the custom rendering and the output words.
TEST_F(SampleDevelop40, BarracudaMarksOnlyTheRenderingAndOutputWords) {
    const std::uint32_t settings[] = {4, 8, 12, 16, 20, 24, 1024, 1028, 1032, 1036, 1040};
    for (std::uint32_t at : settings) EXPECT_EQ(0u, exifWord(at)) << at;
    // A word the client set is left too.
    const std::uint32_t whiteBalance = 0x80000001u;
    std::memcpy(&info[info::kExifBlock + 4], &whiteBalance, 4);
    setSpec("sRGB IEC61966-2.1/0/");
    ASSERT_EQ(0, barracuda(2));
    EXPECT_EQ(0x80000000u, exifWord(0));
    EXPECT_EQ(whiteBalance, exifWord(4));
    for (std::uint32_t at : settings) {
        if (at == 4) continue;
        EXPECT_EQ(0u, exifWord(at)) << at;
    }
    EXPECT_EQ(expected1044(0), exifWord(1044));
    EXPECT_EQ(expected1052(), exifWord(1052));
}

// The lists the full converter reads from the block before its first preview:
// each holds entries, and no list lies over another (the output sizes are
// the sample's own size and its half).
TEST_F(SampleDevelop40, EveryOptionListTheConverterReadsHoldsItsEntries) {
    const struct {
        const char* name;
        std::int16_t (*count)(const void*, std::int32_t*);
        std::int16_t (*read)(const void*, void*, std::uint16_t*);
        std::uint32_t entryBytes;
    } lists[] = {
        {"output sizes", KVQvrSarasa, KVQvrSarasaHaze, 8},   {"tone curves", KVQvrKoban, KVQvrKobanHaze, 36},
        {"light sources", KVQvrKani, KVQvrKaniHaze, 144},    {"colour temperatures", KVQvrSuji, KVQvrSujiHaze, 12},
        {"sensitization", KVQvrSabi, KVQvrSabiHaze, 32},     {"sharpness", KVQvrGarasu, KVQvrGarasuHaze, 36},
        {"colour modes", KVQvrKasuri, KVQvrKasuriHaze, 36},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        std::int32_t n = -1;
        ASSERT_EQ(0, l.count(block.data(), &n));
        ASSERT_GT(n, 0);
        Bytes entries(static_cast<std::size_t>(n) * l.entryBytes);
        std::uint16_t current = 0xFFFF;
        ASSERT_EQ(0, l.read(block.data(), entries.data(), &current));
        EXPECT_LT(current, n);
        if (l.count == KVQvrSarasa) {
            ASSERT_EQ(2, n);
            EXPECT_EQ(static_cast<std::uint32_t>(record.size.outputWidth), le(entries, 0, 4));
            EXPECT_EQ(static_cast<std::uint32_t>(record.size.outputWidth / 2), le(entries, 8, 4));
        }
    }
    std::int32_t sizes = 0;
    ASSERT_EQ(0, KVQvrKuroyuri(block.data(), &sizes));
    EXPECT_EQ(2, sizes);
}

TEST_F(SampleDevelop40, AWidthThatIsNoPresetIsRefusedBeforeTheFile) {
    record.size.outputWidth -= 4;
    EXPECT_EQ(-8, barracuda(1));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

TEST_F(SampleDevelop40, DisplayBitmapsShowTheStripes) {
    const DevelopSize& s = record.size;
    Bytes bitmap1(40 + std::size_t(s.cropWidth) * s.cropHeight * 3 + 4 * s.cropHeight);
    Bytes bitmap2(40 + std::size_t(s.outputWidth) * s.outputHeight * 3 + 4 * s.outputHeight);
    GreyReference grey{};
    ASSERT_EQ(0, KVQvrHammerhead(samples.data(), block.data(), info.data(), &record, &grey, bitmap1.data(),
                                 bitmap2.data(), quietProgress));
    // Bottom-up B, G, R rows of the output size.
    Picture p;
    p.width = s.outputWidth, p.height = s.outputHeight;
    const std::size_t stride = (std::size_t(p.width) * 3 + 3) & ~std::size_t(3);
    p.samples.resize(std::size_t(p.width) * p.height * 3);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                p.samples[(y * p.width + x) * 3 + c] = bitmap2[40 + (p.height - 1 - y) * stride + 3 * x + (2 - c)];
    expectStripes(p, o, 8, 1, merges());
}

TEST_F(SampleDevelop40, MantarayConvertsTheFileInOneCall) {
    setSpec("QUORIVAN Adobe RGB (1998)/48/");
    d.format = 1;
    ASSERT_EQ(0, KVQvrMantaray(&handle, block.data(), &d, quietProgress));
    expectStripes(readTiff16(readAll(path)), o, 16, 1, merges());
}

TEST_F(SampleDevelop40, AkakukuriStartsFromTheCallersRecord) {
    // The caller's record differs from the by-value one in a word the cut
    // does not compute, and in the region's place (words 27-30), which the
    // cut moves on from the caller's values.
    DevelopSize caller = record.size;
    caller.words15to26[11] = 0x12340000;
    caller.regionShiftX = 1000;
    caller.regionShiftY = 2000;
    caller.regionX = 3000;
    caller.regionY = 4000;
    const std::uint32_t x = 6, y = 4;
    Bytes out(samples.size());
    ASSERT_EQ(0, KVQvrAkakukuri(block.data(), info.data(), record.size, samples.data(), &caller, out.data(), x, y,
                                record.size.width / 2, record.size.height / 2));
    EXPECT_EQ(0x1234u, caller.words15to26[11] >> 16);
    const std::int32_t m = (x + record.size.cropLeft) % 4, p = (y + record.size.cropTop) / 2 % 2;
    EXPECT_EQ(1000 - m, caller.regionShiftX);
    EXPECT_EQ(2000 - p, caller.regionShiftY);
    EXPECT_EQ(3000 + std::int32_t(x), caller.regionX);
    EXPECT_EQ(4000 + std::int32_t(y), caller.regionY);
}

// The camera's file compressed by the compression library reads the same raw
// samples and develops to the same pixels as its source.
TEST_F(SampleDevelop40, ACompressedFileDevelopsToTheSamePixels) {
    testkit::QvrSpec spec = devsample::rawSpec(o);
    spec.jpeg.cameraExif = true;
    if (std::string(buildConfig().cameraId) == "KV712101") devsample::addClass1Records(spec);
    // A file with a compressed section is copied as it is.
    for (testkit::QvrPlaneSetSpec& p : spec.planeSets) p.compressed = false;
    const Bytes source = testkit::QvrBuilder(spec).bytes();
    cmptest::CmpLibrary cmp;
    ASSERT_TRUE(cmp.complete());
    ASSERT_EQ(0, cmp.init(0));
    const cmptest::Compression c = cmptest::compressBytes(cmp, dir, source);
    cmp.exit();
    ASSERT_EQ(0, c.result);
    ASSERT_EQ(1u, cmptest::word(c.out, 11)) << "plane set 1 compressed";

    setSpec("QUORIVAN Adobe RGB (1998)/48/");
    std::vector<Bytes> buffers, pictures;
    for (const Bytes* file : {&source, &c.out}) {
        Bytes bytes = *file;
        QvrHandle h{};
        h.kind = kQvrSourceMemory;
        h.size = static_cast<std::int32_t>(bytes.size());
        ASSERT_EQ(kOk, openRawFile(bytes.data(), &h));
        Bytes fileInfo(info.size(), 0), buffer(samples.size(), 0);
        const std::int16_t read = fillImageInfo(&h, fileInfo.data(), true, std::uint32_t(info.size() - kImageInfoFixedSize));
        const std::int16_t sasamuro = read == 0 ? KVQvrSasamuro(&h, block.data(), fileInfo.data(), buffer.data()) : read;
        closeRawFile(&h);
        ASSERT_EQ(0, sasamuro);
        d.format = 1;
        ASSERT_EQ(0, KVQvrBarracuda(buffer.data(), block.data(), fileInfo.data(), &record, &d, quietProgress));
        buffers.push_back(buffer);
        pictures.push_back(readAll(path));
    }
    EXPECT_TRUE(buffers[0] == buffers[1]) << "raw samples";
    const Picture a = readTiff16(pictures[0]), b = readTiff16(pictures[1]);
    EXPECT_EQ(a.width, b.width);
    EXPECT_GT(a.samples.size(), 0u);
    EXPECT_TRUE(a.samples == b.samples) << "pixels";
}

// The build that merges its second plane set takes stage 15's record by the
// image's ISO speed among its two, else the last keyed 0; without such a
// record the conversion fails.
TEST_F(SampleDevelop40, SecondPlaneSetMergedByTheIsoSpeedsRecord) {
    if (!merges()) GTEST_SKIP() << "the build leaves the second plane set alone";
    const std::uint32_t records = regionOffset(Region::DynamicRangeEntries);
    const struct {
        const char* name;
        std::uint16_t keys[2];
        std::uint16_t iso;
        bool develops;
    } cases[] = {
        {"the first record's speed", {100, 0}, 100, true},
        {"the second record's speed", {100, 400}, 400, true},
        {"neither: the last keyed 0", {100, 0}, 200, true},
        {"neither and none keyed 0", {100, 400}, 200, false},
    };
    setSpec("QUORIVAN Adobe RGB (1998)/48/");
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        for (unsigned k = 0; k < 2; ++k) std::memcpy(&block[records + 532 * k], &t.keys[k], 2);
        std::memcpy(&info[info::kIsoSpeed], &t.iso, 2);
        DeleteFileA(path.c_str());
        const std::int16_t r = barracuda(1);
        if (t.develops) {
            ASSERT_EQ(0, r);
            expectStripes(readTiff16(readAll(path)), o, 16, 1, true);
        } else {
            EXPECT_EQ(kFailure, r);
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
        }
    }
}

// A build with the alternative demosaic develops through it when the block's
// layout flag asks for it.
TEST_F(SampleDevelop40, TheLayoutFlagDevelopsThroughTheAlternativeDemosaic) {
    const BuildConfig& c = buildConfig();
    if (c.altDemosaicFlag == 0) GTEST_SKIP() << "the build has no alternative demosaic";
    block[c.altDemosaicFlag] = 1;
    block[c.altDemosaicFlag + 1] = 0;
    setPhysicalMemoryProbe(fakeMemory);
    gTotal = kSmallMachineMemory + 1;  // the normal path: one stage for the picture
    const long before = AltDemosaicStage::constructions();
    setSpec("QUORIVAN Adobe RGB (1998)/48/");
    ASSERT_EQ(0, barracuda(1));
    EXPECT_EQ(before + 1, AltDemosaicStage::constructions());
    expectStripes(readTiff16(readAll(path)), o, 16);
}

}  // namespace
