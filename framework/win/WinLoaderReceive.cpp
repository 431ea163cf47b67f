// Stands in for the hand-off receiver until the single-instance hand-off is
// built: a frame window that is posted arguments ignores them.  Weak, so the
// real receiver replaces it wherever it is linked.
#include "WinLoader.h"

namespace framework {

__attribute__((weak)) void WinLoader::receiveArguments(WPARAM, LPARAM) {}

}  // namespace framework
