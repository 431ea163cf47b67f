// The settings-file commands on the queue's bench: RD0ADF36 with the client
// sample saves and loads settings files with a file open, the fake library
// laid as "RD0ADDA5.DLL" imports them while no library is open, and the
// queue worker with the fake as the camera's library serves the loads.  The
// file dialogs answer through their seam; message boxes are recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DevelopSample.h"
#include "FileQueueTask.h"
#include "Parameter.h"
#include "QueueFixture.h"
#include "QvrBuilder.h"
#include "RegistryRoot.h"
#include "SettingsRecord.h"
#include "WinLoader.h"
#include "codec/MemoryCodecStream.h"

namespace converter::test {
namespace {

using workertest::FakeDevelopment;
using workertest::FakeTemp;

// Timeout given to UiThreadCalls::wait on worker threads and events; a wait that runs out fails
// its assertion instead of hanging the test run.
constexpr DWORD kWaitLimit = 20000;
// A relative path, so it is resolved against the working directory; openSample expects it to pick
// RD0ADF36 and to name camera KV712502 in its header.
constexpr char kSample[] = "testdata\\converter-sample\\SAMPLE.QVR";

// What the last settings-file dialog was given, and what it answers.
struct DialogSeen {
    // Set by every call of answerDialog, cancelled or not, so a test can tell a dialog was offered
    // even when it answered nothing.
    bool shown = false;
    bool save = false;
    // Kept with both closing zeros, so the expected value must be built with an explicit length,
    // as the first test does with 29.
    std::string filter;  // up to the list's second zero
    std::string extension;
    DWORD maxFile = 0;
    DWORD flags = 0;
    HWND owner = nullptr;
};
// Reset by the fixture's constructor and again inside a test before a second dialog, so each check
// sees only the latest dialog.
DialogSeen g_dialog;
std::string g_dialogAnswer;  // empty: the user cancels

// Stands in for the open and save dialogs: it records what the model passed first, then either
// cancels or writes `g_dialogAnswer` into the caller's buffer. lpstrFilter must not be null, since
// the scan reads it unconditionally.
BOOL answerDialog(OPENFILENAMEA* dialog, bool save) {
    g_dialog.shown = true;
    g_dialog.save = save;
    const char* end = dialog->lpstrFilter;
    while (end[0] || end[1]) ++end;
    g_dialog.filter.assign(dialog->lpstrFilter, end + 2);
    g_dialog.extension = dialog->lpstrDefExt ? dialog->lpstrDefExt : "";
    g_dialog.maxFile = dialog->nMaxFile;
    g_dialog.flags = dialog->Flags;
    g_dialog.owner = dialog->hwndOwner;
    // An empty answer returns FALSE and leaves lpstrFile untouched, as a cancelled dialog does.
    if (g_dialogAnswer.empty()) return FALSE;
    // lstrcpynA copies at most nMaxFile characters including the terminator, so an answer longer
    // than the model's buffer is cut and still zero-terminated.
    lstrcpynA(dialog->lpstrFile, g_dialogAnswer.c_str(), static_cast<int>(dialog->nMaxFile));
    return TRUE;
}

// Message boxes answering `g_answer`, recorded as their texts, the threads
// they were shown on and whether the library call lock and the worker's
// mutex were free then.
int g_answer = IDOK;
// These vectors and `g_boxes` grow together, one element per box, so index i in each describes the
// same box.
std::vector<std::string> g_boxes;
std::vector<DWORD> g_boxThreads;
std::vector<bool> g_boxLocksFree;
int answerBox(HWND, const char* text, const char*, UINT) {
    g_boxes.push_back(text ? text : "");
    g_boxThreads.push_back(GetCurrentThreadId());
    // locksFree() is sampled while the box is up; the destructor and the queue-worker test require
    // it to be true for every box.
    g_boxLocksFree.push_back(locksFree());
    return g_answer;
}

// The model with the option controls' refresh recorded in the views' log.
class RecordingModel : public ModelVexlor {
public:
    explicit RecordingModel(ViewLog& log) : log_(log) {}
    // Writes the camera and the locked flag as integers, so "updateFormatList 0 0" means camera 0,
    // not locked; the base is not called, so only the log records the refresh.
    void updateFormatList(int camera, DevelopParams*, bool locked) override {
        log_.add("updateFormatList " + std::to_string(camera) + " " + std::to_string(locked));
    }
    // Also does not call the base; the argument is logged as a number, e.g. "updateControls 1".
    void updateControls(int settingsBusy) override { log_.add("updateControls " + std::to_string(settingsBusy)); }

private:
    // Shared with the views, so one log holds view and model calls in the order they happened.
    ViewLog& log_;
};

class SettingsFileCommands : public QueueTest {
public:
    // The model is installed before `model` is pointed at it, and the file control and panels are
    // attached after the settings object is registered. The globals are reset before the seams are
    // installed, so nothing left by an earlier test leaks into this one.
    SettingsFileCommands() {
        // A loader is made only when none is current, so a loader from an earlier test is reused.
        if (!framework::WinLoader::current()) new framework::WinLoader(GetModuleHandleA(nullptr));
        app.setModel(recording);
        model = recording;
        // The fixture's own worker by default; start() swaps in `task` for the queue-worker tests.
        model->setQueueWorker(&queueWorker);
        app.registerEntity(settings.get(), Parameter::self);
        // The choice list is handed to the model before its first entry is selected.
        model->fileControl(1493, choice.control());
        choice.select(0);
        attachPanels();
        g_dialog = DialogSeen();
        g_dialogAnswer.clear();
        g_answer = IDOK;
        g_boxes.clear();
        g_boxThreads.clear();
        g_boxLocksFree.clear();
        // The previous seams are kept so the destructor can put them back.
        previousDialog_ = ModelVexlor::setFileDialogCall(answerDialog);
        previousBox_ = framework::setMessageBoxCall(answerBox);
    }
    // The dialog seam is restored first, but the box seam only after shutDown, so boxes raised
    // while the queue worker stops are still answered and recorded.
    ~SettingsFileCommands() override {
        ModelVexlor::setFileDialogCall(previousDialog_);
        if (started_) shutDown(task);
        framework::setMessageBoxCall(previousBox_);
        // The queue worker's loads show their messages through the
        // user-interface thread, as every worker does, once no thread holds
        // the library or the worker's mutex.
        for (std::size_t i = 0; i < g_boxThreads.size(); ++i) {
            EXPECT_EQ(g_boxThreads[i], GetCurrentThreadId()) << "a worker thread showed the box \"" << g_boxes[i] << "\"";
            EXPECT_TRUE(g_boxLocksFree[i]) << "the box \"" << g_boxes[i] << "\" came up under a lock";
        }
        // Points the model back at the fixture's worker so it no longer refers to `task`, which is
        // destroyed after this body.
        model->setQueueWorker(&queueWorker);
        unregisterSettings(settings.get());
    }

    // The base's views are attached first; the model then gets pointers to the same objects the
    // tests inspect.
    void attachPanels() {
        attachViews();
        ModelVexlor::Views views;
        views.list = &list;
        views.folder = &folderView;
        views.destinationFolder = &destination;
        views.histogram = &histogram;
        views.preview = &previewView;
        views.previewPart = &pane;
        views.temperature = &temperature;
        model->attachViews(views);
    }

    // RD0ADF36 open for sRGB EX with the client sample open in it, the
    // camera taken from the sample's header.
    void openSample() {
        // Each step needs the one before it: the library is picked from the file, bound, given
        // colour space 3, loaded with parameters and only then asked to open the file. Callers
        // wrap this in ASSERT_NO_FATAL_FAILURE because a failed ASSERT only returns from here.
        ASSERT_TRUE(program.placeRealLibrary());
        RawDevelopContext& c = program.context();
        ASSERT_EQ(0, c.selectLibraryForFile(kSample));
        ASSERT_STRCASEEQ("RD0ADF36.DLL", RawDevelopContext::libraryName());
        ASSERT_STREQ("KV712502", c.cameraIdentifier());
        ASSERT_EQ(0, c.bindLibrary());
        ASSERT_EQ(0, c.selectColourSpace(3));
        ASSERT_EQ(0, c.loadLibraryParameters());
        ASSERT_EQ(0, c.openFile(kSample));
    }
    // Saves the binding's settings through the command into `name`.
    std::string save(const std::string& name) {
        // The full path is the dialog's answer; the path is returned whether or not the save
        // worked, so callers check the file or the boxes.
        g_dialogAnswer = files.file(name);
        model->chooseSettingsFileToSave();
        return g_dialogAnswer;
    }
    // Asks for a load of `path` and serves it on this thread, as the queue
    // worker does: the message shown, or 0.
    int load(const std::string& path) {
        // The request is served here with loadSettingsFile instead of by a worker; runPending then
        // shows the boxes queued for the user-interface thread, so `g_boxes` is complete when this
        // returns.
        model->requestSettingsLoad(path.c_str());
        const int shown = model->loadSettingsFile();
        UiThreadCalls::runPending();
        return shown;
    }
    // Dereferences the worker's snapshot without a check, so the worker must have one.
    DevelopParams& snapshot() { return *worker.readSnapshot(); }

    // ---- the queue worker with the fake as the camera's library ----
    void start(const std::string& script = "") {
        // The fake is placed before the model is switched to `task`; the preview worker gets the
        // fake development before it starts, and `started_` is set last so the destructor shuts
        // down only a worker that was started.
        ASSERT_TRUE(program.placeFake("entries = sRGB EX/0/;\nsettingsfile = 1\n" + script));
        model->setQueueWorker(&task);
        worker.setDevelopment(&development);
        worker.startWorker();
        task.createEvents();
        started_ = true;
    }
    void queueRaw(const std::string& name) {
        // A minimal raw file whose header names kFakeCamera, so the fake is selected as its
        // library.
        const std::string path = files.write(
            name, testkit::QvrBuilder::fromDescription(std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") +
                                                       kFakeCamera + "\n")
                      .bytes());
        framework::Ref<framework::File> f(framework::WinFile::create(path.c_str()));
        model->queueFile(f.get(), -1);
        // Runs the user-interface side of queueing before the test waits on the worker.
        UiThreadCalls::runPending();
    }
    // Runs the workers' calls until the queue worker rests between passes
    // with exactly `flags`.
    bool waitFor(unsigned flags) { return workertest::waitForFlags(task, flags); }

    // RD0ADDA5 with the develop sample of its camera (KV712101), its
    // parameter file cut to sRGB EX so that no output-format dialog asks:
    // the raw file's path in `raw`.
    void placeCameraLibrary(std::string& raw) {
        // Only the "sRGB EX/0/" set is kept and exactly one must exist; a second set would bring
        // back the output-format dialog.
        devsample::SampleOptions o;
        o.build = "RD0ADDA5";
        o.jpegQuality = true;
        paramgen::ParamFile sets = devsample::paramFile(o, true, {});
        std::vector<paramgen::ParamSet> kept;
        for (const paramgen::ParamSet& set : sets.sets)
            if (set.name == "sRGB EX/0/") kept.push_back(set);
        ASSERT_EQ(kept.size(), 1u);
        sets.sets = kept;
        // The parameter and language files are written beside the library under its name,
        // RD0ADDA5.
        ASSERT_TRUE(program.place("RD0ADDA5.DLL", "RD0ADDA5.DLL"));
        ASSERT_TRUE(paramgen::writeFile(program.dir().file("RD0ADDA5.QCP"), paramgen::qcpFile(sets)));
        ASSERT_TRUE(paramgen::writeFile(program.dir().file("RD0ADDA5.QCL"),
                                        devsample::languageFile()));
        // The raw file is named after the camera whose sample it is.
        raw = files.file("KV712101.QVR");
        testkit::QvrBuilder(devsample::cameraRawSpec(o)).writeFile(raw);
    }
    // Puts `next` in the application's registry in place of the settings
    // object there (the registry's reference moves with it).
    void registerSettings(Parameter* next) { app.registerEntity(next, Parameter::self); }

    // The fake laid as the import library, reading files of the fake's format.
    void placeImportLibrary() {
        ASSERT_TRUE(program.place("standins\\FakeDevLibrary.DLL", "RD0ADDA5.DLL"));
        // The temporary stream is closed at the end of the statement, so the script is on disk
        // before the next load.
        std::ofstream(program.dir().file("RD0ADDA5.script"), std::ios::binary) << "settingsfile = 1\n";
    }
    // A settings file as the fake writes it: the record's first 2440 bytes.
    std::string writeFakeFile(const std::string& name, const SettingsRecord& record) {
        // Copies the record's bytes as they lie in memory, so the file follows the struct's
        // layout, padding included.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        return files.write(name, std::vector<std::uint8_t>(bytes, bytes + 2440));
    }
    static SettingsRecord fakeCameraRecord(const char* space) {
        SettingsRecord record;
        // Zeroed first so every field not set below, and any padding, is zero in the written file.
        std::memset(&record, 0, sizeof record);
        // `space` must fit in openingText with its terminator.
        std::strcpy(record.openingText, space);
        // Copies exactly sizeof cameraId bytes, with no terminator added.
        std::memcpy(record.cameraId, kFakeCamera, sizeof record.cameraId);
        // The same values the round-trip test saves, so a load shows up as these four fields
        // changing.
        record.customSettings = 1;
        record.sharpnessCustom = 1;
        record.sharpnessIndex = 2;
        record.colourIndex = 1;
        record.whitePointX = record.whitePointY = kWhitePointBias;
        return record;
    }

    // Built with the base's `log`, so the model's refresh calls land in the log the tests clear
    // and read.
    RecordingModel* recording = new RecordingModel(log);
    // Shared with `temperature`, which records calls such as "temp.syncFromSnapshot" here.
    workertest::CallLog calls;
    FakeTemp temperature{calls};
    ChoiceList choice;
    // A settings object on a test registry path, registered in the application by the constructor
    // and unregistered by the destructor.
    framework::Ref<Parameter> settings{new Parameter("Software\\QVRTests\\SettingsFiles\\")};
    FakeDevelopment development;
    FileQueueTask task;

private:
    // Set only by start(), so a test that never starts the queue worker does not shut it down.
    bool started_ = false;
    ModelVexlor::FileDialogCall previousDialog_ = nullptr;
    framework::MessageBoxCall previousBox_ = nullptr;
};

TEST_F(SettingsFileCommands, TheDialogsOfferUcpFilesAndALoadAsksTheQueueWorker) {
    // A real window so the test can check the dialog's owner is the main window.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    model->setMainWindow(window);

    // `g_dialogAnswer` is still empty here, so this dialog cancels and nothing may be requested.
    model->chooseSettingsFileToLoad();
    ASSERT_TRUE(g_dialog.shown);
    EXPECT_FALSE(g_dialog.save);
    EXPECT_EQ(g_dialog.filter, std::string("Setting file (*.UCP) \0*.UCP\0\0", 29));
    EXPECT_EQ(g_dialog.extension, "UCP");
    EXPECT_EQ(g_dialog.maxFile, 260u);
    EXPECT_EQ(g_dialog.flags, static_cast<DWORD>(OFN_HIDEREADONLY));
    EXPECT_EQ(g_dialog.owner, window);
    EXPECT_FALSE(model->settingsLoadRequested()) << "cancelled";
    EXPECT_EQ(queueWorker.flags(), 0u);

    // With an answer, the path is kept, the request is raised and a running preview is aborted.
    g_dialogAnswer = files.file("A.UCP");
    model->chooseSettingsFileToLoad();
    EXPECT_EQ(model->settingsPath(), g_dialogAnswer);
    EXPECT_TRUE(model->settingsLoadRequested());
    EXPECT_EQ(queueWorker.flags(), 0x100u);
    EXPECT_TRUE(program.context().aborted()) << "a running preview stops";

    // During a conversion run the conversion goes on.
    program.context().setInterrupt(false);
    queueWorker.set(0x20);
    model->requestSettingsLoad(files.file("B.UCP").c_str());
    EXPECT_EQ(model->settingsPath(), files.file("B.UCP"));
    // 0x20 | 0x100 = 0x120: the request adds its flag to those already set.
    EXPECT_EQ(queueWorker.flags(), 0x120u);
    EXPECT_FALSE(program.context().interrupted());

    // Reset so the save dialog's record is not mixed with the load dialog's.
    g_dialog = DialogSeen();
    g_dialogAnswer.clear();
    model->chooseSettingsFileToSave();
    EXPECT_TRUE(g_dialog.shown);
    EXPECT_TRUE(g_dialog.save);
    EXPECT_EQ(g_dialog.extension, "UCP");
    EXPECT_EQ(g_dialog.flags, static_cast<DWORD>(OFN_HIDEREADONLY));
    EXPECT_TRUE(g_boxes.empty());
    // The main window is cleared before it is destroyed, so the model keeps no dead handle.
    model->setMainWindow(nullptr);
    DestroyWindow(window);
}

TEST_F(SettingsFileCommands, SavedSettingsLoadBackIntoTheSnapshotAndThePanels) {
    ASSERT_NO_FATAL_FAILURE(openSample());
    RawDevelopContext& c = program.context();
    // Values set before the save and cleared in the snapshot afterwards, so the load is what
    // brings them back.
    c.currentParams().customSettings = 1;
    c.currentParams().sharpnessCustom = 1;
    c.currentParams().sharpnessIndex = 2;
    c.currentParams().colourIndex = 1;
    const std::string path = save("SAVED.UCP");
    EXPECT_TRUE(g_boxes.empty());
    ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);

    snapshot().customSettings = 0;
    snapshot().sharpnessCustom = 0;
    snapshot().sharpnessIndex = 0;
    snapshot().colourIndex = 0;
    snapshot().reapplySettings = 0;
    // Another library's name, so the check below shows the load sets the current library back.
    settings->setCurrentLibrary("RD0OTHER.DLL");
    log.clear();
    EXPECT_EQ(load(path), 0);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(snapshot().customSettings, 1);
    EXPECT_EQ(snapshot().sharpnessCustom, 1);
    EXPECT_EQ(snapshot().sharpnessIndex, 2);
    EXPECT_EQ(snapshot().colourIndex, 1);
    EXPECT_EQ(snapshot().reapplySettings, 1);
    EXPECT_FALSE(model->settingsLoadRequested());
    EXPECT_FALSE(c.interrupted()) << "the request's abort is over";
    EXPECT_STRCASEEQ(settings->currentLibrary(), "RD0ADF36.DLL");
    // Exactly these three, in this order: the format list, the controls and one preview request.
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"updateFormatList 0 0", "updateControls 1", "requestUpdate"}));
    EXPECT_EQ(calls.count("temp.syncFromSnapshot"), 1);
}

TEST_F(SettingsFileCommands, AnotherCamerasOrAnUnreadableFileKeepsTheSettings) {
    ASSERT_NO_FATAL_FAILURE(openSample());
    RawDevelopContext& c = program.context();
    c.currentParams().sharpnessIndex = 2;
    const std::string saved = save("SAVED.UCP");
    // The same file made by another camera: its identifier replaced.
    std::string bytes = readWhole(saved);
    const std::string camera = c.cameraIdentifier();
    ASSERT_EQ(camera.size(), 8u);
    ASSERT_EQ(occurrences(bytes, camera), 1);
    bytes.replace(bytes.find(camera), 8, "KV712401");
    const std::string other = files.write("OTHER.UCP", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    const std::string damaged = files.write("DAMAGED.UCP", std::vector<std::uint8_t>(100, 0x5A));

    snapshot().sharpnessIndex = 0;
    // A tone point added before the loads, so a failed load is seen not to touch the curve.
    c.addCurvePoint(1000, 2000);
    const unsigned points = c.curvePointCount();
    const struct {
        std::string path;
        int message;
        const char* text;
    } cases[] = {
        {other, 1517, "Specified setting file is for a CCD-RAW file shot by another type of camera.\nIgnore the setting file."},
        {damaged, 1520, "Can not read setting file."},
    };
    // Boxes and log are cleared for each case, so each check sees only that load.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        g_boxes.clear();
        log.clear();
        EXPECT_EQ(load(k.path), k.message);
        EXPECT_EQ(g_boxes, std::vector<std::string>{k.text});
        EXPECT_EQ(snapshot().sharpnessIndex, 0);
        EXPECT_EQ(c.curvePointCount(), points) << "the tone points stay";
        // A failed load leaves its request pending.
        EXPECT_TRUE(model->settingsLoadRequested());
        EXPECT_TRUE(log.calls().empty()) << "no refresh, no preview";
    }
}

TEST_F(SettingsFileCommands, TheLibrarysAnswersBecomeTheirMessages) {
    // Four scripted answers for four loads, expected to give the messages listed below in that
    // order.
    ASSERT_TRUE(program.placeFake("Herayagara = -8 -10 -1 -7\n"));
    RawDevelopContext& c = program.context();
    ASSERT_EQ(0, c.setLibraryName(kFakeName));
    ASSERT_EQ(0, c.selectColourSpace(3));
    // Each load must show exactly one box; as the list is cleared per load, only the last load's
    // text is left at the end.
    for (int message : {1516, 1517, 1520, 1520}) {
        g_boxes.clear();
        EXPECT_EQ(load(files.file("ANY.UCP")), message);
        EXPECT_EQ(g_boxes.size(), 1u) << message;
    }
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Can not read setting file."});
}

TEST_F(SettingsFileCommands, SavingOverAFileAsksFirstAndCancelLeavesItsBytes) {
    ASSERT_NO_FATAL_FAILURE(openSample());
    const std::string existing = files.write("KEPT.UCP", std::vector<std::uint8_t>{'k', 'e', 'p', 't'});
    const std::string question = "Setting file already exists.\nOverwrite?";

    // Cancel on the overwrite question ends the command by throwing int 1, caught below.
    g_answer = IDCANCEL;
    g_dialogAnswer = existing;
    try {
        model->chooseSettingsFileToSave();
        ADD_FAILURE() << "Cancel ends the command";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    EXPECT_EQ(g_boxes, std::vector<std::string>{question});
    // The file keeps its four bytes after the cancel.
    EXPECT_EQ(readWhole(existing), "kept");

    g_answer = IDOK;
    g_boxes.clear();
    model->chooseSettingsFileToSave();
    EXPECT_EQ(g_boxes, std::vector<std::string>{question});
    // Answering OK overwrites the file; only its first two bytes are checked.
    EXPECT_EQ(readWhole(existing).substr(0, 2), "II") << "a settings file now";

    g_boxes.clear();
    // A folder that does not exist makes the save fail with its own box.
    save("NO-SUCH-FOLDER\\NEW.UCP");
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Can not Save setting."});
}

TEST_F(SettingsFileCommands, ASaveWhileAWorkerIsInTheLibraryFollowsItsCall) {
    ASSERT_NO_FATAL_FAILURE(openSample());
    const std::string path = files.file("AFTER.UCP");
    workertest::Event holding(true);
    bool called = false, savedBeforeRelease = true;
    // The worker's call waits for the user-interface thread, which runs it
    // only while the save waits.
    std::function<void()> body = [&] {
        // The worker holds the library lock until its call to the user-interface thread is served.
        LibraryCallLock::Held calls;
        holding.set();
        // The call runs only when the test thread handles user-interface calls, which here it does
        // only while the save waits for the lock.
        UiThreadCalls::call(
            [&] {
                called = true;
                // False only when the file does not exist yet, so it shows the save had not run
                // when the worker's call did.
                savedBeforeRelease = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
            },
            nullptr);
    };
    HANDLE thread = workertest::startThread(body);
    ASSERT_NE(thread, nullptr);
    // The save starts only once the worker holds the lock.
    ASSERT_TRUE(holding.wait());
    save("AFTER.UCP");
    // Waits through UiThreadCalls so user-interface calls still run while the thread ends.
    ASSERT_EQ(UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
    EXPECT_TRUE(called);
    EXPECT_FALSE(savedBeforeRelease);
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A shown window that counts its paints and keeps the clicks it is posted
// undispatched for the test to find.
class PaintCountingWindow {
public:
    PaintCountingWindow() {
        // The class is registered once per process, when the first instance is built.
        static const ATOM registered = [] {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = proc;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = "QvrPaintCounting";
            return RegisterClassA(&windowClass);
        }();
        (void)registered;
        // `this` goes in as the creation parameter, where proc picks it up on WM_NCCREATE.
        window_ = CreateWindowExA(0, "QvrPaintCounting", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), this);
        // The first paint of a new window is not the one a test waits for.
        if (window_) ValidateRect(window_, nullptr);
    }
    ~PaintCountingWindow() {
        if (window_) DestroyWindow(window_);
    }
    // Copying is deleted because the window keeps a raw pointer to this object.
    PaintCountingWindow(const PaintCountingWindow&) = delete;
    PaintCountingWindow& operator=(const PaintCountingWindow&) = delete;
    HWND handle() const { return window_; }
    workertest::Event painted{true};
    std::atomic<int> clicks{0};

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Messages before WM_NCCREATE find no pointer and go straight to DefWindowProcA.
        if (message == WM_NCCREATE)
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<PaintCountingWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Only a dispatched WM_PAINT signals `painted`, after the update region is validated by
        // BeginPaint and EndPaint.
        if (self && message == WM_PAINT) {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            self->painted.set();
            return 0;
        }
        // Counted only when dispatched; a click still queued is never counted.
        if (self && message == WM_LBUTTONDOWN) ++self->clicks;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};

// A worker that takes the library lock again as soon as it lets go: the save
// waits for the call under way and goes next, and meanwhile the window is
// painted but takes no click.
TEST_F(SettingsFileCommands, ASaveGoesNextAfterTheCallUnderWayAndTheWindowPaintsMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(openSample());
    const std::string path = files.file("NEXT.UCP");
    PaintCountingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    model->setMainWindow(window.handle());
    workertest::Event holding(true);
    // Ends the worker's loop once the save is done.
    std::atomic<bool> stop{false};
    int callsBeforeTheSave = 0;
    bool paintedDuringTheCall = false;
    std::function<void()> body = [&] {
        // Each pass takes the lock again as soon as the previous pass let it go; only the first
        // pass signals, invalidates, posts the click and waits for the paint.
        for (bool first = true; !stop.load(); first = false) {
            LibraryCallLock::Held calls;
            // Counts the passes that held the lock before the file existed: the one under way and
            // at most one more.
            if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) ++callsBeforeTheSave;
            if (!first) continue;
            holding.set();
            // Only the save's wait paints: the test's thread is inside it.
            InvalidateRect(window.handle(), nullptr, TRUE);
            PostMessageA(window.handle(), WM_LBUTTONDOWN, 0, 0);
            // Blocks while the lock is held, so the paint comes only from the save's wait handling
            // messages on the test thread.
            paintedDuringTheCall = window.painted.wait();
        }
    };
    HANDLE thread = workertest::startThread(body);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(holding.wait());
    save("NEXT.UCP");
    stop.store(true);
    ASSERT_EQ(UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(paintedDuringTheCall);
    EXPECT_GE(callsBeforeTheSave, 1);
    EXPECT_LE(callsBeforeTheSave, 2) << "the call under way and at most one more";
    EXPECT_EQ(window.clicks.load(), 0) << "no input during the save";
    MSG click;
    // The click must still be in the queue, and PM_REMOVE takes it out before the window is
    // destroyed.
    EXPECT_TRUE(PeekMessageA(&click, window.handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) << "still queued";
    model->setMainWindow(nullptr);
}

// Save pressed while a preview develops: the save waits for that preview to
// end, and meanwhile the window paints but takes no click.
TEST_F(SettingsFileCommands, ASaveWaitingForAPreviewUnderWayLetsTheWindowPaint) {
    ASSERT_NO_FATAL_FAILURE(openSample());
    const std::string path = files.file("PREVIEWED.UCP");
    PaintCountingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    model->setMainWindow(window.handle());
    worker.setDevelopment(&development);
    worker.startWorker();
    // Stops the preview worker on every way out of the test, an ASSERT's early return included.
    struct Stop {
        ThreadPreview& worker;
        ~Stop() { worker.stop(); }
    } stopWorker{worker};
    // The next development blocks until `release` is set.
    development.holdNext = true;
    DevelopParams* request = worker.readSnapshot();
    ASSERT_NE(request, nullptr);
    // A changed value so the preview has something to develop.
    request->sharpnessIndex = 5;  // something to develop
    ASSERT_TRUE(worker.requestPreview(request));
    // The save is pressed only once the development is under way.
    ASSERT_TRUE(development.started.waitOnUi());

    bool paintedDuringTheDevelopment = false, savedBeforeItsEnd = true;
    std::function<void()> body = [&] {
        // Only the save's wait can paint: the test's thread is inside it.
        InvalidateRect(window.handle(), nullptr, TRUE);
        PostMessageA(window.handle(), WM_LBUTTONDOWN, 0, 0);
        // Waits at most 10 seconds for a paint, which only the save's wait can dispatch.
        paintedDuringTheDevelopment = WaitForSingleObject(window.painted.get(), 10000) == WAIT_OBJECT_0;
        savedBeforeItsEnd = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        // Set last, so the file check above ran before the preview could end.
        development.release.set();
    };
    HANDLE thread = workertest::startThread(body);
    ASSERT_NE(thread, nullptr);
    save("PREVIEWED.UCP");
    ASSERT_EQ(UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
    EXPECT_TRUE(paintedDuringTheDevelopment);
    EXPECT_FALSE(savedBeforeItsEnd) << "the save did not wait for the preview";
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(window.clicks.load(), 0) << "no input during the save";
    MSG click;
    EXPECT_TRUE(PeekMessageA(&click, window.handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) << "still queued";
    model->setMainWindow(nullptr);
}

TEST_F(SettingsFileCommands, TheQueueWorkersLoadsSayTheirFailuresOnceTheLocksAreFree) {
    // The scripted answer is meant for the library's load; each waitFor needs the worker back at
    // rest with exactly 0x4.
    ASSERT_NO_FATAL_FAILURE(start("Herayagara = -8\n"));
    // No library open and no import library: the import fails.
    model->requestSettingsLoad(writeFakeFile("IMPORT.UCP", fakeCameraRecord("sRGB EX/0/")).c_str());
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    // The camera's library open: the library finds the file damaged.
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    model->requestSettingsLoad(files.file("ANY.UCP").c_str());
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    // Both boxes in order, then each is checked for the thread and the free locks.
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Can not read setting file.",
                                                 "Setting file is corrupted.\nIgnore the setting file."}));
    for (std::size_t i = 0; i < g_boxes.size(); ++i) {
        EXPECT_EQ(g_boxThreads[i], GetCurrentThreadId());
        EXPECT_TRUE(g_boxLocksFree[i]) << g_boxes[i];
    }
}

TEST_F(SettingsFileCommands, AnImportWithNoLibraryOpenStoresTheRecordForItsCamera) {
    ASSERT_NO_FATAL_FAILURE(placeImportLibrary());
    const struct {
        const char* space;
        int mode;
    } cases[] = {
        {"quorivan pellora rgb 1.8/0/", 1},
        {"sRGB EX/0/", 2},
        {"QUORIVAN Adobe RGB (1998)/0/", 0},
        {"Unknown RGB/0/", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.space);
        const SettingsRecord record = fakeCameraRecord(k.space);
        // The loaded flag and current library are reset so each case shows its own import.
        model->setSettingsFileLoaded(false);
        settings->setCurrentLibrary("");
        EXPECT_EQ(load(writeFakeFile("IMPORT.UCP", record)), 0);
        EXPECT_TRUE(g_boxes.empty()) << "silent";
        EXPECT_TRUE(model->settingsFileLoaded());
        EXPECT_STREQ(settings->currentLibrary(), kFakeName);
        ParameterEntry* entry = settings->findEntryByName(kFakeName);
        ASSERT_NE(entry, nullptr);
        // The stored block is 2448 bytes; the first sizeof record of them must equal the record.
        ASSERT_EQ(entry->blockSize, 2448);
        EXPECT_EQ(std::memcmp(entry->block.get(), &record, sizeof record), 0);
        EXPECT_EQ(entry->outSpace, k.space);
        EXPECT_EQ(entry->mode, k.mode);
        EXPECT_FALSE(RawDevelopContext::isLibraryLoaded());
        EXPECT_FALSE(RawDevelopContext::libraryOpen());
    }
    // Four imports for one camera leave a single entry.
    EXPECT_EQ(settings->entryCount(), 1);
    const std::string log = readWhole(program.dir().file("RD0ADDA5.log"));
    // Each of the four imports is logged with "sRGB EX/0/", whatever space its record named.
    EXPECT_EQ(occurrences(log, "KVQvrDescent(\"sRGB EX/0/\")"), 4) << log;
    EXPECT_EQ(occurrences(log, "KVQvrHerayagara("), 4);
    EXPECT_EQ(occurrences(log, "KVQvrAscent() = 0"), 4);
}

TEST_F(SettingsFileCommands, AFailedImportSaysSoAndStoresNothing) {
    const std::string file = writeFakeFile("IMPORT.UCP", fakeCameraRecord("sRGB EX/0/"));
    // Without the import library, then with a file it cannot read.
    EXPECT_EQ(load(file), 1520);
    ASSERT_NO_FATAL_FAILURE(placeImportLibrary());
    // With the import library placed, a 100-byte file still cannot be read.
    EXPECT_EQ(load(files.write("SHORT.UCP", std::vector<std::uint8_t>(100, 1))), 1520);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Can not read setting file.", "Can not read setting file."}));
    EXPECT_EQ(settings->entryCount(), 0);
    EXPECT_FALSE(model->settingsFileLoaded());
    EXPECT_FALSE(RawDevelopContext::isLibraryLoaded());
}

TEST_F(SettingsFileCommands, AnImportIsWhatTheCamerasNextFileStartsWith) {
    ASSERT_NO_FATAL_FAILURE(placeImportLibrary());
    ASSERT_NO_FATAL_FAILURE(start());
    // Served while the worker waits for its first request.
    model->requestSettingsLoad(writeFakeFile("IMPORT.UCP", fakeCameraRecord("sRGB EX/0/")).c_str());
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_TRUE(model->settingsFileLoaded());

    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    EXPECT_TRUE(g_boxes.empty()) << "the same camera's settings: nothing to say";
    // The queued file starts with the imported values.
    const DevelopParams& current = program.context().currentParams();
    EXPECT_EQ(current.customSettings, 1);
    EXPECT_EQ(current.sharpnessCustom, 1);
    EXPECT_EQ(current.sharpnessIndex, 2);
    EXPECT_EQ(current.colourIndex, 1);
}

// The camera's output format, stored with its colour space, outlives an
// import of settings in the same colour space.
TEST_F(SettingsFileCommands, AnImportKeepsTheCamerasOutputFormat) {
    RegistryRoot registry;
    // The registry key the test's comment gives for kFakeName.
    const std::string key = "RD0f423f";  // kFakeName's
    registry.setText(key, "OutSpace", "sRGB EX/0/");
    registry.setDword(key, "OutFormat", format::kJpegNormal);
    // Reads its entries from the test registry above.
    framework::Ref<Parameter> stored(new Parameter(registry.programKey()));
    registerSettings(stored.get());
    ASSERT_NO_FATAL_FAILURE(placeImportLibrary());
    ASSERT_NO_FATAL_FAILURE(start());
    model->requestSettingsLoad(writeFakeFile("IMPORT.UCP", fakeCameraRecord("sRGB EX/0/")).c_str());
    // The results are kept rather than asserted, so `settings` is put back before any ASSERT can
    // return early.
    const bool imported = waitFor(0x4) && model->settingsFileLoaded();
    if (imported) queueRaw("A.QVR");
    const bool prepared = imported && waitFor(0x4);
    registerSettings(settings.get());
    ASSERT_TRUE(imported) << std::hex << task.flags();
    ASSERT_TRUE(prepared) << std::hex << task.flags();
    EXPECT_TRUE(g_boxes.empty());

    const DevelopParams& current = program.context().currentParams();
    EXPECT_EQ(current.outputFormat, format::kJpegNormal);
    // 1 is checked together with the comment's ".JPG name".
    EXPECT_EQ(current.outputFileKind, 1) << "a .JPG name";
    ParameterEntry* entry = stored->findEntryByName(kFakeName);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->outFormat, format::kJpegNormal) << "what is written at exit";
}

TEST_F(SettingsFileCommands, ACameraSettingImportedWithNoLibraryOpenOutlivesTheProgram) {
    std::string raw;
    ASSERT_NO_FATAL_FAILURE(placeCameraLibrary(raw));
    // A settings file of the camera, written by its own library with a file open.
    RawDevelopContext& c = program.context();
    ASSERT_EQ(0, c.selectLibraryForFile(raw.c_str()));
    ASSERT_STRCASEEQ("RD0ADDA5.DLL", RawDevelopContext::libraryName());
    ASSERT_EQ(0, c.bindLibrary());
    ASSERT_EQ(0, c.selectColourSpace(3));
    ASSERT_EQ(0, c.loadLibraryParameters());
    ASSERT_EQ(0, c.openFile(raw.c_str()));
    c.currentParams().customSettings = 1;
    c.currentParams().sharpnessCustom = 1;
    c.currentParams().colourCustom = 1;
    const std::string ucp = files.file("CAMERA.UCP");
    // Saved by the camera's own library with the file open, then the library is unloaded and its
    // name cleared, so the load below is an import.
    ASSERT_EQ(0, c.saveSettingsFile(ucp.c_str()));
    c.unloadLibrary();
    c.clearLibraryName();

    // Imported while no library is open, then the program closes.
    EXPECT_EQ(load(ucp), 0);
    EXPECT_TRUE(g_boxes.empty());
    ParameterEntry* imported = settings->findEntryByName("RD0ADDA5.DLL");
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ(imported->blockSize, 2448);
    const std::vector<std::uint8_t> record(imported->block.get(), imported->block.get() + 2448);
    // Storing the libraries' parameters and saving the registry must leave the imported block as
    // it was.
    app.storeLibraryParameters();
    settings->save();
    ASSERT_EQ(imported->blockSize, 2448) << "the import is kept";
    EXPECT_EQ(std::vector<std::uint8_t>(imported->block.get(), imported->block.get() + 2448), record);

    // The next start: its own settings object, read from the registry when
    // the camera's first file comes.
    c.clearLibraryName();
    model->setSettingsFileLoaded(false);
    framework::Ref<Parameter> next(new Parameter("Software\\QVRTests\\SettingsFiles\\"));
    registerSettings(next.get());
    ASSERT_NO_FATAL_FAILURE(start());
    framework::Ref<framework::File> f(framework::WinFile::create(raw.c_str()));
    model->queueFile(f.get(), -1);
    UiThreadCalls::runPending();
    const bool ready = waitFor(0x4);
    registerSettings(settings.get());
    ASSERT_TRUE(ready) << std::hex << task.flags();
    // g_boxes.front() is only evaluated when this check fails, that is when the vector is not
    // empty.
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    EXPECT_EQ(model->entryState(0), entry_state::kCurrent);
    const DevelopParams& current = c.currentParams();
    EXPECT_EQ(current.customSettings, 1);
    EXPECT_EQ(current.sharpnessCustom, 1);
    EXPECT_EQ(current.colourCustom, 1);
}

TEST_F(SettingsFileCommands, AFailedPreparationKeepsTheStoredSettings) {
    std::string raw;
    ASSERT_NO_FATAL_FAILURE(placeCameraLibrary(raw));
    // A stored block of 2448 bytes of 0x5A to tell apart from anything the library would give.
    ParameterEntry* entry = settings->addEntry("RD0ADDA5.DLL");
    entry->blockSize = 2448;
    entry->allocateBlock();
    std::memset(entry->block.get(), 0x5A, 2448);
    // Bound and open, but its parameters did not load.
    RawDevelopContext& c = program.context();
    ASSERT_EQ(0, c.selectLibraryForFile(raw.c_str()));
    ASSERT_EQ(0, c.bindLibrary());
    // Parameters are not loaded, so storing must not overwrite the entry.
    ASSERT_EQ(0, c.selectColourSpace(3));
    app.storeLibraryParameters();
    ASSERT_EQ(entry->blockSize, 2448);
    EXPECT_EQ(std::vector<std::uint8_t>(entry->block.get(), entry->block.get() + 2448),
              std::vector<std::uint8_t>(2448, 0x5A));
}

TEST_F(SettingsFileCommands, ALoadDuringAConversionIsServedAfterTheRun) {
    // The fake reports progress and pauses, so a load can be requested mid-conversion.
    ASSERT_NO_FATAL_FAILURE(start("progress = 10 20 30\npause_at = 1\n"));
    queueRaw("A.QVR");
    ASSERT_TRUE(waitFor(0x4)) << std::hex << task.flags();
    program.context().currentParams().sharpnessIndex = 2;
    const std::string path = save("SAVED.UCP");
    ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);

    // The process id in the names keeps these events apart from those of any other test process
    // running at the same time.
    const std::string suffix = "." + std::to_string(GetCurrentProcessId());
    // Manual-reset and unsignalled, and created before the conversion starts.
    HANDLE paused = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.paused" + suffix).c_str());
    HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.resume" + suffix).c_str());
    model->convertCurrent();
    ASSERT_EQ(UiThreadCalls::wait(paused, kWaitLimit), WAIT_OBJECT_0);
    model->requestSettingsLoad(path.c_str());
    EXPECT_FALSE(program.context().interrupted()) << "the conversion goes on";
    // Resumed only after the request, so the load is pending for the rest of the run.
    SetEvent(resume);
    ASSERT_TRUE(waitFor(0x80)) << std::hex << task.flags();
    CloseHandle(paused);
    CloseHandle(resume);

    EXPECT_EQ(model->entryState(0), entry_state::kDone);
    EXPECT_TRUE(g_boxes.empty()) << "neither cancelled nor refused";
    EXPECT_FALSE(model->settingsLoadRequested()) << "loaded";
    const std::string log = program.log();
    const std::size_t converted = log.find("KVQvrBarracuda(");
    const std::size_t loaded = log.find("KVQvrHerayagara(");
    ASSERT_NE(converted, std::string::npos);
    ASSERT_NE(loaded, std::string::npos);
    // The conversion's call must come before the settings load's call in the fake's log.
    EXPECT_LT(converted, loaded);
    EXPECT_EQ(log.find("= -11"), std::string::npos) << log;
}

}  // namespace
}  // namespace converter::test
