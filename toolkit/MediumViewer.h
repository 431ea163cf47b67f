// A window that shows one medium's view in a MediumWrapper (the view above
// the media controls), centred on the desktop.  Answers "MediumViewer::self".
//
// What it needs of the medium is the small interface MediumViewSource: a new
// view and a title.  Life cycle: `open` makes the viewer and its window and
// answers the viewer fresh (count 0); the viewer holds the window (counted),
// and the desktop holds the window while it is open.  `close` takes the
// window off the desktop.  User-interface thread only.
#pragma once

#include "ComponentInterface.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "Key.h"
#include "MediumWrapper.h"
#include "Object.h"
#include "Rectangle.h"
#include "Ref.h"

namespace toolkit {

// What a medium (its medium object) gives the viewer.
class MediumViewSource {
public:
    // A new view of the medium (count 0); throws when none can be made.
    virtual framework::ComponentInterface* createMediumView() = 0;
    // The window title (the file's name); null or "" for none.
    virtual const char* mediumTitle() = 0;

protected:
    ~MediumViewSource() = default;
};

class MediumViewer : public framework::RefObject {
public:
    static const framework::Key self;  // "MediumViewer::self"

    // The window's client area when the view asks for no size.
    static constexpr framework::Point kDefaultViewSize{320, 240};

    // Opens a window on `desktop` (the current one when null) showing the
    // source's view in a MediumWrapper: the client area as big as the
    // wrapper's preferred size (kDefaultViewSize on an axis where the view
    // asks for nothing, plus the bar), the frame placed by `placement`, then
    // shown and activated.  Throws kNoMemory without a desktop; on any
    // failure nothing is left open and kCleanedUp is thrown.
    static MediumViewer* open(MediumViewSource& source, framework::Desktop* desktop = nullptr);

    // Where a frame of `size` goes in the desktop `area`: no larger than the
    // area and centred in it (so it lies inside).
    static framework::Rectangle placement(framework::Point size, const framework::Rectangle& area);

    framework::ContainerWindow* window() const { return window_.get(); }
    MediumWrapper* wrapper() const;
    // Hides the window and takes it off its desktop; nothing when closed.
    void close();

    void* lookup(const framework::Key& key) override;

private:
    MediumViewer() = default;

    framework::Ref<framework::ContainerWindow> window_;
};

}  // namespace toolkit
