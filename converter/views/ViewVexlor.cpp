#include "ViewVexlor.h"

#include "AnchoredLayout.h"
#include "ModelVexlor.h"

namespace converter::views {

ModelVexlor* ViewVexlor::model() const {
    // The only model a view follows is the converter's.
    return static_cast<ModelVexlor*>(Dependent::model());
}

toolkit::GroupPanel* ViewVexlor::newGroup(std::uint32_t colour) {
    auto* group = new (std::nothrow) toolkit::GroupPanel;
    if (!group) throw -1;
    group->setBackgroundColour(colour);
    return group;
}

void ViewVexlor::paintChildGround(framework::GC& gc, framework::ComponentInterface* child,
                                  const framework::Rectangle& rect) {
    if (!child) return;
    gc.save();
    try {
        gc.intersectClip(rect);
        gc.translate(rect.origin());
        child->drawBackground(gc);
    } catch (...) {
    }
    gc.restore();
    gc.excludeClip(rect);
}

framework::Layout* anchored(int x, int y, int w, int h) {
    return made(new (std::nothrow) toolkit::AnchoredLayout(x, y, w, h));
}

}  // namespace converter::views
