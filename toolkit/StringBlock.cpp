/*
 * Builds string blocks in one raw allocation: the object padded to pointer alignment, then the
 * entry table, then the characters. allocate sizes and places the block with its entries null. The
 * factories then copy the characters and set the entries, and deleteSelf frees the raw memory.
 * Every failure throws kCleanedUp.
 */
#include "StringBlock.h"

#include <cstring>
#include <new>

#include "Failure.h"

namespace toolkit {

namespace {

// Rounds the object size up to a multiple of pointer alignment: a size of 20 with alignment 8
// gives (20 + 7) / 8 * 8 = 24.
constexpr std::size_t kHeader = (sizeof(StringBlock) + alignof(char*) - 1) / alignof(char*) * alignof(char*);

// A null string takes no bytes; any other takes its length plus the NUL.
long long bytesOf(const char* text) { return text ? static_cast<long long>(std::strlen(text)) + 1 : 0; }

}  // namespace

StringBlock* StringBlock::allocate(int count, long long bytes) {
    if (count < 0 || bytes < 0) framework::fail(framework::kCleanedUp);
    const long long total = static_cast<long long>(kHeader) + static_cast<long long>(count) * sizeof(char*) + bytes;
    // The whole block must fit in 0x7FFFFFFF bytes.
    if (total > 0x7FFFFFFF) framework::fail(framework::kCleanedUp);
    void* memory = ::operator new(static_cast<std::size_t>(total), std::nothrow);
    if (!memory) framework::fail(framework::kCleanedUp);
    auto* base = static_cast<char*>(memory);
    auto** entries = reinterpret_cast<const char**>(base + kHeader);
    for (int i = 0; i < count; ++i) entries[i] = nullptr;
    char* characters = base + kHeader + static_cast<std::size_t>(count) * sizeof(char*);
    return new (memory) StringBlock(count, entries, characters);
}

// The block came from raw operator new, so it is destroyed in place and then handed back to
// operator delete.
void StringBlock::deleteSelf() {
    void* memory = this;
    this->~StringBlock();
    ::operator delete(memory);
}

StringBlock* StringBlock::create() { return allocate(0, 0); }

StringBlock* StringBlock::fromList(const char* characters, int n) {
    if (n < 0 || (n > 0 && !characters)) framework::fail(framework::kCleanedUp);
    long long bytes = 0;
    const char* p = characters;
    // Sums n consecutive strings: "ab", then "c", gives 3 + 2 = 5 bytes.
    for (int i = 0; i < n; ++i) {
        const long long b = bytesOf(p);
        bytes += b;
        p += b;
    }
    StringBlock* block = allocate(n, bytes);
    if (bytes > 0) std::memcpy(block->characters_, characters, static_cast<std::size_t>(bytes));
    char* q = block->characters_;
    for (int i = 0; i < n; ++i) {
        block->entries_[i] = q;
        q += std::strlen(q) + 1;
    }
    return block;
}

StringBlock* StringBlock::fromArray(int count, const char* const* strings) {
    if (count < 0 || (count > 0 && !strings)) framework::fail(framework::kCleanedUp);
    long long bytes = 0;
    for (int i = 0; i < count; ++i) bytes += bytesOf(strings[i]);
    StringBlock* block = allocate(count, bytes);
    char* q = block->characters_;
    for (int i = 0; i < count; ++i) {
        // A null string uses no bytes and its entry stays null.
        if (!strings[i]) continue;
        const std::size_t b = std::strlen(strings[i]) + 1;
        std::memcpy(q, strings[i], b);
        block->entries_[i] = q;
        q += b;
    }
    return block;
}

StringBlock* StringBlock::appended(const char* text) const {
    // The old characters end after the last non-null entry's NUL.
    long long oldBytes = 0;
    // Entries are packed in order, so the last non-null one ends the data: "ab" at 0 and "c" at 3
    // give 3 + 2 = 5.
    for (int i = 0; i < count_; ++i)
        if (entries_[i]) oldBytes = (entries_[i] - characters_) + bytesOf(entries_[i]);
    if (count_ == 0x7FFFFFFF) framework::fail(framework::kCleanedUp);
    StringBlock* block = allocate(count_ + 1, oldBytes + bytesOf(text));
    if (oldBytes > 0) std::memcpy(block->characters_, characters_, static_cast<std::size_t>(oldBytes));
    for (int i = 0; i < count_; ++i)
        if (entries_[i]) block->entries_[i] = block->characters_ + (entries_[i] - characters_);
    // A null text leaves the new last entry null.
    if (text) {
        char* q = block->characters_ + oldBytes;
        std::memcpy(q, text, static_cast<std::size_t>(bytesOf(text)));
        block->entries_[count_] = q;
    }
    return block;
}

}  // namespace toolkit
