/*
 * Keeps the destination path and draws it in a sunken box: grey ground, a dark top and left edge,
 * a light bottom and right edge, then the text shortened in the middle to fit the inner rectangle
 * and cut into as many lines as the box's height holds. Each draw records the lines it painted,
 * which drawnLine and drawnLineCount read.
 */
#include "PartVexlorFolder.h"

#include <windows.h>

#include <new>

#include "Colour.h"
#include "GC.h"
#include "StringBuffer.h"
#include "TextFitting.h"

namespace converter::views {

namespace {
constexpr char kSelfText[] = "PartVexlorFolder::self";
}

const framework::Key PartVexlorFolder::self(kSelfText);

void PartVexlorFolder::setText(const char* text) {
    try {
        // A null text is kept as an empty one.
        text_ = text ? text : "";
    } catch (const std::bad_alloc&) {
        throw -1;
    }
    invalidateRect(bounds());
}

void PartVexlorFolder::draw(framework::GC& g) {
    const framework::Rectangle b = bounds();
    const int W = b.width(), H = b.height();
    framework::GC::SaveScope saved(g);
    try {
        g.setBackground(framework::Colour(0x808080));
        g.eraseRect(g.clipBounds());
        g.setForeground(framework::Colour(0x404040));
        g.moveTo(framework::Point(W, 0));
        g.lineTo(framework::Point(0, 0));
        g.lineTo(framework::Point(0, H));
        g.setForeground(framework::Colour(0xC0C0C0));
        g.moveTo(framework::Point(0, H - 1));
        g.lineTo(framework::Point(W - 1, H - 1));
        g.lineTo(framework::Point(W - 1, 0));
        // Cleared on every draw so the recorded lines are only the latest ones.
        lines_.clear();
        if (!text_.empty()) {
            g.setForeground(framework::Colour(0x000000));
            const framework::Rectangle metrics = g.fontMetrics();
            // The metrics rectangle's right serves as the side margin and its bottom as the line
            // height.
            const int m = metrics.right;
            const int h = metrics.bottom;
            if (h > 0) {
                // Example: box height 40, line height 12 gives (40 - 4) / 12 = 3 lines.
                const int n = (H - 4) / h;
                toolkit::StringBuffer copy(text_.c_str());
                // Shortening works on a copy, so text_ keeps the full path.
                framework::elideMiddleInRect(g, framework::Rectangle(m / 2, 2, W - m / 2, H - 2), copy);
                const char* p = copy.text();
                const char* end = p + copy.length();
                for (int k = 0; k < n && p < end; ++k) {
                    const char* start = p;
                    while (p < end) {
                        // A lead byte and its trail byte are one character.
                        p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && p + 1 < end ? 2 : 1;
                        // The character that reaches the width limit W - m stays on this line; the
                        // next line starts after it.
                        if (p >= end || g.textExtent(start, static_cast<int>(p - start)).x >= W - m) break;
                    }
                    lines_.emplace_back(start, static_cast<std::size_t>(p - start));
                    // Line k's baseline is at (k + 1) line heights.
                    g.drawTextAt(framework::Point(m / 2, (k + 1) * h), start, static_cast<int>(p - start));
                }
            }
        }
    } catch (...) {
        // A box that cannot be drawn stays incomplete.
    }
}

void* PartVexlorFolder::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::VisualComponent::lookup(key);
}

}  // namespace converter::views
