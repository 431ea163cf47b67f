/*
 * Keeps a growable, NUL-ended character block and its size, and caches a pixel extent that every
 * change marks stale. The assign method is the core: most setters (plain, appended, formatted,
 * loaded by string id, path parts) end in it. The setExactly method swaps in an exact-size block
 * for texts cut from the label's own characters. The extent and measure methods fill the cache
 * lazily from a graphics context. The drawing methods read the same block either as several
 * NUL-separated lines or as one line fitted to a width.
 */
#include "TextLabel.h"

#include <cstring>
#include <new>
#include <string>

#include "AnsiText.h"
#include "Failure.h"
#include "GC.h"
#include "Loader.h"
#include "StringBuffer.h"
#include "TextFitting.h"

namespace toolkit {

namespace {

// Capacity of the block a null text leaves; assign reuses a block already of this capacity instead
// of reallocating.
constexpr int kEmptyBlock = 4;

// The needed size rounded up to the next multiple of 16.
long long roundedCapacity(long long size) { return (size + 15) / 16 * 16; }

}  // namespace

TextLabel::~TextLabel() { delete[] chars_; }

// Appending starts at the old NUL, so the new text overwrites it. Example: "ab" (size 3, capacity
// 16) plus "cd" gives at 2, newSize 5, no new block, "abcd" with size 5.
TextLabel& TextLabel::assign(const char* text, bool append, int n) {
    if (!text) {
        // The label ends up with a 4-byte zeroed block, even after holding a long text.
        if (capacity_ != kEmptyBlock) {
            char* block = framework::throwIfNull(new (std::nothrow) char[kEmptyBlock]());
            delete[] chars_;
            chars_ = block;
            capacity_ = kEmptyBlock;
        }
        chars_[0] = 0;
        size_ = 1;
        extentStale_ = true;
        return *this;
    }
    // A non-positive count takes the whole C string, so setLines must reject length 0 itself.
    if (n <= 0) n = static_cast<int>(std::strlen(text));
    const int at = append && size_ > 0 ? size_ - 1 : 0;
    const long long newSize = static_cast<long long>(at) + n + 1;
    // Capacities are ints; a rounded size beyond the int range fails with kNoMemory before any
    // allocation.
    if (roundedCapacity(newSize) > 0x7FFFFFFF) framework::fail(framework::kNoMemory);
    // The text may lie inside this label's own block.
    std::string copy;
    // The block may be freed below, and the copy at 59 must read intact source bytes, so text from
    // inside it is copied out first.
    if (chars_ && text >= chars_ && text < chars_ + capacity_) {
        copy.assign(text, static_cast<std::size_t>(n));
        text = copy.data();
    }
    if (newSize > capacity_) {
        const int capacity = static_cast<int>(roundedCapacity(newSize));
        // The new block is zero-filled and the old contents copied, so an appended text keeps the
        // prefix before `at`.
        char* block = framework::throwIfNull(new (std::nothrow) char[static_cast<std::size_t>(capacity)]());
        if (chars_) std::memcpy(block, chars_, static_cast<std::size_t>(capacity_ < capacity ? capacity_ : capacity));
        delete[] chars_;
        chars_ = block;
        capacity_ = capacity;
    }
    std::memcpy(chars_ + at, text, static_cast<std::size_t>(n));
    // The NUL is always written at newSize - 1, also when n bytes contain embedded NULs
    // (setLines).
    chars_[newSize - 1] = 0;
    size_ = static_cast<int>(newSize);
    extentStale_ = true;
    return *this;
}

// The block is exactly n + 1 bytes, not rounded. The copy happens before the old block is deleted,
// so `text` may point into chars_ (setBaseName, drawFitted pass it that way).
void TextLabel::setExactly(const char* text, int n) {
    char* block = framework::throwIfNull(new (std::nothrow) char[static_cast<std::size_t>(n) + 1]);
    std::memcpy(block, text, static_cast<std::size_t>(n));
    block[n] = 0;
    delete[] chars_;
    chars_ = block;
    capacity_ = n + 1;
    size_ = n + 1;
    extentStale_ = true;
}

TextLabel& TextLabel::assignLabel(const TextLabel& other) {
    if (&other == this) return *this;
    return setText(other.text());
}

TextLabel& TextLabel::appendLabel(const TextLabel& other) { return appendText(other.text()); }

// Embedded NULs are kept because the count goes to assign; size_ becomes length + 1.
TextLabel& TextLabel::setLines(const char* bytes, std::size_t length) {
    if (length == 0 || !bytes) return setText("");
    // Keeps the int cast below positive.
    if (length > 0x7FFFFFF0u) framework::fail(framework::kNoMemory);
    return assign(bytes, false, static_cast<int>(length));
}

void TextLabel::loadStringInto(int id, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // Zeroing first makes every early return, and a failed lookup, leave "".
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (id == 0) return;
    framework::Loader* loader = framework::Loader::current();
    if (!loader) return;
    loader->loadString(id, buffer, size);
    // An empty first byte after the first lookup means no text was found there, so the second
    // source is tried.
    if (!buffer[0]) loader->loadResourceString(id, buffer, size);
}

TextLabel& TextLabel::loadString(int id) {
    char buffer[kStringBuffer];
    loadStringInto(id, buffer, sizeof buffer);
    return setText(buffer);
}

// va_end must pair with va_start, so the exception path ends the list before rethrowing.
TextLabel& TextLabel::format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    try {
        formatV(format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
    return *this;
}

TextLabel& TextLabel::formatV(const char* format, va_list arguments) {
    // A null format yields an empty label rather than a null one.
    const std::string printed = format ? formatText(format, arguments) : std::string();
    return assign(printed.c_str(), false, 0);
}

// An id with no text gives an empty format, so the label becomes "".
TextLabel& TextLabel::formatId(int id, ...) {
    char format[kStringBuffer];
    loadStringInto(id, format, sizeof format);
    va_list arguments;
    va_start(arguments, id);
    try {
        formatV(format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
    return *this;
}

TextLabel& TextLabel::setFileName(const char* path) {
    int cut = 0;
    switch (pathShape(path, &cut)) {
    case PathShape::null:
    case PathShape::empty:
        return setText("");
    case PathShape::endsAtCut:
    case PathShape::noFolder:
        return setText(path);
    case PathShape::split:
        break;
    }
    // The split cut keeps the backslash in the file part, which is why joining folder and file
    // needs no separator.
    return setText(path + cut);
}

TextLabel& TextLabel::setDirectory(const char* path) {
    int cut = 0;
    switch (pathShape(path, &cut)) {
    case PathShape::null:
    case PathShape::noFolder:
        return setText("\\");
    case PathShape::empty:
        return setText("");
    case PathShape::endsAtCut:
        return setText(path);
    case PathShape::split:
        break;
    }
    // The first `cut` bytes, the folder without its trailing backslash.
    return assign(path, false, cut);
}

TextLabel& TextLabel::setBaseName(const char* path) {
    setFileName(path);
    // strlen covers the first line only, so extensionCut sees only the file name.
    const int n = size_ > 0 ? static_cast<int>(std::strlen(chars_)) : 0;
    if (n == 0) return *this;
    const int dot = extensionCut(chars_, n);
    if (dot >= 0) setExactly(chars_, dot);
    return *this;
}

TextLabel& TextLabel::setDirectoryOf(const TextLabel& other) {
    // The path is read from a copy, so it stays independent of this label's block when `other` is
    // this label.
    const std::string path = other.text();
    return setDirectory(path.c_str());
}

TextLabel& TextLabel::setBaseNameOf(const TextLabel& other) {
    const std::string path = other.text();
    return setBaseName(path.c_str());
}

TextLabel& TextLabel::replaceAll(char pattern, const char* replacement) {
    // An unset label stays unset.
    if (size_ <= 0) return *this;
    const std::string replaced = replaceAnsi(chars_, pattern, replacement);
    return setText(replaced.c_str());
}

framework::Point TextLabel::extent(framework::GC* gc) {
    // Only a text change sets extentStale_, so repeated calls with another context reuse the first
    // measurement.
    if (extentStale_) {
        measure(gc);
        extentStale_ = false;
    }
    return extent_;
}

void TextLabel::drawLines(framework::GC& gc, int left, int top, int right) const {
    const int lineHeight = gc.fontMetrics().bottom;
    const char* line = text();
    const char* end = line + storedLength();
    // An empty line stops the loop as the end of the block does. Example: "ab\0cd" (stored length
    // 5) draws "ab", then "cd" up to `end`, then stops at 6.
    for (int y = top; line < end && *line; y += lineHeight) {
        const void* nul = std::memchr(line, 0, static_cast<std::size_t>(end - line));
        const int length = static_cast<int>((nul ? static_cast<const char*>(nul) : end) - line);
        gc.drawTextInRect(framework::Rectangle(left, y, right, y + lineHeight), line, length);
        line += length + 1;
    }
}

framework::Point TextLabel::measure(framework::GC* gc) {
    // The cache and its stale flag stay untouched here.
    if (size_ <= 0) return framework::Point::zero;
    framework::Point size;
    if (gc) {
        // Measures up to the first NUL only.
        size = gc->textExtent(text(), static_cast<int>(std::strlen(text())));
        if (size.x < 1) size.x = 1;
        // Some systems measure no height for no characters: the font's.
        if (size.y == 0) size.y = gc->fontMetrics().bottom;
    }
    extent_ = size;
    extentStale_ = false;
    return size;
}

void TextLabel::drawFitted(framework::GC& gc, const framework::Rectangle& rect) {
    if (size_ <= 0) return;
    StringBuffer fitted(text());
    // Both size and content are compared, because a cut and the added "..." can keep the same
    // size.
    const int before = fitted.size();
    framework::truncateToWidth(gc, rect.right - rect.left, fitted, "...");
    if (fitted.size() != before || std::strcmp(fitted.text(), text()) != 0)
        setExactly(fitted.text(), fitted.length());
    gc.drawTextInRect(rect, text(), static_cast<int>(std::strlen(text())));
}

}  // namespace toolkit
