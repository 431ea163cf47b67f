/*
 * Wraps a device-dependent bitmap from the program's resources as a framework Image that owns it
 * and deletes it on destruction. loadImageResource asks the current loader for the bitmap and
 * takes the image extent from GetObjectA. On every failure it deletes any bitmap it already holds
 * before throwing kNoMemory.
 */
#include "WinImage.h"

#include <new>

#include "Failure.h"
#include "WinLoader.h"

namespace framework {

namespace {
constexpr char kWinImageAccess[] = "WinImage::access";
}  // namespace

const Key WinImage::access(kWinImageAccess);

WinImage::WinImage(HBITMAP bitmap, Point extent) : Image(extent), bitmap_(bitmap) {}

WinImage::~WinImage() {
    if (bitmap_) DeleteObject(bitmap_);
}

void* WinImage::lookup(const Key& key) {
    if (key == access) return this;
    return Image::lookup(key);
}

Image* loadImageResource(const char* name) {
    WinLoader* loader = WinLoader::current();
    HBITMAP bitmap = loader ? loader->loadBitmap(name) : nullptr;
    if (!bitmap) fail(kNoMemory);
    BITMAP info{};
    if (!GetObjectA(bitmap, sizeof info, &info)) {
        DeleteObject(bitmap);
        fail(kNoMemory);
    }
    auto* image = new (std::nothrow) WinImage(bitmap, Point(info.bmWidth, info.bmHeight));
    if (!image) {
        DeleteObject(bitmap);
        fail(kNoMemory);
    }
    return image;
}

}  // namespace framework
