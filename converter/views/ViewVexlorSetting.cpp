#include "ViewVexlorSetting.h"

#include <windows.h>

#include <new>

#include "AnchoredLayout.h"
#include "Buttons.h"
#include "Colour.h"
#include "FractionLayout.h"
#include "GC.h"
#include "GroupPanel.h"
#include "PartVexlorDynamicRange.h"
#include "PartVexlorTemp.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "SelectionList.h"
#include "ViewVexlorDynamicRange.h"
#include "ViewVexlorTone.h"
#include "ViewVexlorWhite.h"
#include "WinGC.h"
#include "Wrapper.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"

namespace converter::views {

const framework::Key ViewVexlorSetting::self("ViewVexlorSetting::self");

ViewVexlorSetting* ViewVexlorSetting::create(framework::Object* owner, ModelVexlor* model, framework::Object* window,
                                             framework::WinHwnd* parent) {
    // The setup runs on the fresh view inside makeView. build is its last step, so the owner,
    // model and colour are set before any control is made.
    return makeView<ViewVexlorSetting>([owner, model, window, parent](ViewVexlorSetting& view) {
        view.owner_ = owner;
        view.setModel(model);
        view.setBackgroundColour(framework::WinGC::fromColorref(GetSysColor(COLOR_BTNFACE)).value);
        view.build(window, parent);
    });
}

void ViewVexlorSetting::build(framework::Object* fallbackWindow, framework::WinHwnd* parent) {
    buildGuarded([this, fallbackWindow, parent] {
        setCellCount(1, 1);
        const std::uint32_t colour = resolvedColour();
        ModelVexlor* m = model();
        framework::Object* window = controlWindow(fallbackWindow);
        // Every wrapper takes the panel's resolved colour as its ground, with optional x and y
        // offsets.
        auto wrap = [colour](framework::ComponentInterface* c, int x = 0, int y = 0) {
            return groundWrapper(c, colour, x, y);
        };
        auto titled = [colour](framework::ComponentInterface* c, int caption) {
            framework::TitledFrameWrapper* frame = made(framework::createTitledFrame(c, caption, 0, 0));
            frame->setBackgroundColor(framework::Colour(colour));
            return frame;
        };
        auto add = addHeld;
        auto group = [colour] { return framework::Ref<toolkit::GroupPanel>(newGroup(colour)); };
        auto file = [](int id, framework::Object* control) { registerOptionControl(id, nullptr, control); };

        framework::Ref<toolkit::GroupPanel> panel = group();
        framework::Ref<framework::MarginWrapper> panelWrapped(wrap(panel.get()));

        // 2. Camera or custom settings.
        framework::Ref<toolkit::GroupPanel> mode = group();
        const int modeIds[2] = {kCameraSetting, kCustomSetting};
        // Two radios stacked 18 apart: camera setting at y 0, custom setting at y 18.
        for (int i = 0; i < 2; ++i) {
            toolkit::RadioButton* radio = made(toolkit::RadioButton::create(modeIds[i], nullptr, window, parent));
            add(mode.get(), radio, anchored(2, 18 * i, 98, 18));
            file(modeIds[i], radio);
        }
        add(panel.get(), wrap(mode.get()), anchored(2, 1, 0, 36));

        // 3. The tone group and 4. the white-balance group, each filling a
        // panel in its titled frame.
        framework::Ref<toolkit::GroupPanel> tonePanel = group();
        // Each sub-view is made with this view as owner and built at once with the same window and
        // parent, so its controls are filed before its frame is placed.
        tone_ = framework::Ref<ViewVexlorTone>(ViewVexlorTone::create(this, m));
        tone_->build(window, parent);
        add(tonePanel.get(), wrap(tone_.get()), anchored(0, 0, 0, 0));
        // The section tops chain with the fourth values: 37 + 194 = 231 for the white-balance
        // frame, 231 + 183 = 414 for the grid, and 414 + 120 = 534 for the button row.
        add(panel.get(), wrap(titled(tonePanel.get(), kToneFrame), 0, 2), anchored(2, 37, -2, 194));

        framework::Ref<toolkit::GroupPanel> whitePanel = group();
        white_ = framework::Ref<ViewVexlorWhite>(ViewVexlorWhite::create(this, m));
        white_->build(window, parent);
        add(whitePanel.get(), wrap(white_.get()), anchored(0, 0, 0, 0));
        add(panel.get(), wrap(titled(whitePanel.get(), kWhiteFrame), 0, 2), anchored(2, 231, -2, 183));

        // 5. The option grid: three titled frames and the dynamic-range
        // group, each a cell of about half the grid.
        framework::Ref<toolkit::GroupPanel> grid = group();
        // Each cell is half the grid wide and 0.49 high. The second row starts at 0.51, leaving a
        // 0.02 gap, and the dynamic-range view takes the fourth cell at (0.5, 0.51).
        const struct {
            int frame, box, list;
            float x, y;
        } cells[3] = {{kSharpnessFrame, kSharpnessCustom, kSharpnessList, 0.0f, 0.0f},
                      {kColourFrame, kColourCustom, kColourList, 0.5f, 0.0f},
                      {kSensitizationFrame, kSensitizationCustom, kSensitizationList, 0.0f, 0.51f}};
        auto placeCell = [&](framework::ComponentInterface* c, float x, float y) {
            framework::MarginWrapper* cell = wrap(c);
            add(grid.get(), cell, made(new (std::nothrow) toolkit::FractionLayout(x, y, 0.5f, 0.49f, cell)));
        };
        for (const auto& c : cells) {
            framework::Ref<toolkit::GroupPanel> inner = group();
            toolkit::StateButton* box = made(toolkit::StateButton::create(c.box, nullptr, window, parent));
            add(inner.get(), box, anchored(2, 0, 0, 18));
            file(c.box, box);
            toolkit::SelectionList* list = made(toolkit::SelectionList::create(c.list, nullptr, window, parent));
            list->setWidth(150);
            list->setWidthLimit(-4);
            add(inner.get(), list, anchored(22, 20, 0, 0));
            list->addString("");
            file(c.list, list);
            placeCell(titled(inner.get(), c.frame), c.x, c.y);
        }
        dynamicRange_ = framework::Ref<ViewVexlorDynamicRange>(ViewVexlorDynamicRange::create(this, m));
        dynamicRange_->build(window, parent);
        placeCell(dynamicRange_.get(), 0.5f, 0.51f);
        add(panel.get(), wrap(grid.get()), anchored(2, 414, -2, 120));

        // 6. The button row.
        framework::Ref<toolkit::GroupPanel> buttons = group();
        // Buttons are 21 high. The first spans 2 + 137 = 139, then a gap of 10 reaches 149; 149 +
        // 137 = 286, another 10 reaches 296; the last ends at 296 + 139 = 435.
        const struct {
            int id, x, width;
        } row[3] = {{kInitialize, 2, 137}, {kLoadSettings, 149, 137}, {kSaveSettings, 296, 139}};
        for (const auto& b : row) {
            const framework::Rectangle size(0, 0, b.width, 21);
            toolkit::PushButton* button = made(toolkit::PushButton::create(b.id, &size, window, parent));
            add(buttons.get(), button, anchored(b.x, 0, 0, 0));
            file(b.id, button);
        }
        add(panel.get(), wrap(buttons.get(), 0, 2), anchored(2, 534, 0, 0));

        // The whole stack becomes cell 0, the only cell made by setCellCount(1, 1).
        setCell(0, panelWrapped.get(), 4);
    });
}

framework::Rectangle ViewVexlorSetting::inView(framework::VisualComponent* child) {
    // A null child, or one without a container, has no place and gives an empty rectangle.
    if (!child || !child->container()) return framework::Rectangle();
    const framework::Point there = child->container()->origin();
    const framework::Point here = container() ? container()->origin() : framework::Point();
    // Shifts the bounds by the offset between the two containers' origins. With the child's
    // container at (10, 40) and this view's at (10, 0), the bounds move by (0, 40).
    return child->bounds().translated(framework::Point(there.x - here.x, there.y - here.y));
}

bool ViewVexlorSetting::drawBackground(framework::GC& gc) {
    // The groups' rectangles leave the clip only for the ground.
    framework::GC::SaveScope saved(gc);
    // The two groups paint their grounds first, with their rectangles converted into this view's
    // coordinates. The erase after them then covers the clip with the panel's colour.
    paintChildGround(gc, tone_.get(), inView(tone_.get()));
    paintChildGround(gc, white_.get(), inView(white_.get()));
    gc.setBackground(framework::Colour(resolvedColour()));
    gc.eraseRect(gc.clipBounds());
    return true;
}

void* ViewVexlorSetting::lookup(const framework::Key& key) {
    if (key == self) return this;
    return toolkit::LayoutPanel::lookup(key);
}

PartVexlorTone* ViewVexlorSetting::tonePart() const { return tone_ ? tone_->tonePart() : nullptr; }
PartVexlorWhite* ViewVexlorSetting::whitePart() const { return white_ ? white_->whitePart() : nullptr; }
// The temperature part and the white-balance part both come from the same white-balance view.
PartVexlorTemp* ViewVexlorSetting::temperaturePart() const { return white_ ? white_->temperaturePart() : nullptr; }
PartVexlorDynamicRange* ViewVexlorSetting::dynamicRangePart() const {
    return dynamicRange_ ? dynamicRange_->rangePart() : nullptr;
}

}  // namespace converter::views
