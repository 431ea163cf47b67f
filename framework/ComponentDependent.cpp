/*
 * A component-dependent repaints its whole bounds on update and leaves aspects to the visual
 * component.
 */
#include "ComponentDependent.h"

namespace framework {

void ComponentDependent::update() { invalidateRect(bounds()); }

void ComponentDependent::changed(const Key& aspect) { VisualComponent::changed(aspect); }

}  // namespace framework
