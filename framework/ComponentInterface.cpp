/*
 * The optional interface operations default to doing nothing; detach answers 0, preferredSize the
 * zero point.
 */
#include "ComponentInterface.h"

namespace framework {

void ComponentInterface::update() {}
void ComponentInterface::changed(const Key&) {}
int ComponentInterface::detach() { return 0; }
void ComponentInterface::activate(int) {}
void ComponentInterface::focus(int) {}
Point ComponentInterface::preferredSize() { return Point::zero; }

}  // namespace framework
