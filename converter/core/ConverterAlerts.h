// Where the converter core shows its messages by string id.  Until the
// framework's alert by id is wired in, the default shows the string-table
// text in a message box with the error icon; tests replace it.
#pragma once

namespace converter {

// Shows program string `stringId` (resource entry stringId + 1000) as an
// error message.  Callable from any thread.
using AlertByIdFn = void (*)(int stringId);

// The one place the core's alerts go through.
void showAlertById(int stringId);
// Replaces the alert (null restores the default); answers the previous one.
AlertByIdFn setAlertById(AlertByIdFn alert);

// Program string ids of the library binding's messages.
constexpr int kMsgInsufficientMemory = 1513;  // "Insufficient memory. ..."
constexpr int kMsgProcessAborted = 1521;      // "Process aborted because error occurred. ..."

}  // namespace converter
