// The handshake between a sample program and the screenshot script that
// starts it: once its window shows what the script checks, the sample writes
// the file FWSAMPLE_READY names (the client area on the screen, then lines of
// its own), and it closes when the script has removed that file.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sampleready {

// An environment setting of the script's, "" when absent.
inline std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "x y width height" of `window`'s client area, its origin on the screen.
inline std::string clientArea(HWND window) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT client{};
    GetClientRect(window, &client);
    return std::to_string(origin.x) + " " + std::to_string(origin.y) + " " + std::to_string(client.right) + " " +
           std::to_string(client.bottom);
}

// Writes `text` as the ready file; true when it was written.
inline bool writeFile(const std::string& text) {
    const std::string path = setting("FWSAMPLE_READY");
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return true;
}

// True once the script has removed the ready file.
inline bool fileGone() {
    return GetFileAttributesA(setting("FWSAMPLE_READY").c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace sampleready
