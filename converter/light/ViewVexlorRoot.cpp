#include "ViewVexlorRoot.h"

#include <windows.h>

#include <new>

#include "Buttons.h"
#include "GC.h"
#include "WinGC.h"
#include "Wrapper.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"
#include "core/viewapi/RootViewMaker.h"

namespace light {

namespace {

using converter::ModelVexlor;
using converter::views::made;

constexpr char kSelfText[] = "ViewVexlorRoot::self";
// The single button: its command and caption ("Convert all").
constexpr int kConvertAll = 1371;

std::uint32_t buttonFace() { return framework::WinGC::fromColorref(GetSysColor(COLOR_BTNFACE)).value; }

}  // namespace

const framework::Key ViewVexlorRoot::self(kSelfText);

ViewVexlorRoot* ViewVexlorRoot::of(ModelVexlor* model) {
    return model ? dynamic_cast<ViewVexlorRoot*>(model->rootView()) : nullptr;
}

ViewVexlorRoot* ViewVexlorRoot::create(framework::Object* window, ModelVexlor* model) {
    return converter::views::makeView<ViewVexlorRoot>([window, model](ViewVexlorRoot& root) {
        root.window_ = window;
        root.setUp(model, buttonFace());
    });
}

void ViewVexlorRoot::fillMain(toolkit::GroupPanel& main, std::uint32_t colour) {
    // The queue, its group in the root's colour.
    framework::Ref<toolkit::GroupPanel> queue(newGroup(colour));
    framework::Ref<framework::MarginWrapper> queueWrapper(makeQueue(*queue, colour));
    framework::Ref<framework::Layout> queuePlace(
        made(new (std::nothrow) ViewVexlorRootLayout(ViewVexlorRootLayout::kQueue)));
    main.addChild(queueWrapper.get(), queuePlace.get());

    // The button starts disabled and is filed nowhere: its command reaches
    // the model's command hook through the main window.
    ModelVexlor* m = model();
    framework::Object* parent =
        m && m->mainWindowObject() ? static_cast<framework::Object*>(m->mainWindowObject()) : window_;
    const framework::Rectangle buttonRect(0, 0, 200, 18);
    convertButton_ = made(toolkit::PushButton::create(kConvertAll, &buttonRect, parent, nullptr));
    convertButton_->setEnabled(0, 1);
    framework::Ref<framework::Layout> buttonPlace(
        made(new (std::nothrow) ViewVexlorRootLayout(ViewVexlorRootLayout::kButton)));
    main.addChild(convertButton_.get(), buttonPlace.get());
}

bool ViewVexlorRoot::paint(framework::GC& gc) {
    // The children's rectangles leave the clip only while the ground is
    // painted: the window paints its content on the same device context.
    framework::GC::SaveScope saved(gc);
    gc.setBackground(framework::Colour(resolvedColour()));
    gc.eraseRect(gc.clipBounds());
    // The button is a native control and paints itself.
    paintQueueGrounds(gc);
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
    if (key == self) return this;
    return ViewVexlorRootBase::lookup(key);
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
