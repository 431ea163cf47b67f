// A 32-bit top-down DIB section selected into a memory device context: what
// the graphics tests draw on (window device contexts draw nothing headless)
// and read back pixel by pixel as 0x00RRGGBB.
#pragma once

#include <windows.h>

#include <cstdint>

namespace frameworktest {

class DibCanvas {
public:
    DibCanvas(int width, int height, std::uint32_t fill = 0xFFFFFF) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        clear(fill);
    }
    ~DibCanvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    std::uint32_t pixel(int x, int y) const {
        GdiFlush();
        return bits_[y * width_ + x] & 0xFFFFFF;
    }
    void clear(std::uint32_t rgb) {
        GdiFlush();
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = rgb;
    }
    // How many pixels of the rectangle (right and bottom exclusive) differ from `rgb`.
    int countOther(int left, int top, int right, int bottom, std::uint32_t rgb) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += pixel(x, y) != rgb;
        return n;
    }
    // How many pixels outside the rectangle differ from `rgb`.
    int countOtherOutside(int left, int top, int right, int bottom, std::uint32_t rgb) const {
        return countOther(0, 0, width_, height_, rgb) - countOther(left, top, right, bottom, rgb);
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

// 0x00RRGGBB of a system colour.
inline std::uint32_t systemColour(int index) {
    const COLORREF c = GetSysColor(index);
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

}  // namespace frameworktest
