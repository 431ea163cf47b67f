#include "ViewVexlorRoot.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ContainerWindow.h"
#include "MainWindowVexlor.h"
#include "core/RootViewMaker.h"
#include "EdgeLayout.h"
#include "GC.h"
#include "Loader.h"
#include "ModelVexlor.h"
#include "Parameter.h"
#include "PartVexlorFolder.h"
#include "PartVexlorHeader.h"
#include "PartVexlorHist.h"
#include "ViewVexlorFolder.h"
#include "ViewVexlorList.h"
#include "PartVexlorDynamicRange.h"
#include "PartVexlorTemp.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "ViewVexlorDynamicRange.h"
#include "ViewVexlorSetting.h"
#include "ViewVexlorTone.h"
#include "ViewVexlorWhite.h"
#include "ViewVexlorPreview.h"
#include "PartVexlorPreview.h"
#include "ViewVexlorRootDropTarget.h"
#include "WinEdgeWidgetWrapper.h"
#include "WindowPeer.h"

namespace converter::views {

namespace {

constexpr char kSelfText[] = "ViewVexlorRoot::self";
constexpr std::uint32_t kGround = 0x808080;
// The product name, application string 65.
constexpr int kTitleString = 65;
// The caption bar's height above the list.
constexpr int kHeaderHeight = 16;

enum Area { kPreviewArea = 0, kFolderArea = 1, kSettingArea = 2, kQueueArea = 3 };

// The roots alive now (user-interface thread): the drop route finds its
// handler through the model's root view, which it must know to be one.
std::vector<ViewVexlorRoot*>& liveRoots() {
    static std::vector<ViewVexlorRoot*> roots;
    return roots;
}

// `outer` less `hole` (a part of it, or empty) as at most four rectangles.
std::vector<framework::Rectangle> without(const framework::Rectangle& outer, const framework::Rectangle& hole) {
    if (hole.width() <= 0 || hole.height() <= 0) return {outer};
    std::vector<framework::Rectangle> pieces;
    auto keep = [&pieces](int l, int t, int r, int b) {
        if (r > l && b > t) pieces.emplace_back(l, t, r, b);
    };
    keep(outer.left, outer.top, outer.right, hole.top);
    keep(outer.left, hole.bottom, outer.right, outer.bottom);
    keep(outer.left, hole.top, hole.left, hole.bottom);
    keep(hole.right, hole.top, outer.right, hole.bottom);
    return pieces;
}

}  // namespace

const framework::Key ViewVexlorRoot::self(kSelfText);

ViewVexlorRoot::ViewVexlorRoot() { liveRoots().push_back(this); }

ViewVexlorRoot::~ViewVexlorRoot() {
    handOff_.release();
    auto& roots = liveRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    if (ModelVexlor* m = model())
        if (m->rootView() == static_cast<converter::ViewVexlorRoot*>(this)) m->detachViews();
}

ViewVexlorRoot* ViewVexlorRoot::fromCore(converter::ViewVexlorRoot* root) {
    if (!root) return nullptr;
    for (ViewVexlorRoot* live : liveRoots())
        if (static_cast<converter::ViewVexlorRoot*>(live) == root) return live;
    return nullptr;
}

ViewVexlorRoot* ViewVexlorRoot::create(framework::Object* window, ModelVexlor* model) {
    return makeView<ViewVexlorRoot>([window, model](ViewVexlorRoot& root) {
        // The window is no panel: the root's own grey ends every view's
        // colour search.
        (void)window;
        root.setModel(model);
        root.setBackgroundColour(kGround);
        auto* target = new (std::nothrow) ViewVexlorRootDropTarget(root);
        if (!target) throw -1;
        root.dropTarget_ = target;
        framework::setDropHandlerRoute(rootDropHandler);
        if (model) {
            ModelVexlor::Views views;
            views.root = &root;
            model->attachViews(views);
        }
    });
}

framework::Controller* ViewVexlorRoot::createController() { return dropTarget_.get(); }

converter::ViewVexlorFolder* ViewVexlorRoot::folderView() const { return folder_.get(); }

converter::ViewVexlorPreview* ViewVexlorRoot::previewView() const { return preview_.get(); }

converter::PartVexlorPreview* ViewVexlorRoot::previewPart() const {
    return preview_ ? preview_->previewPart() : nullptr;
}

converter::PartVexlorFolder* ViewVexlorRoot::destinationFolderPart() const {
    return folder_ ? folder_->folderPart() : nullptr;
}

converter::PartVexlorHist* ViewVexlorRoot::histogramPart() const { return folder_ ? folder_->histogram() : nullptr; }

ViewVexlorTone* ViewVexlorRoot::toneView() const { return settingView_ ? settingView_->toneView() : nullptr; }
converter::PartVexlorTone* ViewVexlorRoot::tonePart() const {
    return settingView_ ? settingView_->tonePart() : nullptr;
}
ViewVexlorWhite* ViewVexlorRoot::whiteView() const { return settingView_ ? settingView_->whiteView() : nullptr; }
converter::PartVexlorWhite* ViewVexlorRoot::whitePart() const {
    return settingView_ ? settingView_->whitePart() : nullptr;
}
converter::PartVexlorTemp* ViewVexlorRoot::temperaturePart() const {
    return settingView_ ? settingView_->temperaturePart() : nullptr;
}
converter::ViewVexlorDynamicRange* ViewVexlorRoot::dynamicRangeView() const {
    return settingView_ ? settingView_->dynamicRangeView() : nullptr;
}
converter::PartVexlorDynamicRange* ViewVexlorRoot::dynamicRangePart() const {
    return settingView_ ? settingView_->dynamicRangePart() : nullptr;
}

void ViewVexlorRoot::build() {
    buildGuarded([this] {
        try {
            setCellCount(2, 0);
            const std::uint32_t colour = resolvedColour();
            setBackgroundColour(colour);
            framework::Ref<toolkit::GroupPanel> main(newGroup(colour));

            // The preview at the top left.
            preview_ = ViewVexlorPreview::create(this, model());
            preview_->build();
            previewSlot_ = framework::Ref<framework::MarginWrapper>(made(framework::createMarginWrapper(preview_.get(), 0, 0)));
            previewSlot_->setBackgroundColor(framework::Colour(colour));
            framework::Ref<framework::Layout> previewPlace(new (std::nothrow) ViewVexlorRootLayout(kPreviewArea));
            if (!previewPlace) throw -1;
            main->addChild(previewSlot_.get(), previewPlace.get());

            // The folder view under the preview.
            folder_ = ViewVexlorFolder::create(this, model());
            folder_->build();
            framework::Ref<framework::MarginWrapper> folderWrapper(framework::createMarginWrapper(folder_.get(), 0, 0));
            if (!folderWrapper) throw -1;
            folderWrapper->setBackgroundColor(framework::Colour(colour));
            framework::Ref<framework::Layout> folderPlace(new (std::nothrow) ViewVexlorRootLayout(kFolderArea));
            if (!folderPlace) throw -1;
            main->addChild(folderWrapper.get(), folderPlace.get());

            // The settings view at the right, in its own button-face colour
            // (it builds itself).
            settingView_ = ViewVexlorSetting::create(this, model());
            settingWrapper_ = made(framework::createMarginWrapper(settingView_.get(), 0, 0));
            settingWrapper_->setBackgroundColor(framework::Colour(settingView_->resolvedColour()));
            framework::Ref<framework::Layout> settingPlace(made(new (std::nothrow) ViewVexlorRootLayout(kSettingArea)));
            main->addChild(settingWrapper_.get(), settingPlace.get());
            if (PartVexlorTone* tone = settingView_->tonePart()) tone->setHandOff(handOff_);

            header_ = PartVexlorHeader::create(model());

            // The queue: the caption bar over the whole group, the list in a
            // native window with a vertical bar from 16 pixels down.
            framework::Ref<toolkit::GroupPanel> queue(new (std::nothrow) toolkit::GroupPanel);
            if (!queue) throw -1;
            framework::Ref<framework::Layout> whole(new (std::nothrow) toolkit::EdgeLayout(0, 0));
            if (!whole) throw -1;
            queue->addChild(header_.get(), whole.get());
            list_ = ViewVexlorList::create(model());
            list_->setHandOff(handOff_);
            framework::Ref<framework::WinEdgeWidgetWrapper> native(framework::createNativeWrapper(list_.get()));
            native->setScrollBars(0, 1);
            listWrapper_ = native.get();
            framework::Ref<framework::Layout> below(new (std::nothrow) toolkit::EdgeLayout(kHeaderHeight, 0));
            if (!below) throw -1;
            queue->addChild(native.get(), below.get());

            queueWrapper_ = framework::createSunkenBorderWrapper(queue.get());
            queueWrapper_->setBackgroundColor(framework::Colour(colour));
            framework::Ref<framework::Layout> place(new (std::nothrow) ViewVexlorRootLayout(kQueueArea));
            if (!place) throw -1;
            main->addChild(queueWrapper_.get(), place.get());

            setDividerPosition(0, std::abs(dividerPosition(0)));
            setCell(0, main.get(), 4);
        } catch (int) {
            setDividerPosition(0, -std::abs(dividerPosition(0)));
            throw;
        }
    });
    handOff_.keep(list_.get());
    handOff_.keep(header_.get());
    if (folder_) handOff_.keep(folder_.get());
    if (settingView_) handOff_.keep(settingView_.get());
    if (preview_) handOff_.keep(preview_.get());
    attachToModel();
}

void ViewVexlorRoot::attachToModel() {
    ModelVexlor* m = model();
    if (!m) return;
    ModelVexlor::Views views;
    views.root = this;
    views.list = m->listView();
    views.folder = m->folderView();
    views.preview = m->previewView();
    views.dynamicRange = m->dynamicRangeView();
    views.previewPart = m->previewPart();
    views.histogram = m->histogramPart();
    views.tone = m->tonePart();
    views.white = m->whitePart();
    views.temperature = m->temperaturePart();
    views.dynamicRangePart = m->dynamicRangePart();
    views.destinationFolder = m->destinationFolderPart();
    if (list_) views.list = list_.get();
    if (folder_) {
        views.folder = folderView();
        views.destinationFolder = destinationFolderPart();
        views.histogram = histogramPart();
    }
    if (header_) views.header = header_.get();
    if (settingView_) {
        views.tone = tonePart();
        views.white = whitePart();
        views.temperature = temperaturePart();
        views.dynamicRange = dynamicRangeView();
        views.dynamicRangePart = dynamicRangePart();
    }
    if (preview_) {
        views.preview = previewView();
        views.previewPart = previewPart();
    }
    m->attachViews(views);
}

void ViewVexlorRoot::updateTitle() { showProductTitle(*this); }

void showProductTitle(framework::VisualComponent& root) {
    char name[128] = "";
    if (framework::Loader* loader = framework::Loader::current()) loader->loadString(kTitleString, name, sizeof name);
    // The product name is a format with one (empty) argument, as the other
    // editions' names may carry one.
    char title[428];
    std::snprintf(title, sizeof title, name, "");
    framework::Container* outer = root.container();
    framework::Object* window = outer ? outer->window() : nullptr;
    auto* frame = framework::lookupAs<framework::ContainerWindow>(window, framework::ContainerWindow::self);
    if (frame && frame->peer()) frame->peer()->setText(title);
}

int ViewVexlorRoot::closeViews() {
    if (!framework::CompositeComponent::canClose()) return 0;
    handOff_.release();
    ModelVexlor* m = model();
    if (m && m->rootView() == static_cast<converter::ViewVexlorRoot*>(this)) {
        ModelVexlor::Views views;
        views.root = this;
        m->attachViews(views);
    }
    preview_.release();
    previewSlot_.release();
    header_.release();
    list_.release();
    folder_.release();
    settingView_.release();
    settingWrapper_.release();
    keepWindowRect(*this, m);
    return 1;
}

void keepWindowRect(framework::VisualComponent& root, ModelVexlor* model) {
    // The window's rectangle, written to the registry when the program ends.
    Parameter* settings = currentParameter();
    if (!settings) return;
    framework::Container* outer = root.container();
    framework::Object* window = outer ? outer->window() : nullptr;
    auto* frame = framework::lookupAs<framework::ContainerWindow>(window, framework::ContainerWindow::self);
    RECT r;
    if (frame && frame->peer()) {
        settings->windowRect = frame->peer()->frameRect();
    } else if (HWND handle = model ? model->mainWindow() : nullptr; handle && GetWindowRect(handle, &r)) {
        settings->windowRect = framework::Rectangle(r.left, r.top, r.right, r.bottom);
    }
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
    // Each child paints its own ground inside its rectangle, in the order
    // preview, folder, settings, header, list; the root fills the rest.  The
    // clip is the paint's again afterwards: the window draws the children
    // on the same device context.
    gc.save();
    try {
        paintGrounds(gc);
    } catch (...) {
    }
    gc.restore();
    return true;
}

void ViewVexlorRoot::paintGrounds(framework::GC& gc) {
    if (preview_ && previewSlot_) {
        // The preview's square without the settings view's area, which
        // keeps its own ground.
        const framework::Rectangle square = preview_->framedRect().translated(previewSlot_->bounds().origin());
        const framework::Rectangle cut = framework::Rectangle::intersection(square, settingArea());
        gc.save();
        if (cut.width() > 0 && cut.height() > 0) gc.excludeClip(cut);
        paintChildGround(gc, preview_.get(), square);
        gc.restore();
        for (const framework::Rectangle& piece : without(square, cut)) gc.excludeClip(piece);
    }
    if (settingWrapper_) paintChildGround(gc, settingView_.get(), settingWrapper_->bounds());
    paintChildGround(gc, header_.get(), inQueue(header_.get()));
    paintChildGround(gc, list_.get(), inQueue(listWrapper_.get()));
    gc.setBackground(framework::Colour(resolvedColour()));
    gc.eraseRect(gc.clipBounds());
}

void ViewVexlorRoot::setBounds(const framework::Rectangle& rect, int final) {
    layoutDeferred_ = !final;
    if (!final) {
        lastBounds_ = rect;
        return;
    }
    // A minimised window gives an empty rectangle: the areas would get
    // negative sizes, so the last layout stays.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    if (rect.width() == laidOut_.width() && rect.height() == laidOut_.height()) return;
    lastBounds_ = rect;
    laidOut_ = rect;
    toolkit::LayoutPanel::layout(rect, final);
}

framework::Rectangle ViewVexlorRoot::settingArea() {
    if (laidOut_.width() <= 0 || laidOut_.height() <= 0) return framework::Rectangle();
    framework::Rectangle group, area;
    toolkit::PanelCellLayout(*this, 0).childRect(group, laidOut_);
    ViewVexlorRootLayout(kSettingArea).childRect(area, group);
    return area;
}

void* ViewVexlorRoot::lookup(const framework::Key& key) {
    if (key == framework::VisualComponent::waitingController)
        return dropTarget_ ? static_cast<framework::Controller*>(dropTarget_.get())->lookup(key) : nullptr;
    if (key == self) return this;
    return toolkit::LayoutPanel::lookup(key);
}

void ViewVexlorRootLayout::childRect(framework::Rectangle& out, const framework::Rectangle& r) {
    const int d = std::max(r.width() - 904, r.height() - 659);
    // The preview's rectangle, relative to the group.
    const int pLeft = 8, pTop = 8, pRight = pLeft + 440 + d, pBottom = pTop + 468 + d;
    int left, top, width, height;
    switch (index_) {
        case kPreviewArea:
            left = pLeft, top = pTop, width = pRight - pLeft, height = pBottom - pTop;
            break;
        case kFolderArea:
            left = pLeft, top = pBottom + 7, width = pRight - pLeft, height = 200;
            break;
        case kSettingArea:
            left = pRight + 8, top = pTop + 29, width = 440, height = 563;
            break;
        case kQueueArea:
            left = pRight + 8, top = 603, width = 440, height = 50 + d;
            break;
        default:
            out = r;
            return;
    }
    out = framework::Rectangle(r.left + left, r.top + top, r.left + left + width, r.top + top + height);
}

}  // namespace converter::views

#include "ConverterViews.h"

namespace converter::views {

framework::ComponentInterface* createRootView(framework::Object* window, ModelVexlor* model) {
    return ViewVexlorRoot::create(window, model);
}

RootViewMakerCall registerRootViewMaker() {
    return converter::setRootViewMaker([](ModelVexlor& model) -> converter::ViewVexlorRoot* {
        return ViewVexlorRoot::create(model.mainWindowObject(), &model);
    });
}

}  // namespace converter::views
