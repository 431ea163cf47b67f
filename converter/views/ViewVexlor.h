// The base of the converter's main-window views: a layout panel that follows
// the converter's model as a dependent (the model does not count the view,
// the view does not count the model), with the conventions every view keeps.
//
// - `makeView` is the body of each view's factory: an allocation failure
//   throws -1; once the view exists, anything thrown while it is set up
//   destroys the half-made view and throws 0, a code the main loop does not
//   report.
// - `buildGuarded` is the body of each view's builder: an int thrown while the
//   view fills itself empties cell 0 and is thrown again.
// - The colour a view hands to every group, wrapper and label it makes is its
//   resolved colour: its own, else the nearest parent panel's, else grey.
//
// Views are made, built, laid out and drawn on the user-interface thread.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "GC.h"
#include "Layout.h"
#include "LayoutPanel.h"
#include "Model.h"
#include "Object.h"
#include "Wrapper.h"

namespace converter {
class ModelVexlor;
}

namespace converter::views {

class ViewVexlor : public toolkit::LayoutPanel, public framework::Dependent {
public:
    // The model this view follows, or null.
    ModelVexlor* model() const;
    // The view's resolved colour (LayoutPanel::backgroundColour).
    std::uint32_t resolvedColour() const { return backgroundColour(); }
    // A new plain group in `colour`.  Fresh (count 0); throws -1.
    static toolkit::GroupPanel* newGroup(std::uint32_t colour);
    // `child` (may be null) paints its ground inside `rect` of `gc`; the
    // rectangle is then taken out of the clip, so what is painted after
    // leaves it alone.  What the child throws is dropped.
    static void paintChildGround(framework::GC& gc, framework::ComponentInterface* child,
                                 const framework::Rectangle& rect);
    // The window a view's native controls are made in: the model's window,
    // else the model's main window, else `fallback`.
    framework::Object* controlWindow(framework::Object* fallback) const;
    // `child` in a new margin wrapper (x, y) on `colour`.  Fresh; throws -1.
    static framework::MarginWrapper* groundWrapper(framework::ComponentInterface* child, std::uint32_t colour,
                                                   int x = 0, int y = 0);
    // Adds `child` to `group` at `layout`.  Both may be fresh: they are held
    // for the call, so a failing add frees them.
    static void addHeld(toolkit::GroupPanel* group, framework::ComponentInterface* child, framework::Layout* layout);

protected:
    // The ground every view paints: its resolved colour over the clip.
    bool eraseGround(framework::GC& gc);
    // Runs `fill` (which sets up and fills cell 0); an int it throws clears
    // cell 0 before it is thrown again.
    template <class Fill>
    void buildGuarded(Fill&& fill) {
        try {
            fill();
        } catch (int) {
            clearCell(0);
            throw;
        }
    }
};

// `object`, or -1 thrown when it could not be made.
template <class T>
T* made(T* object) {
    if (!object) throw -1;
    return object;
}

// A fresh anchored layout (x, y, w, h); throws -1.
framework::Layout* anchored(int x, int y, int w, int h);

// The factory body of view class V: `new V(args...)`, then `setUp(view)`.
// The answer is fresh (count 0).
template <class V, class SetUp, class... Args>
V* makeView(SetUp&& setUp, Args&&... args) {
    V* view = new (std::nothrow) V(std::forward<Args>(args)...);
    if (!view) throw -1;
    try {
        setUp(*view);
    } catch (...) {
        framework::deleteObject(view);
        throw 0;
    }
    return view;
}

}  // namespace converter::views
