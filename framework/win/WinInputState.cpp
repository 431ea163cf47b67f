/*
 * Answers each input question by asking the system at the moment of the call. Button queries
 * choose the physical button through buttonsSwapped, so the logical primary button follows the
 * system's swap setting. Key queries go through keyDown, which reads the high bit of
 * GetAsyncKeyState; that bit is set while the key is down.
 */
#include "WinInputState.h"

#include <windows.h>

namespace framework {

Point WinInputState::cursorPosition() {
    POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
}

Point WinInputState::origin() { return {0, 0}; }

int WinInputState::leftButton() { return keyDown(buttonsSwapped() ? VK_RBUTTON : VK_LBUTTON); }

int WinInputState::rightButton() { return keyDown(buttonsSwapped() ? VK_LBUTTON : VK_RBUTTON); }

int WinInputState::shift() { return keyDown(VK_SHIFT); }

int WinInputState::control() { return keyDown(VK_CONTROL); }

int WinInputState::leftKey() { return keyDown(VK_LEFT); }

int WinInputState::rightKey() { return keyDown(VK_RIGHT); }

int WinInputState::upKey() { return keyDown(VK_UP); }

int WinInputState::downKey() { return keyDown(VK_DOWN); }

unsigned long WinInputState::tickCount() { return GetTickCount(); }

unsigned int WinInputState::doubleClickTime() { return GetDoubleClickTime(); }

// Each loop removes matching messages one at a time until PeekMessageA finds none, discarding them
// without dispatch.
int WinInputState::flushInput() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCMOUSEMOVE + 9, PM_REMOVE)) {
    }
    while (PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE + 9, PM_REMOVE)) {
    }
    while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYFIRST + 8, PM_REMOVE)) {
    }
    return 0;
}

int WinInputState::keyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) ? 1 : 0; }

int WinInputState::buttonsSwapped() { return GetSystemMetrics(SM_SWAPBUTTON); }

}  // namespace framework
