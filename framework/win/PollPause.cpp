/*
 * Waits on no handles, so the call returns on any new input or on the timeout.
 */
#include "PollPause.h"

#include <windows.h>

namespace framework {

void waitForInputOrTimeout(unsigned long milliseconds) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

}  // namespace framework
