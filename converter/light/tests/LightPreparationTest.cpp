// The light preparation of a raw file's library and the light answer to a
// settings file's load request, on the queue's bench with the fake
// development library (its calls logged) and the message boxes recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DevelopSample.h"
#include "LightBinding.h"
#include "LightFixture.h"
#include "Parameter.h"
#include "QueueFixture.h"
#include "QvrBuilder.h"
#include "RegistryRoot.h"

namespace light::test {
namespace {

using namespace converter;
using converter::test::kFakeCamera;
using converter::test::kFakeName;
using converter::test::RegistryRoot;

// Parameter-set names as the fake library's script lists them after "entries = " and as they
// appear quoted in its log; the sRGB one is the set a light preparation must open.
constexpr char kSrgb[] = "sRGB IEC61966-2.1/0/";
constexpr char kAdobe[] = "QUORIVAN Adobe RGB (1998)/0/";
// Text that follows the file's name in the box shown when a file is refused, so a whole expected
// message is the file name plus this.
constexpr char kUnsupported[] = " is an unsupported CCD-RAW file.\nQueuing of this CCD-RAW file is skipped.";

// The model with its refreshes of the controls counted.
class CountingModel : public ModelVexlor {
public:
    void updateControls(int) override { ++controlRefreshes; }
    void updateFormatList(int, DevelopParams*, bool) override { ++formatLists; }
    // Both start at zero, since each test builds its own model; the settings tests read them to
    // tell whether a load refreshed the controls and the format list.
    int controlRefreshes = 0, formatLists = 0;
};

// The exports called since `from` calls, in order, from the fake's log.
std::vector<std::string> exportCalls(const std::string& log) {
    // Collects, for each log line holding both " KVQvr" and a '(', the text from six characters
    // past the start of " KVQvr" up to the line's first '('. A line such as KVQvrDescent("sRGB
    // IEC61966-2.1/0/") = 0 yields "Descent", and other lines are skipped. The whole log is read
    // on every call, so callers compare list sizes before and after a step to count the calls it
    // made.
    std::vector<std::string> names;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find(" KVQvr"), end = line.find('(');
        if (start != std::string::npos && end != std::string::npos) names.push_back(line.substr(start + 6, end - start - 6));
    }
    return names;
}

// What one preparation produced: a returned code with threw false, or the std::int16_t message
// code that was thrown, with threw true.
struct Outcome {
    bool threw = false;
    int code = 0;
};

class LightPreparation : public converter::test::QueueTest {
public:
    // Installs the counting model, joins it to the bench's queue worker, registers the settings
    // entity with the application and attaches the views; the counting pointer is kept so tests
    // read the counters without a cast.
    LightPreparation() {
        model = countingModel = new CountingModel;
        app.setModel(model);
        model->setQueueWorker(&queueWorker);
        app.registerEntity(settings.get(), Parameter::self);
        attachViews();
    }
    ~LightPreparation() override {
        // Unregisters the settings before dropping the reference its comment names, the reverse of
        // the constructor's registration.
        app.unregisterEntity(settings.get());
        framework::releaseObject(settings.get());  // the registry's reference
    }

    // A raw file of `camera` in the scratch folder.
    framework::Ref<framework::File> rawFile(const std::string& name, const char* camera = kFakeCamera) {
        // The description fixes two header words and names the camera; the builder turns it into
        // file bytes written to the scratch folder, and the returned reference wraps a file object
        // opened on that path.
        const std::string description = std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") + camera + "\n";
        const std::string path = files.write(name, testkit::QvrBuilder::fromDescription(description).bytes());
        return framework::Ref<framework::File>(framework::WinFile::create(path.c_str()));
    }
    void placeFake(const std::string& script, const std::string& variant = "FakeDevLibraryLight") {
        // Unloads the library the context holds before the fake is placed, so the next preparation
        // binds the newly placed fake. A failed placement ends only this helper, not the calling
        // test, because ASSERT_TRUE returns from the void function.
        program.context().unloadLibrary();
        ASSERT_TRUE(program.placeFake(script, variant));
    }
    Outcome prepare(framework::File* file) {
        Outcome o;
        try {
            // Library failures reach the caller as a thrown std::int16_t message code rather than
            // a return value; both paths are recorded in the outcome.
            o.code = app.prepareLibraryWithoutDialog(file);
        } catch (std::int16_t code) {
            o.threw = true;
            o.code = code;
        }
        // Runs the calls posted to the UI thread, so boxes and queue changes the preparation
        // posted are visible before the test checks them.
        UiThreadCalls::runPending();
        return o;
    }
    Outcome prepareFake(const std::string& script, const std::string& variant = "FakeDevLibraryLight") {
        placeFake(script, variant);
        framework::Ref<framework::File> raw = rawFile("A.QVR");
        return prepare(raw.get());
    }

    // Declared before the registry and the settings, so the light edition is in force while they
    // are built and until after they are destroyed.
    LightEditionScope light;
    CountingModel* countingModel = nullptr;
    RegistryRoot registry;
    framework::Ref<Parameter> settings{new Parameter(registry.programKey())};
};

TEST_F(LightPreparation, TheLibraryIsOpenedForSrgbWithOrWithoutItsParameterEntries) {
    const struct {
        const char* variant;
        std::vector<std::string> calls;
        int srgbSessions;
    } rows[] = {
        {"FakeDevLibraryLight", {"Anchor", "Entry", "Descent", "Blenny", "Mandarin", "Napoleon"}, 1},
        {"FakeDevLibraryNoEntries", {"Descent", "Ascent", "Descent", "Blenny", "Mandarin", "Napoleon"}, 2},
    };
    // Each row starts from colour space 0, the monitor profile on and no format chosen, so the
    // values after preparation (colour space 3, profile off, format chosen) show what the
    // preparation set. With entries the fake is asked through Anchor and Entry and opens one sRGB
    // session; without them it goes Descent, Ascent, Descent, two sRGB sessions.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.variant);
        app.setColourSpace(0);
        app.setUseMonitorProfile(true);
        app.setFormatChosen(false);
        placeFake(std::string("entries = ") + kAdobe + ";" + kSrgb + "\nblocksize = 75485\n", row.variant);
        // Removes the log file the previous row left, so the compared call list and session count
        // are this row's alone.
        DeleteFileA(program.dir().file("RD0f423f.log").c_str());
        framework::Ref<framework::File> raw = rawFile("A.QVR");
        const Outcome o = prepare(raw.get());
        ASSERT_FALSE(o.threw) << o.code;
        EXPECT_EQ(0, o.code);
        EXPECT_EQ(exportCalls(program.log()), row.calls);
        EXPECT_EQ(converter::test::occurrences(program.log(), "KVQvrDescent(\"sRGB IEC61966-2.1/0/\") = 0"),
                  row.srgbSessions);
        EXPECT_TRUE(RawDevelopContext::libraryOpen());
        EXPECT_EQ(75488u, program.context().parameterBlockSize());
        EXPECT_EQ(3, app.colourSpace());
        EXPECT_FALSE(app.useMonitorProfile());
        EXPECT_TRUE(app.formatChosen());
        EXPECT_TRUE(boxes.shown().empty());
        // The full converter's registry entry is neither made nor asked for.
        EXPECT_EQ(nullptr, settings->findEntryByName(kFakeName));
    }
}

TEST_F(LightPreparation, AFileThatCannotBeUsedIsRefusedWithItsName) {
    const struct {
        const char* what;
        const char* camera;  // null: a file with a broken header
        std::string script;
        const char* variant;
    } rows[] = {
        {"broken header", nullptr, "", "FakeDevLibraryLight"},
        {"no library for the camera", "KV999998", "", "FakeDevLibraryLight"},
        {"a required export missing", kFakeCamera, "", "FakeDevLibraryLightNoMandarin"},
        {"no sRGB parameter set", kFakeCamera, std::string("entries = ") + kAdobe + "\n", "FakeDevLibraryLight"},
        {"no entries at all", kFakeCamera, "", "FakeDevLibraryLight"},
        {"sRGB does not open", kFakeCamera, "Descent = -1\n", "FakeDevLibraryNoEntries"},
    };
    // Whatever the cause, each row must end alike: the unsupported-file code thrown, exactly one
    // new box naming B.QVR, no library left loaded and no format chosen.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        placeFake(row.script, row.variant);
        framework::Ref<framework::File> raw =
            row.camera ? rawFile("B.QVR", row.camera) : file("B.QVR");  // an empty file
        // Counted first so the check below asks for exactly one new box, not for a list of a given
        // total length.
        const std::size_t shown = boxes.shown().size();
        const Outcome o = prepare(raw.get());
        EXPECT_TRUE(o.threw);
        EXPECT_EQ(kMsgUnsupportedFile, o.code);
        ASSERT_EQ(shown + 1, boxes.shown().size());
        EXPECT_EQ(std::string("B.QVR") + kUnsupported, boxes.shown().back());
        EXPECT_FALSE(RawDevelopContext::isLibraryLoaded());
        EXPECT_FALSE(app.formatChosen());
    }
}

TEST_F(LightPreparation, ARealLibraryWithoutTheSrgbSetIsRefusedRatherThanEndingTheProgram) {
    // RD0ADED1 with its camera's raw file and a parameter file that holds
    // the full edition's sRGB set alone.
    devsample::SampleOptions o;
    o.build = "RD0ADED1";
    o.jpegQuality = true;
    // Generates the full parameter file for the sample build and keeps only the set named "sRGB
    // EX/0/", so the library has parameters but none under the light edition's sRGB name.
    paramgen::ParamFile sets = devsample::paramFile(o, true, {});
    std::vector<paramgen::ParamSet> kept;
    for (const paramgen::ParamSet& set : sets.sets)
        if (set.name == "sRGB EX/0/") kept.push_back(set);
    ASSERT_EQ(kept.size(), 1u);
    sets.sets = kept;
    // Places the library, its parameter file and its language file under the build's name, then
    // writes a raw file of the matching camera, so the missing sRGB set is the only reason left
    // for a refusal.
    ASSERT_TRUE(program.place("RD0ADED1.DLL", "RD0ADED1.DLL"));
    ASSERT_TRUE(paramgen::writeFile(program.dir().file("RD0ADED1.QCP"), paramgen::qcpFile(sets)));
    ASSERT_TRUE(paramgen::writeFile(program.dir().file("RD0ADED1.QCL"),
                                    devsample::languageFile()));
    const std::string path = files.file("KV712401.QVR");
    testkit::QvrBuilder(devsample::cameraRawSpec(o)).writeFile(path);
    framework::Ref<framework::File> raw(framework::WinFile::create(path.c_str()));

    const Outcome refused = prepare(raw.get());
    EXPECT_TRUE(refused.threw);
    EXPECT_EQ(refused.code, kMsgUnsupportedFile);
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{std::string("KV712401.QVR") + kUnsupported});

    // Opened for the light's sRGB anyway, as if the list were not consulted,
    // the library cannot load a block for it: the fatal message that ends
    // the program.
    RawDevelopContext& c = program.context();
    // Each step must succeed so that the failure seen is the parameter load alone; colour space 3
    // is the value the first test shows a preparation sets.
    ASSERT_EQ(0, c.selectLibraryForFile(path.c_str()));
    ASSERT_EQ(0, c.bindLibrary());
    ASSERT_EQ(0, c.selectColourSpace(3));
    EXPECT_EQ(kMsgProcessAborted, c.loadLibraryParameters());
}

TEST_F(LightPreparation, LibraryFailuresAreShownAndTheirMessageThrown) {
    // Every row lists the sRGB set so the file passes the earlier checks and the injected failure
    // is what ends it; in these rows -1 from an export gives the abort message and -2 insufficient
    // memory.
    const std::string srgb = std::string("entries = ") + kSrgb + "\n";
    const struct {
        const char* what;
        std::string script;
        int code;
        const char* box;
    } rows[] = {
        {"Anchor fails", srgb + "Anchor = -1\n", kMsgProcessAborted, "Process aborted because error occurred."},
        {"Entry is out of memory", srgb + "Entry = -2\n", kMsgInsufficientMemory, "Insufficient memory."},
        {"a count no buffer holds", srgb + "entries.count = -1\n", kMsgInsufficientMemory, "Insufficient memory."},
        {"Blenny fails", srgb + "Blenny = -1\n", kMsgProcessAborted, "Process aborted because error occurred."},
        {"Blenny is out of memory", srgb + "Blenny = -2\n", kMsgInsufficientMemory, "Insufficient memory."},
        {"the lasting session fails", srgb + "Descent = -8\n", kMsgProcessAborted,
         "Process aborted because error occurred."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t shown = boxes.shown().size();
        const Outcome o = prepareFake(row.script);
        EXPECT_TRUE(o.threw);
        EXPECT_EQ(row.code, o.code);
        ASSERT_EQ(shown + 1, boxes.shown().size()) << "shown once";
        // Only the start of the box must match: find returning 0 means the expected message begins
        // the box, and text after it is allowed.
        EXPECT_EQ(0u, boxes.shown().back().find(row.box)) << boxes.shown().back();
    }
}

TEST_F(LightPreparation, TheRecheckDropsFilesNoLibraryServesButNeverTheFirstOrAnotherCamerasFile) {
    // The queue is built as X, A, Y, C at positions 0 to 3. Preparing A drops Y at position 2,
    // hence one "removeRow 2" in the log and Y's box; X stays because it is first and C because
    // its camera is another.
    queue("X.QVR");  // broken, but the first entry
    framework::Ref<framework::File> a = rawFile("A.QVR");
    model->queueFile(a.get(), -1);
    queue("Y.QVR");  // broken
    framework::Ref<framework::File> other = rawFile("C.QVR", "KV712502");
    model->queueFile(other.get(), -1);
    // Lets the queueing finish on the UI thread before the fake is placed and the preparation
    // runs.
    UiThreadCalls::runPending();
    placeFake(std::string("entries = ") + kSrgb + "\n");
    const Outcome o = prepare(a.get());
    ASSERT_FALSE(o.threw) << o.code;
    EXPECT_EQ(queued(), (std::vector<std::string>{"X.QVR", "A.QVR", "C.QVR"}));
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{std::string("Y.QVR") + kUnsupported});
    EXPECT_EQ(log.count("removeRow 2"), 1);
    EXPECT_STREQ(kFakeName, RawDevelopContext::libraryName());
    EXPECT_TRUE(RawDevelopContext::isLibraryLoaded());
}

TEST_F(LightPreparation, AnotherCamerasFileIsQueuedWhateverTheQueueFlagsWithoutALibraryCall) {
    // A prepared, open library comes first, so the rows prove another camera's file is queued
    // without any call into it.
    ASSERT_FALSE(prepareFake(std::string("entries = ") + kSrgb + "\n").threw);
    ASSERT_TRUE(RawDevelopContext::libraryOpen());
    const struct {
        const char* what;
        unsigned flags;
    } rows[] = {
        {"the library is free", 0},
        {"a check runs", queue_flag::kCheckRequest},
        {"a run has finished", queue_flag::kRunFinished},
        {"both", queue_flag::kCheckRequest | queue_flag::kRunFinished},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        queueWorker.set(row.flags);
        // Export calls so far; the count must not grow while another camera's file is queued under
        // this row's flags.
        const std::size_t calls = exportCalls(program.log()).size();
        // A new name per row, so the queue's last entry can only be this row's file.
        const std::string name = "C" + std::to_string(n++) + ".QVR";
        framework::Ref<framework::File> other = rawFile(name, "KV712502");
        model->queueFile(other.get(), -1);
        UiThreadCalls::runPending();
        ASSERT_FALSE(queued().empty());
        EXPECT_EQ(queued().back(), name);
        EXPECT_EQ(calls, exportCalls(program.log()).size()) << "the light probe answers without the library";
        EXPECT_TRUE(boxes.shown().empty());
    }
}

TEST_F(LightPreparation, ASettingsRequestWithoutASessionOpensTheSettingsLibraryForSrgb) {
    // A settings file of 2440 bytes, each 1, compared byte for byte at the end to show the load
    // left it as written.
    const std::string ucp = files.write("S.UCP", std::vector<std::uint8_t>(2440, 1));
    // The light fake is placed under RD0ADDA5.DLL, the settings library the request must open; its
    // calls are read below from RD0ADDA5.log.
    ASSERT_TRUE(program.place("standins\\FakeDevLibraryLight.DLL", "RD0ADDA5.DLL"));
    const std::size_t queuedBefore = queued().size();
    // The request stores the path, then loadSettingsFile acts on it and answers 0 here; the
    // pending UI calls run after, so their effects can be counted.
    model->requestSettingsLoad(ucp.c_str());
    EXPECT_EQ(0, model->loadSettingsFile());
    UiThreadCalls::runPending();

    EXPECT_STREQ("RD0ADDA5.DLL", RawDevelopContext::libraryName());
    EXPECT_TRUE(RawDevelopContext::libraryOpen());
    const std::string log = converter::test::readWhole(program.dir().file("RD0ADDA5.log"));
    // One call only, the sRGB session: no other export runs for this request.
    EXPECT_EQ(exportCalls(log), std::vector<std::string>{"Descent"}) << "nothing is read from the file";
    EXPECT_EQ(1, converter::test::occurrences(log, "KVQvrDescent(\"sRGB IEC61966-2.1/0/\") = 0"));
    EXPECT_TRUE(model->settingsFileLoaded());
    EXPECT_FALSE(program.context().interrupted()) << "the request's stop is over";
    // Nothing else changes: no message, no refresh, the queue and the file
    // as they were.
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(0, countingModel->controlRefreshes);
    EXPECT_EQ(0, countingModel->formatLists);
    EXPECT_EQ(queuedBefore, queued().size());
    EXPECT_EQ(std::string(2440, '\1'), converter::test::readWhole(ucp));
}

TEST_F(LightPreparation, ASettingsLibraryThatCannotBeOpenedSaysSoAndStaysUnloaded) {
    const std::string ucp = files.write("S.UCP", std::vector<std::uint8_t>(2440, 1));
    const struct {
        const char* what;
        const char* variant;  // null: no library file at all
        const char* script;
    } rows[] = {
        {"no library file", nullptr, ""},
        {"an export missing", "FakeDevLibraryLightNoDescent", ""},
        {"the session refused", "FakeDevLibraryLight", "Descent = -1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts with no library loaded and no settings library file, writes the script
        // the fake reads and, when the row has a variant, places that fake; the no-file row leaves
        // the library absent.
        program.context().unloadLibrary();
        DeleteFileA(program.dir().file("RD0ADDA5.DLL").c_str());
        std::ofstream(program.dir().file("RD0ADDA5.script"), std::ios::binary) << row.script;
        if (row.variant) {
            ASSERT_TRUE(program.place(std::string("standins\\") + row.variant + ".DLL", "RD0ADDA5.DLL"));
        }
        const std::size_t shown = boxes.shown().size();
        // Cleared so the later check shows the failed load did not mark the file loaded.
        model->setSettingsFileLoaded(false);
        model->requestSettingsLoad(ucp.c_str());
        EXPECT_EQ(kMsgCannotReadSetting, model->loadSettingsFile());
        UiThreadCalls::runPending();
        ASSERT_EQ(shown + 1, boxes.shown().size());
        EXPECT_EQ("Can not read setting file.", boxes.shown().back());
        EXPECT_TRUE(boxes.boxes().back().lockFree) << "shown once the library and the worker's mutex are free";
        EXPECT_FALSE(RawDevelopContext::isLibraryLoaded()) << "no half-bound library is left to pass a later bind";
        EXPECT_FALSE(RawDevelopContext::libraryOpen());
        EXPECT_FALSE(model->settingsFileLoaded());
    }

    // A library left loaded without a session does not stand in for the
    // settings library.
    ASSERT_TRUE(program.place("standins\\FakeDevLibraryLight.DLL", "RD0ADDA5.DLL"));
    // An empty script and a fake bound under the fake's name leave a library loaded with no
    // session; the request must still open RD0ADDA5, and no Descent may reach the already loaded
    // fake.
    std::ofstream(program.dir().file("RD0ADDA5.script"), std::ios::binary) << "";
    placeFake("");
    program.context().setLibraryName(kFakeName);
    ASSERT_TRUE(RawDevelopContext::isLibraryLoaded());
    model->requestSettingsLoad(ucp.c_str());
    EXPECT_EQ(0, model->loadSettingsFile());
    UiThreadCalls::runPending();
    EXPECT_STREQ("RD0ADDA5.DLL", RawDevelopContext::libraryName());
    EXPECT_EQ(0, converter::test::occurrences(program.log(), "KVQvrDescent"));
    EXPECT_EQ(1, converter::test::occurrences(converter::test::readWhole(program.dir().file("RD0ADDA5.log")),
                                              "KVQvrDescent(\"sRGB IEC61966-2.1/0/\") = 0"));
}

TEST_F(LightPreparation, ASettingsRequestWithASessionChangesNothingButTheControls) {
    const std::string ucp = files.write("S.UCP", std::vector<std::uint8_t>(2440, 1));
    // Prepared with the full fake and settingsfile = 1, so a session is open when the request
    // comes; the request then makes no library call, clears its flag, refreshes the controls and
    // the format list once each and asks the worker for one settings reapply.
    ASSERT_FALSE(prepareFake(std::string("entries = ") + kSrgb + "\nsettingsfile = 1\n", "FakeDevLibrary").threw);
    const std::size_t calls = exportCalls(program.log()).size();
    model->requestSettingsLoad(ucp.c_str());
    EXPECT_EQ(0, model->loadSettingsFile());
    UiThreadCalls::runPending();
    EXPECT_EQ(calls, exportCalls(program.log()).size());
    EXPECT_FALSE(model->settingsLoadRequested());
    EXPECT_FALSE(program.context().interrupted());
    EXPECT_STREQ(kFakeName, settings->currentLibrary());
    EXPECT_EQ(1, countingModel->controlRefreshes);
    EXPECT_EQ(1, countingModel->formatLists);
    EXPECT_EQ(1, worker.readSnapshot()->reapplySettings);
    EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
}  // namespace light::test
