// A window for the tool bar's screenshot: a bar frame whose etched tool bar
// holds four image buttons (the third disabled, the second selected) over an
// image part that shows a picture scaled to fit.
//
//   TKSAMPLE_READY=path   once painted, the client area's screen position and
//                         size, then a line per button ("button id l t r b",
//                         client coordinates) and the picture's ("picture l t
//                         r b"), are written there; the window closes when the
//                         file is gone again.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Application.h"
#include "Command.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "EtchedToolBar.h"
#include "ImagePart.h"
#include "RgbImage.h"
#include "Task.h"
#include "WinWindow.h"
#include "Wrapper.h"

using namespace framework;
using toolkit::ImagePart;
using toolkit::InlineRgbImage;
using toolkit::RgbImage;
using toolkit::ToolBar;

namespace {

// The colours the screenshot check looks for: the three pictures of every
// button, and the halves of the scaled picture.
constexpr std::uint32_t kNormal = 0x2E6FB0, kSelected = 0xF2C230, kDisabled = 0x9A9A9A;
constexpr std::uint32_t kLeft = 0xC03020, kRight = 0x20A040;
constexpr int kIds[4] = {201, 202, 203, 204};

HWND sampleWindow = nullptr;
bool readyWritten = false;

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void fill(RgbImage& image, int left, int top, int right, int bottom, std::uint32_t colour) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            std::uint8_t* p = image.row(y) + 3 * x;
            p[0] = std::uint8_t(colour >> 16);
            p[1] = std::uint8_t(colour >> 8);
            p[2] = std::uint8_t(colour);
        }
}

// Three 24 x 24 pictures stacked, each with a dark ring.
RgbImage* buttonPictures() {
    RgbImage* image = InlineRgbImage::create(Point(24, 72));
    const std::uint32_t colours[3] = {kNormal, kSelected, kDisabled};
    for (int row = 0; row < 3; ++row) {
        fill(*image, 0, 24 * row, 24, 24 * row + 24, 0x303030);
        fill(*image, 2, 24 * row + 2, 22, 24 * row + 22, colours[row]);
    }
    return image;
}

// 64 x 40, left half and right half; scaled up to fit the part.
RgbImage* picture() {
    RgbImage* image = InlineRgbImage::create(Point(64, 40));
    fill(*image, 0, 0, 32, 40, kLeft);
    fill(*image, 32, 0, 64, 40, kRight);
    return image;
}

class SampleMenu : public Command {
public:
    int perform(int, Object*) override { return 1; }
    int canPerform(int id, Object*) override { return id != kIds[2]; }
    int isSelected(int id) override { return id == kIds[1]; }
    int accepts(int) override { return 1; }
};

ToolBar* toolBar = nullptr;
ComponentInterface* shownPart = nullptr;

void writeReady() {
    const std::string path = setting("TKSAMPLE_READY");
    if (path.empty() || readyWritten) return;
    POINT origin{0, 0};
    ClientToScreen(sampleWindow, &origin);
    RECT client;
    GetClientRect(sampleWindow, &client);
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    // The bar and the part lie at the client area's origin and below the bar.
    const int barHeight = toolBar->bounds().height();
    for (int i = 0; i < toolBar->entryCount(); ++i) {
        auto* button = lookupAs<ToolBar::Button>(toolBar->entryAt(i), ToolBar::Button::self);
        if (!button) continue;
        const framework::Rectangle r = button->bounds();
        std::fprintf(f, "button %d %d %d %d %d\n", button->commandId(), r.left, r.top, r.right, r.bottom);
    }
    const framework::Rectangle p = shownPart->bounds();
    std::fprintf(f, "picture %d %d %d %d\n", p.left, p.top + barHeight, p.right, p.bottom + barHeight);
    std::fclose(f);
    readyWritten = true;
}

void CALLBACK watchReadyFile(HWND, UINT, UINT_PTR, DWORD) {
    if (!readyWritten) {
        writeReady();
        return;
    }
    if (GetFileAttributesA(setting("TKSAMPLE_READY").c_str()) != INVALID_FILE_ATTRIBUTES) return;
    PostMessageA(sampleWindow, WM_CLOSE, 0, 0);
}

class SampleApplication : public Application {
public:
    int run() override {
        Ref<ContainerWindow> window(ContainerWindow::create(nullptr, Desktop::current()));
        auto* frame = lookupAs<WinWindow>(window.get(), WinWindow::access);
        sampleWindow = frame->handle();
        frame->setClientExtent(Point(360, 260));
        frame->setText("tksample");

        Ref<RgbImage> original(picture());
        Ref<RgbImage> scaled(original->scaledToFit(Point(300, 200)));
        Ref<ImagePart> part(ImagePart::create(scaled.get()));
        shownPart = part.get();
        Ref<ToolBarFrameWrapper> bars(createBarFrameWrapper(part.get(), 1, 0));
        toolBar = lookupAs<ToolBar>(bars->topBar().component(), ToolBar::self);
        Ref<RgbImage> pictures(buttonPictures());
        for (int i = 0; i < 4; ++i) {
            if (i == 3) toolBar->addSeparator();
            toolBar->addImageButton(pictures.get(), kIds[i]);
        }
        bars->updateInsets();
        Ref<Object> menu(new SampleMenu);
        window->setMenu(menu.get());
        window->setRoot(bars.get());
        window->open(1);
        toolBar->refreshStates();
        UpdateWindow(sampleWindow);
        if (!setting("TKSAMPLE_READY").empty()) SetTimer(nullptr, 0, 100, watchReadyFile);
        return Task::Scheduler::current()->run();
    }
};

SampleApplication application;

}  // namespace
