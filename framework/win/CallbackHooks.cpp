/*
 * Empty hook bodies; currentExceptionCode always answers 0.
 */
#include "CallbackHooks.h"

namespace framework {

void callbackEntryHook() {}
void threadStartHook() {}
void threadEndHook() {}

int currentExceptionCode() { return 0; }

}  // namespace framework
