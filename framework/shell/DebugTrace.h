// Debug text lines to an outside trace viewer: the first top-level window of
// class "TKavTraceViewer" gets the text, NUL included, by WM_COPYDATA (wParam
// 0, dwData 0).  Any thread.
#pragma once

#include <windows.h>

namespace framework {

// The viewer's answer, or 0 when no viewer runs or it has not answered
// within a second: a viewer that hangs never holds the caller longer.
LRESULT debugTrace(const char* text);

}  // namespace framework
