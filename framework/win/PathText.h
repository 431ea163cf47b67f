// Scanning of multi-byte (ANSI code page) path texts.  Every scan steps over
// the second byte of a double-byte character, so a trail byte that happens to
// equal a backslash or a dot is never taken for one.
#pragma once

namespace framework {

// The last occurrence of the single-byte character c in text, or null.
const char* findLastChar(const char* text, char c);
char* findLastChar(char* text, char c);
// The next occurrence of c in text, or the terminating NUL.
const char* findCharOrEnd(const char* text, char c);
// 1 when the two texts are equal ignoring case: single-byte characters match
// case-insensitively, double-byte characters must match both bytes exactly.
int samePathName(const char* a, const char* b);

}  // namespace framework
