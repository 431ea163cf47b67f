// The light edition's record in force for a test's life; the full one is put
// back after.
#pragma once

#include "LightEdition.h"

namespace light::test {

class LightEditionScope {
public:
    LightEditionScope() : previous_(converter::setEdition(&lightEdition())) {}
    ~LightEditionScope() { converter::setEdition(previous_); }
    LightEditionScope(const LightEditionScope&) = delete;
    LightEditionScope& operator=(const LightEditionScope&) = delete;

private:
    const converter::EditionRecord* previous_;
};

}  // namespace light::test
