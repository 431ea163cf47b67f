// A window with an image view showing a picture at 200% and a selection
// marquee, over a status bar, for the screenshot test (image_screenshot.sh).
// The picture is four flat quarters (red, green, blue, yellow) of 320 x 180
// pixels; the selection is (40, 30)-(160, 110) in picture pixels.
//
//   TKSAMPLE_READY=path   once painted, written there: one line per pixel to
//                         check, "what x y 0xRRGGBB" in screen coordinates,
//                         and a last line "title <window title>"; when the
//                         file is removed again, the program ends
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "GC.h"
#include "ImageModel.h"
#include "ImageView.h"
#include "Ref.h"
#include "RgbImage.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"
#include "ViewShot.h"
#include "Wrapper.h"

using namespace framework;

namespace {

constexpr Point kPictureSize(320, 180);
constexpr std::uint32_t kQuarters[4] = {0xC03020, 0x20A040, 0x3060C0, 0xE0C040};

std::uint32_t quarterAt(Point p) {
    return kQuarters[(p.x < kPictureSize.x / 2 ? 0 : 1) + (p.y < kPictureSize.y / 2 ? 0 : 2)];
}

toolkit::RgbImage* quarters() {
    toolkit::RgbImage* image = toolkit::InlineRgbImage::create(kPictureSize);
    for (int y = 0; y < kPictureSize.y; ++y)
        for (int x = 0; x < kPictureSize.x; ++x) {
            const std::uint32_t c = quarterAt(Point(x, y));
            std::uint8_t* p = image->row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
    return image;
}

class PictureModel : public toolkit::ImageModel {
public:
    int canClose() override { return 1; }
};

class PictureView : public toolkit::ImageView {
public:
    bool drawBackground(GC&) override { return false; }
};

std::uint32_t rgbOf(int index) {
    const COLORREF c = GetSysColor(index);
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
           GetBValue(c);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char ready[MAX_PATH] = {};
    GetEnvironmentVariableA("TKSAMPLE_READY", ready, sizeof ready);
    try {
        new WinLoader(instance);
        WinScreenDesktop* desktop = WinScreenDesktop::create();
        Desktop::install(desktop);
        Ref<ContainerWindow> window(ContainerWindow::create(nullptr, desktop));
        auto* peer = lookupAs<WinWindow>(window.get(), WinWindow::access);
        const HWND handle = peer->handle();
        peer->WinHwnd::setClientExtent(Point(300, 200));
        peer->WinHwnd::setFrameRect(framework::Rectangle(40, 40, 340, 240));

        Ref<PictureModel> model(new PictureModel);
        Ref<toolkit::RgbImage> picture(quarters());
        model->imagePart().setImage(picture.get());
        model->clipPart().setRect(framework::Rectangle(40, 30, 160, 110));
        model->titlePart().setTitle("Quarters");
        model->titlePart().setSubtitle("320 x 180 pixels");
        Ref<PictureView> view(new PictureView);
        Ref<ToolBarFrameWrapper> frame(createBarFrameWrapper(view.get(), 0, 1));
        window->setRoot(frame.get());
        window->open(1);
        Point client;
        window->extent(client);
        // The first layout makes the status bar's control, the second places it.
        for (int i = 0; i < 2; ++i) frame->layout(Point().rectangleWithExtent(client), 1);
        frame->updateInsets();
        frame->layout(Point().rectangleWithExtent(client), 1);
        view->setZoomIndex(5);
        // Following the model sizes the window to the picture at 200%.
        view->setModel(model.get());
        window->extent(client);
        frame->layout(Point().rectangleWithExtent(client), 1);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        GdiFlush();

        if (ready[0]) {
            viewshot::PixelLines pixels(view->container()->origin(), view->bounds());  // the view's top-left on the screen
            auto check = [&](const char* what, Point v, std::uint32_t colour) { pixels.check(what, v, colour); };
            // Picture points in the middle of scaled pixels, one per quarter.
            for (Point p : {Point(20, 20), Point(280, 20), Point(20, 160), Point(280, 160), Point(100, 60)})
                check("picture", view->toView(p) + Point(1, 1) - view->origin(), quarterAt(p));
            // The top-left handle of the marquee: framed in black, filled with
            // the window colour.
            const framework::Rectangle m = view->marqueeRect();
            check("handle-frame", Point(m.left - 4, m.top - 4) - view->origin(), 0);
            check("handle-inside", Point(m.left - 2, m.top - 2) - view->origin(), rgbOf(COLOR_WINDOW));
            pixels.write(ready, handle);
        }
        viewshot::runUntilCollected(ready);
        view->setModel(nullptr);
        if (IsWindow(handle)) DestroyWindow(handle);
    } catch (int code) {
        return code ? code : 1;
    }
    return 0;
}
