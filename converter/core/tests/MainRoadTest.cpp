// One raw file's road through the converter, headless: the real queue worker
// and development worker, fakes of the views, a scratch program folder with
// RD0ADF36 and the client sample's files (its parameter file cut to the one
// set "sRGB EX/0/", so no output-format dialog), and the stand-in host viewer
// registered as the launcher.  The test's thread is the user-interface
// thread; each case has a watchdog of 60 s.
//
// The written files that outside tools check (tiffinfo, exiftool, djpeg,
// ImageMagick) are moved to testdata\main-road with a manifest, beside the
// library's own files of the same settings; check_main_road.sh reads them.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>


#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "AppPathsEntry.h"
#include "ApplLauncher.h"
#include "FileList.h"
#include "FileListText.h"
#include "FileQueueTask.h"
#include "LibraryCallLock.h"
#include "MainRoadLibrary.h"
#include "Parameter.h"
#include "QueueFixture.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"
#include "ScratchDir.h"
#include "StatusBar.h"
#include "WinLoader.h"
#include "WorkerFixture.h"

namespace converter::test {
namespace {

using testkit::filesIn;

constexpr DWORD kWaitLimit = 40000;
constexpr char kCheckFolder[] = "testdata\\main-road";
constexpr char kViewerName[] = "QvrMainRoadViewer.exe";

using Bytes = std::vector<std::uint8_t>;

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string programFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string p(path, n);
    return p.substr(0, p.find_last_of('\\'));
}

std::string fullPath(const std::string& relative) {
    char path[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(relative.c_str(), sizeof path, path, nullptr);
    return std::string(path, n);
}

// Message `id`'s text as its box shows it (after the icon digit and the title).
std::string boxText(int id) {
    char text[512] = {};
    loadMessageText(id, text, sizeof text);
    const std::string whole = text;
    const std::size_t title = whole.find('%');
    const std::size_t body = title == std::string::npos ? title : whole.find('%', title + 1);
    return body == std::string::npos ? whole : whole.substr(body + 1);
}

// ---- the library's own file for the camera's settings ----

template <class Fn>
Fn exportOf(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("RD0ADF36.DLL"), name)));
}

std::int16_t __cdecl silentProgress(std::int32_t) { return 0; }

// A development record with the camera's own settings, from the library's
// lists: the development size at `sizeIndex`, the default sensitization,
// gains 1 and no other choice, at the start of a zeroed block of the size
// the library announces.
Bytes cameraRecord(const void* block, std::size_t sizeIndex) {
    std::int32_t figures[4] = {};
    EXPECT_EQ(0, exportOf<KVQvrNejirinbouFn>("KVQvrNejirinbou")(block, figures));
    Bytes bytes(std::max<std::size_t>(sizeof(rawdev::DevelopRecord), static_cast<std::size_t>(std::max(figures[3], 0))));
    rawdev::DevelopRecord record{};
    std::int32_t count = 0;
    EXPECT_EQ(0, exportOf<KVQvrKuroyuriFn>("KVQvrKuroyuri")(block, &count));
    std::vector<rawdev::DevelopSize> sizes(static_cast<std::size_t>(std::max(count, 1)));
    EXPECT_EQ(0, exportOf<KVQvrKuroyuriHazeFn>("KVQvrKuroyuriHaze")(block, sizes.data()));
    record.size = sizes[std::min(sizeIndex, sizes.size() - 1)];
    count = 0;
    EXPECT_EQ(0, exportOf<KVQvrSabiFn>("KVQvrSabi")(block, &count));
    Bytes sensitizations(32 * static_cast<std::size_t>(std::max(count, 1)));
    std::uint16_t sensitization = 0;
    EXPECT_EQ(0, exportOf<KVQvrSabiHazeFn>("KVQvrSabiHaze")(block, sensitizations.data(), &sensitization));
    record.sensitizationIndex = sensitization;
    for (std::uint16_t& g : record.fineGains) g = 1;
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// Develops `raw` through the library's exports alone, with the parameter
// block the binding loaded, into `out`: 0 or the first failing result.
int writeLibrarysOwn(const void* block, const std::string& raw, std::size_t sizeIndex, std::uint32_t format,
                     const std::string& software, const std::string& out) {
    LibraryCallLock::Held calls;
    std::int32_t figures[4] = {};
    if (const int r = exportOf<KVQvrNejirinbouFn>("KVQvrNejirinbou")(block, figures)) return r;
    std::int32_t fileSize = 0;
    if (const int r = exportOf<KVQvrHanagoiFn>("KVQvrHanagoi")(raw.c_str(), &fileSize)) return r;
    QvrHandle handle{};
    handle.size = fileSize;
    if (const int r = exportOf<KVQvrKudagombeFn>("KVQvrKudagombe")(const_cast<char*>(raw.c_str()), &handle)) return r;
    QvrRawInfo rawInfo{};
    Bytes info(static_cast<std::size_t>(std::max(figures[2], 0)));
    std::int32_t sizes = 0;
    std::vector<rawdev::DevelopSize> developSizes;
    std::uint32_t bytes = 0;
    Bytes samples;
    int r = exportOf<KVQvrUmeiroFn>("KVQvrUmeiro")(&handle, &rawInfo);
    if (r == 0) r = exportOf<KVQvrGurukunFn>("KVQvrGurukun")(&handle, info.data());
    if (r == 0) r = exportOf<KVQvrKuroyuriFn>("KVQvrKuroyuri")(block, &sizes);
    if (r == 0 && sizes > 0) {
        developSizes.resize(static_cast<std::size_t>(sizes));
        r = exportOf<KVQvrKuroyuriHazeFn>("KVQvrKuroyuriHaze")(block, developSizes.data());
    }
    if (r == 0 && sizeIndex < developSizes.size())
        r = exportOf<KVQvrNichirindateFn>("KVQvrNichirindate")(block, developSizes[sizeIndex], &bytes);
    if (r == 0) {
        samples.resize(bytes);
        r = exportOf<KVQvrSasamuroFn>("KVQvrSasamuro")(&handle, block, info.data(), samples.data());
    }
    exportOf<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle);
    if (r != 0) return r;
    const Bytes record = cameraRecord(block, sizeIndex);
    rawdev::OutputDescriptor d{};
    d.path = out.c_str();
    std::strncpy(d.software, software.c_str(), sizeof d.software - 1);
    d.xDenominator = d.yDenominator = 1;
    d.xNumerator = d.yNumerator = 72;
    d.format = format;
    return exportOf<KVQvrBarracudaFn>("KVQvrBarracuda")(samples.data(), block, info.data(),
                                                      reinterpret_cast<const rawdev::DevelopRecord*>(record.data()),
                                                      &d, silentProgress);
}

// ---- the stand-in host viewer ----

// One line of a record ("key=value"), "(none)" when missing.
std::string field(const std::string& record, const std::string& key) {
    const std::string start = key + "=";
    std::size_t at = record.compare(0, start.size(), start) == 0 ? 0 : record.find("\n" + start);
    if (at == std::string::npos) return "(none)";
    if (at > 0) ++at;
    const std::size_t end = record.find("\r\n", at);
    return record.substr(at + start.size(), end == std::string::npos ? end : end - at - start.size());
}

// The stand-in registered under App Paths and, unless `asViewer`, as the
// application's launcher for the object's life; `asViewer` registers it as
// the host viewer instead, for the application to find when a list arrives.
// Its records go to a folder of their own, and every viewer it recorded is
// ended by its process id at the end.
class StandInViewer {
public:
    explicit StandInViewer(ApplicationVexlor& app, bool asViewer = false)
        : app_(app), entry_(asViewer ? "PelloraViewer.EXE" : kViewerName, programFolder() + "\\qvrhoststandin.exe") {
        ole_ = SUCCEEDED(OleInitialize(nullptr));
        if (!framework::WinLoader::current()) new framework::WinLoader(GetModuleHandleA(nullptr));
        SetEnvironmentVariableA("QVR_HOST_RECORD", records_.path().c_str());
        if (asViewer) return;
        launcher_ = framework::Ref<framework::ApplLauncher>(framework::findAppPath(kViewerName));
        if (launcher_) app_.registerEntity(launcher_.get(), framework::ApplLauncher::self);
    }
    ~StandInViewer() {
        for (DWORD pid : started_) {
            if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
                TerminateProcess(p, 1);
                WaitForSingleObject(p, 10000);
                CloseHandle(p);
            }
        }
        // Ours, or the one the application made from a list.
        if (framework::Object* registered = app_.findEntity(framework::ApplLauncher::self)) {
            app_.unregisterEntity(registered);
            framework::releaseObject(registered);  // the registry's reference
        }
        launcher_.release();
        SetEnvironmentVariableA("QVR_HOST_RECORD", nullptr);
        if (ole_) OleUninitialize();
    }
    bool registered() const { return launcher_.get() != nullptr; }

    // Record n once it is complete (its "show=" line), "" after the limit.
    std::string record(int n) {
        const std::string path = records_.file("call-" + std::to_string(n) + ".txt");
        const HANDLE change = FindFirstChangeNotificationA(
            records_.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
        const DWORD deadline = GetTickCount() + kWaitLimit;
        std::string text = readWhole(path);
        while (text.find("show=") == std::string::npos && change != INVALID_HANDLE_VALUE) {
            const LONG left = static_cast<LONG>(deadline - GetTickCount());
            if (left <= 0) break;
            WaitForSingleObject(change, static_cast<DWORD>(left));
            FindNextChangeNotification(change);
            text = readWhole(path);
        }
        if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
        if (text.find("show=") == std::string::npos) return "";
        const std::string pid = field(text, "pid");
        if (pid != "(none)") started_.push_back(static_cast<DWORD>(std::stoul(pid)));
        return text;
    }
    // The copy the stand-in made of the list it was started with.
    std::string list(int n) const { return readWhole(records_.file("list-" + std::to_string(n) + ".xml")); }
    bool called(int n) const { return exists(records_.file("call-" + std::to_string(n) + ".txt")); }

private:
    ApplicationVexlor& app_;
    AppPathsEntry entry_;
    bool ole_ = false;
    testkit::ScratchDir records_;
    framework::Ref<framework::ApplLauncher> launcher_;
    std::vector<DWORD> started_;
};

// ---- the views ----

// The preview pane hands the queue worker's request to the development
// worker, as the pane does, and marks when it has shown an image.
class ImagePane : public workertest::FakePane {
public:
    ImagePane(workertest::CallLog& log, ThreadPreview& worker) : FakePane(log, worker), worker_(worker) {}
    void requestUpdate(DevelopParams* snapshot, bool keep) override {
        FakePane::requestUpdate(snapshot, keep);
        snapshot->paneRect = {0, 0, 300, 200};
        worker_.requestPreview(snapshot);
    }
    void update() override {
        FakePane::update();
        if (hasImage()) shown.set();
    }
    workertest::Event shown{true};

private:
    ThreadPreview& worker_;
};

// The status bar: marks the first conversion progress text.
class ProgressBar : public toolkit::StatusBar {
public:
    void setText(const char* text) override {
        if (text && std::strncmp(text, "Converting", 10) == 0) converting.set();
    }
    void setSubText(const char*) override {}
    void setProgress(int) override {}
    workertest::Event converting{true};
};


class MainRoad : public ::testing::Test {
public:
    void TestBody() override {}

    MainRoad() : list(log), folderView(log), histogram(log), previewView(log), pane(calls, worker), temp(calls), white(calls) {
        UiThreadCalls::install();
        model = new ModelVexlor;
        app.setModel(model);
        app.registerEntity(settings.get(), Parameter::self);
        model->fileControl(1493, choice.control());
        choice.select(0);
        ModelVexlor::Views views;
        views.list = &list;
        views.folder = &folderView;
        views.destinationFolder = &destination;
        views.histogram = &histogram;
        views.preview = &previewView;
        views.previewPart = &pane;
        views.temperature = &temp;
        views.white = &white;
        model->attachViews(views);
        model->setStatusBar(&bar);
        model->setQueueWorker(&task);
        worker.setDevelopment(&program.context());

        mainWindow = createCloseCountingWindow();
        model->setMainWindow(mainWindow);
    }
    ~MainRoad() override {
        // The program's shut-down: every bit cleared, the workers stopped.
        task.setFlags(0, ~0u);
        task.stop();
        worker.stop();
        UiThreadCalls::runPending();
        model->setMainWindow(nullptr);
        DestroyWindow(mainWindow);
        model->setStatusBar(nullptr);
        model->attachViews(ModelVexlor::Views());
        model->setQueueWorker(nullptr);
        app.unregisterEntity(settings.get());
        framework::releaseObject(settings.get());  // the registry's reference
        UiThreadCalls::uninstall();
    }

    // RD0ADF36 with the client sample's language file and its parameter
    // file cut to sRGB EX, and the sample's raw file in the source folder.
    bool placeLibrary() {
        return placeMainRoadLibrary(program.dir().path()) && placeMainRoadRawFile(files.path()) == raw();
    }
    // The fake under the fake camera's name with `script`, and a raw file of
    // that camera; the preview is the scripted development's.
    bool placeFake(const std::string& script) {
        worker.setDevelopment(&scripted);
        files.write("SAMPLE.QVR", testkit::QvrBuilder::fromDescription(
                                      std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") + kFakeCamera + "\n")
                                      .bytes());
        return program.placeFake("entries = sRGB EX/0/;\n" + script);
    }
    std::string raw() const { return files.file("SAMPLE.QVR"); }
    void start() {
        worker.startWorker();
        task.createEvents();
    }
    void queue(const std::string& path, int rotation = -1) {
        framework::Ref<framework::File> f(framework::WinFile::create(path.c_str()));
        model->queueFile(f.get(), rotation);
        UiThreadCalls::runPending();
    }
    // Runs the workers' calls until the worker is between passes with
    // exactly `flags`: false when it ends or the limit passes first.
    bool waitFor(unsigned flags) { return workertest::waitForFlags(task, flags); }
    // Ready, with the current entry's preview shown in the pane.
    bool readyWithImage() {
        ResetEvent(pane.shown.get());
        if (!waitFor(queue_flag::kReady)) return false;
        return UiThreadCalls::wait(pane.shown.get(), kWaitLimit) == WAIT_OBJECT_0;
    }
    // Converts the one queued file once its preview is shown: the run ends
    // with it done.
    void convertTheQueuedFile() {
        ASSERT_TRUE(readyWithImage()) << std::hex << task.flags();
        model->convertCurrent();
        ASSERT_TRUE(waitFor(queue_flag::kRunFinished)) << std::hex << task.flags();
        EXPECT_EQ(states(), (std::vector<int>{entry_state::kDone}));
    }
    std::vector<int> states() const {
        std::vector<int> s;
        for (int i = 0; i < model->entryCount(); ++i) s.push_back(model->entryState(i));
        return s;
    }
    // The output format the user chose, in the binding's block and in the
    // development worker's request.
    void chooseFormat(std::uint32_t format) {
        {
            ThreadPreview::Locked hold(worker);
            DevelopParams& current = program.context().currentParams();
            current.outputFormat = format;
            current.outputFileKind = static_cast<std::uint16_t>(format::fileKindOf(format));
        }
        DevelopParams* snapshot = worker.readSnapshot();
        ASSERT_NE(snapshot, nullptr);
        snapshot->outputFormat = format;
        snapshot->outputFileKind = static_cast<std::uint16_t>(format::fileKindOf(format));
        worker.requestPreview(snapshot);
    }
    // The source folder holds the raw file and `more`, nothing else.
    void expectSourceFolderHolds(std::vector<std::string> more = {}) {
        more.push_back("SAMPLE.QVR");
        std::sort(more.begin(), more.end());
        EXPECT_EQ(filesIn(files.path()), more);
    }
    // Every message box shown, as its text.
    std::vector<std::string> shown() const { return boxes.shown(); }

    workertest::Watchdog watchdog{60};
    MessageBoxes boxes;
    ApplicationVexlor app;
    ProgramFolder program;
    workertest::FakeDevelopment scripted;
    ThreadPreview worker;
    FileQueueTask task;
    ViewLog log;
    workertest::CallLog calls;
    FakeList list;
    FakeFolderView folderView;
    FakeDestination destination;
    FakeHistogram histogram;
    FakePreviewView previewView;
    ImagePane pane;
    workertest::FakeTemp temp;
    workertest::FakeWhite white;
    ProgressBar bar;
    ChoiceList choice;
    framework::Ref<Parameter> settings{new Parameter("Software\\QVRTests\\MainRoad\\")};
    testkit::ScratchDir files;  // the raw file's folder, also the output folder
    ModelVexlor* model = nullptr;
    HWND mainWindow = nullptr;
};

// Moves `from` into the check folder as `name`.
bool moveToCheck(const std::string& from, const std::string& name) {
    const std::string to = fullPath(kCheckFolder) + "\\" + name;
    DeleteFileA(to.c_str());
    return MoveFileA(from.c_str(), to.c_str()) != 0;
}

TEST_F(MainRoad, AQueuedFileIsWrittenAsTheLibraryWritesItAndShownInTheViewer) {
    CreateDirectoryA(kCheckFolder, nullptr);
    const std::string check = fullPath(kCheckFolder);
    for (const std::string& name : filesIn(check)) DeleteFileA((check + "\\" + name).c_str());
    ASSERT_TRUE(placeLibrary());
    StandInViewer viewer(app);
    ASSERT_TRUE(viewer.registered());
    start();
    const std::string software = boxText(kSoftwareText);
    ASSERT_EQ(software, "QUORIVAN DARVENTO EX Ver.3.0");
    std::string manifest = "expect IFD0:Software " + software + "\n" + readWhole(std::string(kClientSample) + "expect.txt");

    struct Case {
        std::uint32_t format;
        const char* output;
        const char* reference;
        const char* manifest;  // the checks of the output
    } const cases[] = {
        {format::kTiff16WithProfile, "SAMPLE_1.TIF", "REFERENCE.TIF", "tiff16 SAMPLE_1.TIF srgb.icc\n"},
        {format::kJpegFine, "SAMPLE_1.JPG", "REFERENCE.JPG", "jpeg SAMPLE_1.JPG FINE srgb -\n"},
    };
    int call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Queued (again after the finished run), ready with its preview.
        queue(raw());
        ASSERT_TRUE(readyWithImage()) << std::hex << task.flags();
        EXPECT_EQ(states(), (std::vector<int>{entry_state::kCurrent}));
        if (c.format != program.context().currentParams().outputFormat) chooseFormat(c.format);
        EXPECT_EQ(program.context().currentParams().outputFormat, c.format);

        model->convertCurrent();
        ASSERT_TRUE(waitFor(queue_flag::kRunFinished)) << std::hex << task.flags();
        EXPECT_EQ(states(), (std::vector<int>{entry_state::kDone}));
        EXPECT_TRUE(shown().empty()) << shown().front();
        UiThreadCalls::runPending();
        EXPECT_EQ(model->statusText(), kStatusCompleted);
        const std::string output = files.file(c.output);
        EXPECT_EQ(model->lastOutputName(), output);
        expectSourceFolderHolds({c.output});

        // The viewer is shown the output's folder.
        const std::string record = viewer.record(++call);
        ASSERT_FALSE(record.empty()) << "the viewer was not started";
        EXPECT_EQ(field(record, "argc"), "1");
        EXPECT_EQ(lstrcmpiA(field(record, "arg1").c_str(), files.path().c_str()), 0) << field(record, "arg1");

        // The library's own file of the same raw file, size and format word.
        const DevelopParams& used = program.context().currentParams();
        ASSERT_EQ(0, writeLibrarysOwn(program.context().parameterBlock(), raw(), used.outputSizeIndex, used.outputFormat,
                                      software, check + "\\" + c.reference));
        ASSERT_TRUE(moveToCheck(output, c.output));
        manifest += c.manifest;
        expectSourceFolderHolds();
    }
    std::ofstream(check + "\\manifest.txt", std::ios::binary) << manifest;
}

TEST_F(MainRoad, AFileFromTheViewersListIsHandedBackInANewList) {
    ASSERT_TRUE(placeLibrary());
    StandInViewer viewer(app);
    ASSERT_TRUE(viewer.registered());
    start();
    // The viewer's list: its own program, the raw file turned once.
    testkit::ScratchDir listFolder;
    const std::string listText = std::string(testkit::kFileListHead) +
                                 "<filelist>\r\n<guid>{0A1B2C3D-0000-4000-8000-00AA00BB00CC}</guid>\r\n<mypath>" +
                                 programFolder() + "\\qvrhoststandin.exe</mypath>\r\n<lang>1</lang>\r\n"
                                 "<color match=\"1\">sRGB</color>\r\n<regid>7</regid>\r\n<filename rot=\"1\">\r\n" +
                                 raw() + "\r\n</filename>\r\n</filelist>\r\n";
    const std::string listPath = listFolder.write("LIST.XML", Bytes(listText.begin(), listText.end()));
    framework::Ref<framework::File> listFile(framework::WinFile::create(listPath.c_str()));
    model->lockFileList();
    const int loaded = model->fileList().load(listFile.get());
    const int entries = model->fileList().entryCount();
    const FileList::Entry entry = entries > 0 ? model->fileList().entryAt(0) : FileList::Entry{};
    model->unlockFileList();
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(entries, 1);
    ASSERT_EQ(entry.rotation, 1);
    model->setHostListMode(true);
    model->queueFile(entry.file.get(), entry.rotation);
    UiThreadCalls::runPending();
    ASSERT_NO_FATAL_FAILURE(convertTheQueuedFile());

    const std::string record = viewer.record(1);
    ASSERT_FALSE(record.empty()) << "the viewer was not started";
    const std::string answerPath = field(record, "arg1");
    const std::string answer = viewer.list(1);
    const std::string output = files.file("SAMPLE_1.TIF");
    EXPECT_NE(answer.find("<guid update=\"1\">"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<mypath>" + programFolder() + "\\converter_main_road_tests.exe</mypath>"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("<filename rot=\"1\" current=\"1\">\r\n" + output + "\r\n</filename>\r\n</filelist>"),
              std::string::npos)
        << answer;
    EXPECT_EQ(answer.find(raw()), std::string::npos) << "the list's own file is cut";

    // The viewer deletes the list it was handed; the converter left no
    // temporary name of it and no output but the new file.
    ASSERT_GT(answerPath.size(), 4u);
    EXPECT_EQ(lstrcmpiA(answerPath.substr(answerPath.size() - 4).c_str(), ".XML"), 0) << answerPath;
    EXPECT_TRUE(DeleteFileA(answerPath.c_str()));
    EXPECT_FALSE(exists(answerPath.substr(0, answerPath.size() - 4) + ".tmp"));
    expectSourceFolderHolds({"SAMPLE_1.TIF"});
    DeleteFileA(output.c_str());
}

// A list the viewer still holds open without delete sharing is read, queued
// and answered, and stays where it is; another program's XML file beside it
// names no viewer and stays too.
TEST_F(MainRoad, AViewersListThatCannotBeDeletedStillGetsItsResults) {
    ASSERT_TRUE(placeLibrary());
    StandInViewer viewer(app, true);
    start();
    const std::string viewerPath = programFolder() + "\\qvrhoststandin.exe";
    testkit::ScratchDir listFolder;
    auto opened = [&](const std::string& path) {
        framework::Ref<framework::File> file(framework::WinFile::create(path.c_str()));
        try {
            return app.openDocument(file.get());
        } catch (int code) {
            return code;
        }
    };
    const std::string foreignText = "<?xml version=\"1.0\"?>\r\n<catalog>\r\n<mypath>" + viewerPath +
                                    "</mypath>\r\n<filename>\r\n" + raw() + "\r\n</filename>\r\n</catalog>\r\n";
    const std::string foreign = listFolder.write("CATALOG.XML", Bytes(foreignText.begin(), foreignText.end()));
    EXPECT_EQ(opened(foreign), 1);
    EXPECT_TRUE(exists(foreign));
    EXPECT_EQ(app.findEntity(framework::ApplLauncher::self), nullptr);
    EXPECT_EQ(model->entryCount(), 0);

    const std::string listText = std::string(testkit::kFileListHead) +
                                 "<filelist>\r\n<guid>{0A1B2C3D-0000-4000-8000-00AA00BB00CD}</guid>\r\n<mypath>" +
                                 viewerPath + "</mypath>\r\n<filename rot=\"0\">\r\n" + raw() +
                                 "\r\n</filename>\r\n</filelist>\r\n";
    const std::string listPath = listFolder.write("LIST.XML", Bytes(listText.begin(), listText.end()));
    const HANDLE held =
        CreateFileA(listPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(opened(listPath), 1) << "the list is still there: no -6001";
    EXPECT_TRUE(exists(listPath));
    EXPECT_TRUE(model->hostListMode());
    EXPECT_NE(app.findEntity(framework::ApplLauncher::self), nullptr);
    UiThreadCalls::runPending();
    ASSERT_EQ(model->entryCount(), 1);
    ASSERT_NO_FATAL_FAILURE(convertTheQueuedFile());
    const std::string record = viewer.record(1);
    ASSERT_FALSE(record.empty()) << "the viewer was not started";
    const std::string output = files.file("SAMPLE_1.TIF");
    EXPECT_NE(viewer.list(1).find("<filename rot=\"0\" current=\"1\">\r\n" + output + "\r\n</filename>"),
              std::string::npos)
        << viewer.list(1);
    CloseHandle(held);
    EXPECT_TRUE(exists(listPath));
    EXPECT_TRUE(exists(foreign));
    DeleteFileA(field(record, "arg1").c_str());
    DeleteFileA(output.c_str());
}

TEST_F(MainRoad, ACancelledConversionLeavesNothingAndTheEntryCurrent) {
    ASSERT_TRUE(placeLibrary());
    StandInViewer viewer(app);
    ASSERT_TRUE(viewer.registered());
    start();
    queue(raw());
    ASSERT_TRUE(readyWithImage()) << std::hex << task.flags();
    {
        // The library is not called while the test holds its lock: the
        // second "Convert", sent once the first progress text has arrived,
        // reaches the conversion before the library writes.
        LibraryCallLock::Held calls;
        model->convertCurrent();
        ASSERT_EQ(UiThreadCalls::wait(bar.converting.get(), kWaitLimit), WAIT_OBJECT_0);
        model->convertCurrent();
    }
    ASSERT_TRUE(waitFor(queue_flag::kReady)) << std::hex << task.flags();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find(boxText(kMsgCanceled)), std::string::npos) << shown()[0];
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kCurrent}));
    EXPECT_EQ(task.heldEntry().get(), model->entryAt(0));
    EXPECT_FALSE(program.context().interrupted());
    expectSourceFolderHolds();
    EXPECT_FALSE(viewer.called(1));

    // Converting again writes the file.
    model->convertCurrent();
    ASSERT_TRUE(waitFor(queue_flag::kRunFinished)) << std::hex << task.flags();
    EXPECT_EQ(states(), (std::vector<int>{entry_state::kDone}));
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_FALSE(viewer.record(1).empty()) << "the viewer was not started";
    expectSourceFolderHolds({"SAMPLE_1.TIF"});
    DeleteFileA(files.file("SAMPLE_1.TIF").c_str());
}

TEST(MainRoadFailures, LibraryFailuresShowTheirMessageAndAFatalOneClosesTheProgram) {
    const struct {
        int result;
        int message;
        bool fatal;
        const char* text;  // the box's text when it names the file
    } cases[] = {
        {-9, kMsgDiskFull, false, nullptr},
        {-10, kMsgSettingFileCorrupted, false, nullptr},
        {-2, kMsgInsufficientMemory, true, nullptr},
        // Results about this file alone: the run goes on.  A write that
        // failed where the destination takes a new file again was the raw
        // file's read.
        {-15, kMsgUnsupportedFile, false, "SAMPLE.QVR is an unsupported CCD-RAW file."},
        {-14, kMsgFileOfOtherCamera, false, "SAMPLE.QVR is a CCD-RAW file shot by another type of camera."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        MainRoad bench;
        ASSERT_TRUE(bench.placeFake("Barracuda = " + std::to_string(c.result) + "\n"));
        StandInViewer viewer(bench.app);
        bench.start();
        bench.queue(bench.raw());
        ASSERT_TRUE(bench.readyWithImage()) << std::hex << bench.task.flags();
        bench.model->convertCurrent();
        if (c.fatal) {
            ASSERT_EQ(UiThreadCalls::wait(bench.task.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
            ASSERT_EQ(UiThreadCalls::wait(bench.worker.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
            EXPECT_EQ(closesAfterDispatch(bench.mainWindow), 1);
        } else {
            ASSERT_TRUE(bench.waitFor(queue_flag::kRunFinished)) << std::hex << bench.task.flags();
            EXPECT_EQ(closesSent().load(), 0);
        }
        EXPECT_EQ(bench.states(), (std::vector<int>{entry_state::kFailed}));
        const std::vector<std::string> shown = bench.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.text ? c.text : boxText(c.message).c_str()), std::string::npos) << shown[0];
        EXPECT_NE(bench.program.log().find("Barracuda(set,\"" + bench.files.file("SAMPLE_1.TIF") + "\""),
                  std::string::npos)
            << bench.program.log();
        bench.expectSourceFolderHolds();
        EXPECT_FALSE(viewer.called(1));
    }
}

// The file-creation seam: the first probe of the destination (before the
// library) goes to the system, every later one is refused with
// `g_refusal`.
std::atomic<DWORD> g_refusal{0};
std::atomic<int> g_probes{0};
std::atomic<ModelVexlor::FileCreateCall> g_systemCreate{nullptr};
HANDLE refusedAfterTheFirstProbe(const char* path, DWORD* error) {
    if (g_probes.fetch_add(1) == 0) return g_systemCreate.load()(path, error);
    *error = g_refusal.load();
    return INVALID_HANDLE_VALUE;
}

TEST(MainRoadFailures, AShortWriteWhoseDestinationThenRefusesShowsTheDestinationsMessage) {
    // The library's short write is tested against the destination once
    // more: what the destination says now is the message, and the run goes
    // on with the next file.
    const struct {
        DWORD error;
        bool all;  // "Convert all", else "Convert"
        int message;
    } cases[] = {
        {ERROR_DISK_FULL, false, kMsgDiskFull},
        {ERROR_ACCESS_DENIED, true, kMsgWriteProtectedStop},
        {ERROR_WRITE_PROTECT, false, kMsgWriteProtectedSkip},
        {ERROR_PATH_NOT_FOUND, false, kMsgNoOutputName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        MainRoad bench;
        ASSERT_TRUE(bench.placeFake("Barracuda = -15\n"));
        StandInViewer viewer(bench.app);
        bench.start();
        bench.queue(bench.raw());
        ASSERT_TRUE(bench.readyWithImage()) << std::hex << bench.task.flags();
        g_refusal.store(c.error);
        g_probes.store(0);
        g_systemCreate.store(ModelVexlor::setFileCreateCall(refusedAfterTheFirstProbe));
        if (c.all) {
            bench.model->convertAll();
        } else {
            bench.model->convertCurrent();
        }
        const bool finished = bench.waitFor(queue_flag::kRunFinished);
        ModelVexlor::setFileCreateCall(g_systemCreate.load());
        ASSERT_TRUE(finished) << std::hex << bench.task.flags();
        EXPECT_EQ(2, g_probes.load()) << "before the library and after its answer";
        EXPECT_EQ(closesSent().load(), 0);
        EXPECT_EQ(bench.states(), (std::vector<int>{entry_state::kFailed}));
        const std::vector<std::string> shown = bench.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(boxText(c.message)), std::string::npos) << shown[0];
        EXPECT_EQ(1, occurrences(bench.program.log(), "Barracuda(")) << bench.program.log();
        bench.expectSourceFolderHolds();
        EXPECT_FALSE(viewer.called(1));
    }
}

TEST(MainRoadFailures, AWorkersMessageIsShownOnTheUserInterfaceThreadOnceTheLibraryIsFree) {
    // Each failure is met by a worker inside a library call; its box must
    // wait until the worker has let go of the library, and come up on the
    // user-interface thread.
    enum class Road { kQueueWorker, kCheck, kPreview };
    const char fatal[] = "This program will be terminated.";
    const struct {
        const char* what;
        const char* script;
        Road road;
        const char* message;  // a part of the box's text
    } cases[] = {
        {"the library's parameters fail to load", "Mandarin = -5\n", Road::kQueueWorker, fatal},
        {"an option list's count fails", "Koban = -1\n", Road::kQueueWorker, fatal},
        {"the check refuses the file", "Kudagombe = -7\n", Road::kCheck, "SAMPLE.QVR is an unsupported CCD-RAW file."},
        {"the preview's development fails", "Hammerhead = -8\n", Road::kPreview, fatal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainRoad bench;
        ASSERT_TRUE(bench.placeFake(c.script));
        // The binding develops the preview itself, through the library.
        bench.worker.setDevelopment(&bench.program.context());
        bench.start();
        bench.queue(bench.raw());
        switch (c.road) {
        case Road::kQueueWorker:
            ASSERT_EQ(UiThreadCalls::wait(bench.task.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
            break;
        case Road::kCheck:
            ASSERT_TRUE(bench.waitFor(queue_flag::kRunFinished)) << std::hex << bench.task.flags();
            EXPECT_EQ(bench.states(), (std::vector<int>{entry_state::kFailed}));
            break;
        case Road::kPreview:
            ASSERT_EQ(UiThreadCalls::wait(bench.worker.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
            EXPECT_EQ(closesAfterDispatch(bench.mainWindow), 1);
            break;
        }
        const std::vector<MessageBoxes::Box> boxes = bench.boxes.boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].text.find(c.message), std::string::npos) << boxes[0].text;
        for (const MessageBoxes::Box& box : boxes) {
            EXPECT_EQ(box.thread, bench.boxes.uiThread()) << box.text;
            EXPECT_TRUE(box.lockFree) << box.text;
        }
    }
}

}  // namespace
}  // namespace converter::test
