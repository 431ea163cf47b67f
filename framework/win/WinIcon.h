// An icon of the program's resources, drawn stretched into a rectangle of a
// graphics context, plainly or highlighted.
//
// The icon handle is shared (resource icons are loaded shared) and is never
// destroyed here.  The highlighted form is made from the icon on the first
// highlighted draw, kept, and destroyed with the WinIcon; when it cannot be
// made the plain icon is drawn and the next highlighted draw tries again.
// A counted object; user-interface thread only.
#pragma once

#include <windows.h>

#include "Key.h"
#include "Object.h"
#include "Rectangle.h"

namespace framework {

class GC;

class WinIcon : public virtual Object {
public:
    static const Key access;

    explicit WinIcon(HICON icon);
    ~WinIcon() override;

    // A fresh WinIcon (count 0) of the icon resource `name`, or null when
    // there is none.  Throws kNoMemory when memory runs out.
    static WinIcon* load(const char* name);

    void* lookup(const Key& key) override;

    // DrawIconEx at the rectangle's top-left, stretched to its size, into
    // the context's device context (nothing for a context without one).
    virtual void draw(GC* gc, const Rectangle& r, int highlighted);

    // The icon with every other opaque pixel, in a checkerboard, in the
    // system highlight colour; transparent pixels stay transparent.  Null when
    // it cannot be made.
    HICON highlighted();

    HICON icon() const { return icon_; }

private:
    HICON icon_;
    HICON highlighted_ = nullptr;
};

}  // namespace framework
