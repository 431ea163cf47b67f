// Strings of the resources and texts fitted to a pixel width.
//
// Texts are of the ANSI code page: double-byte characters are counted, kept
// and cut whole.  Widths are measured with the graphics context's text extent.
// The fitting functions change a StringBuffer in place and leave it alone when
// the text already fits.  User-interface thread (they measure with a context).
#pragma once

#include <cstdint>

#include "GC.h"
#include "Rectangle.h"
#include "StringBuffer.h"

namespace framework {

// language[0] << 24 | language[1] << 16 | country[0] << 8 | country[1]; 0
// without a language, the country half 0 without a country.
std::uint32_t localeCode(const char* language, const char* country);

// A string resource whose last character separates its items ("a|b|"):
// application string `id`, or the resource string `id` when that is empty.
// Every separator becomes a NUL; answers the number of items (0 when missing).
int loadStringList(int id, char* buffer, int size);
// Item `index` of such a list (at most size - 1 characters); empty for an
// index outside the list.
void loadStringListItem(int id, int index, char* buffer, int size);

// 2 for a lead byte followed by a second byte, else 1.
int charLength(const char* p);
// How many bytes of the first `length` (all when not positive) fit into
// `width` pixels, whole characters only.
int fitChars(GC& gc, const char* text, int length, int width);

// Cuts the text so that it and `suffix` fit, and appends the suffix; a suffix
// wider than `width` alone is dropped.  Throws kNoMemory.
void truncateToWidth(GC& gc, int width, toolkit::StringBuffer& text, const char* suffix);
// Keeps the text from its last `separator` (one after the first byte) behind
// "...", and as much of the start as fits before it.
void elideBeforeLastSeparator(GC& gc, int width, toolkit::StringBuffer& text, char separator);
// The first 10 characters, "......" and the longest tail that lets the whole fit.
void elideMiddle(GC& gc, int width, toolkit::StringBuffer& text);
// The same in a rectangle: the tail may run over as many lines as the
// rectangle's height holds in the context's font (wrapped at any character).
void elideMiddleInRect(GC& gc, const Rectangle& r, toolkit::StringBuffer& text);

}  // namespace framework
