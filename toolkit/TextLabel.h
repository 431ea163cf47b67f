// A text held by value inside its owner (a control, a view, a local): the
// captions, messages and file paths a user reads.  It keeps its characters in
// a block whose capacity grows in steps of 16 bytes, the size of its text
// (length plus the NUL; 0 while it has never been set), and the pixel extent
// measured last, measured again only after the text changed.  A text may hold
// several lines one after another, each ended by a NUL (setLines).
//
// Texts are of the ANSI code page (AnsiText.h): the path parts step over
// double-byte characters.  Failed allocations throw kNoMemory.  One thread at
// a time; the worker threads use labels of their own.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "Point.h"
#include "Rectangle.h"

namespace framework {
class GC;
}

namespace toolkit {

class TextLabel {
public:
    // The size of the buffers through which string ids and formats go.
    static constexpr int kStringBuffer = 272;

    TextLabel() = default;
    explicit TextLabel(int stringId) { setStringId(stringId); }
    explicit TextLabel(const char* text) { setText(text); }
    TextLabel(const TextLabel&) = delete;
    TextLabel& operator=(const TextLabel&) = delete;
    ~TextLabel();

    // The core setter.  A null text empties the label into a 4-byte block;
    // otherwise exactly `n` characters (0: the whole text) are set, or
    // appended after the current text.
    TextLabel& assign(const char* text, bool append, int n);
    TextLabel& setText(const char* text) { return assign(text, false, 0); }
    TextLabel& operator=(const char* text) { return assign(text, false, 0); }
    TextLabel& append(const char* text, int n) { return assign(text, true, n); }
    TextLabel& appendText(const char* text) { return assign(text, true, 0); }
    TextLabel& assignLabel(const TextLabel& other);
    TextLabel& appendLabel(const TextLabel& other);
    // Lines one after another, each ended by a NUL: `length` bytes of `bytes`.
    TextLabel& setLines(const char* bytes, std::size_t length);

    // The text of program string `id`: entry id + 1000 of the string table,
    // else entry id itself, else ""; id 0 gives "".
    TextLabel& setStringId(int id) { return loadString(id); }
    TextLabel& loadString(int id);
    TextLabel& loadString(int id, int /*unused*/) { return loadString(id); }
    // That text into a caller's buffer ("" when there is none).
    static void loadStringInto(int id, char* buffer, int size);

    // printf-style texts, printed whole however long.
    TextLabel& format(const char* format, ...);
    TextLabel& formatV(const char* format, va_list arguments);
    // The format is the text of string id `id`.
    TextLabel& formatId(int id, ...);

    // Parts of a path at its last backslash B (whole characters only):
    //   path                    file name          folder
    //   null                    ""                 "\"
    //   ""                      ""                 ""
    //   ends with B, or 1 char  whole path         whole path
    //   no B, or B first        whole path         "\"
    //   C:\Dir\A.QVR            \A.QVR             C:\Dir
    // The base name is the file name cut before its last "." (kept when
    // there is none or it ends the text): \A.B.QVR gives \A.B.  Joining a
    // folder and a file part needs no separator.
    TextLabel& setFileName(const char* path);
    TextLabel& setDirectory(const char* path);
    TextLabel& setBaseName(const char* path);
    // The same parts of another label's text; an unset label gives "".
    TextLabel& setDirectoryOf(const TextLabel& other);
    TextLabel& setBaseNameOf(const TextLabel& other);

    // Every single-byte `pattern` replaced by `replacement`.
    TextLabel& replaceAll(char pattern, const char* replacement);

    // The characters; "" while the label is unset.  Lines follow the first
    // line's NUL.
    const char* text() const { return chars_ ? chars_ : ""; }
    operator const char*() const { return text(); }
    // The text's length plus one; 0 while the label has never been set.
    int size() const { return size_; }
    int capacity() const { return capacity_; }
    // The bytes of all lines without the last NUL.
    std::size_t storedLength() const { return size_ > 0 ? static_cast<std::size_t>(size_ - 1) : 0; }
    bool empty() const { return size_ <= 1 || chars_[0] == 0; }

    // The cached extent, measured again when the text changed.
    framework::Point extent(framework::GC* gc);
    // The zero point for an unset label (the cache kept); otherwise the
    // extent of the first line, width at least 1, (0, 0) without a context.
    framework::Point measure(framework::GC* gc);

    // Cuts the text with "..." to the rectangle's width (the label keeps the
    // shortened text; "..." is left out when it alone is too wide) and draws
    // it into the rectangle.  Nothing for an unset label.
    void drawFitted(framework::GC& gc, const framework::Rectangle& rect);
    // Draws each line, one font height (the context's font) below the last,
    // from (left, top), clipped at `right`.
    void drawLines(framework::GC& gc, int left, int top, int right) const;

private:
    // The block becomes exactly `n` bytes of `text` and a NUL.
    void setExactly(const char* text, int n);

    int capacity_ = 0;
    char* chars_ = nullptr;
    int size_ = 0;
    bool extentStale_ = false;
    framework::Point extent_;
};

}  // namespace toolkit
