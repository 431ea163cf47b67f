// Stands in for the hand-off receiver until the single-instance hand-off is
// built: a frame window that is posted arguments ignores them.  The real
// receiver replaces this file.
#include "WinLoader.h"

namespace framework {

void WinLoader::receiveArguments(WPARAM, LPARAM) {}

}  // namespace framework
