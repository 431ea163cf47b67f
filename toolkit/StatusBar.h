// The status line at the bottom of a window: two text panes and a progress
// gauge.  The portable interface, answered for the key "StatusBar::self".
//
// The setters may be called from any thread: they store the value and ask
// the bar's window to redraw the pane; drawing happens on the user-interface
// thread.
#pragma once

#include "Key.h"

namespace toolkit {

class StatusBar {
public:
    static const framework::Key self;  // "StatusBar::self"

    // Pane 0; null clears it.  Throws kNoMemory (the pane keeps its text).
    virtual void setText(const char* text) = 0;
    // Pane 1, the same way.
    virtual void setSubText(const char* text) = 0;
    // The gauge of pane 2 in thousandths of its width, cut to 0..1000.
    virtual void setProgress(int permille) = 0;

protected:
    ~StatusBar() = default;
};

}  // namespace toolkit
