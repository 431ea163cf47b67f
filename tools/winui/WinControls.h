// Wrappers of the native controls, fonts and device contexts the tools use.
// A wrapper holds the control's window handle; controls taken from a dialog
// template are attached, those the dialog makes itself are created and
// destroyed through the wrapper.  User-interface thread only: a worker that
// calls these sends messages the window's thread handles.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace winui {

class WinButton {
public:
    void attach(HWND control) { hwnd_ = control; }
    HWND hwnd() const { return hwnd_; }
    void enable(bool on) { EnableWindow(hwnd_, on ? TRUE : FALSE); }
    bool enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
    void setText(const std::string& text) { SetWindowTextA(hwnd_, text.c_str()); }

private:
    HWND hwnd_ = nullptr;
};

class WinListView {
public:
    void attach(HWND control) { hwnd_ = control; }
    HWND hwnd() const { return hwnd_; }
    void setFont(HFONT font);
    void addExtendedStyle(DWORD style);
    int insertColumn(int index, const std::string& title, int width);
    // Inserts a row at `index` with the first column's text; answers its index or -1.
    int insertItem(int index, const std::string& text);
    void setItemText(int item, int column, const std::string& text);
    std::string itemText(int item, int column) const;
    void deleteAllItems();
    int itemCount() const;
    RECT labelRect(int item) const;
    int verticalScrollPosition() const;
    void scrollBy(int dy);

private:
    HWND hwnd_ = nullptr;
};

class WinStatusBar {
public:
    ~WinStatusBar() { destroy(); }
    bool create(HWND parent, int id);
    void destroy();
    HWND hwnd() const { return hwnd_; }
    void setParts(const std::vector<int>& rightEdges);
    void setText(int part, const std::string& text);
    RECT partRect(int part) const;

private:
    HWND hwnd_ = nullptr;
};

class WinProgressBar {
public:
    ~WinProgressBar() { destroy(); }
    bool create(HWND parent, const RECT& place, bool smooth);
    void destroy();
    HWND hwnd() const { return hwnd_; }
    void setRange(int low, int high);
    void setPosition(int position);

private:
    HWND hwnd_ = nullptr;
};

// Owns one GDI font.
class WinFont {
public:
    WinFont() = default;
    ~WinFont() { reset(); }
    WinFont(const WinFont&) = delete;
    WinFont& operator=(const WinFont&) = delete;
    bool create(const LOGFONTA& description);
    void reset();
    HFONT handle() const { return font_; }

private:
    HFONT font_ = nullptr;
};

// A window's device context for measuring and drawing, released on destruction;
// with `paint` it is the BeginPaint/EndPaint pair of a WM_PAINT.
class WinDC {
public:
    explicit WinDC(HWND window, bool paint = false);
    ~WinDC();
    WinDC(const WinDC&) = delete;
    WinDC& operator=(const WinDC&) = delete;
    HDC handle() const { return dc_; }
    void selectFont(HFONT font);
    SIZE textExtent(const std::string& text) const;
    void drawIcon(int x, int y, HICON icon);

private:
    HWND window_;
    bool paint_;
    PAINTSTRUCT ps_{};
    HDC dc_;
    HGDIOBJ oldFont_ = nullptr;
};

}  // namespace winui
