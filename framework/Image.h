// A drawable picture of a fixed size, as graphics contexts draw it (GC::drawImage).
// The pixels belong to the platform part (WinImage on Windows), which a context
// finds by key.  A counted object; user-interface thread only.
#pragma once

#include "Object.h"
#include "Point.h"

namespace framework {

class Image : public virtual Object {
public:
    explicit Image(Point extent) : extent_(extent) {}

    // Width and height in pixels.
    Point extent() const { return extent_; }

protected:
    Point extent_;
};

}  // namespace framework
