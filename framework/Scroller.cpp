/*
 * Default scroller behaviour built on the pure accessors: a minimum of 0, jumps to either end, and
 * page moves held between the minimum and the maximum.
 */
#include "Scroller.h"

namespace framework {

int Scroller::minimum() { return 0; }

void Scroller::toMinimum() { setValue(minimum()); }

void Scroller::toMaximum() { setValue(maximum()); }

void Scroller::pageBy(int count) {
    int v = step() * count + value();
    if (v < minimum())
        v = minimum();
    else if (v > maximum())
        v = maximum();
    setValue(v);
}

}  // namespace framework
