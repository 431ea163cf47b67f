/*
 * Helpers the converter's views share: group panels and margin wrappers with a ground colour,
 * adding children to groups, painting a child's background inside its rectangle and erasing the
 * view's ground with its resolved colour.
 */
#include "ViewVexlor.h"

#include "AnchoredLayout.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"

namespace converter::views {

ModelVexlor* ViewVexlor::model() const {
    // The only model a view follows is the converter's.
    return static_cast<ModelVexlor*>(Dependent::model());
}

toolkit::GroupPanel* ViewVexlor::newGroup(std::uint32_t colour) {
    auto* group = new (std::nothrow) toolkit::GroupPanel;
    // Allocation failure throws -1 instead of returning null.
    if (!group) throw -1;
    group->setBackgroundColour(colour);
    return group;
}

void ViewVexlor::paintChildGround(framework::GC& gc, framework::ComponentInterface* child,
                                  const framework::Rectangle& rect) {
    if (!child) return;
    {
        // The saved state undoes the clip and the translation after the child draws, and anything
        // the child throws is swallowed inside that scope.
        framework::GC::SaveScope saved(gc);
        try {
            gc.intersectClip(rect);
            gc.translate(rect.origin());
            child->drawBackground(gc);
        } catch (...) {
        }
    }
    // Excluding the rectangle afterwards keeps the parent's later painting off the child's area.
    gc.excludeClip(rect);
}

framework::Object* ViewVexlor::controlWindow(framework::Object* fallback) const {
    ModelVexlor* m = model();
    framework::Object* window = m ? m->window() : nullptr;
    // Without the model's window this takes its main window object, then fallback; without a model
    // it is fallback.
    if (!window && m) window = m->mainWindowObject();
    return window ? window : fallback;
}

framework::MarginWrapper* ViewVexlor::groundWrapper(framework::ComponentInterface* child, std::uint32_t colour,
                                                    int x, int y) {
    framework::MarginWrapper* wrapper = made(framework::createMarginWrapper(child, x, y));
    wrapper->setBackgroundColor(framework::Colour(colour));
    return wrapper;
}

void ViewVexlor::addHeld(toolkit::GroupPanel* group, framework::ComponentInterface* child, framework::Layout* layout) {
    framework::Ref<framework::ComponentInterface> held(child);
    framework::Ref<framework::Layout> place(layout);
    group->addChild(child, layout);
}

bool ViewVexlor::eraseGround(framework::GC& gc) {
    gc.setBackground(framework::Colour(resolvedColour()));
    // Fills the whole current clip area.
    gc.eraseRect(gc.clipBounds());
    return true;
}

framework::Layout* anchored(int x, int y, int w, int h) {
    return made(new (std::nothrow) toolkit::AnchoredLayout(x, y, w, h));
}

}  // namespace converter::views
