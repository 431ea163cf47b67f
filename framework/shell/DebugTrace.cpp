#include "DebugTrace.h"

#include <cstring>

namespace framework {

namespace {

constexpr UINT kTimeoutMs = 1000;

}  // namespace

LRESULT debugTrace(const char* text) {
    if (!text) return 0;
    HWND viewer = FindWindowA("TKavTraceViewer", nullptr);
    if (!viewer) return 0;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(std::strlen(text) + 1);
    data.lpData = const_cast<char*>(text);
    DWORD_PTR answer = 0;
    // Sent with a time limit: a viewer that hangs or stops pumping must not
    // hold the program.
    if (!SendMessageTimeoutA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             kTimeoutMs, &answer))
        return 0;
    return static_cast<LRESULT>(answer);
}

}  // namespace framework
