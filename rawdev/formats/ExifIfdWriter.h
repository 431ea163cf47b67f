// A TiffStream over a given stream, for directories written outside a
// directory set (the maker-note rebuild uses two of them).
#pragma once

#include <cstdint>

#include "TiffStream.h"

namespace rawdev {

class ExifIfdWriter {
public:
    explicit ExifIfdWriter(FormatStream* stream) : tiff_(stream) {}
    virtual ~ExifIfdWriter() = default;
    ExifIfdWriter(const ExifIfdWriter&) = delete;
    ExifIfdWriter& operator=(const ExifIfdWriter&) = delete;

    // Sets the byte order word of the TiffStream directly.
    void setByteOrder(std::uint16_t order) { tiff_.setByteOrder(order); }
    TiffStream& tiff() { return tiff_; }

private:
    TiffStream tiff_;
};

}  // namespace rawdev
