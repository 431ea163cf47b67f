/*
 * Fixes a TIFF structure's byte order once, through readHeader on an existing stream or
 * writeHeader on a new one. Every later word read or write goes through readWords or writeWords,
 * which refuse to run until that order is set. They reverse each 2- or 4-byte value when the file
 * order differs from the host's. Reads swap in the caller's buffer after the raw bytes arrive,
 * while writes swap copies in a stack block. setFirstIfdOffset patches the header in place, and
 * appendZeros adds zero-filled space at an even offset at the stream's end.
 */
#include "TiffStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rawdev {

namespace {

// readHeader refuses a first directory that claims more entries than this and reports the stream
// as not a TIFF.
constexpr std::uint32_t kMaxDirectoryEntries = 2048;

// Reverses the bytes of each of count consecutive values of width bytes; with width 4 the bytes 01
// 02 03 04 become 04 03 02 01.
void swapInPlace(unsigned char* p, std::uint32_t count, unsigned width) {
    for (std::uint32_t i = 0; i < count; ++i, p += width) std::reverse(p, p + width);
}

}  // namespace

TiffStream::TiffStream(FormatStream* stream) : stream_(stream), hostOrder_(hostByteOrder()) {}

Status TiffStream::readHeader() {
    if (fileOrder_ != 0) return kStatusBadState;
    const std::uint64_t size = stream_->size();
    if (size < 8) return kStatusNotTiff;
    Status s = stream_->seek(0);
    if (s != kStatusOk) return s;
    unsigned char mark[2];
    if ((s = stream_->read(2, mark)) != kStatusOk) return s;
    // Both accepted marks are two equal bytes, so composing them big-endian gives the same word on
    // any host.
    const std::uint16_t order = std::uint16_t(mark[0] << 8 | mark[1]);
    if (order != kOrderIntel && order != kOrderMotorola) return kStatusNotTiff;
    // The order is set before the next reads because readShorts and readLongs refuse to run
    // without it, and they then swap the magic number and offset as the file needs.
    fileOrder_ = order;
    std::uint16_t magic;
    std::uint32_t offset;
    if ((s = readShorts(1, &magic)) != kStatusOk) return s;
    if ((s = readLongs(1, &offset)) != kStatusOk) return s;
    if (magic != 42) return kStatusNotTiff;
    firstIfdOffset_ = offset;
    // The offset must lie past the 8-byte header and leave room for the 2-byte entry count.
    if (offset < 8 || std::uint64_t(offset) + 2 > size) return kStatusNotTiff;
    if ((s = stream_->seek(offset)) != kStatusOk) return s;
    std::uint16_t entries;
    if ((s = readShorts(1, &entries)) != kStatusOk) return s;
    if (entries > kMaxDirectoryEntries) return kStatusNotTiff;
    // A directory takes 2 bytes of count, 12 per entry and 4 for the next-directory offset; at
    // offset 8 with 10 entries the stream needs at least 8 + 120 + 6 = 134 bytes.
    if (std::uint64_t(offset) + 12u * std::uint64_t(entries) + 6 > size) return kStatusNotTiff;
    return kStatusOk;
}

Status TiffStream::writeHeader(std::uint16_t order) {
    if (fileOrder_ != 0) return kStatusBadState;
    if (order == 0) order = hostOrder_;
    if (order != kOrderIntel && order != kOrderMotorola) return kStatusBadArgument;
    // The order is set before writing because writeShorts and writeLongs need it; after a failed
    // write it is cleared again, so writeHeader can be called once more.
    fileOrder_ = order;
    const std::uint16_t magic = 42;
    Status s = stream_->seek(0);
    if (s == kStatusOk) s = writeShorts(1, &order);
    if (s == kStatusOk) s = writeShorts(1, &magic);
    if (s == kStatusOk) s = writeLongs(1, &firstIfdOffset_);
    if (s != kStatusOk) fileOrder_ = 0;
    return s;
}

Status TiffStream::setFirstIfdOffset(std::uint32_t offset) {
    if (fileOrder_ == 0) return kStatusBadState;
    firstIfdOffset_ = offset;
    // Leaves the stream positioned at byte 8, just after the header, so callers have to seek
    // before writing elsewhere.
    Status s = stream_->seek(4);
    if (s != kStatusOk) return s;
    return writeLongs(1, &offset);
}

Status TiffStream::readWords(std::uint32_t count, unsigned width, void* buffer) {
    if (fileOrder_ == 0) return kStatusBadState;
    const std::uint64_t bytes = std::uint64_t(count) * width;
    // Counts whose byte total does not fit the stream's 32-bit length are refused, e.g. 0x40000000
    // longs.
    if (bytes > 0xFFFFFFFFu) return kStatusBadArgument;
    Status s = stream_->read(std::uint32_t(bytes), buffer);
    if (s != kStatusOk) return s;
    // On a failed read nothing is swapped; otherwise the swap happens in the caller's own buffer.
    if (width > 1 && swaps()) swapInPlace(static_cast<unsigned char*>(buffer), count, width);
    return kStatusOk;
}

Status TiffStream::writeWords(std::uint32_t count, unsigned width, const void* buffer) {
    if (fileOrder_ == 0) return kStatusBadState;
    const std::uint64_t bytes = std::uint64_t(count) * width;
    if (bytes > 0xFFFFFFFFu) return kStatusBadArgument;
    if (width == 1 || !swaps()) return stream_->write(std::uint32_t(bytes), buffer);
    // Swapped copies go out in blocks of 256 bytes; the caller's data stays as it is.
    unsigned char block[256];
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    // 256 / width values fit one block: 128 shorts or 64 longs, so 300 shorts go out as 128, 128
    // and 44.
    const std::uint32_t perBlock = sizeof block / width;
    while (count > 0) {
        const std::uint32_t n = std::min(count, perBlock);
        std::memcpy(block, p, n * width);
        swapInPlace(block, n, width);
        Status s = stream_->write(n * width, block);
        if (s != kStatusOk) return s;
        p += n * width;
        count -= n;
    }
    return kStatusOk;
}

Status TiffStream::readBytes(std::uint32_t n, void* buffer) { return readWords(n, 1, buffer); }
Status TiffStream::readShorts(std::uint32_t n, std::uint16_t* buffer) { return readWords(n, 2, buffer); }
Status TiffStream::readLongs(std::uint32_t n, std::uint32_t* buffer) { return readWords(n, 4, buffer); }
Status TiffStream::readRationals(std::uint32_t n, Rational* buffer) {
    if (n > 0x7FFFFFFFu) return kStatusBadArgument;
    // A rational moves as two 32-bit words, each swapped on its own; the limit keeps n * 2 within
    // 32 bits.
    return readWords(n * 2, 4, buffer);
}
Status TiffStream::writeBytes(std::uint32_t n, const void* buffer) { return writeWords(n, 1, buffer); }
Status TiffStream::writeShorts(std::uint32_t n, const std::uint16_t* buffer) { return writeWords(n, 2, buffer); }
Status TiffStream::writeLongs(std::uint32_t n, const std::uint32_t* buffer) { return writeWords(n, 4, buffer); }
Status TiffStream::writeRationals(std::uint32_t n, const Rational* buffer) {
    if (n > 0x7FFFFFFFu) return kStatusBadArgument;
    return writeWords(n * 2, 4, buffer);
}

Status TiffStream::appendZeros(std::uint32_t n, std::uint32_t* offsetOut) {
    if (fileOrder_ == 0) return kStatusBadState;
    Status s = stream_->seekEnd();
    if (s != kStatusOk) return s;
    const std::uint32_t end = stream_->tell();
    // One padding byte when the end is odd, so the zeros start on an even offset; e.g. end 101
    // gives pad 1 and offset 102.
    const std::uint32_t pad = end & 1u;
    if (std::uint64_t(end) + pad + n > 0xFFFFFFFFu) return kStatusBadArgument;

    unsigned char local[256] = {};
    unsigned char* zeros = local;
    std::uint32_t chunk = sizeof local;
    // Large requests try heap buffers of 16384, 8192 and so on down to 512 bytes; if none can be
    // had, the 256-byte stack buffer is written repeatedly.
    if (n > sizeof local) {
        for (std::uint32_t want = 16384; want > sizeof local; want /= 2) {
            if (void* p = std::calloc(want, 1)) {
                zeros = static_cast<unsigned char*>(p);
                chunk = want;
                break;
            }
        }
    }
    if (pad) s = stream_->write(1, zeros);
    for (std::uint32_t left = n; s == kStatusOk && left > 0;) {
        const std::uint32_t k = std::min(left, chunk);
        s = stream_->write(k, zeros);
        left -= k;
    }
    if (zeros != local) std::free(zeros);
    // offsetOut is set only when every write succeeded.
    if (s == kStatusOk && offsetOut) *offsetOut = end + pad;
    return s;
}

}  // namespace rawdev
