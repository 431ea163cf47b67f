// Walking an ANSI text by whole characters.  Texts are of an 8-bit code page
// that may be double-byte: a lead byte takes the next byte with it (a lead
// byte just before the NUL ends the text), so a trail byte that happens to
// equal "\" or "." is never taken for one.  Only single-byte characters are
// compared.
//
// The code page is the system's ANSI code page unless a test sets another
// one for the process (setAnsiCodePage) before it makes the values it
// scans; any thread may scan.
#pragma once

#include <cstdarg>
#include <string>

namespace toolkit {

// The system's ANSI code page (CP_ACP).
constexpr unsigned kSystemCodePage = 0;

// The code page every scan of the toolkit uses.
unsigned ansiCodePage();
// Replaces it (kSystemCodePage again for the system's); answers the old one.
unsigned setAnsiCodePage(unsigned codePage);

// 2 when `p` starts a double-byte character (its second byte not a NUL), else 1.
int ansiCharLength(const char* p, unsigned codePage);
inline int ansiCharLength(const char* p) { return ansiCharLength(p, ansiCodePage()); }

// The offset of the last single-byte `c` in the first `length` bytes of `text`
// (to its NUL when `length` is negative), or -1 when there is none.
int findLastAnsi(const char* text, char c, int length, unsigned codePage);
inline int findLastAnsi(const char* text, char c, int length = -1) {
    return findLastAnsi(text, c, length, ansiCodePage());
}

}  // namespace toolkit

namespace toolkit {

// How a path splits at its last backslash, as the folder and file parts of
// the text values take it (B the last single-byte backslash, the first byte
// when there is none; Z the start of the last character).
enum class PathShape {
    null,         // no path
    empty,        // ""
    endsAtCut,    // Z is B: the path ends with its last backslash, or is one character
    noFolder,     // no backslash, or the only one is the first character
    split,        // a folder part before B, a file part from B on
};
// The shape of `path`; `cut` receives B for a split path (else 0).
PathShape pathShape(const char* path, int* cut);
// The offset of the last single-byte "." of a file part that is worth cutting
// at: -1 when there is none or it is the text's last byte.
int extensionCut(const char* text, int length);

}  // namespace toolkit

namespace toolkit {

// `text` with every single-byte `pattern` replaced by `replacement` (null: none).
std::string replaceAnsi(const char* text, char pattern, const char* replacement);
// The whole printf-style text, however long (C99 rules).  Throws kNoMemory.
std::string formatText(const char* format, va_list arguments);

}  // namespace toolkit
