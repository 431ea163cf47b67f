/*
 * Loads separated string lists from resources and fits ANSI texts to pixel sizes by measuring with
 * a GC. boundaries and charLength split a text into whole characters, and fitChars finds the
 * longest measured prefix. The elision functions build candidate texts and test each with width or
 * linesNeeded, keeping the first that fits.
 */
#include "TextFitting.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Failure.h"
#include "Loader.h"

namespace framework {

namespace {

constexpr int kListBuffer = 1024;
constexpr const char* kMiddleMarker = "......";
constexpr int kKeptHead = 10;  // characters kept before the marker

int width(GC& gc, const std::string& text) {
    return text.empty() ? 0 : gc.textExtent(text.c_str(), static_cast<int>(text.size())).x;
}

// The byte offsets at which the characters of `text` start, and its length last.
std::vector<std::size_t> boundaries(const std::string& text) {
    std::vector<std::size_t> at;
    std::size_t i = 0;
    while (i < text.size()) {
        at.push_back(i);
        i += static_cast<std::size_t>(charLength(text.c_str() + i));
    }
    // The end offset comes last, so at.size() - 1 is the character count; a single-byte "ab" gives
    // 0, 1, 2.
    at.push_back(text.size());
    return at;
}

// How many lines of `width` pixels the text needs when it breaks at any character.
int linesNeeded(GC& gc, const std::string& text, int lineWidth) {
    // An empty text still counts as one line, and each fitted run that leaves text behind adds
    // another.
    int lines = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        const int n = fitChars(gc, text.c_str() + start, static_cast<int>(text.size() - start), lineWidth);
        if (n <= 0) return 0x7FFFFFFF;  // a character wider than a line never fits
        start += static_cast<std::size_t>(n);
        if (start < text.size()) ++lines;
    }
    return lines;
}

// The list text of `id` in `buffer`; its length.
int loadList(int id, char* buffer, int size) {
    if (size <= 0) return 0;
    buffer[0] = 0;
    Loader* loader = Loader::current();
    if (!loader) return 0;
    loader->loadString(id, buffer, size);
    // The application string wins, and the resource string is tried only when the first left the
    // buffer empty.
    if (!buffer[0]) loader->loadResourceString(id, buffer, size);
    return static_cast<int>(std::strlen(buffer));
}

// `head` + marker + the longest tail of `text` from `from` on for which `fits` holds.
template <class Fits>
std::string middleElided(const std::string& text, Fits fits) {
    const std::vector<std::size_t> at = boundaries(text);
    // For a text of fewer than 10 characters the head is the whole text, so the only candidate is
    // the text plus the marker.
    const std::size_t headEnd = at[std::min<std::size_t>(kKeptHead, at.size() - 1)];
    const std::string front = text.substr(0, headEnd) + kMiddleMarker;
    // Tails are tried from the longest, starting right after the head, down to the empty one, so
    // the first that fits is the longest. The empty tail equals the front, so the front comes back
    // even when nothing fits.
    for (std::size_t b : at) {
        if (b < headEnd) continue;
        std::string candidate = front + text.substr(b);
        if (fits(candidate)) return candidate;
    }
    return front;
}

}  // namespace

std::uint32_t localeCode(const char* language, const char* country) {
    // Example: "en", "US" gives 0x65 << 24 | 0x6E << 16 | 0x55 << 8 | 0x53 = 0x656E5553.
    if (!language || !language[0] || !language[1]) return 0;
    std::uint32_t code = static_cast<std::uint32_t>(static_cast<unsigned char>(language[0])) << 24 |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(language[1])) << 16;
    // A country with fewer than two characters leaves the low 16 bits 0.
    if (country && country[0] && country[1])
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(country[0])) << 8 |
                static_cast<unsigned char>(country[1]);
    return code;
}

int loadStringList(int id, char* buffer, int size) {
    const int length = loadList(id, buffer, size);
    if (length == 0) return 0;
    // Whatever the last byte is, it serves as the separator; "a|b|" becomes "a\0b\0" and answers
    // 2.
    const char separator = buffer[length - 1];
    int items = 0;
    for (char* p = buffer; *p; p += charLength(p)) {
        // A byte that starts a double-byte character is never taken for the separator.
        if (*p == separator && charLength(p) == 1) {
            *p = 0;
            ++items;
        }
    }
    return items;
}

void loadStringListItem(int id, int index, char* buffer, int size) {
    if (size <= 0) return;
    buffer[0] = 0;
    char list[kListBuffer];
    const int items = loadStringList(id, list, sizeof list);
    if (index < 0 || index >= items) return;
    const char* item = list;
    // Each item ends at the NUL that replaced its separator, so strlen + 1 reaches the next item.
    for (int i = 0; i < index; ++i) item += std::strlen(item) + 1;
    lstrcpynA(buffer, item, size);
}

int charLength(const char* p) { return IsDBCSLeadByte(static_cast<BYTE>(p[0])) && p[1] ? 2 : 1; }

int fitChars(GC& gc, const char* text, int length, int maxWidth) {
    // A length of 0 or less means the whole NUL-terminated text.
    if (length <= 0) length = static_cast<int>(std::strlen(text));
    int n = 0;
    while (n < length) {
        const int step = charLength(text + n);
        // Each step measures the whole prefix up to and including the next character, rather than
        // adding up separate widths. A double-byte character that would cross `length` stops the
        // count.
        if (n + step > length || gc.textExtent(text, n + step).x > maxWidth) break;
        n += step;
    }
    return n;
}

void truncateToWidth(GC& gc, int maxWidth, toolkit::StringBuffer& buffer, const char* suffix) {
    if (buffer.size() < 1 || !buffer.chars()) return;
    const std::string text = buffer.text();
    if (width(gc, text) <= maxWidth) return;
    std::string tail = suffix ? suffix : "";
    int tailWidth = width(gc, tail);
    if (tailWidth > maxWidth) {
        tail.clear();
        tailWidth = 0;
    }
    // Example: with maxWidth 100 and a suffix 20 pixels wide, the kept bytes are the longest
    // whole-character prefix at most 80 pixels wide.
    const int kept = fitChars(gc, text.c_str(), static_cast<int>(text.size()), maxWidth - tailWidth);
    buffer.assign((text.substr(0, static_cast<std::size_t>(kept)) + tail).c_str());
}

void elideBeforeLastSeparator(GC& gc, int maxWidth, toolkit::StringBuffer& buffer, char separator) {
    const std::string text = buffer.text();
    if (text.empty() || width(gc, text) <= maxWidth) return;
    std::size_t last = std::string::npos;
    // i steps by whole characters, so a trail byte is never taken for the separator. i > 0 skips a
    // separator in the first byte, and the last match wins.
    for (std::size_t i = 0; i < text.size(); i += static_cast<std::size_t>(charLength(text.c_str() + i)))
        if (i > 0 && text[i] == separator) last = i;
    // When there is no separator after the first byte, the over-wide text stays as it is.
    if (last == std::string::npos) return;
    const std::string tail = "..." + text.substr(last);
    // at holds the head's prefix ends from empty up to the whole head, so the loop below starts
    // with the whole head.
    const std::vector<std::size_t> at = boundaries(text.substr(0, last));
    // The longest start that fits, found from the longest down.
    std::size_t k = at.size();
    std::string candidate;
    // Example: "abc\de" with '\' tries "abc...\de", "ab...\de", "a...\de", then "...\de". The loop
    // stops at k == 0, so the last candidate is kept even when it is still too wide.
    do {
        --k;
        candidate = text.substr(0, at[k]) + tail;
    } while (k > 0 && width(gc, candidate) > maxWidth);
    buffer.assign(candidate.c_str());
}

void elideMiddle(GC& gc, int maxWidth, toolkit::StringBuffer& buffer) {
    const std::string text = buffer.text();
    if (text.empty() || width(gc, text) <= maxWidth) return;
    buffer.assign(middleElided(text, [&](const std::string& s) { return width(gc, s) <= maxWidth; }).c_str());
}

void elideMiddleInRect(GC& gc, const Rectangle& r, toolkit::StringBuffer& buffer) {
    const int lineHeight = gc.fontMetrics().bottom;
    // The count of whole lines that fit the height; a font with no positive line height counts as
    // one line.
    const int lines = lineHeight > 0 ? r.height() / lineHeight : 1;
    // A rectangle of one line or less is the plain width case.
    if (lines <= 1) {
        elideMiddle(gc, r.width(), buffer);
        return;
    }
    const std::string text = buffer.text();
    // When the text already wraps into the available lines, it stays as it is.
    if (text.empty() || linesNeeded(gc, text, r.width()) <= lines) return;
    buffer.assign(
        middleElided(text, [&](const std::string& s) { return linesNeeded(gc, s, r.width()) <= lines; }).c_str());
}

}  // namespace framework
