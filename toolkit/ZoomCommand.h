// The command behind the image windows' zoom keys: performed on a window
// (its argument), it finds the window's image view, makes its zoom-in or
// zoom-out tool current, tells the view's model ("ImageView::self") and
// zooms one step in its direction at the centre of the view.
//
// A counted object kept by the window's command table.  User-interface
// thread only.
#pragma once

#include "SimpleCommand.h"

namespace toolkit {

class ImageView;

class ZoomCommand : public framework::SimpleCommand {
public:
    // A fresh command (count 0) zooming in (`in`) or out.  Throws kNoMemory.
    static ZoomCommand* create(bool in);

    // 1 after a step (also when the zoom was at its end); 0 when the
    // argument is no window with an image view.
    int action(framework::Object* argument) override;

    // The image view of the window `argument`, found through its root.
    static ImageView* viewOf(framework::Object* argument);

    bool zoomsIn() const { return in_; }

private:
    explicit ZoomCommand(bool in) : in_(in) {}

    bool in_;
};

}  // namespace toolkit
