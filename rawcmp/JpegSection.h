// The embedded Exif JPEG of the raw file being written: loaded from the
// source, its Exif block rebuilt with the client's replacement texts, written
// into the output.
#pragma once

#include <cstdint>

#include "FormatStream.h"
#include "IoStream.h"
#include "QvrCmpApi.h"
#include "Result.h"

namespace qvrcmp {

using rawdev::Result;

class QvrSourceFile;

class JpegSection {
public:
    JpegSection() = default;
    ~JpegSection() { delete jpeg_; }
    JpegSection(const JpegSection&) = delete;
    JpegSection& operator=(const JpegSection&) = delete;

    // Reads the JPEG that the 21 header words (host order) place in the source.
    // -1 when it runs past the end of the file or fewer bytes come back, -2
    // without memory, the stream's code when the read itself fails.
    Result load(const std::uint32_t* headerWords, QvrSourceFile& source);
    // Rebuilds the Exif APP1 with the texts of `output`.  0 when no JPEG is
    // loaded; -1 when the rewrite fails (the JPEG then stays as it was), -2
    // without memory.
    Result applyExifEdits(const CompressOutput& output);
    // The JPEG's byte count; -1 without a JPEG.
    std::int32_t size() const { return jpeg_ ? static_cast<std::int32_t>(jpeg_->size()) : -1; }
    // Writes the whole JPEG at `offset` of `output`.
    Result writeTo(std::uint32_t offset, rawdev::IoStream* output) const;

    const rawdev::MemoryStream* stream() const { return jpeg_; }

private:
    rawdev::MemoryStream* jpeg_ = nullptr;
};

}  // namespace qvrcmp
