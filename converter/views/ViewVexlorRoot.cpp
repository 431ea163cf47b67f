/*
 * Builds and lays out the full converter's main window content: a preview, a folder view, a
 * settings view and the queue, each set in one cell of a main group and placed by
 * ViewVexlorRootLayout from the group's size. `create` sets the root up; the base's `build` calls
 * `fillMain` to make the children, then `keepChildren` and `nameChildren` to give them to the
 * hand-off and the model. The accessors reach the panels through the folder and settings views and
 * answer null while those are absent. Painting gives each child's ground first and fills the rest
 * with the root's colour.
 */
#include "ViewVexlorRoot.h"

#include <algorithm>
#include <new>
#include <vector>

#include "GC.h"
#include "PartVexlorDynamicRange.h"
#include "PartVexlorFolder.h"
#include "PartVexlorHist.h"
#include "PartVexlorPreview.h"
#include "PartVexlorTemp.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "ViewVexlorDynamicRange.h"
#include "ViewVexlorFolder.h"
#include "ViewVexlorPreview.h"
#include "ViewVexlorSetting.h"
#include "ViewVexlorTone.h"
#include "ViewVexlorWhite.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"
#include "core/viewapi/RootViewMaker.h"

namespace converter::views {

namespace {

constexpr char kSelfText[] = "ViewVexlorRoot::self";
constexpr std::uint32_t kGround = 0x808080;
enum Area { kPreviewArea = 0, kFolderArea = 1, kSettingArea = 2, kQueueArea = 3 };

// `outer` less `hole` (a part of it, or empty) as at most four rectangles.
std::vector<framework::Rectangle> without(const framework::Rectangle& outer, const framework::Rectangle& hole) {
    // An empty hole leaves the whole outer rectangle. Otherwise the hole must lie inside `outer`.
    // Example: outer (0,0,100,100) and hole (60,20,100,50) give a top strip (0,0,100,20), a bottom
    // strip (0,50,100,100) and a left piece (0,20,60,50). The right piece (100,20,100,50) has no
    // width and is dropped.
    if (hole.width() <= 0 || hole.height() <= 0) return {outer};
    std::vector<framework::Rectangle> pieces;
    auto keep = [&pieces](int l, int t, int r, int b) {
        if (r > l && b > t) pieces.emplace_back(l, t, r, b);
    };
    // Full-width strips above and below the hole, then the pieces left and right of it within the
    // hole's rows, so no two pieces overlap.
    keep(outer.left, outer.top, outer.right, hole.top);
    keep(outer.left, hole.bottom, outer.right, outer.bottom);
    keep(outer.left, hole.top, hole.left, hole.bottom);
    keep(hole.right, hole.top, outer.right, hole.bottom);
    return pieces;
}

}  // namespace

const framework::Key ViewVexlorRoot::self(kSelfText);

ViewVexlorRoot* ViewVexlorRoot::create(framework::Object* window, ModelVexlor* model) {
    return makeView<ViewVexlorRoot>([window, model](ViewVexlorRoot& root) {
        // The window is no panel: the root's own grey ends every view's
        // colour search.
        (void)window;
        // The ground colour passed here becomes the root's own. The children's wrappers take it in
        // `fillMain`.
        root.setUp(model, kGround);
    });
}

converter::ViewVexlorFolder* ViewVexlorRoot::folderView() const { return folder_.get(); }

converter::ViewVexlorPreview* ViewVexlorRoot::previewView() const { return preview_.get(); }

// The part accessors go through the child view and give null until `build` has made that child and
// after `releaseChildren`.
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

void ViewVexlorRoot::fillMain(toolkit::GroupPanel& main, std::uint32_t colour) {
    // The preview at the top left.
    preview_ = ViewVexlorPreview::create(this, model());
    preview_->build();
    // The slot is kept in a member because `paintGrounds` needs its origin to move the preview's
    // square into root coordinates. The folder and queue wrappers are only held locally.
    previewSlot_ = made(framework::createMarginWrapper(preview_.get(), 0, 0));
    previewSlot_->setBackgroundColor(framework::Colour(colour));
    framework::Ref<framework::Layout> previewPlace(made(new (std::nothrow) ViewVexlorRootLayout(kPreviewArea)));
    main.addChild(previewSlot_.get(), previewPlace.get());

    // The folder view under the preview.
    folder_ = ViewVexlorFolder::create(this, model());
    folder_->build();
    framework::Ref<framework::MarginWrapper> folderWrapper(made(framework::createMarginWrapper(folder_.get(), 0, 0)));
    folderWrapper->setBackgroundColor(framework::Colour(colour));
    framework::Ref<framework::Layout> folderPlace(made(new (std::nothrow) ViewVexlorRootLayout(kFolderArea)));
    main.addChild(folderWrapper.get(), folderPlace.get());

    // The settings view at the right, in its own button-face colour (it
    // builds itself).
    settingView_ = ViewVexlorSetting::create(this, model());
    // The settings view is not built here, and its wrapper takes the view's own resolved colour
    // rather than `colour`.
    settingWrapper_ = made(framework::createMarginWrapper(settingView_.get(), 0, 0));
    settingWrapper_->setBackgroundColor(framework::Colour(settingView_->resolvedColour()));
    framework::Ref<framework::Layout> settingPlace(made(new (std::nothrow) ViewVexlorRootLayout(kSettingArea)));
    main.addChild(settingWrapper_.get(), settingPlace.get());
    // The tone part receives the root's hand-off only after the settings view has made it, so a
    // settings view without a tone part is skipped.
    if (PartVexlorTone* tone = settingView_->tonePart()) tone->setHandOff(handOff());

    // The queue under the settings view; its group takes no colour of its
    // own.
    framework::Ref<toolkit::GroupPanel> queue(made(new (std::nothrow) toolkit::GroupPanel));
    // `makeQueue` fills `queue` with the header and the list and returns the sunken border that
    // holds them. That border is what gets placed in the queue area.
    framework::Ref<framework::MarginWrapper> queueWrapper(makeQueue(*queue, colour));
    framework::Ref<framework::Layout> queuePlace(made(new (std::nothrow) ViewVexlorRootLayout(kQueueArea)));
    main.addChild(queueWrapper.get(), queuePlace.get());
}

// Only children that exist are kept, so a build that made only some of them still registers those.
void ViewVexlorRoot::keepChildren(UiHandOff& handOff) {
    if (folder_) handOff.keep(folder_.get());
    if (settingView_) handOff.keep(settingView_.get());
    if (preview_) handOff.keep(preview_.get());
}

void ViewVexlorRoot::nameChildren(ModelVexlor::Views& views, ModelVexlor& m) {
    // Starts from the model's current links, so a child this root lacks keeps whatever the model
    // already had. Each child that exists then overrides its own group of links.
    views.folder = m.folderView();
    views.preview = m.previewView();
    views.dynamicRange = m.dynamicRangeView();
    views.previewPart = m.previewPart();
    views.histogram = m.histogramPart();
    views.tone = m.tonePart();
    views.white = m.whitePart();
    views.temperature = m.temperaturePart();
    views.dynamicRangePart = m.dynamicRangePart();
    views.destinationFolder = m.destinationFolderPart();
    if (folder_) {
        views.folder = folderView();
        views.destinationFolder = destinationFolderPart();
        views.histogram = histogramPart();
    }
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
}

void ViewVexlorRoot::releaseChildren() {
    // The views go in the same groups `fillMain` made them. The folder's wrapper is held only by
    // the main group and needs no release here.
    preview_.release();
    previewSlot_.release();
    folder_.release();
    settingView_.release();
    settingWrapper_.release();
}

bool ViewVexlorRoot::paint(framework::GC& gc) {
    // Each child paints its own ground inside its rectangle, in the order
    // preview, folder, settings, header, list; the root fills the rest.  The
    // clip is the paint's again afterwards: the window draws the children
    // on the same device context.
    framework::GC::SaveScope saved(gc);
    try {
        // Any exception from the ground painting is swallowed, and the paint still reports true.
        paintGrounds(gc);
    } catch (...) {
    }
    return true;
}

void ViewVexlorRoot::paintGrounds(framework::GC& gc) {
    if (preview_ && previewSlot_) {
        // The preview's square without the settings view's area, which
        // keeps its own ground.
        const framework::Rectangle square = preview_->framedRect().translated(previewSlot_->bounds().origin());
        const framework::Rectangle cut = framework::Rectangle::intersection(square, settingArea());
        {
            // Inside this scope the overlap is excluded, so the preview's ground does not cover
            // the settings area. The scope then restores the clip, so the overlap stays paintable
            // for the settings view.
            framework::GC::SaveScope saved(gc);
            if (cut.width() > 0 && cut.height() > 0) gc.excludeClip(cut);
            paintChildGround(gc, preview_.get(), square);
        }
        // The rest of the square leaves the clip in pieces, which keeps the settings' overlap
        // inside it. The root's erase below then cannot paint over the preview.
        for (const framework::Rectangle& piece : without(square, cut)) gc.excludeClip(piece);
    }
    if (settingWrapper_) paintChildGround(gc, settingView_.get(), settingWrapper_->bounds());
    paintQueueGrounds(gc);
    gc.setBackground(framework::Colour(resolvedColour()));
    // Whatever the children's grounds left in the clip gets the root's colour.
    gc.eraseRect(gc.clipBounds());
}

void ViewVexlorRoot::setBounds(const framework::Rectangle& rect, int final) {
    // Set before every early return, so a final request always ends deferral, even one that is
    // ignored. `draw` reads this to skip drawing while a non-final request is pending.
    layoutDeferred_ = !final;
    if (!final) {
        lastBounds_ = rect;
        return;
    }
    // A minimised window gives an empty rectangle: the areas would get
    // negative sizes, so the last layout stays.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    // Only the size is compared: a final request of the same size at a new origin does not lay out
    // again.
    if (rect.width() == laidOut_.width() && rect.height() == laidOut_.height()) return;
    lastBounds_ = rect;
    // `settingArea` recomputes from `laidOut_`, so it must match the rectangle just laid out.
    laidOut_ = rect;
    toolkit::LayoutPanel::layout(rect, final);
}

framework::Rectangle ViewVexlorRoot::settingArea() {
    if (laidOut_.width() <= 0 || laidOut_.height() <= 0) return framework::Rectangle();
    framework::Rectangle group, area;
    // Repeats the layout's two steps without the children: cell 0's rectangle inside the root,
    // then the settings area inside that group.
    toolkit::PanelCellLayout(*this, 0).childRect(group, laidOut_);
    ViewVexlorRootLayout(kSettingArea).childRect(area, group);
    return area;
}

void* ViewVexlorRoot::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ViewVexlorRootBase::lookup(key);
}

void ViewVexlorRootLayout::childRect(framework::Rectangle& out, const framework::Rectangle& r) {
    // `d` is how far the group exceeds 904×659 on its tighter-growing side, and it is negative
    // when the group is smaller. Example: a 1000×700 group gives d = max(96, 41) = 96. The preview
    // is then 536×564 at (8,8), the folder view sits at top 579, 536×200, the settings view at
    // (552,37), 440×563, and the queue at (552,603), 440×146.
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
            // The queue's top is fixed, so only its height follows `d`.
            left = pRight + 8, top = 603, width = 440, height = 50 + d;
            break;
        default:
            out = r;
            return;
    }
    // The offsets are relative to the group, so they are added to its left and top.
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
        // The maker gives the root the model's main window object as `window`.
        return ViewVexlorRoot::create(model.mainWindowObject(), &model);
    });
}

}  // namespace converter::views
