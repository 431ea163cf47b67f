/*
 * Implements the status bar as a native status-bar child control whose three parts are all
 * owner-drawn: parts 0 and 1 show texts and part 2 shows a progress gauge. Setters on any thread
 * store their value under lock_ and post an owner-draw SB_SETTEXTA to window_. The control then
 * asks its parent to draw the part, the parent reflects WM_DRAWITEM to handleReflected, and
 * drawPart paints from the stored values under the same lock. createWindow makes the control
 * lazily, from setContainer or from the first layout. The destructor and WM_DESTROY both clear
 * window_ under the lock, so later setters stop posting.
 */
#include "WinStatusBar.h"

#include <commctrl.h>

#include <cstring>
#include <mutex>
#include <new>

#include "Container.h"
#include "Failure.h"
#include "WinWindow.h"

namespace toolkit {

namespace {

constexpr char kStatusBarSelf[] = "StatusBar::self";
// The value is passed as wParam in every SB_SETTEXTA, so the control keeps no text of its own and
// only raises a draw request for that part, with kItemValue as the item data.
constexpr int kTextPart = 0x1000;  // SBT_OWNERDRAW plus the part

// Paints `r` with a temporary brush of a system colour and deletes the brush at once. An empty or
// inverted rectangle is skipped; this happens for an empty gauge side and for a text part narrower
// than its indent.
void fillWith(HDC dc, const RECT& r, int colourIndex) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH brush = CreateSolidBrush(GetSysColor(colourIndex));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

// The key under which lookup hands out the StatusBar interface of this object.
const framework::Key StatusBar::self(kStatusBarSelf);

// A nothrow new that fails is turned by throwIfNull into the framework's failure, so the caller
// never gets null.
WinStatusBar* WinStatusBar::create() { return framework::throwIfNull(new (std::nothrow) WinStatusBar); }

WinStatusBar::~WinStatusBar() {
    {
        // Clearing window_ before the window is destroyed means a setter that takes the lock
        // afterwards finds no window and posts nothing.
        std::lock_guard<Lock> hold(lock_);
        window_ = nullptr;
    }
    destroyWindow();
}

// ---- the setters (any thread) ----

void WinStatusBar::setText(const char* text) { setPaneText(0, text); }

// Pane 1; setText uses pane 0, and these are the only two indices passed to setPaneText.
void WinStatusBar::setSubText(const char* text) { setPaneText(1, text); }

// A null text empties the pane. A text equal to the stored one, or null on an already empty pane,
// returns without posting, so repeated identical updates cause no redraw. The comparison runs only
// on a non-empty pane, so storing "" on an empty pane still posts.
void WinStatusBar::setPaneText(int part, const char* text) {
    std::lock_guard<Lock> hold(lock_);
    StringBuffer& pane = texts_[part];
    if (!text) {
        if (pane.size() == 0) return;
        pane.resize(0);
    } else {
        if (pane.size() > 0 && std::strcmp(pane.text(), text) == 0) return;
        pane.assign(text);
    }
    // The call is made inside the lock, as postRedraw requires, so window_ cannot be cleared
    // between the check and the post.
    postRedraw(part);
}

// The value is clamped before the lock is taken, for example 1500 to 1000 and -3 to 0. A redraw is
// posted even when the stored value does not change.
void WinStatusBar::setProgress(int permille) {
    if (permille > 1000) permille = 1000;
    if (permille < 0) permille = 0;
    std::lock_guard<Lock> hold(lock_);
    progress_ = permille;
    postRedraw(2);
}

int WinStatusBar::progress() const {
    std::lock_guard<Lock> hold(lock_);
    return progress_;
}

// Posting instead of sending means a setter on another thread never waits for the user-interface
// thread. Without a window the value stays stored and is drawn at the first paint.
void WinStatusBar::postRedraw(int part) {
    if (window_) PostMessageA(window_, SB_SETTEXTA, static_cast<WPARAM>(kTextPart + part), kItemValue);
}

// ---- the window (user-interface thread) ----

void WinStatusBar::createWindow() {
    // The early returns leave handle() null, so a later layout or setContainer retries once the
    // container shows a native window with a handle.
    if (handle() || !container()) return;
    framework::Object* window = container()->window();
    auto* parent = static_cast<framework::WinWindow*>(window ? window->lookup(framework::WinWindow::access) : nullptr);
    if (!parent || !parent->handle()) return;
    // ICC_BAR_CLASSES registers the status-bar class before the control is created.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    framework::WinHwnd::create(STATUSCLASSNAMEA, WS_CHILD | WS_VISIBLE | WS_GROUP | (sizeGrip_ ? SBARS_SIZEGRIP : 0), 0,
                               parent, nullptr);
    // The background is set to the button-face colour that fillWith also uses for the text parts
    // and the empty gauge.
    SendMessageA(handle(), CCM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    // window_ is published last and under the lock, so setters begin posting only once the control
    // exists and has its colour.
    std::lock_guard<Lock> hold(lock_);
    window_ = handle();
}

void WinStatusBar::layoutStatusBar(const framework::Rectangle& rect, int flag) {
    // The first layout without a window only creates it; the bar is placed and split at the next
    // layout.
    if (!handle()) {
        createWindow();
        return;
    }
    // Container coordinates to the parent window's client coordinates.
    framework::Point shift;
    // shift is the container's screen origin minus the parent's client origin on screen. For
    // example, a container at (200, 100) with its parent's client area at (190, 70) gives a shift
    // of (10, 30), so a rect left of 0 becomes 10 in the parent.
    if (container()) {
        POINT client{0, 0};
        ClientToScreen(GetParent(handle()), &client);
        const framework::Point origin = container()->origin();
        shift = framework::Point(origin.x - client.x, origin.y - client.y);
    }
    // With the low byte of `flag` clear, the bar is collapsed to a zero-size rectangle at the
    // container's origin.
    if ((flag & 0xFF) == 0) {
        setFrameRect(framework::Rectangle(shift.x, shift.y, shift.x, shift.y));
        return;
    }
    setFrameRect(framework::Rectangle(rect.left + shift.x, rect.top + shift.y, rect.right + shift.x,
                                      rect.bottom + shift.y));
    const int width = bounds().width();
    int ends[3];
    // The edges are measured from the bar's width after the move. For example, a width of 800 with
    // the default ends gives 314, 504 and 784.
    for (int i = 0; i < 3; ++i) ends[i] = width - partEnds_[i];
    SendMessageA(handle(), SB_SETPARTS, 3, reinterpret_cast<LPARAM>(ends));
    // Every part is drawn by the bar, also the ones SB_SETPARTS has just made.
    for (int part = 0; part < 3; ++part)
        SendMessageA(handle(), SB_SETTEXTA, static_cast<WPARAM>(kTextPart + part), kItemValue);
}

// Stores the values only; the parts change at the next layout whose flag has the low byte set.
void WinStatusBar::setPartEnds(const int (&ends)[3]) {
    for (int i = 0; i < 3; ++i) partEnds_[i] = ends[i];
}

// The value is kept for a window made later. A live window has SBARS_SIZEGRIP switched in its
// style and is repainted.
void WinStatusBar::setSizeGrip(bool grip) {
    sizeGrip_ = grip;
    const HWND bar = handle();
    if (!bar) return;
    const LONG style = GetWindowLongA(bar, GWL_STYLE);
    SetWindowLongA(bar, GWL_STYLE, grip ? style | SBARS_SIZEGRIP : style & ~SBARS_SIZEGRIP);
    InvalidateRect(bar, nullptr, TRUE);
}

void* WinStatusBar::lookup(const framework::Key& key) {
    if (key == StatusBar::self) return static_cast<StatusBar*>(this);
    return framework::VisualComponent::lookup(key);
}

// The control paints itself, so the component's own drawing is empty and it claims no background.
void WinStatusBar::draw(framework::GC&) {}

bool WinStatusBar::drawBackground(framework::GC&) { return false; }

void WinStatusBar::layout(const framework::Rectangle& rect, int final) { layoutStatusBar(rect, final); }

// The window rectangle is in screen coordinates and is made relative to the container's origin.
// Without a container it is made relative to the parent's client origin.
framework::Rectangle WinStatusBar::bounds() {
    if (!handle()) return framework::Rectangle();
    RECT r{};
    GetWindowRect(handle(), &r);
    framework::Point origin;
    if (container()) {
        origin = container()->origin();
    } else {
        POINT client{0, 0};
        ClientToScreen(GetParent(handle()), &client);
        origin = framework::Point(client.x, client.y);
    }
    return framework::Rectangle(r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y);
}

// The bar asks only for its height; its width is left to whoever lays it out.
framework::Point WinStatusBar::preferredSize() {
    if (!handle()) return framework::Point::zero;
    RECT r{};
    GetWindowRect(handle(), &r);
    return framework::Point(0, r.bottom - r.top);
}

void WinStatusBar::setContainer(framework::Container* container) {
    framework::VisualComponent::setContainer(container);
    createWindow();
}

// window_ is cleared before default processing, so no setter posts during or after the
// destruction. attach(nullptr) then detaches the handle, which lets createWindow make a new window
// later.
void WinStatusBar::handleMessage(framework::MessageFrame& frame) {
    if (frame.message == WM_DESTROY) {
        {
            std::lock_guard<Lock> hold(lock_);
            window_ = nullptr;
        }
        callDefault(frame);
        attach(nullptr);
        return;
    }
    callDefault(frame);
}

// Only WM_DRAWITEM is handled here; returning TRUE tells the parent the item was drawn.
void WinStatusBar::handleReflected(framework::MessageFrame& frame) {
    if (frame.message != WM_DRAWITEM) {
        framework::WinHwnd::handleReflected(frame);
        return;
    }
    drawPart(*reinterpret_cast<const DRAWITEMSTRUCT*>(frame.lParam));
    frame.result = TRUE;
}

// The lock is held for the whole drawing, so a setter on another thread cannot change a text or
// the progress mid-paint.
void WinStatusBar::drawPart(const DRAWITEMSTRUCT& item) {
    std::lock_guard<Lock> hold(lock_);
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    if (item.itemID == 2) {
        const int width = r.right - r.left;
        // The product is computed in long long before the division. For example, 250 permille of a
        // 200-pixel part fills 50 pixels in the caption colour and leaves 150 in button face.
        const int filled = static_cast<int>(static_cast<long long>(progress_) * width / 1000);
        if (progress_ != 0) fillWith(dc, RECT{r.left, r.top, r.left + filled, r.bottom}, COLOR_ACTIVECAPTION);
        if (progress_ < 1000) fillWith(dc, RECT{r.left + filled, r.top, r.right, r.bottom}, COLOR_BTNFACE);
        return;
    }
    // Item ids other than 0 and 1 are ignored after the gauge case; these index texts_.
    if (item.itemID > 1) return;
    // Text starts 2 pixels in, clamped to the right edge so the rectangle never inverts.
    r.left = r.left + 2 < r.right ? r.left + 2 : r.right;
    fillWith(dc, r, COLOR_BTNFACE);
    // A transparent background lets the text lie on the freshly filled part; the previous mode is
    // restored afterwards.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, texts_[item.itemID].text(), -1, &r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    SetBkMode(dc, oldMode);
}

}  // namespace toolkit
