// The light conversion of a queued file: its numbered output names in a
// scratch folder, the descriptor the library is handed, the answers to the
// library's results, the entry's own library at conversion time, and the
// queue worker's run pass, on the queue's bench with the fake development
// library (its calls logged) and the message boxes recorded.  Tables whose
// rows each need a fresh bench (a new library, workers that end) make one
// per row.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileQueueTask.h"
#include "LibraryCallLock.h"
#include "LightConversion.h"
#include "LightFixture.h"
#include "Parameter.h"
#include "PreparationMessages.h"
#include "QueueFixture.h"
#include "QvrBuilder.h"
#include "RegistryRoot.h"

namespace light::test {
namespace {

using namespace converter;
using converter::test::kFakeCamera;
using converter::test::closesAfterDispatch;
using converter::test::closesSent;
using converter::test::createCloseCountingWindow;
using converter::test::occurrences;
using converter::test::RegistryRoot;

// Written ahead of every script, so the fake always offers the sRGB parameter set.
constexpr char kSrgbEntry[] = "entries = sRGB IEC61966-2.1/0/\n";
// The limit handed to each wait on a worker or the fake's events.
constexpr DWORD kWaitLimit = 20000;

// threw is true when convertQueuedFile left by throwing its int16 code instead of returning it.
struct Outcome {
    bool threw = false;
    int code = 0;
};

// The file-search seam: every name taken (with the patterns counted), or
// none.
std::atomic<int> g_searches{0};
// Reports every candidate name as taken and counts the searches, so naming runs through its whole
// range.
bool everyNameTaken(const char*) {
    g_searches.fetch_add(1);
    return true;
}
bool noNameTaken(const char*) { return false; }

class SearchSeam {
public:
    // Installs the search call and restores the previous one on destruction, so the seam lasts
    // only for its scope.
    explicit SearchSeam(ModelVexlor::FileMatchCall call) : previous_(ModelVexlor::setFileMatchCall(call)) {}
    ~SearchSeam() { ModelVexlor::setFileMatchCall(previous_); }

private:
    ModelVexlor::FileMatchCall previous_;
};

// The file-creation seam: the destination is write-protected.
HANDLE writeProtected(const char*, DWORD* error) {
    *error = ERROR_WRITE_PROTECT;
    return INVALID_HANDLE_VALUE;
}


// An empty TestBody makes this fixture constructible inside plain TESTs, so tables can build a
// fresh bench for each row.
class Bench : public converter::test::QueueTest {
public:
    void TestBody() override {}

    Bench() {
        // Settings are registered before the views attach.
        app.registerEntity(settings.get(), Parameter::self);
        attachViews();
    }
    ~Bench() override {
        // The queue worker is shut down first, while the settings and main window it may use still
        // exist.
        shutDown(task);
        unregisterSettings(settings.get());
        if (mainWindow) {
            // The model lets go of the window before it is destroyed.
            model->setMainWindow(nullptr);
            DestroyWindow(mainWindow);
        }
    }

    // A raw file of `camera` in the scratch folder, queued.
    toolkit::Medium* queueRaw(const std::string& name, const char* camera = kFakeCamera) {
        // The camera field decides which library the file selects (see libraryName).
        const std::string description = std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") + camera + "\n";
        const std::string path = files.write(name, testkit::QvrBuilder::fromDescription(description).bytes());
        framework::Ref<framework::File> raw(framework::WinFile::create(path.c_str()));
        model->queueFile(raw.get(), -1);
        // Pending UI-thread work is run so the queued entry exists before it is taken as the last
        // one.
        UiThreadCalls::runPending();
        return model->entryAt(model->entryCount() - 1);
    }
    // The fake as the library of `camera`'s files, with `script` (after the
    // sRGB parameter set).
    void placeFake(const std::string& script, const char* camera = kFakeCamera,
                   const std::string& variant = "FakeDevLibraryLight") {
        // The stem is the library name minus its last four characters, a four-character extension;
        // the script and the log take that stem.
        const std::string name = libraryName(camera);
        const std::string stem = name.substr(0, name.size() - 4);
        // Unloaded first so the library file can be replaced under the same name.
        program.context().unloadLibrary();
        std::ofstream(program.dir().file(stem + ".script"), std::ios::binary) << kSrgbEntry << script;
        // The old log is removed so logOf sees only the calls made after this placement.
        DeleteFileA(program.dir().file(stem + ".log").c_str());
        ASSERT_TRUE(program.place("standins\\" + variant + ".DLL", name));
    }
    // The library name a file of `camera` selects.
    std::string libraryName(const char* camera) {
        const std::string description = std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") + camera + "\n";
        // The probe goes into the separate folder other, away from the folder whose files the
        // output naming checks.
        const std::string probe = other.write("PROBE.QVR", testkit::QvrBuilder::fromDescription(description).bytes());
        const char* name = program.context().libraryNameForFile(probe.c_str());
        // Empty when no library is known for the camera.
        return name ? name : "";
    }
    std::string logOf(const char* camera) {
        const std::string name = libraryName(camera);
        return converter::test::readWhole(program.dir().file(name.substr(0, name.size() - 4) + ".log"));
    }
    // What the queue worker's check leaves: the entry's library prepared,
    // its file open, the entry current and the output folder its folder.
    void check(toolkit::Medium* entry) {
        // The steps the queue worker's check takes, in its order: library, file, state, then
        // output folder.
        ASSERT_EQ(0, app.prepareLibraryWithoutDialog(entry->file()));
        ASSERT_EQ(0, program.context().openFile(pathOf(entry->file())));
        entry->setState(entry_state::kCurrent);
        ASSERT_EQ(0, model->setOutputFolderFromEntry(entry));
    }
    // One conversion on this thread.
    Outcome convert(toolkit::Medium* entry) {
        Outcome o;
        try {
            // Results come back two ways: as a returned code or as a thrown int16, and Outcome
            // records which.
            o.code = model->convertQueuedFile(entry);
        } catch (std::int16_t code) {
            o.threw = true;
            o.code = code;
        }
        // Runs pending UI-thread work so that boxes and state changes are recorded before the
        // checks.
        UiThreadCalls::runPending();
        return o;
    }
    // The output path the entry was given.
    std::string outputOf(toolkit::Medium* entry) {
        const char* path = pathOf(entry->sourceObject());
        return path ? path : "";
    }
    // The queue worker and the development worker, started on `entry` with
    // the convert command (`beforeQueueWorker` run once the development
    // worker runs and before the queue worker starts); fatal results close
    // `mainWindow`.
    void runConversion(toolkit::Medium* entry, void (*beforeQueueWorker)(ModelVexlor&) = nullptr) {
        // The window and worker are set up and the entry held before the development worker
        // starts, and createEvents is called last, after the hook.
        mainWindow = createCloseCountingWindow();
        model->setMainWindow(mainWindow);
        model->setQueueWorker(&task);
        task.holdEntry(entry);
        task.setFlags(queue_flag::kConvertCurrent, ~0u);
        worker.startWorker();
        if (beforeQueueWorker) beforeQueueWorker(*model);
        task.createEvents();
    }
    bool waitFor(unsigned flags) { return workertest::waitForFlags(task, flags); }
    std::vector<std::string> shown() const { return boxes.shown(); }

    // Declared first, so the light edition is in force for the whole bench and ends last.
    LightEditionScope light;
    RegistryRoot registry;
    framework::Ref<Parameter> settings{new Parameter(registry.programKey())};
    FileQueueTask task;
    testkit::ScratchDir other;
    HWND mainWindow = nullptr;
};

class LightConversion : public Bench {};

TEST_F(LightConversion, OutputNamesTakeTheFirstNumberNoFileOfAnyExtensionHolds) {
    const std::string source = files.file("A.QVR");
    char out[MAX_PATH];
    // The first free number is 1; the path goes to out and the bare name to lastOutputName.
    EXPECT_EQ(0, makeTifName(*model, out, sizeof out, source.c_str()));
    EXPECT_EQ(files.file("A_1.TIF"), out);
    EXPECT_EQ("A_1.TIF", model->lastOutputName());

    // Any extension takes the number; the name itself is never written.
    files.write("A_1.JPG", std::vector<std::uint8_t>{1});
    EXPECT_EQ(0, makeTifName(*model, out, sizeof out, source.c_str()));
    EXPECT_EQ(files.file("A_2.TIF"), out);
    files.write("A_2.TIF", std::vector<std::uint8_t>{1});
    EXPECT_EQ(0, makeTifName(*model, out, sizeof out, source.c_str()));
    EXPECT_EQ(files.file("A_3.TIF"), out);
    EXPECT_EQ(GetFileAttributesA(out), INVALID_FILE_ATTRIBUTES);

    // Only the last extension goes.
    EXPECT_EQ(0, makeTifName(*model, out, sizeof out, files.file("B.C.QVR").c_str()));
    EXPECT_EQ(files.file("B.C_1.TIF"), out);
}

TEST_F(LightConversion, NoFreeOrFittingNameGives1525AndWritesNothingPastThePath) {
    char out[MAX_PATH];
    {
        SearchSeam taken(everyNameTaken);
        g_searches.store(0);
        // One search per number from 1 to 9999, then 1525 with out emptied; A_9999.TIF is the last
        // name tried.
        EXPECT_EQ(1525, makeTifName(*model, out, sizeof out, files.file("A.QVR").c_str()));
        EXPECT_EQ(9999, g_searches.load());
        EXPECT_STREQ("", out);
        EXPECT_EQ("A_9999.TIF", model->lastOutputName());
    }

    // A folder too long for any name.
    const std::string deep = files.file(std::string(MAX_PATH - 12, 'D')) + "\\A.QVR";
    // Filled with 'x' so that emptying it on failure can be seen.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(1525, makeTifName(*model, out, sizeof out, deep.c_str()));
    EXPECT_STREQ("", out);

    // The buffer's end is kept to exactly: "A_1.TIF" needs 8 bytes.
    SearchSeam free(noNameTaken);
    const struct {
        std::size_t capacity;
        int code;
        const char* name;
    } rows[] = {{7, 1525, ""}, {8, 0, "A_1.TIF"}};
    for (const auto& row : rows) {
        char small[16];
        std::memset(small, 'x', sizeof small);
        EXPECT_EQ(row.code, makeTifName(*model, small, row.capacity, "A.QVR")) << row.capacity;
        EXPECT_STREQ(row.name, small);
        for (std::size_t i = row.capacity; i < sizeof small; ++i) EXPECT_EQ('x', small[i]) << "byte " << i;
    }
}

TEST_F(LightConversion, TheLibraryIsHandedTheOutputDescriptorAndTheOutputIsRecorded) {
    placeFake("");
    toolkit::Medium* entry = queueRaw("A.QVR");
    // A_1.JPG holds number 1, so the output becomes A_2.TIF.
    files.write("A_1.JPG", std::vector<std::uint8_t>{1});
    check(entry);
    const Outcome o = convert(entry);
    EXPECT_FALSE(o.threw);
    EXPECT_EQ(0, o.code);
    EXPECT_EQ(entry_state::kDone, entry->state());
    EXPECT_TRUE(shown().empty());
    const std::string output = files.file("A_2.TIF");
    EXPECT_EQ(output, outputOf(entry));
    EXPECT_EQ(1, occurrences(logOf(kFakeCamera), "KVQvrMantaray(set,\"" + output +
                                                     "\",\"QUORIVAN DARVENTO LE Ver.3.0\",stray=0,1,72,1,72,0,0,0,0) = 0"))
        << logOf(kFakeCamera);
    // The write test left nothing behind.
    EXPECT_EQ(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LightConversion, WithoutTheOneCallExportsNothingIsCalled) {
    for (const char* variant : {"FakeDevLibraryLightNoMantaray", "FakeDevLibraryLightNoSazanami"}) {
        SCOPED_TRACE(variant);
        placeFake("", kFakeCamera, variant);
        // Loads the variant without each export bound, as shown by the binding tests.
        program.context().setLibraryName(libraryName(kFakeCamera).c_str());  // loaded, not every export bound
        ASSERT_TRUE(RawDevelopContext::isLibraryLoaded());
        // The library call lock is held for the call.
        LibraryCallLock::Held calls;
        // With either export unbound, convertOneCall answers -1 without calling Mantaray.
        EXPECT_EQ(-1, convertOneCall(files.file("A_1.TIF").c_str(), "text", nullptr));
        EXPECT_EQ(std::string::npos, logOf(kFakeCamera).find("Mantaray"));
    }
}

TEST(LightConversionRows, EachResultHasItsMessageStateAndAnswer) {
    const struct {
        const char* what;
        std::string script;
        bool writeProtected;
        const char* message;  // null: none shown
        int state;
        int code;
        bool threw;
    } rows[] = {
        {"written", "", false, nullptr, entry_state::kDone, 0, false},
        {"cancelled", "Mantaray = -11\n", false, "Conversion is canceled.", entry_state::kCurrent, -11, false},
        {"disk full", "Mantaray = -9\n", false, "Disk is full.", entry_state::kFailed, 1511, false},
        {"bad file", "Mantaray = -7\n", false, "A.QVR is an unsupported CCD-RAW file.", entry_state::kFailed, 1512,
         false},
        {"no memory", "Mantaray = -2\n", false, "Insufficient memory.", entry_state::kFailed, 1513, true},
        {"bad argument", "Mantaray = -8\n", false, "Process aborted because error occurred.", entry_state::kFailed,
         1521, true},
        {"write-protected", "", true, "Disk or folder is write-protected.", entry_state::kFailed, 1523, false},
        // Results about this file alone: the run goes on.  A short write
        // where the destination still takes a new file was the raw file's
        // read.
        {"another camera's file", "Mantaray = -14\n", false,
         "A.QVR is a CCD-RAW file shot by another type of camera.", entry_state::kFailed, 1522, false},
        {"a short read", "Mantaray = -15\n", false, "A.QVR is an unsupported CCD-RAW file.", entry_state::kFailed,
         1512, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh bench per row, so each row gets its own library, scratch folder and boxes.
        Bench bench;
        bench.placeFake(row.script);
        toolkit::Medium* entry = bench.queueRaw("A.QVR");
        bench.check(entry);
        // The run is marked as a convert-all run.
        bench.queueWorker.set(queue_flag::kConvertAll);
        // The creation seam is installed only for the write-protected row and restored right after
        // its conversion.
        const ModelVexlor::FileCreateCall previous =
            row.writeProtected ? ModelVexlor::setFileCreateCall(writeProtected) : nullptr;
        const Outcome o = bench.convert(entry);
        if (row.writeProtected) ModelVexlor::setFileCreateCall(previous);
        EXPECT_EQ(row.threw, o.threw);
        EXPECT_EQ(row.code, o.code);
        EXPECT_EQ(row.state, entry->state());
        const std::vector<std::string> boxes = bench.shown();
        if (row.message) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(0u, boxes[0].find(row.message)) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // The library is called once in every row but the write-protected one, which fails before
        // the call.
        EXPECT_EQ(row.writeProtected ? 0 : 1, occurrences(bench.logOf(kFakeCamera), "KVQvrMantaray("));
    }
}

TEST_F(LightConversion, TheWholeRangeTakenFailsTheEntryBeforeTheLibrary) {
    placeFake("");
    toolkit::Medium* entry = queueRaw("A.QVR");
    check(entry);
    Outcome o;
    {
        SearchSeam taken(everyNameTaken);
        // With every name taken, the entry fails on naming alone: 1525, one box, and no Mantaray
        // call.
        o = convert(entry);
    }
    EXPECT_FALSE(o.threw);
    EXPECT_EQ(1525, o.code);
    EXPECT_EQ(entry_state::kFailed, entry->state());
    ASSERT_EQ(1u, shown().size());
    EXPECT_EQ(0u, shown()[0].find("Can not genarate the output file name.")) << shown()[0];
    EXPECT_EQ(0, occurrences(logOf(kFakeCamera), "KVQvrMantaray("));
}

TEST(LightConversionRows, AnEntryOfAnotherCameraIsConvertedWithItsOwnLibrary) {
    constexpr char kOtherCamera[] = "KV999998";
    const struct {
        const char* what;
        bool library;  // the other camera's library is there
        std::string script;
        const char* message;
        int state, code;
    } rows[] = {
        {"its library prepared and its file opened", true, "", nullptr, entry_state::kDone, 0},
        {"no library", false, "", "B.QVR is an unsupported CCD-RAW file.", entry_state::kFailed, 1512},
        {"its file refused", true, "Hanagoi = -7\n", "B.QVR is an unsupported CCD-RAW file.", entry_state::kFailed,
         1512},
        {"its file beyond the library", true, "Hanagoi = -8\n", "Process aborted because error occurred.",
         entry_state::kFailed, 1521},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Bench bench;
        bench.placeFake("");
        if (row.library) bench.placeFake(row.script, kOtherCamera);
        toolkit::Medium* first = bench.queueRaw("A.QVR");
        toolkit::Medium* second = bench.queueRaw("B.QVR", kOtherCamera);
        // Only the first entry is checked, so the first camera's library is the one loaded when
        // the second entry converts, and the conversion must load the second entry's own.
        bench.check(first);
        // Marked done so the conversion concerns the second entry alone.
        first->setState(entry_state::kDone);
        // The second entry's check found the first camera's library loaded.
        second->setState(entry_state::kCurrent);
        ASSERT_EQ(0, bench.model->setOutputFolderFromEntry(second));
        const Outcome o = bench.convert(second);
        EXPECT_FALSE(o.threw);
        EXPECT_EQ(row.code, o.code);
        EXPECT_EQ(row.state, second->state());
        const std::vector<std::string> boxes = bench.shown();
        if (row.message) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(0u, boxes[0].find(row.message)) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
        }
        // The first camera's library is never asked to convert the second entry.
        EXPECT_EQ(0, occurrences(bench.logOf(kFakeCamera), "KVQvrMantaray("));
        if (row.library) {
            // The other camera's library converts only when the row succeeds.
            EXPECT_EQ(row.code == 0 ? 1 : 0, occurrences(bench.logOf(kOtherCamera), "KVQvrMantaray("));
        }
    }
}

// A preparation of the entry's own library that fails in a way of its own.
std::int16_t preparationThrows(ApplicationVexlor&, framework::File*) { throw std::runtime_error("unexpected"); }

TEST_F(LightConversion, AnUnexpectedFailureWhilePreparingTheLibraryFailsTheEntryAloneAndSilently) {
    placeFake("");
    toolkit::Medium* first = queueRaw("A.QVR");
    toolkit::Medium* second = queueRaw("B.QVR", "KV999998");
    check(first);
    first->setState(entry_state::kDone);
    second->setState(entry_state::kCurrent);
    ASSERT_EQ(0, model->setOutputFolderFromEntry(second));
    // A copy of the light edition with only its preparation replaced; setEdition returns the old
    // record, which is put back after the conversion.
    EditionRecord record = lightEdition();
    record.prepareWithoutDialog = preparationThrows;
    const EditionRecord* previous = setEdition(&record);
    const Outcome o = convert(second);
    setEdition(previous);
    EXPECT_FALSE(o.threw);
    // A thrown unexpected failure becomes a returned 0, the entry fails, and no box is shown.
    EXPECT_EQ(0, o.code) << "nothing the worker would take for the end of the program";
    EXPECT_EQ(entry_state::kFailed, second->state());
    EXPECT_TRUE(shown().empty()) << shown()[0];
    EXPECT_EQ(0, occurrences(logOf(kFakeCamera), "KVQvrMantaray("));
}

TEST_F(LightConversion, TheRunPassClosesTheFileAndKeepsTheOutputFolder) {
    placeFake("");
    toolkit::Medium* entry = queueRaw("A.QVR");
    check(entry);
    const std::string folder = model->outputFolder();
    EXPECT_EQ(files.file(""), folder);
    // Cleared so that only a requestUpdate made during the run would be counted.
    log.clear();
    runConversion(entry);
    ASSERT_TRUE(waitFor(queue_flag::kRunFinished)) << std::hex << task.flags();
    // Pending UI-thread calls are run so that state and status text are current.
    UiThreadCalls::runPending();
    EXPECT_EQ(entry_state::kDone, entry->state());
    // The run closes the file through Oyabiccha and keeps the output folder it began with.
    EXPECT_FALSE(program.context().isFileOpen());
    EXPECT_GE(occurrences(logOf(kFakeCamera), "KVQvrOyabiccha("), 1);
    EXPECT_EQ(folder, model->outputFolder());
    EXPECT_EQ(0, log.count("requestUpdate")) << "no preview is cleared";
    EXPECT_EQ(kStatusCompleted, model->statusText());
    // A successful run sends the main window no close.
    EXPECT_EQ(0, closesSent().load());
}

// The fake's pause between two progress reports (its "pause_at"), for this
// process.  The go-ahead stays given once given.
class FakePause {
public:
    // Manual-reset events, not set at first, named with the process id so they pair with this
    // process's fake only.
    FakePause()
        : paused_(CreateEventA(nullptr, TRUE, FALSE, name("paused").c_str())),
          resume_(CreateEventA(nullptr, TRUE, FALSE, name("resume").c_str())) {}
    ~FakePause() {
        // Resume is set before the handles close, so a fake still paused is not left waiting.
        SetEvent(resume_);
        CloseHandle(paused_);
        CloseHandle(resume_);
    }
    bool waitPaused() { return UiThreadCalls::wait(paused_, kWaitLimit) == WAIT_OBJECT_0; }
    void resume() { SetEvent(resume_); }

private:
    static std::string name(const char* what) {
        return std::string("FakeDevLibrary.") + what + "." + std::to_string(GetCurrentProcessId());
    }
    HANDLE paused_, resume_;
};

TEST_F(LightConversion, ACancelledConversionKeepsTheEntryCurrentAndTheNextRunConvertsIt) {
    // The fake reports progress 10 and 20 and pauses at report 1, so the conversion can be caught
    // while it runs.
    placeFake("progress = 10 20\npause_at = 1\n");
    toolkit::Medium* entry = queueRaw("A.QVR");
    check(entry);
    FakePause pause;
    runConversion(entry);
    ASSERT_TRUE(pause.waitPaused());
    // The command while a run is under way is its cancel.
    model->convertAll();
    pause.resume();
    ASSERT_TRUE(waitFor(queue_flag::kReady)) << std::hex << task.flags();
    EXPECT_EQ(entry_state::kCurrent, entry->state());
    ASSERT_EQ(1u, shown().size());
    EXPECT_EQ(0u, shown()[0].find("Conversion is canceled.")) << shown()[0];
    EXPECT_EQ(1, occurrences(logOf(kFakeCamera), "KVQvrMantaray("));
    // The fake's Mantaray returned -11, the code for a cancel.
    EXPECT_NE(std::string::npos, logOf(kFakeCamera).find(") = -11"));
    EXPECT_TRUE(program.context().isFileOpen()) << "the entry stays ready for the next run";
    EXPECT_EQ(task.heldEntry().get(), entry);

    // The next run converts the same entry. It takes A_1.TIF because the cancelled run left no
    // file, and it adds no second box.
    model->convertAll();
    ASSERT_TRUE(waitFor(queue_flag::kRunFinished)) << std::hex << task.flags();
    EXPECT_EQ(entry_state::kDone, entry->state());
    EXPECT_EQ(2, occurrences(logOf(kFakeCamera), "KVQvrMantaray("));
    EXPECT_EQ(files.file("A_1.TIF"), outputOf(entry));
    EXPECT_EQ(1u, shown().size());
}

// The button pressed as Cancel after "Convert all" but before the library
// is reached ends the run as a cancel in the library does, and the next run
// converts the entry.
TEST(LightConversionRows, ACancelBeforeTheLibraryIsCalledStopsTheRunAndIsForgottenByTheNext) {
    const struct {
        const char* what;
        bool whileNaming;  // else before the queue worker's first pass
    } rows[] = {
        {"before the queue worker's pass", false},
        {"while the output is named", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Bench bench;
        bench.placeFake("progress = 10 20\n");
        toolkit::Medium* entry = bench.queueRaw("A.QVR");
        bench.check(entry);
        {
            // Held only for the naming row; the pointer is null otherwise, and the scope ends
            // before the later checks.
            std::unique_ptr<converter::test::HeldSearch> held(row.whileNaming ? new converter::test::HeldSearch
                                                                              : nullptr);
            if (held) {
                bench.runConversion(entry);
                ASSERT_TRUE(held->waitReached());
                bench.model->convertAll();
                held->release();
            } else {
                // A capture-less lambda converts to the function pointer; it cancels after the
                // development worker starts and before the queue worker's first pass.
                bench.runConversion(entry, [](ModelVexlor& model) { model.convertAll(); });
            }
            ASSERT_TRUE(bench.waitFor(queue_flag::kReady)) << std::hex << bench.task.flags();
        }
        EXPECT_EQ(entry_state::kCurrent, entry->state());
        EXPECT_EQ(bench.task.heldEntry().get(), entry);
        const std::vector<std::string> boxes = bench.shown();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(0u, boxes[0].find("Conversion is canceled.")) << boxes[0];
        EXPECT_EQ(0, occurrences(bench.logOf(kFakeCamera), "KVQvrMantaray("));
        EXPECT_EQ(GetFileAttributesA(bench.files.file("A_1.TIF").c_str()), INVALID_FILE_ATTRIBUTES);
        // The interrupt is cleared, so the next convertAll is not cancelled at once.
        EXPECT_FALSE(bench.program.context().interrupted());

        bench.model->convertAll();
        ASSERT_TRUE(bench.waitFor(queue_flag::kRunFinished)) << std::hex << bench.task.flags();
        EXPECT_EQ(entry_state::kDone, entry->state());
        EXPECT_EQ(1, occurrences(bench.logOf(kFakeCamera), "KVQvrMantaray("));
        EXPECT_EQ(bench.files.file("A_1.TIF"), bench.outputOf(entry));
        EXPECT_EQ(1u, bench.shown().size());
    }
}

TEST(LightConversionRows, FatalResultsEndTheProgramThroughItsMainWindow) {
    // Mantaray results -2 and -8 are the ones that end the program.
    for (int result : {-2, -8}) {
        SCOPED_TRACE(result);
        Bench bench;
        bench.placeFake("Mantaray = " + std::to_string(result) + "\n");
        toolkit::Medium* entry = bench.queueRaw("A.QVR");
        bench.check(entry);
        bench.runConversion(entry);
        // Both workers must exit before the main window's closes are counted.
        ASSERT_EQ(UiThreadCalls::wait(bench.task.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
        ASSERT_EQ(UiThreadCalls::wait(bench.worker.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
        // At least one close reaches the main window once its messages are dispatched.
        EXPECT_GE(closesAfterDispatch(bench.mainWindow), 1);
        EXPECT_EQ(entry_state::kFailed, entry->state());
        EXPECT_EQ(1u, bench.shown().size());
    }
}

}  // namespace
}  // namespace light::test
