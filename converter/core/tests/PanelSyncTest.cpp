// The settings handlers as a table: from the controls' states and a
// snapshot, what each control's command changes in the snapshot, which undo
// state the binding keeps, and that it asks for exactly one preview.
#include <functional>
#include <ostream>

#include "OptionControlsFixture.h"

namespace converter::test {
namespace {

// One row of the table: the clicks in `checks` run in order, then the optional list selection,
// then command `id`. Beforehand, `before` seeds the snapshot and the binding so that a change
// shows up. Afterwards, `after` checks the snapshot, and the last three fields give the expected
// undo states and preview count.
struct Handler {
    const char* name;
    std::vector<int> checks;  // the user's clicks before the command
    int list, listIndex;      // a list's selection before it (list 0: none)
    int id;                   // the command
    std::function<void(DevelopParams&, RawDevelopContext&)> before;
    std::function<void(const DevelopParams&)> after;
    // Expected values of `binding.toneUndoKept()` and `binding.whiteUndoKept()` after the command.
    // `requests` is the expected `pane.requests`.
    bool toneKept, whiteKept;
    int requests;
};

// A failed row is named, not dumped.
void PrintTo(const Handler& h, std::ostream* out) { *out << h.name; }

// The `before` step for rows whose start state needs no seeding: the snapshot and binding stay as
// the fixture left them.
void none(DevelopParams&, RawDevelopContext&) {}

// Each row seeds a value the command must change, so a command that does nothing fails. For
// example, `white_custom_off` starts from `whiteBalanceMode` 3 and `grayPointSet` 1, clicks only
// 1392 and runs 1421, expecting both at 0. `colour_temperature_left` is the only row expecting no
// preview: it is also the only row where the command differs from the last click, and its mode
// stays 1.
const Handler kHandlers[] = {
    {"camera_setting", {1391}, 0, 0, 1391, none,
     [](const DevelopParams& s) { EXPECT_EQ(s.customSettings, 0); }, false, false, 1},
    {"custom_setting", {1392}, 0, 0, 1392, [](DevelopParams& s, RawDevelopContext&) { s.customSettings = 0; },
     [](const DevelopParams& s) { EXPECT_EQ(s.customSettings, 1); }, false, false, 1},
    {"tone_custom_with_manual_curve", {1392, 1401, 1403}, 0, 0, 1401,
     [](DevelopParams& s, RawDevelopContext&) { s.toneMode = 0; },
     [](const DevelopParams& s) { EXPECT_EQ(s.toneMode, 2); }, true, false, 1},
    {"tone_custom_off", {1392}, 0, 0, 1401, [](DevelopParams& s, RawDevelopContext&) { s.toneMode = 2; },
     [](const DevelopParams& s) { EXPECT_EQ(s.toneMode, 0); }, true, false, 1},
    {"standard_curve", {1392, 1401, 1402}, 0, 0, 1402, [](DevelopParams& s, RawDevelopContext&) { s.toneMode = 2; },
     [](const DevelopParams& s) { EXPECT_EQ(s.toneMode, 1); }, true, false, 1},
    {"manual_curve", {1392, 1401, 1403}, 0, 0, 1403, [](DevelopParams& s, RawDevelopContext&) { s.toneMode = 1; },
     [](const DevelopParams& s) { EXPECT_EQ(s.toneMode, 2); }, true, false, 1},
    {"white_custom_with_temperature", {1392, 1421, 1424}, 0, 0, 1421, none,
     [](const DevelopParams& s) { EXPECT_EQ(s.whiteBalanceMode, 2); }, false, true, 1},
    {"white_custom_off", {1392}, 0, 0, 1421,
     [](DevelopParams& s, RawDevelopContext&) {
         // Both start non-zero so that the check after the command sees them reset, not just left
         // at a default.
         s.whiteBalanceMode = 3;
         s.grayPointSet = 1;
     },
     [](const DevelopParams& s) {
         EXPECT_EQ(s.whiteBalanceMode, 0);
         EXPECT_EQ(s.grayPointSet, 0);
     },
     false, true, 1},
    {"light_source_during_a_pick", {1392, 1421, 1422}, 0, 0, 1422,
     [](DevelopParams& s, RawDevelopContext&) {
         // A pending pick is set so the row shows that the command clears it along with changing
         // the mode.
         s.whiteBalanceMode = 3;
         s.pickRequest = 1;
     },
     [](const DevelopParams& s) {
         EXPECT_EQ(s.whiteBalanceMode, 1);
         EXPECT_EQ(s.pickRequest, 0);
     },
     false, false, 1},
    {"gray_picker", {1392, 1421, 1423}, 0, 0, 1423, [](DevelopParams& s, RawDevelopContext&) { s.whiteBalanceMode = 1; },
     [](const DevelopParams& s) { EXPECT_EQ(s.whiteBalanceMode, 3); }, false, true, 1},
    {"colour_temperature", {1392, 1421, 1424}, 0, 0, 1424,
     [](DevelopParams& s, RawDevelopContext&) { s.whiteBalanceMode = 1; },
     [](const DevelopParams& s) { EXPECT_EQ(s.whiteBalanceMode, 2); }, false, true, 1},
    {"colour_temperature_left", {1392, 1421, 1422}, 0, 0, 1424,
     [](DevelopParams& s, RawDevelopContext&) { s.whiteBalanceMode = 1; },
     [](const DevelopParams& s) { EXPECT_EQ(s.whiteBalanceMode, 1); }, false, false, 0},
    {"sharpness_custom", {1392, 1441}, 0, 0, 1441, none,
     [](const DevelopParams& s) { EXPECT_EQ(s.sharpnessCustom, 1); }, false, false, 1},
    {"colour_custom", {1392, 1451}, 0, 0, 1451, none, [](const DevelopParams& s) { EXPECT_EQ(s.colourCustom, 1); },
     false, false, 1},
    {"sensitization_custom", {1392, 1461}, 0, 0, 1461, none,
     [](const DevelopParams& s) { EXPECT_EQ(s.sensitizationCustom, 1); }, false, false, 1},
    {"tone_curve_list", {1392, 1401, 1402}, 1404, 2, 1404, none,
     [](const DevelopParams& s) { EXPECT_EQ(s.toneCurveIndex, 2); }, true, false, 1},
    {"light_source_list", {1392, 1421, 1422}, 1427, 1, 1427,
     [](DevelopParams&, RawDevelopContext& b) { b.setFineTunePoint(400, 400); },
     [](const DevelopParams& s) { EXPECT_EQ(s.lightSourceIndex, 1); }, false, true, 1},
    {"sharpness_list", {1392, 1441}, 1443, 2, 1443, none,
     [](const DevelopParams& s) { EXPECT_EQ(s.sharpnessIndex, 2); }, false, false, 1},
    {"sensitization_list", {1392, 1461}, 1462, 1, 1462, none,
     [](const DevelopParams& s) { EXPECT_EQ(s.sensitizationIndex, 1); }, false, false, 1},
    {"tone_undo", {1392, 1401, 1403}, 0, 0, 1407,
     [](DevelopParams& s, RawDevelopContext& b) {
         // Saves a state with `toneMode` 1, then moves the snapshot to 2. Command 1407 passes only
         // if it restores 1 from the binding's saved state, and it also sets `reapplySettings`.
         s.toneMode = 1;
         b.saveToneState(&s);
         s.toneMode = 2;
     },
     [](const DevelopParams& s) {
         EXPECT_EQ(s.toneMode, 1);
         EXPECT_EQ(s.reapplySettings, 1);
     },
     true, false, 1},
    {"white_undo", {1392, 1421, 1424}, 0, 0, 1425,
     [](DevelopParams& s, RawDevelopContext& b) {
         // As in `tone_undo`: saved at 1, changed to 2, so 1425 must bring back the saved 1.
         s.whiteBalanceMode = 1;
         b.saveWhiteState(&s);
         s.whiteBalanceMode = 2;
     },
     [](const DevelopParams& s) { EXPECT_EQ(s.whiteBalanceMode, 1); }, false, true, 1},
    {"initialise", {1392, 1401, 1403, 1421, 1424}, 0, 0, 1393,
     [](DevelopParams& s, RawDevelopContext&) {
         // Both modes start at 2 and every setting box is checked, so the command must reset both
         // to 0. The row still expects neither undo state kept.
         s.toneMode = 2;
         s.whiteBalanceMode = 2;
     },
     [](const DevelopParams& s) {
         EXPECT_EQ(s.toneMode, 0);
         EXPECT_EQ(s.whiteBalanceMode, 0);
     },
     false, false, 1},
};

// Each row runs on a fresh bench opened on a 2 x 2 eight-bit library, with its lists and controls
// filled before the row's clicks.
class PanelSync : public OptionBench, public ::testing::WithParamInterface<Handler> {
public:
    // The order matters: the base bench first, then the current entry, then the library. Only
    // after those are the lists filled from the library and the controls updated to match.
    void SetUp() override {
        OptionBench::SetUp();
        makeCurrentEntry();
        openEightBitLibrary(2, 2);
        model->updateFormatList(0, nullptr, false);  // the lists hold the library's options
        model->updateControls(0);
    }
};

TEST_P(PanelSync, TheHandlerChangesTheSnapshotKeepsItsUndoStateAndRequestsOnePreview) {
    const Handler& h = GetParam();
    RawDevelopContext& binding = program.context();
    // Neither undo state is kept at the start, so a kept state afterwards comes from the row's own
    // steps.
    ASSERT_FALSE(binding.toneUndoKept());
    ASSERT_FALSE(binding.whiteUndoKept());
    DevelopParams* snapshot = worker.readSnapshot();
    // Every row starts with custom settings on. The `custom_setting` row overrides this in
    // `before` so its command can turn it back on.
    snapshot->customSettings = 1;
    // `before` runs ahead of the clicks, so the clicks and the command see the seeded snapshot.
    h.before(*snapshot, binding);
    for (int id : h.checks) check(id);
    // A list of 0 means the row selects nothing.
    if (h.list) list(h.list)->select(h.listIndex);

    model->performOption(h.id);
    h.after(*snapshot);
    EXPECT_EQ(binding.toneUndoKept(), h.toneKept);
    EXPECT_EQ(binding.whiteUndoKept(), h.whiteKept);
    // Only rows that keep a white state check the fine-tune point. `light_source_list` moves it to
    // (400, 400) beforehand, so it shows the reset to (0, 0).
    if (h.whiteKept) {
        // A new white balance is fine-tuned from the middle again.
        EXPECT_EQ(binding.fineTunePoint().x, 0);
        EXPECT_EQ(binding.fineTunePoint().y, 0);
    }
    // Counts the previews the pane was asked for. 1 on every row except `colour_temperature_left`,
    // which expects 0.
    EXPECT_EQ(pane.requests, h.requests);
}

// Tests are named after each row's `name`, so names must be unique and made only of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Handlers, PanelSync, ::testing::ValuesIn(kHandlers),
                         [](const ::testing::TestParamInfo<Handler>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace converter::test
