// A byte buffer of fixed capacity as a codec stream.
//
// Life cycle: `reserve` (n) allocates the buffer (its capacity never grows),
// `load` fills it from a caller's block, reads and writes move the position,
// `release` or the destructor frees it.  Writes past the capacity give
// kNoMemory; reads past the size kBadArgument; a seek never fails, a place past
// the size is caught by the next read or write (a write there zeroes the gap
// behind the data).  One thread.
#pragma once

#include <cstdint>

#include "CodecStream.h"

namespace codec {

class MemoryCodecStream : public rawdev::MemoryStream {
public:
    // Frees any old buffer and allocates n bytes; position and size 0.
    // kNoMemory when the allocation fails (no buffer then).
    CodecStatus reserve(std::uint32_t n) { return allocate(n); }
    // Frees the buffer and forgets it.
    void release() { freeData(); }
    // Position and size become 0; the buffer stays.
    void empty() { reset(); }
    // Copies n bytes to the start of the buffer; size and position become n,
    // so that a following write appends.  kNoMemory (nothing copied) when n
    // exceeds the capacity.
    CodecStatus load(std::uint32_t n, const void* source) { return assign(n, source); }
    // copyOut (n, destination) copies the first n bytes whatever the position;
    // kBadArgument when n exceeds the size.
};

}  // namespace codec
