// Cursor objects, the system cursors and the busy counter.
#include <windows.h>

#include <atomic>
#include <new>

#include "Cursor.h"
#include "Desktop.h"
#include "Failure.h"
#include "WinLoader.h"

namespace framework {

namespace {

std::atomic<int> busyCount{0};

// Makes `cursor` current when it is not, and moves the pointer onto itself so
// the shape changes without waiting for the next mouse move.
int makeCurrent(HCURSOR cursor) {
    if (GetCursor() == cursor) return 0;
    SetCursor(cursor);
    POINT p{};
    if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
    return 1;
}

}  // namespace

int Cursor::show() { return makeCurrent(static_cast<HCURSOR>(handle_)); }

Cursor* loadCursor(const char* name) {
    HCURSOR handle = nullptr;
    WinLoader* loader = WinLoader::current();
    if (loader && IS_INTRESOURCE(name)) {
        // A cursor id: no name to map.
        handle = static_cast<HCURSOR>(LoadImageA(loader->instance(), name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        if (!handle) handle = static_cast<HCURSOR>(LoadImageA(nullptr, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    } else if (loader) {
        handle = loader->loadCursor(name);
    } else {
        handle = static_cast<HCURSOR>(LoadImageA(nullptr, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    }
    if (!handle) return nullptr;
    auto* cursor = new (std::nothrow) Cursor(handle);
    if (!cursor) fail(kNoMemory);
    return cursor;
}

Cursor* waitCursor() { return loadCursor(IDC_WAIT); }

int setSystemCursor(int id) { return makeCurrent(LoadCursorA(nullptr, MAKEINTRESOURCEA(id))); }

int setArrowCursor() { return setSystemCursor(32512); }  // IDC_ARROW

int setWaitCursor() { return setSystemCursor(32514); }  // IDC_WAIT

void beginBusyCursor() {
    if (busyCount.fetch_add(1) == 0) setWaitCursor();
}

void endBusyCursor() {
    int was = busyCount.load();
    while (!busyCount.compare_exchange_weak(was, was > 1 ? was - 1 : 0)) {
    }
    if (was > 1) return;
    if (was == 1) {
        // Throw away the clicks and keys that arrived while busy.
        Desktop* desktop = Desktop::made();
        if (InputState* input = desktop ? desktop->inputState() : nullptr) input->flushInput();
    }
    setArrowCursor();
}

void restoreCursor() {
    if (isBusyCursor()) {
        setWaitCursor();
    } else {
        setArrowCursor();
    }
}

bool isBusyCursor() { return busyCount.load() > 0; }

int showCursor(int flag) { return ShowCursor(flag ? TRUE : FALSE); }

}  // namespace framework
