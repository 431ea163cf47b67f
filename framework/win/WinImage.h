// A device-dependent bitmap as a framework image.  The WinImage owns its bitmap
// and deletes it when destroyed; graphics contexts find it through
// WinImage::access.  A counted object; user-interface thread only.
#pragma once

#include <windows.h>

#include "Image.h"
#include "Key.h"

namespace framework {

class WinImage : public virtual Image {
public:
    static const Key access;

    // Takes over `bitmap`, whose size is `extent`.
    WinImage(HBITMAP bitmap, Point extent);
    ~WinImage() override;

    void* lookup(const Key& key) override;

    HBITMAP bitmap() const { return bitmap_; }

private:
    HBITMAP bitmap_;
};

// A fresh image (count 0) of the bitmap resource `name` of the program module,
// its extent the bitmap's size.  Throws kNoMemory when the resource is missing
// or memory runs out.
Image* loadImageResource(const char* name);

}  // namespace framework
