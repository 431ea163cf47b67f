// Preparing the development library for a raw file, with the fake library
// (its parameter-file texts scripted) and the output-format dialog replaced
// by a scripted chooser; once with the real dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "FormatDialog.h"
#include "Parameter.h"
#include "QueueFixture.h"
#include "QvrBuilder.h"
#include "RegistryRoot.h"

namespace converter::test {
namespace {

// Entry texts the scripted fake lists as output spaces; the tests match an entry's outSpace and
// the logged library calls against these exact strings.
constexpr char kAdobe[] = "QUORIVAN Adobe RGB (1998)/0/";
constexpr char kPellora[] = "QUORIVAN Pellora RGB 1.8/0/";
constexpr char kSrgb[] = "sRGB EX/0/";

// The chooser in place of the dialog: what it was shown and what it answers.
struct Chooser {
    // Every dialog resource name the preparation asked for, in order; tests compare the whole
    // list, so a one-element list means exactly one dialog was requested.
    std::vector<std::string> resources;
    // The handler's choice and monitor flag as they stood when the dialog was requested, i.e. the
    // starting state the preparation derived from the stored entry.
    int shownChoice = -1, shownMonitor = -1;
    // Returned as the dialog's result; the default accepts the dialog, and any other value such as
    // 2 sends the preparation down its cancel path.
    int answer = kQueueFileButton;
    int choice = -1, monitor = -1;  // -1 keeps the handler's value
};
// A global because the runner is a plain function pointer with no context argument; the fixture
// sets it before installing the runner and clears it in teardown, so chooseFormat must only run
// while a fixture is alive.
Chooser* g_chooser = nullptr;

// Records what the dialog would have shown, overwrites a handler field only where the test set a
// non-negative value, and returns the scripted answer in place of the dialog's result.
int chooseFormat(const char* resource, FormatDialogHandler* handler) {
    g_chooser->resources.push_back(resource);
    g_chooser->shownChoice = handler->choice;
    g_chooser->shownMonitor = handler->monitorFlag;
    if (g_chooser->choice >= 0) handler->choice = g_chooser->choice;
    if (g_chooser->monitor >= 0) handler->monitorFlag = g_chooser->monitor;
    return g_chooser->answer;
}

// What a preparation ended with.
struct Outcome {
    // Stays at -100 when prepareLibraryForFile throws, because both catch branches leave it
    // untouched.
    int result = -100;
    // Which exception type ended the preparation; the tests expect a particular one, so a thrown
    // std::int16_t and a thrown int are kept apart.
    bool threwShort = false, threwInt = false;
    int code = 0;
};

class LibraryPreparation : public QueueTest {
public:
    // The chooser pointer is set before the runner is installed, so no runner call can find it
    // null.
    LibraryPreparation() {
        g_chooser = &chooser;
        // Keeps the replaced runner so the destructor can put it back for later tests.
        previousRunner_ = setFormatDialogRunner(chooseFormat);
        app.registerEntity(settings.get(), Parameter::self);
        attachViews();
    }
    // Undoes the constructor: the runner is restored, the settings are unregistered, then the
    // extra reference is dropped.
    ~LibraryPreparation() override {
        setFormatDialogRunner(previousRunner_);
        app.unregisterEntity(settings.get());
        framework::releaseObject(settings.get());  // the registry's reference
        g_chooser = nullptr;
    }

    // The fake as the library of camera KV999999, with `script`.
    void placeFake(const std::string& script, const std::string& variant = "FakeDevLibrary") {
        program.context().unloadLibrary();  // a loaded module cannot be replaced
        // An ASSERT inside a helper only returns from this helper; the calling test carries on, so
        // a failed placement shows up as later failures.
        ASSERT_TRUE(program.placeFake(script, variant));
    }
    // A raw file of `camera` in the scratch folder.
    framework::Ref<framework::File> rawFile(const std::string& name, const char* camera = kFakeCamera) {
        // Both words are fixed so the header passes library selection; only the camera varies
        // between calls.
        const std::string description = std::string("word60 = 0x3031\nword62 = 0x3030\ncamera = ") + camera + "\n";
        const std::string path = files.write(name, testkit::QvrBuilder::fromDescription(description).bytes());
        return framework::Ref<framework::File>(framework::WinFile::create(path.c_str()));
    }
    // Runs prepareLibraryForFile, turns either thrown integer type into the Outcome, then flushes
    // queued UI-thread calls so boxes and log entries are visible to the checks.
    Outcome prepare(framework::File* file) {
        Outcome o;
        try {
            o.result = app.prepareLibraryForFile(file);
        } catch (std::int16_t code) {
            o.threwShort = true;
            o.code = code;
        } catch (int code) {
            o.threwInt = true;
            o.code = code;
        }
        // Runs after an exception too, so message boxes queued before the throw are still counted.
        UiThreadCalls::runPending();
        return o;
    }
    // Every call writes A.QVR for the default camera, so loops reuse the same file name.
    Outcome prepareFake(const std::string& script, const std::string& variant = "FakeDevLibrary") {
        placeFake(script, variant);
        framework::Ref<framework::File> raw = rawFile("A.QVR");
        return prepare(raw.get());
    }
    // Null until a preparation or the test itself adds an entry under kFakeName.
    ParameterEntry* fakeEntry() { return settings->findEntryByName(kFakeName); }

    Chooser chooser;
    RegistryRoot registry;
    // Declared after registry because members initialise in declaration order and this Parameter
    // is built from registry's program key; it is also destroyed first.
    framework::Ref<Parameter> settings{new Parameter(registry.programKey())};

private:
    // Holds the runner the constructor replaced, restored on destruction.
    FormatDialogRunner previousRunner_ = nullptr;
};

// Joins texts into one script line with a semicolon after each, e.g. {kSrgb} gives "entries = sRGB
// EX/0/;" plus a newline.
std::string entries(std::initializer_list<const char*> texts) {
    std::string line = "entries = ";
    for (const char* t : texts) line += std::string(t) + ";";
    return line + "\n";
}

// With sRGB EX as the only entry there is nothing to choose: no resource is requested, yet the
// entry is still filled in and colour space 3 reaches both the app and the library context.
TEST_F(LibraryPreparation, ALibraryWithSrgbExAloneNeedsNoDialog) {
    const Outcome o = prepareFake(entries({kSrgb}));
    ASSERT_EQ(o.result, 1) << o.code;
    EXPECT_TRUE(chooser.resources.empty());
    EXPECT_EQ(app.colourSpace(), 3);
    EXPECT_TRUE(app.formatChosen());
    ParameterEntry* entry = fakeEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mode, 2);
    EXPECT_EQ(entry->outSpace, kSrgb);
    EXPECT_EQ(entry->outBits, 16);
    EXPECT_TRUE(RawDevelopContext::libraryOpen());
    EXPECT_TRUE(program.context().hasParameterBlock());
    EXPECT_EQ(program.context().colourSpace(), 3);
    const std::vector<std::string> calls = log.calls();
    // Each of these side effects must happen exactly once per preparation.
    EXPECT_EQ(log.count("showColourSpace 3"), 1);
    EXPECT_EQ(log.count("hist.updateScaleRange"), 1);
    EXPECT_EQ(log.count("hist.clear"), 1);
    EXPECT_TRUE(boxes.shown().empty());
}

// The offered set picks the resource: Adobe with sRGB gives DIALOG1, sRGB with Pellora gives
// DIALOG2, and any other set, here all three plus an unknown entry, gives the full dialog.
TEST_F(LibraryPreparation, AChoiceOfSpacesIsAskedWithTheMatchingDialog) {
    const struct {
        std::vector<const char*> texts;
        const char* resource;
    } cases[] = {
        {{kAdobe, kSrgb}, "CCDRAW_FORMAT_DIALOG1"},
        {{kSrgb, kPellora}, "CCDRAW_FORMAT_DIALOG2"},
        {{kPellora, kAdobe, kSrgb, "other/0/"}, "CCDRAW_FORMAT_DIALOG"},
    };
    for (const auto& c : cases) {
        std::string script = "entries = ";
        for (const char* t : c.texts) script += std::string(t) + ";";
        // Reset per case, because recorded resources would otherwise pile up across iterations.
        chooser = Chooser();
        // Choice 2 with monitor 0 must end in colour space 3 and ICM off, whichever dialog is
        // shown.
        chooser.choice = 2;
        chooser.monitor = 0;
        const Outcome o = prepareFake(script + "\n");
        ASSERT_EQ(o.result, 1) << c.resource;
        EXPECT_EQ(chooser.resources, std::vector<std::string>({c.resource}));
        EXPECT_EQ(app.colourSpace(), 3);
        EXPECT_FALSE(app.useMonitorProfile());
        EXPECT_EQ(fakeEntry()->enableIcm, 0);
        EXPECT_EQ(fakeEntry()->mode, 2);
    }
}

TEST_F(LibraryPreparation, TheDialogStartsFromTheStoredChoiceAndCancelForgetsTheLibrary) {
    ParameterEntry* entry = settings->addEntry(kFakeName);
    entry->mode = entry->savedMode = 1;
    entry->enableIcm = 0;
    chooser.answer = 2;  // Cancel
    // Cancel comes back as a thrown int -1, not as a return value.
    Outcome o = prepareFake(entries({kAdobe, kPellora, kSrgb}));
    EXPECT_TRUE(o.threwInt);
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(chooser.shownChoice, 1);
    EXPECT_EQ(chooser.shownMonitor, 0);
    EXPECT_EQ(RawDevelopContext::libraryName(), nullptr) << "the next check pass starts afresh";
    EXPECT_FALSE(app.formatChosen());

    chooser.answer = kQueueFileButton;  // asked again; OK keeps the stored choice
    framework::Ref<framework::File> raw = rawFile("A.QVR");
    o = prepare(raw.get());
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(chooser.resources.size(), 2u);
    // Mode 1 gives colour space 2 and Pellora, so the cancelled attempt did not overwrite the
    // stored choice.
    EXPECT_EQ(app.colourSpace(), 2);
    EXPECT_EQ(entry->outSpace, kPellora);
}

// The stored outFormat is reused only when the dialog choice equals savedMode; otherwise the
// parameter block gets a freshly chosen format and the entry takes that value, as the final
// conditional check states.
TEST_F(LibraryPreparation, TheOutputFormatBelongsToTheChoiceItWasMadeFor) {
    const struct {
        const char* what;
        const char* library;
        const char* camera;
        int savedMode, chosen;
        std::uint32_t stored;
        std::uint32_t format;
        int kind;
    } cases[] = {
        {"another choice", kFakeName, kFakeCamera, 0, 2, 0x40000003, 0xC0000001, 0},
        {"another choice, 8-bit library", "RD0aded2.DLL", "KV712402", 0, 2, 0x40000003, 0x40000000, 0},
        {"another choice, not sRGB EX", "RD0aded2.DLL", "KV712402", 2, 0, 0x40000003, 0xC0000001, 0},
        {"the same choice, JPEG", kFakeName, kFakeCamera, 1, 1, 0x40000003, 0x40000003, 1},
        {"the same choice, TIFF", kFakeName, kFakeCamera, 1, 1, 0x40000000, 0x40000000, 0},
    };
    for (const auto& c : cases) {
        // The script is written under the first eight characters of the library name the fake is
        // placed as, e.g. "RD0aded2.DLL" gives RD0aded2.script.
        const std::string base = std::string(c.library).substr(0, 8);
        std::ofstream(program.dir().file(base + ".script"), std::ios::binary) << entries({kAdobe, kPellora, kSrgb});
        // Unloaded before placing, because a loaded module cannot be replaced.
        program.context().unloadLibrary();
        ASSERT_TRUE(program.place("standins\\FakeDevLibrary.DLL", c.library));
        ParameterEntry* entry = settings->addEntry(c.library);
        entry->mode = entry->savedMode = c.savedMode;
        entry->outFormat = c.stored;
        chooser.choice = c.chosen;
        framework::Ref<framework::File> raw = rawFile("F.QVR", c.camera);
        const Outcome o = prepare(raw.get());
        ASSERT_EQ(o.result, 1) << c.what << " " << o.code;
        const DevelopParams& block = program.context().currentParams();
        EXPECT_EQ(block.outputFormat, c.format) << c.what;
        EXPECT_EQ(block.outputFileKind, c.kind) << c.what;
        // When the choice matches, the stored format stays untouched; when it differs, the entry
        // takes whatever went into the block.
        EXPECT_EQ(entry->outFormat, c.savedMode == c.chosen ? c.stored : c.format) << c.what;
    }
}

TEST_F(LibraryPreparation, QueuedFilesOfOtherCamerasLeaveButTheFirstIsNotProbed) {
    for (const char* name : {"Q0.QVR", "Q1.QVR", "Q2.QVR", "Q3.QVR"}) queue(name);
    // Cleared so the row-removal counts below come only from the preparation.
    log.clear();
    // The probes from the last entry down: Q3 refused, Q2 taken, Q1 refused.
    const Outcome o = prepareFake(entries({kSrgb}) + "Kudagombe = -15 0 -15\n");
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(queued(), std::vector<std::string>({"Q0.QVR", "Q2.QVR"}));
    // One call for each probed entry, Q3, Q2 and Q1.
    EXPECT_EQ(occurrences(program.log(), "KVQvrKudagombe"), 3) << "the first entry is left alone";
    // Rows are removed by queue position, 3 before 1, so each removal leaves the lower indices
    // unchanged.
    EXPECT_EQ(log.count("removeRow 3"), 1);
    EXPECT_EQ(log.count("removeRow 1"), 1);
    // One box per refused file; only the first box's text is checked.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0], "Q3.QVR is a CCD-RAW file shot by another type of camera.\nQueuing of this CCD-RAW file is skipped.");
    EXPECT_TRUE(RawDevelopContext::isLibraryLoaded());
}

// Every case ends in a thrown std::int16_t; only some codes show a box, and -1 and 0 show none.
TEST_F(LibraryPreparation, FailuresEndThePreparationWithTheirCode) {
    const struct {
        const char* what;
        std::string script;
        const char* variant;
        bool threwShort;
        int code;
        const char* box;  // the message shown, or null
    } cases[] = {
        {"interface version 3", entries({kSrgb}) + "version = 3 0\n", "FakeDevLibrary", true, 1512,
         "A.QVR is an unsupported CCD-RAW file.\nQueuing of this CCD-RAW file is skipped."},
        {"no sRGB EX", entries({kAdobe, kPellora}), "FakeDevLibrary", true, -1, nullptr},
        {"entries unreadable", entries({kSrgb}) + "Entry = -2\n", "FakeDevLibrary", true, 1513,
         "Insufficient memory.\nThis program will be terminated."},
        {"a space fails to open", "Descent = 0 0 -5\n", "FakeDevLibraryNoEntries", true, 0, nullptr},
        {"the chosen space fails to open", entries({kSrgb}) + "Descent = 0 -8\n", "FakeDevLibrary", true, 1521,
         "Process aborted because error occurred.\nThis program will be terminated."},
    };
    for (const auto& c : cases) {
        // Counted per case, because boxes accumulate across the loop.
        const std::size_t before = boxes.shown().size();
        const Outcome o = prepareFake(c.script, c.variant);
        EXPECT_EQ(o.threwShort, c.threwShort) << c.what;
        EXPECT_EQ(o.code, c.code) << c.what;
        if (c.box) {
            ASSERT_EQ(boxes.shown().size(), before + 1) << c.what;
            EXPECT_EQ(boxes.shown().back(), c.box) << c.what;
        } else {
            EXPECT_EQ(boxes.shown().size(), before) << c.what;
        }
    }
}

TEST_F(LibraryPreparation, WithoutTheEntryFunctionsEachSpaceIsOpenedAndClosedInTurn) {
    // The NoEntries variant lists no spaces, so the preparation opens and closes each space to
    // find them, and the full dialog follows.
    const Outcome o = prepareFake("", "FakeDevLibraryNoEntries");
    ASSERT_EQ(o.result, 1) << o.code;
    EXPECT_EQ(chooser.resources, std::vector<std::string>({"CCDRAW_FORMAT_DIALOG"}));
    // The interface check, the three spaces, then the chosen one.
    std::vector<std::string> sessions;
    const std::string text = program.log();
    // Takes each KVQvr call up to its " = " and keeps only Descent and Ascent; for example, a
    // logged KVQvrDescent call with an argument, followed by " = 0", yields the text before " = ".
    // The rfind with position 0 acts as a prefix test.
    for (std::size_t at = 0; (at = text.find("KVQvr", at)) != std::string::npos; ++at) {
        const std::string call = text.substr(at, text.find(" = ", at) - at);
        if (call.rfind("KVQvrDescent", 0) == 0 || call.rfind("KVQvrAscent", 0) == 0) sessions.push_back(call);
    }
    // The last Descent has no matching Ascent: the space opened for the choice stays open.
    EXPECT_EQ(sessions, std::vector<std::string>({
                            std::string("KVQvrDescent(\"") + kSrgb + "\")", "KVQvrAscent()",
                            std::string("KVQvrDescent(\"") + kAdobe + "\")", "KVQvrAscent()",
                            std::string("KVQvrDescent(\"") + kPellora + "\")", "KVQvrAscent()",
                            std::string("KVQvrDescent(\"") + kSrgb + "\")", "KVQvrAscent()",
                            std::string("KVQvrDescent(\"") + kAdobe + "\")",
                        }));
}

TEST_F(LibraryPreparation, AnotherCamerasLibraryInvalidatesTheSettingsAndTheOldOnesAreKept) {
    // A current library belonging to another camera triggers the invalidation box, and the fake's
    // entry is left without a parameter block.
    settings->setCurrentLibrary("RD0ADF36.DLL");
    Outcome o = prepareFake(entries({kSrgb}));
    ASSERT_EQ(o.result, 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0],
              "Specified CCD-RAW file is shot by another type of camera.\nCurrent settings become invalid and initialized.");
    EXPECT_EQ(fakeEntry()->block, nullptr);

    // Preparing again first keeps the bound library's settings record.
    framework::Ref<framework::File> raw = rawFile("B.QVR");
    // The second preparation binds the same library, so no new box appears and the entry now gets
    // a 2448-byte block.
    o = prepare(raw.get());
    ASSERT_EQ(o.result, 1);
    EXPECT_STREQ(settings->currentLibrary(), kFakeName);
    EXPECT_EQ(boxes.shown().size(), 1u) << "the same library";
    ASSERT_NE(fakeEntry()->block, nullptr);
    EXPECT_EQ(fakeEntry()->blockSize, 2448);

    // Without an open library no record can be made: the entry keeps the
    // one it has.
    const std::vector<std::uint8_t> kept(fakeEntry()->block.get(), fakeEntry()->block.get() + 2448);
    program.context().unloadLibrary();
    // With no library open, storing must leave the entry's existing block unchanged.
    app.storeLibraryParameters();
    ASSERT_NE(fakeEntry()->block, nullptr);
    EXPECT_EQ(fakeEntry()->blockSize, 2448);
    EXPECT_EQ(std::vector<std::uint8_t>(fakeEntry()->block.get(), fakeEntry()->block.get() + 2448), kept);
}

// The real dialog, driven on this thread from inside its modal loop.
class LibraryPreparationDialog : public LibraryPreparation {
public:
    // A null runner brings back the real dialog; the base destructor still reinstates the runner
    // saved before the fixture began.
    LibraryPreparationDialog() { setFormatDialogRunner(nullptr); }
    // Reads a control's check state; for an id with no control the message goes to a null window
    // and yields 0, which the last dialog test relies on.
    static int state(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0)); }
};

TEST_F(LibraryPreparationDialog, TicksAndTheDefaultButtonSettleTheChoice) {
    frameworktest::DialogWatchdog watchdog;
    ParameterEntry* entry = settings->addEntry(kFakeName);
    entry->enableIcm = 0;
    // The main window's system menu with the monitor-profile item.
    HWND window = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // Starts checked; the preparation must clear it from the stored entry (enableIcm 0) before the
    // dialog appears, then tick it again after the choice.
    AppendMenuA(GetSystemMenu(window, FALSE), MF_STRING | MF_CHECKED, 701, "Monitor profile");
    model->setMainWindow(window);
    // Non-zero only while item 701 carries MF_CHECKED.
    const auto ticked = [window] { return GetMenuState(GetSystemMenu(window, FALSE), 701, MF_BYCOMMAND) & MF_CHECKED; };

    int shown[3] = {-1, -1, -1};
    UINT tickWhileShown = MF_CHECKED;
    // Runs inside the dialog's modal loop: it records the initial state, then clicks Pellora, the
    // monitor box and the default button in that order, so the choice is settled before the dialog
    // closes.
    frameworktest::WhenDialogShown step([&](HWND dialog) {
        tickWhileShown = ticked();
        for (int i = 0; i < 3; ++i) shown[i] = state(dialog, kAdobeRgbButton + i);
        SendDlgItemMessageA(dialog, kPelloraRgbButton, BM_CLICK, 0, 0);
        SendDlgItemMessageA(dialog, kMonitorProfileBox, BM_CLICK, 0, 0);
        SendDlgItemMessageA(dialog, kQueueFileButton, BM_CLICK, 0, 0);
    });
    const Outcome o = prepareFake(entries({kAdobe, kPellora, kSrgb}));
    ASSERT_TRUE(step.ran());
    ASSERT_EQ(o.result, 1) << o.code;
    // With no stored mode set, only the first radio button starts checked.
    EXPECT_EQ(std::vector<int>(shown, shown + 3), std::vector<int>({BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}));
    EXPECT_EQ(app.colourSpace(), 2);
    EXPECT_TRUE(app.useMonitorProfile());
    EXPECT_EQ(entry->mode, 1);
    EXPECT_EQ(entry->enableIcm, 1);
    EXPECT_EQ(tickWhileShown, 0u) << "set from the stored entry before the dialog";
    EXPECT_EQ(ticked(), static_cast<UINT>(MF_CHECKED)) << "ticked by the choice";
    model->setMainWindow(nullptr);
    DestroyWindow(window);
}

// Stored mode 1 (Pellora) has no button in DIALOG1, so neither remaining button starts checked and
// accepting the dialog keeps mode 1.
TEST_F(LibraryPreparationDialog, AStoredChoiceTheDialogLacksLeavesItsButtonsClearAndIsKept) {
    frameworktest::DialogWatchdog watchdog;
    int shown[3] = {-1, -1, -1};
    frameworktest::WhenDialogShown step([&](HWND dialog) {
        for (int i = 0; i < 3; ++i) shown[i] = state(dialog, kAdobeRgbButton + i);
        SendDlgItemMessageA(dialog, kQueueFileButton, BM_CLICK, 0, 0);
    });
    ParameterEntry* entry = settings->addEntry(kFakeName);
    entry->mode = entry->savedMode = 1;
    const Outcome o = prepareFake(entries({kAdobe, kSrgb}));
    ASSERT_TRUE(step.ran());
    ASSERT_EQ(o.result, 1) << o.code;
    EXPECT_EQ(shown[0], BST_UNCHECKED);
    EXPECT_EQ(shown[1], 0) << "no such button";
    EXPECT_EQ(shown[2], BST_UNCHECKED);
    EXPECT_EQ(entry->mode, 1);
    EXPECT_EQ(app.colourSpace(), 2);
}

}  // namespace
}  // namespace converter::test

namespace converter::test {
namespace {

// Returns non-zero only for WM_INITDIALOG so the default focus is set; every other message gets
// default handling.
INT_PTR CALLBACK quietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Checks each format resource's template size, caption, shared controls, and its own present and
// absent control ids.
TEST(FormatDialogResources, EachDialogHasItsSizeAndItsControls) {
    const std::vector<int> common = {1, 2, 1569, 1570, 1571, 1572};
    const struct {
        const char* name;
        short width, height;
        std::vector<int> present, absent;
    } cases[] = {
        {"CCDRAW_FORMAT_DIALOG", 371, 265, {1566, 1553, 1556, 1567, 1557, 1561, 1568, 1562, 1563, 1565}, {}},
        {"CCDRAW_FORMAT_DIALOG1", 371, 179, {1566, 1553, 1556, 1568, 1562, 1565}, {1567, 1557, 1561}},
        {"CCDRAW_FORMAT_DIALOG2", 371, 203, {1567, 1557, 1561, 1568, 1562, 1565}, {1566, 1553, 1556}},
    };
    HINSTANCE module = GetModuleHandleA(nullptr);
    for (const auto& c : cases) {
        HRSRC found = FindResourceA(module, c.name, MAKEINTRESOURCEA(5));  // RT_DIALOG
        ASSERT_NE(found, nullptr) << c.name;
        // Read as a plain DLGTEMPLATE header, so cx and cy give the dialog's size in dialog units.
        const auto* header = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, found)));
        ASSERT_NE(header, nullptr) << c.name;
        EXPECT_EQ(header->cx, c.width) << c.name;
        EXPECT_EQ(header->cy, c.height) << c.name;
        // Created modeless with no owner, so controls can be inspected without running a message
        // loop.
        HWND dialog = CreateDialogParamA(module, c.name, nullptr, quietDialog, 0);
        ASSERT_NE(dialog, nullptr) << c.name;
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "DARVENTO EX");
        for (int id : common) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << c.name << " " << id;
        for (int id : c.present) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << c.name << " " << id;
        for (int id : c.absent) EXPECT_EQ(GetDlgItem(dialog, id), nullptr) << c.name << " " << id;
        // BS_TYPEMASK isolates the button type from the other style bits; control 1 must be the
        // default push button in every variant.
        EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 1), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON) << c.name;
        DestroyWindow(dialog);
    }
}

}  // namespace
}  // namespace converter::test
