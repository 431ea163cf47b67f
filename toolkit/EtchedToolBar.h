// The tool bar above a bar frame: an etched line (dark over light) along its
// top edge and its items indented by 6 pixels.  This is the part the frame
// wrappers rely on; the items themselves belong to the tool bar's own work.
// User-interface thread.
#pragma once

#include <new>

#include "Failure.h"
#include "GC.h"
#include "VisualComponent.h"

namespace toolkit {

class EtchedToolBar : public framework::VisualComponent {
public:
    static constexpr int kIndent = 6;
    static constexpr std::uint32_t kShadow = 0x808080;
    static constexpr std::uint32_t kLight = 0xFFFFFF;

    // A new tool bar (count 0); throws kNoMemory.
    static EtchedToolBar* create() { return framework::throwIfNull(new (std::nothrow) EtchedToolBar); }

    void draw(framework::GC& gc) override {
        const framework::Rectangle r = bounds();
        gc.setForeground(framework::Colour(kShadow));
        gc.moveTo(framework::Point(r.left, r.top));
        gc.lineTo(framework::Point(r.right - 1, r.top));
        gc.setForeground(framework::Colour(kLight));
        gc.moveTo(framework::Point(r.left, r.top + 1));
        gc.lineTo(framework::Point(r.right - 1, r.top + 1));
    }
    bool drawBackground(framework::GC&) override { return false; }
    void layout(const framework::Rectangle& rect, int) override { bounds_ = rect; }
    framework::Rectangle bounds() override { return bounds_; }
    // The etched line, and the indent above and below the (empty) item row.
    framework::Point preferredSize() override { return framework::Point(0, 2 + 2 * kIndent); }

private:
    EtchedToolBar() = default;
    framework::Rectangle bounds_;
};

}  // namespace toolkit
