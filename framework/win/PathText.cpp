/*
 * Scans and compares ANSI texts one whole character at a time, using charLength to step over
 * double-byte characters, so a trail byte is never matched against c or folded in case.
 */
#include "PathText.h"

#include <windows.h>

#include <cctype>
#include <cstring>

namespace framework {

namespace {

// Bytes of the character at p: 2 for a lead byte followed by a trail byte.
int charLength(const char* p) { return IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1; }

}  // namespace

const char* findLastChar(const char* text, char c) {
    const char* last = nullptr;
    for (const char* p = text; *p; p += charLength(p))
        if (*p == c) last = p;
    return last;
}

char* findLastChar(char* text, char c) {
    return const_cast<char*>(findLastChar(static_cast<const char*>(text), c));
}

const char* findCharOrEnd(const char* text, char c) {
    const char* p = text;
    while (*p && *p != c) p += charLength(p);
    return p;
}

int samePathName(const char* a, const char* b) {
    // Equal byte lengths are required first, so the loop can read b in step with a without
    // checking b's end.
    if (std::strlen(a) != std::strlen(b)) return 0;
    while (*a) {
        // A lead byte in a sets the step for both texts, and b's two bytes must equal a's exactly.
        if (charLength(a) == 2) {
            if (a[0] != b[0] || a[1] != b[1]) return 0;
            a += 2;
            b += 2;
        } else {
            const int x = static_cast<unsigned char>(*a++), y = static_cast<unsigned char>(*b++);
            if (x != y && std::toupper(x) != std::toupper(y)) return 0;
        }
    }
    return 1;
}

}  // namespace framework
