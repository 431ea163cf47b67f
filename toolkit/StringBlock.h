// An immutable counted block of strings, made in one allocation: the entry
// count, a table of entry pointers and the characters of the strings one
// after another, each with its NUL.  An entry points into the block's own
// characters or is null.  Adding a string makes a new block; a block never
// changes once made, so any thread may read its entries (the count, like
// every object count, belongs to one thread).
//
// The factories answer a fresh block (count 0, Object.h): the caller puts it
// into a holder.  They throw kCleanedUp (0) when the block cannot be made.
#pragma once

#include "Object.h"
#include "Ref.h"

namespace toolkit {

class StringBlock final : public framework::RefObject {
public:
    // A block without entries.
    static StringBlock* create();
    // The `n` NUL-terminated strings that follow each other from `characters`.
    static StringBlock* fromList(const char* characters, int n);
    // Copies of `count` strings; a null one stays null.
    static StringBlock* fromArray(int count, const char* const* strings);
    // A new block: this block's entries, then `text` (which may be null).
    StringBlock* appended(const char* text) const;

    int count() const { return count_; }
    // Entry `index`, null for a null entry or an index outside the block.
    const char* at(int index) const { return index >= 0 && index < count_ ? entries_[index] : nullptr; }

    void deleteSelf() override;

private:
    StringBlock(int count, const char** entries, char* characters)
        : count_(count), entries_(entries), characters_(characters) {}
    ~StringBlock() override = default;
    // A block for `count` entries and `bytes` characters, entries null.
    static StringBlock* allocate(int count, long long bytes);

    int count_;
    const char** entries_;
    char* characters_;
};

using StringBlockRef = framework::Ref<StringBlock>;

}  // namespace toolkit
