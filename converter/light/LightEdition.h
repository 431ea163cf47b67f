// The light converter's edition record (see core/common/Edition.h).  vexlite
// installs it before start-up; the light edition's tests install it in their
// fixtures and put the full one back after.
#pragma once

#include "core/common/Edition.h"

namespace light {

const converter::EditionRecord& lightEdition();

}  // namespace light
