// Reads (or writes) the CFA data section of one plane set as one run of
// bytes, whatever the block layout in the file: contiguous, strided blocks
// (block k at offset + stride x k) or interleaved groups of blocks.
#pragma once

#include <cstdint>

#include "IoStream.h"
#include "Result.h"

namespace rawdev {

// Header words (index into the 21 words from byte 64) of each plane set's section.
struct SectionWords {
    unsigned offset, length, encoding, blockLength, stride;
};
constexpr SectionWords kSectionWords[2] = {{9, 10, 11, 12, 13}, {16, 17, 18, 19, 20}};

enum SectionMode : std::uint8_t { kSectionRead = 1, kSectionWrite = 2 };

class SectionReader {
public:
    // `fileSize` bounds every piece of a reading section.
    SectionReader(IoStream* stream, std::uint32_t fileSize) : stream_(stream), fileSize_(fileSize) {}

    // Takes the plane set's five words from the header's 21 words.
    Result setup(const std::uint32_t* headerWords, int planeSet, std::uint8_t mode);
    // Moves `*count` bytes, piece by piece; `*count` becomes the bytes moved.
    Result transfer(void* buffer, std::int32_t* count);
    // The next piece: file position and length.  kShortIo when it lies outside the
    // file.
    Result nextChunk(std::uint32_t* position, std::uint32_t* length);

    std::uint32_t offset() const { return offset_; }
    std::uint32_t length() const { return length_; }
    std::uint32_t encoding() const { return encoding_; }
    std::uint32_t blockLength() const { return blockLength_; }
    std::uint32_t stride() const { return stride_; }
    std::uint32_t moved() const { return moved_; }
    bool interleaved() const { return interleaved_ != 0; }

private:
    IoStream* stream_;
    std::uint32_t fileSize_;
    int planeSet_ = 0;
    std::uint8_t mode_ = 0;
    std::uint32_t moved_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t length_ = 0;
    std::uint32_t encoding_ = 0;
    std::uint32_t blockLength_ = 0;
    std::uint32_t stride_ = 0;
    std::uint8_t interleaved_ = 0;
};

}  // namespace rawdev
