// A counted character buffer used by value: the size in bytes including the
// terminating NUL (0 before the first set) and the characters (null while the
// size is 0).  The block is always exactly as large as the text; the text
// helpers of the framework replace it in place (a new block of the new size,
// the kept bytes copied over, the old block freed).  Used for the texts of
// list rows.
//
// Failed allocations throw kNoMemory and leave the buffer as it was.  Texts
// are of the ANSI code page (AnsiText.h).  One thread at a time.
#pragma once

#include <cstdarg>

#include "Rectangle.h"

namespace framework {
class GC;
}

namespace toolkit {

class StringBuffer {
public:
    StringBuffer() = default;
    explicit StringBuffer(const char* text) { assign(text); }
    // An exact copy (an unset buffer stays unset).
    StringBuffer(const StringBuffer& other);
    StringBuffer& operator=(const StringBuffer& other) { return assignBuffer(other); }
    ~StringBuffer();

    int size() const { return size_; }
    char* chars() { return chars_; }
    const char* chars() const { return chars_; }
    // The text, "" while there is none.
    const char* text() const { return chars_ ? chars_ : ""; }
    operator const char*() const { return text(); }
    int length() const;

    // Replaces the block by one of `size` bytes (none for 0) holding the first
    // bytes of the old one; the last byte is always a NUL.
    char* resize(int size);

    // The core writer: `n` bytes of `source` (NULs copied as they are) at
    // `at` (kept within 0 and the text's length), then a NUL; the block
    // becomes exactly at + n + 1 bytes.  A null source writes nothing.
    StringBuffer& put(const char* source, int n, int at);

    // The text becomes `text`; null is taken as "" here.
    StringBuffer& assign(const char* text);
    StringBuffer& operator=(const char* text) { return assign(text); }
    StringBuffer& assignN(const char* text, int n) { return put(text, n, 0); }
    // The other's text; an unset other gives the empty text.
    StringBuffer& assignBuffer(const StringBuffer& other);
    StringBuffer& append(const char* text);
    StringBuffer& operator+=(const char* text) { return append(text); }
    StringBuffer& appendN(const char* text, int n) { return put(text, n, size_ - 1); }
    // Nothing when the other is unset.
    StringBuffer& appendBuffer(const StringBuffer& other);
    StringBuffer& operator+=(const StringBuffer& other) { return appendBuffer(other); }

    // Item `index` of the string list `id`.
    StringBuffer& setListItem(int id, int index);
    StringBuffer& appendListItem(int id, int index);

    // printf-style appends; the text is printed whole, however long.
    StringBuffer& appendFormat(const char* format, ...);
    StringBuffer& appendFormatV(const char* format, va_list arguments);
    // The format is the text of string id `id` (TextLabel::loadString).
    StringBuffer& appendFormatId(int id, ...);

    // Parts of a path (TextLabel.h), with three differences: the file name of
    // null is "" in 2 bytes, the folder of null is "", and the folder of a
    // path without a backslash (or whose only one is its first character) is "".
    StringBuffer& setFileName(const char* path);
    StringBuffer& setDirectory(const char* path);
    StringBuffer& setBaseName(const char* path);
    // The same parts of another buffer's text; an unset one gives "".
    StringBuffer& setDirectoryOf(const StringBuffer& other);
    StringBuffer& setBaseNameOf(const StringBuffer& other);

    // Every single-byte `pattern` replaced by `replacement`.
    StringBuffer& replaceAll(char pattern, const char* replacement);

    // Cuts the text with "..." to the rectangle's width (the buffer keeps the
    // shortened text) and draws it into the rectangle.
    void drawFitted(framework::GC& gc, const framework::Rectangle& rect);

private:
    int size_ = 0;
    char* chars_ = nullptr;
};

}  // namespace toolkit
