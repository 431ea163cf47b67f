// The header of one TIFF structure and its byte order; all reading and
// writing of the structure goes through it.
//
// Life cycle: constructed over a stream it does not own (order unset, first
// IFD offset 0); `read` (an existing structure) or `begin` (a new one) sets
// the order once.  Offsets count from the header's first byte: a structure
// inside a larger file is read through an OffsetCodecStream.  One thread.
//
// Typed reads and writes at the current position (kBadState while the order
// is unset): readBytes/writeBytes move bytes as they are; readShorts,
// readLongs, readRationals and their write mirrors reorder 16- and 32-bit
// words when the file's order is not the host's.  Reads reorder in the
// caller's buffer; writes reorder through a 256-byte stack buffer and never
// change the caller's data.  tell, seek, seekEnd and size are the stream's.
#pragma once

#include <cstdint>

#include "CodecStream.h"
#include "Rational.h"
#include "rawdev/formats/TiffStream.h"

namespace codec {

inline constexpr std::uint16_t kOrderIntel = rawdev::kOrderIntel;        // "II", little-endian
inline constexpr std::uint16_t kOrderMotorola = rawdev::kOrderMotorola;  // "MM", big-endian

class TiffHeader : public rawdev::TiffStream {
public:
    explicit TiffHeader(CodecStream* stream) : rawdev::TiffStream(stream) {}

    // Reads and checks the header: kBadState when the order is already known;
    // kBadTiff for a stream of 7 bytes or less, an order mark other than "II"
    // or "MM", a magic other than 42, a first IFD offset below 8 or whose IFD
    // (count, entries and link) does not lie inside the stream, or an IFD of
    // more than 2048 entries.
    CodecStatus read() { return readHeader(); }
    // Starts a new structure in `order` (0: the host's): writes the order
    // mark, 42 and the first IFD offset at offset 0.  kBadState when the order
    // is already known, kBadArgument for another order; on any failure the
    // order stays unset.
    CodecStatus begin(std::uint16_t order) { return writeHeader(order); }
    // Stores the first IFD offset and writes it at offset 4; kBadState while
    // the order is unset.
    CodecStatus setFirstIfd(std::uint32_t offset) { return setFirstIfdOffset(offset); }
    // Appends n zero bytes at the end of the stream, after one more zero when
    // the end is odd, and gives the (even) offset of the n bytes.  kBadState
    // while the order is unset; kBadArgument when the end would pass 4 GB.
    CodecStatus reserve(std::uint32_t n, std::uint32_t* offset) { return appendZeros(n, offset); }
};

}  // namespace codec
