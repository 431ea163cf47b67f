/*
 * Defines the access key, by which lookup hands out the surface itself.
 */
#include "DisplaySurface.h"

namespace framework {

namespace {
constexpr char kDisplaySurfaceAccess[] = "DisplaySurface::access";
}  // namespace

const Key DisplaySurface::access(kDisplaySurfaceAccess);

void* DisplaySurface::lookup(const Key& key) { return key == access ? this : nullptr; }

}  // namespace framework
