// A view of another stream from a base offset on, so that a TIFF structure
// embedded in a larger file is read or written with offsets counted from its
// own header.  A view may be limited to a length (the payload of a segment):
// reads, seeks and writes then stay inside it.
#pragma once

#include <cstdint>

#include "FormatStream.h"

namespace rawdev {

class OffsetStream : public FormatStream {
public:
    static constexpr std::uint32_t kUnlimited = 0xFFFFFFFFu;

    OffsetStream(FormatStream* stream, std::uint32_t base, std::uint32_t limit = kUnlimited)
        : stream_(stream), base_(base), limit_(limit) {}

    // 1000 for a read beyond the view's data.
    Status read(std::uint32_t n, void* buffer) override;
    // 1002 for a write beyond the view's limit.
    Status write(std::uint32_t n, const void* buffer) override;
    // The underlying position minus the base (0 while it stands before the base).
    std::uint32_t tell() override;
    Status seek(std::uint32_t position) override;
    // The underlying size minus the base, at most the limit.
    std::uint32_t size() override;
    Status seekEnd() override { return seek(size()); }

    FormatStream* underlying() const { return stream_; }
    std::uint32_t base() const { return base_; }
    std::uint32_t limit() const { return limit_; }

private:
    FormatStream* stream_;
    std::uint32_t base_;
    std::uint32_t limit_;
};

}  // namespace rawdev
