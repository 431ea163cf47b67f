/*
 * Keeps one process-wide code page and scans ANSI text one whole character at a time.
 * ansiCharLength sets each step, and findLastAnsi, pathShape, extensionCut and replaceAnsi move by
 * that step, so a trail byte is never compared. formatText measures the printf-style result first
 * and then formats into a string of exactly that size.
 */
#include "AnsiText.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "Failure.h"

namespace toolkit {

namespace {
// Atomic so that any thread may read it while a test swaps it; exchange hands back the previous
// page.
std::atomic<unsigned> g_codePage{kSystemCodePage};
}

unsigned ansiCodePage() { return g_codePage.load(); }

unsigned setAnsiCodePage(unsigned codePage) { return g_codePage.exchange(codePage); }

int ansiCharLength(const char* p, unsigned codePage) {
    // p[1] is tested before the lead-byte check, so a lead byte followed by the NUL counts as one
    // byte and the walk stops at the NUL instead of stepping past it.
    return p[0] && p[1] && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(p[0])) ? 2 : 1;
}

int findLastAnsi(const char* text, char c, int length, unsigned codePage) {
    if (!text) return -1;
    int found = -1;
    // A negative length scans to the NUL, otherwise the scan stops at length; for example "a.b"
    // with length 3 answers 1.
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

namespace toolkit {

PathShape pathShape(const char* path, int* cut) {
    if (cut) *cut = 0;
    if (!path) return PathShape::null;
    if (!path[0]) return PathShape::empty;
    const unsigned page = ansiCodePage();
    int last = -1;      // B, -1 while there is none
    int lastChar = 0;   // Z
    // Examples: C:\d\f has backslashes at 2 and 4 and Z at 5, so it is split with cut 4; "abc" has
    // B 0 and Z 2, so noFolder; a lone "a" or backslash has Z equal to B, so endsAtCut.
    for (int i = 0; path[i];) {
        const int step = ansiCharLength(path + i, page);
        if (step == 1 && path[i] == '\\') last = i;
        lastChar = i;
        i += step;
    }
    const int b = last < 0 ? 0 : last;
    if (lastChar == b) return PathShape::endsAtCut;
    if (last <= 0) return PathShape::noFolder;
    if (cut) *cut = last;
    return PathShape::split;
}

int extensionCut(const char* text, int length) {
    const int dot = findLastAnsi(text, '.', length);
    // "name." with length 5 has its dot at 4, the last byte, so the answer is -1.
    return dot < 0 || dot == length - 1 ? -1 : dot;
}

}  // namespace toolkit

namespace toolkit {

std::string replaceAnsi(const char* text, char pattern, const char* replacement) {
    std::string out;
    if (!text) return out;
    const unsigned page = ansiCodePage();
    try {
        for (const char* p = text; *p;) {
            const int step = ansiCharLength(p, page);
            if (step == 1 && *p == pattern) {
                if (replacement) out += replacement;
            } else {
                out.append(p, static_cast<std::size_t>(step));
            }
            p += step;
        }
    } catch (const std::bad_alloc&) {
        framework::fail(framework::kNoMemory);
    }
    return out;
}

std::string formatText(const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
#ifdef __MINGW32__
    const int n = __mingw_vsnprintf(nullptr, 0, format, measure);
#else
    const int n = std::vsnprintf(nullptr, 0, format, measure);
#endif
    va_end(measure);
    // Zero means an empty result and a negative value means a format error; both give an empty
    // string.
    if (n <= 0) return std::string();
    std::string out;
    try {
        out.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        framework::fail(framework::kNoMemory);
    }
#ifdef __MINGW32__
    // The copy was used up by measuring, so the original list feeds the real pass; size()+1 lets
    // the terminating NUL land in the string's own terminator slot.
    __mingw_vsnprintf(&out[0], out.size() + 1, format, arguments);
#else
    std::vsnprintf(&out[0], out.size() + 1, format, arguments);
#endif
    return out;
}

}  // namespace toolkit
