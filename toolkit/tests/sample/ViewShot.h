// What the image samples tell their screenshot scripts: once the window shows
// the picture, lines "what x y 0xRRGGBB" of screen points inside the view
// with the colour each must have, then "title ...", written to the file the
// script names; the sample then runs until the script removes that file
// (or a minute passes).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Rectangle.h"

namespace viewshot {

class PixelLines {
public:
    // `at`: the view's top-left on the screen; `shown`: its visible bounds.
    PixelLines(framework::Point at, const framework::Rectangle& shown) : at_(at), shown_(shown) {}
    // Notes view point `v` (skipped when not shown) and its colour.
    void check(const char* what, framework::Point v, std::uint32_t colour) {
        if (!shown_.contains(v)) return;
        char line[128];
        std::snprintf(line, sizeof line, "%s %d %d 0x%06X", what, at_.x + v.x, at_.y + v.y,
                      static_cast<unsigned>(colour));
        lines_.push_back(line);
    }
    // Writes the lines and `window`'s title to `path`.
    void write(const char* path, HWND window) const {
        char title[256] = {};
        GetWindowTextA(window, title, sizeof title);
        if (std::FILE* f = std::fopen(path, "w")) {
            for (const std::string& line : lines_) std::fprintf(f, "%s\n", line.c_str());
            std::fprintf(f, "title %s\n", title);
            std::fclose(f);
        }
    }

private:
    framework::Point at_;
    framework::Rectangle shown_;
    std::vector<std::string> lines_;
};

// Dispatches messages until the ready file `ready` is gone ("" : at once)
// or a minute has passed.
inline void runUntilCollected(const char* ready) {
    constexpr UINT_PTR kPollTimer = 1;
    constexpr int kGiveUpTicks = 600;  // 60 seconds of 100 ms
    SetTimer(nullptr, kPollTimer, 100, nullptr);
    int ticks = 0;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
            if (++ticks > kGiveUpTicks || !ready[0] || GetFileAttributesA(ready) == INVALID_FILE_ATTRIBUTES) break;
            continue;
        }
        DispatchMessageA(&msg);
    }
    KillTimer(nullptr, kPollTimer);
}

}  // namespace viewshot
