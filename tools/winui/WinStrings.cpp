/*
 * Loads string-table entries and builds formatted and cut strings, each returned as a new
 * std::string.
 */
#include "WinStrings.h"
#include "WinApp.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace winui {

std::string loadString(HINSTANCE module, UINT id) {
    // An entry holds at most 4097 UTF-16 units; the ANSI form of one can be twice that.
    std::vector<char> buffer(8200);
    // LoadString answers the characters copied, 0 when the entry is absent.
    const int n = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

std::string loadString(UINT id) { return loadString(WinApp::resources(), id); }

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass consumes a va_list, so it runs on a copy and the real write uses the
    // original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // The extra byte holds the terminator vsnprintf writes; the resize after drops it.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

std::string leftOf(const std::string& text, size_t n) { return text.substr(0, n); }

std::string rightOf(const std::string& text, size_t n) {
    // For "abcdef" and n = 2 the cut starts at 4, giving "ef".
    return n >= text.size() ? text : text.substr(text.size() - n);
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

}  // namespace winui
