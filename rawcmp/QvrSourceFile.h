// The raw file that the compression library reads: its stream over a path or
// over a client's buffer and its header.  Unlike the development library's
// raw file it takes the file of any camera.
#pragma once

#include <cstdint>

#include "FileObject.h"
#include "QvrHeader.h"
#include "RawFileRecords.h"

namespace qvrcmp {

using rawdev::Result;

class QvrSourceFile : public rawdev::FileObject {
public:
    // Kind 0: `name` is a path; kind 1: `name` is a buffer of `size` bytes.  -3
    // when it cannot be opened.
    Result openSource(const void* name, std::uint8_t kind, std::uint32_t size);

    // Reads and checks the 148-byte header on first use: -7 for a bad magic,
    // kind or major version.  The stream is left at 0.
    virtual Result readHeader();
    // The header (words in host order), read first when needed.
    Result getHeader(QvrHeaderInfo* copy);

    // Seeks to `offset` and reads `count` bytes inside the file: -15 otherwise.
    Result readBytes(std::uint32_t offset, void* buffer, std::uint32_t count) { return readAt(offset, buffer, count); }

private:
    QvrHeaderInfo header_{};
    bool headerRead_ = false;
};

}  // namespace qvrcmp
