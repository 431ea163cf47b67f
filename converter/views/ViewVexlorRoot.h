// The content of the converter's main window: the preview at the top left,
// the folder view under it, the settings view at the right and the queue
// (caption bar and list) under the settings view, sized from the window's
// size on a grey ground.  It keeps the window title, takes the files dropped
// on the window (ViewVexlorRootDropTarget), hands the model its views and
// answers the model's accessors.
//
// Life cycle: `create` makes it with its drop target as its controller and
// makes it the model's root view; `build` fills it once; the window's frame
// wrapper holds it.  When the window asks to close and every child agrees,
// it lets its child views go (work handed over for them is dropped), keeps
// the window's rectangle in the settings and lets the window close.
//
// Threads: made, built, laid out, drawn and asked about drops on the
// user-interface thread; the accessors are plain reads that the workers make
// through the model while the window exists.
#pragma once

#include "Layout.h"
#include "Ref.h"
#include "UiHandOff.h"
#include "ViewVexlor.h"
#include "Wrapper.h"
#include "core/ViewVexlorRoot.h"

namespace converter {
class ViewVexlorFolder;
class ViewVexlorPreview;
class ViewVexlorDynamicRange;
class PartVexlorFolder;
class PartVexlorHist;
class PartVexlorPreview;
class PartVexlorTone;
class PartVexlorWhite;
class PartVexlorTemp;
class PartVexlorDynamicRange;
}  // namespace converter

namespace converter::views {

class PartVexlorHeader;
class ViewVexlorFolder;
class ViewVexlorList;
class ViewVexlorPreview;
class ViewVexlorRootDropTarget;
class ViewVexlorSetting;
class ViewVexlorTone;
class ViewVexlorWhite;

class ViewVexlorRoot : public ViewVexlor, public converter::ViewVexlorRoot {
public:
    static const framework::Key self;  // "ViewVexlorRoot::self"

    // The root of `window` (its parent panel, may be null) following
    // `model`, grey, with its drop target as its controller; the model's
    // rootView from now on.  Fresh (count 0); throws -1 when it cannot be
    // allocated, 0 when it could not be set up.
    static ViewVexlorRoot* create(framework::Object* window, ModelVexlor* model);
    ~ViewVexlorRoot() override;

    // converter::ViewVexlorRoot
    // Composes the four areas; an int thrown empties cell 0, hides its
    // divider value again and is thrown on.
    void build() override;
    // The window title from string 1065.
    void updateTitle() override;
    void windowResized() override {}
    // The model's closing hook and the window's closing both ask onDestroy.
    void closing() override { onDestroy(); }
    void onDestroy() override { closeViews(); }

    // The closing answer: 0 while some child refuses; else the child views
    // go, the window's rectangle goes into the settings, 1.
    int closeViews();

    // Component operations of the root.
    void draw(framework::GC& gc) override;
    // The ground: each child's own, then grey in what is left; true.
    bool drawBackground(framework::GC& gc) override { return paint(gc); }
    bool paint(framework::GC& gc);
    void layout(const framework::Rectangle& rect, int final) override { setBounds(rect, final); }
    // A non-final request is kept; a final one lays out unless the size is
    // the one laid out last; an empty one (a minimised window) is ignored.
    void setBounds(const framework::Rectangle& rect, int final);
    int canClose() override { return closeViews(); }
    void* lookup(const framework::Key& key) override;
    framework::Controller* createController() override;

    // The accessors; null while the part does not exist.
    converter::ViewVexlorPreview* previewView() const;
    converter::PartVexlorPreview* previewPart() const;
    ViewVexlorPreview* preview() const { return preview_.get(); }
    // The settings view's area in the root's coordinates: it is cut out of
    // the preview's ground, which its square reaches into (its drawing and
    // pointer area end with the preview's own area).
    framework::Rectangle settingArea();
    converter::ViewVexlorFolder* folderView() const;
    converter::PartVexlorFolder* destinationFolderPart() const;
    converter::PartVexlorHist* histogramPart() const;
    ViewVexlorFolder* folder() const { return folder_.get(); }
    // Through the settings view.
    ViewVexlorSetting* settingView() const { return settingView_.get(); }
    ViewVexlorTone* toneView() const;
    converter::PartVexlorTone* tonePart() const;
    ViewVexlorWhite* whiteView() const;
    converter::PartVexlorWhite* whitePart() const;
    converter::PartVexlorTemp* temperaturePart() const;
    converter::ViewVexlorDynamicRange* dynamicRangeView() const;
    converter::PartVexlorDynamicRange* dynamicRangePart() const;
    ViewVexlorList* listView() const { return list_.get(); }
    PartVexlorHeader* header() const { return header_.get(); }

    ViewVexlorRootDropTarget* dropTarget() const { return dropTarget_.get(); }
    const UiHandOff& handOff() const { return handOff_; }
    bool layoutDeferred() const { return layoutDeferred_; }
    const framework::Rectangle& lastBounds() const { return lastBounds_; }
    // The queue's area (caption bar and list) in the root's coordinates.
    framework::Rectangle queueArea();

    // The root whose core face is `root`, when it is one of these.
    static ViewVexlorRoot* fromCore(converter::ViewVexlorRoot* root);

    // Use create.
    ViewVexlorRoot();

private:
    // The model's view links from this root's parts (the others kept).
    void attachToModel();
    // The children's grounds and the root's grey in what they leave.
    void paintGrounds(framework::GC& gc);
    // Where `child` (shown in the queue wrapper) lies in the root.
    framework::Rectangle inQueue(framework::ComponentInterface* child);

    framework::Ref<ViewVexlorRootDropTarget> dropTarget_;
    framework::Ref<ViewVexlorPreview> preview_;
    framework::Ref<framework::MarginWrapper> previewSlot_;
    framework::Ref<PartVexlorHeader> header_;
    framework::Ref<ViewVexlorFolder> folder_;
    framework::Ref<ViewVexlorList> list_;
    framework::Ref<ViewVexlorSetting> settingView_;
    framework::Ref<framework::MarginWrapper> settingWrapper_;
    framework::Ref<framework::MarginWrapper> queueWrapper_;
    framework::Ref<framework::ComponentInterface> listWrapper_;
    UiHandOff handOff_;
    bool layoutDeferred_ = false;
    framework::Rectangle lastBounds_;
    framework::Rectangle laidOut_;
    framework::Rectangle lastClip_;
};

// What every edition's root view does alike.
// Sets the window title of `root`'s container to the product name (string
// 1065, a format with one empty argument).
void showProductTitle(framework::VisualComponent& root);
// Keeps the main window's rectangle (that of `root`'s container, else the
// model's main window) in the settings, written as WINDOWRECT at exit.
void keepWindowRect(framework::VisualComponent& root, ModelVexlor* model);

// Places one of the main group's four areas for the group's rectangle: the
// preview (index 0), the folder view (1), the settings view (2), the queue
// (3); anything else takes the whole rectangle.  The preview grows with the
// window, the folder view's width and the queue's height follow it, the
// settings view keeps its size.
class ViewVexlorRootLayout : public framework::Layout {
public:
    explicit ViewVexlorRootLayout(int index) : index_(index) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& container) override;

private:
    int index_;
};

}  // namespace converter::views
