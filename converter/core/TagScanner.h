// A small scanner for tag-shaped texts: it walks a text for '<' followed by
// one of its tag names and hands each match to the derived class's reader.
// It knows nothing of XML beyond that; the reader decides what a tag means and
// where the walk goes on.
//
// Life cycle: the derived class names its tags at construction and sets the
// text before each `scan`.  One thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace converter {

class TagScanner {
public:
    // What a reader answers when the text cannot be read on: the walk stops and
    // `scan` answers false.
    static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

    virtual ~TagScanner() = default;

    const std::string& text() const { return text_; }

protected:
    explicit TagScanner(std::vector<std::string> tagNames) : tagNames_(std::move(tagNames)) {}

    // For every '<' of the text, the first tag name (in list order) spelled
    // right after it goes to `readTag` with its index and the position just
    // after the name; the walk continues where the reader says.  A name that
    // would run past the end of the text never matches.  False when a reader
    // failed.
    bool scan();

    // Reads one tag; answers the position where the walk continues (at most
    // the text's size; a smaller position than `position` is taken as
    // `position`), or kFailed.
    virtual std::size_t readTag(int tag, std::size_t position) = 0;

    std::string text_;

private:
    std::vector<std::string> tagNames_;
};

}  // namespace converter
