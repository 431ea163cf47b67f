/*
 * Every writer funnels into put, which clamps the position and copies a source that lies in the
 * buffer's own block. It then resizes the block to exactly the new length plus the NUL and writes
 * the bytes. resize allocates first and frees the old block only after copying, so a throw leaves
 * the buffer as it was. The path helpers let pathShape classify a path and keep the matching part.
 * The format helpers print the text whole into a std::string and append it.
 */
#include "StringBuffer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "AnsiText.h"
#include "Failure.h"
#include "GC.h"
#include "TextFitting.h"
#include "TextLabel.h"

namespace toolkit {

namespace {

// A copy of `n` bytes when they lie inside [block, block + size): the writers
// free the block before they are done with the source.
bool overlaps(const char* source, const char* block, int size) {
    return source && block && source >= block && source < block + size;
}

}  // namespace

StringBuffer::StringBuffer(const StringBuffer& other) {
    // Copies size_ - 1 bytes, embedded NULs included; an unset other leaves this unset.
    if (other.size_ > 0) put(other.chars_, other.size_ - 1, 0);
}

StringBuffer::~StringBuffer() { delete[] chars_; }

// Stops at the first NUL, so it can be shorter than size_ - 1.
int StringBuffer::length() const { return chars_ ? static_cast<int>(std::strlen(chars_)) : 0; }

char* StringBuffer::resize(int size) {
    char* block = nullptr;
    if (size > 0) {
        block = framework::throwIfNull(new (std::nothrow) char[static_cast<std::size_t>(size)]());
        // Keeps the smaller of the two sizes: shrinking from 10 to 4 copies 4 bytes, and then byte
        // 3 becomes the NUL.
        const int keep = size_ < size ? size_ : size;
        if (keep > 0) std::memcpy(block, chars_, static_cast<std::size_t>(keep));
        block[size - 1] = 0;
    }
    delete[] chars_;
    chars_ = block;
    size_ = size;
    return chars_;
}

StringBuffer& StringBuffer::put(const char* source, int n, int at) {
    // A null source or a negative n still writes the NUL at `at`, so the text is cut there.
    if (!source || n < 0) n = 0;
    const int textLength = size_ > 0 ? size_ - 1 : 0;
    if (at < 0) at = 0;
    if (at > textLength) at = textLength;
    std::string copy;
    // Writing to its own text would copy from a freed block after resize, so the bytes are copied
    // first.
    if (n > 0 && overlaps(source, chars_, size_)) {
        copy.assign(source, static_cast<std::size_t>(n));
        source = copy.data();
    }
    const long long wanted = static_cast<long long>(at) + n + 1;
    if (wanted > 0x7FFFFFFF) framework::fail(framework::kNoMemory);
    // Example: "hello" (size 6) with put("XY", 2, 2) resizes to 5, keeping "hell", and then writes
    // "heXY".
    if (wanted != size_) resize(static_cast<int>(wanted));
    if (n > 0) std::memcpy(chars_ + at, source, static_cast<std::size_t>(n));
    chars_[at + n] = 0;
    return *this;
}

StringBuffer& StringBuffer::assign(const char* text) {
    return put(text, text ? static_cast<int>(std::strlen(text)) : 0, 0);
}

StringBuffer& StringBuffer::assignBuffer(const StringBuffer& other) {
    if (&other == this) return *this;
    return assign(other.size_ > 0 ? other.text() : "");
}

StringBuffer& StringBuffer::append(const char* text) {
    // While unset, size_ - 1 is -1, which put clamps to 0.
    return put(text, text ? static_cast<int>(std::strlen(text)) : 0, size_ - 1);
}

StringBuffer& StringBuffer::appendBuffer(const StringBuffer& other) {
    if (other.size_ <= 0) return *this;
    return append(other.text());
}

StringBuffer& StringBuffer::setListItem(int id, int index) {
    char item[272] = {};
    framework::loadStringListItem(id, index, item, sizeof item);
    return assign(item);
}

StringBuffer& StringBuffer::appendListItem(int id, int index) {
    char item[272] = {};
    framework::loadStringListItem(id, index, item, sizeof item);
    return append(item);
}

StringBuffer& StringBuffer::appendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // va_end runs on both paths, and the exception goes on unchanged.
    try {
        appendFormatV(format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
    return *this;
}

StringBuffer& StringBuffer::appendFormatV(const char* format, va_list arguments) {
    if (!format) return *this;
    const std::string printed = formatText(format, arguments);
    return put(printed.data(), static_cast<int>(printed.size()), size_ - 1);
}

StringBuffer& StringBuffer::appendFormatId(int id, ...) {
    char format[272] = {};
    TextLabel::loadStringInto(id, format, sizeof format);
    va_list arguments;
    va_start(arguments, id);
    try {
        appendFormatV(format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
    return *this;
}

StringBuffer& StringBuffer::setFileName(const char* path) {
    int cut = 0;
    switch (pathShape(path, &cut)) {
    case PathShape::null:
        // The empty text in two bytes.
        resize(2);
        chars_[0] = 0;
        return *this;
    case PathShape::empty:
        return assign("");
    case PathShape::endsAtCut:
    case PathShape::noFolder:
        return assign(path);
    case PathShape::split:
        break;
    }
    return assign(path + cut);
}

StringBuffer& StringBuffer::setDirectory(const char* path) {
    int cut = 0;
    switch (pathShape(path, &cut)) {
    case PathShape::null:
    case PathShape::empty:
    case PathShape::noFolder:
        return assign("");
    case PathShape::endsAtCut:
        return assign(path);
    case PathShape::split:
        break;
    }
    return put(path, cut, 0);
}

StringBuffer& StringBuffer::setBaseName(const char* path) {
    setFileName(path);
    const int n = size_ > 0 ? static_cast<int>(std::strlen(chars_)) : 0;
    if (n == 0) return *this;
    const int dot = extensionCut(chars_, n);
    // Cuts the name at the dot; the source is this buffer's own block, so put copies it first.
    if (dot >= 0) put(chars_, dot, 0);
    return *this;
}

StringBuffer& StringBuffer::setDirectoryOf(const StringBuffer& other) {
    // The text is copied out first, so this also works when other is this buffer.
    const std::string path = other.text();
    return setDirectory(path.c_str());
}

StringBuffer& StringBuffer::setBaseNameOf(const StringBuffer& other) {
    const std::string path = other.text();
    return setBaseName(path.c_str());
}

StringBuffer& StringBuffer::replaceAll(char pattern, const char* replacement) {
    if (size_ <= 0) return *this;
    const std::string replaced = replaceAnsi(chars_, pattern, replacement);
    return assign(replaced.c_str());
}

void StringBuffer::drawFitted(framework::GC& gc, const framework::Rectangle& rect) {
    if (size_ <= 0) return;
    // The buffer keeps the shortened text that is drawn next.
    framework::truncateToWidth(gc, rect.right - rect.left, *this, "...");
    gc.drawTextInRect(rect, text(), length());
}

}  // namespace toolkit
