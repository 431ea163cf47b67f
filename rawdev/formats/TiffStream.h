// The byte order of one TIFF structure over a `FormatStream`.
//
// In memory values are always in host order; in the stream they are in the
// structure's order.  16-bit and 32-bit values and rationals are swapped on the
// way when the orders differ; bytes are moved as they are.
#pragma once

#include <cstdint>

#include "FormatStream.h"
#include "Rational.h"

namespace rawdev {

inline constexpr std::uint16_t kOrderIntel = 0x4949;     // "II", little-endian
inline constexpr std::uint16_t kOrderMotorola = 0x4D4D;  // "MM", big-endian

class TiffStream {
public:
    explicit TiffStream(FormatStream* stream);
    TiffStream(const TiffStream&) = delete;
    TiffStream& operator=(const TiffStream&) = delete;

    // The machine's byte order: 'II'.
    static std::uint16_t hostByteOrder() { return kOrderIntel; }

    // Reads and checks the 8-byte header at offset 0 and the entry count of the
    // first directory; sets the byte order and the first IFD offset.
    // 1001 when the order is already set; 1200 for anything that is not a
    // usable TIFF header.
    Status readHeader();
    // Writes the header at offset 0 with the current first IFD offset.  Order 0
    // means the host's.  1001 when the order is already set; 1000 for an order
    // other than 'II' or 'MM'.
    Status writeHeader(std::uint16_t order);
    // Stores the offset and writes it into bytes 4-7 of the header.
    Status setFirstIfdOffset(std::uint32_t offset);

    // Reads and writes at the current position; they need the byte order set
    // (1001 otherwise).  Buffers need no particular alignment; a write never
    // changes the caller's buffer.
    Status readBytes(std::uint32_t n, void* buffer);
    Status readShorts(std::uint32_t n, std::uint16_t* buffer);
    Status readLongs(std::uint32_t n, std::uint32_t* buffer);
    Status readRationals(std::uint32_t n, Rational* buffer);
    Status writeBytes(std::uint32_t n, const void* buffer);
    Status writeShorts(std::uint32_t n, const std::uint16_t* buffer);
    Status writeLongs(std::uint32_t n, const std::uint32_t* buffer);
    Status writeRationals(std::uint32_t n, const Rational* buffer);

    std::uint32_t tell() { return stream_->tell(); }
    Status seek(std::uint32_t position) { return stream_->seek(position); }
    Status seekEnd() { return stream_->seekEnd(); }
    std::uint32_t size() { return stream_->size(); }

    // Appends n zero bytes at the end of the stream, starting at an even offset
    // (one padding zero first when the end is odd), and answers that offset.
    Status appendZeros(std::uint32_t n, std::uint32_t* offsetOut);

    FormatStream* stream() const { return stream_; }
    std::uint16_t hostOrder() const { return hostOrder_; }
    std::uint16_t fileOrder() const { return fileOrder_; }
    std::uint32_t firstIfdOffset() const { return firstIfdOffset_; }
    bool swaps() const { return fileOrder_ != hostOrder_; }
    // Sets the order word directly, without touching the stream.
    void setByteOrder(std::uint16_t order) { fileOrder_ = order; }

private:
    Status readWords(std::uint32_t count, unsigned width, void* buffer);
    Status writeWords(std::uint32_t count, unsigned width, const void* buffer);

    FormatStream* stream_;
    std::uint16_t hostOrder_;
    std::uint16_t fileOrder_ = 0;
    std::uint32_t firstIfdOffset_ = 0;
};

}  // namespace rawdev
