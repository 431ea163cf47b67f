#include "LightEdition.h"

namespace light {

namespace {

const converter::EditionRecord kLightEdition = {
    "DARVENTO LE",
};

}  // namespace

const converter::EditionRecord& lightEdition() { return kLightEdition; }

}  // namespace light
