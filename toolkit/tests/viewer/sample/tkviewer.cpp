// The internal viewer's window for the screenshot test (viewer_screenshot.sh):
// a 320 x 240 picture of two flat halves opened through its medium object,
// with a round overlay waiting in blue, a selection marquee, two zoom
// buttons in the tool bar and the picture's line in the status bar.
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

#include "ByteImage.h"
#include "ContainerWindow.h"
#include "EtchedToolBar.h"
#include "ImageFile.h"
#include "ImageFileMedium.h"
#include "InternalImageView.h"
#include "InternalViewer.h"
#include "Ref.h"
#include "RgbImage.h"
#include "WinFile.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"
#include "ViewShot.h"
#include "Wrapper.h"

using namespace framework;

namespace {

constexpr Point kPictureSize(320, 240);
constexpr std::uint32_t kLeft = 0xC03020, kRight = 0x20A040, kOverlay = 0x3060C0;
constexpr Point kOverlayAt(100, 60), kOverlaySize(80, 60);
const framework::Rectangle kSelection(180, 150, 300, 220);

void fill(toolkit::RgbImage& image, const framework::Rectangle& r, std::uint32_t c) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            std::uint8_t* p = image.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
}

std::uint32_t halfAt(Point p) { return p.x < kPictureSize.x / 2 ? kLeft : kRight; }

// A disc filling the mask's box: 255 inside, 0 outside.
toolkit::ByteImage* disc() {
    toolkit::ByteImage* mask = toolkit::ByteImage::create(kOverlaySize);
    const long a = kOverlaySize.x / 2, b = kOverlaySize.y / 2;
    for (int y = 0; y < kOverlaySize.y; ++y)
        for (int x = 0; x < kOverlaySize.x; ++x) {
            const long dx = x - a, dy = y - b;
            mask->row(y)[x] = dx * dx * b * b + dy * dy * a * a <= a * a * b * b ? 255 : 0;
        }
    return mask;
}

// A picture file of the JPEG kind for the title and the status line.
class PictureMedium : public toolkit::ImageFileMedium {
public:
    int kind() override { return 0; }
    framework::Object* createObject(int) override { return nullptr; }
};

// The medium object that holds the picture.
class PictureObject : public toolkit::ImageFile {
public:
    PictureObject(toolkit::Medium* owner, File* file, toolkit::RgbImage* picture) : ImageFile(owner, 0) {
        setFile(file);
        setImage(picture);
    }
    void ninthOperation(int, int) override {}
    toolkit::ExifDisplayInfo& fillInfo(toolkit::ExifDisplayInfo& record) override { return record; }
    void readFormat() override {}
};

// A 24 x 72 strip of three button pictures: a dark ring around `colour`.
toolkit::RgbImage* buttonPictures(std::uint32_t colour) {
    toolkit::RgbImage* image = toolkit::InlineRgbImage::create(Point(24, 72));
    for (int row = 0; row < 3; ++row) {
        fill(*image, framework::Rectangle(0, 24 * row, 24, 24 * row + 24), 0x303030);
        fill(*image, framework::Rectangle(2, 24 * row + 2, 22, 24 * row + 22), colour);
    }
    return image;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char ready[MAX_PATH] = {};
    GetEnvironmentVariableA("TKSAMPLE_READY", ready, sizeof ready);
    try {
        new WinLoader(instance);
        WinScreenDesktop* desktop = WinScreenDesktop::create();
        Desktop::install(desktop);

        // The picture's file: an empty file in the temporary folder.
        char folder[MAX_PATH] = {};
        GetTempPathA(sizeof folder, folder);
        const std::string path = std::string(folder) + "PICT0001.JPG";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
        Ref<File> file(WinFile::create(path.c_str()));
        Ref<PictureMedium> medium(new PictureMedium);
        medium->setFile(*file);
        Ref<toolkit::RgbImage> picture(toolkit::InlineRgbImage::create(kPictureSize));
        fill(*picture, framework::Rectangle(0, 0, kPictureSize.x / 2, kPictureSize.y), kLeft);
        fill(*picture, framework::Rectangle(kPictureSize.x / 2, 0, kPictureSize.x, kPictureSize.y), kRight);
        Ref<PictureObject> object(new PictureObject(medium.get(), file.get(), picture.get()));

        object->publishSize();  // the status line tells the picture's size
        Ref<Object> opened;
        object->openViewer(opened);
        auto* viewer = lookupAs<toolkit::InternalViewer>(opened.get(), toolkit::InternalViewer::self);
        ContainerWindow* window = viewer->commands().show();
        const HWND handle = lookupAs<WinWindow>(window, WinWindow::access)->handle();
        auto* frame = dynamic_cast<BarFrameWrapper*>(window->root());
        auto* view = static_cast<toolkit::InternalImageView*>(window->root()->lookup(toolkit::InternalImageView::self));
        if (auto* bar = static_cast<toolkit::ToolBar*>(frame->lookupInContainer(ToolBarFrameWrapper::toolBar))) {
            Ref<toolkit::RgbImage> in(buttonPictures(0xF2C230)), out(buttonPictures(0x2E6FB0));
            bar->addImageButton(in.get(), 621);
            bar->addImageButton(out.get(), 622);
            frame->updateInsets();
            view->fitToScreen();  // the bar grew
        }

        viewer->setStamp(nullptr, kOverlay);
        Ref<toolkit::ByteImage> mask(disc());
        viewer->setOverlay(mask.get(), kOverlayAt);
        viewer->clipPart().setRect(kSelection);
        Point client;
        window->extent(client);
        frame->layout(Point().rectangleWithExtent(client), 1);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        GdiFlush();

        if (ready[0]) {
            viewshot::PixelLines pixels(view->container()->origin(), view->bounds());  // the view's top-left on the screen
            auto check = [&](const char* what, Point v, std::uint32_t colour) { pixels.check(what, v, colour); };
            auto onScreen = [&](Point p) { return view->toView(p) + Point(1, 1) - view->origin(); };
            for (Point p : {Point(20, 20), Point(300, 20), Point(20, 220), Point(250, 100)})
                check("picture", onScreen(p), halfAt(p));
            check("overlay", onScreen(kOverlayAt + Point(40, 30)), kOverlay);
            check("beside-the-disc", onScreen(kOverlayAt + Point(2, 2)), halfAt(kOverlayAt));
            // The marquee's top-left handle: framed in black.
            const framework::Rectangle m = view->marqueeRect();
            check("handle-frame", Point(m.left - 4, m.top - 4) - view->origin(), 0);
            pixels.write(ready, handle);
        }
        viewshot::runUntilCollected(ready);
        viewer->setOverlay(nullptr, Point());
        if (IsWindow(handle)) DestroyWindow(handle);
        DeleteFileA(path.c_str());
    } catch (int code) {
        return code ? code : 1;
    }
    return 0;
}
