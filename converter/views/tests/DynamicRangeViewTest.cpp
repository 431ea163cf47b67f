// The dynamic-range view: blank with a hidden box until a file whose library
// supports dynamic range, blank again for one without (also when a worker
// says so), the percent figure following the slider, and the box reaching
// the slider's command.
#include <gtest/gtest.h>

#include <thread>

#include "Buttons.h"
#include "CommandTable.h"
#include "SettingsViewsFixture.h"
#include "Wrapper.h"
#include "views/PartVexlorDynamicRange.h"
#include "views/ViewVexlorDynamicRange.h"

namespace converter::views::test {
namespace {

class DynamicRangeView : public ViewBench<ViewVexlorDynamicRange> {
public:
    bool boxShown() { return (GetWindowLongA(built->customCheck()->handle(), GWL_STYLE) & WS_VISIBLE) != 0; }
    int drawnOtherThanGround() {
        draw();
        return canvas.countOther(0, 0, kWidth, kHeight, kGround);
    }
    // The prepared file's binding with the library's capability word, as
    // the model's sync after a new file gives it to the slider and the view.
    void syncFile(int capabilities, std::uint16_t index = 0) {
        binding().optionLists().capabilityFlags = capabilities;
        current().customSettings = 1;
        current().dynamicRangeCustom = 1;
        current().dynamicRangeIndex = index;
        built->rangePart()->syncFromEngine(&binding());
        built->setSupported((capabilities & 2) != 0);
    }
    std::string percentText() { return textOf(built->percentLabel()); }
};

TEST_F(DynamicRangeView, ShownOnlyForALibraryThatSupportsIt) {
    EXPECT_EQ(built->lookup(ViewVexlorDynamicRange::self), built.get());
    EXPECT_EQ(built->lookup(PartVexlorDynamicRange::viewSelf), built.get());
    EXPECT_EQ(built->lookup(ViewVexlorDynamicRange::partDRange), built->rangePart());
    EXPECT_EQ(model->findControl(1454), static_cast<framework::Object*>(built->customCheck()));
    EXPECT_EQ(model->findControl(1426), static_cast<framework::Object*>(built->rangePart()));
    EXPECT_FALSE(boxShown());
    EXPECT_EQ(drawnOtherThanGround(), 0) << "ground alone before any file";
    EXPECT_EQ(percentText(), "     100%  ");

    ASSERT_NO_FATAL_FAILURE(prepare());
    const struct {
        int capabilities;
        bool shown;
    } files[] = {{2, true}, {1, false}, {3, true}, {0, false}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.capabilities);
        syncFile(file.capabilities);
        EXPECT_EQ(boxShown(), file.shown);
        EXPECT_EQ(built->rangePart()->supported(), file.shown);
        if (file.shown)
            EXPECT_GT(drawnOtherThanGround(), 0) << "the frame, its caption and the slider";
        else
            EXPECT_EQ(drawnOtherThanGround(), 0);
    }

    // Hidden, the frame alone paints nothing either.
    canvas.clear(kGround);
    {
        FixedFontGC gc(canvas.dc());
        built->frame()->drawBorder(gc);
    }
    EXPECT_EQ(canvas.countOther(0, 0, kWidth, kHeight, kGround), 0);
}

TEST_F(DynamicRangeView, AWorkersCallIsHandedToTheUserInterfaceThread) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    syncFile(2);
    ASSERT_TRUE(boxShown());
    std::thread([this] { built->setSupported(false); }).join();
    EXPECT_TRUE(boxShown()) << "not on the worker";
    UiThreadCalls::runPending();
    EXPECT_FALSE(boxShown());
}

TEST_F(DynamicRangeView, ThePercentFigureChangesOnlyForANewValueAboveZero) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    syncFile(2);
    // The slider shows `value` between the limits; a 0 from equal limits.
    const struct {
        int value, minimum, maximum;
        const char* text;  // null: the label is not set again
        int shown;
    } steps[] = {{200, 100, 400, "     200%  ", 200}, {200, 100, 400, nullptr, 200}, {0, 100, 100, nullptr, 200},
                 {-100, -100, 400, nullptr, 200}, {400, 100, 400, "     400%  ", 400},
                 {100, 100, 400, "     100%  ", 100}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        built->percentLabel()->textLabel().setText("untouched");
        built->rangePart()->setRange(step.value, step.minimum, step.maximum);
        ASSERT_EQ(built->rangePart()->shownValue(), step.value);
        draw();
        EXPECT_EQ(percentText(), step.text ? step.text : "untouched");
        EXPECT_EQ(built->shownPercent(), step.shown);
    }
}

TEST_F(DynamicRangeView, ClickingTheBoxReachesTheSlider) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    attachViews();
    syncFile(2, 1);
    for (int checked : {1, 0}) {
        SCOPED_TRACE(checked);
        snapshot()->customSettings = 1;
        snapshot()->dynamicRangeCustom = 5;
        built->customCheck()->setState(checked, 1);
        model->commandTable()->perform(1454, nullptr);
        EXPECT_EQ(built->rangePart()->isActive(), checked == 1);
        EXPECT_EQ(snapshot()->dynamicRangeCustom, checked);
    }
}

}  // namespace
}  // namespace converter::views::test
