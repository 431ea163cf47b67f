/*
 * Maps the byte run of one plane set's CFA section onto file positions and moves it through the
 * stream piece by piece. setup must come first: it copies the set's offset, length, encoding,
 * block length and stride from the header words and picks the strided or grouped layout. transfer
 * then asks nextChunk for each piece, seeks there and reads or writes it, advancing moved_ so the
 * next call resumes where the last one stopped.
 */
#include "SectionReader.h"

namespace rawdev {

Result SectionReader::setup(const std::uint32_t* headerWords, int planeSet, std::uint8_t mode) {
    if (!stream_ || !headerWords || (planeSet != 1 && planeSet != 2)) return kFailure;
    const SectionWords& w = kSectionWords[planeSet - 1];
    planeSet_ = planeSet;
    mode_ = mode;
    moved_ = 0;
    offset_ = headerWords[w.offset];
    length_ = headerWords[w.length];
    encoding_ = headerWords[w.encoding];
    blockLength_ = headerWords[w.blockLength];
    stride_ = headerWords[w.stride];
    // A block length of 0 makes the whole section one block.
    if (blockLength_ == 0) blockLength_ = length_;
    interleaved_ = 0;
    // A file too short to hold the blocks stride apart holds them in groups.
    if (mode == kSectionRead && stride_ != 0 && blockLength_ != 0 && offset_ < fileSize_) {
        const std::uint32_t room = (fileSize_ - offset_) / stride_;
        // Example: file size 1200, offset 0, stride 400, length 1200, block length 100: room is 3,
        // and 3 + 1 is less than the 12 blocks, so the blocks are taken as grouped.
        if (static_cast<std::uint64_t>(room) + 1 < length_ / blockLength_) interleaved_ = 1;
    }
    return kOk;
}

Result SectionReader::nextChunk(std::uint32_t* position, std::uint32_t* length) {
    const bool reading = mode_ == kSectionRead;
    if (reading && offset_ >= fileSize_) return kShortIo;
    if (blockLength_ == 0 || moved_ >= length_) {
        *position = 0;
        *length = 0;
        return kOk;
    }
    // Strided example: offset 1000, stride 300, block length 100, 250 bytes moved: block 2, 50
    // bytes in, so the piece starts at 1650 and holds the 50 bytes left in that block.
    const std::uint64_t block = moved_ / blockLength_;
    const std::uint64_t within = moved_ % blockLength_;
    std::uint64_t start;
    if (interleaved_) {
        const std::uint32_t perGroup = length_ / stride_;
        if (perGroup == 0) return kShortIo;
        // Grouped example: length 1200, stride 400, block length 100 give three blocks per group;
        // block 4 starts at 100 x 1 + 400 x 1 = 500, so blocks 0-2 sit at 0, 400, 800 and blocks
        // 3-5 at 100, 500, 900.
        start = offset_ + static_cast<std::uint64_t>(blockLength_) * (block / perGroup) +
                static_cast<std::uint64_t>(stride_) * (block % perGroup) + within;
    } else {
        start = offset_ + static_cast<std::uint64_t>(stride_) * block + within;
    }
    if (start > 0xFFFFFFFFu) return kShortIo;  // the stride carries the block past 4 GiB
    std::uint64_t n = blockLength_ - within;
    if (n > length_ - moved_) n = length_ - moved_;
    // A writing section is not held to the file size.
    if (reading && start + n > fileSize_) return kShortIo;
    *position = static_cast<std::uint32_t>(start);
    *length = static_cast<std::uint32_t>(n);
    return kOk;
}

Result SectionReader::transfer(void* buffer, std::int32_t* count) {
    if (!buffer || !count || *count < 0 || !stream_) return kFailure;
    const std::uint32_t wanted = static_cast<std::uint32_t>(*count);
    std::uint32_t done = 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (done < wanted) {
        std::uint32_t position, n;
        const Result r = nextChunk(&position, &n);
        if (r != kOk) return r;
        if (n == 0) return kFailure;  // the section ended before the count
        if (n > wanted - done) n = wanted - done;
        // The stream seeks with a signed 32-bit position and answers where it landed, so a
        // position above 2^31 - 1, or any other landing spot, counts as short.
        if (position > 0x7FFFFFFFu || stream_->seek(static_cast<std::int32_t>(position), kSeekStart) !=
                                          static_cast<std::int32_t>(position))
            return kShortIo;
        const std::int32_t got = mode_ == kSectionWrite ? stream_->writeExact(bytes + done, n)
                                                        : stream_->readExact(bytes + done, n);
        // A negative count from the stream is passed on as its error code.
        if (got < 0) return static_cast<Result>(got);
        if (static_cast<std::uint32_t>(got) != n) return kShortIo;
        done += n;
        moved_ += n;
    }
    *count = static_cast<std::int32_t>(done);
    return kOk;
}

}  // namespace rawdev
