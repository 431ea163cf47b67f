/*
 * Builds and drives the dynamic-range group. `create` makes the view through `makeView`, and
 * `build` puts nested groups into cell 0: the box (made hidden), the percent label and the slider
 * part inside a titled frame. `setSupported` reaches `showHere` directly on the user-interface
 * thread and through `handOff_` from other threads. `draw` paints only the ground until the slider
 * reports support, and it refreshes the label when the slider's value changes.
 */
#include "ViewVexlorDynamicRange.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "AnchoredLayout.h"
#include "Buttons.h"
#include "Colour.h"
#include "GC.h"
#include "GroupPanel.h"
#include "MultiLineLabel.h"
#include "PartVexlorDynamicRange.h"
#include "Wrapper.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/UiThreadCalls.h"

namespace converter::views {

namespace {

}  // namespace

// A reference bound to the slider part's own key object, so a lookup made with the slider's key
// returns this view.
const framework::Key& ViewVexlorDynamicRange::self = PartVexlorDynamicRange::viewSelf;
const framework::Key ViewVexlorDynamicRange::partDRange("ViewVexlorDynamicRange::partDRange");

void ViewVexlorDynamicRange::formatPercent(char (&text)[32], int percent) {
    // Example: 75 gives "      75%  ", the number right-aligned in eight characters, then the
    // percent sign and two blanks.
    std::snprintf(text, sizeof text, "% 8ld%%  ", static_cast<long>(percent));
}

ViewVexlorDynamicRange* ViewVexlorDynamicRange::create(toolkit::LayoutPanel* parent, ModelVexlor* model) {
    return makeView<ViewVexlorDynamicRange>([parent, model](ViewVexlorDynamicRange& view) {
        view.setParentPanel(parent);
        view.setModel(model);
    });
}

// The calls handed over by setSupported capture `this`, so the hand-off is released when the view
// goes.
ViewVexlorDynamicRange::~ViewVexlorDynamicRange() { handOff_.release(); }

void ViewVexlorDynamicRange::build(framework::Object* fallbackWindow, framework::WinHwnd* parent) {
    buildGuarded([this, fallbackWindow, parent] {
        setCellCount(1, 1);
        const std::uint32_t colour = resolvedColour();
        framework::Object* window = controlWindow(fallbackWindow);
        auto wrap = [colour](framework::ComponentInterface* c, int x = 0, int y = 0) {
            return groundWrapper(c, colour, x, y);
        };
        auto add = addHeld;

        // Each fresh group is held by a Ref for the whole build, so a throw part way frees what
        // was made so far.
        framework::Ref<toolkit::GroupPanel> a(newGroup(colour));
        framework::Ref<framework::MarginWrapper> aWrapped(wrap(a.get()));
        framework::Ref<toolkit::GroupPanel> b(newGroup(colour));
        framework::Ref<toolkit::GroupPanel> c(newGroup(colour));

        // The box, filed before the slider files its command under the same
        // id: the slider's command is the one performed.
        custom_ = framework::Ref<toolkit::StateButton>(
            made(toolkit::StateButton::create(kCustom, nullptr, window, parent)));
        registerOptionControl(kCustom, nullptr, custom_.get());
        add(c.get(), custom_.get(), anchored(2, 0, 0, 18));
        custom_->hide();

        framework::Ref<toolkit::GroupPanel> d(newGroup(colour));
        // The label starts from shownPercent_, which is 100 until draw sees another value, and
        // uses the same format as draw.
        label_ = framework::Ref<toolkit::MultiLineLabel>(toolkit::MultiLineLabel::create(kBlankLabel, -48));
        label_->setBackgroundColour(colour);
        char text[32];
        formatPercent(text, shownPercent_);
        label_->textLabel().setText(text);
        add(d.get(), wrap(label_.get(), 0, 4), anchored(0, 0, 0, 0));
        add(c.get(), wrap(d.get()), anchored(-46, 0, 0, 20));

        // Attaching the slider also files its command under kCustom, after the box was registered
        // above, so the slider's command wins.
        range_ = framework::Ref<PartVexlorDynamicRange>(PartVexlorDynamicRange::create(kSlider, 0, 0, window, parent));
        registerOptionControl(kSlider, nullptr, range_.get());
        range_->attach(this);
        add(c.get(), wrap(range_.get()), anchored(2, 20, -2, 24));

        frame_ = framework::Ref<framework::TitledFrameWrapper>(made(framework::createTitledFrame(c.get(), kTitle, 0, 0)));
        frame_->setBackgroundColor(framework::Colour(colour));
        add(b.get(), frame_.get(), anchored(0, 0, 0, 0));
        add(a.get(), wrap(b.get()), anchored(0, 0, 430, 170));

        setCell(0, aWrapped.get(), 4);
    });
}

void ViewVexlorDynamicRange::setSupported(bool supported) {
    if (UiThreadCalls::isUiThread()) {
        showHere(supported);
        return;
    }
    handOff_.hand([this, supported] { showHere(supported); });
}

void ViewVexlorDynamicRange::showHere(bool supported) {
    // Only the frame's outline and the box follow `supported`; whether the slider part is shown is
    // decided in draw.
    if (frame_) frame_->setDrawFrame(supported ? 1 : 0);
    if (custom_) {
        if (supported)
            custom_->show();
        else
            custom_->hide();
    }
    if (container()) invalidateRect(bounds());
}

void ViewVexlorDynamicRange::draw(framework::GC& gc) {
    if (!range_ || !range_->supported()) {
        drawBackground(gc);
        return;
    }
    toolkit::LayoutPanel::draw(gc);
    const int percent = range_->shownValue();
    // Zero, negative and unchanged values leave the label alone; e.g. 80 after 100 stores 80 and
    // sets "      80%  ".
    if (percent <= 0 || percent == shownPercent_ || !label_) return;
    shownPercent_ = percent;
    char text[32];
    formatPercent(text, percent);
    label_->setText(text);
}

bool ViewVexlorDynamicRange::drawBackground(framework::GC& gc) {
    return eraseGround(gc);
}

void* ViewVexlorDynamicRange::lookup(const framework::Key& key) {
    if (key == self) return this;
    if (key == partDRange) return range_.get();
    return toolkit::LayoutPanel::lookup(key);
}

}  // namespace converter::views
