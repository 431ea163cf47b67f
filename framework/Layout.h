// Where a child sits inside its container: an abstract counted object with one
// operation.  A composite holds one per child and asks it on every layout;
// ProportionalLayout is the framework's own, the toolkit's layouts complete
// the family.  No fields of its own.  User-interface thread only.
#pragma once

#include "Object.h"
#include "Rectangle.h"

namespace framework {

class Layout : public virtual Object {
public:
    // Fills `out` with the rectangle the child takes inside `container` (both
    // in the container's coordinates).
    virtual void childRect(Rectangle& out, const Rectangle& container) = 0;
};

}  // namespace framework
