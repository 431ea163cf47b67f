// Stopping the conversion of a full-size picture: the binding converts the
// develop sample at a camera's full size (a 4096 x 1536 mosaic) through
// RD0ADF36 on a thread of its own, as the development worker does, with the
// converter's progress callback; the test's thread is the user-interface
// thread that gives the Cancel (the convert command during a run).  The
// callback is watched from the library's side: a development that is told
// to stop ends at its next step, inside the stage it is in.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "ApplicationVexlor.h"
#include "BindingFixture.h"
#include "DevelopSample.h"
#include "ModelVexlor.h"
#include "QueueWorker.h"
#include "Result.h"
#include "ScratchDir.h"

namespace converter::test {
namespace {

using testkit::filesIn;

constexpr DWORD kWaitLimit = 120000;

// The queue worker as the model sees it during a run: only its flag word.
class RunFlags : public QueueWorker {
public:
    unsigned flags() override { return flags_.load(); }
    void setFlags(unsigned set, unsigned clear) override { flags_.store(set | (flags_.load() & ~clear)); }
    void requestCheck() override {}
    HANDLE stopEvent() override { return nullptr; }

private:
    std::atomic<unsigned> flags_{queue_flag::kReady};
};

// What the library reported to the converter's callback, and where the
// development waits for the user-interface thread: after the converter's
// answer to step `pauseAt`, the callback signals `paused` and returns once
// `resume` is set.
struct Watch {
    std::vector<int> reports;
    std::vector<std::int16_t> answers;
    int pauseAt = -1;
    HANDLE paused = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Watch() {
        CloseHandle(paused);
        CloseHandle(resume);
    }
};
Watch* g_watch = nullptr;

std::int16_t __cdecl watchedProgress(std::int32_t percent) {
    const std::int16_t answer = ModelVexlor::conversionProgress(percent);
    g_watch->reports.push_back(percent);
    g_watch->answers.push_back(answer);
    if (percent == g_watch->pauseAt) {
        SetEvent(g_watch->paused);
        WaitForSingleObject(g_watch->resume, kWaitLimit);
    }
    return answer;
}

// The binding with RD0ADF36 and a parameter file made for the full-size
// sample, the raw file opened and prepared as for a conversion, and a model
// whose queue worker shows a run under way.
class FullSizeConversion : public ::testing::Test {
public:
    void SetUp() override {
        devsample::SampleOptions o;
        o.width = 2048;
        o.height = 3072;
        o.patchRows = 4;
        o.cropMargin = 16;
        o.toneCurve = true;
        testkit::QvrSpec spec = devsample::rawSpec(o);
        spec.jpeg.cameraExif = true;
        spec.word60 = 0x3031;
        spec.word62 = 0x3030;
        raw = folder.dir().file("FULL.QVR");
        testkit::QvrBuilder(spec).writeFile(raw);
        const std::string profile = readWhole("testdata\\icc\\srgb.icc");
        ASSERT_FALSE(profile.empty());
        const paramgen::ParamFile file = devsample::paramFile(o, true, paramgen::Bytes(profile.begin(), profile.end()));
        ASSERT_TRUE(paramgen::writeFile(folder.dir().file("RD0ADF36.QCP"), paramgen::qcpFile(file)));
        ASSERT_TRUE(paramgen::writeFile(folder.dir().file("RD0ADF36.QCL"),
                                        devsample::languageFile()));
        ASSERT_TRUE(folder.place("RD0ADF36.DLL", "RD0ADF36.DLL"));

        model = new ModelVexlor;
        app.setModel(model);
        model->setQueueWorker(&queue);
        RawDevelopContext& c = folder.context();
        ASSERT_EQ(0, c.setLibraryName("RD0ADF36.DLL"));
        ASSERT_EQ(0, c.selectColourSpace(3));
        ASSERT_EQ(0, c.loadLibraryParameters());
        ASSERT_EQ(0, c.openFile(raw.c_str()));
        codec::MemoryCodecStream stream;
        ASSERT_EQ(0, c.prepareFile(stream));
        c.resetParameters();
        c.setOutputSizeIndex(0);
        c.currentParams().outputFormat = format::kTiff8;
        g_watch = &watch;
    }
    void TearDown() override {
        g_watch = nullptr;
        if (model) model->setQueueWorker(nullptr);
    }

    // Converts into the output folder on a thread of its own, as the
    // development worker does: the binding's result.
    struct Run {
        FullSizeConversion* bench;
        std::string path;
        std::atomic<int> result{1};
    };
    static DWORD WINAPI convertOnThread(void* p) {
        auto* run = static_cast<Run*>(p);
        run->result.store(run->bench->folder.context().developToFile(run->path.c_str(), "Vexlor 1.0", watchedProgress));
        return 0;
    }
    HANDLE start(Run& run) {
        run.bench = this;
        run.path = output.file("FULL_1.TIF");
        return CreateThread(nullptr, 0, convertOnThread, &run, 0, nullptr);
    }
    bool ended(HANDLE thread) {
        const bool done = WaitForSingleObject(thread, kWaitLimit) == WAIT_OBJECT_0;
        CloseHandle(thread);
        return done;
    }

    ProgramFolder folder;
    testkit::ScratchDir output;  // the destination folder
    std::string raw;
    ApplicationVexlor app;
    ModelVexlor* model = nullptr;
    RunFlags queue;
    Watch watch;
};

// The develop sample's step tables report step n as n %.  A development
// reports plane set 1 (1), plane set 2 (2), the dynamic range (3, 4), the
// linearization (5) and the expansion (6); the demosaic's sixteen steps are
// 7 to 22, reported as its rows get done, and the stage's own end 23; the
// distortion 24; the sharpening's steps 25 to 28, the third when half the
// rows of its pass are done.
TEST_F(FullSizeConversion, CancelInsideALongStageEndsAtItsNextStepWithNothingWritten) {
    const struct {
        const char* stage;
        int stopAfter;  // the step after which the Cancel is given
    } cases[] = {{"demosaic", 14}, {"sharpening", 26}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stage);
        watch.reports.clear();
        watch.answers.clear();
        ResetEvent(watch.paused);
        ResetEvent(watch.resume);
        watch.pauseAt = k.stopAfter;
        queue.setFlags(queue_flag::kConvertCurrent, queue_flag::kReady);
        Run run;
        HANDLE thread = start(run);
        ASSERT_NE(nullptr, thread);
        const bool reached = WaitForSingleObject(watch.paused, kWaitLimit) == WAIT_OBJECT_0;
        EXPECT_TRUE(reached) << "the development never reported step " << k.stopAfter;
        const std::size_t before = watch.reports.size();
        // The Cancel: the convert command while the run is under way.
        model->convertCurrent();
        EXPECT_EQ(1, folder.context().stopState());
        EXPECT_EQ(queue_flag::kConvertCurrent, queue.flags()) << "no second run";
        SetEvent(watch.resume);
        ASSERT_TRUE(ended(thread));

        // Exactly one more step: the converter's stop answer ends the development.
        EXPECT_EQ(rawdev::kCancelled, run.result.load());
        EXPECT_EQ(kMsgCanceled, ModelVexlor::messageFor(run.result.load()));
        ASSERT_EQ(before + 1, watch.reports.size()) << "steps after the Cancel";
        EXPECT_EQ(k.stopAfter + 1, watch.reports.back());
        EXPECT_EQ(static_cast<std::int16_t>(0xFFF5), watch.answers.back());
        EXPECT_TRUE(filesIn(output.path()).empty()) << filesIn(output.path()).front();
        EXPECT_EQ(0, folder.context().busyCount());

        // The run has ended: the next convert command starts a run, and its
        // conversion clears the stop before it reaches the library.
        queue.setFlags(queue_flag::kReady | queue_flag::kRunFinished, queue_flag::kRunning);
        model->convertCurrent();
        EXPECT_EQ(queue_flag::kConvertCurrent, queue.flags() & queue_flag::kRunning);
        folder.context().setInterrupt(false);
        queue.setFlags(queue_flag::kReady, ~0u);
    }

    // A conversion after the stops writes the whole file.
    watch.reports.clear();
    watch.answers.clear();
    watch.pauseAt = -1;
    Run again;
    HANDLE thread = start(again);
    ASSERT_NE(nullptr, thread);
    ASSERT_TRUE(ended(thread));
    EXPECT_EQ(0, again.result.load());
    EXPECT_EQ(34u, watch.reports.size()) << "33 steps and the final report, numbered as above";
    EXPECT_EQ(100, watch.reports.back());
    EXPECT_EQ(std::vector<std::string>{"FULL_1.TIF"}, filesIn(output.path()));
}

}  // namespace
}  // namespace converter::test
