// The settings panel's sliders (dynamic range, colour temperature): snapping
// to the file's steps, applying the nearest step to the snapshot, labels and
// the temperature table's index checks, drawing, the drag cycle of their
// controllers, the dynamic-range view's custom box, and the workers' syncs
// through the hand-off.
#include <gtest/gtest.h>

#include <thread>

#include "Buttons.h"
#include "SettingsPartsFixture.h"
#include "views/PartVexlorDynamicRange.h"
#include "views/PartVexlorTemp.h"

namespace converter::views::test {
namespace {

using frameworktest::DibCanvas;

// Adds two factories to the parts bench. Each sets the current parameters before it syncs, because
// the sync reads them, so the slider starts active at the chosen step. Without customSettings = 1
// the slider would not become active, as the apply test shows.
class SettingsParts : public PartsBench {
public:
    // A dynamic-range slider of `width`, attached and laid out, following
    // the prepared binding with the custom dynamic range at step `index`.
    framework::Ref<PartVexlorDynamicRange> rangeSlider(int width = 200, std::uint16_t index = 0) {
        // The native parent is the bench's off-screen popup, so the slider's window exists without
        // a shown frame; 24 is the slider's height, which the layout below repeats.
        framework::Ref<PartVexlorDynamicRange> s(PartVexlorDynamicRange::create(1426, width, 24, nullptr, &parent));
        s->attach(view.get());
        s->layout(Rect(0, 0, width, 24), 1);
        current().customSettings = 1;
        current().dynamicRangeCustom = 1;
        current().dynamicRangeIndex = index;
        // Synced on the calling thread, the slider takes the binding's steps at once; the hand-off
        // test shows that a sync from another thread waits for the UI thread's pending calls.
        s->syncFromEngine(&binding());
        return s;
    }
    // A temperature slider of `width` following the binding in the colour
    // temperature mode at entry `index`.
    framework::Ref<PartVexlorTemp> temperatureSlider(int width = 200, std::uint16_t index = 0) {
        framework::Ref<PartVexlorTemp> s(PartVexlorTemp::create(1426, width, 26, nullptr, &parent));
        s->attach(view.get());
        s->layout(Rect(0, 0, width, 26), 1);
        current().customSettings = 1;
        // Mode 2 is the colour-temperature mode that the temperature slider follows; the index
        // then picks its entry in the fake's table.
        current().whiteBalanceMode = 2;
        current().colourTemperatureIndex = index;
        s->syncFromEngine(&binding());
        return s;
    }
};

// With no file prepared and no sync, each slider shows the range it was made with: 3500 K between
// the 2500K and 9500K labels, and 100% for the dynamic range.
TEST_F(SettingsParts, NewSlidersShowTheirInitialRanges) {
    framework::Ref<PartVexlorTemp> t(PartVexlorTemp::create(1426, 200, 26, nullptr, &parent));
    EXPECT_EQ(t->shownValue(), 3500);
    EXPECT_STREQ(t->minimumLabel().text(), "2500K");
    EXPECT_STREQ(t->maximumLabel().text(), "9500K");
    framework::Ref<PartVexlorDynamicRange> r(PartVexlorDynamicRange::create(1426, 200, 24, nullptr, &parent));
    EXPECT_EQ(r->shownValue(), 100);
    EXPECT_STREQ(r->minimumLabel().text(), " 100%");
    // Creating the part also creates its native window under the bench's parent, yet the slider
    // stays inactive until a sync makes it active.
    EXPECT_NE(r->handle(), nullptr);
    EXPECT_FALSE(r->isActive());
}

TEST_F(SettingsParts, PointerSnapsWithinAFifthOfAGapAtWidth200) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorDynamicRange> s = rangeSlider();
    // The three steps come from the fake's "dynamicrange = 100 200 400" line.
    ASSERT_EQ(s->stepCount(), 3);
    EXPECT_STREQ(s->maximumLabel().text(), " 400%");
    // The value under x is 100 + 300 (x - 40) / 120; the rows run in order,
    // each from where the previous one left the pointer.
    const struct {
        // Each row gives the x passed in, the value expected on show and the pointer's expected x.
        int x, shown, pointerX;
        const char* why;
    } rows[] = {
        {0, 100, 40, "left of the margin: 100"},
        {47, 100, 40, "117: within 20 of 100"},
        {48, 100, 40, "120: exactly a fifth above 100 does not snap"},
        {72, 100, 40, "180: exactly a fifth below 200 does not snap"},
        {73, 200, 80, "182"},
        {143, 200, 80, "357: 400 only above 360"},
        {145, 400, 159, "362; the pointer stops one short of w - 40"},
        {100, 400, 159, "250: between steps the pointer stays"},
        {96, 400, 159, "240: not below 200 + 40"},
        {95, 200, 80, "237"},
        {500, 400, 159, "past the right margin: 400"},
        {10, 100, 40, "back to the left"},
    };
    for (const auto& row : rows) {
        // The value snaps to a step only when it lies strictly within a fifth of the gap to that
        // step; otherwise shown value and pointer stay as the previous row left them. For example,
        // x 145 gives 100 + 300 × 105 / 120 = 362, and 362 lies within 40 (a fifth of 400 − 200)
        // of 400.
        s->trackMouse(row.x);
        EXPECT_EQ(s->shownValue(), row.shown) << row.why;
        EXPECT_EQ(s->pointerX(), row.pointerX) << row.why;
    }
}

// A width of 80 is exactly the range slider's two 40-pixel margins, and 32 is twice the
// temperature slider's 16-pixel margin. With no span left to track, both keep step 1 (200% and
// 5000 K) for every x.
TEST_F(SettingsParts, ASliderNoWiderThanTwoMarginsKeepsItsValue) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorDynamicRange> range = rangeSlider(80, 1);
    framework::Ref<PartVexlorTemp> temperature = temperatureSlider(32, 1);
    for (int x : {0, 16, 40, 79, 200}) {
        range->trackMouse(x);
        temperature->trackMouse(x);
        EXPECT_EQ(range->shownValue(), 200) << x;
        EXPECT_EQ(temperature->shownValue(), 5000) << x;
    }
}

TEST_F(SettingsParts, ApplyingWritesTheNearestStepTheLowerOnATie) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorDynamicRange> range = rangeSlider();
    framework::Ref<PartVexlorTemp> temperature = temperatureSlider();
    ASSERT_TRUE(range->isActive());
    ASSERT_TRUE(temperature->isActive());
    const struct {
        bool range;
        int shown, index;
    } rows[] = {
        {true, 300, 1},  {true, 150, 0},  {true, 301, 2},  {true, 400, 2},
        {false, 7425, 1}, {false, 7426, 2}, {false, 3775, 0}, {false, 2550, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        // The value 9 matches no step index, so any write the apply makes shows up;
        // dynamicRangeCustom is cleared for the same reason.
        snapshot()->dynamicRangeIndex = snapshot()->colourTemperatureIndex = 9;
        snapshot()->dynamicRangeCustom = 0;
        if (row.range) {
            range->setRange(row.shown, range->minimum(), range->maximum());
            range->applyValue();
            EXPECT_EQ(snapshot()->dynamicRangeIndex, row.index);
            EXPECT_EQ(snapshot()->dynamicRangeCustom, 1);
        } else {
            // The fine-tune point starts away from the centre, so its reset to (0, 0) by the apply
            // can be seen.
            binding().setFineTunePoint(500, -700);
            temperature->setRange(row.shown, temperature->minimum(), temperature->maximum());
            temperature->applyValue();
            EXPECT_EQ(snapshot()->colourTemperatureIndex, row.index);
            // The white balance is kept for Undo and its fine tuning starts
            // in the centre.
            EXPECT_TRUE(binding().whiteUndoKept());
            EXPECT_EQ(binding().fineTunePoint().x, 0);
            EXPECT_EQ(binding().fineTunePoint().y, 0);
        }
    }
    // Inactive sliders write nothing.
    range->setActive(false, nullptr);
    current().customSettings = 0;
    // With customSettings now 0, asking the temperature slider to become active has no effect, so
    // it stays inactive.
    temperature->setActive(true, nullptr);
    EXPECT_FALSE(temperature->isActive());
    snapshot()->dynamicRangeIndex = snapshot()->colourTemperatureIndex = 9;
    range->applyValue();
    temperature->applyValue();
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 9);
    EXPECT_EQ(snapshot()->colourTemperatureIndex, 9);
}

TEST_F(SettingsParts, TemperatureLabelsAndTheTableIndexChecked) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorTemp> s = temperatureSlider();
    EXPECT_STREQ(s->minimumLabel().text(), "2500K");
    // The labels show the limits rounded down to a hundred: 2550 becomes 2500K and 9850 becomes
    // 9800K.
    EXPECT_STREQ(s->maximumLabel().text(), "9800K");
    EXPECT_EQ(s->minimum(), 2550);
    EXPECT_EQ(s->maximum(), 9850);
    const struct {
        std::uint16_t index;
        int shown;
    } rows[] = {{1, 5000}, {2, 9850}, {3, 9850}, {500, 9850}, {0xFFFF, 2550}, {0x8000, 2550}};
    for (const auto& row : rows) {
        DevelopParams* shot = snapshot();
        shot->customSettings = 1;
        shot->whiteBalanceMode = 2;
        shot->colourTemperatureIndex = row.index;
        // On the UI thread the sync from a snapshot applies at once, and each row leaves the
        // slider active.
        s->syncFromSnapshot(shot);
        EXPECT_EQ(s->shownValue(), row.shown) << row.index;
        EXPECT_TRUE(s->isActive());
    }

    // A table without entries shows 0 K and applies nothing.
    binding().optionLists().temperatures.clear();
    s->syncFromEngine(&binding());
    EXPECT_EQ(s->stepCount(), 0);
    EXPECT_EQ(s->shownValue(), 0);
    EXPECT_STREQ(s->minimumLabel().text(), "   0K");
    snapshot()->colourTemperatureIndex = 9;
    s->applyValue();
    EXPECT_EQ(snapshot()->colourTemperatureIndex, 9);
    EXPECT_FALSE(binding().whiteUndoKept());
}

// No prepare() here: without a prepared file the dynamic range reports itself unsupported with
// both limits at 100, and the temperature limits are 0. Neither slider writes to the snapshot.
TEST_F(SettingsParts, WithoutAPreparedFileTheSlidersShowTheirEmptyRanges) {
    framework::Ref<PartVexlorDynamicRange> range = rangeSlider(200, 2);
    framework::Ref<PartVexlorTemp> temperature = temperatureSlider(200, 2);
    EXPECT_FALSE(range->supported());
    EXPECT_EQ(range->minimum(), 100);
    EXPECT_EQ(range->maximum(), 100);
    EXPECT_EQ(range->shownValue(), 100);
    EXPECT_EQ(temperature->maximum(), 0);
    EXPECT_EQ(temperature->shownValue(), 0);
    snapshot()->dynamicRangeIndex = snapshot()->colourTemperatureIndex = 9;
    range->applyValue();
    temperature->applyValue();
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 9);
    EXPECT_EQ(snapshot()->colourTemperatureIndex, 9);
}

TEST_F(SettingsParts, DynamicRangeIndexPastTheListTakesTheLastStep) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    const struct {
        std::uint16_t index;
        int shown;
    } rows[] = {{0, 100}, {1, 200}, {2, 400}, {3, 100}, {4, 400}, {700, 400}};
    for (const auto& row : rows) {
        // Each row builds a fresh slider, so no pointer position carries over from one row to the
        // next.
        framework::Ref<PartVexlorDynamicRange> s = rangeSlider(200, row.index);
        EXPECT_EQ(s->shownValue(), row.shown) << row.index;
    }
}

TEST_F(SettingsParts, DrawingTheScalesAndAnUnsupportedRange) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorDynamicRange> range = rangeSlider(200, 1);
    DibCanvas canvas(200, 24, 0x00FF00);
    {
        FixedFontGC gc(canvas.dc());
        range->draw(gc);
        // The fixed font's 35-pixel texts cut to the 30-pixel boxes.
        EXPECT_EQ(gc.lines, (std::vector<std::string>{" ...", " ..."}));
    }
    // The bracket open at the top from x 40 to 160 on row 10, the pointer
    // (at 80) under it.
    EXPECT_EQ(canvas.pixel(40, 6), 0x000000u);
    EXPECT_EQ(canvas.pixel(100, 10), 0x000000u);
    EXPECT_EQ(canvas.pixel(160, 6), 0x000000u);
    EXPECT_EQ(canvas.pixel(100, 4), kGround);
    EXPECT_GT(canvas.countOther(75, 11, 86, 16, kGround), 0);
    EXPECT_EQ(canvas.countOther(100, 11, 140, 24, kGround), 0);

    // The temperature scale is 168 pixels wide (16 to 184) over a span of 7300 K, which places
    // 5000 K at x 72.
    framework::Ref<PartVexlorTemp> temperature = temperatureSlider(200, 1);
    DibCanvas scale(200, 26, 0x00FF00);
    {
        FixedFontGC gc(scale.dc());
        temperature->draw(gc);
        EXPECT_EQ(gc.lines, (std::vector<std::string>{"2500K", "9800K"}));
    }
    // Open at the bottom on row 5 from 16 to 184 with a centre tick; the
    // pointer hangs below at 5000 K (16 + 2450 x 168 / 7300 = 72).
    EXPECT_EQ(temperature->pointerX(), 72);
    EXPECT_EQ(scale.pixel(16, 2), 0x000000u);
    EXPECT_EQ(scale.pixel(100, 2), 0x000000u);
    EXPECT_EQ(scale.pixel(130, 5), 0x000000u);
    EXPECT_EQ(scale.pixel(130, 2), kGround);
    EXPECT_GT(scale.countOther(67, 6, 78, 11, kGround), 0);

    // A library without the dynamic-range capability: ground only, and a
    // drag writes nothing.
    binding().optionLists().capabilityFlags = 1;
    range = rangeSlider(200, 1);
    EXPECT_FALSE(range->supported());
    DibCanvas bare(200, 24, 0x00FF00);
    {
        FixedFontGC gc(bare.dc());
        range->draw(gc);
        EXPECT_TRUE(gc.lines.empty());
    }
    EXPECT_EQ(bare.countOther(0, 0, 200, 24, kGround), 0);
    snapshot()->dynamicRangeIndex = 9;
    snapshot()->dynamicRangeCustom = 0;
    SliderController* c = range->controller();
    // Even a full press, move and release cycle on an unsupported slider leaves the snapshot's
    // sentinel values in place.
    buttonDown(true);
    c->mouseDown(Point(80, 12));
    c->mouseMove(Point(150, 12));
    buttonDown(false);
    c->mouseMove(Point(150, 12));
    range->applyValue();
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 9);
    EXPECT_EQ(snapshot()->dynamicRangeCustom, 0);
}

TEST_F(SettingsParts, ADragAppliesWhenItEndsAndAClickAtTheNextMove) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorDynamicRange> s = rangeSlider(200, 1);
    SliderController* c = s->controller();
    // The slider answers the waiting-controller key with its own controller and its own key with
    // itself; this is how the framework finds the controller for a drag.
    ASSERT_EQ(s->lookup(framework::VisualComponent::waitingController), c);
    ASSERT_EQ(s->lookup(PartVexlorDynamicRange::self), s.get());
    auto unwritten = [this] {
        snapshot()->dynamicRangeIndex = 9;
        snapshot()->dynamicRangeCustom = 0;
    };

    // A click: nothing until the next move, which applies the unchanged value.
    unwritten();
    // The controller reads the button's state from the test desktop's scripted input, not from the
    // event. A release is therefore noticed only at the next move, which ends the press and
    // applies the value.
    buttonDown(true);
    c->mouseDown(Point(80, 12));
    EXPECT_TRUE(c->dragging());
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 9);
    buttonDown(false);
    c->mouseMove(Point(80, 12));
    EXPECT_FALSE(c->dragging());
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 1);
    EXPECT_EQ(snapshot()->dynamicRangeCustom, 1);

    // A drag tracks without writing; leaving the control applies.
    unwritten();
    buttonDown(true);
    c->mouseDown(Point(80, 12));
    c->mouseMove(Point(150, 12));
    EXPECT_EQ(s->shownValue(), 400);
    EXPECT_EQ(c->lastPoint(), Point(150, 12));
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 9);
    // Leaving the control during a drag ends it and writes the tracked value's index (400 is index
    // 2).
    c->mouseExit(Point(250, 12));
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 2);

    // A move with the button down but no press before it tracks nothing.
    c->mouseMove(Point(45, 12));
    EXPECT_EQ(s->shownValue(), 400);

    // An inactive slider ignores the motion.
    unwritten();
    // Once inactive, the slider ignores presses, moves and exits alike: the shown value stays 400
    // and the sentinel 9 survives.
    s->setActive(false, nullptr);
    c->mouseDown(Point(150, 12));
    c->mouseMove(Point(45, 12));
    buttonDown(false);
    c->mouseMove(Point(45, 12));
    c->mouseExit(Point(45, 12));
    EXPECT_EQ(s->shownValue(), 400);
    EXPECT_EQ(snapshot()->dynamicRangeIndex, 9);
}

TEST_F(SettingsParts, TheCustomBoxSwitchesTheDynamicRange) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    attachViews();
    const Rect area(0, 0, 80, 20);
    // The state button registers under id 1454 through fileControl. The model's command table then
    // holds a handler under the same id, which the loop performs directly.
    framework::Ref<toolkit::StateButton> box(toolkit::StateButton::create(1454, &area, nullptr, &parent));
    model->fileControl(1454, box.get());
    framework::Ref<PartVexlorDynamicRange> s = rangeSlider(200, 1);
    framework::Object* command = model->commandTable()->find(1454);
    ASSERT_NE(command, nullptr);
    const struct {
        int checked;
        int capabilities;
        bool active;
        int custom, index, updates;
    } rows[] = {
        {1, 2, true, 1, 1, 0},
        {0, 2, false, 0, 9, 1},
        {1, 1, false, 0, 9, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.checked);
        binding().optionLists().capabilityFlags = row.capabilities;
        s->syncFromEngine(&binding());
        // Clearing the log for each row makes the requestUpdate count belong to that row alone.
        log.clear();
        box->setState(row.checked, 0);
        snapshot()->customSettings = 1;
        snapshot()->dynamicRangeCustom = 5;
        snapshot()->dynamicRangeIndex = 9;
        framework::commandHandlerOf(command)->perform(1454, nullptr);
        EXPECT_EQ(s->isActive(), row.active);
        EXPECT_EQ(snapshot()->dynamicRangeCustom, row.custom);
        EXPECT_EQ(snapshot()->dynamicRangeIndex, row.index);
        EXPECT_EQ(log.count("requestUpdate"), row.updates);
    }
    // The command goes with the slider.
    s = framework::Ref<PartVexlorDynamicRange>();
    EXPECT_EQ(model->commandTable()->find(1454), nullptr);
}

TEST_F(SettingsParts, WorkersSyncThroughTheHandOff) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorDynamicRange> range(PartVexlorDynamicRange::create(1426, 200, 24, nullptr, &parent));
    range->attach(view.get());
    range->layout(Rect(0, 0, 200, 24), 1);
    framework::Ref<PartVexlorTemp> temperature(PartVexlorTemp::create(1426, 200, 26, nullptr, &parent));
    temperature->attach(view.get());
    temperature->layout(Rect(0, 0, 200, 26), 1);
    current().customSettings = 1;
    current().dynamicRangeIndex = 1;
    current().colourTemperatureIndex = 2;

    // Synced from a worker thread, the sliders change nothing there: the work is handed to the UI
    // thread's pending calls, which runPending then executes.
    std::thread([&] {
        range->syncFromEngine(&binding());
        temperature->syncFromEngine(&binding());
    }).join();
    EXPECT_EQ(range->context(), nullptr) << "not on the worker";
    EXPECT_EQ(temperature->context(), nullptr);
    UiThreadCalls::runPending();
    EXPECT_EQ(range->shownValue(), 200);
    EXPECT_EQ(temperature->shownValue(), 9850);

    // The worker changes its snapshot right after the call: the slider shows
    // what the snapshot held at the call.
    DevelopParams workerShot;
    workerShot.customSettings = 1;
    workerShot.dynamicRangeCustom = 1;
    workerShot.dynamicRangeIndex = 2;
    // The hand-off holds what the snapshot contained at the call. The worker's later writes to
    // workerShot do not reach the slider, which shows 400 only once the pending calls have run.
    std::thread([&] {
        range->syncFromSnapshot(&workerShot);
        workerShot.dynamicRangeIndex = 0;
        workerShot.dynamicRangeCustom = 0;
    }).join();
    EXPECT_EQ(range->shownValue(), 200);
    UiThreadCalls::runPending();
    EXPECT_EQ(range->shownValue(), 400);
    EXPECT_TRUE(range->isActive());
}

}  // namespace
}  // namespace converter::views::test
