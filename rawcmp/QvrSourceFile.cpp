/*
 * Opens the raw file that the compression library reads, from a path or from a client's buffer,
 * and reads its header once, keeping the decoded copy for later calls. openSource must succeed
 * before readHeader or getHeader can read anything, since both depend on the stream it opens.
 * getHeader reads the header only on its first successful call and then hands out the kept copy.
 */
#include "QvrSourceFile.h"

#include <cstring>

namespace qvrcmp {

using namespace rawdev;

// The handle record is built here with a null data word, so nothing from the client's record
// reaches open. Every failure of open, and a buffer of 0 bytes or more than 0x7FFFFFFF, gives the
// same code.
Result QvrSourceFile::openSource(const void* name, std::uint8_t kind, std::uint32_t size) {
    if (kind != kQvrSourcePath && kind != kQvrSourceMemory) return kBadArgument;
    if (kind == kQvrSourceMemory && (size == 0 || size > 0x7FFFFFFFu)) return kWrongExtension;
    const ::QvrHandle handle{kind, static_cast<std::int32_t>(size), nullptr};
    return open(name, &handle, kOpenRead) == kOk ? Result(kOk) : Result(kWrongExtension);
}

Result QvrSourceFile::readHeader() {
    // The seek back to 0 happens whether or not the read succeeded. A file shorter than the full
    // structure is accepted only when its minor version is "00". For example, a 120-byte file
    // reads 120 bytes and passes only with that minor version.
    if (!stream_ || closed_) return kFailure;
    // A version 02.00 header is 108 bytes long; the file may end soon after it.
    QvrHeader raw{};
    const std::uint32_t fileSize = size();
    const std::uint32_t n = fileSize < sizeof raw ? fileSize : static_cast<std::uint32_t>(sizeof raw);
    const Result r = n >= kQvrShortHeaderSize ? readAt(0, &raw, n) : Result(kBadFile);
    stream_->seek(0, kSeekStart);
    if (r != kOk) return kBadFile;
    if (n < sizeof raw && std::memcmp(raw.versionMinor, "00", 2) != 0) return kBadFile;
    QvrHeaderInfo decoded;
    if (decodeQvrHeader(raw, &decoded) != kOk) return kBadFile;
    header_ = decoded;
    headerRead_ = true;
    return kOk;
}

Result QvrSourceFile::getHeader(QvrHeaderInfo* copy) {
    if (!copy) return kFailure;
    if (!headerRead_) {
        const Result r = readHeader();
        if (r != kOk) return r;
    }
    *copy = header_;
    return kOk;
}

}  // namespace qvrcmp
