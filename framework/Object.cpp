/*
 * Default Object behaviour: no key is answered, and deleteSelf destroys with delete.
 */
#include "Object.h"

namespace framework {

void* Object::lookup(const Key&) { return nullptr; }

Object::~Object() = default;

void Object::deleteSelf() { delete this; }

}  // namespace framework
