/*
 * Gives the five named colours their 0x00RRGGBB values.
 */
#include "Colour.h"

namespace framework {

const Colour Colour::black(0x000000);
const Colour Colour::darkGrey(0x404040);
const Colour Colour::grey(0x808080);
const Colour Colour::lightGrey(0xC0C0C0);
const Colour Colour::white(0xFFFFFF);

}  // namespace framework
