// What the root views of both converter editions share: the main window's
// content, which holds the queue (the caption bar over the list in a native
// window, in a sunken border), takes the files dropped on the window through
// its drop target, keeps the window title, defers drawing while the window's
// size is still being dragged, and on closing lets its children go and keeps
// the window's rectangle in the settings.  Each edition's root adds its own
// children and places them (`fillMain`), paints its own ground (`paint`) and
// answers layout requests its own way (`setBounds`).
//
// Life cycle: an edition's factory makes the root and sets it up (`setUp`:
// model, colour, drop target; the model's root view from then on); `build`
// fills it once; the window's frame wrapper holds it.  Destroying it drops
// the work handed over for its children and detaches the model's views when
// it is still the model's root.
//
// Threads: made, built, laid out, drawn and asked about drops on the
// user-interface thread; the model's accessors, which lead here, are plain
// reads that the workers make while the window exists.
#pragma once

#include <cstdint>

#include "Ref.h"
#include "UiHandOff.h"
#include "ViewVexlor.h"
#include "core/model/ModelVexlor.h"
#include "core/viewapi/ViewVexlorRoot.h"

namespace framework {
class MarginWrapper;
}

namespace converter::views {

class PartVexlorHeader;
class ViewVexlorList;
class ViewVexlorRootDropTarget;

class ViewVexlorRootBase : public ViewVexlor, public converter::ViewVexlorRoot {
public:
    ~ViewVexlorRootBase() override;

    // converter::ViewVexlorRoot
    // Fills cell 0 with a main group in the root's resolved colour (which
    // becomes its own): the edition's children and the queue, placed by
    // `fillMain`.  An int thrown empties cell 0, hides its divider value
    // again and is thrown on.  Once built, the hand-off keeps the children
    // and the model gets the root's views.
    void build() override;
    // The window title: the product name (string 1065, a format with one
    // empty argument, as the editions' names may carry one).
    void updateTitle() override;
    void windowResized() override {}
    // The model's closing hook and the window's closing both ask onDestroy.
    void closing() override { onDestroy(); }
    void onDestroy() override { closeViews(); }

    // The closing answer: 0 while some child refuses; else the hand-off
    // drops its work, the model keeps only the root, the children go, the
    // window's rectangle goes into the settings, 1.
    int closeViews();

    // Component operations of the root.
    // Nothing is drawn while a non-final layout request is pending and a
    // drawing was made before; else the clip is kept and the children drawn.
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override { return paint(gc); }
    virtual bool paint(framework::GC& gc) = 0;
    void layout(const framework::Rectangle& rect, int final) override { setBounds(rect, final); }
    virtual void setBounds(const framework::Rectangle& rect, int final) = 0;
    int canClose() override { return closeViews(); }
    // The waiting controller is asked of the drop target; other keys go to
    // the panel.
    void* lookup(const framework::Key& key) override;
    framework::Controller* createController() override;

    // The queue's parts; null before building and after closing.
    PartVexlorHeader* header() const { return header_.get(); }
    ViewVexlorList* listView() const { return list_.get(); }
    // The queue's area (caption bar and list, inside the border) in the
    // root's coordinates.
    framework::Rectangle queueArea();

    ViewVexlorRootDropTarget* dropTarget() const { return dropTarget_.get(); }
    const UiHandOff& handOff() const { return handOff_; }
    bool layoutDeferred() const { return layoutDeferred_; }
    const framework::Rectangle& lastBounds() const { return lastBounds_; }

    // The root whose core face is `root`, when it is one of these (of
    // either edition) and alive.
    static ViewVexlorRootBase* fromCore(converter::ViewVexlorRoot* root);

protected:
    ViewVexlorRootBase();

    // The factory's set-up: follows `model`, takes `colour` as its own,
    // makes its drop target (the framework's drop route leads to it) and
    // becomes the model's root view.  Throws -1 when the drop target cannot
    // be made.
    void setUp(ModelVexlor* model, std::uint32_t colour);

    // The edition's children, added to `main` (in `colour`, the root's);
    // the queue among them, made by `makeQueue`.  An int thrown fails the
    // build.
    virtual void fillMain(toolkit::GroupPanel& main, std::uint32_t colour) = 0;
    // The queue in `group`: the header over the whole group, the list
    // (served by the hand-off) in a native window with a vertical bar from
    // the caption bar's height down.  Answers the group in a sunken border
    // in `colour`, for the edition to place.  Throws -1.
    framework::MarginWrapper* makeQueue(toolkit::GroupPanel& group, std::uint32_t colour);
    // After a build: the edition's children for the hand-off to keep, and
    // for the model (`views` already names the root, the list and the
    // header).
    virtual void keepChildren(UiHandOff&) {}
    virtual void nameChildren(ModelVexlor::Views&, ModelVexlor&) {}
    // Closing: the edition's children let go.
    virtual void releaseChildren() {}

    // The header's and the list's grounds, each inside its rectangle, which
    // then leaves the clip.
    void paintQueueGrounds(framework::GC& gc);

    // The last layout request, as the edition's setBounds takes it.
    bool layoutDeferred_ = false;
    framework::Rectangle lastBounds_;

private:
    // Where `child` (shown in the queue's border) lies in the root.
    framework::Rectangle inQueue(framework::ComponentInterface* child);

    framework::Ref<ViewVexlorRootDropTarget> dropTarget_;
    framework::Ref<PartVexlorHeader> header_;
    framework::Ref<ViewVexlorList> list_;
    framework::Ref<framework::MarginWrapper> queueWrapper_;
    framework::Ref<framework::ComponentInterface> listWrapper_;
    UiHandOff handOff_;
    framework::Rectangle lastClip_;
};

}  // namespace converter::views
