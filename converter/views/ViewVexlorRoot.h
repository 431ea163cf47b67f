// The content of the converter's main window: the preview at the top left,
// the folder view under it, the settings view at the right and the queue
// (caption bar and list) under the settings view, sized from the window's
// size on a grey ground.  What it shares with the light edition's root (the
// queue, the drop target, the title, deferred drawing, closing) is
// ViewVexlorRootBase; here are the four areas and the accessors that lead to
// the full converter's panels.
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
#include "ViewVexlorRootBase.h"
#include "Wrapper.h"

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

class ViewVexlorFolder;
class ViewVexlorPreview;
class ViewVexlorSetting;
class ViewVexlorTone;
class ViewVexlorWhite;

class ViewVexlorRoot : public ViewVexlorRootBase {
public:
    static const framework::Key self;  // "ViewVexlorRoot::self"

    // The root of `window` (its parent panel, may be null) following
    // `model`, grey, with its drop target as its controller; the model's
    // rootView from now on.  Fresh (count 0); throws -1 when it cannot be
    // allocated, 0 when it could not be set up.
    static ViewVexlorRoot* create(framework::Object* window, ModelVexlor* model);

    // The ground: each child's own (preview, folder, settings, header, list),
    // then grey in what is left; true.
    bool paint(framework::GC& gc) override;
    // A non-final request is kept; a final one lays out unless the size is
    // the one laid out last; an empty one (a minimised window) is ignored.
    void setBounds(const framework::Rectangle& rect, int final) override;
    // ViewVexlorRoot::self, then as every root.
    void* lookup(const framework::Key& key) override;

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

    // Use create.
    ViewVexlorRoot() = default;

private:
    // The four areas: the preview, the folder view, the settings view and
    // the queue.
    void fillMain(toolkit::GroupPanel& main, std::uint32_t colour) override;
    void keepChildren(UiHandOff& handOff) override;
    // The model's view links from this root's parts (the others kept).
    void nameChildren(ModelVexlor::Views& views, ModelVexlor& model) override;
    void releaseChildren() override;
    // The children's grounds and the root's grey in what they leave.
    void paintGrounds(framework::GC& gc);

    framework::Ref<ViewVexlorPreview> preview_;
    framework::Ref<framework::MarginWrapper> previewSlot_;
    framework::Ref<ViewVexlorFolder> folder_;
    framework::Ref<ViewVexlorSetting> settingView_;
    framework::Ref<framework::MarginWrapper> settingWrapper_;
    framework::Rectangle laidOut_;
};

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
