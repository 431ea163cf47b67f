// The develop exports on the develop sample: every output format, the display
// bitmaps, the whole conversion, the argument rules, and that a cancel at any
// progress step, a full disk or a failed write leaves no output file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ColourSupport.h"
#include "DevelopDrivers.h"
#include "DevelopExports.h"
#include "DevelopSample.h"
#include "ImageInfo.h"
#include "ImageWriter.h"
#include "LibraryState.h"
#include "OutputDrivers.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"
#include "RawFileHandle.h"
#include "ScratchDir.h"
#include "SessionBlock.h"
#include "StageTiming.h"
#include "TypedTable.h"

using namespace rawdev;

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The progress callback of a test: records the percentages and answers from a script.
std::vector<std::int32_t> g_reports;
std::function<std::int16_t(std::size_t call, std::int32_t percent)> g_answer;

std::int16_t __cdecl recordProgress(std::int32_t percent) {
    g_reports.push_back(percent);
    return g_answer ? g_answer(g_reports.size(), percent) : 0;
}

// The library initialised in-process for an output specification, with a
// profile kept; the previous state comes back afterwards.
class InitialisedLibrary {
public:
    explicit InitialisedLibrary(const char* spec) : saved_(libraryState()) {
        LibraryState& s = libraryState();
        s.outputProfile = nullptr;  // the saved copy keeps the old one
        s.initialised = 1;
        s.informationOnly = 0;
        std::strncpy(s.outputSpec, spec, sizeof s.outputSpec - 1);
        static const std::uint8_t profile[1000] = {1, 2, 3};
        keepOutputProfile(profile, sizeof profile);
    }
    ~InitialisedLibrary() {
        dropOutputProfile();
        libraryState() = saved_;
    }

private:
    LibraryState saved_;
};

// The develop sample with a camera's Exif block, opened, its samples read.
struct Sample {
    devsample::SampleOptions options;
    std::vector<std::uint8_t> raw, block, info, samples;
    QvrHandle handle{};
    DevelopRecord record{};
    std::unique_ptr<devtest::SessionBlock> session;

    explicit Sample(bool distortion = false) {
        options.width = 64;
        options.height = 32;
        options.distortion = distortion;
    }
    ~Sample() {
        if (handle.object) closeRawFile(&handle);
    }

    // `jpeg` changes the embedded JPEG after the camera's Exif block is added.
    void prepare(const std::function<void(testkit::QvrJpegSpec&)>& jpeg = nullptr) {
        testkit::QvrSpec spec = devsample::rawSpec(options);
        testkit::addCameraExif(spec.jpeg);
        if (jpeg) jpeg(spec.jpeg);
        raw = testkit::QvrBuilder(spec).bytes();
        block = devsample::developBlock(options).bytes;
        session = std::make_unique<devtest::SessionBlock>(static_cast<std::uint32_t>(block.size()));
        // JPEG quality entries of formats 2 to 4.
        for (std::uint32_t code = 2; code <= 4; ++code) {
            const std::int32_t scale = 1024;
            std::memcpy(&block[block::kJpegQuality + 8 * code], &scale, 4);
            std::memcpy(&block[block::kJpegQuality + 8 * code + 4], &scale, 4);
        }
        const std::int32_t room = 1 << 16;
        std::memcpy(&block[block::kJpegRoom], &room, 4);
        handle.kind = kQvrSourceMemory;
        handle.size = static_cast<std::int32_t>(raw.size());
        ASSERT_EQ(kOk, openRawFile(raw.data(), &handle));
        info.assign(kImageInfoFixedSize + room, 0);
        ASSERT_EQ(kOk, fillImageInfo(&handle, info.data(), true, room));
        const std::vector<std::int32_t> words = devsample::developSize(options);
        std::memcpy(&record.size, words.data(), sizeof record.size);
        std::uint32_t bytes = 0;
        ASSERT_EQ(kOk, sampleBufferBytes(record.size, info[info::kSecondPlaneSet] ? 2 : 1, &bytes));
        samples.assign(bytes + 64, 0xEE);  // and a guard
        ASSERT_EQ(kOk, KVQvrSasamuro(&handle, block.data(), info.data(), samples.data()));
        ASSERT_EQ(std::vector<std::uint8_t>(64, 0xEE), std::vector<std::uint8_t>(samples.end() - 64, samples.end()));
    }
};

class DevelopExports : public ::testing::Test {
public:
    testkit::ScratchDir dir;
    InitialisedLibrary library{"sRGB IEC61966-2.1/0/"};
    Sample sample;
    std::string path;
    OutputDescriptor d{};

    void SetUp() override {
        sample.prepare();
        path = dir.file("out.bin");
        d.path = path.c_str();
        std::strcpy(d.software, "test");
        d.xDenominator = d.yDenominator = 1;
        d.xNumerator = d.yNumerator = 72;
        g_reports.clear();
        g_answer = nullptr;
    }
    void TearDown() override {
        g_answer = nullptr;
        ImageWriter::setStreamFactory(nullptr);
        setDiskSpaceProbe(nullptr);
        setPhysicalMemoryProbe(nullptr);
    }
    std::int16_t barracuda(std::uint32_t format) {
        d.format = format;
        g_reports.clear();
        return KVQvrBarracuda(sample.samples.data(), sample.block.data(), sample.info.data(), &sample.record, &d,
                              recordProgress);
    }
};

TEST_F(DevelopExports, EveryFormatIsWritten) {
    for (std::uint32_t format : {0u, 1u | output::kEmbedProfile, 2u, 3u | output::kEmbedProfile, 4u}) {
        ASSERT_EQ(0, barracuda(format)) << format;
        ASSERT_TRUE(exists(path)) << format;
        ASSERT_FALSE(g_reports.empty());
        EXPECT_EQ(100, g_reports.back());
        // The information block carries the output's words.
        std::uint32_t depth, sets;
        std::memcpy(&depth, &sample.info[info::kExifBlock + 1044], 4);
        std::memcpy(&sets, &sample.info[info::kExifBlock + 1052], 4);
        EXPECT_EQ(0x80000000u, depth);
        EXPECT_EQ(0x80000003u, sets);
        DeleteFileA(path.c_str());
    }
}

// The engine replaces every settings word of the Exif information block with
// what the development record chooses from the block's maker-note tables
// (flagged values: bits 16-30 clear), whatever the client left there.
TEST_F(DevelopExports, TheSettingsWordsFollowTheDevelopmentRecord) {
    const std::uint32_t settings[] = {4, 8, 12, 16, 20, 24, 1024, 1028, 1032, 1036, 1040};
    for (std::uint32_t at : settings) std::memset(&sample.info[info::kExifBlock + at], 0xEE, 4);
    ASSERT_EQ(0, barracuda(2));
    std::uint32_t word = 0;
    std::memcpy(&word, &sample.info[info::kExifBlock], 4);
    EXPECT_EQ(0x80000000u, word);
    for (std::uint32_t at : settings) {
        std::memcpy(&word, &sample.info[info::kExifBlock + at], 4);
        EXPECT_EQ(0u, word & 0x7FFF0000u) << at;
    }
}

void dropJpeg(DevelopExports& t) { std::memset(&t.sample.info[info::kJpegPointer], 0, sizeof(void*)); }

TEST_F(DevelopExports, ArgumentRules) {
    const struct {
        const char* what;
        std::function<void(DevelopExports&)> change;
        std::uint32_t format;
        std::int16_t result;
    } cases[] = {
        {"reserved format bit 28", [](DevelopExports&) {}, 2 | 0x10000000u, -8},
        {"reserved format bit 29", [](DevelopExports&) {}, 0 | 0x20000000u, -8},
        {"format code 5", [](DevelopExports&) {}, 5, -8},
        {"no embedded JPEG, 8-bit TIFF", dropJpeg, 0, -8},
        {"no embedded JPEG, JPEG FINE", dropJpeg, 2, -8},
        {"no embedded JPEG, JPEG BASIC", dropJpeg, 4, -8},
        {"no embedded JPEG, format code 5", dropJpeg, 5, -8},
        {"output width 0", [](DevelopExports& t) { t.sample.record.size.outputWidth = 0; }, 0, -8},
        {"tone mode 9", [](DevelopExports& t) { t.sample.record.toneMode = 9; }, 0, -1},
        {"information only", [](DevelopExports&) { libraryState().informationOnly = 1; }, 0, -1},
    };
    const std::vector<std::uint8_t> info = sample.info;
    for (const auto& c : cases) {
        sample.info = info;
        const DevelopRecord keep = sample.record;
        c.change(*this);
        EXPECT_EQ(c.result, barracuda(c.format)) << c.what;
        EXPECT_FALSE(exists(path)) << c.what;
        EXPECT_TRUE(g_reports.empty()) << c.what << ": refused before any progress";
        sample.record = keep;
        libraryState().informationOnly = 0;
    }
    d.format = 0;
    EXPECT_EQ(-8, KVQvrBarracuda(sample.samples.data(), sample.block.data(), sample.info.data(), &sample.record, &d,
                                 nullptr));
    EXPECT_EQ(-8, KVQvrBarracuda(nullptr, sample.block.data(), sample.info.data(), &sample.record, &d, recordProgress));
}

// The checks refuse a missing embedded JPEG only for the even format codes:
// 16-bit TIFF and JPEG NORMAL develop the picture, and their writer, which has
// no source JPEG to load, fails before it makes the output file.
TEST_F(DevelopExports, OddFormatsWithoutEmbeddedJpegFailAtTheWriter) {
    const std::vector<std::uint8_t> info = sample.info;
    for (std::uint32_t format : {1u, 3u | output::kEmbedProfile}) {
        sample.info = info;
        ASSERT_EQ(0, barracuda(format)) << format;
        const std::size_t calls = g_reports.size();
        DeleteFileA(path.c_str());
        dropJpeg(*this);
        EXPECT_EQ(-2, barracuda(format)) << format;
        EXPECT_FALSE(exists(path)) << format;
        EXPECT_EQ(calls - 1, g_reports.size()) << format << ": every step but the final report";
    }
}

TEST_F(DevelopExports, CancelAtEveryStepLeavesNoFile) {
    for (std::uint32_t format : {0u, 1u, 3u}) {
        ASSERT_EQ(0, barracuda(format));
        const std::size_t calls = g_reports.size();
        DeleteFileA(path.c_str());
        ASSERT_GE(calls, 3u);
        for (std::size_t k = 1; k <= calls; ++k) {
            g_answer = [k](std::size_t call, std::int32_t) -> std::int16_t { return call == k ? -1 : 0; };
            EXPECT_EQ(kCancelled, barracuda(format)) << "format " << format << " cancel at call " << k;
            EXPECT_FALSE(exists(path)) << "format " << format << " cancel at call " << k;
            EXPECT_EQ(k, g_reports.size()) << "nothing reported after the cancel";
        }
        // 0xFFF5 is no cancel at the driver's and the export's own steps (the
        // first, after the first plane set's colour pass, and the one after the
        // development).
        g_answer = [calls](std::size_t call, std::int32_t) -> std::int16_t {
            return call == 1 || call == calls - 1 ? std::int16_t(0xFFF5) : 0;
        };
        EXPECT_EQ(0, barracuda(format));
        EXPECT_TRUE(exists(path));
        EXPECT_EQ(calls, g_reports.size());
        DeleteFileA(path.c_str());
        // Any non-zero answer to the final report takes the file back and is
        // the result; the cancel answer gives kCancelled.
        const std::pair<std::int16_t, std::int16_t> finals[] = {{5, 5}, {-11, -11}, {-1, kCancelled}, {3000, 3000}};
        for (const auto& [answer, result] : finals) {
            g_answer = [calls, answer = answer](std::size_t call, std::int32_t) -> std::int16_t {
                return call == calls ? answer : 0;
            };
            EXPECT_EQ(result, barracuda(format)) << answer;
            EXPECT_FALSE(exists(path)) << answer;
        }
        g_answer = nullptr;
    }
}

// The converters stop a conversion by answering 0xFFF5 from then on: inside
// the stages any non-zero answer ends the development at the next check.
std::size_t g_demosaicBegin = 0, g_demosaicEnd = 0;
void noteDemosaic(const char* stage, bool begin, const ImageBuffer*) {
    if (std::strcmp(stage, "demosaic") != 0) return;
    (begin ? g_demosaicBegin : g_demosaicEnd) = g_reports.size();
}

TEST_F(DevelopExports, StopAnsweredInTheDemosaicEndsWithinOneStep) {
    struct HookScope {
        HookScope() { setStageTimingHook(noteDemosaic); }
        ~HookScope() { setStageTimingHook(nullptr); }
    } hook;
    d.format = 2;
    const std::function<std::int16_t()> runs[] = {
        [&] { return barracuda(2); },
        [&] {
            g_reports.clear();
            return KVQvrMantaray(&sample.handle, sample.block.data(), &d, recordProgress);
        },
    };
    for (const auto& run : runs) {
        const std::size_t index = &run - runs;
        g_demosaicBegin = g_demosaicEnd = 0;
        g_answer = nullptr;
        ASSERT_EQ(0, run()) << index;
        DeleteFileA(path.c_str());
        const std::size_t first = g_demosaicBegin + 1, last = g_demosaicEnd;
        ASSERT_GE(last, first + 8) << index << ": the demosaic reports its steps";
        const std::size_t stop = (first + last) / 2;
        g_answer = [stop](std::size_t call, std::int32_t) -> std::int16_t {
            return call >= stop ? std::int16_t(0xFFF5) : 0;
        };
        EXPECT_EQ(kCancelled, run()) << index;
        EXPECT_LE(g_reports.size(), stop + 1) << index << ": at most one more step after the stop";
        EXPECT_FALSE(exists(path)) << index;
        g_answer = nullptr;
    }
}

// Every table reference of the block is checked against the block the
// session handed out (offset, size, element count, type) before any stage
// runs: a bad one answers -1, nothing is developed, no file is written.
int g_stagesDone = 0;
void countStagesDone(const char*, bool begin, const ImageBuffer* image) {
    if (!begin && image) ++g_stagesDone;
}

// Replaces every reference {type, offset, ...} that begins in [from, to).
unsigned replaceReferences(std::vector<std::uint8_t>& block, std::uint32_t from, std::uint32_t to,
                           std::uint32_t type, std::uint32_t offset, const TableReference& with) {
    unsigned n = 0;
    for (std::uint32_t p = from; p + 12 <= to; p += 4) {
        TableReference r;
        std::memcpy(&r, &block[p], sizeof r);
        if (r.type != type || r.offset != offset) continue;
        std::memcpy(&block[p], &with, sizeof with);
        ++n;
    }
    return n;
}

TEST_F(DevelopExports, BadTableReferencesAreRefusedBeforeAnyStage) {
    struct HookScope {
        HookScope() { setStageTimingHook(countStagesDone); }
        ~HookScope() { setStageTimingHook(nullptr); }
    } hook;
    namespace at = devsample::at;
    const std::uint32_t size = static_cast<std::uint32_t>(sample.block.size());
    const std::uint32_t kRangeMain = 70560, kRangeSecond = 70636, kRangeEntries = 70736;
    const struct {
        const char* what;
        std::uint32_t from, to, type, offset;
        TableReference with;
        bool temperature;  // develops with a colour temperature
    } cases[] = {
        {"tone tables past the block", block::kToneTables, block::kSharpness, 3, at::kIdentityTable,
         {3, size - 100, 131072}, false},
        {"tone tables wrapping round", block::kToneTables, block::kSharpness, 3, at::kIdentityTable,
         {3, 0xFFFFFF00u, 0x200}, false},
        {"tone tables too short", block::kToneTables, block::kSharpness, 3, at::kIdentityTable,
         {3, at::kIdentityTable, 1024}, false},
        {"tone tables of no table type", block::kToneTables, block::kSharpness, 3, at::kIdentityTable,
         {7, at::kIdentityTable, 131072}, false},
        {"chroma gain tables past the block", block::kColourSteps, block::kGreyDefaultSize, 1, at::kUnitGainTable,
         {1, size - 10, 65536}, false},
        {"chroma gain tables too short", block::kColourSteps, block::kGreyDefaultSize, 1, at::kUnitGainTable,
         {1, at::kUnitGainTable, 4096}, false},
        {"dynamic-range main table past the block", kRangeMain, kRangeSecond, 3, at::kIdentityTable,
         {3, size - 2, 131072}, false},
        {"dynamic-range second table past the block", kRangeSecond, kRangeEntries, 3, at::kIdentityTable,
         {3, size, 2}, false},
        {"temperature tables past the block", at::kTemperatureA, at::kTemperatureB + 12, 3, at::kTemperatureTable,
         {3, size - 4, 2 * 16385}, true},
    };
    const std::vector<std::uint8_t> block = sample.block;
    const DevelopRecord record = sample.record;
    const std::uint32_t one = 1;
    for (const auto& c : cases) {
        sample.block = block;
        sample.record = record;
        if (c.temperature) {
            sample.record.whiteBalanceMode = kWhiteBalanceTemperature;
            sample.record.whiteBalanceIndex = &one;
            for (auto& g : sample.record.fineGains) g = 1;
        }
        g_stagesDone = 0;
        ASSERT_EQ(0, barracuda(2)) << c.what << ": the sample as it is develops";
        ASSERT_TRUE(exists(path));
        DeleteFileA(path.c_str());
        ASSERT_GT(replaceReferences(sample.block, c.from, c.to, c.type, c.offset, c.with), 0u) << c.what;
        g_stagesDone = 0;
        EXPECT_EQ(-1, barracuda(2)) << c.what;
        EXPECT_EQ(0, g_stagesDone) << c.what;
        EXPECT_TRUE(g_reports.empty()) << c.what;
        EXPECT_FALSE(exists(path)) << c.what;
    }
    sample.block = block;
    sample.record = record;
}

// Without any callback every step and report answers 0: the display bitmaps
// and the whole conversion develop silently; the develop-and-write export
// requires its callback.
TEST_F(DevelopExports, NoProgressCallback) {
    const DevelopSize& s = sample.record.size;
    std::vector<std::uint8_t> crop(40 + s.cropHeight * displayRowBytes(s.cropWidth));
    std::vector<std::uint8_t> view(40 + s.outputHeight * displayRowBytes(s.outputWidth));
    std::uint8_t grey[12] = {};
    EXPECT_EQ(0, KVQvrHammerhead(sample.samples.data(), sample.block.data(), sample.info.data(), &sample.record, grey,
                                 crop.data(), view.data(), nullptr));
    d.format = 2;
    EXPECT_EQ(-8, KVQvrBarracuda(sample.samples.data(), sample.block.data(), sample.info.data(), &sample.record, &d,
                                 nullptr));
    EXPECT_FALSE(exists(path));
    for (std::uint32_t format : {0u, 1u, 2u}) {
        d.format = format;
        EXPECT_EQ(0, KVQvrMantaray(&sample.handle, sample.block.data(), &d, nullptr)) << format;
        EXPECT_TRUE(exists(path)) << format;
        DeleteFileA(path.c_str());
    }
    EXPECT_EQ(nullptr, libraryState().progressCallback);
    EXPECT_TRUE(g_reports.empty());
}

// The client sizes the raw sample buffer from the block's plane-set count: a
// file with more plane sets than that is refused by every export that reads
// or writes the samples, before any sample moves.
TEST_F(DevelopExports, FileWithMorePlaneSetsThanTheBlockIsRefused) {
    ASSERT_EQ(1, sample.info[info::kSecondPlaneSet]) << "the sample has two plane sets";
    for (std::int32_t count : {1, 0}) {
        std::memcpy(&sample.block[block::kPlaneSetCount], &count, 4);
        std::uint32_t bytes = 0;
        ASSERT_EQ(0, KVQvrNichirindate(sample.block.data(), sample.record.size, &bytes));
        std::vector<std::uint8_t> buffer(bytes + 64, 0xEE);
        const std::vector<std::uint8_t> untouched = buffer;
        EXPECT_EQ(kBadFile, KVQvrSasamuro(&sample.handle, sample.block.data(), sample.info.data(), buffer.data()))
            << count;
        EXPECT_EQ(kBadFile, KVQvrTakasago(&sample.handle, sample.block.data(), sample.info.data(),
                                          sample.record.size, buffer.data()))
            << count;
        EXPECT_TRUE(buffer == untouched) << count << ": nothing written";

        d.format = 2;
        EXPECT_EQ(kBadFile, KVQvrBarracuda(buffer.data(), sample.block.data(), sample.info.data(), &sample.record, &d,
                                           recordProgress))
            << count;
        EXPECT_EQ(kBadFile, KVQvrMantaray(&sample.handle, sample.block.data(), &d, recordProgress)) << count;
        EXPECT_FALSE(exists(path)) << count;
        const DevelopSize& s = sample.record.size;
        std::vector<std::uint8_t> crop(40 + s.cropHeight * displayRowBytes(s.cropWidth));
        std::vector<std::uint8_t> view(40 + s.outputHeight * displayRowBytes(s.outputWidth));
        std::uint8_t grey[12] = {};
        EXPECT_EQ(kBadFile, KVQvrHammerhead(buffer.data(), sample.block.data(), sample.info.data(), &sample.record,
                                            grey, crop.data(), view.data(), recordProgress))
            << count;
        std::uint32_t cutBytes = 0;
        EXPECT_EQ(kBadFile,
                  KVQvrTsubameuo(sample.block.data(), sample.info.data(), s, 0, 0, 16, 16, &cutBytes))
            << count;
        std::vector<std::uint8_t> cut(bytes);
        DevelopSize out{};
        EXPECT_EQ(kBadFile, KVQvrAkakukuri(sample.block.data(), sample.info.data(), s, buffer.data(), &out, cut.data(),
                                           0, 0, 16, 16))
            << count;
    }
}

TEST_F(DevelopExports, FullDiskIsFoundBeforeDeveloping) {
    static const DiskSpaceProbe noRoom = {
        [](const char*, std::uint32_t* b) { return *b = 512, true; },
        [](const char*, std::uint64_t* b) { return *b = 1000, true; },
    };
    setDiskSpaceProbe(&noRoom);
    EXPECT_EQ(kDiskFull, barracuda(2));
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(g_reports.empty());
}

// A file stream that fails its writes after a budget.
class FailingStream : public FileStream {
public:
    static std::uint32_t budget;
    static DWORD error;
    Status write(std::uint32_t n, const void* buffer) override {
        if (n > budget) {
            SetLastError(error);
            return 1;
        }
        budget -= n;
        return FileStream::write(n, buffer);
    }
};
std::uint32_t FailingStream::budget = 0;
DWORD FailingStream::error = 0;

TEST_F(DevelopExports, FailedWritesLeaveNoFile) {
    ImageWriter::setStreamFactory([]() -> FileStream* { return new FailingStream(); });
    for (std::uint32_t format : {0u, 1u, 2u, 4u}) {
        for (DWORD error : {DWORD(ERROR_DISK_FULL), DWORD(ERROR_WRITE_FAULT)}) {
            for (std::uint32_t budget : {0u, 100u, 3000u}) {
                FailingStream::budget = budget;
                FailingStream::error = error;
                EXPECT_EQ(error == ERROR_DISK_FULL ? kDiskFull : kFailure, barracuda(format))
                    << format << " " << error << " " << budget;
                EXPECT_FALSE(exists(path)) << format << " " << budget;
            }
        }
    }
}

TEST_F(DevelopExports, DisplayBitmaps) {
    const DevelopSize& s = sample.record.size;
    std::vector<std::uint8_t> crop(40 + s.cropHeight * displayRowBytes(s.cropWidth) + 16, 0xEE);
    std::vector<std::uint8_t> view(40 + s.outputHeight * displayRowBytes(s.outputWidth) + 16, 0xEE);
    std::uint8_t grey[12] = {};
    EXPECT_EQ(0, KVQvrHammerhead(sample.samples.data(), sample.block.data(), sample.info.data(), &sample.record, grey,
                                 crop.data(), view.data(), recordProgress));
    std::uint16_t size;
    std::memcpy(&size, grey + 2, 2);
    EXPECT_EQ(blockU16(sample.block.data(), block::kGreyDefaultSize), size) << "the default size is stored";
    BITMAPINFOHEADER h;
    std::memcpy(&h, view.data(), sizeof h);
    EXPECT_EQ(static_cast<LONG>(s.outputWidth), h.biWidth);
    EXPECT_EQ(static_cast<LONG>(s.outputHeight), h.biHeight);
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0xEE), std::vector<std::uint8_t>(view.end() - 16, view.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0xEE), std::vector<std::uint8_t>(crop.end() - 16, crop.end()));
    EXPECT_EQ(100, g_reports.back());

    DevelopRecord bad = sample.record;
    bad.size.cropWidth = 0;
    EXPECT_EQ(-8, KVQvrHammerhead(sample.samples.data(), sample.block.data(), sample.info.data(), &bad, grey,
                                  crop.data(), view.data(), recordProgress));
    // An unknown tone mode chooses no tone tables, and the development stops
    // at the linearize stage: no bitmap is written.
    bad = sample.record;
    bad.toneMode = 4;
    std::fill(view.begin(), view.end(), 0xEE);
    EXPECT_EQ(-1, KVQvrHammerhead(sample.samples.data(), sample.block.data(), sample.info.data(), &bad, grey,
                                  crop.data(), view.data(), recordProgress));
    EXPECT_EQ(std::vector<std::uint8_t>(view.size(), 0xEE), view);
}

TEST_F(DevelopExports, AkebonoTakesBlockInformationAndResult) {
    std::uint32_t result[64];
    std::memset(result, 0xEE, sizeof result);
    ASSERT_EQ(0, KVQvrAkebono(sample.block.data(), sample.info.data(), result));
    std::uint32_t expected[64];
    ASSERT_EQ(0, akebonoValues(reinterpret_cast<const PlaneInfo*>(sample.info.data() + info::kPlaneInfo1),
                               sample.block.data(), sample.info.data(), expected));
    EXPECT_EQ(0, std::memcmp(expected, result, sizeof result));
    EXPECT_NE(0u, result[3] & 0x80000000u);
    EXPECT_EQ(-8, KVQvrAkebono(nullptr, sample.info.data(), result));
    EXPECT_EQ(-8, KVQvrAkebono(sample.block.data(), nullptr, result));
    EXPECT_EQ(-8, KVQvrAkebono(sample.block.data(), sample.info.data(), nullptr));
}

TEST_F(DevelopExports, WholeConversionWithDistortionMaps) {
    Sample lens(true);
    lens.prepare();
    ASSERT_EQ(0, lens.info[info::kDistortionSkip]) << "the sample has distortion data";
    d.format = 2;
    EXPECT_EQ(0, KVQvrMantaray(&lens.handle, lens.block.data(), &d, recordProgress));
    EXPECT_TRUE(exists(path));
    DeleteFileA(path.c_str());

    d.reserved288 = 1;
    EXPECT_EQ(-1, KVQvrMantaray(&lens.handle, lens.block.data(), &d, recordProgress));
    d.reserved288 = 0;
    EXPECT_EQ(-1, KVQvrMantaray(&lens.handle, nullptr, &d, recordProgress));
    QvrHandle empty{};
    EXPECT_EQ(-1, KVQvrMantaray(&empty, lens.block.data(), &d, recordProgress));

    // A cancel at each of the whole conversion's own steps.
    for (std::size_t k = 1; k <= 4; ++k) {
        g_reports.clear();
        g_answer = [k](std::size_t call, std::int32_t) -> std::int16_t { return call == k ? -1 : 0; };
        EXPECT_EQ(kCancelled, KVQvrMantaray(&lens.handle, lens.block.data(), &d, recordProgress)) << k;
        EXPECT_FALSE(exists(path)) << k;
    }
}

// The output's Exif directories are built from the embedded JPEG's: without
// its thumbnail directory no output is written, nor without its Interop
// directory a JPEG; the GPS directory and the maker note may be missing.  The
// multi-call and the one-call conversion answer alike and leave no file.
TEST_F(DevelopExports, OutputsNeedTheEmbeddedJpegsDirectories) {
    const auto noThumbnail = [](testkit::QvrJpegSpec& j) {
        j.ifd1.clear();
        j.thumbnail = testkit::ExifThumbnail::None;
    };
    const struct {
        const char* what;
        std::function<void(testkit::QvrJpegSpec&)> change;
        std::int16_t tiff8, tiff16, jpeg;
    } cases[] = {
        {"the camera's block", nullptr, 0, 0, 0},
        {"no GPS directory, no maker note",
         [](testkit::QvrJpegSpec& j) {
             j.gps.clear();
             j.makerNote.clear();
         },
         0, 0, 0},
        {"no thumbnail directory", noThumbnail, -1, -1, -1},
        {"no Interop directory", [](testkit::QvrJpegSpec& j) { j.interop.clear(); }, 0, 0, -1},
        {"IFD0 and Exif IFD alone",
         [&](testkit::QvrJpegSpec& j) {
             noThumbnail(j);
             j.interop.clear();
             j.gps.clear();
             j.makerNote.clear();
         },
         -1, -1, -1},
    };
    for (const auto& c : cases) {
        Sample s;
        s.prepare(c.change);
        const std::pair<std::uint32_t, std::int16_t> formats[] = {{0, c.tiff8}, {1, c.tiff16}, {2, c.jpeg}};
        for (const auto& [format, expected] : formats) {
            d.format = format;
            EXPECT_EQ(expected, KVQvrBarracuda(s.samples.data(), s.block.data(), s.info.data(), &s.record, &d,
                                               recordProgress))
                << c.what << ", format " << format;
            EXPECT_EQ(expected == 0, exists(path)) << c.what << ", format " << format;
            DeleteFileA(path.c_str());
            EXPECT_EQ(expected, KVQvrMantaray(&s.handle, s.block.data(), &d, recordProgress))
                << c.what << ", format " << format << ", in one call";
            EXPECT_EQ(expected == 0, exists(path)) << c.what << ", format " << format << ", in one call";
            DeleteFileA(path.c_str());
        }
    }
}

// --- the banded path and the reduced read -------------------------------------------

// Physical memory as a test sets it: plenty in total, `g_available` free.
std::uint64_t g_available = 0;
PhysicalMemory testMemory() { return {std::uint64_t(1) << 32, g_available}; }

// What a development ran: the demosaic runs once a band on the banded path,
// which crops and resizes each band on its own; and the developed picture
// that the writer was handed.
struct DevelopedPath {
    int demosaics = 0, cropResizes = 0;
    std::vector<std::uint16_t> picture;
};
DevelopedPath g_path;
void notePath(const char* stage, bool begin, const ImageBuffer* image) {
    if (!begin) return;
    if (std::strcmp(stage, "demosaic") == 0) ++g_path.demosaics;
    if (std::strcmp(stage, "crop and resize") == 0) ++g_path.cropResizes;
    if (std::strcmp(stage, "TIFF writer") == 0 && image)
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t y = 0; y < image->height(); ++y)
                for (std::uint32_t x = 0; x < image->width(); ++x)
                    g_path.picture.push_back(stagetest::sampleAt(image, p, y, x));
}

// KVQvrBarracuda takes the banded development when the picture needs at
// least the free physical memory (18 bytes a sample) and the output width is
// that of one of the block's development sizes; the file it writes holds the
// picture of the normal development (the sample's band overlap covers the
// filters' reach, and its patch rows put edges across the bands).
TEST_F(DevelopExports, BandedPathWhenMemoryIsShortAndTheOutputWidthIsAPresets) {
    Sample tall;
    tall.options.height = 96;
    tall.options.patchRows = 3;
    tall.options.bandOverlap = 40;
    tall.prepare();
    struct HookScope {
        HookScope() { setStageTimingHook(notePath); }
        ~HookScope() { setStageTimingHook(nullptr); }
    } hook;
    setPhysicalMemoryProbe(testMemory);

    const DevelopRecord full = tall.record;
    const std::uint64_t need = std::uint64_t(full.size.width) * full.size.height * 18;
    DevelopRecord half = full;  // the block's second development size
    half.size.outputWidth = full.size.outputWidth / 2;
    half.size.outputHeight = full.size.outputHeight / 2;
    DevelopRecord other = full;  // an output width no development size has
    other.size.outputWidth = full.size.outputWidth * 3 / 4;
    other.size.outputHeight = full.size.outputHeight * 3 / 4;
    const struct {
        const char* what;
        const DevelopRecord* record;
        std::uint64_t available;
        bool banded;
    } cases[] = {
        {"memory for the picture", &full, need + 1, false},
        {"the picture needs all the memory", &full, need, true},
        {"no memory free", &full, 0, true},
        {"the second development size's width", &half, 0, true},
        {"a width of no development size", &other, 0, false},
    };
    auto develop = [&](const DevelopRecord& record, std::uint64_t available) {
        g_available = available;
        g_path = DevelopedPath{};
        DevelopRecord r = record;
        d.format = 1;
        const std::int16_t result = KVQvrBarracuda(tall.samples.data(), tall.block.data(), tall.info.data(), &r, &d,
                                                   recordProgress);
        const bool written = exists(path);
        DeleteFileA(path.c_str());
        return result == 0 && written;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(develop(*c.record, ~std::uint64_t(0)));
        ASSERT_EQ(1, g_path.demosaics);
        const std::vector<std::uint16_t> normal = g_path.picture;
        ASSERT_EQ(std::size_t(3) * c.record->size.outputWidth * c.record->size.outputHeight, normal.size());

        ASSERT_TRUE(develop(*c.record, c.available));
        EXPECT_EQ(c.banded ? int(kBandCount) : 1, g_path.demosaics);
        EXPECT_EQ(c.banded ? 0 : 1, g_path.cropResizes);
        EXPECT_TRUE(normal == g_path.picture) << "the written picture is the normal development's";
    }
}

// KVQvrTakasago reads the raw samples at a reduced size: the buffer that
// KVQvrNichirindate sizes holds both plane sets of the reduced mosaic, whose
// sites keep their colours, and a reduced sample keeps the imported value of
// its colour wherever the reduction kernel reads only samples of that value
// (inside a stripe, as the full-size read of KVQvrSasamuro shows).
TEST_F(DevelopExports, TakasagoReadsTheReducedMosaicOfBothPlaneSets) {
    Sample wide;
    wide.options.width = 192;
    wide.options.height = 96;
    wide.prepare();
    const devsample::SampleOptions& o = wide.options;
    const std::uint32_t W = wide.record.size.width, H = wide.record.size.height;
    auto colourAt = [](std::uint32_t y, std::uint32_t x) {
        const unsigned phase = (x + 4 - 2 * (y % 2)) % 4;
        return phase == 0 ? 0u : phase == 2 ? 2u : 1u;
    };
    auto value = [&](unsigned set, const devsample::Patch& p, unsigned channel) -> std::uint16_t {
        const unsigned raw = channel == 0 ? p.red : channel == 1 ? p.green : p.blue;
        return set == 1 ? std::uint16_t(raw << 2) : std::uint16_t(4 * (raw / 4));
    };
    auto sample = [](const std::vector<std::uint8_t>& buffer, std::size_t index) {
        std::uint16_t v;
        std::memcpy(&v, &buffer[2 * index], 2);
        return v;
    };
    ASSERT_EQ(devsample::importedValue(o, 1, 0), value(1, o.patches[1], 0));
    // Whether the full-size samples of rows y0..y1 and columns x0..x1 all hold
    // patch p's values of their colours, in both plane sets.
    auto flat = [&](std::int64_t y0, std::int64_t y1, std::int64_t x0, std::int64_t x1, const devsample::Patch& p) {
        if (y0 < 0 || x0 < 0 || y1 >= std::int64_t(H) || x1 >= std::int64_t(W)) return false;
        for (unsigned set = 1; set <= 2; ++set)
            for (std::int64_t y = y0; y <= y1; ++y)
                for (std::int64_t x = x0; x <= x1; ++x)
                    if (sample(wide.samples, (set - 1) * std::size_t(W) * H + std::size_t(y) * W + std::size_t(x)) !=
                        value(set, p, colourAt(std::uint32_t(y), std::uint32_t(x))))
                        return false;
        return true;
    };

    const std::uint32_t step = 3;
    for (const std::uint8_t kernel : {0, 1, 3}) {
        SCOPED_TRACE(::testing::Message() << "kernel " << int(kernel));
        DevelopSize reduced = wide.record.size;
        reduced.width /= step;
        reduced.height /= step;
        reduced.reduceKernel = kernel;
        reduced.reduceStep = step;
        std::uint32_t bytes = 0;
        ASSERT_EQ(0, KVQvrNichirindate(wide.block.data(), reduced, &bytes));
        const std::size_t planes = std::size_t(2) * reduced.width * reduced.height * 2;
        ASSERT_GE(bytes, planes);
        std::vector<std::uint8_t> buffer(bytes + 64, 0xEE);
        ASSERT_EQ(0, KVQvrTakasago(&wide.handle, wide.block.data(), wide.info.data(), reduced, buffer.data()));
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.size() - planes, 0xEE),
                  std::vector<std::uint8_t>(buffer.begin() + planes, buffer.end()))
            << "nothing behind the two planes: the sample has no distortion maps";

        // A reduced sample (y, x) stands for the full-size sites (3y, 3x) and,
        // from the second pass, (3y + 1, 3x); the kernel reaches 8 rows and
        // 16 columns from them.
        const std::uint32_t w = reduced.width, h = reduced.height;
        std::size_t checked = 0;
        for (unsigned patch = 0; patch < o.patches.size(); ++patch) {
            const devsample::Patch& p = o.patches[patch];
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::int64_t S = step * y, V = step * x;
                    if (!flat(S - 8, S + 1 + 8, V - 16, V + 16, p)) continue;
                    const unsigned channel = colourAt(y, x);
                    ASSERT_EQ(value(1, p, channel), sample(buffer, std::size_t(y) * w + x)) << y << "," << x;
                    ASSERT_EQ(value(2, p, channel), sample(buffer, std::size_t(w) * h + std::size_t(y) * w + x))
                        << y << "," << x;
                    ++checked;
                }
        }
        EXPECT_GE(checked, std::size_t(w) * h / 4) << "the stripes' inside is checked";
    }
}

TEST_F(DevelopExports, RegionBuffersHoldTheMapWindow) {
    Sample lens(true);
    lens.prepare();
    std::uint32_t bytes = 0;
    const std::uint32_t x = 8, y = 4, w = 32, h = 16;
    ASSERT_EQ(0, KVQvrTsubameuo(lens.block.data(), lens.info.data(), lens.record.size, x, y, w, h, &bytes));
    std::vector<std::uint8_t> cut(bytes + 64, 0xEE);
    DevelopSize out{};
    ASSERT_EQ(0, KVQvrAkakukuri(lens.block.data(), lens.info.data(), lens.record.size, lens.samples.data(), &out,
                                cut.data(), x, y, w, h));
    std::uint32_t planes = 0, maps = 0;
    ASSERT_TRUE(rawPlaneBytes(out, lens.info[info::kSecondPlaneSet] ? 2 : 1, planes));
    ASSERT_TRUE(distortionMapBytes(out, maps));
    EXPECT_EQ(planes + maps, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(64, 0xEE), std::vector<std::uint8_t>(cut.end() - 64, cut.end()));
}

}  // namespace
