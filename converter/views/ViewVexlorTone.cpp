/*
 * Lays out the tone group and keeps its two level read-outs current. create only sets the owner,
 * the parent panel and the model. build, run inside buildGuarded, places a left column of option
 * controls, Undo and the input and output read-outs beside the tone-curve part, and files each
 * native control under its id. Each read-out row pairs a caption with a value label that
 * BesideReadout places through readoutLayout. draw reads the editor's levels and rewrites a label
 * only when its level differs from the shared shownLevels record, using formatLevel.
 */
#include "ViewVexlorTone.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "AnchoredLayout.h"
#include "Buttons.h"
#include "Colour.h"
#include "GC.h"
#include "GroupPanel.h"
#include "MultiLineLabel.h"
#include "PartVexlorTone.h"
#include "SelectionList.h"
#include "Wrapper.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"

namespace converter::views {

namespace {

// A read-out's value label beside its caption (ViewVexlorTone::readoutLayout).
class BesideReadout : public framework::Layout {
public:
    // Stores the caption as a plain pointer. The value's place is computed from the caption's
    // bounds at each layout pass.
    explicit BesideReadout(framework::ComponentInterface* caption) : caption_(caption) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& row) override {
        out = ViewVexlorTone::readoutLayout(row, caption_->bounds());
    }

private:
    framework::ComponentInterface* caption_;  // a sibling in the same row
};

}  // namespace

const framework::Key ViewVexlorTone::self("ViewVexlorTone::self");
const framework::Key ViewVexlorTone::partTone("ViewVexlorTone::partTone");

void ViewVexlorTone::formatLevel(char (&text)[32], int level) {
    // Example: 128 gives " 128" and 5 gives "   5" (width 4, with a space for the sign). -1 gives
    // seven blanks, the same as the blank label the read-outs start with.
    if (level >= 0)
        std::snprintf(text, sizeof text, "% 4d", level);
    else
        std::snprintf(text, sizeof text, "%s", "       ");
}

int* ViewVexlorTone::shownLevels() {
    // Function-static, so all tone views share one pair. Because formatLevel blanks -1, a level of
    // -1 at start is never written.
    static int levels[2] = {-1, -1};
    return levels;
}

framework::Rectangle ViewVexlorTone::readoutLayout(const framework::Rectangle& row,
                                                   const framework::Rectangle& caption) {
    // Example: a row starting at x 0 and a caption at top 13 give a value rectangle from x 46 to
    // the row's right edge, from top 13 to 31.
    return framework::Rectangle(row.left + 46, caption.top, row.right, caption.top + 18);
}

ViewVexlorTone* ViewVexlorTone::create(toolkit::LayoutPanel* owner, ModelVexlor* model) {
    return makeView<ViewVexlorTone>([owner, model](ViewVexlorTone& view) {
        view.owner_ = owner;
        // The owner is also the parent panel; nothing is built here.
        view.setParentPanel(owner);
        view.setModel(model);
    });
}

void ViewVexlorTone::build(framework::Object* fallbackWindow, framework::WinHwnd* parent) {
    buildGuarded([this, fallbackWindow, parent] {
        setCellCount(1, 1);
        const std::uint32_t colour = resolvedColour();
        framework::Object* window = controlWindow(fallbackWindow);
        auto wrap = [](framework::ComponentInterface* c, std::uint32_t ground) { return groundWrapper(c, ground); };
        auto add = addHeld;
        auto group = [colour] { return framework::Ref<toolkit::GroupPanel>(newGroup(colour)); };
        auto label = [colour](int id, int alignment) {
            toolkit::MultiLineLabel* l = made(toolkit::MultiLineLabel::create(id, alignment));
            l->setBackgroundColour(colour);
            return l;
        };

        framework::Ref<toolkit::GroupPanel> panel = group();
        framework::Ref<framework::MarginWrapper> panelWrapped(wrap(panel.get(), colour));
        framework::Ref<toolkit::GroupPanel> column = group();

        // The options block.
        framework::Ref<toolkit::GroupPanel> options = group();
        toolkit::StateButton* custom = made(toolkit::StateButton::create(kCustom, nullptr, window, parent));
        add(options.get(), custom, anchored(4, 0, 0, 0));
        registerOptionControl(kCustom, nullptr, custom);
        toolkit::RadioButton* standard = made(toolkit::RadioButton::create(kStandardCurve, nullptr, window, parent));
        add(options.get(), standard, anchored(16, 20, 0, 0));
        // Standard curve starts chosen; manual curve is left unset.
        standard->setState(1, 0);
        registerOptionControl(kStandardCurve, nullptr, standard);
        toolkit::SelectionList* list = made(toolkit::SelectionList::create(kCurveList, nullptr, window, parent));
        list->setWidth(170);
        list->setWidthLimit(-8);
        add(options.get(), list, anchored(20, 40, 0, 0));
        list->addString("");
        registerOptionControl(kCurveList, nullptr, list);
        toolkit::RadioButton* manual = made(toolkit::RadioButton::create(kManualCurve, nullptr, window, parent));
        add(options.get(), manual, anchored(16, 64, 0, 0));
        registerOptionControl(kManualCurve, nullptr, manual);
        add(column.get(), wrap(options.get(), colour), anchored(0, 0, 0, 100));

        // The bottom strip: Undo and the two read-outs.
        framework::Ref<toolkit::GroupPanel> strip = group();
        toolkit::PushButton* undo = made(toolkit::PushButton::create(kUndo, nullptr, window, parent));
        undo->setWidth(84);
        add(strip.get(), undo, anchored(8, 0, 0, 0));
        registerOptionControl(kUndo, nullptr, undo);
        framework::Ref<toolkit::GroupPanel> readouts = group();
        // The input row sits at top 0 and the output row at top 13. Each value label starts as
        // kBlankLevel and is kept in input_ or output_ for draw.
        const struct {
            int caption;
            int top, height;
            framework::Ref<toolkit::MultiLineLabel>* value;
        } rows[2] = {{kInputCaption, 0, 13, &input_}, {kOutputCaption, 13, 26, &output_}};
        for (const auto& r : rows) {
            framework::Ref<toolkit::GroupPanel> row = group();
            toolkit::MultiLineLabel* caption = label(r.caption, 0);
            add(row.get(), caption, anchored(0, 0, 0, 0));
            *r.value = framework::Ref<toolkit::MultiLineLabel>(label(kBlankLevel, -30));
            // The value's layout is BesideReadout, so the value follows its caption's top rather
            // than a fixed anchor.
            add(row.get(), r.value->get(), made(new (std::nothrow) BesideReadout(caption)));
            add(readouts.get(), wrap(row.get(), colour), anchored(0, r.top, 248, r.height));
        }
        add(strip.get(), wrap(readouts.get(), colour), anchored(150, 0, 0, 0));
        add(column.get(), wrap(strip.get(), colour), anchored(0, -26, 0, 0));
        add(panel.get(), wrap(column.get(), colour), anchored(0, 0, kColumnWidth, 0));

        // The curve editor on white at the right edge.
        tone_ = framework::Ref<PartVexlorTone>(made(new (std::nothrow) PartVexlorTone));
        tone_->initialise(this);
        tone_->setBackgroundColour(colour);
        add(panel.get(), wrap(tone_.get(), 0xFFFFFF), anchored(kEditorLeft, 0, kEditorSide, kEditorSide));

        setCell(0, panelWrapped.get(), 4);
    });
}

void ViewVexlorTone::draw(framework::GC& gc) {
    // Children paint first. The read-outs are touched only when the editor exists and is editable.
    toolkit::LayoutPanel::draw(gc);
    if (!tone_ || !tone_->editable()) return;
    int levels[2];
    tone_->levels(&levels[0], &levels[1]);
    int* shown = shownLevels();
    toolkit::MultiLineLabel* labels[2] = {input_.get(), output_.get()};
    for (int i = 0; i < 2; ++i) {
        // A level equal to the one shown, or a missing label, leaves the label alone. Otherwise
        // the level is formatted, written, and recorded as shown for every tone view.
        if (levels[i] == shown[i] || !labels[i]) continue;
        char text[32];
        formatLevel(text, levels[i]);
        labels[i]->setText(text);
        shown[i] = levels[i];
    }
}

bool ViewVexlorTone::drawBackground(framework::GC& gc) {
    return eraseGround(gc);
}

void* ViewVexlorTone::lookup(const framework::Key& key) {
    if (key == self) return this;
    // partTone answers the curve editor, which is null before build.
    if (key == partTone) return tone_.get();
    return toolkit::LayoutPanel::lookup(key);
}

}  // namespace converter::views
