#include "AnsiText.h"

#include <windows.h>

#include <atomic>

namespace toolkit {

namespace {
std::atomic<unsigned> g_codePage{kSystemCodePage};
}

unsigned ansiCodePage() { return g_codePage.load(); }

unsigned setAnsiCodePage(unsigned codePage) { return g_codePage.exchange(codePage); }

int ansiCharLength(const char* p, unsigned codePage) {
    return p[0] && p[1] && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(p[0])) ? 2 : 1;
}

int findLastAnsi(const char* text, char c, int length, unsigned codePage) {
    if (!text) return -1;
    int found = -1;
    for (int i = 0; length < 0 ? text[i] != 0 : i < length;) {
        const bool lead = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i]));
        if (!lead) {
            if (text[i] == c) found = i;
            ++i;
            continue;
        }
        // A lead byte without its second byte ends the text.
        if (length < 0 ? text[i + 1] == 0 : i + 1 >= length) break;
        i += 2;
    }
    return found;
}

}  // namespace toolkit
