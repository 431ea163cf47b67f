/*
 * Builds the white-balance group of the settings panel as nested group panels, places each control
 * with a layout and files each one with the model under its id. `build` runs once inside
 * `buildGuarded` and keeps the slider part, the fine-tune part and the Kelvin label in fields;
 * both parts are attached to the view. `draw` paints the children, then refreshes the Kelvin label
 * from the slider's shown value. `lookup` answers three keys with the view or one of its parts.
 */
#include "ViewVexlorWhite.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "AnchoredLayout.h"
#include "Buttons.h"
#include "Colour.h"
#include "EdgeLayout.h"
#include "GC.h"
#include "GroupPanel.h"
#include "MultiLineLabel.h"
#include "OffsetLayout.h"
#include "PartVexlorTemp.h"
#include "PartVexlorWhite.h"
#include "SelectionList.h"
#include "Wrapper.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"

namespace converter::views {

namespace {

}  // namespace

const framework::Key ViewVexlorWhite::self("ViewVexlorWhite::self");
const framework::Key ViewVexlorWhite::partWhite("ViewVexlorWhite::partWhite");
const framework::Key ViewVexlorWhite::partTemp("ViewVexlorWhite::partTemp");

// The space flag and width 8 right-align the number, so 5000 gives "    5000K  " (11 characters),
// which always fits the 32-byte buffer.
void ViewVexlorWhite::formatKelvin(char (&text)[32], int kelvin) {
    std::snprintf(text, sizeof text, "% 8ldK  ", static_cast<long>(kelvin));
}

// The lambda only records the parent panel and the model; the view stays unbuilt until `build` is
// called.
ViewVexlorWhite* ViewVexlorWhite::create(toolkit::LayoutPanel* parent, ModelVexlor* model) {
    return makeView<ViewVexlorWhite>([parent, model](ViewVexlorWhite& view) {
        view.setParentPanel(parent);
        view.setModel(model);
    });
}

void ViewVexlorWhite::build(framework::Object* fallbackWindow, framework::WinHwnd* parent) {
    buildGuarded([this, fallbackWindow, parent] {
        setCellCount(2, 1);
        // The colour is resolved once and captured by every wrapper and group, so all nested
        // panels and the label share one background.
        const std::uint32_t colour = resolvedColour();
        framework::Object* window = controlWindow(fallbackWindow);
        auto wrap = [colour](framework::ComponentInterface* c, int x = 0, int y = 0) {
            return groundWrapper(c, colour, x, y);
        };
        auto add = addHeld;
        auto group = [colour] { return framework::Ref<toolkit::GroupPanel>(newGroup(colour)); };
        auto radio = [window, parent](int id) {
            return made(toolkit::RadioButton::create(id, nullptr, window, parent));
        };

        // A wraps B; B holds C on the left and the fine-tune part on the right; C holds E (box,
        // modes, slider) and D (the Undo band).
        framework::Ref<toolkit::GroupPanel> a = group();
        // A's wrapper is made before A is filled; the Ref keeps it alive until it becomes cell 0
        // at the end.
        framework::Ref<framework::MarginWrapper> aWrapped(wrap(a.get()));
        framework::Ref<toolkit::GroupPanel> b = group();
        framework::Ref<toolkit::GroupPanel> c = group();
        framework::Ref<toolkit::GroupPanel> d = group();

        // The Undo band along C's bottom.
        toolkit::PushButton* undo = made(toolkit::PushButton::create(kUndo, nullptr, window, parent));
        undo->setWidth(84);
        add(d.get(), undo, made(new (std::nothrow) toolkit::OffsetLayout(8, 0)));
        registerOptionControl(kUndo, nullptr, undo);
        add(c.get(), wrap(d.get()), made(new (std::nothrow) toolkit::EdgeLayout(-24, 0)));

        // The box and the mode buttons.
        framework::Ref<toolkit::GroupPanel> e = group();
        toolkit::StateButton* custom = made(toolkit::StateButton::create(kCustom, nullptr, window, parent));
        add(e.get(), custom, anchored(4, 0, 0, 0));
        registerOptionControl(kCustom, nullptr, custom);
        toolkit::RadioButton* light = radio(kLightSource);
        add(e.get(), light, anchored(16, 20, 0, 0));
        // Of the three mode radio buttons, only the light-source one is given a state at build.
        light->setState(1, 0);
        registerOptionControl(kLightSource, nullptr, light);
        toolkit::SelectionList* list = made(toolkit::SelectionList::create(kLightSourceList, nullptr, window, parent));
        list->setWidth(170);
        list->setWidthLimit(-8);
        add(e.get(), list, anchored(20, 40, 0, 0));
        list->addString("");
        registerOptionControl(kLightSourceList, nullptr, list);

        framework::Ref<toolkit::GroupPanel> f = group();
        toolkit::RadioButton* gray = radio(kGrayPicker);
        add(f.get(), gray, made(new (std::nothrow) toolkit::OffsetLayout(0, -24)));
        registerOptionControl(kGrayPicker, nullptr, gray);
        toolkit::ToolButton* picker =
            made(toolkit::ToolButton::create(kGrayPickerTool, nullptr, BS_ICON, window, parent));
        // A negative x measures from the far edge, so the 20 by 20 picker sits 24 pixels in from
        // F's right side.
        add(f.get(), picker, anchored(-24, 0, 20, 20));
        registerOptionControl(kGrayPickerTool, nullptr, picker);
        add(e.get(), wrap(f.get()), anchored(16, 64, -2, 20));

        framework::Ref<toolkit::GroupPanel> g = group();
        toolkit::RadioButton* temperature = radio(kTemperature);
        add(g.get(), temperature, made(new (std::nothrow) toolkit::OffsetLayout(0, -58)));
        registerOptionControl(kTemperature, nullptr, temperature);
        label_ = framework::Ref<toolkit::MultiLineLabel>(toolkit::MultiLineLabel::create(kBlankKelvin, -48));
        label_->setBackgroundColour(colour);
        char text[32];
        // At first build `shownKelvin_` is 0, so the label reads "       0K  " until `draw` sees a
        // positive slider value.
        formatKelvin(text, shownKelvin_);
        label_->textLabel().setText(text);
        add(g.get(), wrap(label_.get(), 0, 4), anchored(-48, 0, 0, 0));
        add(e.get(), wrap(g.get()), anchored(16, 84, 240, 20));

        temperature_ = framework::Ref<PartVexlorTemp>(PartVexlorTemp::create(kSlider, 0, 0, window, parent));
        registerOptionControl(kSlider, nullptr, temperature_.get());
        temperature_->attach(this);
        add(e.get(), wrap(temperature_.get()), anchored(16, 104, -2, 24));
        add(c.get(), wrap(e.get()), made(new (std::nothrow) toolkit::EdgeLayout(0, 0)));

        // The negative width leaves the right `kFineTuneWidth` (180) pixels of B free for the
        // fine-tune part placed just below.
        add(b.get(), wrap(c.get()), made(new (std::nothrow) toolkit::OffsetLayout(0, -kFineTuneWidth)));
        white_ = framework::Ref<PartVexlorWhite>(made(new (std::nothrow) PartVexlorWhite));
        white_->attach(this);
        add(b.get(), wrap(white_.get()), anchored(-kFineTuneWidth, 0, kFineTuneWidth, kFineTuneHeight));
        add(a.get(), wrap(b.get()), anchored(0, 0, kAreaWidth, kAreaHeight));

        setCell(0, aWrapped.get(), 4);
    });
}

void ViewVexlorWhite::draw(framework::GC& gc) {
    toolkit::LayoutPanel::draw(gc);
    // Before a build has made the slider and label, only the children are painted.
    if (!temperature_ || !label_) return;
    // Example: a shown value of 5050 becomes 5000; -150 becomes -100, which the next check skips.
    const int kelvin = wholeHundreds(temperature_->shownValue());
    // The label is rewritten only for a new positive figure, so repeated draws do not reset its
    // text, and zero or negative values keep the last figure.
    if (kelvin <= 0 || kelvin == shownKelvin_) return;
    shownKelvin_ = kelvin;
    char text[32];
    formatKelvin(text, kelvin);
    label_->setText(text);
}

bool ViewVexlorWhite::drawBackground(framework::GC& gc) {
    return eraseGround(gc);
}

// `self` answers the view itself and the two part keys answer the held parts, which are null
// before build; any other key goes to `LayoutPanel`.
void* ViewVexlorWhite::lookup(const framework::Key& key) {
    if (key == self) return this;
    if (key == partWhite) return white_.get();
    if (key == partTemp) return temperature_.get();
    return toolkit::LayoutPanel::lookup(key);
}

}  // namespace converter::views
