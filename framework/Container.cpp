/*
 * Default answers of a container: no lookup result, and aspects dropped.
 */
#include "Container.h"

namespace framework {

void* Container::lookup(const Key&) { return nullptr; }

void Container::passAspect(const Key&) {}

}  // namespace framework
