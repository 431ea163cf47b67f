#include "LightMainWindow.h"

#include "ConvertButton.h"

#include "ComponentInterface.h"
#include "Ref.h"
#include "TextFitting.h"
#include "WinMenu.h"
#include "core/common/Edition.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"

namespace light {

namespace {
constexpr int kSystemMenuList = 1320;  // "Use ICC profile setting of monitor/ About DARVENTO LE (&A)/"
constexpr int kAboutItem = 1;
// Positions on the standard system menu, deleted from the last one down so
// that each still names its item.
constexpr int kDeletedPositions[] = {4, 3, 2, 0};  // Maximize, Minimize, Size, Restore
}  // namespace

void shapeSystemMenu(HWND window) {
    HMENU system = GetSystemMenu(window, FALSE);
    if (!system) return;
    framework::Ref<framework::WinMenu> menu(framework::WinMenu::create(system));
    for (int position : kDeletedPositions) menu->removeAt(position);
    char text[256] = {};
    framework::loadStringListItem(kSystemMenuList, kAboutItem, text, sizeof text);
    menu->appendSeparator();
    menu->appendItem(text, kAboutCommand);
}

framework::Rectangle placeWindow(const framework::Rectangle& stored, const framework::Rectangle& present) {
    const bool empty = stored.left == stored.right || stored.top == stored.bottom;
    const framework::Rectangle& corner = empty ? present : stored;
    return framework::Rectangle(corner.left, corner.top, corner.left + present.width(), corner.top + present.height());
}

void redrawWindow(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_ERASENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    // The button is ready only in a visible window: an entry made current
    // before the window was first shown enables it now.
    if (converter::ModelVexlor* model = converter::ModelVexlor::current()) toggleConvertButton(*model);
}

void restoreFixedExtent(converter::ModelVexlor& model, framework::Point, framework::Point) {
    converter::MainWindowVexlor* window = model.mainWindowObject();
    const HWND handle = window ? window->handle() : nullptr;
    if (!handle || !window->root()) return;
    const converter::EditionRecord& record = converter::edition();
    RECT frame{0, 0, record.clientWidth, record.clientHeight};
    AdjustWindowRect(&frame, static_cast<DWORD>(GetWindowLongPtrA(handle, GWL_STYLE)), GetMenu(handle) != nullptr);
    SetWindowPos(handle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    window->root()->layout(framework::Rectangle(0, 0, record.clientWidth, record.clientHeight), 1);
}

}  // namespace light
