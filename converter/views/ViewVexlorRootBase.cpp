/*
 * Holds what both converter editions' root views share: the registry of live roots, the set-up
 * with the model and the drop target, the guarded build of cell 0, the queue (a header over a
 * native list in a sunken border), the title, and closing. `setUp` must run before `build`.
 * `build` calls the edition's `fillMain`, then `keepChildren` and `nameChildren`, then hands the
 * views to the model. `closeViews` runs the same steps in reverse order. `layoutDeferred_`, set by
 * the edition's `setBounds`, makes `draw` skip drawing during non-final layouts.
 */
#include "ViewVexlorRootBase.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "ContainerWindow.h"
#include "EdgeLayout.h"
#include "GC.h"
#include "Loader.h"
#include "PartVexlorHeader.h"
#include "ViewVexlorList.h"
#include "ViewVexlorRootDropTarget.h"
#include "WinEdgeWidgetWrapper.h"
#include "WindowPeer.h"
#include "Wrapper.h"
#include "core/settings/Parameter.h"

namespace converter::views {

namespace {

// The product name, application string 65.
constexpr int kTitleString = 65;
// The caption bar's height above the list.
constexpr int kHeaderHeight = 16;

// The roots alive now (user-interface thread): the drop route finds its
// handler through the model's root view, which it must know to be one.
std::vector<ViewVexlorRootBase*>& liveRoots() {
    // A function-local static, so the list exists before the first root's constructor adds itself.
    static std::vector<ViewVexlorRootBase*> roots;
    return roots;
}

// The frame window around `root`, or null.
framework::ContainerWindow* frameOf(framework::VisualComponent& root) {
    framework::Container* outer = root.container();
    framework::Object* window = outer ? outer->window() : nullptr;
    return framework::lookupAs<framework::ContainerWindow>(window, framework::ContainerWindow::self);
}

// Keeps the main window's rectangle (that of `root`'s frame, else the
// model's main window) in the settings, written as WINDOWRECT at exit.
void keepWindowRect(framework::VisualComponent& root, ModelVexlor* model) {
    Parameter* settings = currentParameter();
    if (!settings) return;
    framework::ContainerWindow* frame = frameOf(root);
    RECT r;
    if (frame && frame->peer()) {
        // The frame's own rectangle is preferred. The model's window handle is used only when no
        // frame with a peer is found.
        settings->windowRect = frame->peer()->frameRect();
    } else if (HWND handle = model ? model->mainWindow() : nullptr; handle && GetWindowRect(handle, &r)) {
        settings->windowRect = framework::Rectangle(r.left, r.top, r.right, r.bottom);
    }
}

}  // namespace

ViewVexlorRootBase::ViewVexlorRootBase() { liveRoots().push_back(this); }

ViewVexlorRootBase::~ViewVexlorRootBase() {
    handOff_.release();
    auto& roots = liveRoots();
    // The root leaves the registry before the model is told, so `fromCore` no longer finds it
    // during destruction.
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    if (ModelVexlor* m = model())
        if (m->rootView() == static_cast<converter::ViewVexlorRoot*>(this)) m->detachViews();
}

ViewVexlorRootBase* ViewVexlorRootBase::fromCore(converter::ViewVexlorRoot* root) {
    if (!root) return nullptr;
    for (ViewVexlorRootBase* live : liveRoots())
        if (static_cast<converter::ViewVexlorRoot*>(live) == root) return live;
    return nullptr;
}

void ViewVexlorRootBase::setUp(ModelVexlor* model, std::uint32_t colour) {
    setModel(model);
    setBackgroundColour(colour);
    // The drop target must exist before the route is set, since the route's handler finds the root
    // through the model's root view. When `model` is null the root is never registered there.
    dropTarget_ = made(new (std::nothrow) ViewVexlorRootDropTarget(*this));
    framework::setDropHandlerRoute(rootDropHandler);
    if (model) {
        ModelVexlor::Views views;
        views.root = this;
        model->attachViews(views);
    }
}

framework::Controller* ViewVexlorRootBase::createController() { return dropTarget_.get(); }

void* ViewVexlorRootBase::lookup(const framework::Key& key) {
    if (key == framework::VisualComponent::waitingController)
        return dropTarget_ ? static_cast<framework::Controller*>(dropTarget_.get())->lookup(key) : nullptr;
    return toolkit::LayoutPanel::lookup(key);
}

void ViewVexlorRootBase::build() {
    buildGuarded([this] {
        try {
            // Cell 0 is the main group filled below.
            setCellCount(2, 0);
            const std::uint32_t colour = resolvedColour();
            setBackgroundColour(colour);
            framework::Ref<toolkit::GroupPanel> main(newGroup(colour));
            fillMain(*main, colour);
            // The sign of divider 0 marks the outcome: positive after a successful fill, negative
            // when `fillMain` threw an int, which is then rethrown.
            setDividerPosition(0, std::abs(dividerPosition(0)));
            setCell(0, main.get(), 4);
        } catch (int) {
            setDividerPosition(0, -std::abs(dividerPosition(0)));
            throw;
        }
    });
    // The list and the header are kept before the edition's children, and the model's links are
    // replaced only after the hand-off holds them all.
    handOff_.keep(list_.get());
    handOff_.keep(header_.get());
    keepChildren(handOff_);
    if (ModelVexlor* m = model()) {
        ModelVexlor::Views views;
        views.root = this;
        views.list = list_.get();
        views.header = header_.get();
        nameChildren(views, *m);
        m->attachViews(views);
    }
}

framework::MarginWrapper* ViewVexlorRootBase::makeQueue(toolkit::GroupPanel& group, std::uint32_t colour) {
    header_ = PartVexlorHeader::create(model());
    // The header's edge layout covers the whole group. The list's starts `kHeaderHeight` down, so
    // the list sits below the caption bar and the header shows only there.
    framework::Ref<framework::Layout> whole(made(new (std::nothrow) toolkit::EdgeLayout(0, 0)));
    group.addChild(header_.get(), whole.get());
    list_ = ViewVexlorList::create(model());
    list_->setHandOff(handOff_);
    framework::Ref<framework::WinEdgeWidgetWrapper> native(made(framework::createNativeWrapper(list_.get())));
    // Vertical scroll bar only.
    native->setScrollBars(0, 1);
    // Kept so `paintQueueGrounds` can locate the list through its native wrapper's bounds.
    listWrapper_ = native.get();
    framework::Ref<framework::Layout> below(made(new (std::nothrow) toolkit::EdgeLayout(kHeaderHeight, 0)));
    group.addChild(native.get(), below.get());

    queueWrapper_ = made(framework::createSunkenBorderWrapper(&group));
    queueWrapper_->setBackgroundColor(framework::Colour(colour));
    return queueWrapper_.get();
}

void ViewVexlorRootBase::updateTitle() {
    char name[128] = "";
    if (framework::Loader* loader = framework::Loader::current()) loader->loadString(kTitleString, name, sizeof name);
    char title[428];
    // The loaded name is used as the format, with one empty argument. If no loader is current, the
    // name stays empty.
    std::snprintf(title, sizeof title, name, "");
    framework::ContainerWindow* frame = frameOf(*this);
    if (frame && frame->peer()) frame->peer()->setText(title);
}

int ViewVexlorRootBase::closeViews() {
    // Nothing is released while any child refuses to close, and the call can be repeated.
    if (!framework::CompositeComponent::canClose()) return 0;
    handOff_.release();
    ModelVexlor* m = model();
    if (m && m->rootView() == static_cast<converter::ViewVexlorRoot*>(this)) {
        ModelVexlor::Views views;
        views.root = this;
        // The model's links are reduced to the root before the children are released, so reads
        // through the model stop reaching them.
        m->attachViews(views);
    }
    releaseChildren();
    header_.release();
    list_.release();
    keepWindowRect(*this, m);
    return 1;
}

void ViewVexlorRootBase::draw(framework::GC& gc) {
    // Once one drawing has been made, a pending non-final layout suppresses drawing. Before the
    // first drawing, `lastClip_` is empty, so the root always draws.
    if (layoutDeferred_ && lastClip_.width() > 0 && lastClip_.height() > 0) return;
    lastClip_ = gc.clipBounds();
    toolkit::LayoutPanel::draw(gc);
}

framework::Rectangle ViewVexlorRootBase::inQueue(framework::ComponentInterface* child) {
    if (!queueWrapper_ || !child) return framework::Rectangle();
    const framework::Rectangle part = queueWrapper_->part().bounds();
    // The child's bounds are relative to the border's inner part, so the part's origin moves them
    // into root coordinates. The result is clipped to the part.
    return framework::Rectangle::intersection(child->bounds().translated(part.origin()), part);
}

framework::Rectangle ViewVexlorRootBase::queueArea() {
    return queueWrapper_ ? queueWrapper_->part().bounds() : framework::Rectangle();
}

void ViewVexlorRootBase::paintQueueGrounds(framework::GC& gc) {
    paintChildGround(gc, header_.get(), inQueue(header_.get()));
    paintChildGround(gc, list_.get(), inQueue(listWrapper_.get()));
}

}  // namespace converter::views
