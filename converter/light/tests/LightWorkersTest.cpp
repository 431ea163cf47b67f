// The light edition's roads through the two workers, in process with the
// light record installed: the development block's settings part and stage
// rule, the development worker's preview command, its end and its gray-point
// operations, and the queue worker walking a queue of several cameras with
// the fake development library as each camera's library (the conversion
// itself is the test's model's, which marks the entry done).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FileQueueTask.h"
#include "LightDevelopParams.h"
#include "LightFixture.h"
#include "Parameter.h"
#include "QueueFixture.h"
#include "QvrBuilder.h"
#include "RegistryRoot.h"

namespace light::test {
namespace {

using namespace converter;
using converter::test::kFakeCamera;
using converter::test::RegistryRoot;

constexpr char kSrgb[] = "entries = sRGB IEC61966-2.1/0/\n";
constexpr char kUnsupported[] = " is an unsupported CCD-RAW file.\nQueuing of this CCD-RAW file is skipped.";

// The four stage flags of a block, first to last.
std::vector<int> flagsOf(const converter::DevelopParams& b) {
    return {b.redevelopPlanes, b.reapplySettings, b.redevelopBitmaps, b.rebuildImages};
}

// The queue's bench with the light record, the registry's program key, the
// queue worker (started by the tests that walk a queue) and a model whose
// conversion marks the entry done and notes its output folder unless a test
// scripts another.
class LightWorkers : public converter::test::QueueTest {
public:
    // The model: a conversion on the development worker that the test sets.
    struct Model : ModelVexlor {
        std::function<std::int16_t(toolkit::Medium*)> conversion;
        std::int16_t convertQueuedFile(framework::Object* entry) override {
            auto* medium = framework::lookupAs<toolkit::Medium>(entry, toolkit::Medium::image);
            return conversion ? conversion(medium) : 0;
        }
    };

    LightWorkers() {
        model = lightModel = new Model;
        app.setModel(model);
        app.registerEntity(settings.get(), Parameter::self);
        ModelVexlor::Views views;
        views.list = &list;
        model->attachViews(views);
        model->setQueueWorker(&task);
        lightModel->conversion = [this](toolkit::Medium* entry) {
            {
                std::lock_guard<std::mutex> hold(guard);
                converted.push_back(std::string(entry->name()) + " in " + model->outputFolder());
            }
            entry->setState(entry_state::kDone);
            return static_cast<std::int16_t>(0);
        };
    }
    ~LightWorkers() override {
        shutDown(task);
        unregisterSettings(settings.get());
    }

    // The fake light library as `name` (the library of the camera whose
    // number that name holds), opening sRGB, with `script` beside it.
    void placeLibrary(const char* name, const std::string& script = "") {
        ASSERT_TRUE(program.place("standins\\FakeDevLibraryLight.DLL", name));
        const std::string base = program.dir().file(std::string(name, std::strlen(name) - 4));
        std::ofstream(base + ".script", std::ios::binary) << kSrgb << script;
    }
    void queueRaw(const std::string& name, const char* camera) {
        const std::string description = std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") + camera + "\n";
        const std::string path = files.write(name, testkit::QvrBuilder::fromDescription(description).bytes());
        framework::Ref<framework::File> f(framework::WinFile::create(path.c_str()));
        model->queueFile(f.get(), -1);
        UiThreadCalls::runPending();
    }
    std::vector<int> states() const {
        std::vector<int> s;
        for (int i = 0; i < model->entryCount(); ++i) s.push_back(model->entryState(i));
        return s;
    }
    std::string libraryLog(const char* base) const {
        return converter::test::readWhole(program.dir().file(std::string(base) + ".log"));
    }
    bool waitFor(unsigned flags) { return workertest::waitForFlags(task, flags); }

    LightEditionScope light;
    Model* lightModel = nullptr;
    RegistryRoot registry;
    framework::Ref<Parameter> settings{new Parameter(registry.programKey())};
    FileQueueTask task;
    std::mutex guard;
    std::vector<std::string> converted;
};

// ---- the block and its rule ----

TEST_F(LightWorkers, TheStagesToRedoFollowTheLightFieldsAlone) {
    using Edit = std::function<void(converter::DevelopParams&)>;
    const std::vector<int> none{0, 0, 0, 0}, all{1, 1, 1, 1}, redoSettings{0, 1, 1, 1}, rotation{0, 0, 0, 1};
    const struct {
        const char* what;
        Edit edit;
        std::vector<int> flags;
    } rows[] = {
        {"nothing", [](converter::DevelopParams&) {}, none},
        {"zoom", [](converter::DevelopParams& b) { b.zoom = 2.0; }, all},
        {"the first flag already set", [](converter::DevelopParams& b) { b.redevelopPlanes = 1; }, all},
        {"custom setting", [](converter::DevelopParams& b) { b.customSettings = 1; }, redoSettings},
        {"tone mode", [](converter::DevelopParams& b) { b.toneMode = 2; }, redoSettings},
        {"white-balance mode", [](converter::DevelopParams& b) { b.whiteBalanceMode = 3; }, redoSettings},
        {"custom sharpness", [](converter::DevelopParams& b) { b.sharpnessCustom = 1; }, redoSettings},
        {"custom colour", [](converter::DevelopParams& b) { b.colourCustom = 1; }, redoSettings},
        {"custom sensitization", [](converter::DevelopParams& b) { b.sensitizationCustom = 1; }, redoSettings},
        {"tone curve index", [](converter::DevelopParams& b) { b.toneCurveIndex = 1; }, redoSettings},
        {"light source index", [](converter::DevelopParams& b) { b.lightSourceIndex = 1; }, redoSettings},
        {"sharpness index", [](converter::DevelopParams& b) { b.sharpnessIndex = 1; }, redoSettings},
        {"colour index", [](converter::DevelopParams& b) { b.colourIndex = 1; }, redoSettings},
        {"sensitization index", [](converter::DevelopParams& b) { b.sensitizationIndex = 1; }, redoSettings},
        {"temperature index", [](converter::DevelopParams& b) { b.colourTemperatureIndex = 1; }, redoSettings},
        {"pick x", [](converter::DevelopParams& b) { b.pickX = 5; }, redoSettings},
        {"pick y", [](converter::DevelopParams& b) { b.pickY = 5; }, redoSettings},
        {"the second flag already set", [](converter::DevelopParams& b) { b.reapplySettings = 1; }, redoSettings},
        {"the third flag already set", [](converter::DevelopParams& b) { b.redevelopBitmaps = 1; }, {0, 0, 1, 1}},
        {"rotation", [](converter::DevelopParams& b) { b.rotation = 1; }, rotation},
        // Fields this edition's block does not have: nothing to redo.
        {"custom dynamic range", [](converter::DevelopParams& b) { b.dynamicRangeCustom = 1; }, none},
        {"dynamic-range index", [](converter::DevelopParams& b) { b.dynamicRangeIndex = 3; }, none},
        {"white-balance gains", [](converter::DevelopParams& b) { b.gainRed = b.gainGreen = b.gainBlue = 9; }, none},
        // A field outside the rule.
        {"output size", [](converter::DevelopParams& b) { b.outputSizeIndex = 2; }, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        converter::DevelopParams current, request;
        request.copyDataFrom(current);
        row.edit(request);
        const bool changed = ThreadPreview::markChangedStages(request, current);
        EXPECT_EQ(row.flags, flagsOf(request));
        EXPECT_EQ(row.flags != none, changed);
    }
}

TEST_F(LightWorkers, TheSettingsPartTravelsWithoutTheFieldsTheLightBlockLacks) {
    // Two destinations that differ in every byte: a byte the copy writes
    // ends up equal in both.
    converter::DevelopParams from, zeros, ones;
    std::memset(static_cast<void*>(&from), 0x5A, converter::kDevelopDataBytes);
    std::memset(static_cast<void*>(&ones), 0xFF, converter::kDevelopDataBytes);
    copyDevelopSettings(zeros, from);
    copyDevelopSettings(ones, from);
    const auto* z = reinterpret_cast<const unsigned char*>(&zeros);
    const auto* o = reinterpret_cast<const unsigned char*>(&ones);
    const auto* f = reinterpret_cast<const unsigned char*>(&from);
    std::set<std::size_t> untouched;
    for (std::size_t i = 0; i < converter::kDevelopDataBytes; ++i) {
        if (z[i] != o[i]) {
            untouched.insert(i);
        } else {
            EXPECT_EQ(f[i], z[i]) << "byte " << i;
        }
    }
    std::set<std::size_t> expected;
    const auto span = [&expected](std::size_t at, std::size_t bytes) {
        for (std::size_t i = at; i < at + bytes; ++i) expected.insert(i);
    };
    span(offsetof(converter::DevelopParams, dynamicRangeCustom), sizeof from.dynamicRangeCustom);
    span(offsetof(converter::DevelopParams, dynamicRangeIndex), sizeof from.dynamicRangeIndex);
    span(offsetof(converter::DevelopParams, gainRed), 3 * sizeof from.gainRed);
    // Bytes no field holds.
    span(offsetof(converter::DevelopParams, regionPreview) + 1, 1);
    span(offsetof(converter::DevelopParams, rotation) + sizeof from.rotation, 4);
    span(offsetof(converter::DevelopParams, grayPointSet) + 1, 1);
    span(offsetof(converter::DevelopParams, reserved230), sizeof from.reserved230);
    EXPECT_EQ(expected, untouched);
    // The stage flags and the images do not travel with the settings.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), flagsOf(zeros));
}

// ---- the development worker ----

TEST_F(LightWorkers, APreviewRequestCompletesAtOnceAndLeavesTheImagesAsTheyAre) {
    RawDevelopContext& binding = program.context();
    binding.currentParams().analysisImage = toolkit::InlineRgbImage::create(framework::Point(2, 2));
    binding.currentParams().displayImage = toolkit::InlineRgbImage::create(framework::Point(2, 2));
    const framework::Object* analysis = binding.currentParams().analysisImage.get();
    const framework::Object* display = binding.currentParams().displayImage.get();
    worker.startWorker();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        converter::DevelopParams* snapshot = worker.readSnapshot();
        ASSERT_NE(nullptr, snapshot);
        snapshot->zoom = 1.0 + round;
        snapshot->sharpnessIndex = static_cast<std::uint16_t>(round + 1);
        snapshot->redevelopPlanes = 1;
        ASSERT_TRUE(worker.requestPreview(snapshot));
        EXPECT_EQ(0, worker.waitPreviewDone());
        // Taken in, with nothing left to redo: the worker rests.
        EXPECT_EQ(1.0 + round, binding.currentParams().zoom);
        EXPECT_EQ(round + 1, binding.currentParams().sharpnessIndex);
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), flagsOf(binding.currentParams()));
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), flagsOf(*worker.readSnapshot()));
        EXPECT_EQ(analysis, binding.currentParams().analysisImage.get());
        EXPECT_EQ(display, binding.currentParams().displayImage.get());
        EXPECT_FALSE(worker.isBusy(0));
        EXPECT_FALSE(worker.isPreviewing());
        EXPECT_EQ(ThreadPreview::kIdle, worker.command());
    }
    // No library export was called for it.
    EXPECT_EQ("", program.log());
}

TEST_F(LightWorkers, AfterItsThreadHasEndedTheWorkerIsNotBusyAndKeepsItsLastCommand) {
    // The full edition records the end; the light one keeps the command it
    // ended with (a conversion whose failure ends the worker).
    const struct {
        const EditionRecord* record;
        int command;
    } rows[] = {{&fullEdition(), ThreadPreview::kEnded}, {&lightEdition(), ThreadPreview::kConvert}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        setEdition(row.record);
        program.context().setInterrupt(false);  // the previous row's stop aborted the binding
        lightModel->conversion = [](toolkit::Medium*) { return static_cast<std::int16_t>(kMsgProcessAborted); };
        worker.startWorker();
        framework::Ref<framework::File> raw = file("A.QVR");
        ASSERT_TRUE(worker.requestConversion(raw.get()));
        ASSERT_EQ(WAIT_OBJECT_0, UiThreadCalls::wait(worker.exitedEvent(), workertest::kWaitLimit));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.thread(), workertest::kWaitLimit));
        EXPECT_EQ(row.command, worker.command());
        EXPECT_FALSE(worker.isBusy(0));
        EXPECT_FALSE(worker.isBusy(50));
        // Nothing is taken on by a worker that is gone.
        converter::DevelopParams* snapshot = worker.readSnapshot();
        ASSERT_NE(nullptr, snapshot);
        EXPECT_FALSE(worker.requestPreview(snapshot));
        EXPECT_FALSE(worker.requestConversion(raw.get()));
        EXPECT_EQ(-1, worker.waitConvertDone());
        worker.stop();
    }
}

TEST_F(LightWorkers, AConversionStopsThePreviewWithoutWaitingForItsOwnWorker) {
    // The conversion runs on the worker: a preview asked for meanwhile (by
    // the conversion itself here) is not waited for there, and follows the
    // conversion.
    int waited = -2;
    lightModel->conversion = [this, &waited](toolkit::Medium*) {
        converter::DevelopParams* snapshot = worker.readSnapshot();
        snapshot->zoom = 3.0;
        worker.requestPreview(snapshot);
        program.context().setAbort(true);
        waited = worker.waitPreviewDone();
        program.context().setInterrupt(false);
        return static_cast<std::int16_t>(0);
    };
    worker.startWorker();
    framework::Ref<framework::File> raw = file("A.QVR");
    ASSERT_TRUE(worker.requestConversion(raw.get()));
    EXPECT_EQ(0, worker.waitConvertDone());
    EXPECT_EQ(1, waited) << "answered at once with the stop it found";
    EXPECT_EQ(0, worker.waitPreviewDone());
    EXPECT_EQ(3.0, program.context().currentParams().zoom);
    EXPECT_EQ(0, worker.lastConversionResult());
}

TEST_F(LightWorkers, TheGrayPickerIsActiveForCustomSettingsWithWhiteBalanceModeTwoAndAPickIsIgnored) {
    const struct {
        int custom, mode;
        bool active;
    } rows[] = {{1, 2, true}, {1, 3, false}, {1, 1, false}, {0, 2, false}, {2, 2, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.custom) + "/" + std::to_string(row.mode));
        converter::DevelopParams* request = worker.readSnapshot();  // the request itself before the start
        request->customSettings = row.custom;
        request->whiteBalanceMode = row.mode;
        EXPECT_EQ(row.active, worker.isGrayPickerActive());
    }
    // The gray-point request reaches neither the request nor the binding.
    worker.setPickRequest(true);
    EXPECT_EQ(0, worker.readSnapshot()->pickRequest);
    EXPECT_EQ(0, program.context().currentParams().pickRequest);
    setEdition(nullptr);
    worker.setPickRequest(true);
    EXPECT_EQ(1, worker.readSnapshot()->pickRequest) << "the full edition passes it on";
    EXPECT_EQ(1, program.context().currentParams().pickRequest);
}

// ---- the queue worker ----

TEST_F(LightWorkers, EachCamerasFileIsOpenedThroughItsOwnLibraryAndAFileWithoutOneFailsAlone) {
    // KV999999 and KV999998 have a library each, KV999997 none.
    placeLibrary("RD0f423f.DLL");
    placeLibrary("RD0f423e.DLL");
    queueRaw("X.QVR", "KV999997");
    queueRaw("A.QVR", kFakeCamera);
    queueRaw("Y.QVR", "KV999997");
    queueRaw("C.QVR", "KV999998");
    program.context().currentParams().customSettings = 1;
    worker.startWorker();
    task.createEvents();

    // The check request: X cannot be prepared and stays, failed; A's library
    // is prepared and A becomes current, its folder the output folder.
    ASSERT_TRUE(waitFor(queue_flag::kReady)) << std::hex << task.flags();
    EXPECT_EQ((std::vector<int>{entry_state::kFailed, entry_state::kCurrent, entry_state::kQueued,
                                entry_state::kQueued}),
              states());
    // The status line is set in the pass after the one that raised the flag.
    for (const DWORD start = GetTickCount();
         model->statusText() != kStatusReady && GetTickCount() - start < workertest::kWaitLimit;)
        UiThreadCalls::wait(task.exitedEvent(), 10);
    EXPECT_EQ(kStatusReady, model->statusText());
    EXPECT_EQ(files.file(""), model->outputFolder());
    EXPECT_EQ(0, program.context().currentParams().customSettings) << "camera settings after the start";
    EXPECT_EQ("RD0f423f.DLL", std::string(RawDevelopContext::libraryName()));
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(std::string("X.QVR") + kUnsupported, boxes.shown()[0]);

    model->convertAll();
    ASSERT_TRUE(waitFor(queue_flag::kRunFinished)) << std::hex << task.flags();
    EXPECT_EQ((std::vector<int>{entry_state::kFailed, entry_state::kDone, entry_state::kFailed, entry_state::kDone}),
              states());
    EXPECT_EQ(4, model->entryCount()) << "a failed entry stays in the queue";
    {
        std::lock_guard<std::mutex> hold(guard);
        EXPECT_EQ((std::vector<std::string>{"A.QVR in " + files.file(""), "C.QVR in " + files.file("")}), converted);
    }
    ASSERT_EQ(2u, boxes.shown().size());
    EXPECT_EQ(std::string("Y.QVR") + kUnsupported, boxes.shown()[1]);
    // Each file was opened by its own camera's library.
    EXPECT_NE(std::string::npos, libraryLog("RD0f423f").find("A.QVR"));
    EXPECT_EQ(std::string::npos, libraryLog("RD0f423f").find("C.QVR"));
    EXPECT_NE(std::string::npos, libraryLog("RD0f423e").find("C.QVR"));
    EXPECT_EQ(std::string::npos, libraryLog("RD0f423e").find("A.QVR"));
    // The program goes on: the worker waits for the next request.
    EXPECT_TRUE(task.isRunning(0));
    EXPECT_EQ(kStatusCompleted, model->statusText());
}

TEST_F(LightWorkers, ALibraryFailureWhilePreparingAnotherCamerasFileStillEndsTheWorker) {
    // Only a file that cannot be used fails alone; the library's own
    // failures (here its parameter block) are fatal as everywhere.
    placeLibrary("RD0f423f.DLL");
    placeLibrary("RD0f423e.DLL", "Blenny = -1\n");
    queueRaw("A.QVR", kFakeCamera);
    queueRaw("C.QVR", "KV999998");
    worker.startWorker();
    task.createEvents();
    ASSERT_TRUE(waitFor(queue_flag::kReady)) << std::hex << task.flags();
    model->convertAll();
    ASSERT_EQ(WAIT_OBJECT_0, UiThreadCalls::wait(task.exitedEvent(), workertest::kWaitLimit));
    EXPECT_EQ((std::vector<int>{entry_state::kDone, entry_state::kQueued}), states());
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(0u, boxes.shown()[0].find("Process aborted because error occurred.")) << boxes.shown()[0];
    // Met inside the library call, shown once the worker let go of the library.
    EXPECT_TRUE(boxes.boxes()[0].lockFree);
}

}  // namespace
}  // namespace light::test
