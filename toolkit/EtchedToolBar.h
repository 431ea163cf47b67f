// The tool bar of bar frames: the bar's face in the button-face colour with an
// etched line (shadow over highlight) along its top edge, its buttons
// indented by 6 pixels and 12 x 8 pixels added to its preferred size.
// User-interface thread only.
#pragma once

#include "ToolBar.h"

namespace toolkit {

class EtchedToolBar : public ToolBar {
public:
    static constexpr int kIndent = 6;

    // A new etched tool bar without buttons (count 0); throws kNoMemory.
    static EtchedToolBar* create();

    void drawFrame(framework::GC& gc) override;
    framework::Point itemOrigin() override;
    framework::Point extraSize() override;

private:
    EtchedToolBar() = default;
};

}  // namespace toolkit
