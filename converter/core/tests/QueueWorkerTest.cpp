// The queue worker's passes on the queue's bench: the fake library as the
// camera's library (sRGB EX alone, so no dialog), the development worker
// running with a scripted preview development, the views faked.  The test's
// thread is the user-interface thread and runs the workers' calls while it
// waits for the flag word.
#include <gtest/gtest.h>
#include <ole2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ApplLauncher.h"
#include "FileFacts.h"
#include "FileList.h"
#include "FileListText.h"
#include "FileQueueTask.h"
#include "Parameter.h"
#include "QueueFixture.h"
#include "QvrBuilder.h"
#include "WinLoader.h"

namespace converter::test {
namespace {

using workertest::FakeDevelopment;

// This is the limit in milliseconds for each wait on a worker's exit or on a fake-library event:
// twenty seconds.
constexpr DWORD kWaitLimit = 20000;

// A model that counts its settings loads.
struct CountingModel : ModelVexlor {
    std::atomic<int> loads{0};
    // Every load is counted and answers 0.
    std::int16_t loadSettingsFile() override {
        loads.fetch_add(1);
        return 0;
    }
};

class QueueWorker : public QueueTest {
public:
    // An empty TestBody lets the fixture be built as a plain object, which the TEST bodies below
    // do to get a fresh bench for each table row.
    void TestBody() override {}

public:
    // The order is: settings registered, the choice list filed and set to selection 0, views
    // attached, then the real task put in as queue worker and the scripted development given to
    // the development worker. No thread runs until start().
    QueueWorker() {
        app.registerEntity(settings.get(), Parameter::self);
        model->fileControl(1493, choice.control());
        choice.select(0);
        attachViews();
        model->setQueueWorker(&task);
        worker.setDevelopment(&development);
    }
    ~QueueWorker() override {
        // Both workers are stopped, and the model is put back on the fake worker, before the
        // settings are unregistered.
        shutDown(task);
        unregisterSettings(settings.get());
    }
    // Puts `replacement` in place of the bench's model, with the same
    // colour-space control; answers it.
    template <class Model>
    Model* useModel(Model* replacement) {
        // The bench's model pointer follows the replacement, so helpers such as states() and
        // queueRaw() use it. The choice list is filed again, but views and the queue worker still
        // have to be set on the new model, as the tests do right after.
        app.setModel(replacement);
        model = replacement;
        replacement->fileControl(1493, choice.control());
        return replacement;
    }
    void start(const std::string& script = "") {
        // The fake library is given sRGB EX as its only entry, and any script lines are appended
        // after it. The development worker is started before the task's events are created.
        ASSERT_TRUE(program.placeFake("entries = sRGB EX/0/;\n" + script));
        worker.startWorker();
        task.createEvents();
    }
    std::string writeRaw(const std::string& name) {
        // The raw file is built from a description that sets two header words and names
        // kFakeCamera as its camera.
        return files.write(
            name, testkit::QvrBuilder::fromDescription(std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") +
                                                       kFakeCamera + "\n")
                      .bytes());
    }
    void queueRaw(const std::string& name) {
        const std::string path = writeRaw(name);
        framework::Ref<framework::File> f(framework::WinFile::create(path.c_str()));
        // Unlike the base class's queue(), this file has real content and no rotation (-1).
        model->queueFile(f.get(), -1);
        UiThreadCalls::runPending();
    }
    // Runs the workers' calls until the worker is between passes with
    // exactly `flags`: false when it ends or the limit passes first.
    bool waitFor(unsigned flags) { return workertest::waitForFlags(task, flags); }
    std::vector<int> states() const {
        std::vector<int> s;
        for (int i = 0; i < model->entryCount(); ++i) s.push_back(model->entryState(i));
        return s;
    }

    ChoiceList choice;
    // The constructor registers this object with the application, and the destructor unregisters
    // it after shutDown.
    framework::Ref<Parameter> settings{new Parameter("Software\\QVRTests\\QueueWorker\\")};
    FakeDevelopment development;
    FileQueueTask task;
};

TEST_F(QueueWorker, AQueuedFileIsCheckedSelectedAndReady) {
    start();
    // Right after start the word reads 0x1. Queueing one file drives the worker to exactly 0x4,
    // with the entry current, held by the task, the library prepared and the preview asked for at
    // least once.
    EXPECT_EQ(task.flags(), 0x1u);
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_TRUE(app.formatChosen());
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kCurrent}));
    EXPECT_EQ(task.heldEntry().get(), model->entryAt(0));
    EXPECT_TRUE(program.context().isFilePrepared());
    EXPECT_GE(log.count("requestUpdate"), 1) << "the current entry is shown";
}

TEST_F(QueueWorker, ConvertCurrentWritesAndReturnsToReadyWithTheNextEntry) {
    start();
    queueRaw("A.QVR");
    queueRaw("B.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    // Converting A returns the worker to 0x4 with B current. Selection 0 is made, so the output is
    // A_1.TIF in the raw files' own folder.
    model->convertCurrent();
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kDone, entry_state::kCurrent}));
    EXPECT_EQ(task.heldEntry().get(), model->entryAt(1));
    EXPECT_NE(program.log().find("Barracuda("), std::string::npos);
    EXPECT_EQ(model->lastOutputName(), files.file("A_1.TIF"));
}

TEST_F(QueueWorker, ConvertAllRunsToTheEndAndSaysCompleted) {
    start();
    for (const char* name : {"A.QVR", "B.QVR", "C.QVR"}) queueRaw(name);
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    model->convertAll();
    // convertAll goes on through every entry until the word is exactly 0x80. The status is read
    // only after runPending, so any call the worker posted has run.
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    EXPECT_EQ(states(), (std::vector<int>(3, entry_state::kDone)));
    EXPECT_EQ(occurrences(program.log(), "Barracuda("), 3);
    UiThreadCalls::runPending();
    EXPECT_EQ(model->statusText(), kStatusCompleted);
    EXPECT_EQ(task.heldEntry().get(), nullptr);
}

TEST_F(QueueWorker, AFailingFileStopsConvertAll) {
    // Barracuda answers -9 here, so the first conversion fails with one box and the run stops: A
    // Failed, B made current, C still queued, and one Barracuda( logged.
    start("Barracuda = -9 0\n");
    for (const char* name : {"A.QVR", "B.QVR", "C.QVR"}) queueRaw(name);
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    model->convertAll();
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kFailed, entry_state::kCurrent, entry_state::kQueued}));
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(occurrences(program.log(), "Barracuda("), 1);
}


TEST(QueueWorkerFailures, LibraryFailuresShowTheirMessageAndFatalOnesCloseTheProgram) {
    const struct {
        int result;
        const char* message;
        bool fatal;
    } cases[] = {
        {-9, "Disk is full.", false},
        {-10, "Setting file is corrupted.", false},
        {-2, "Insufficient memory.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // Each case builds its own bench inside the loop, so workers, queue and boxes start fresh.
        // -9 and -10 end the run at 0x80, while -2 also ends both threads and closes the main
        // window.
        QueueWorker bench;
        HWND main = createCloseCountingWindow();
        bench.model->setMainWindow(main);
        bench.start("Barracuda = " + std::to_string(c.result) + "\n");
        bench.queueRaw("A.QVR");
        ASSERT_TRUE(bench.waitFor(0x4));
        bench.model->convertCurrent();
        if (c.fatal) {
            const HANDLE ended[2] = {bench.task.exitedEvent(), bench.worker.exitedEvent()};
            ASSERT_EQ(UiThreadCalls::wait(ended[0], kWaitLimit), WAIT_OBJECT_0);
            ASSERT_EQ(UiThreadCalls::wait(ended[1], kWaitLimit), WAIT_OBJECT_0);
            EXPECT_GE(closesAfterDispatch(main), 1);
        } else {
            ASSERT_TRUE(bench.waitFor(0x80));
            EXPECT_EQ(closesSent().load(), 0);
        }
        EXPECT_EQ(bench.states(), (std::vector<int>{entry_state::kFailed}));
        const std::vector<std::string> shown = bench.boxes.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
        // Whatever the result, no output file is left behind.
        EXPECT_EQ(GetFileAttributesA(bench.files.file("A_1.TIF").c_str()), INVALID_FILE_ATTRIBUTES);
        // The model lets go of the window before the window is destroyed.
        bench.model->setMainWindow(nullptr);
        DestroyWindow(main);
    }
}

TEST_F(QueueWorker, AFileTheLibraryRefusesIsSkippedAndTheRunEnds) {
    // Kudagombe = -1 makes the library refuse A during its check. A is marked Failed, nothing is
    // held, and the run ends at 0x80 without any Barracuda( call.
    start("Kudagombe = -1\n");
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kFailed}));
    EXPECT_EQ(task.heldEntry().get(), nullptr);
    EXPECT_EQ(occurrences(program.log(), "Barracuda("), 0);
}

TEST_F(QueueWorker, AFileThatOpensButCannotBePreparedFailsWithItsNameAndTheQueueGoesOn) {
    // The header check and the open pass; the library's preparation of A's
    // work block fails, B's succeeds.
    start("Akebono = -1 0\n");
    queueRaw("A.QVR");
    queueRaw("B.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    // A fails with the unsupported-file box while B becomes current and prepared. Later,
    // convertAll converts B alone and writes nothing for A.
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kFailed, entry_state::kCurrent}));
    EXPECT_EQ(task.heldEntry().get(), model->entryAt(1));
    EXPECT_TRUE(program.context().isFilePrepared());
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{"A.QVR is an unsupported CCD-RAW file.\n"
                                                      "Queuing of this CCD-RAW file is skipped."});

    model->convertAll();
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kFailed, entry_state::kDone}));
    EXPECT_EQ(occurrences(program.log(), "Barracuda("), 1) << "B alone is converted";
    EXPECT_EQ(GetFileAttributesA(files.file("A_1.TIF").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The paths the destination probe was asked to create, the probe itself
// going on as before.
std::vector<std::string> g_probed;
// This holds the create call that was in place before, so recordProbe can log each path and pass
// it on.
ModelVexlor::FileCreateCall g_probe = nullptr;
HANDLE recordProbe(const char* path, DWORD* error) {
    // A null path is logged as the empty string.
    g_probed.push_back(path ? path : "");
    return g_probe(path, error);
}

TEST_F(QueueWorker, AnEmptyDestinationFolderIsRefusedNotTakenAsTheWorkingFolder) {
    // The probe is swapped in before start(), so every create call of the run is seen. It is
    // restored at the end of the test.
    g_probed.clear();
    g_probe = ModelVexlor::setFileCreateCall(recordProbe);
    start();
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    char working[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, working), 0u);
    // Any stray A_1.TIF in the working folder is deleted first, so finding none afterwards proves
    // the empty destination was not taken as the working folder.
    const std::string stray = std::string(working) + "\\A_1.TIF";
    DeleteFileA(stray.c_str());
    // The folder view's text is emptied, and the conversion must fail with a box without reaching
    // the library or the create call.
    folderView.text.clear();
    model->convertCurrent();
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kFailed}));
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{"Can not genarate the output file name.\n"
                                                      "Conversion of this CCD-RAW is skipped."});
    EXPECT_EQ(occurrences(program.log(), "Barracuda("), 0);
    EXPECT_EQ(GetFileAttributesA(stray.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g_probed, std::vector<std::string>{}) << "nothing is probed in the working folder";
    ModelVexlor::setFileCreateCall(g_probe);
    DeleteFileA(stray.c_str());
}

TEST(QueueWorkerFailures, AnAbortInTheCheckPassClosesTheProgram) {
    QueueWorker bench;
    HWND main = createCloseCountingWindow();
    bench.model->setMainWindow(main);
    // The library's parameters cannot be read: the binding answers 1521.
    bench.start("Mandarin = -8\n");
    bench.queueRaw("A.QVR");
    ASSERT_EQ(UiThreadCalls::wait(bench.task.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
    EXPECT_EQ(closesAfterDispatch(main), 1);
    EXPECT_EQ(bench.model->entryCount(), 0) << "the file left the queue";
    const std::vector<std::string> shown = bench.boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Process aborted"), std::string::npos) << shown[0];
    EXPECT_EQ(occurrences(bench.program.log(), "Barracuda("), 0);
    bench.model->setMainWindow(nullptr);
    DestroyWindow(main);
}

// What the viewer was started with: its program, the document's path and,
// for a list, the list's text as it was at the start.
struct Launch {
    // `text` stays empty unless the document exists when the launch is recorded.
    std::string program, document, text;
};
// g_launchGuard guards every read and write of g_launches.
std::mutex g_launchGuard;
std::vector<Launch> g_launches;

std::string pathOfFile(framework::File* file) {
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(file, framework::WinFile::spec);
    // A file without a WinFile spec gives the empty path.
    return spec ? spec->path() : "";
}

int recordLaunch(framework::File& program, framework::File* document) {
    Launch launch{program.name() ? program.name() : "", document ? pathOfFile(document) : "", ""};
    // The document's text is read at launch time, while the file still exists. The call always
    // answers 1.
    if (!launch.document.empty() && document->exists()) launch.text = readWhole(launch.document);
    std::lock_guard<std::mutex> hold(g_launchGuard);
    g_launches.push_back(launch);
    return 1;
}

std::vector<Launch> launches() {
    std::lock_guard<std::mutex> hold(g_launchGuard);
    // The caller gets a copy taken under the lock.
    return g_launches;
}

TEST_F(QueueWorker, TheOutputIsHandedToTheViewer) {
    // The launcher keeps its program as a shell link.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    struct Ole {
        // OleUninitialize runs when the test leaves, even after a failed assertion.
        ~Ole() { OleUninitialize(); }
    } ole;
    // A WinLoader is created only when none is current.
    if (!framework::WinLoader::current()) new framework::WinLoader(GetModuleHandleA(nullptr));
    testkit::ScratchDir viewerFolder;
    // The viewer is a one-byte file named VIEWER.EXE in a scratch folder of its own. Its launcher
    // is registered with the application, which is where the launches below come from.
    framework::Ref<framework::File> viewer(
        framework::WinFile::create(viewerFolder.write("VIEWER.EXE", std::vector<std::uint8_t>{0}).c_str()));
    framework::Ref<framework::ApplLauncher> launcher(framework::ApplLauncher::forProgram(*viewer));
    app.registerEntity(launcher.get(), framework::ApplLauncher::self);
    // Restore puts back the previous file launcher, undoes the registration, drops the registry's
    // reference and clears the launch list, even if an assertion ends the test early.
    const framework::FileLauncher previous = framework::setFileLauncher(recordLaunch);
    struct Restore {
        ApplicationVexlor& app;
        framework::ApplLauncher* launcher;
        framework::FileLauncher previous;
        ~Restore() {
            framework::setFileLauncher(previous);
            app.unregisterEntity(launcher);
            framework::releaseObject(launcher);  // the registry's reference
            std::lock_guard<std::mutex> hold(g_launchGuard);
            g_launches.clear();
        }
    } restore{app, launcher.get(), previous};
    {
        // The shared list is also cleared at the start, so only this test's launches are counted.
        std::lock_guard<std::mutex> hold(g_launchGuard);
        g_launches.clear();
    }
    // The fake library writes no file: the test writes the output while the
    // conversion is paused at its first report.
    start("progress = 10 20\npause_at = 1\n");
    const std::string suffix = "." + std::to_string(GetCurrentProcessId());
    HANDLE paused = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.paused" + suffix).c_str());
    HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.resume" + suffix).c_str());
    struct Events {
        HANDLE paused, resume;
        ~Events() {
            // Setting resume before closing means a paused library is not left waiting if the test
            // ends early.
            SetEvent(resume);
            CloseHandle(paused);
            CloseHandle(resume);
        }
    } events{paused, resume};
    // The helper resets both events, converts, waits for the pause and writes the output file the
    // fake library never writes. It then resumes and waits for 0x80, answering false if the pause
    // or the end never comes.
    const auto convertWriting = [&](const std::string& output) {
        ResetEvent(paused);
        ResetEvent(resume);
        model->convertCurrent();
        if (UiThreadCalls::wait(paused, kWaitLimit) != WAIT_OBJECT_0) return false;
        files.write(output, std::vector<std::uint8_t>{1});
        SetEvent(resume);
        return waitFor(0x80);
    };

    // Without a list from the viewer: the viewer shows the output folder.
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    ASSERT_TRUE(convertWriting("A_1.TIF")) << std::hex << task.flags();
    // Removing "A.QVR" and the backslash before it, 6 characters, leaves the scratch folder with
    // no final backslash. For example, C:\t\A.QVR becomes C:\t.
    const std::string folder = files.file("A.QVR").substr(0, files.file("A.QVR").size() - 6);
    std::vector<Launch> started = launches();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "VIEWER.EXE");
    EXPECT_EQ(started[0].document, folder);

    // From the viewer's list, file turned once: the answer names the output.
    const std::string raw = writeRaw("B.QVR");
    // The list names the viewer's own path in mypath and lists B with rot="1"; the loader reads
    // this as one entry with rotation 1.
    const std::string listText = std::string(testkit::kFileListHead) +
                        "<filelist>\r\n<guid>{0A1B2C3D-0000-4000-8000-00AA00BB00CC}</guid>\r\n<mypath>" +
                        pathOfFile(viewer.get()) +
                        "</mypath>\r\n<lang>1</lang>\r\n<color match=\"1\">sRGB</color>\r\n<regid>7</regid>\r\n"
                        "<filename rot=\"1\">\r\n" +
                        raw + "\r\n</filename>\r\n</filelist>\r\n";
    const std::string listPath = viewerFolder.write("LIST.XML", std::vector<std::uint8_t>(listText.begin(), listText.end()));
    framework::Ref<framework::File> list(framework::WinFile::create(listPath.c_str()));
    // The list is loaded, and its first entry copied, while the model's file-list lock is held.
    model->lockFileList();
    const int loaded = model->fileList().load(list.get());
    const FileList::Entry entry = model->fileList().entryAt(0);
    model->unlockFileList();
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(entry.rotation, 1);
    // In host-list mode, the conversion hands the viewer a document rather than the folder. Its
    // text, read at launch, is a filelist naming B_1.TIF instead of B.QVR, whose filename tag
    // carries rot="1" and current="1".
    model->setHostListMode(true);
    model->queueFile(entry.file.get(), entry.rotation);
    UiThreadCalls::runPending();
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    ASSERT_TRUE(convertWriting("B_1.TIF")) << std::hex << task.flags();
    started = launches();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].program, "VIEWER.EXE");
    const std::string& answer = started[1].text;
    const std::string output = files.file("B_1.TIF");
    EXPECT_EQ(model->lastOutputName(), output);
    EXPECT_NE(answer.find("<filelist>"), std::string::npos) << answer;
    EXPECT_NE(answer.find(output), std::string::npos) << answer;
    EXPECT_EQ(answer.find(raw), std::string::npos) << "the list's own file is cut";
    const std::size_t element = answer.find("<filename");
    ASSERT_NE(element, std::string::npos) << answer;
    // The tag runs from "<filename" up to, but not including, the first '>' after it.
    const std::string tag = answer.substr(element, answer.find('>', element) - element);
    EXPECT_NE(tag.find("rot=\"1\""), std::string::npos) << tag;
    EXPECT_NE(tag.find("current=\"1\""), std::string::npos) << tag;
    DeleteFileA(started[1].document.c_str());  // the viewer's to delete
}

TEST_F(QueueWorker, AStoppedConversionReturnsToReadyWithTheEntryCurrent) {
    start("progress = 10 20 30\npause_at = 1\n");
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    const std::string suffix = "." + std::to_string(GetCurrentProcessId());
    HANDLE paused = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.paused" + suffix).c_str());
    HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.resume" + suffix).c_str());
    model->convertCurrent();
    // A second convertCurrent while the library is paused stops the conversion. After resume the
    // worker returns to 0x4 with A still current and held, one cancel box shown, and the library
    // not left interrupted.
    ASSERT_EQ(UiThreadCalls::wait(paused, kWaitLimit), WAIT_OBJECT_0);
    model->convertCurrent();  // a second press stops the conversion
    SetEvent(resume);
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    CloseHandle(paused);
    CloseHandle(resume);
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kCurrent}));
    EXPECT_EQ(task.heldEntry().get(), model->entryAt(0));
    EXPECT_EQ(boxes.shown().size(), 1u) << "Conversion is canceled.";
    EXPECT_FALSE(program.context().interrupted());
}

// A preview pane that, once armed, presses the convert command when it is
// asked to show a file (the select pass making the next entry current).
class StoppingPane : public FakePreviewPane {
public:
    // model_ refers to the bench's model pointer itself, so it follows any later change of that
    // pointer.
    StoppingPane(ViewLog& log, ModelVexlor*& model) : FakePreviewPane(log), model_(model) {}
    void requestUpdate(DevelopParams* snapshot, bool keep) override {
        FakePreviewPane::requestUpdate(snapshot, keep);
        // Only a request for a real file (clearPreview 0) fires, and only once, because exchange
        // disarms the pane.
        if (!snapshot->clearPreview && armed.exchange(false)) model_->convertAll();
    }
    std::atomic<bool> armed{false};

private:
    ModelVexlor*& model_;
};

// A stop given after "Convert all" but before the library is reached ends
// the run as a stop in the library does (the entry current, its message,
// nothing written), and the next run converts the entry.
TEST(QueueWorkerStops, AStopBeforeTheLibraryIsCalledStopsTheRunAndIsForgottenByTheNext) {
    enum How { kAtOnce, kWhileNaming, kWhileTheNextIsPrepared };
    const struct {
        const char* what;
        How how;
        std::vector<const char*> files;
    } rows[] = {
        // The worker is then before the conversion or in it, not yet past
        // its own user-interface calls.
        {"the button pressed twice", kAtOnce, {"A.QVR"}},
        {"while the output is named", kWhileNaming, {"A.QVR"}},
        {"while the next entry is prepared", kWhileTheNextIsPrepared, {"A.QVR", "B.QVR"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QueueWorker bench;
        // The stopping pane takes the place of the bench's pane. Restore, declared after it, is
        // destroyed first, so the standard views are back before the pane goes.
        StoppingPane stopping(bench.log, bench.model);
        ModelVexlor::Views views;
        views.list = &bench.list;
        views.folder = &bench.folderView;
        views.destinationFolder = &bench.destination;
        views.histogram = &bench.histogram;
        views.preview = &bench.previewView;
        views.previewPart = &stopping;
        bench.model->attachViews(views);
        struct Restore {
            QueueWorker& bench;
            ~Restore() { bench.attachViews(); }  // before the stopping pane goes
        } restore{bench};
        bench.start();
        for (const char* name : row.files) bench.queueRaw(name);
        ASSERT_TRUE(bench.waitFor(0x4)) << std::hex << bench.task.flags();
        // `last` is the index of the entry the stop hits; every entry before it ends Done.
        const std::size_t last = row.files.size() - 1;
        {
            // A HeldSearch exists only for kWhileNaming. It is destroyed at the end of the block,
            // releasing the search and restoring the previous one.
            std::unique_ptr<HeldSearch> held(row.how == kWhileNaming ? new HeldSearch : nullptr);
            // For kWhileTheNextIsPrepared the test gives no second command. The armed pane gives
            // it itself when the select pass shows B after A is converted.
            stopping.armed.store(row.how == kWhileTheNextIsPrepared);
            bench.model->convertAll();
            if (held) {
                ASSERT_TRUE(held->waitReached());
            }
            if (row.how != kWhileTheNextIsPrepared) bench.model->convertAll();  // now the run's stop
            if (held) held->release();
            ASSERT_TRUE(bench.waitFor(0x4)) << std::hex << bench.task.flags();
        }
        EXPECT_FALSE(stopping.armed.load());
        // Worked through: one file expects {Current} and no Barracuda( call, while two files
        // expect {Done, Current} and one call.
        std::vector<int> expected(last, entry_state::kDone);
        expected.push_back(entry_state::kCurrent);
        EXPECT_EQ(bench.states(), expected);
        EXPECT_EQ(bench.task.heldEntry().get(), bench.model->entryAt(static_cast<int>(last)));
        const std::vector<std::string> shown = bench.boxes.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("Conversion is canceled."), std::string::npos) << shown[0];
        EXPECT_EQ(occurrences(bench.program.log(), "Barracuda("), static_cast<int>(last));
        const std::string output = std::string(row.files[last]).substr(0, 1) + "_1.TIF";
        EXPECT_EQ(GetFileAttributesA(bench.files.file(output).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(bench.program.context().interrupted());

        // The next convertAll converts the rest with no further box, so the stop is not carried
        // into the new run.
        bench.model->convertAll();
        ASSERT_TRUE(bench.waitFor(0x80)) << std::hex << bench.task.flags();
        EXPECT_EQ(bench.states(), std::vector<int>(row.files.size(), entry_state::kDone));
        EXPECT_EQ(occurrences(bench.program.log(), "Barracuda("), static_cast<int>(row.files.size()));
        EXPECT_EQ(bench.boxes.shown().size(), 1u);
    }
}

TEST_F(QueueWorker, SettingsLoadsAreServedWhereTheWorkerWaits) {
    // The bench's model counts its loads.
    auto* counting = useModel(new CountingModel);
    attachViews();
    model->setQueueWorker(&task);
    start();
    // A request set while the word is 0x1 is served once on the way to 0x4. A request set again at
    // 0x4 is served while the word returns to 0x4.
    task.setFlags(0x100, 0);  // in 0x1
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_EQ(counting->loads.load(), 1);
    task.setFlags(0x100, 0);  // in 0x4
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_EQ(counting->loads.load(), 2);
}

// The folder view that asks for a settings load while the check pass
// prepares the library: the select pass that follows finds the request.
class RequestingFolder : public FakeFolderView {
public:
    RequestingFolder(ViewLog& log, FileQueueTask& task) : FakeFolderView(log), task_(task) {}
    void showColourSpace(int index) override {
        FakeFolderView::showColourSpace(index);
        // The settings-load request is set while the check pass shows the colour space, and only
        // once, because exchange disarms the view.
        if (armed.exchange(false)) task_.setFlags(0x100, 0);
    }
    std::atomic<bool> armed{false};

private:
    FileQueueTask& task_;
};

TEST_F(QueueWorker, SettingsLoadsAreServedAfterARunAndInASelectPass) {
    struct Counting : ModelVexlor {
        std::mutex guard;
        std::vector<unsigned> flagsAtLoad;  // the word while each load runs
        FileQueueTask* task = nullptr;
        std::int16_t loadSettingsFile() override {
            std::lock_guard<std::mutex> hold(guard);
            flagsAtLoad.push_back(task->flags());
            return 0;
        }
        std::vector<unsigned> loads() {
            std::lock_guard<std::mutex> hold(guard);
            return flagsAtLoad;
        }
    };
    auto* counting = useModel(new Counting);
    // The task is set after useModel, so every load can read the word.
    counting->task = &task;
    RequestingFolder requesting(log, task);
    ModelVexlor::Views views;
    views.list = &list;
    views.folder = &requesting;
    views.destinationFolder = &destination;
    views.histogram = &histogram;
    views.preview = &previewView;
    views.previewPart = &pane;
    model->attachViews(views);
    model->setQueueWorker(&task);
    // Restore is declared after `requesting`, so the standard views are back before that view is
    // destroyed.
    struct Restore {
        QueueWorker& bench;
        ~Restore() { bench.attachViews(); }  // before the requesting view goes
    } restore{*this};
    start();

    // Asked for during the check pass: the select pass serves it on its way
    // to ready.
    requesting.armed.store(true);
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_FALSE(requesting.armed.load()) << "the check pass showed the colour space";
    ASSERT_EQ(counting->loads().size(), 1u);
    // Worked number: the mask 0x10c keeps bits 0x100, 0x8 and 0x4. Reading 0x108 means the request
    // bit and 0x8 were set and 0x4 was not yet set when the load ran, so the load ran before
    // ready.
    EXPECT_EQ(counting->loads()[0] & 0x10c, 0x108u) << std::hex << counting->loads()[0];

    // After a run: served where the worker waits; the queue is walked again
    // and the run stays finished.
    model->convertAll();
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    // No load runs during the run itself.
    ASSERT_EQ(counting->loads().size(), 1u);
    task.setFlags(0x100, 0);
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    ASSERT_EQ(counting->loads().size(), 2u);
    // 0x180 is exactly 0x100|0x80: the load ran while the finished word still held the request
    // bit.
    EXPECT_EQ(counting->loads()[1], 0x180u) << std::hex << counting->loads()[1];
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kDone}));
    EXPECT_EQ(occurrences(program.log(), "Barracuda("), 1);
}

TEST_F(QueueWorker, RequestsMadeWhilePassesRunAreEachServedOnce) {
    auto* counting = useModel(new CountingModel);
    attachViews();
    model->setQueueWorker(&task);
    start();
    // Each of the twelve conversions, except the last, gets one request during its passes. After
    // conversion i (counting from 0) the loads read i+1. The last conversion gets no request, so
    // the loads stay at 11, which equals i.
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) queueRaw("F" + std::to_string(i) + ".QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    for (int i = 0; i < kFiles; ++i) {
        watchdog.kick();
        const bool last = i + 1 == kFiles;
        model->convertCurrent();
        if (!last) task.setFlags(0x100, 0);  // while the conversion's passes run
        ASSERT_TRUE(waitFor(last ? 0x80 : 0x4)) << i;
        EXPECT_EQ(counting->loads.load(), last ? i : i + 1) << i;
        EXPECT_EQ(occurrences(program.log(), "Barracuda("), i + 1) << i;
    }
    std::vector<int> done(kFiles, entry_state::kDone);
    EXPECT_EQ(states(), done);
}

// The folder view that gives the convert-all command while the select pass
// shows the entry it made current, before the worker is ready.
class ConvertingFolder : public FakeFolderView {
public:
    ConvertingFolder(ViewLog& log, ModelVexlor*& model) : FakeFolderView(log), model_(model) {}
    void setFolderText(const char* t) override {
        FakeFolderView::setFolderText(t);
        // The command fires the first time the folder text is set, and only once, because exchange
        // disarms the view.
        if (armed.exchange(false)) model_->convertAll();
    }
    std::atomic<bool> armed{false};

private:
    ModelVexlor*& model_;
};

TEST_F(QueueWorker, AConvertCommandGivenBeforeTheWorkerIsReadyIsServed) {
    ConvertingFolder converting(log, model);
    ModelVexlor::Views views;
    views.list = &list;
    views.folder = &converting;
    views.destinationFolder = &destination;
    views.histogram = &histogram;
    views.preview = &previewView;
    views.previewPart = &pane;
    model->attachViews(views);
    struct Restore {
        QueueWorker& bench;
        ~Restore() { bench.attachViews(); }  // before the converting view goes
    } restore{*this};
    start();
    converting.armed.store(true);
    queueRaw("A.QVR");
    // The early command is not lost: the run reaches 0x80 with A Done and one Barracuda( call.
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    EXPECT_FALSE(converting.armed.load()) << "the select pass showed the entry's folder";
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kDone}));
    EXPECT_EQ(occurrences(program.log(), "Barracuda("), 1);
}

// A model that notes the threads its controls were refreshed on.
struct RefreshingModel : ModelVexlor {
    std::mutex guard;
    std::vector<DWORD> threads;
    // Each refresh records the thread it ran on.
    void updateControls(int) override {
        std::lock_guard<std::mutex> hold(guard);
        threads.push_back(GetCurrentThreadId());
    }
    std::vector<DWORD> refreshes() {
        std::lock_guard<std::mutex> hold(guard);
        return threads;
    }
};

TEST_F(QueueWorker, AFlagChangeRefreshesTheControlsOnTheUserInterfaceThread) {
    auto* refreshing = useModel(new RefreshingModel);
    model->setQueueWorker(&task);
    const DWORD ui = GetCurrentThreadId();

    // Set on the user-interface thread, the refresh runs at once on that thread.
    task.setFlags(0x20, 0x4);
    EXPECT_EQ(refreshing->refreshes(), std::vector<DWORD>{ui}) << "at once on the user-interface thread";

    // From a worker: posted, and run by the user-interface thread.
    std::function<void()> body = [this] { task.setFlags(0x4, 0x20); };
    const HANDLE thread = workertest::startThread(body);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(task.flags(), 0x5u);
    EXPECT_EQ(refreshing->refreshes().size(), 1u) << "not on the worker's thread";
    UiThreadCalls::runPending();
    EXPECT_EQ(refreshing->refreshes(), (std::vector<DWORD>{ui, ui}));

    // Once the program exits, the model is out of reach.
    app.setExiting();
    task.setFlags(0, ~0u);
    UiThreadCalls::runPending();
    EXPECT_EQ(refreshing->refreshes().size(), 2u);
}

}  // namespace
}  // namespace converter::test
