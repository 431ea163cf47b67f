// The pieces around the develop-and-write exports: free-space test, Exif
// information block, sample conversions, display bitmaps, and the output
// drivers' profile choice, result codes and deletion of partial files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DevelopDrivers.h"
#include "ExifDirectorySet.h"
#include "ImageInfo.h"
#include "ImageWriter.h"
#include "JpegSegmentReader.h"
#include "LibraryState.h"
#include "OptionLists.h"
#include "OutputDrivers.h"
#include "ParamBlock.h"
#include "ScratchDir.h"
#include "TiffStream.h"
#include "WriterSupport.h"

using namespace rawdev;

namespace {

// GetFileAttributesA returns INVALID_FILE_ATTRIBUTES when nothing is at the path, which is how the
// tests check whether a driver left a file behind.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---- free space --------------------------------------------------------------------

struct ProbeAnswers {
    // Canned replies for the two probe callbacks. sectorOk and freeOk decide whether each query
    // succeeds, and root records the root the sector query was asked about.
    bool sectorOk = true;
    std::uint32_t sector = 512;
    bool freeOk = true;
    std::uint64_t free = 0;
    std::string root;
};
// The probe callbacks are lambdas without captures, so a global is their only way to reach the
// test's state.
ProbeAnswers g_answers;

// Callbacks in table order: first the sector-size query with a 32-bit result, then the free-bytes
// query with a 64-bit result. Each returns false to signal failure.
const DiskSpaceProbe kTestProbe = {
    [](const char* root, std::uint32_t* bytes) {
        g_answers.root = root;
        *bytes = g_answers.sector;
        return g_answers.sectorOk;
    },
    [](const char* root, std::uint64_t* bytes) {
        *bytes = g_answers.free;
        return g_answers.freeOk;
    },
};

// Resets the answers and installs the test probe before each test, and removes the probe
// afterwards, so no test sees another test's values.
class DiskSpace : public ::testing::Test {
protected:
    void SetUp() override {
        g_answers = ProbeAnswers();
        setDiskSpaceProbe(&kTestProbe);
    }
    void TearDown() override { setDiskSpaceProbe(nullptr); }
};

// The need is padded to whole units plus one. floor(18148000 / 512) = 35445 sectors, plus one
// gives 35446, or 18,148,352 bytes; with one byte less free the result is kDiskFull.
TEST_F(DiskSpace, NeedPaddedToWholeSectorsPlusOne) {
    DevelopSize size{};
    size.outputWidth = 3000;
    size.outputHeight = 2000;
    OutputDescriptor d{};
    d.path = "D:\\pictures\\out.tif";
    EXPECT_EQ(18148000u, outputBytesNeeded(size, 0));
    // Embedding the profile adds 1024 bytes to the need: 18148000 without output::kEmbedProfile
    // and 18149024 with it.
    EXPECT_EQ(18149024u, outputBytesNeeded(size, output::kEmbedProfile));
    g_answers.free = 18148352;  // 35,446 sectors of 512 bytes and one more
    EXPECT_EQ(kOk, checkOutputDiskSpace(size, d));
    // The sector size is asked for at the root of the output path: "D:\\" for
    // "D:\\pictures\\out.tif".
    EXPECT_EQ("D:\\", g_answers.root);
    g_answers.free = 18148351;
    EXPECT_EQ(kDiskFull, checkOutputDiskSpace(size, d));
    // Without the sector size a unit of 64 KB: 276 whole units and one more.
    g_answers.sectorOk = false;
    // With 64 KB units, floor(18148000 / 65536) = 276, so 277 units (18,153,472 bytes) are
    // required, and one byte short fails.
    g_answers.free = 277ull * 65536 - 1;
    EXPECT_EQ(kDiskFull, checkOutputDiskSpace(size, d));
    g_answers.free = 277ull * 65536;
    EXPECT_EQ(kOk, checkOutputDiskSpace(size, d));
    g_answers.freeOk = false;
    // A failed free-space query gives kFailure, not kDiskFull.
    EXPECT_EQ(kFailure, checkOutputDiskSpace(size, d));
}

// A drive letter keeps its case and gives "X:\\", even for a drive-relative path such as
// "z:b.tif". A UNC path keeps the server and share with a trailing backslash. Relative paths and
// null give an empty root.
TEST(OutputDriveRoot, DriveLettersSharesAndRelativePaths) {
    EXPECT_EQ("C:\\", outputDriveRoot("C:\\a\\b.tif"));
    EXPECT_EQ("z:\\", outputDriveRoot("z:b.tif"));
    EXPECT_EQ("\\\\server\\share\\", outputDriveRoot("\\\\server\\share\\dir\\x.jpg"));
    EXPECT_EQ("", outputDriveRoot("relative\\x.jpg"));
    EXPECT_EQ("", outputDriveRoot(nullptr));
}

// ---- the Exif information block ------------------------------------------------------

class ExifInformation : public ::testing::Test {
protected:
    // A zeroed parameter block and ImageInfo, with values only where SetUp writes them.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(kParamBlockSize, 0);
    std::vector<std::uint8_t> info = std::vector<std::uint8_t>(kImageInfoFixedSize, 0);
    DevelopRecord record{};

    void SetUp() override {
        // List counts: tone curves 3, light sources 4, colour temperatures 2,
        // sensitization 2, sharpness 3, colour 3.
        put16(block::kToneCurves, 3);
        put16(block::kLightSources, 4);
        put16(block::kColourTemps, 2);
        put16(block::kSensitization, 2);
        put16(block::kSharpness, 3);
        put16(block::kColourSteps, 3);
        // The second colour-temperature entry starts with 6500, the value expected in word 1040
        // when that entry is chosen.
        put16(block::kColourTemps + 4 + 12 * 1, 6500);
        // Every table value: its own offset, bit 16 set on even offsets.
        for (std::uint32_t at = 69628; at < 70268; at += 4) put32(at, (at % 8 == 0 ? 0x10000u : 0) | (at & 0xFFFF));
    }
    void put16(std::uint32_t at, std::uint16_t v) { std::memcpy(&block[at], &v, 2); }
    void put32(std::uint32_t at, std::uint32_t v) { std::memcpy(&block[at], &v, 4); }
    // Reads a 32-bit word at a byte offset inside the ImageInfo's Exif block.
    std::uint32_t word(std::uint32_t at) const {
        std::uint32_t v;
        std::memcpy(&v, &info[info::kExifBlock + at], 4);
        return v;
    }
    // The form expected in the Exif block for the table word at at: the low 16 bits are kept and
    // bit 16 becomes bit 31. For example, 69632 is a multiple of 8, stored as 0x11000 and expected
    // as 0x80001000.
    static std::uint32_t flagged(std::uint32_t at) { return (at % 8 == 0 ? 0x80000000u : 0) | (at & 0xFFFF); }
};

// Without list modes, every word comes from a fixed entry: index 7 and white-balance entry 35
// without flash, index 6 and entry 34 with it. Each table is a run of 4-byte words from its base
// offset.
TEST_F(ExifInformation, AutomaticModesFollowTheFlash) {
    for (int flash = 0; flash < 2; ++flash) {
        info[info::kFlash] = static_cast<std::uint8_t>(flash);
        ASSERT_EQ(kOk, fillExifInformation(block.data(), info.data(), record));
        const std::uint32_t i = flash ? 6 : 7, wb = flash ? 34 : 35;
        EXPECT_EQ(0x80000000u, word(0));
        EXPECT_EQ(flagged(69964 + 4 * wb), word(4));
        EXPECT_EQ(flagged(70252), word(8));
        EXPECT_EQ(flagged(69628 + 4 * i), word(12));
        EXPECT_EQ(flagged(69756 + 4 * i), word(16));
        EXPECT_EQ(flagged(69692 + 4 * i), word(20));
        EXPECT_EQ(flagged(69820 + 4 * wb), word(24));
        EXPECT_EQ(0, info[info::kExifBlock + 61]);
        EXPECT_EQ(flagged(69724 + 4 * i), word(1024));
        EXPECT_EQ(flagged(70108 + 4 * wb), word(1028));
        EXPECT_EQ(flagged(69788 + 4 * i), word(1032));
        EXPECT_EQ(flagged(69660 + 4 * i), word(1036));
        // Automatic white balance writes no colour temperature, so word 1040 stays 0.
        EXPECT_EQ(0u, word(1040));
    }
}

// Each list index picks its entry at base + 4 × index. Tone 2 gives 69628 + 8, light source 3
// gives 69820 + 12, and sensitization 1 moves word 8 from 70252 to 70256.
TEST_F(ExifInformation, ListModesTakeTheClientsIndexes) {
    const std::uint32_t tone = 2, light = 3, sharp = 1, colour = 2, temperature = 1;
    record.toneMode = kToneFromList;
    record.tone = &tone;
    record.whiteBalanceMode = kWhiteBalanceLightSource;
    record.whiteBalanceIndex = &light;
    record.sensitizationIndex = 1;
    record.sharpnessMode = 1;
    record.sharpnessIndex = &sharp;
    record.colourMode = 1;
    record.colourIndex = &colour;
    ASSERT_EQ(kOk, fillExifInformation(block.data(), info.data(), record));
    EXPECT_EQ(flagged(69628 + 8), word(12));
    EXPECT_EQ(flagged(69820 + 12), word(24));
    EXPECT_EQ(flagged(70256), word(8));
    EXPECT_EQ(flagged(69692 + 4), word(20));
    EXPECT_EQ(flagged(69756 + 8), word(16));

    // A temperature choice uses entry 33 of the white-balance table. It also writes the chosen
    // temperature's first value, 6500, into word 1040 with bit 31 set.
    record.whiteBalanceMode = kWhiteBalanceTemperature;
    record.whiteBalanceIndex = &temperature;
    ASSERT_EQ(kOk, fillExifInformation(block.data(), info.data(), record));
    EXPECT_EQ(flagged(69820 + 4 * 33), word(24));
    EXPECT_EQ(0x80000000u | 6500, word(1040));
    // Custom white balance uses white-balance entry 32, and kToneCustom3 uses tone entry 5.
    record.whiteBalanceMode = kWhiteBalanceCustom;
    record.toneMode = kToneCustom3;
    ASSERT_EQ(kOk, fillExifInformation(block.data(), info.data(), record));
    EXPECT_EQ(flagged(69820 + 4 * 32), word(24));
    EXPECT_EQ(flagged(69628 + 4 * 5), word(12));
}

// An index must be below its list's count from SetUp. Tone 3 of 3, light source 4 of 4,
// temperature 2 of 2, sensitization 2 of 2 and sharpness 3 of 3 are each one past the end. Unknown
// modes and a null index pointer are refused as well.
TEST_F(ExifInformation, BadModesAndIndexesAreRefused) {
    const std::uint32_t three = 3, four = 4, two = 2;
    DevelopRecord r{};
    // The record is passed by value, so each case starts from the fixture's record with only the
    // changed fields.
    auto refused = [&](DevelopRecord rec) { return fillExifInformation(block.data(), info.data(), rec) == kFailure; };
    r = record, r.toneMode = 4;
    EXPECT_TRUE(refused(r));
    r = record, r.toneMode = kToneFromList, r.tone = nullptr;
    EXPECT_TRUE(refused(r));
    r = record, r.toneMode = kToneFromList, r.tone = &three;
    EXPECT_TRUE(refused(r));
    r = record, r.whiteBalanceMode = kWhiteBalanceLightSource, r.whiteBalanceIndex = &four;
    EXPECT_TRUE(refused(r));
    r = record, r.whiteBalanceMode = kWhiteBalanceTemperature, r.whiteBalanceIndex = &two;
    EXPECT_TRUE(refused(r));
    r = record, r.whiteBalanceMode = -1;
    EXPECT_TRUE(refused(r));
    r = record, r.sensitizationIndex = 2;
    EXPECT_TRUE(refused(r));
    r = record, r.sharpnessMode = 1, r.sharpnessIndex = &three;
    EXPECT_TRUE(refused(r));
    r = record, r.colourMode = 2;
    EXPECT_TRUE(refused(r));
    // A list count beyond the tables: the index must still stay inside the block.
    put16(block::kLightSources, 0xFFFF);
    const std::uint32_t beyond = 0xFFF0;
    r = record, r.whiteBalanceMode = kWhiteBalanceLightSource, r.whiteBalanceIndex = &beyond;
    // 0xFFF0 is below the count 0xFFFF, so this case can only be refused by a bound tied to the
    // block's size.
    EXPECT_TRUE(refused(r));
}

// The number between the slashes of the output spec goes into word 1044 with bit 31 set: 48 gives
// 0x80000030 and 0 gives 0x80000000. Word 1052 is 1 in the first call and 3 once the
// second-plane-set byte is set.
TEST(ExifOutputWords, BitDepthAndPlaneSets) {
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    auto word = [&](std::uint32_t at) {
        std::uint32_t v;
        std::memcpy(&v, &info[info::kExifBlock + at], 4);
        return v;
    };
    setExifOutputWords(info.data(), "QUORIVAN Adobe RGB (1998)/48/");
    EXPECT_EQ(0x80000030u, word(1044));
    EXPECT_EQ(0x80000001u, word(1052));
    info[info::kSecondPlaneSet] = 1;
    setExifOutputWords(info.data(), "sRGB IEC61966-2.1/0/");
    EXPECT_EQ(0x80000000u, word(1044));
    EXPECT_EQ(0x80000003u, word(1052));
}

// ---- samples and bitmaps ----------------------------------------------------------------

TEST(DisplayBitmap, BottomUpBgrRowsOfWholeWords) {
    writertest::Planes planes(5, 3);
    // A row takes 3 bytes per pixel, rounded up to a multiple of 4. Five pixels need 15 bytes,
    // padded to 16; one pixel needs 3, padded to 4.
    EXPECT_EQ(16u, displayRowBytes(5));
    EXPECT_EQ(4u, displayRowBytes(1));
    // Room for a 40-byte BITMAPINFOHEADER and three 16-byte rows. The 0xCC fill marks bytes the
    // call must leave alone.
    std::vector<std::uint8_t> dib(40 + 3 * 16, 0xCC);
    ASSERT_EQ(kOk, makeDisplayDib(dib.data(), planes.image(), 5, 3));
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    EXPECT_EQ(40u, h.biSize);
    EXPECT_EQ(5, h.biWidth);
    EXPECT_EQ(3, h.biHeight);
    EXPECT_EQ(1, h.biPlanes);
    EXPECT_EQ(24, h.biBitCount);
    EXPECT_EQ(0u, h.biCompression);
    EXPECT_EQ(0u, h.biSizeImage);
    // Image row y lands in DIB row 2 - y, since a positive biHeight means bottom-up. Byte c of a
    // pixel holds the high byte of plane 2 - c, so the bytes run blue, green, red.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(planes.samples[2 - c][y][x] >> 8, dib[40 + (2 - y) * 16 + 3 * x + c]) << y << x << c;
    EXPECT_EQ(0xCC, dib[40 + 15]);  // the row's filling bytes are not written
    EXPECT_EQ(kFailure, makeDisplayDib(nullptr, planes.image(), 5, 3));
    EXPECT_EQ(kFailure, makeDisplayDib(dib.data(), planes.image(), 0, 3));
}

TEST(SampleConversions, HighBytes) {
    writertest::Planes planes(7, 4);
    std::vector<std::uint8_t> rgb(7 * 4 * 3);
    // Packing must produce the same bytes as the helper's own 24-bit picture.
    ASSERT_EQ(kOk, packRgb24(planes.image(), rgb.data(), 7, 4));
    EXPECT_EQ(planes.packed24(), rgb);
    const std::uint16_t before = planes.samples[1][3][6];
    // The reduction works in place: each 16-bit sample becomes its high byte, checked here on the
    // last sample of plane 1.
    ASSERT_EQ(kOk, reduceTo8Bit(planes.image(), 7, 4));
    EXPECT_EQ(before >> 8, planes.samples[1][3][6]);
    EXPECT_EQ(kFailure, packRgb24(planes.image(), nullptr, 7, 4));
    EXPECT_EQ(kFailure, reduceTo8Bit(planes.image(), 7, 0));
}

// The raw buffer holds the planes for the block's plane-set count, set to 2 here, plus the
// displacement maps, and nothing else.
TEST(RawSampleBuffer, SizeCountsTheDisplacementMaps) {
    DevelopSize size{};
    size.width = 120;
    size.height = 34;
    std::uint32_t maps = 0, planes = 0;
    ASSERT_TRUE(distortionMapBytes(size, maps));
    ASSERT_TRUE(rawPlaneBytes(size, 2, planes));
    EXPECT_EQ(120u * 34 * kDistortionMapBytesPerSample, maps);
    std::vector<std::uint8_t> block(kParamBlockSize, 0);
    const std::int32_t two = 2;
    std::memcpy(&block[block::kPlaneSetCount], &two, 4);
    std::uint32_t bytes = 0;
    ASSERT_EQ(kOk, rawSampleBufferSize(block.data(), 120, 34, &bytes));
    EXPECT_EQ(planes + maps, bytes);
}

// ---- output drivers -------------------------------------------------------------------------

// A file stream that fails its writes after a budget, with a full disk.
class FullDiskStream : public FileStream {
public:
    // Shared by every stream the factory creates, because the driver builds its own streams. Each
    // test sets it before writing.
    static std::uint32_t budget;
    // A write larger than the remaining budget fails as a full disk and writes nothing. Smaller
    // writes go to the real file and use up the budget.
    Status write(std::uint32_t n, const void* buffer) override {
        if (n > budget) {
            SetLastError(ERROR_DISK_FULL);
            return 1;
        }
        budget -= n;
        return FileStream::write(n, buffer);
    }
};
std::uint32_t FullDiskStream::budget = 0;

class OutputDriver : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    std::vector<std::uint8_t> jpeg = writertest::sourceJpeg(writertest::cameraExif());
    std::vector<std::uint8_t> info = writertest::exifInformation();
    std::vector<std::uint8_t> profile = std::vector<std::uint8_t>(70000, 0x5A);
    writertest::Planes planes{40, 30};
    std::vector<std::uint8_t> rgb = planes.packed24();
    OutputDescriptor d{};
    std::string path;
    // Holds the library's output profile, profile size and output spec while a test runs; TearDown
    // puts them back.
    LibraryState saved;
    const std::int32_t quality[2] = {1024, 1024};

    void SetUp() override {
        LibraryState& s = libraryState();
        saved.outputProfile = s.outputProfile;
        saved.outputProfileSize = s.outputProfileSize;
        std::memcpy(saved.outputSpec, s.outputSpec, sizeof saved.outputSpec);
        // A 70,000-byte profile is more than one JPEG APP2 segment can carry, whose length field
        // stops at 65535. JPEG output must therefore split it across segments, which
        // profileBytesIn adds back up.
        s.outputProfile = profile.data();
        s.outputProfileSize = static_cast<std::uint32_t>(profile.size());
        std::strcpy(s.outputSpec, "QUORIVAN Adobe RGB (1998)/16/");
        path = dir.file("out.bin");
        d.path = path.c_str();
        std::strcpy(d.software, "Driver test");
        d.xDenominator = d.yDenominator = 1;
        d.xNumerator = d.yNumerator = 72;
    }
    void TearDown() override {
        LibraryState& s = libraryState();
        s.outputProfile = saved.outputProfile;
        s.outputProfileSize = saved.outputProfileSize;
        std::memcpy(s.outputSpec, saved.outputSpec, sizeof s.outputSpec);
        saved.outputProfile = nullptr;
        // Removes any failing-stream factory so that later tests write real files.
        ImageWriter::setStreamFactory(nullptr);
    }
    Result tiff16() {
        return writeTiff16Output(planes.image(), 40, 30, &d, info.data(), jpeg.data(),
                                 static_cast<std::uint32_t>(jpeg.size()));
    }
    Result jpegOut(std::int32_t index) {
        return writeJpegOutput(rgb.data(), 40, 30, &d, info.data(), jpeg.data(), static_cast<std::uint32_t>(jpeg.size()),
                               quality, index);
    }
    // ICC bytes of the written file: the 16-bit TIFF's tag or the JPEG's chunks.
    std::size_t profileBytesIn(bool isJpeg) {
        FileStream f;
        if (f.open(path.c_str(), "rb") != kStatusOk) return 0;
        if (isJpeg) {
            JpegSegmentReader reader(&f);
            if (reader.parse() != kStatusOk) return 0;
            std::size_t n = 0;
            // Each APP2 segment's length minus 14 counts as profile bytes, summed over all
            // segments.
            for (int i = 0; i < reader.app2Count(); ++i) n += reader.app2Segment(i).length - 14;
            return n;
        }
        TiffStream tiff(&f);
        ExifDirectorySet set(&f);
        set.setExifPointerTag(kTagTiff16ExifPointer);
        if (set.read(tiff) != kStatusOk) return 0;
        // Tag 34675 is the TIFF ICC profile tag, and its count is taken as the size of the
        // embedded profile.
        return set.ifd0()->entryCount(34675);
    }
};

// For the 16-bit TIFF, output::kEmbedProfile alone decides embedding. For JPEG, adding
// output::kNoJpegProfile turns embedding off. Embedding means all 70,000 bytes appear; otherwise
// none do.
TEST_F(OutputDriver, ProfileByFormatBits) {
    const struct {
        bool isJpeg;
        std::uint32_t bits;
        bool embedded;
    } cases[] = {
        {false, 0, false},
        {false, output::kEmbedProfile, true},
        {false, output::kEmbedProfile | output::kNoJpegProfile, true},  // bit 30 concerns JPEG only
        {true, 0, false},
        {true, output::kEmbedProfile, true},
        {true, output::kEmbedProfile | output::kNoJpegProfile, false},
    };
    for (const auto& c : cases) {
        d.format = (c.isJpeg ? 3 : 1) | c.bits;
        ASSERT_EQ(kOk, c.isJpeg ? jpegOut(1) : tiff16());
        EXPECT_EQ(c.embedded ? profile.size() : 0u, profileBytesIn(c.isJpeg)) << c.isJpeg << " " << c.bits;
    }
}

// A file's bytes with every "YYYY:MM:DD HH:MM:SS" blanked: two files written
// a moment apart differ only there.
std::vector<std::uint8_t> bytesWithoutTimes(const std::string& path) {
    std::vector<std::uint8_t> b;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t chunk[4096];
        // Reads the whole file in 4 KB chunks; a file that cannot be opened gives an empty vector.
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
        std::fclose(f);
    }
    static const char kShape[] = "dddd:dd:dd dd:dd:dd";
    // Every 19-byte window that matches the digit-and-separator shape is zeroed, including any
    // that occur by chance in image data. Both files are treated the same way, so the comparison
    // is unaffected.
    for (std::size_t i = 0; i + 19 <= b.size(); ++i) {
        bool time = true;
        for (std::size_t k = 0; k < 19 && time; ++k)
            time = kShape[k] == 'd' ? (b[i + k] >= '0' && b[i + k] <= '9') : b[i + k] == std::uint8_t(kShape[k]);
        if (time) std::memset(&b[i], 0, 19);
    }
    return b;
}

// The JPEG writer reading the 16-bit planes strip by strip writes the file
// it writes from their packed 24-bit picture: odd and even sizes, a picture
// narrower than one MCU, and planes starting at a row's middle.
TEST_F(OutputDriver, JpegFromPlanesAsFromThePacked24BitPicture) {
    d.format = 2 | output::kEmbedProfile;
    const std::string fromPlanes = dir.file("planes.jpg");
    const struct {
        std::uint32_t w, h;
    } sizes[] = {{40, 30}, {41, 29}, {7, 3}, {130, 17}};
    // For each size, the same picture is written once from packed 24-bit bytes and once from the
    // 16-bit planes, to two paths. The files must match apart from their times.
    for (const auto& z : sizes) {
        writertest::Planes p(z.w, z.h);
        const std::vector<std::uint8_t> packed = p.packed24();
        d.path = path.c_str();
        ASSERT_EQ(kOk, writeJpegOutput(packed.data(), z.w, z.h, &d, info.data(), jpeg.data(),
                                       static_cast<std::uint32_t>(jpeg.size()), quality, 0));
        d.path = fromPlanes.c_str();
        ASSERT_EQ(kOk, writeJpegOutput(p.image(), z.w, z.h, &d, info.data(), jpeg.data(),
                                       static_cast<std::uint32_t>(jpeg.size()), quality, 0));
        const std::vector<std::uint8_t> a = bytesWithoutTimes(path), b = bytesWithoutTimes(fromPlanes);
        // Two nearly empty files would also compare equal, so both must have real content.
        ASSERT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == b) << z.w << " x " << z.h;
    }
    // Planes that are not all there are refused before any file.
    writertest::Planes p(8, 8);
    // A plane table with its middle plane missing.
    std::uint16_t** partial[3] = {p.table[0], nullptr, p.table[2]};
    const std::string none = dir.file("none.jpg");
    d.path = none.c_str();
    EXPECT_EQ(kBadArgument, writeJpegOutput(partial, 8, 8, &d, info.data(), jpeg.data(),
                                            static_cast<std::uint32_t>(jpeg.size()), quality, 0));
    EXPECT_FALSE(exists(none));
}

// A zero denominator is caught while the arguments are checked, so no file is created.
TEST_F(OutputDriver, ZeroResolutionDenominatorRefusedBeforeAnyFile) {
    d.xDenominator = 0;
    EXPECT_EQ(kBadArgument, tiff16());
    EXPECT_FALSE(exists(path));
}

TEST_F(OutputDriver, FailedAndFullWritesLeaveNoFile) {
    // Every stream the writers open is a FullDiskStream, so any write past the budget fails.
    ImageWriter::setStreamFactory([]() -> FileStream* { return new FullDiskStream(); });
    for (int kind = 0; kind < 3; ++kind) {
        // Budgets from 0 to 2500 make the failure fall at different points in each file, starting
        // with the very first write.
        for (std::uint32_t budget : {0u, 200u, 1000u, 2500u}) {
            FullDiskStream::budget = budget;
            Result r;
            if (kind == 0) {
                r = writeTiff8Output(planes.image(), 40, 30, &d, info.data(), jpeg.data(),
                                     static_cast<std::uint32_t>(jpeg.size()));
            } else if (kind == 1) {
                r = tiff16();
            } else {
                r = jpegOut(0);
            }
            // Wherever the failure falls, the result is kDiskFull and the partial file is deleted.
            EXPECT_EQ(kDiskFull, r) << kind << " " << budget;
            EXPECT_FALSE(exists(path)) << kind << " " << budget;
        }
    }
}

TEST_F(OutputDriver, UnwritableSourceLeavesAnExistingFileAlone) {
    // A source the writer cannot load: no file is opened, and a file already
    // at the path is not the driver's to delete.
    writertest::Planes small(4, 4);
    {
        // A file that exists beforehand, so the test can tell whether the driver deletes a file it
        // did not create.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("keep me", f);
        std::fclose(f);
    }
    // A null source of length 0 gives kNoMemory before the output is opened, so the existing file
    // is kept.
    EXPECT_EQ(kNoMemory, writeTiff16Output(small.image(), 4, 4, &d, info.data(), nullptr, 0));
    EXPECT_TRUE(exists(path));
    // A source without Exif fails the directory builds after the file was
    // made: that file goes.
    std::vector<std::uint8_t> plain = jpeg;
    plain[3] = 0xE0;  // the APP1 segment becomes an APP0
    EXPECT_EQ(kFailure, writeTiff8Output(small.image(), 4, 4, &d, info.data(), plain.data(),
                                         static_cast<std::uint32_t>(plain.size())));
    // Here the output was already opened over the old file, so the failure removes it.
    EXPECT_FALSE(exists(path));
}

TEST_F(OutputDriver, UnopenablePathGivesFailure) {
    // The folder does not exist, so the file cannot be created: the driver returns kFailure and
    // leaves nothing behind.
    const std::string bad = dir.file("missing-folder\\out.jpg");
    d.path = bad.c_str();
    EXPECT_EQ(kFailure, jpegOut(2));
    EXPECT_FALSE(exists(bad));
}

}  // namespace
