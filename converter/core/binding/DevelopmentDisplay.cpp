/*
 * Looks up the display registered on the process's application under the access key.
 */
#include "DevelopmentDisplay.h"

#include "Application.h"

namespace converter {

const framework::Key DevelopmentDisplay::access("DevelopmentDisplay::access");

DevelopmentDisplay* DevelopmentDisplay::current() {
    return framework::lookupAs<DevelopmentDisplay>(framework::Application::current(), access);
}

}  // namespace converter
