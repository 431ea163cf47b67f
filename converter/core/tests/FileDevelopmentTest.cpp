// Opening, probing and preparing raw files through the binding: RD0ADF36
// with the client sample against its exports called directly, and the
// scripted fake for the order of calls and every way a call can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ApplicationVexlor.h"
#include "BindingFixture.h"
#include "ModelVexlor.h"
#include "RgbImage.h"
#include "RawFileBinding.h"

namespace converter::test {
namespace {

template <class Fn>
Fn exportOf(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("RD0ADF36.DLL"), name)));
}

// The position of `what` in the log, npos when missing.
std::size_t at(const std::string& log, const std::string& what) { return log.find(what); }

// The client sample's library in the program folder, bound with its
// parameters loaded.
void loadClientLibrary(ProgramFolder& folder) {
    ASSERT_TRUE(folder.placeRealLibrary());
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName("RD0ADF36.DLL"));
    ASSERT_EQ(0, c.selectColourSpace(3));
    ASSERT_EQ(0, c.loadLibraryParameters());
}

// A binding with the fake open, its parameters loaded.
struct FakeOpen {
    explicit FakeOpen(const std::string& script) {
        EXPECT_TRUE(folder.placeFake(script));
        EXPECT_EQ(0, c().setLibraryName(kFakeName));
        EXPECT_EQ(0, c().selectColourSpace(3));
        EXPECT_EQ(0, c().loadLibraryParameters());
        raw = folder.dir().file("A.QVR");
    }
    RawDevelopContext& c() { return folder.context(); }
    ProgramFolder folder;
    std::string raw;
};

TEST(DevelopThroughLibrary, SampleOpensAndPreparesAsTheExportsSay) {
    Alerts alerts;
    ProgramFolder folder;
    ASSERT_NO_FATAL_FAILURE(loadClientLibrary(folder));
    RawDevelopContext& c = folder.context();
    const std::string raw = "testdata\\converter-sample\\SAMPLE.QVR";

    // A medium's check reaches the binding through the toolkit.
    ASSERT_EQ(static_cast<toolkit::RawFileBinding*>(&c), toolkit::rawFileBinding());
    EXPECT_TRUE(toolkit::rawFileBinding()->isLibraryOpen());
    ASSERT_EQ(0, toolkit::rawFileBinding()->openRawFile(raw.c_str()));
    EXPECT_TRUE(c.isFileOpen());
    EXPECT_FALSE(c.isFilePrepared());

    // What the exports give for the same file, called directly.
    std::int32_t size = 0;
    ASSERT_EQ(0, exportOf<KVQvrHanagoiFn>("KVQvrHanagoi")(raw.c_str(), &size));
    QvrHandle handle{};
    handle.size = size;
    ASSERT_EQ(0, exportOf<KVQvrKudagombeFn>("KVQvrKudagombe")(const_cast<char*>(raw.c_str()), &handle));
    QvrRawInfo rawInfo{};
    ASSERT_EQ(0, exportOf<KVQvrUmeiroFn>("KVQvrUmeiro")(&handle, &rawInfo));
    std::vector<std::uint8_t> info(static_cast<std::size_t>(c.libraryFigures()[2]));
    ASSERT_EQ(0, exportOf<KVQvrGurukunFn>("KVQvrGurukun")(&handle, info.data()));
    ASSERT_GT(rawInfo.jpegLength, 0u);
    std::vector<std::uint8_t> preview(rawInfo.jpegLength);
    ASSERT_EQ(0, exportOf<KVQvrHanamuroFn>("KVQvrHanamuro")(&handle, preview.data()));
    EXPECT_EQ(0, exportOf<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle));
    // The image information equals the export's, but for the address of the
    // file's preview copy the library keeps in it (bytes 7840 on).
    ASSERT_EQ(info.size(), c.imageInformation().size());
    constexpr std::size_t kPreviewAddress = 7840;
    EXPECT_EQ(0, std::memcmp(info.data(), c.imageInformation().data(), kPreviewAddress));
    const std::size_t rest = kPreviewAddress + sizeof(void*);
    EXPECT_EQ(0, std::memcmp(info.data() + rest, c.imageInformation().data() + rest, info.size() - rest));
    std::uint32_t work[64] = {};
    ASSERT_EQ(0, exportOf<KVQvrAkebonoFn>("KVQvrAkebono")(c.parameterBlock(), info.data(), work));

    EXPECT_EQ(0, std::memcmp(&rawInfo, c.rawInformation(), sizeof rawInfo));
    EXPECT_FALSE(c.dynamicRangeSteps().empty());

    codec::MemoryCodecStream stream;
    ASSERT_EQ(0, c.prepareFile(stream));
    EXPECT_TRUE(c.isFilePrepared());
    EXPECT_EQ(preview, c.previewBlock());
    ASSERT_EQ(preview.size(), stream.size());
    EXPECT_EQ(0u, stream.tell());
    std::vector<std::uint8_t> streamed(preview.size());
    ASSERT_EQ(0, stream.read(static_cast<std::uint32_t>(streamed.size()), streamed.data()));
    EXPECT_EQ(preview, streamed);
    work[3] &= 0x7FFFFFFFu;
    EXPECT_EQ(0, std::memcmp(work, c.preparedBlock(), sizeof work));

    // Probing neither opens nor disturbs the open file; a file that is not
    // raw is refused.
    EXPECT_EQ(0, c.probeFile(raw.c_str()));
    const std::string text = folder.dir().file("NOTRAW.QVR");
    std::ofstream(text, std::ios::binary) << std::string(4096, 'x');
    EXPECT_NE(0, c.probeFile(text.c_str()));
    EXPECT_NE(0, c.openFile(text.c_str()));
    EXPECT_FALSE(c.isFileOpen());
    EXPECT_TRUE(alerts.shown().empty());
}

TEST(DevelopThroughLibrary, OpeningCallsTheFileExportsInOrder) {
    Alerts alerts;
    FakeOpen f("");
    ASSERT_EQ(0, f.c().openFile(f.raw.c_str()));
    EXPECT_TRUE(f.c().isFileOpen());
    const std::string log = f.folder.log();
    const std::size_t steps[] = {at(log, "KVQvrHanagoi("), at(log, "KVQvrKudagombe("), at(log, "KVQvrUmeiro(set,set)"),
                                 at(log, "KVQvrGurukun(set,set)"), at(log, "KVQvrYamabukiHaze(set,set)")};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_NE(std::string::npos, steps[i]) << i;
        if (i > 0) {
            EXPECT_LT(steps[i - 1], steps[i]) << i;
        }
    }
    ASSERT_EQ(static_cast<std::size_t>(7848), f.c().imageInformation().size());
    EXPECT_EQ(0x5A, f.c().imageInformation()[0]);
    EXPECT_EQ(0, f.c().imageInformation()[16]);

    // Opening another file first lets the library close the one open.
    ASSERT_EQ(0, f.c().openFile(f.raw.c_str()));
    EXPECT_EQ(1, occurrences(f.folder.log(), "KVQvrOyabiccha(set,set) = 0"));
    f.c().closeFile();
    EXPECT_EQ(2, occurrences(f.folder.log(), "KVQvrOyabiccha(set,set) = 0"));
    EXPECT_FALSE(f.c().isFileOpen());
    EXPECT_TRUE(alerts.shown().empty());
}

TEST(DevelopThroughLibrary, OpeningFailures) {
    struct Case {
        const char* script;
        int result;
        bool open;       // the file stays open
        bool info;       // the image information is kept
        int closes;      // library closes of a file object
    } const cases[] = {
        {"Hanagoi = -1\n", -1, false, false, 0},
        {"Kudagombe = -8\n", -1, false, false, 0},  // no file object
        {"Kudagombe = -8\nobjectonfailure = 1\n", -8, false, false, 1},
        {"Umeiro = -5\n", -5, false, false, 1},
        {"Gurukun = -6\n", -6, true, false, 0},
        {"YamabukiHaze = -7\n", -7, true, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        Alerts alerts;
        FakeOpen f(k.script);
        EXPECT_EQ(k.result, f.c().openFile(f.raw.c_str()));
        EXPECT_EQ(k.open, f.c().isFileOpen());
        EXPECT_EQ(k.info, !f.c().imageInformation().empty());
        EXPECT_EQ(k.closes, occurrences(f.folder.log(), "KVQvrOyabiccha(set,set)"));
        EXPECT_TRUE(alerts.shown().empty());
    }
    // Without a library's parameters nothing can be opened.
    Alerts alerts;
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeFake());
    ASSERT_EQ(0, folder.context().setLibraryName(kFakeName));
    EXPECT_EQ(-1, folder.context().openFile(folder.dir().file("A.QVR").c_str()));
    EXPECT_TRUE(folder.context().imageInformation().empty());
}

TEST(DevelopThroughLibrary, ProbingClosesWhatItOpened) {
    struct Case {
        const char* script;
        int result;
        int closes;
    } const cases[] = {
        {"", 0, 1},
        {"Umeiro = -4\n", -4, 1},
        {"Kudagombe = -3\n", -3, 0},
        {"Kudagombe = -3\nobjectonfailure = 1\n", -3, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        FakeOpen f(k.script);
        EXPECT_EQ(k.result, f.c().probeFile(f.raw.c_str()));
        EXPECT_FALSE(f.c().isFileOpen());
        EXPECT_EQ(k.closes, occurrences(f.folder.log(), "KVQvrOyabiccha(set,set)"));
        EXPECT_EQ(0, occurrences(f.folder.log(), "KVQvrGurukun"));
    }
}

TEST(DevelopThroughLibrary, PreparingOnceReadsThePreviewBlock) {
    FakeOpen f("jpeglength = 300\n");
    codec::MemoryCodecStream stream;
    EXPECT_EQ(-1, f.c().prepareFile(stream));  // no open file
    ASSERT_EQ(0, f.c().openFile(f.raw.c_str()));
    ASSERT_EQ(0, f.c().prepareFile(stream));
    ASSERT_EQ(300u, stream.size());
    EXPECT_EQ(0u, stream.tell());
    std::uint8_t bytes[300];
    ASSERT_EQ(0, stream.read(300, bytes));
    for (int k = 0; k < 300; ++k) ASSERT_EQ(static_cast<std::uint8_t>(k * 7 + 1), bytes[k]) << k;
    // The library fills its work block; bit 31 of the fourth word is cleared.
    EXPECT_EQ(0xFFFFFFFFu, f.c().preparedBlock()[2]);
    EXPECT_EQ(0x7FFFFFFFu, f.c().preparedBlock()[3]);

    const std::string log = f.folder.log();
    EXPECT_LT(at(log, "KVQvrKakure(set,set) = 0"), at(log, "KVQvrHanamuro(set,set) = 0"));
    EXPECT_LT(at(log, "KVQvrHanamuro(set,set) = 0"), at(log, "KVQvrAkebono(set,set,set) = 0"));
    EXPECT_EQ(0, f.c().prepareFile(stream));
    EXPECT_EQ(1, occurrences(f.folder.log(), "KVQvrKakure"));
    // Closing forgets the preparation.
    f.c().freeBuffers();
    EXPECT_FALSE(f.c().isFilePrepared());
}

TEST(DevelopThroughLibrary, PreparationFailuresAreThrownByKind) {
    struct Case {
        const char* script;
        int thrown;
    } const cases[] = {
        {"Kakure = -2\n", -1},      {"Kakure = -1\n", -5000},   {"Kakure = -8\n", -5001},
        {"Hanamuro = -2\n", -1},    {"Hanamuro = -1\n", -5000}, {"Akebono = -8\n", -5001},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        Alerts alerts;
        FakeOpen f(k.script);
        ASSERT_EQ(0, f.c().openFile(f.raw.c_str()));
        codec::MemoryCodecStream stream;
        int thrown = 0;
        try {
            f.c().prepareFile(stream);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(k.thrown, thrown);
        EXPECT_FALSE(f.c().isFilePrepared());
        EXPECT_TRUE(alerts.shown().empty());
    }
}

// The file with every date and time text ("2026:12:13 13:20:05") blanked:
// the writer stamps the moment of writing.
std::string withoutTimes(std::string file) {
    const char pattern[] = "dddd:dd:dd dd:dd:dd";
    const std::size_t n = sizeof pattern - 1;
    for (std::size_t i = 0; i + n <= file.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < n && match; ++k)
            match = pattern[k] == 'd' ? file[i + k] >= '0' && file[i + k] <= '9' : file[i + k] == pattern[k];
        if (match) file.replace(i, n, n, '#');
    }
    return file;
}

std::vector<int> g_reports;
std::int16_t __cdecl recordReport(std::int32_t percent) {
    g_reports.push_back(percent);
    return 0;
}

// A development record with the camera's own settings, built from the
// library's lists as its exports give them: the development size at
// `sizeIndex` (or `size` when given), the library's default sensitization,
// base and gains 1, no tone, white-balance, sharpness, colour or dynamic-range
// choice; at the start of a zeroed block of the record-block size the
// library announces.
std::vector<std::uint8_t> cameraRecord(const void* block, std::size_t sizeIndex,
                                       const rawdev::DevelopSize* size = nullptr) {
    std::int32_t figures[4] = {};
    EXPECT_EQ(0, exportOf<KVQvrNejirinbouFn>("KVQvrNejirinbou")(block, figures));
    std::vector<std::uint8_t> bytes(std::max<std::size_t>(sizeof(rawdev::DevelopRecord),
                                                          static_cast<std::size_t>(std::max(figures[3], 0))));
    rawdev::DevelopRecord record{};
    if (size) {
        record.size = *size;
    } else {
        std::int32_t count = 0;
        EXPECT_EQ(0, exportOf<KVQvrKuroyuriFn>("KVQvrKuroyuri")(block, &count));
        std::vector<rawdev::DevelopSize> sizes(static_cast<std::size_t>(std::max(count, 1)));
        EXPECT_EQ(0, exportOf<KVQvrKuroyuriHazeFn>("KVQvrKuroyuriHaze")(block, sizes.data()));
        EXPECT_LT(sizeIndex, static_cast<std::size_t>(count));
        record.size = sizes[std::min(sizeIndex, sizes.size() - 1)];
    }
    std::int32_t count = 0;
    EXPECT_EQ(0, exportOf<KVQvrSabiFn>("KVQvrSabi")(block, &count));
    std::vector<std::uint8_t> sensitizations(32 * static_cast<std::size_t>(std::max(count, 1)));
    std::uint16_t sensitization = 0xFFFF;
    EXPECT_EQ(0, exportOf<KVQvrSabiHazeFn>("KVQvrSabiHaze")(block, sensitizations.data(), &sensitization));
    EXPECT_LT(sensitization, count);
    record.sensitizationIndex = sensitization;
    for (std::uint16_t& g : record.fineGains) g = 1;
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The sample developed through the binding and through the library's
// export called directly with the same record: the same file, format by format.
TEST(DevelopThroughLibrary, SampleFilesEqualTheExportsOwn) {
    Alerts alerts;
    ProgramFolder folder;
    ASSERT_NO_FATAL_FAILURE(loadClientLibrary(folder));
    RawDevelopContext& c = folder.context();
    const std::string raw = "testdata\\converter-sample\\SAMPLE.QVR";
    ASSERT_EQ(0, c.openFile(raw.c_str()));
    c.resetParameters();

    // The raw samples the export reads, directly.
    QvrHandle handle{};
    ASSERT_EQ(0, exportOf<KVQvrKudagombeFn>("KVQvrKudagombe")(const_cast<char*>(raw.c_str()), &handle));
    std::uint32_t bytes = 0;
    ASSERT_EQ(0, exportOf<KVQvrNichirindateFn>("KVQvrNichirindate")(c.parameterBlock(),
                                                                     c.optionLists().developSizes.front(), &bytes));
    std::vector<std::uint8_t> info(c.imageInformation());
    std::vector<std::uint8_t> samples(bytes);
    ASSERT_EQ(0, exportOf<KVQvrSasamuroFn>("KVQvrSasamuro")(&handle, c.parameterBlock(), info.data(), samples.data()));
    EXPECT_EQ(0, exportOf<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle));

    // The first and the last output size, by the library's own count.
    std::int32_t outputs = 0;
    ASSERT_EQ(0, exportOf<KVQvrSarasaFn>("KVQvrSarasa")(c.parameterBlock(), &outputs));
    ASSERT_GT(outputs, 0);
    struct Case {
        std::int32_t size;
        std::uint32_t format;
    } const cases[] = {
        {outputs - 1, format::kTiff16WithProfile}, {outputs - 1, format::kJpegFine}, {0, format::kJpegFine}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "size " << k.size << " format " << std::hex << k.format);
        const std::vector<std::uint8_t> block = cameraRecord(c.parameterBlock(), static_cast<std::size_t>(k.size));
        const std::uint32_t format = k.format;
        c.setOutputSizeIndex(static_cast<std::uint16_t>(k.size));
        c.currentParams().outputFormat = format;
        const std::string ours = folder.dir().file("OURS.OUT"), theirs = folder.dir().file("THEIRS.OUT");
        g_reports.clear();
        ASSERT_EQ(0, c.developToFile(ours.c_str(), "Vexlor 1.0", recordReport));
        EXPECT_FALSE(g_reports.empty());
        EXPECT_EQ(0, c.busyCount());

        rawdev::OutputDescriptor d{};
        d.path = theirs.c_str();
        std::strcpy(d.software, "Vexlor 1.0");
        d.xDenominator = d.yDenominator = 1;
        d.xNumerator = d.yNumerator = 72;
        d.format = format;
        ASSERT_EQ(0, exportOf<KVQvrBarracudaFn>("KVQvrBarracuda")(
                         samples.data(), c.parameterBlock(), info.data(),
                         reinterpret_cast<const rawdev::DevelopRecord*>(block.data()), &d, recordReport));
        const std::string a = withoutTimes(readWhole(ours)), b = withoutTimes(readWhole(theirs));
        ASSERT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == b) << a.size() << " against " << b.size();
    }
    EXPECT_TRUE(c.rawDataLoaded());
    EXPECT_TRUE(alerts.shown().empty());
}

TEST(DevelopThroughLibrary, OutputReadsTheSamplesOnceAndDescribesTheFile) {
    Alerts alerts;
    FakeOpen f("progress = 10 60 100\n");
    ASSERT_EQ(0, f.c().openFile(f.raw.c_str()));
    f.c().currentParams().outputSizeIndex = 7;  // beyond the two output sizes
    f.c().currentParams().outputFormat = format::kJpegFine;
    const std::string out = f.folder.dir().file("OUT.JPG");
    const std::string software(300, 's');  // longer than the descriptor holds
    for (int round = 0; round < 2; ++round) {
        g_reports.clear();
        EXPECT_EQ(0, f.c().developToFile(out.c_str(), software.c_str(), recordReport));
        EXPECT_EQ((std::vector<int>{10, 60, 100}), g_reports);
        EXPECT_EQ(0, f.c().busyCount());
    }
    EXPECT_EQ(1, f.c().currentParams().outputSizeIndex);
    const std::string log = f.folder.log();
    EXPECT_EQ(1, occurrences(log, "KVQvrSasamuro(set,set) = 0"));
    const rawdev::DevelopSize& size = f.c().optionLists().developSizes[1];
    const std::string described = "KVQvrBarracuda(set,\"" + out + "\",\"" + std::string(255, 's') + "\",1,72,1,72,0,0," +
                                  std::to_string(format::kJpegFine) + ",0,size=" + std::to_string(size.cropWidth) +
                                  "x" + std::to_string(size.cropHeight) + ") = 0";
    EXPECT_EQ(2, occurrences(log, described)) << log;
    EXPECT_TRUE(alerts.shown().empty());
}

TEST(DevelopThroughLibrary, OutputFailuresAreReturnedAndLeaveNoDevelopmentRunning) {
    struct Case {
        const char* script;
        int result;
        int reads;  // sample reads
    } const cases[] = {
        {"Barracuda = -9\n", -9, 1},
        {"Barracuda = -10\n", -10, 1},
        {"Barracuda = -11\n", -11, 1},
        {"Sasamuro = -5\n", -5, 1},
        {"Nichirindate = -1\n", -1, 0},
        {"Nichirindate = -2\n", -1, 0},
        // A sample size of 0 stops it before the library develops: a
        // general failure, no lack of memory.
        {"bytes = 0\n", -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        Alerts alerts;
        FakeOpen f(k.script);
        ASSERT_EQ(0, f.c().openFile(f.raw.c_str()));
        EXPECT_EQ(k.result, f.c().developToFile(f.folder.dir().file("OUT.TIF").c_str(), "", nullptr));
        EXPECT_EQ(0, f.c().busyCount());
        EXPECT_EQ(k.reads, occurrences(f.folder.log(), "KVQvrSasamuro"));
        EXPECT_TRUE(alerts.shown().empty());
    }
    // Without an open file the samples cannot be read.
    FakeOpen f("");
    EXPECT_EQ(-1, f.c().developToFile(f.folder.dir().file("OUT.TIF").c_str(), "", nullptr));
    EXPECT_EQ(0, f.c().busyCount());
}

// A prepared fake file in a 300 x 200 pane, with a model to develop for and
// two development sizes: the full 3000 x 2000 and a reduced 600 x 400.
struct PreviewSetUp {
    explicit PreviewSetUp(const std::string& script) : f(script) {
        model = new ModelVexlor;
        app.setModel(model);
        EXPECT_EQ(0, f.c().openFile(f.raw.c_str()));
        codec::MemoryCodecStream stream;
        EXPECT_EQ(0, f.c().prepareFile(stream));
        std::vector<rawdev::DevelopSize>& sizes = f.c().optionLists().developSizes;
        sizes.assign(2, rawdev::DevelopSize{});
        sizes[0].width = sizes[0].cropWidth = 3000, sizes[0].height = sizes[0].cropHeight = 2000;
        sizes[1].width = sizes[1].cropWidth = 600, sizes[1].height = sizes[1].cropHeight = 400;
        sizes[1].reduceStep = 5;
        DevelopParams& b = f.c().currentParams();
        b.paneRect = {0, 0, 300, 200};
        b.zoom = 0.0;
        b.redevelopPlanes = 1;
    }
    int develop() { return f.c().developPreview(f.c().currentParams()); }
    toolkit::RgbImage* image(bool display) {
        framework::Object* o = (display ? f.c().currentParams().displayImage : f.c().currentParams().analysisImage).get();
        return o ? framework::lookupAs<toolkit::RgbImage>(o, toolkit::RgbImage::self) : nullptr;
    }
    ApplicationVexlor app;
    ModelVexlor* model;
    FakeOpen f;
};

TEST(DevelopThroughLibrary, PreviewRedoesOnlyTheStagesItsFlagsName) {
    Alerts alerts;
    PreviewSetUp p("");
    ASSERT_EQ(0, p.develop());
    EXPECT_EQ(0, p.f.c().busyCount());
    EXPECT_TRUE(p.f.c().previewValid());
    std::string log = p.f.folder.log();
    EXPECT_EQ(1, occurrences(log, "KVQvrTakasago"));
    EXPECT_EQ(1, occurrences(log, "KVQvrHammerhead"));
    ASSERT_NE(nullptr, p.image(false));
    ASSERT_NE(nullptr, p.image(true));
    const framework::Point shown = p.image(true)->size();
    EXPECT_EQ(0, p.f.c().currentParams().redevelopPlanes + p.f.c().currentParams().redevelopBitmaps +
                     p.f.c().currentParams().rebuildImages + p.f.c().currentParams().reapplySettings);

    // A turn alone rebuilds the images from the bitmaps kept.
    p.f.c().currentParams().rotation = 1;
    p.f.c().currentParams().rebuildImages = 1;
    ASSERT_EQ(0, p.develop());
    EXPECT_EQ(log, p.f.folder.log());
    EXPECT_EQ(shown.x, p.image(true)->size().y);
    EXPECT_EQ(shown.y, p.image(true)->size().x);

    // New settings redraw the bitmaps from the planes kept.
    p.f.c().currentParams().reapplySettings = 1;
    ASSERT_EQ(0, p.develop());
    log = p.f.folder.log();
    EXPECT_EQ(1, occurrences(log, "KVQvrTakasago"));
    EXPECT_EQ(2, occurrences(log, "KVQvrHammerhead"));

    // Dropping the preview frees the bitmaps and asks for them again.
    p.f.c().adoptParameters(p.f.c().currentParams());
    EXPECT_EQ(nullptr, p.f.c().previewBitmap(0));
    EXPECT_EQ(nullptr, p.image(true));
    EXPECT_EQ(1, p.f.c().currentParams().redevelopBitmaps);
    EXPECT_EQ(0, p.f.c().busyCount());
    EXPECT_TRUE(alerts.shown().empty());
}

TEST(DevelopThroughLibrary, PreviewFailuresAndStops) {
    struct Case {
        const char* script;
        bool interrupt;
        int result;
        std::vector<int> shown;
    } const cases[] = {
        {"Hammerhead = -2\n", false, 1513, {1513}},
        {"Hammerhead = -8\n", false, 1521, {1521}},
        {"Hammerhead = -11\n", false, -11, {}},
        {"Takasago = -5\n", false, 1521, {1521}},
        {"", true, -11, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        Alerts alerts;
        PreviewSetUp p(k.script);
        if (k.interrupt) p.f.c().setInterrupt(true);
        EXPECT_EQ(k.result, p.develop());
        EXPECT_EQ(k.shown, alerts.shown());
        EXPECT_EQ(0, p.f.c().busyCount());
        p.f.c().setInterrupt(false);
    }
    // Without a model, or without a prepared file, nothing is developed.
    Alerts alerts;
    FakeOpen f("");
    ASSERT_EQ(0, f.c().openFile(f.raw.c_str()));
    EXPECT_EQ(-1, f.c().developPreview(f.c().currentParams()));
    codec::MemoryCodecStream stream;
    ASSERT_EQ(0, f.c().prepareFile(stream));
    f.c().currentParams().redevelopPlanes = 0;
    EXPECT_EQ(-11, f.c().developPreview(f.c().currentParams()));
    EXPECT_EQ(0, occurrences(f.folder.log(), "KVQvrHammerhead"));
    EXPECT_TRUE(alerts.shown().empty());
}

// Opening a file while another is open and developed: nothing read or
// developed of the former passes for the new file's.
TEST(DevelopThroughLibrary, OpeningAnotherFileForgetsWhatWasReadOfTheFormer) {
    Alerts alerts;
    PreviewSetUp p("");
    ASSERT_EQ(0, p.develop());
    ASSERT_EQ(0, p.f.c().developToFile(p.f.folder.dir().file("A.TIF").c_str(), "", nullptr));
    ASSERT_TRUE(p.f.c().rawDataLoaded());

    const std::string other = p.f.folder.dir().file("B.QVR");
    ASSERT_EQ(0, p.f.c().openFile(other.c_str()));
    EXPECT_FALSE(p.f.c().isFilePrepared());
    EXPECT_FALSE(p.f.c().rawDataLoaded());
    EXPECT_FALSE(p.f.c().previewValid());
    EXPECT_EQ(nullptr, p.f.c().previewBitmap(1));
    EXPECT_EQ(1, p.f.c().currentParams().redevelopPlanes);
    EXPECT_EQ(-1, p.develop());  // not prepared yet

    codec::MemoryCodecStream stream;
    ASSERT_EQ(0, p.f.c().prepareFile(stream));
    ASSERT_EQ(0, p.develop());
    ASSERT_EQ(0, p.f.c().developToFile(p.f.folder.dir().file("B.TIF").c_str(), "", nullptr));
    const std::string log = p.f.folder.log();
    EXPECT_EQ(2, occurrences(log, "KVQvrKakure"));
    EXPECT_EQ(2, occurrences(log, "KVQvrTakasago"));
    EXPECT_EQ(2, occurrences(log, "KVQvrSasamuro"));
    EXPECT_EQ(0, p.f.c().busyCount());
    EXPECT_TRUE(alerts.shown().empty());
}

// The fake's Hammerhead line of the last preview ("" when none).
std::string lastDrawing(const std::string& log) {
    const std::size_t at = log.rfind("KVQvrHammerhead(");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

TEST(DevelopThroughLibrary, ZoomChangeRedoesPlanesRecordAndBitmaps) {
    Alerts alerts;
    PreviewSetUp p("");
    ASSERT_EQ(0, p.develop());
    // Fit: the reduced record serves the 300-pixel pane; its display size is
    // the pane's width and the height the full record's aspect gives.
    EXPECT_NE(std::string::npos, lastDrawing(p.f.folder.log()).find("size=600x400/300x133")) << p.f.folder.log();
    EXPECT_NEAR(1.0 / 15.0, p.f.c().currentParams().zoom, 1e-12);

    DevelopParams before;
    before.copyDataFrom(p.f.c().currentParams());
    p.f.c().currentParams().zoom = 0.1;
    markChangedStages(before, p.f.c().currentParams());
    ASSERT_EQ(0, p.develop());
    const std::string log = p.f.folder.log();
    EXPECT_EQ(2, occurrences(log, "KVQvrNichirindate"));
    EXPECT_EQ(2, occurrences(log, "KVQvrTakasago"));
    EXPECT_EQ(2, occurrences(log, "KVQvrHammerhead"));
    // The record the bitmaps are drawn from has the new display size, and so
    // do the bitmaps and the display image.
    EXPECT_NE(std::string::npos, lastDrawing(log).find("size=600x400/300x200")) << log;
    EXPECT_EQ(300u, p.f.c().developRecord().size.outputWidth);
    EXPECT_EQ(200u, p.f.c().developRecord().size.outputHeight);
    ASSERT_NE(nullptr, p.image(true));
    EXPECT_EQ(framework::Point(300, 200), p.image(true)->size());
    EXPECT_EQ(framework::Point(600, 400), p.image(false)->size());
    EXPECT_EQ(0, p.f.c().currentParams().regionPreview);
    EXPECT_EQ(0, p.f.c().busyCount());
    EXPECT_TRUE(alerts.shown().empty());
}

// Zooms that need more than twice the pane develop a region: from the
// reduced samples of a record large enough, else from the full samples.
TEST(DevelopThroughLibrary, RegionZoomDevelopsTheRegionThroughTheLibrary) {
    struct Case {
        const char* name;
        double zoom;
        bool middleSize;             // a 1500 x 1000 record between the two
        const char* region;          // the region the library is asked for
        const char* developedFrom;   // the export that read the samples
        const char* afterRightMove;  // the region once the view is centred at the right edge
    } const cases[] = {
        {"full samples", 1.0, false, "1200,800,600,400,size=3000x2000", "KVQvrSasamuro", "2400,800,600,400"},
        {"reduced samples", 0.5, true, "450,300,600,400,size=1500x1000", "KVQvrTakasago", "900,300,600,400"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Alerts alerts;
        PreviewSetUp p("");
        if (k.middleSize) {
            rawdev::DevelopSize middle{};
            middle.width = middle.cropWidth = 1500, middle.height = middle.cropHeight = 1000;
            middle.reduceStep = 2;
            std::vector<rawdev::DevelopSize>& sizes = p.f.c().optionLists().developSizes;
            sizes.insert(sizes.begin() + 1, middle);
        }
        DevelopParams& b = p.f.c().currentParams();
        b.zoom = k.zoom;
        b.centreX = b.centreY = 0.5f;
        ASSERT_EQ(0, p.develop()) << p.f.folder.log();
        std::string log = p.f.folder.log();
        const std::string region = std::string("KVQvrAkakukuri(") + k.region + ") = 0";
        EXPECT_EQ(1, occurrences(log, region)) << log;
        const std::string asked = std::string(k.region).substr(0, std::string(k.region).find(",size"));
        EXPECT_LT(at(log, "KVQvrTsubameuo(" + asked + ") = 0"), at(log, region));
        EXPECT_LT(at(log, k.developedFrom), at(log, region));
        EXPECT_EQ(1, occurrences(log, k.developedFrom));
        // The bitmaps are drawn from the region record: the region's size,
        // shown at the size of the developed part at this zoom.
        EXPECT_NE(std::string::npos, lastDrawing(log).find("size=600x400/600x400")) << log;
        EXPECT_EQ(1, b.regionPreview);
        EXPECT_EQ(600, b.previewRect.right);
        EXPECT_EQ(400, b.previewRect.bottom);
        ASSERT_NE(nullptr, p.image(true));
        EXPECT_EQ(framework::Point(600, 400), p.image(true)->size());

        // Moving the view to the right edge moves the region left to end at
        // the image's edge; the samples already read serve again.
        DevelopParams before;
        before.copyDataFrom(b);
        b.centreX = 1.0f;
        b.redevelopPlanes = 1;
        ASSERT_EQ(0, p.develop());
        log = p.f.folder.log();
        EXPECT_EQ(1, occurrences(log, "KVQvrTsubameuo(" + std::string(k.afterRightMove) + ") = 0")) << log;
        EXPECT_EQ(1, occurrences(log, k.developedFrom));
        EXPECT_GT(b.visibleMargins[0], before.visibleMargins[0]);
        EXPECT_EQ(0, b.visibleMargins[2]);
        EXPECT_EQ(0, p.f.c().busyCount());
        EXPECT_TRUE(alerts.shown().empty());
    }
}

// A pane larger than the image at fit, or a zoom between the full size and
// twice the pane, needs more than any record holds without a region: the
// whole image is developed from the full record.
TEST(DevelopThroughLibrary, ImageSmallerThanTheNeedIsDevelopedWholeFromTheFullRecord) {
    struct Case {
        double zoom;
        RectI32 pane;
        const char* drawn;  // the record the bitmaps are drawn from
    } const cases[] = {
        {0.0, {0, 0, 4000, 3000}, "size=3000x2000/3000x2000"},
        {1.2, {0, 0, 2000, 1500}, "size=3000x2000/3600x2400"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.drawn);
        Alerts alerts;
        PreviewSetUp p("");
        // A full record read through its words 6 and 7, as a library gives
        // for a resizing record.
        rawdev::DevelopSize& full = p.f.c().optionLists().developSizes[0];
        full.outputWidth = 3000, full.outputHeight = 2000, full.reduceStep = 1;
        DevelopParams& b = p.f.c().currentParams();
        b.zoom = k.zoom;
        b.paneRect = k.pane;
        ASSERT_EQ(0, p.develop()) << p.f.folder.log();
        const std::string log = p.f.folder.log();
        EXPECT_EQ(1, occurrences(log, "KVQvrTakasago(set,set) = 0")) << log;
        EXPECT_NE(std::string::npos, lastDrawing(log).find("KVQvrHammerhead(set,set,")) << log;
        EXPECT_NE(std::string::npos, lastDrawing(log).find(k.drawn)) << log;
        EXPECT_EQ(0, b.regionPreview);
        EXPECT_TRUE(alerts.shown().empty());
    }
}

TEST(DevelopThroughLibrary, PickNearTheEdgeReachesTheLibraryThreePixelsInside) {
    struct Case {
        double zoom;
        std::int32_t x, y;   // full-image pixels
        const char* pick;    // what the library is handed: request, window, x, y
    } const cases[] = {
        {0.0, 1, 1, "pick=1,6,3,3"},            // the 600 x 400 record: (0, 0) moved in
        {0.0, 2998, 1998, "pick=1,6,597,397"},  // (599, 399) moved in
        {1.0, 1201, 1198, "pick=1,6,3,397"},    // the region (1200, 800, 600, 400), its own pixels
        {0.0, 1500, 1000, "pick=1,6,300,200"},  // inside: kept
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pick);
        Alerts alerts;
        PreviewSetUp p("");
        DevelopParams& b = p.f.c().currentParams();
        b.zoom = k.zoom;
        b.centreX = b.centreY = 0.5f;
        b.pickX = k.x, b.pickY = k.y;
        b.pickRequest = 1;
        ASSERT_EQ(0, p.develop());
        EXPECT_NE(std::string::npos, lastDrawing(p.f.folder.log()).find(k.pick)) << p.f.folder.log();
        EXPECT_EQ(0, b.pickRequest);
        EXPECT_EQ(1, b.grayPointSet);
        // Without a request the library is handed none.
        b.redevelopBitmaps = 1;
        ASSERT_EQ(0, p.develop());
        EXPECT_NE(std::string::npos, lastDrawing(p.f.folder.log()).find("pick=0,")) << p.f.folder.log();
        EXPECT_TRUE(alerts.shown().empty());
    }
}

// A named event of the fake shared with this process.
struct FakeEvent {
    explicit FakeEvent(const char* what) {
        const std::string name = std::string("FakeDevLibrary.") + what + "." + std::to_string(GetCurrentProcessId());
        handle = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    }
    ~FakeEvent() {
        if (handle) CloseHandle(handle);
    }
    HANDLE handle = nullptr;
};

DWORD WINAPI developOnThread(void* setUp) {
    PreviewSetUp& p = *static_cast<PreviewSetUp*>(setUp);
    return static_cast<DWORD>(p.develop());
}

TEST(DevelopThroughLibrary, InterruptFromAnotherThreadStopsThePreviewSilently) {
    Alerts alerts;
    FakeEvent paused("paused"), resume("resume");
    ASSERT_NE(nullptr, paused.handle);
    ASSERT_NE(nullptr, resume.handle);
    PreviewSetUp p("progress = 10 20 30 40 50\npause_at = 3\n");
    HANDLE thread = CreateThread(nullptr, 0, developOnThread, &p, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    // The library has made its third report and waits; the development is
    // still running.
    const bool reached = WaitForSingleObject(paused.handle, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(reached);
    if (reached) {
        EXPECT_EQ(1, p.f.c().busyCount());
        p.f.c().setInterrupt(true);
        EXPECT_EQ(1, p.f.c().stopState());
    }
    SetEvent(resume.handle);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, 40000));
    DWORD result = 0;
    GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    EXPECT_EQ(-11, static_cast<int>(result));
    // The fourth report was answered with a stop.
    EXPECT_EQ(1, occurrences(p.f.folder.log(), "KVQvrHammerhead(")) << p.f.folder.log();
    EXPECT_NE(std::string::npos, lastDrawing(p.f.folder.log()).find(" = -11"));
    EXPECT_EQ(0, occurrences(p.f.folder.log(), "pause timed out"));
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(0, p.f.c().busyCount());
    EXPECT_FALSE(p.f.c().previewValid());

    // Abort sets both flags; clearing the interrupt clears both.
    p.f.c().setAbort(true);
    EXPECT_TRUE(p.f.c().interrupted());
    EXPECT_EQ(2, p.f.c().stopState());
    p.f.c().setInterrupt(false);
    EXPECT_FALSE(p.f.c().aborted());
    EXPECT_EQ(0, p.f.c().stopState());
    // A development after the stop draws the bitmaps afresh.
    EXPECT_EQ(0, p.develop());
    EXPECT_TRUE(p.f.c().previewValid());
}

// ---- previews of the client sample through RD0ADF36 ----

// The sample open and prepared in the client library's binding, camera
// settings, fit in a pane of the given size.
struct SamplePreview {
    void open(int paneWidth, int paneHeight) {
        app.setModel(new ModelVexlor);
        ASSERT_NO_FATAL_FAILURE(loadClientLibrary(folder));
        ASSERT_EQ(0, c().openFile(raw));
        codec::MemoryCodecStream stream;
        ASSERT_EQ(0, c().prepareFile(stream));
        c().resetParameters();
        DevelopParams& b = c().currentParams();
        b.paneRect = {0, 0, paneWidth, paneHeight};
        b.zoom = 0.0;
        b.centreX = b.centreY = 0.5f;
        b.redevelopPlanes = 1;
    }
    RawDevelopContext& c() { return folder.context(); }
    int develop() { return c().developPreview(c().currentParams()); }
    toolkit::RgbImage* image(bool display) {
        framework::Object* o = (display ? c().currentParams().displayImage : c().currentParams().analysisImage).get();
        return o ? framework::lookupAs<toolkit::RgbImage>(o, toolkit::RgbImage::self) : nullptr;
    }
    const char* raw = "testdata\\converter-sample\\SAMPLE.QVR";
    ApplicationVexlor app;
    ProgramFolder folder;
};

// The pixel bytes of a bottom-up 24-bit bitmap in blue, green, red order,
// rows of ((width + 1) x 3) bytes rounded down to four, without the padding.
std::vector<std::uint8_t> pixelsOf(const void* dib) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
    const std::size_t width = static_cast<std::size_t>(h->biWidth), height = static_cast<std::size_t>(h->biHeight);
    const std::size_t stride = ((width + 1) * 3) & ~std::size_t(3);
    const auto* rows = reinterpret_cast<const std::uint8_t*>(h + 1);
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < height; ++y) out.insert(out.end(), rows + y * stride, rows + y * stride + 3 * width);
    return out;
}

// Compares a preview bitmap of the binding with one the library drew itself.
void expectSameBitmap(HGLOBAL ours, const std::vector<std::uint8_t>& theirs) {
    ASSERT_NE(nullptr, ours);
    const void* locked = GlobalLock(ours);
    ASSERT_NE(nullptr, locked);
    const auto* a = static_cast<const BITMAPINFOHEADER*>(locked);
    const auto* b = reinterpret_cast<const BITMAPINFOHEADER*>(theirs.data());
    EXPECT_EQ(b->biWidth, a->biWidth);
    EXPECT_EQ(b->biHeight, a->biHeight);
    EXPECT_EQ(24, a->biBitCount);
    EXPECT_TRUE(pixelsOf(a) == pixelsOf(b));
    GlobalUnlock(ours);
}

// Checks that `image` is the bitmap with blue and red exchanged, turned
// clockwise by `turns` quarter turns.
void expectTurned(HGLOBAL bitmap, const toolkit::RgbImage& image, int turns) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(bitmap));
    ASSERT_NE(nullptr, h);
    const int w = h->biWidth, ht = h->biHeight;
    const std::vector<std::uint8_t> pixels = pixelsOf(h);
    GlobalUnlock(bitmap);
    const bool across = turns % 2 == 1;
    ASSERT_EQ(framework::Point(across ? ht : w, across ? w : ht), image.size());
    int wrong = 0;
    for (int y = 0; y < image.size().y; ++y)
        for (int x = 0; x < image.size().x; ++x) {
            // The bitmap's pixel (top-down coordinates) that lands at (x, y).
            int sx = x, sy = y;
            if (turns == 1) sx = y, sy = ht - 1 - x;
            if (turns == 2) sx = w - 1 - x, sy = ht - 1 - y;
            if (turns == 3) sx = w - 1 - y, sy = x;
            const std::uint8_t* from = &pixels[(static_cast<std::size_t>(ht - 1 - sy) * w + sx) * 3];
            const std::uint8_t* to = image.row(y) + 3 * x;
            if (to[0] != from[2] || to[1] != from[1] || to[2] != from[0]) ++wrong;
        }
    EXPECT_EQ(0, wrong);
}

// What the library's own Hammerhead draws from `planes` with `record`: the
// two bitmaps.
struct Drawn {
    std::vector<std::uint8_t> first, second;
};
Drawn drawnByTheLibrary(const void* planes, const void* block, const std::vector<std::uint8_t>& info,
                        std::vector<std::uint8_t> record) {
    const auto* r = reinterpret_cast<const rawdev::DevelopRecord*>(record.data());
    auto bitmap = [](std::uint32_t width, std::uint32_t height) {
        return std::vector<std::uint8_t>(sizeof(BITMAPINFOHEADER) + (((width + 1) * 3) & ~3u) * height);
    };
    Drawn d{bitmap(r->size.cropWidth, r->size.cropHeight), bitmap(r->size.outputWidth, r->size.outputHeight)};
    std::uint8_t pick[12] = {};
    std::vector<std::uint8_t> scratch(info);
    EXPECT_EQ(0, exportOf<KVQvrHammerheadFn>("KVQvrHammerhead")(planes, block, scratch.data(), r, pick, d.first.data(),
                                                                d.second.data(), nullptr));
    return d;
}

// The sample at fit in the 300 x 200 pane, and in a 600 x 400 pane, larger
// than any of its development sizes.
TEST(DevelopThroughLibrary, SamplePreviewAtFitIsTheLibrarysOwnInEveryRotation) {
    for (const int paneWidth : {300, 600}) {
        SCOPED_TRACE(paneWidth);
        Alerts alerts;
        SamplePreview p;
        ASSERT_NO_FATAL_FAILURE(p.open(paneWidth, paneWidth * 2 / 3));
        RawDevelopContext& c = p.c();
        ASSERT_EQ(0, p.develop());
        EXPECT_EQ(0, c.busyCount());
        EXPECT_TRUE(c.previewValid());
        EXPECT_FALSE(c.regionMode());
        EXPECT_EQ(0, c.currentParams().regionPreview);

        // The planes and bitmaps of the record the binding chose, drawn by the
        // library itself with the camera's settings.
        const rawdev::DevelopSize chosen = c.previewRecord();
        std::vector<std::uint8_t> info(c.imageInformation());
        QvrHandle handle{};
        ASSERT_EQ(0, exportOf<KVQvrKudagombeFn>("KVQvrKudagombe")(const_cast<char*>(p.raw), &handle));
        std::uint32_t bytes = 0;
        ASSERT_EQ(0, exportOf<KVQvrNichirindateFn>("KVQvrNichirindate")(c.parameterBlock(), chosen, &bytes));
        std::vector<std::uint8_t> planes(bytes);
        ASSERT_EQ(0, exportOf<KVQvrTakasagoFn>("KVQvrTakasago")(&handle, c.parameterBlock(), info.data(), chosen,
                                                                planes.data()));
        EXPECT_EQ(0, exportOf<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle));
        rawdev::DevelopSize drawn = chosen;
        if (c.currentParams().zoom != 1.0) drawn.bandRowMode = 1;
        const Drawn theirs =
            drawnByTheLibrary(planes.data(), c.parameterBlock(), info, cameraRecord(c.parameterBlock(), 0, &drawn));
        expectSameBitmap(c.previewBitmap(0), theirs.first);
        expectSameBitmap(c.previewBitmap(1), theirs.second);
        // The pane's larger side is served by the smallest record at least as
        // large, or by the full record when none is; the whole image fits the
        // pane's width.
        const std::vector<rawdev::DevelopSize>& sizes = c.optionLists().developSizes;
        const auto side = [](const rawdev::DevelopSize& s) { return std::max(s.outputWidth, s.outputHeight); };
        if (side(sizes[0]) < static_cast<std::uint32_t>(paneWidth)) {
            EXPECT_EQ(0, std::memcmp(&sizes[0], &chosen, sizeof chosen));
        } else {
            EXPECT_GE(side(chosen), static_cast<std::uint32_t>(paneWidth));
            for (const rawdev::DevelopSize& s : sizes)
                if (side(s) >= static_cast<std::uint32_t>(paneWidth)) {
                    EXPECT_LE(side(chosen), side(s));
                }
        }
        EXPECT_LE(c.currentParams().zoom * sizes[0].cropWidth, paneWidth + 1e-9);

        // The analysis image is bitmap 1 as it is; the display image bitmap 2
        // turned, each turn a new image from the same bitmaps.
        ASSERT_NE(nullptr, p.image(false));
        expectTurned(c.previewBitmap(0), *p.image(false), 0);
        for (int turns : {0, 1, 2, 3}) {
            SCOPED_TRACE(turns);
            c.currentParams().rotation = turns;
            c.currentParams().rebuildImages = 1;
            ASSERT_EQ(0, p.develop());
            ASSERT_NE(nullptr, p.image(true));
            expectTurned(c.previewBitmap(1), *p.image(true), turns);
        }
        EXPECT_EQ(0, c.busyCount());
        EXPECT_TRUE(alerts.shown().empty());
    }
}

// Zooms that develop a region of the sample in a 100 x 50 pane: from the
// samples of the reduced record, and from the full samples.  The binding's
// bitmaps equal what the library draws itself for the same region.
TEST(DevelopThroughLibrary, SampleRegionPreviewsAreTheLibrarysOwn) {
    struct Case {
        double zoom;
        bool fromFullSamples;
        DevelopRegion region;  // of the chosen record
        std::uint32_t shownWidth, shownHeight;
    } const cases[] = {
        {0.5, false, {40, 0, 400, 64}, 200, 32},
        {2.0, true, {190, 7, 100, 50}, 200, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zoom);
        Alerts alerts;
        SamplePreview p;
        ASSERT_NO_FATAL_FAILURE(p.open(100, 50));
        RawDevelopContext& c = p.c();
        ASSERT_EQ(2u, c.optionLists().developSizes.size());
        c.currentParams().zoom = k.zoom;
        ASSERT_EQ(0, p.develop());
        EXPECT_TRUE(c.regionMode());
        EXPECT_EQ(!k.fromFullSamples, c.sizeFound());
        EXPECT_EQ(k.fromFullSamples, c.rawDataLoaded());
        const DevelopRegion& r = c.developRegion();
        EXPECT_EQ(k.region.x, r.x);
        EXPECT_EQ(k.region.y, r.y);
        EXPECT_EQ(k.region.width, r.width);
        EXPECT_EQ(k.region.height, r.height);
        EXPECT_EQ(1, c.currentParams().regionPreview);

        // The same region developed directly.
        const rawdev::DevelopSize recordA = c.previewRecord();
        std::vector<std::uint8_t> info(c.imageInformation());
        QvrHandle handle{};
        ASSERT_EQ(0, exportOf<KVQvrKudagombeFn>("KVQvrKudagombe")(const_cast<char*>(p.raw), &handle));
        const rawdev::DevelopSize& sampled = k.fromFullSamples ? c.optionLists().developSizes.front() : recordA;
        std::uint32_t bytes = 0;
        ASSERT_EQ(0, exportOf<KVQvrNichirindateFn>("KVQvrNichirindate")(c.parameterBlock(), sampled, &bytes));
        std::vector<std::uint16_t> samples(bytes);
        if (k.fromFullSamples)
            ASSERT_EQ(0, exportOf<KVQvrSasamuroFn>("KVQvrSasamuro")(&handle, c.parameterBlock(), info.data(),
                                                                    samples.data()));
        else
            ASSERT_EQ(0, exportOf<KVQvrTakasagoFn>("KVQvrTakasago")(&handle, c.parameterBlock(), info.data(), recordA,
                                                                    samples.data()));
        EXPECT_EQ(0, exportOf<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle));
        ASSERT_EQ(0, exportOf<KVQvrTsubameuoFn>("KVQvrTsubameuo")(c.parameterBlock(), info.data(), recordA, k.region.x,
                                                                  k.region.y, k.region.width, k.region.height, &bytes));
        std::vector<std::uint8_t> planes(bytes);
        rawdev::DevelopSize recordB{};
        ASSERT_EQ(0, exportOf<KVQvrAkakukuriFn>("KVQvrAkakukuri")(c.parameterBlock(), info.data(), recordA,
                                                                  samples.data(), &recordB, planes.data(), k.region.x,
                                                                  k.region.y, k.region.width, k.region.height));
        // Shown at the size of the developed part at this zoom.
        recordB.outputWidth = k.shownWidth;
        recordB.outputHeight = k.shownHeight;
        recordB.bandRowMode = 1;
        if (k.zoom > 1.0) recordB.phaseNumerator = 0, recordB.cropMode = 0;
        const Drawn theirs =
            drawnByTheLibrary(planes.data(), c.parameterBlock(), info, cameraRecord(c.parameterBlock(), 0, &recordB));
        expectSameBitmap(c.previewBitmap(0), theirs.first);
        expectSameBitmap(c.previewBitmap(1), theirs.second);
        ASSERT_NE(nullptr, p.image(true));
        const framework::Point shown(static_cast<int>(k.shownWidth), static_cast<int>(k.shownHeight));
        EXPECT_EQ(shown, p.image(true)->size());

        // A gray pick at the region's corner is measured inside it.
        DevelopParams& b = c.currentParams();
        b.pickX = b.pickY = 0;
        b.pickRequest = 1;
        b.redevelopBitmaps = 1;
        ASSERT_EQ(0, p.develop());
        EXPECT_EQ(3, b.pickPreviewX);
        EXPECT_EQ(3, b.pickPreviewY);
        EXPECT_EQ(1, b.grayPointSet);
        EXPECT_EQ(0, c.busyCount());
        EXPECT_TRUE(alerts.shown().empty());
    }
}

}  // namespace
}  // namespace converter::test
