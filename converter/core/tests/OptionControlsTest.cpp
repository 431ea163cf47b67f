// The option controls against a parameter block and the queue: the
// destination formats by output choice, the output sizes, the convert
// buttons while a run is under way, the folder choice, saving a gray-point
// balance, camera settings ending a gray-point pick, and which control
// enables which.
#include <algorithm>

#include "ControlGroup.h"
#include "codec/MemoryCodecStream.h"
#include "OptionControlsFixture.h"

namespace converter::test {
namespace {

using OptionControls = OptionBench;

// Output choice 2 of the 8-bit library: no 16-bit TIFF. Index 0 is 8-bit TIFF and index 3 is the
// BASIC JPEG.
const std::vector<std::string> kEightBitFormats = {"8bit Exif-TIFF", "8bit Exif-JPEG (FINE)",
                                                   "8bit Exif-JPEG (NORMAL)", "8bit Exif-JPEG (BASIC)"};
// Output choice 0: 16-bit TIFF comes first, and 8-bit TIFF is not offered.
const std::vector<std::string> kAdobeFormats = {"16bit TIFF", "8bit Exif-JPEG (FINE)", "8bit Exif-JPEG (NORMAL)",
                                                "8bit Exif-JPEG (BASIC)"};

// The 8-bit library (output choice 2, no 16-bit TIFF) with "A.QVR" open and
// prepared, and the worker started on `development`.
void startWorkerOnAFile(OptionControls& bench, workertest::FakeDevelopment& development) {
    // Equal mode and savedMode, so the list is not reset for a changed output choice.
    bench.openEightBitLibrary(2, 2);
    RawDevelopContext& binding = bench.program.context();
    ASSERT_EQ(0, binding.openFile(bench.files.file("A.QVR").c_str()));
    codec::MemoryCodecStream stream;
    // The file is prepared through an in-memory codec stream.
    ASSERT_EQ(0, binding.prepareFile(stream));
    bench.worker.setDevelopment(&development);
    // The only place where the fixture's worker is started; the other tests edit its snapshot as
    // the request.
    bench.worker.startWorker();
}

// In each case mode and savedMode are equal, so only the offered-formats rule applies. A word that
// the list offers stays and is selected; any other word becomes the list's first entry. The
// corrected word reaches the block, the binding's current parameters and the settings entry.
TEST_F(OptionControls, TheFormatListFollowsTheOutputChoiceAndTheBlockTakesAWordItOffers) {
    ParameterEntry* entry = openEightBitLibrary(2, 2);
    // given is the block's starting word, selected is the expected list index, word is the block's
    // final word and kind is the final file kind: 0 in every TIFF case and 1 in every JPEG case.
    const struct {
        const char* name;
        int mode;
        std::uint32_t given;
        std::vector<std::string> formats;
        int selected;
        std::uint32_t word;
        int kind;
    } cases[] = {
        {"sRGB of the 8-bit library: another word becomes 8-bit TIFF", 2, format::kTiff16WithProfile,
         kEightBitFormats, 0, format::kTiff8, 0},
        {"sRGB of the 8-bit library: a JPEG stays", 2, format::kJpegBasic, kEightBitFormats, 3, format::kJpegBasic, 1},
        {"Adobe RGB: a JPEG", 0, format::kJpegNormal, kAdobeFormats, 2, format::kJpegNormal, 1},
        {"Adobe RGB: 8-bit TIFF is not offered", 0, format::kTiff8, kAdobeFormats, 0, format::kTiff16WithProfile, 0},
        {"Pellora RGB: always 16-bit TIFF", 1, format::kJpegFine, {"16bit TIFF"}, 0, format::kTiff16WithProfile, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are set together so that no case counts as a changed output choice.
        entry->mode = entry->savedMode = c.mode;
        DevelopParams block;
        block.outputFormat = c.given;
        // A kind that no case expects, so each case proves that the call wrote the kind.
        block.outputFileKind = 7;
        // Example: mode 2 with kTiff16WithProfile, which the 8-bit list lacks, selects index 0,
        // rewrites the word to kTiff8 and sets kind 0.
        model->updateFormatList(0, &block, false);
        EXPECT_EQ(entries(1379), c.formats);
        EXPECT_EQ(list(1379)->selection(), c.selected);
        EXPECT_EQ(block.outputFormat, c.word);
        EXPECT_EQ(block.outputFileKind, c.kind);
        // The correction is not limited to the block: the binding and the settings entry hold the
        // same word.
        EXPECT_EQ(program.context().currentParams().outputFormat, c.word);
        EXPECT_EQ(entry->outFormat, c.word);
    }
    // The library's output sizes, the block's one chosen.
    EXPECT_EQ(entries(1366), (std::vector<std::string>{" 640 x 480", " 320 x 240"}));
}

// A mode that differs from savedMode forces the first format of the new list and kind 0. This
// happens even for a JPEG that the new list offers.
TEST_F(OptionControls, AChangedOutputChoiceSelectsTheFirstFormatAndATiffName) {
    const struct {
        int mode, savedMode;
        std::uint32_t word;
    } cases[] = {{0, 2, format::kTiff16WithProfile}, {2, 0, format::kTiff8}};
    ParameterEntry* entry = openEightBitLibrary(0, 0);
    for (const auto& c : cases) {
        entry->mode = c.mode;
        entry->savedMode = c.savedMode;
        DevelopParams block;
        // JPEG NORMAL is in both lists, so the reset comes from the changed choice alone.
        block.outputFormat = format::kJpegNormal;
        block.outputFileKind = 1;
        model->updateFormatList(0, &block, false);
        EXPECT_EQ(list(1379)->selection(), 0) << c.mode;
        EXPECT_EQ(block.outputFormat, c.word) << c.mode;
        EXPECT_EQ(block.outputFileKind, 0) << c.mode;
        // After the call, savedMode takes the current mode, so the change is handled only once.
        EXPECT_EQ(entry->savedMode, c.mode);
    }
}

TEST_F(OptionControls, NothingIsShownWhileTheMainWindowIsHidden) {
    openEightBitLibrary(2, 2);
    // Hides the window that SetUp showed; the list stays empty and the block keeps a word that the
    // 8-bit list does not offer.
    ShowWindow(mainWindow, SW_HIDE);
    DevelopParams block;
    block.outputFormat = format::kTiff16WithProfile;
    model->updateFormatList(0, &block, false);
    EXPECT_TRUE(entries(1379).empty());
    EXPECT_EQ(block.outputFormat, format::kTiff16WithProfile);
}

// Each row gives the flags set on the queue worker and the caption and state expected for Convert
// (1370) and Convert all (1371). With any nonzero flags, the folder list, Set, the format list and
// the camera-settings switch are disabled.
TEST_F(OptionControls, ARunningConversionRelabelsItsButtonAsCancel) {
    makeCurrentEntry();
    // "Specified folder", so that in the idle row the Set button 1495 is enabled again.
    list(1493)->select(1);
    const struct {
        unsigned flags;
        const char* convert;
        bool convertOn;
        const char* convertAll;
        bool convertAllOn;
    } cases[] = {
        {0x20, "Cancel", true, "Convert all", false},
        {0x40, "Convert", false, "Cancel", true},
        {0x20 | 0x10, "Convert", false, "Cancel", true},
        {0, "Convert", true, "Convert all", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        queueWorker.set(c.flags);
        // 0 for the argument; the gray-point test shows that a nonzero value disables the save and
        // initialise buttons.
        model->updateControls(0);
        EXPECT_EQ(caption(1370), c.convert);
        EXPECT_EQ(enabled(1370), c.convertOn);
        EXPECT_EQ(caption(1371), c.convertAll);
        EXPECT_EQ(enabled(1371), c.convertAllOn);
        const bool idle = c.flags == 0;
        EXPECT_EQ(enabled(1493), idle);
        EXPECT_EQ(enabled(1495), idle);
        EXPECT_EQ(enabled(1379), idle);
        EXPECT_EQ(enabled(1391), idle);
    }
}

// The monitor item sits at position 9 after nine unrelated items. It must be greyed only during a
// run, and the other items must never be greyed, so the model has to find the item by its command.
TEST_F(OptionControls, ARunGreysTheMonitorProfileItemWhereverTheSystemMenuHasIt) {
    // WS_CAPTION and WS_SYSMENU give the window a system menu to edit.
    HWND framed = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                  -300, -300, 60, 60, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(framed, nullptr);
    model->setMainWindow(framed);
    // FALSE returns the window's own copy of the menu, which is what the model sees.
    HMENU menu = GetSystemMenu(framed, FALSE);
    ASSERT_NE(menu, nullptr);
    // Nine items of another system before the switch: position 7 is not it.
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    for (UINT i = 0; i < 9; ++i) AppendMenuA(menu, MF_STRING, 0x7000 + i, "other");
    AppendMenuA(menu, MF_STRING, 701, "monitor");
    // The idle row comes last, so the item is shown to be enabled again after a run.
    for (unsigned flags : {0x40u, 0x20u, 0u}) {
        SCOPED_TRACE(flags);
        queueWorker.set(flags);
        model->updateControls(0);
        EXPECT_EQ((GetMenuState(menu, 701, MF_BYCOMMAND) & MF_GRAYED) != 0, flags != 0);
        for (UINT i = 0; i < 9; ++i) EXPECT_EQ(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED, 0u) << i;
    }
    // The fixture's window is restored before this one is destroyed, so TearDown detaches a live
    // window.
    model->setMainWindow(mainWindow);
    DestroyWindow(framed);
}

// No current entry here: Set follows the folder choice, even back on after a 0, while Convert and
// the folder list stay disabled.
TEST_F(OptionControls, SetFollowsTheSpecifiedFolderAlsoWithoutACurrentFile) {
    for (int choice : {1, 0, 1}) {
        list(1493)->select(choice);
        model->updateControls(0);
        EXPECT_EQ(enabled(1495), choice == 1) << choice;
        EXPECT_FALSE(enabled(1370));
        EXPECT_FALSE(enabled(1493));
    }
}

TEST_F(OptionControls, AGrayPointBalanceIsSavedOnlyOnceItsPointIsMeasured) {
    makeCurrentEntry();
    // The worker never runs, so this snapshot is the request that updateControls reads.
    DevelopParams* request = worker.readSnapshot();
    const struct {
        int whiteMode;
        int pointSet;
        int settingsBusy;
        bool save;
        bool initialise;
    } cases[] = {
        {3, 0, 0, false, true}, {3, 1, 0, true, true}, {1, 0, 0, true, true}, {3, 1, 1, false, false},
    };
    for (const auto& c : cases) {
        // Custom settings are restored on every pass, since only the balance fields vary.
        request->customSettings = 1;
        request->whiteBalanceMode = c.whiteMode;
        request->grayPointSet = static_cast<std::uint8_t>(c.pointSet);
        model->updateControls(c.settingsBusy);
        EXPECT_EQ(enabled(1395), c.save) << c.whiteMode << c.pointSet << c.settingsBusy;
        EXPECT_EQ(enabled(1393), c.initialise);
        EXPECT_EQ(enabled(1394), c.initialise);
    }
    pane.image = false;  // no preview yet: nothing to save
    model->updateControls(0);
    EXPECT_FALSE(enabled(1395));
    // Without an image, Convert is disabled as well.
    EXPECT_FALSE(enabled(1370));
}

TEST_F(OptionControls, CameraSettingsEndAGrayPointPickAndCustomSettingsGiveThePickerBack) {
    makeCurrentEntry();
    // The library is opened after the entry is queued, so the entry is never checked against it.
    openEightBitLibrary(2, 2);
    // Enables the settings switches before they are clicked.
    model->updateControls(0);
    DevelopParams* request = worker.readSnapshot();
    request->customSettings = 1;
    request->whiteBalanceMode = 3;
    request->grayPointSet = 1;
    request->pickRequest = 1;
    // A nonzero point, so its reset to the origin is visible.
    program.context().setFineTunePoint(500, -300);
    pane.setTool(PartVexlorPreview::kToolGrayPicker);

    // check() changes the state and its dependents; performOption then runs the option's action on
    // the request, the pane and the binding.
    check(1391);
    model->performOption(1391);
    EXPECT_EQ(request->customSettings, 0);
    EXPECT_EQ(request->grayPointSet, 0);
    EXPECT_EQ(request->pickRequest, 0);
    EXPECT_EQ(pane.tool(), PartVexlorPreview::kToolNone);
    EXPECT_EQ(program.context().fineTunePoint().x, 0);
    EXPECT_EQ(program.context().fineTunePoint().y, 0);
    // The white panel is asked to reset its point exactly once.
    EXPECT_EQ(log.count("white.reset"), 1);

    check(1392);
    model->performOption(1392);
    EXPECT_EQ(request->customSettings, 1);
    EXPECT_EQ(pane.tool(), PartVexlorPreview::kToolGrayPicker);
    // Counts every update request the pane received over both switches.
    EXPECT_EQ(pane.requests, 2);
}

// The rows are applied in order and build on each other's state. For example, "custom boxes"
// checks 1392 and five boxes, which enables the curve and light-source choices, while their lists
// 1404 and 1427 and button 149 stay off until a choice is made.
TEST_F(OptionControls, EachControlEnablesItsDependentsWhileItIsChecked) {
    makeCurrentEntry();
    // The two settings switches are enabled only once an entry is current.
    model->updateControls(0);  // ready: the two setting switches are enabled
    ASSERT_TRUE(enabled(1391));
    struct Row {
        const char* name;
        std::vector<int> checks;  // checked in this order
        std::vector<int> on, off;
    };
    // Example: 1402 with 1422 enables both lists but not 149; 1403 with 1423 reverses this; 1424
    // leaves 149 and 1427 disabled.
    const Row rows[] = {
        {"camera settings", {1391}, {1391, 1392}, {1401, 1421, 1441, 1451, 1454, 1461}},
        {"custom settings", {1392}, {1401, 1421, 1441, 1451, 1454, 1461}, {1402, 1403, 1422, 1443, 1452, 1462}},
        {"custom boxes", {1392, 1401, 1421, 1441, 1451, 1461},
         {1402, 1403, 1422, 1423, 1424, 1443, 1452, 1462}, {1404, 1427, 149}},
        {"standard curve and light source", {1402, 1422}, {1404, 1427}, {149}},
        {"manual curve and gray picker", {1403, 1423}, {149}, {1404, 1427}},
        {"colour temperature", {1424}, {}, {149, 1427}},
        {"back to camera settings", {1391}, {}, {1401, 1402, 1404, 1421, 1422, 1443, 149}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int id : row.checks) check(id);
        for (int id : row.on) EXPECT_TRUE(enabled(id)) << id;
        for (int id : row.off) EXPECT_FALSE(enabled(id)) << id;
    }
    // The groups: one button of each checked at a time.
    for (const auto& group : {std::vector<int>{1391, 1392}, std::vector<int>{1402, 1403},
                              std::vector<int>{1422, 1423, 1424}}) {
        for (int chosen : group) {
            check(chosen);
            for (int id : group) EXPECT_EQ(isChecked(id), id == chosen) << chosen << " " << id;
        }
    }
}

// An engine sync without a prepared file logs nothing. A snapshot sync reaches each of the four
// panels. A view set that is not full makes the engine sync throw an int.
TEST_F(OptionControls, PanelsFollowTheEngineOnlyWithAPreparedFileAndAllPanels) {
    model->syncPanelsFromEngine(&program.context());  // no file prepared: nothing
    EXPECT_TRUE(log.calls.empty());
    model->syncPanelsFromSnapshot(worker.readSnapshot());
    std::vector<std::string> calls = log.calls;
    // Sorted so that the call order between panels is not part of the check.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"range.snapshot", "temp.snapshot", "tone.snapshot", "white.snapshot"}));
    ModelVexlor::Views partial;
    partial.tone = &tone;
    // Replaces the full view set with one that names only the tone panel; TearDown detaches it as
    // usual.
    model->attachViews(partial);
    EXPECT_THROW(model->syncPanelsFromEngine(&program.context()), int);
}

TEST_F(OptionControls, ANewFileShownByTheWorkerBringsItsFormatsAndPanelsFromTheBinding) {
    workertest::FakeDevelopment development;
    ASSERT_NO_FATAL_FAILURE(startWorkerOnAFile(*this, development));
    RawDevelopContext& binding = program.context();
    // Opening the library alone fills no format list.
    ASSERT_TRUE(entries(1379).empty());

    // The mark is cleared once the worker's preview is shown, as the last check expects.
    model->markNewFile();
    DevelopParams* snapshot = worker.readSnapshot();
    snapshot->sharpnessIndex = 1;
    ASSERT_TRUE(worker.requestPreview(snapshot));
    // The format list and the panels are filled when the worker finishes, so the checks follow the
    // wait and the stop.
    ASSERT_EQ(UiThreadCalls::wait(worker.previewDoneEvent(), workertest::kWaitLimit), WAIT_OBJECT_0);
    worker.stop();

    EXPECT_EQ(entries(1379), kEightBitFormats);
    std::vector<std::string> panels;
    // Only engine syncs and range.supported are kept; pane and activation calls are ignored.
    for (const std::string& call : log.calls)
        if (call.find(".engine") != std::string::npos || call.rfind("range.supported", 0) == 0) panels.push_back(call);
    std::sort(panels.begin(), panels.end());
    // The expected value follows bit 2 of the binding's capability flags, so the test holds
    // whichever way the library reports it.
    const std::string supported = std::string("range.supported ") + ((binding.capabilityFlags() & 2) ? "1" : "0");
    EXPECT_EQ(panels, (std::vector<std::string>{"range.engine", supported, "temp.engine", "tone.engine", "white.engine"}));
    EXPECT_FALSE(model->newFileMarked());
}

// The format the list corrects for a new file is the one the next preview
// leaves in the binding's block, which the conversion writes.
TEST_F(OptionControls, TheFormatTheListShowsForANewFileIsTheOneConverted) {
    workertest::FakeDevelopment development;
    ASSERT_NO_FATAL_FAILURE(startWorkerOnAFile(*this, development));  // offers no 16-bit TIFF
    RawDevelopContext& binding = program.context();

    model->markNewFile();
    DevelopParams* snapshot = worker.readSnapshot();
    snapshot->sharpnessIndex = 1;
    // Asks for 16-bit TIFF, which the 8-bit library does not offer, with kind 0.
    snapshot->outputFormat = format::kTiff16WithProfile;
    snapshot->outputFileKind = 0;
    ASSERT_TRUE(worker.requestPreview(snapshot));
    ASSERT_EQ(UiThreadCalls::wait(worker.previewDoneEvent(), workertest::kWaitLimit), WAIT_OBJECT_0);
    ASSERT_EQ(list(1379)->selection(), 0);
    ASSERT_EQ(entries(1379).front(), "8bit Exif-TIFF");

    // A later change of the settings is developed from the request.
    snapshot = worker.readSnapshot();
    // The correction was written back into the request, so the next preview develops 8-bit TIFF.
    EXPECT_EQ(snapshot->outputFormat, format::kTiff8);
    snapshot->sharpnessIndex = 2;
    ASSERT_TRUE(worker.requestPreview(snapshot));
    ASSERT_EQ(UiThreadCalls::wait(worker.previewDoneEvent(), workertest::kWaitLimit), WAIT_OBJECT_0);
    worker.stop();
    // One development for each preview request.
    ASSERT_EQ(development.developed().size(), 2u);
    EXPECT_EQ(binding.currentParams().outputFormat, format::kTiff8);
    EXPECT_EQ(binding.currentParams().outputFileKind, 0);
}

// Undo after a new light source brings back the light source and the
// fine-tune point the user had; a second Undo the new one from the middle.
TEST_F(OptionControls, UndoAfterANewLightSourceBringsBackTheBalanceTheUserHad) {
    makeCurrentEntry();
    openEightBitLibrary(2, 2);
    // With no block, the lists, including light sources 1427, are filled from the library alone.
    model->updateFormatList(0, nullptr, false);
    RawDevelopContext& binding = program.context();
    DevelopParams* snapshot = worker.readSnapshot();
    snapshot->customSettings = 1;
    snapshot->whiteBalanceMode = 1;
    snapshot->lightSourceIndex = 0;
    binding.setFineTunePoint(400, -300);
    // Custom settings, box 1421 and the standard light source 1422 enable list 1427, as the
    // dependency test shows.
    for (int id : {1392, 1421, 1422}) check(id);
    model->updateControls(0);

    list(1427)->select(1);
    // Applying a new light source clears the fine-tune point that was set.
    model->performOption(1427);
    ASSERT_EQ(snapshot->lightSourceIndex, 1);
    ASSERT_EQ(binding.fineTunePoint().x, 0);
    ASSERT_EQ(binding.fineTunePoint().y, 0);

    const struct {
        int lightSource, x, y;
    } undos[] = {{0, 400, -300}, {1, 0, 0}};
    for (const auto& u : undos) {
        // 1425 is the Undo button.
        model->performOption(1425);
        EXPECT_EQ(snapshot->whiteBalanceMode, 1);
        EXPECT_EQ(snapshot->lightSourceIndex, u.lightSource);
        EXPECT_EQ(binding.fineTunePoint().x, u.x);
        EXPECT_EQ(binding.fineTunePoint().y, u.y);
    }
}

// Filing id 1443 twice makes the newer control win. An id filed with no control finds no control
// but is still served by find(). Ids that were never filed find nothing.
TEST_F(OptionControls, AControlGroupFindsTheNewestControlAndServesIdsWithoutACommand) {
    framework::Ref<ControlGroup> group(new ControlGroup);
    framework::Ref<controlstest::StubHandler> command(new controlstest::StubHandler);
    group->addControl(1443, nullptr, control(1443));
    group->addControl(1443, command.get(), control(1452));
    group->addControl(1462, nullptr, nullptr);
    // Compared with the model's own lookup of 1452, because the group returns the control object
    // itself.
    EXPECT_EQ(group->findControl(1443), model->findControl(1452));
    EXPECT_EQ(group->findControl(1441), nullptr);
    EXPECT_EQ(group->findControl(1462), nullptr);
    // The newest handler takes the id; an id filed without one is served.
    group->perform(1443, nullptr);
    EXPECT_EQ(command->performed, std::vector<int>{1443});
    EXPECT_NE(group->find(1462), nullptr);
    EXPECT_EQ(group->find(1461), nullptr);
}

}  // namespace
}  // namespace converter::test
