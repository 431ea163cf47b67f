/*
 * Reads, writes and seeks another stream as if it began at base_ and ended at the smaller of its
 * end and base_ + limit_.
 */
#include "OffsetStream.h"

namespace rawdev {

std::uint32_t OffsetStream::tell() {
    const std::uint32_t t = stream_->tell();
    // A position before the base is reported as 0.
    return t < base_ ? 0 : t - base_;
}

std::uint32_t OffsetStream::size() {
    const std::uint32_t s = stream_->size();
    if (s < base_) return 0;
    return s - base_ < limit_ ? s - base_ : limit_;
}

Status OffsetStream::read(std::uint32_t n, void* buffer) {
    if (stream_->tell() < base_) return kStatusBadArgument;
    // 64-bit sum, so a large n cannot wrap past the check.
    if (std::uint64_t(tell()) + n > size()) return kStatusBadArgument;
    return stream_->read(n, buffer);
}

Status OffsetStream::write(std::uint32_t n, const void* buffer) {
    if (stream_->tell() < base_) return kStatusBadArgument;
    // Checked against the limit and not size(), so a write may extend the underlying stream up to
    // the limit.
    if (std::uint64_t(tell()) + n > limit_) return kStatusNoMemory;
    return stream_->write(n, buffer);
}

Status OffsetStream::seek(std::uint32_t position) {
    if (position > size()) return kStatusBadArgument;
    const std::uint64_t at = std::uint64_t(base_) + position;
    if (at > 0xFFFFFFFFu) return kStatusBadArgument;
    return stream_->seek(std::uint32_t(at));
}

}  // namespace rawdev
