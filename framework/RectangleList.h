// A growable list of rectangles (the framework's list: grows by capacity / 3 + 4).
#pragma once

#include "List.h"
#include "Rectangle.h"

namespace framework {

class RectangleList : public List<Rectangle> {};

}  // namespace framework
