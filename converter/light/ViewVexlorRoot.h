// The light converter's main-window content: the queue (caption bar over the
// list, in a sunken border) filling the window on a button-face ground, and
// under it at the right the one push button, "Convert all", which the model
// relabels "Cancel" while files are converted (toggleConvertButton).  It
// keeps the window title, takes the files dropped on the window through the
// views' drop target and answers the model's accessors: the header, the list
// and the button; every accessor that leads to a panel of the full converter
// answers null.
//
// Life cycle: `create` makes it with its drop target as its controller and
// makes it the model's root view; `build` fills it once; the window's frame
// wrapper holds it.  When the window asks to close and every child agrees,
// it lets the header and the list go, keeps the window's rectangle in the
// settings and lets the window close; the button goes with the root.
//
// Threads: made, built, laid out, drawn and asked about drops on the
// user-interface thread; the accessors are plain reads.
#pragma once

#include "Layout.h"
#include "Ref.h"
#include "core/ViewVexlorRoot.h"
#include "views/UiHandOff.h"
#include "views/ViewVexlor.h"

namespace framework {
class DropTarget;
class MarginWrapper;
}

namespace toolkit {
class PushButton;
}

namespace converter {
class ViewVexlorFolder;
class ViewVexlorPreview;
class ViewVexlorTone;
class ViewVexlorWhite;
class PartVexlorFolder;
class PartVexlorHist;
class PartVexlorPreview;
class PartVexlorTone;
class PartVexlorWhite;
class PartVexlorTemp;
namespace views {
class PartVexlorHeader;
class ViewVexlorList;
class ViewVexlorRootDropTarget;
}  // namespace views
}  // namespace converter

namespace light {

class ViewVexlorRoot : public converter::views::ViewVexlor, public converter::ViewVexlorRoot {
public:
    static const framework::Key self;  // "ViewVexlorRoot::self" of the light edition

    // The root of `window` (the button's parent when the model has no main
    // window yet; may be null) following `model`, on the button-face
    // colour, with its drop target as its controller; the model's rootView
    // from now on.  Fresh (count 0); throws -1 when it cannot be allocated,
    // 0 when it could not be set up.
    static ViewVexlorRoot* create(framework::Object* window, converter::ModelVexlor* model);
    ~ViewVexlorRoot() override;

    // converter::ViewVexlorRoot
    // The queue and the button; an int thrown empties cell 0, hides its
    // divider value again and is thrown on.
    void build() override;
    void updateTitle() override;
    void windowResized() override {}
    void closing() override { onDestroy(); }
    void onDestroy() override { closeViews(); }

    // The closing answer: 0 while some child refuses; else the header and
    // the list go, the window's rectangle goes into the settings, 1.
    int closeViews();

    // Component operations of the root.
    void draw(framework::GC& gc) override;
    // The root's colour everywhere, then the header's and the list's own
    // ground inside their rectangles; true.
    bool drawBackground(framework::GC& gc) override { return paint(gc); }
    bool paint(framework::GC& gc);
    void layout(const framework::Rectangle& rect, int final) override { setBounds(rect, final); }
    // A non-final request is kept; every final one lays the children out.
    void setBounds(const framework::Rectangle& rect, int final);
    int canClose() override { return closeViews(); }
    void* lookup(const framework::Key& key) override;
    framework::Controller* createController() override;

    // The accessors the model reaches.
    converter::views::PartVexlorHeader* header() const { return header_.get(); }
    converter::views::ViewVexlorList* listView() const { return list_.get(); }
    toolkit::PushButton* convertButton() const { return convertButton_.get(); }
    // The full converter's panels, absent here.
    converter::ViewVexlorFolder* folderView() const { return nullptr; }
    converter::PartVexlorFolder* destinationFolderPart() const { return nullptr; }
    converter::PartVexlorHist* histogramPart() const { return nullptr; }
    converter::ViewVexlorPreview* previewView() const { return nullptr; }
    converter::PartVexlorPreview* previewPart() const { return nullptr; }
    converter::ViewVexlorTone* toneView() const { return nullptr; }
    converter::PartVexlorTone* tonePart() const { return nullptr; }
    converter::PartVexlorTemp* temperaturePart() const { return nullptr; }
    converter::ViewVexlorWhite* whiteView() const { return nullptr; }
    converter::PartVexlorWhite* whitePart() const { return nullptr; }

    converter::views::ViewVexlorRootDropTarget* dropTarget() const { return dropTarget_.get(); }
    const converter::views::UiHandOff& handOff() const { return handOff_; }
    bool layoutDeferred() const { return layoutDeferred_; }
    const framework::Rectangle& lastBounds() const { return lastBounds_; }
    // The queue's area (caption bar and list, inside the border) in the
    // root's coordinates.
    framework::Rectangle queueArea();

    // The model's root view when it is the light one, else null.
    static ViewVexlorRoot* of(converter::ModelVexlor* model);

    // Use create.
    ViewVexlorRoot();

private:
    // Where `child` (shown in the queue's border) lies in the root.
    framework::Rectangle inQueue(framework::ComponentInterface* child);

    framework::Object* window_ = nullptr;  // not counted: the window outlives its root
    framework::Ref<converter::views::ViewVexlorRootDropTarget> dropTarget_;
    framework::Ref<converter::views::PartVexlorHeader> header_;
    framework::Ref<converter::views::ViewVexlorList> list_;
    framework::Ref<toolkit::PushButton> convertButton_;
    framework::Ref<framework::MarginWrapper> queueWrapper_;
    framework::Ref<framework::ComponentInterface> listWrapper_;
    converter::views::UiHandOff handOff_;
    bool layoutDeferred_ = false;
    framework::Rectangle lastBounds_;
    framework::Rectangle lastClip_;
};

// Places the queue (index 0) and the button (1) in the main group: the
// queue from (8, 8) to 12 pixels from the right and 38 from the bottom, the
// button 200 x 20 pixels, 20 from the right and 8 from the bottom; anything
// else takes the whole rectangle.
class ViewVexlorRootLayout : public framework::Layout {
public:
    enum Index { kQueue = 0, kButton = 1 };
    explicit ViewVexlorRootLayout(int index) : index_(index) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& container) override;

private:
    int index_;
};

// The framework's route to the drop handler (registered by `create`): the
// application's model, its root view when it is the light one, that view's
// drop target while the model answers.
framework::DropTarget* rootDropHandler();

// Makes the core's main window build its content with the light root from
// now on.  Answers the maker it replaces.  User-interface thread, before the
// main window is built.
using RootViewMakerCall = converter::ViewVexlorRoot* (*)(converter::ModelVexlor& model);
RootViewMakerCall registerRootViewMaker();

}  // namespace light
