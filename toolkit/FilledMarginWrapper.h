// A margin wrapper that paints its own area in a background colour (where
// its component draws nothing, the colour shows) and moves its component
// only on a layout whose flag is set: a layout with flag 0 only repaints.
// The views put components into panels on an opaque ground with it, always
// with zero margins.
//
// Made by `create` (count 0); holds its component (counted) through its
// layout part, as every margin wrapper does.  User-interface thread only.
#pragma once

#include <cstdint>

#include "Wrapper.h"

namespace toolkit {

class FilledMarginWrapper : public framework::MarginWrapper {
public:
    // Throws kNoMemory for a null component or when the wrapper cannot be
    // made; a later failure destroys the wrapper and throws kCleanedUp.
    static FilledMarginWrapper* create(framework::ComponentInterface* component, framework::Point margins);

    // After construction the framework's grey, 0x808080.
    void setBackgroundColour(std::uint32_t colour) { setBackgroundColor(framework::Colour(colour)); }

    // The context's clip box in the background colour, then the component's
    // own background over its part; true, also when the drawing fails (the
    // failure is dropped).
    bool drawBackground(framework::GC& gc) override;
    // Flag 0: only the container repaints `rect`.  Otherwise as the margin
    // wrapper: the part inside the margins, the component laid out in it.
    void layout(const framework::Rectangle& rect, int final) override;

private:
    FilledMarginWrapper() = default;
};

// A wrapper that gives its component a fixed size at the wrapper's top-left:
// an axis of the size that is 0 takes the wrapper's extent on that axis.  Its
// preferred size is the fixed size.  Made by `create` (count 0); holds its
// component through its layout part.  User-interface thread only.
class FixedSizeWrapper : public framework::MarginWrapper {
public:
    // Throws kNoMemory for a null component or when the wrapper cannot be
    // made; a later failure destroys the wrapper and throws kCleanedUp.
    static FixedSizeWrapper* create(framework::ComponentInterface* component, framework::Point size);

    void layout(const framework::Rectangle& rect, int final) override;
    framework::Point preferredSize() override { return size_; }
    framework::Point size() const { return size_; }

private:
    explicit FixedSizeWrapper(framework::Point size) : size_(size) {}
    framework::Point size_;
};

}  // namespace toolkit
