/*
 * Defines the three bare-word keys, each over its own named array, so their addresses stay
 * distinct.
 */
#include "Key.h"

namespace framework {

namespace {
constexpr char kModalessHook[] = "modalessHook";
constexpr char kInactiveHook[] = "inactiveHook";
constexpr char kWindowsEntity[] = "windowsEntity";
}  // namespace

const Key modalessHook(kModalessHook);
const Key inactiveHook(kInactiveHook);
const Key windowsEntity(kWindowsEntity);

}  // namespace framework
