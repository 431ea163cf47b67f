/*
 * Implements the control wrappers by sending list-view, status-bar and progress-bar messages to
 * the held window handle, plus GDI font and device-context owners that release what they acquire.
 * List views are only attached, while status and progress bars are created and destroyed through
 * their wrapper, so a second create() first destroys the old window.
 */
#include "WinControls.h"

#include <vector>

namespace winui {

// TRUE redraws at once; the control does not own the font, so the handle must stay alive while the
// control uses it.
void WinListView::setFont(HFONT font) { SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

void WinListView::addExtendedStyle(DWORD style) {
    // Passing the style as both mask and value sets just those bits and leaves the other extended
    // styles unchanged.
    SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
}

// The control copies the title during the call and answers the new column's index, or -1.
int WinListView::insertColumn(int index, const std::string& title, int width) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<char*>(title.c_str());
    column.iSubItem = index;
    return static_cast<int>(SendMessageA(hwnd_, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column)));
}

int WinListView::insertItem(int index, const std::string& text) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<char*>(text.c_str());
    return static_cast<int>(SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

// LVM_SETITEMTEXT reads only iSubItem and pszText; column 0 replaces the row's main text.
void WinListView::setItemText(int index, int column, const std::string& text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(hwnd_, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
}

std::string WinListView::itemText(int index, int column) const {
    // The control copies at most 1023 characters plus a terminator, so longer texts come back cut
    // at that length; the message answers the count copied.
    std::vector<char> buffer(1024);
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT n = SendMessageA(hwnd_, LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
    return std::string(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

void WinListView::deleteAllItems() { SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0); }

int WinListView::itemCount() const { return static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

RECT WinListView::labelRect(int index) const {
    RECT r{};
    // For LVM_GETITEMRECT the rect's left field says which part is wanted; when the message fails,
    // for instance for an index past the last row, an all-zero rect is returned.
    r.left = LVIR_LABEL;
    if (!SendMessageA(hwnd_, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r))) r = RECT{};
    return r;
}

int WinListView::verticalScrollPosition() const { return GetScrollPos(hwnd_, SB_VERT); }

// Scrolls only vertically; in report view the control rounds dy to whole rows.
void WinListView::scrollBy(int dy) { SendMessageA(hwnd_, LVM_SCROLL, 0, dy); }

bool WinStatusBar::create(HWND parent, int id) {
    // Destroying first lets create() replace an existing bar; zero size is passed because a
    // CCS_BOTTOM status bar places itself along the parent's bottom.
    destroy();
    hwnd_ = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    return hwnd_ != nullptr;
}

void WinStatusBar::destroy() {
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

void WinStatusBar::setParts(const std::vector<int>& rightEdges) {
    // SB_SETPARTS takes a writable int array, so the edges are copied; a right edge of -1
    // stretches that part to the window's right end.
    std::vector<int> edges(rightEdges);
    SendMessageA(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void WinStatusBar::setText(int part, const std::string& text) {
    SendMessageA(hwnd_, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text.c_str()));
}

RECT WinStatusBar::partRect(int part) const {
    RECT r{};
    SendMessageA(hwnd_, SB_GETRECT, part, reinterpret_cast<LPARAM>(&r));
    return r;
}

bool WinProgressBar::create(HWND parent, const RECT& place, bool smooth) {
    destroy();
    hwnd_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | (smooth ? PBS_SMOOTH : 0),
                            place.left, place.top, place.right - place.left, place.bottom - place.top, parent,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    return hwnd_ != nullptr;
}

void WinProgressBar::destroy() {
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

// PBM_SETRANGE32 takes full int bounds, unlike the 16-bit PBM_SETRANGE.
void WinProgressBar::setRange(int low, int high) { SendMessageA(hwnd_, PBM_SETRANGE32, low, high); }

void WinProgressBar::setPosition(int position) { SendMessageA(hwnd_, PBM_SETPOS, position, 0); }

bool WinFont::create(const LOGFONTA& description) {
    reset();
    font_ = CreateFontIndirectA(&description);
    return font_ != nullptr;
}

void WinFont::reset() {
    if (font_) DeleteObject(font_);
    font_ = nullptr;
}

WinDC::WinDC(HWND window, bool paint) : window_(window), paint_(paint) {
    dc_ = paint ? BeginPaint(window, &ps_) : GetDC(window);
}

WinDC::~WinDC() {
    if (oldFont_) SelectObject(dc_, oldFont_);
    if (paint_) EndPaint(window_, &ps_);
    else if (dc_) ReleaseDC(window_, dc_);
}

void WinDC::selectFont(HFONT font) {
    HGDIOBJ old = SelectObject(dc_, font);
    // Only the first replaced object is kept, so after several selections the destructor puts back
    // the DC's original font before ending or releasing it.
    if (!oldFont_) oldFont_ = old;
}

SIZE WinDC::textExtent(const std::string& text) const {
    SIZE size{};
    GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

void WinDC::drawIcon(int x, int y, HICON icon) { DrawIcon(dc_, x, y, icon); }

}  // namespace winui
