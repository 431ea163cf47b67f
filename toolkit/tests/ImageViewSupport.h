// What the image model, view and tool tests share: a model that can close, a
// view that paints no background, a status line that keeps what it shows, a
// container on a DIB canvas that moves the canvas's pixels when asked to
// scroll, and pictures whose every pixel tells where it came from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Container.h"
#include "ImageModel.h"
#include "ImageView.h"
#include "Ref.h"
#include "RgbImage.h"
#include "StatusBar.h"
#include "WinGC.h"

namespace imagetest {

using Rect = framework::Rectangle;  // <windows.h> has a Rectangle function
using framework::Point;

class TestModel : public toolkit::ImageModel {
public:
    int canClose() override { return closable; }
    int closable = 1;
};

class TestView : public toolkit::ImageView {
public:
    bool drawBackground(framework::GC&) override { return false; }
};

// Keeps every text of the first pane.
class StubStatusBar : public toolkit::StatusBar {
public:
    void setText(const char* text) override { texts.push_back(text ? text : "(null)"); }
    void setSubText(const char*) override {}
    void setProgress(int) override {}
    std::vector<std::string> texts;
};

// A view's surroundings: `size` at screen position `screen`, drawing on
// `dc` (none when null).  Scrolls move the canvas's pixels as a window
// would; repaint requests are noted.
class CanvasContainer : public framework::Container {
public:
    CanvasContainer(Point size, HDC dc, Point screen = Point()) : size_(size), dc_(dc), screen_(screen) {}
    Point extent() override { return size_; }
    Point origin() override { return screen_; }
    framework::Object* window() override { return nullptr; }
    framework::GC* graphicsContext() override { return dc_ ? new framework::WinGC(dc_, nullptr) : nullptr; }
    int isOpen() override { return 1; }
    void scroll(const Rect& area, Point delta) override {
        ++scrolls;
        if (!dc_) return;
        const RECT r{area.left, area.top, area.right, area.bottom};
        ScrollDC(dc_, delta.x, delta.y, &r, &r, nullptr, nullptr);
    }
    void validate(const Rect& area) override { validated.push_back(area); }
    int invalidate(const Rect& area) override {
        invalidated.push_back(area);
        return 1;
    }
    void flush() override { ++flushes; }
    void* lookup(const framework::Key& key) override {
        return key == toolkit::StatusBar::self ? static_cast<toolkit::StatusBar*>(&bar) : nullptr;
    }

    StubStatusBar bar;
    int scrolls = 0;
    int flushes = 0;
    std::vector<Rect> validated;
    std::vector<Rect> invalidated;

private:
    Point size_;
    HDC dc_;
    Point screen_;
};

// The colour of picture pixel (x, y): red 3x + 1, green 5y + 2, blue x xor y
// (each byte cut to 8 bits).
inline std::uint32_t pictureColour(int x, int y) {
    return (static_cast<std::uint32_t>((3 * x + 1) & 255) << 16) | (static_cast<std::uint32_t>((5 * y + 2) & 255) << 8) |
           static_cast<std::uint32_t>((x ^ y) & 255);
}

inline toolkit::RgbImage* picture(int width, int height) {
    toolkit::RgbImage* image = toolkit::InlineRgbImage::create(Point(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pictureColour(x, y);
            std::uint8_t* p = image->row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
    return image;
}

// A model holding a `width` x `height` picture and a view of it laid out in
// `container` at zoom `index`.
struct Shown {
    Shown(CanvasContainer& container, int width, int height, int index = toolkit::ImageView::kDefaultZoomIndex) {
        framework::Ref<toolkit::RgbImage> image(picture(width, height));
        model->imagePart().setImage(image.get());
        view->setContainer(&container);
        view->setZoomIndex(index);
        view->setModel(model.get());
        view->layout(Point().rectangleWithExtent(container.extent()), 1);
    }
    ~Shown() { view->setModel(nullptr); }
    framework::Ref<TestModel> model{new TestModel};
    framework::Ref<TestView> view{new TestView};
};

}  // namespace imagetest
