// Text helpers of the dialog layer: string-table entries by id, printf-style
// formatting and the safe left/right cuts and comparisons the tools use.
// Plain functions; any thread.
#pragma once

#include <windows.h>

#include <string>

namespace winui {

// String-table entry `id` of `module` in the thread's language; empty when absent.
std::string loadString(HINSTANCE module, UINT id);
std::string loadString(UINT id);  // from WinApp::resources()

std::string formatString(const char* format, ...);

// The first / last `n` characters, the whole text when it is shorter.
std::string leftOf(const std::string& text, size_t n);
std::string rightOf(const std::string& text, size_t n);

bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace winui
