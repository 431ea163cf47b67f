// What the panel tests share: a context with a fixed font on a DIB, a
// container around the component under test that records what it is told,
// and a patch that fills its rectangle.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "Container.h"
#include "Object.h"
#include "VisualComponent.h"
#include "WinGC.h"

namespace toolkittest {

using Rect = framework::Rectangle;  // <windows.h> has a Rectangle function
using framework::Point;

// Text 7 pixels a byte and 13 pixels a line; notes every line of text drawn.
class FixedFontGC : public framework::WinGC {
public:
    explicit FixedFontGC(HDC dc) : WinGC(dc, nullptr) {}
    Point textExtent(const char* text, int length) override {
        const int n = length > 0 ? length : static_cast<int>(std::strlen(text));
        return Point(n * 7, 13);
    }
    Rect fontMetrics() override { return Rect(0, 10, 7, 13); }
    void drawTextInRect(const Rect& r, const char* text, int length) override {
        lines.push_back(std::string(text, static_cast<std::size_t>(length)));
        WinGC::drawTextInRect(r, text, length);
    }
    std::vector<std::string> lines;
};

// The fixed-font context, counting its saves against its restores, whose
// drawing operation `failing` throws -1 (as a context whose device is
// gone does): at its `nth` call, or at every call with 0.
class FailingGC : public FixedFontGC {
public:
    enum Operation { kFrameRect, kEraseRect };
    FailingGC(HDC dc, Operation failing, int nth = 0) : FixedFontGC(dc), failing_(failing), left_(nth) {}
    void save() override {
        ++depth;
        FixedFontGC::save();
    }
    void restore() override {
        --depth;
        FixedFontGC::restore();
    }
    void frameRect(const Rect& r) override {
        step(kFrameRect);
        FixedFontGC::frameRect(r);
    }
    void eraseRect(const Rect& r) override {
        step(kEraseRect);
        FixedFontGC::eraseRect(r);
    }
    int depth = 0;  // saves less restores

private:
    void step(Operation operation) {
        if (operation != failing_) return;
        if (left_ == 0 || --left_ == 0) throw -1;
    }
    Operation failing_;
    int left_;
};

// A stand-in window object for containers that are "on screen".
class Shown : public virtual framework::Object {};

// The surroundings of a component: an extent, an origin, optionally a window
// and a context with the fixed font on `dc`; records invalidations and aspects.
class TestContainer : public framework::Container {
public:
    explicit TestContainer(Point size = Point(300, 100), HDC dc = nullptr) : size_(size), dc_(dc) {}
    Point extent() override { return size_; }
    Point origin() override { return originPoint; }
    framework::Object* window() override { return onScreen ? &shown_ : nullptr; }
    framework::GC* graphicsContext() override { return dc_ ? new FixedFontGC(dc_) : nullptr; }
    int isOpen() override { return onScreen; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    int invalidate(const Rect& area) override {
        invalidated.push_back(area);
        return 1;
    }
    void flush() override {}
    void passAspect(const framework::Key& aspect) override { aspects.push_back(aspect.text()); }
    int count(const char* aspect) const {
        int n = 0;
        for (const auto& a : aspects) n += a == aspect;
        return n;
    }

    Point originPoint;
    int onScreen = 0;
    std::vector<Rect> invalidated;
    std::vector<std::string> aspects;

private:
    Point size_;
    HDC dc_;
    Shown shown_;
};

// Fills its laid-out rectangle with its colour; draws no background.
class Patch : public framework::VisualComponent {
public:
    explicit Patch(std::uint32_t colour = 0x00FF00) : colour_(colour) {}
    void draw(framework::GC& gc) override {
        gc.setBackground(framework::Colour(colour_));
        gc.eraseRect(laidOut);
    }
    bool drawBackground(framework::GC&) override { return false; }
    Rect bounds() override { return laidOut; }
    void layout(const Rect& r, int final) override {
        laidOut = r;
        lastFinal = final;
        ++layouts;
    }
    Rect laidOut;
    int lastFinal = -1;
    int layouts = 0;

private:
    std::uint32_t colour_;
};

}  // namespace toolkittest
