#include "ViewVexlorRoot.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "Buttons.h"
#include "EdgeLayout.h"
#include "GC.h"
#include "MainWindowVexlor.h"
#include "ModelVexlor.h"
#include "WinEdgeWidgetWrapper.h"
#include "WinGC.h"
#include "Wrapper.h"
#include "core/RootViewMaker.h"
#include "views/PartVexlorHeader.h"
#include "views/ViewVexlorList.h"
#include "views/ViewVexlorRoot.h"
#include "views/ViewVexlorRootDropTarget.h"

namespace light {

namespace {

using converter::ModelVexlor;
using converter::views::made;
using converter::views::PartVexlorHeader;
using converter::views::ViewVexlorList;
using converter::views::ViewVexlorRootDropTarget;

constexpr char kSelfText[] = "ViewVexlorRoot::self";
// The single button: its command and caption ("Convert all").
constexpr int kConvertAll = 1371;
// The caption bar's height above the list.
constexpr int kHeaderHeight = 16;

std::uint32_t buttonFace() { return framework::WinGC::fromColorref(GetSysColor(COLOR_BTNFACE)).value; }

}  // namespace

framework::DropTarget* rootDropHandler() {
    ViewVexlorRoot* root = ViewVexlorRoot::of(ModelVexlor::current());
    ViewVexlorRootDropTarget* target = root ? root->dropTarget() : nullptr;
    return target ? framework::lookupAs<framework::DropTarget>(target, framework::DropTarget::access) : nullptr;
}

const framework::Key ViewVexlorRoot::self(kSelfText);

ViewVexlorRoot::ViewVexlorRoot() = default;

ViewVexlorRoot::~ViewVexlorRoot() {
    handOff_.release();
    if (ModelVexlor* m = model())
        if (m->rootView() == static_cast<converter::ViewVexlorRoot*>(this)) m->detachViews();
}

ViewVexlorRoot* ViewVexlorRoot::of(ModelVexlor* model) {
    return model ? dynamic_cast<ViewVexlorRoot*>(model->rootView()) : nullptr;
}

ViewVexlorRoot* ViewVexlorRoot::create(framework::Object* window, ModelVexlor* model) {
    return converter::views::makeView<ViewVexlorRoot>([window, model](ViewVexlorRoot& root) {
        root.window_ = window;
        root.setModel(model);
        root.setBackgroundColour(buttonFace());
        root.dropTarget_ = made(new (std::nothrow) ViewVexlorRootDropTarget(root));
        framework::setDropHandlerRoute(rootDropHandler);
        if (model) {
            ModelVexlor::Views views;
            views.root = &root;
            model->attachViews(views);
        }
    });
}

framework::Controller* ViewVexlorRoot::createController() { return dropTarget_.get(); }

void ViewVexlorRoot::build() {
    buildGuarded([this] {
        try {
            // 1-2.
            setCellCount(2, 0);
            const std::uint32_t colour = resolvedColour();
            setBackgroundColour(colour);
            framework::Ref<toolkit::GroupPanel> main(newGroup(colour));
            framework::Ref<toolkit::GroupPanel> queue(newGroup(colour));

            // 3. The caption bar over the whole queue group.
            header_ = PartVexlorHeader::create(model());
            framework::Ref<framework::Layout> whole(made(new (std::nothrow) toolkit::EdgeLayout(0, 0)));
            queue->addChild(header_.get(), whole.get());

            // 4. The list in a native window with a vertical bar, under the
            // caption bar.
            list_ = ViewVexlorList::create(model());
            list_->setHandOff(handOff_);
            framework::Ref<framework::WinEdgeWidgetWrapper> native(made(framework::createNativeWrapper(list_.get())));
            native->setScrollBars(0, 1);
            listWrapper_ = native.get();
            framework::Ref<framework::Layout> below(made(new (std::nothrow) toolkit::EdgeLayout(kHeaderHeight, 0)));
            queue->addChild(native.get(), below.get());

            // 5.
            queueWrapper_ = made(framework::createSunkenBorderWrapper(queue.get()));
            queueWrapper_->setBackgroundColor(framework::Colour(colour));
            framework::Ref<framework::Layout> queuePlace(
                made(new (std::nothrow) ViewVexlorRootLayout(ViewVexlorRootLayout::kQueue)));
            main->addChild(queueWrapper_.get(), queuePlace.get());

            // 6. The button starts disabled and is filed nowhere: its command
            // reaches the model's command hook through the main window.
            ModelVexlor* m = model();
            framework::Object* parent = m && m->mainWindowObject() ? static_cast<framework::Object*>(m->mainWindowObject())
                                                                   : window_;
            const framework::Rectangle buttonRect(0, 0, 200, 18);
            convertButton_ = made(toolkit::PushButton::create(kConvertAll, &buttonRect, parent, nullptr));
            convertButton_->setEnabled(0, 1);
            framework::Ref<framework::Layout> buttonPlace(
                made(new (std::nothrow) ViewVexlorRootLayout(ViewVexlorRootLayout::kButton)));
            main->addChild(convertButton_.get(), buttonPlace.get());

            // 7.
            setDividerPosition(0, std::abs(dividerPosition(0)));
            setCell(0, main.get(), 4);
        } catch (int) {
            setDividerPosition(0, -std::abs(dividerPosition(0)));
            throw;
        }
    });
    handOff_.keep(list_.get());
    handOff_.keep(header_.get());
    if (ModelVexlor* m = model()) {
        ModelVexlor::Views views;
        views.root = this;
        views.list = list_.get();
        views.header = header_.get();
        m->attachViews(views);
    }
}

void ViewVexlorRoot::updateTitle() { converter::views::showProductTitle(*this); }

int ViewVexlorRoot::closeViews() {
    if (!framework::CompositeComponent::canClose()) return 0;
    handOff_.release();
    ModelVexlor* m = model();
    if (m && m->rootView() == static_cast<converter::ViewVexlorRoot*>(this)) {
        ModelVexlor::Views views;
        views.root = this;
        m->attachViews(views);
    }
    header_.release();
    list_.release();
    converter::views::keepWindowRect(*this, m);
    return 1;
}

void ViewVexlorRoot::draw(framework::GC& gc) {
    if (layoutDeferred_ && lastClip_.width() > 0 && lastClip_.height() > 0) return;
    lastClip_ = gc.clipBounds();
    toolkit::LayoutPanel::draw(gc);
}

framework::Rectangle ViewVexlorRoot::inQueue(framework::ComponentInterface* child) {
    if (!queueWrapper_ || !child) return framework::Rectangle();
    const framework::Rectangle part = queueWrapper_->part().bounds();
    return framework::Rectangle::intersection(child->bounds().translated(part.origin()), part);
}

framework::Rectangle ViewVexlorRoot::queueArea() {
    return queueWrapper_ ? queueWrapper_->part().bounds() : framework::Rectangle();
}

bool ViewVexlorRoot::paint(framework::GC& gc) {
    // The children's rectangles leave the clip only while the ground is
    // painted: the window paints its content on the same device context.
    gc.save();
    gc.setBackground(framework::Colour(resolvedColour()));
    gc.eraseRect(gc.clipBounds());
    // The button is a native control and paints itself.
    paintChildGround(gc, header_.get(), inQueue(header_.get()));
    paintChildGround(gc, list_.get(), inQueue(listWrapper_.get()));
    gc.restore();
    return true;
}

void ViewVexlorRoot::setBounds(const framework::Rectangle& rect, int final) {
    layoutDeferred_ = !final;
    lastBounds_ = rect;
    // The window keeps one size: every final request lays out, so a child
    // that moved meanwhile is put back.
    if (final) toolkit::LayoutPanel::layout(rect, final);
}

void* ViewVexlorRoot::lookup(const framework::Key& key) {
    if (key == framework::VisualComponent::waitingController)
        return dropTarget_ ? static_cast<framework::Controller*>(dropTarget_.get())->lookup(key) : nullptr;
    if (key == self) return this;
    return toolkit::LayoutPanel::lookup(key);
}

void ViewVexlorRootLayout::childRect(framework::Rectangle& out, const framework::Rectangle& r) {
    const int w = r.width(), h = r.height();
    switch (index_) {
        case kQueue:
            out = framework::Rectangle(r.left + 8, r.top + 8, r.left + w - 12, r.top + h - 38);
            return;
        case kButton:
            out = framework::Rectangle(r.left + w - 220, r.top + h - 28, r.left + w - 20, r.top + h - 8);
            return;
        default:
            out = r;
            return;
    }
}

RootViewMakerCall registerRootViewMaker() {
    return converter::setRootViewMaker([](ModelVexlor& model) -> converter::ViewVexlorRoot* {
        return ViewVexlorRoot::create(model.mainWindowObject(), &model);
    });
}

}  // namespace light
