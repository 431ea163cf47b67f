/*
 * Wraps a native drop-down combo box and caches its entry count, selection and previous selection
 * in fields, so the accessors still answer when there is no window. addString and clear keep
 * count_ in step with the entries, and selection, select and count sync the cache with the
 * control. A confirmed pick comes in through handleReflected, which records both indexes before it
 * runs the item's command. layout measures the entries with the dialog font to size the control.
 */
#include "SelectionList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Container.h"
#include "Drawing.h"
#include "GC.h"
#include "Ref.h"

namespace toolkit {

namespace {
constexpr char kSelectionListSelf[] = "SelectionList::self";
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_VSCROLL | CBS_DROPDOWNLIST;
// Floors used by layout: every entry and the font's line count at least 14 pixels, and the whole
// height is at least 110.
constexpr int kMinimumLine = 14;
constexpr int kMinimumHeight = 110;
constexpr int kTextMargin = 24;  // the drop-down button and the borders
}  // namespace

const framework::Key SelectionList::self(kSelectionListSelf);

SelectionList* SelectionList::create(int id, const framework::Rectangle* rect, framework::Object* window,
                                     framework::WinHwnd* parent) {
    auto* list = new (std::nothrow) SelectionList;
    if (!list) return nullptr;
    // A failure inside prepare is swallowed, so the caller may get a list without a native window;
    // the methods below check handle().
    try {
        list->prepare(id, rect, window, parent, "COMBOBOX", kListStyle);
        SendMessageA(list->handle(), CB_SETEXTENDEDUI, 1, 0);
    } catch (...) {
    }
    return list;
}

void SelectionList::addString(const char* text) {
    if (!handle() || !text) return;
    std::vector<char> entry;
    // Linear, case-sensitive search over the first count_ entries; a duplicate returns without
    // adding anything.
    for (int i = 0; i < count_; ++i) {
        const LRESULT length = SendMessageA(handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        entry.assign(static_cast<std::size_t>(length) + 1, '\0');
        SendMessageA(handle(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
        if (std::strcmp(entry.data(), text) == 0) return;
    }
    // count_ grows only when CB_ADDSTRING answers an index; its errors are negative.
    if (SendMessageA(handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)) >= 0) ++count_;
}

void SelectionList::addStringId(int id) {
    TextLabel text;
    text.loadString(id);
    addString(text.text());
}

void SelectionList::clear() {
    if (handle()) SendMessageA(handle(), CB_RESETCONTENT, 0, 0);
    count_ = 0;
    previousSelection_ = 0;
}

int SelectionList::selection() {
    if (handle()) selection_ = static_cast<int>(SendMessageA(handle(), CB_GETCURSEL, 0, 0));
    return selection_;
}

void SelectionList::select(int index) {
    // Clamped with the cached count_: index 7 on 3 entries selects 2, and -4 selects 0; on an
    // empty list the bound is -1, which clears the selection.
    selection_ = std::min(std::max(index, 0), count_ - 1);
    if (handle()) SendMessageA(handle(), CB_SETCURSEL, static_cast<WPARAM>(selection_), 0);
}

int SelectionList::count() {
    count_ = handle() ? static_cast<int>(SendMessageA(handle(), CB_GETCOUNT, 0, 0)) : 0;
    if (count_ < 0) count_ = 0;
    return count_;
}

void SelectionList::handleReflected(framework::MessageFrame& frame) {
    // Only CBN_SELENDOK (the user confirmed an entry) runs the command; other notifications go to
    // the base item.
    if (HIWORD(frame.wParam) != CBN_SELENDOK) {
        ControlItem::handleReflected(frame);
        return;
    }
    const int chosen = handle() ? static_cast<int>(SendMessageA(handle(), CB_GETCURSEL, 0, 0)) : selection_;
    // Picking the current entry again, or having no window, runs nothing.
    if (chosen == selection_) return;
    // Both indexes are stored before execute, so the command can read them.
    previousSelection_ = selection_;
    selection_ = chosen;
    // The command may let go of the list (a panel rebuilt): it lives until
    // the focus has moved.
    framework::Ref<framework::Object> keep(this);
    execute();
    // Moves keyboard focus back to the parent unless the command destroyed the native window.
    if (handle()) SetFocus(GetParent(handle()));
}

void* SelectionList::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ControlItem::lookup(key);
}

void SelectionList::layout(const framework::Rectangle& rect, int final) {
    if (!(final & 0xFF)) return;
    int width = size_.x;
    int height = size_.y;
    framework::Container* outer = container();
    // Without a container only the height falls back to the floor; without a window, native list
    // or context, the configured size stays.
    if (!outer) {
        height = kMinimumHeight;
    } else if (outer->window() && handle()) {
        if (framework::GC* context = outer->graphicsContext()) {
            framework::Ref<framework::GC> gc(context);
            HDC dc = framework::deviceContextOf(*gc);
            HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
            // The same stock font goes into the measuring context and into the control, so the
            // measured extents match what the list shows.
            HGDIOBJ previous = dc ? SelectObject(dc, font) : nullptr;
            SendMessageA(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            int widest = 0;
            int entries = 0;
            std::vector<char> entry;
            for (int i = count(); i-- > 0;) {
                const LRESULT length = SendMessageA(handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
                if (length < 0) continue;
                entry.assign(static_cast<std::size_t>(length) + 1, '\0');
                SendMessageA(handle(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
                const framework::Point extent = gc->textExtent(entry.data(), static_cast<int>(length));
                widest = std::max(widest, extent.x);
                entries += std::max(extent.y, kMinimumLine);
            }
            const framework::Rectangle metrics = gc->fontMetrics();
            const int line = std::max(metrics.bottom, kMinimumLine);
            SendMessageA(handle(), CB_SETITEMHEIGHT, 0, line);
            // Example: three entries 13 high and a font bottom of 16 give 16 + 3 * 14 = 58, raised
            // to 110.
            height = std::max(line + entries, kMinimumHeight);
            width = std::max(size_.x, widest + kTextMargin);
            if (dc) SelectObject(dc, previous);
        }
    }
    // A negative limit sets the width to the cell's width minus that much (cell 200, limit -10:
    // 190); a positive one caps the width; 0 keeps it.
    if (widthLimit() < 0)
        width = rect.width() + widthLimit();
    else if (widthLimit() > 0)
        width = std::min(width, widthLimit());
    // position_ is an offset from the cell's top-left corner.
    const framework::Point at = framework::Point(rect.left, rect.top) + position_;
    place(framework::Rectangle(at.x, at.y, at.x + width, at.y + height), final);
}

}  // namespace toolkit
