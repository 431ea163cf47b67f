// Where the converter core shows its messages by number.  The default goes
// through the framework's alert (icon and title from the message's own
// text); tests replace it.
#pragma once

namespace converter {

// Shows message `stringId` (1511-1528: string-table entry of the same
// number).  Callable from any thread.
using AlertByIdFn = void (*)(int stringId);

// The one place the core's alerts go through.
void showAlertById(int stringId);
// Replaces the alert (null restores the default); answers the previous one.
AlertByIdFn setAlertById(AlertByIdFn alert);

// Program string ids of the library binding's messages.
constexpr int kMsgInsufficientMemory = 1513;  // "Insufficient memory. ..."
constexpr int kMsgProcessAborted = 1521;      // "Process aborted because error occurred. ..."

}  // namespace converter
