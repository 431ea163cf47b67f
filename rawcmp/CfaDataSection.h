// One CFA data section of a raw file, read from the source or written to the
// output as one run of bytes whatever its block layout (the development
// library's SectionReader does the mapping).  A written section's length can
// be set afterwards to what was actually written.
#pragma once

#include <cstdint>

#include "IoStream.h"
#include "Result.h"
#include "SectionReader.h"

namespace qvrcmp {

using rawdev::Result;

class CfaDataSection {
public:
    // `fileSize` bounds a section read from the stream (0 for a written one).
    CfaDataSection(rawdev::IoStream* stream, std::uint32_t fileSize)
        : section_(stream, fileSize), fileSize_(fileSize) {}

    // Takes part 1's or 2's words (offset, length, compressed flag, chunk,
    // step) from the 21 header words in host order; mode kSectionRead or
    // kSectionWrite.  -1 for another part; -15 for a section to read that
    // holds more bytes than the file has from its offset on (only blocks that
    // overlap could yield them, by reading the same bytes again).
    Result init(const std::uint32_t* headerWords, int part, std::uint8_t mode);
    // Moves `*count` bytes at the current logical position; -1 when the section
    // has no room left for them.
    Result transfer(void* buffer, std::int32_t* count) { return section_.transfer(buffer, count); }

    std::uint32_t length() const { return length_; }
    void setLength(std::uint32_t length) { length_ = length; }
    std::uint32_t moved() const { return section_.moved(); }

private:
    rawdev::SectionReader section_;
    std::uint32_t fileSize_;
    std::uint32_t length_ = 0;
};

}  // namespace qvrcmp
