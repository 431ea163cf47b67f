// The light converter's main-window content: the queue (caption bar over the
// list, in a sunken border) filling the window on a button-face ground, and
// under it at the right the one push button, "Convert all", which the model
// relabels "Cancel" while files are converted (toggleConvertButton).  It
// answers the model's accessors: the header, the list and the button; every
// accessor that leads to a panel of the full converter answers null.  The
// queue, the drop target, the title, deferred drawing and closing are those
// of every edition's root (ViewVexlorRootBase).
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
#include "views/ViewVexlorRootBase.h"
#include "views/ViewVexlorRootDropTarget.h"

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
}  // namespace converter

namespace light {

class ViewVexlorRoot : public converter::views::ViewVexlorRootBase {
public:
    static const framework::Key self;  // "ViewVexlorRoot::self" of the light edition

    // The root of `window` (the button's parent when the model has no main
    // window yet; may be null) following `model`, on the button-face
    // colour, with its drop target as its controller; the model's rootView
    // from now on.  Fresh (count 0); throws -1 when it cannot be allocated,
    // 0 when it could not be set up.
    static ViewVexlorRoot* create(framework::Object* window, converter::ModelVexlor* model);

    // The root's colour everywhere, then the header's and the list's own
    // ground inside their rectangles; true.
    bool paint(framework::GC& gc) override;
    // A non-final request is kept; every final one lays the children out.
    void setBounds(const framework::Rectangle& rect, int final) override;
    // ViewVexlorRoot::self, then as every root.
    void* lookup(const framework::Key& key) override;

    // The accessors the model reaches besides the header and the list.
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

    // The model's root view when it is the light one, else null.
    static ViewVexlorRoot* of(converter::ModelVexlor* model);

    // Use create.
    ViewVexlorRoot() = default;

private:
    // The queue and the button.
    void fillMain(toolkit::GroupPanel& main, std::uint32_t colour) override;

    framework::Object* window_ = nullptr;  // not counted: the window outlives its root
    framework::Ref<toolkit::PushButton> convertButton_;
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

// The framework's route to the drop handler (registered by `create`), the
// same for both editions: the application's model, its root view, that
// view's drop target while the model answers.
using converter::views::rootDropHandler;

// Makes the core's main window build its content with the light root from
// now on.  Answers the maker it replaces.  User-interface thread, before the
// main window is built.
using RootViewMakerCall = converter::ViewVexlorRoot* (*)(converter::ModelVexlor& model);
RootViewMakerCall registerRootViewMaker();

}  // namespace light
