// The calls at every boundary where Windows or a new thread enters the
// framework: window and dialog procedures, alert dialogs, the end of a modal
// scope, worker-thread entries.  A thread entry calls threadStartHook, then
// callbackEntryHook, and threadEndHook last; procedures call
// callbackEntryHook first.  The hooks do nothing in this build: they are the
// one place where per-thread or per-callback set-up would go.  Any thread.
#pragma once

namespace framework {

void callbackEntryHook();
void threadStartHook();
void threadEndHook();

// Asked inside a catch-all handler for the integer code of the exception being
// handled.  It answers 0: such handlers treat every exception alike.
int currentExceptionCode();

}  // namespace framework
