// Counts the blocks a test program holds from operator new, so that a test
// can check that a piece of code gives back every object it made.  Linking a
// program against this file replaces the global operator new and delete.
#pragma once

namespace testkit {

// Blocks allocated with operator new (any form) and not yet deleted.
long liveAllocations();

}  // namespace testkit
