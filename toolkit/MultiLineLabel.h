// A small text component: one or more lines drawn left-aligned (alignment
// 0), centred (positive) or right-aligned in a fixed width of -alignment
// pixels (negative), opaque on a background colour that the builders set to
// their panel's.  The text is drawn in the window text colour.
//
// Made by `create` (count 0).  The preferred size is measured once, at the
// first question in a window, and kept when the text changes later.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "TextLabel.h"
#include "VisualComponent.h"

namespace toolkit {

class MultiLineLabel : public framework::VisualComponent {
public:
    // A label with program string `stringId`.  Throws kNoMemory.
    static MultiLineLabel* create(int stringId, int alignment);

    // Nothing for null.  Otherwise one line; in a container that gives a
    // context, the label is resized at its top-left to the text (a fixed
    // width kept), within its old corner, and repainted.
    void setText(const char* text);
    // The colour behind the text (0x00RRGGBB); repaints nothing.
    void setBackgroundColour(std::uint32_t colour) { background_ = colour; }
    std::uint32_t backgroundColour() const { return background_; }
    // The text itself; lines are ended by NULs and drawn up to the first
    // empty line or the end of the stored text.
    TextLabel& textLabel() { return text_; }
    int alignment() const { return alignment_; }

    // The lines at the alignment's offset, inside the bounds.
    void draw(framework::GC& gc) override;
    // Nothing; true (the text is drawn opaque).
    bool drawBackground(framework::GC& gc) override;
    framework::Rectangle bounds() override { return bounds_; }
    // In a window with a text: at rect's top-left, the text's size (the fixed
    // width for a negative alignment).  Otherwise rect (a fixed width kept).
    void layout(const framework::Rectangle& rect, int final) override;
    // |alignment| plus the text's width, and its height; measured once.
    framework::Point preferredSize() override;
    int canClose() override { return 1; }

private:
    explicit MultiLineLabel(int alignment);
    // The text's extent in the container's context, with the fixed width.
    bool measureInContainer(framework::Point& size);

    TextLabel text_;
    framework::Rectangle bounds_;
    int alignment_;
    std::uint32_t background_ = 0;
    int preferredWidth_;
    int preferredHeight_ = 0;
};

}  // namespace toolkit
