// The pause of loops that poll the live input state (a drag, a double-click
// wait): the thread sleeps until input arrives for it or the time passes.
// No message is taken off the queue.  Any thread.
#pragma once

namespace framework {

void waitForInputOrTimeout(unsigned long milliseconds);

}  // namespace framework
