// Byte streams of the format layer.
//
// TIFF structures, Exif blocks, JPEG data and the output files are read and
// written through `FormatStream`.  Positions and sizes are unsigned 32-bit byte
// offsets.  No operation throws; each answers a status (FormatStatus.h).  A
// failed read or write leaves the position where it was.
#pragma once

#include <cstdint>
#include <cstdio>

#include "FormatStatus.h"

namespace rawdev {

class FormatStream {
public:
    // tell's answer when the stream cannot name its position: the runtime
    // failed to report it, or it lies past what 32-bit offsets address.
    static constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

    virtual ~FormatStream() = default;

    // Copies the next n bytes into buffer and advances.
    virtual Status read(std::uint32_t n, void* buffer) = 0;
    // Writes n bytes at the position and advances.
    virtual Status write(std::uint32_t n, const void* buffer) = 0;
    // The position; kNoPosition when it cannot be had.  Whoever records a
    // position in a file (a strip offset) refuses kNoPosition.
    virtual std::uint32_t tell() = 0;
    // Sets the position, counted from the start.  A memory stream accepts
    // any position (the next read or write is checked); a file stream and a
    // view refuse one beyond the end of the data (1000).
    virtual Status seek(std::uint32_t position) = 0;
    // The length of the data.
    virtual std::uint32_t size() = 0;
    virtual Status seekEnd() = 0;

    // Copies the next n bytes of this stream to `destination` at its position,
    // in chunks through one buffer: 16 KB from the heap, halved down to 1 KB
    // when memory is short, else 512 bytes on the stack.  Answers the first
    // failing read or write; 0 for n = 0 without touching either stream.
    Status copyTo(FormatStream* destination, std::uint32_t n);
    // Copies everything from the position to the end (size minus position).
    Status copyRestTo(FormatStream* destination);

protected:
    FormatStream() = default;
    FormatStream(const FormatStream&) = default;
    FormatStream& operator=(const FormatStream&) = default;
};

// A buffer of fixed capacity.  The buffer is owned after `allocate`; laid over
// a caller's block with `attach`, it is never freed by the stream.
class MemoryStream : public FormatStream {
public:
    MemoryStream() = default;
    ~MemoryStream() override { freeData(); }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Frees the old buffer and allocates `capacity` bytes; position and size
    // become 0.  1002 when the allocation fails (no buffer then).
    Status allocate(std::uint32_t capacity);
    // Frees an owned buffer (a caller's block is only let go) and clears the pointer.
    void freeData();
    // Position and size become 0; the buffer stays.
    void reset() { position_ = size_ = 0; }
    // Copies n bytes to the start of the buffer; size and position become n.
    // 1002 when n exceeds the capacity.
    Status assign(std::uint32_t n, const void* source);
    // Copies the first n bytes of the data out without moving the position.
    // 1000 when n exceeds the size.
    Status copyOut(std::uint32_t n, void* destination) const;
    // Lays the stream over a caller's block of `length` bytes (capacity and
    // size = length, position 0), which stays the caller's.
    void attach(void* block, std::uint32_t length);
    // Lets go of a caller's block: the stream is empty again.
    void detach();
    // Cuts the data to its first n bytes (the position moves back with it);
    // 1000 when n exceeds the size.
    Status truncate(std::uint32_t n);

    unsigned char* data() const { return buffer_; }
    std::uint32_t capacity() const { return capacity_; }

    // 1000 when position + n passes the size.
    Status read(std::uint32_t n, void* buffer) override;
    // 1002 when position + n passes the capacity; a write that starts behind
    // the data zeroes the bytes between the data's end and the position.
    Status write(std::uint32_t n, const void* buffer) override;
    std::uint32_t tell() override { return position_; }
    // Never fails, also past the data's end.
    Status seek(std::uint32_t position) override;
    std::uint32_t size() override { return size_; }
    Status seekEnd() override {
        position_ = size_;
        return kStatusOk;
    }

private:
    unsigned char* buffer_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t position_ = 0;
    std::uint32_t size_ = 0;
    bool owned_ = false;
};

// A stream over a file of the runtime library's buffered file interface.
class FileStream : public FormatStream {
public:
    FileStream() = default;
    // Closes a file still open (its result is lost: close explicitly to see it).
    ~FileStream() override { close(); }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens `path` with the runtime's mode text ("rb", "wb"); 0, or -1 when it
    // cannot be opened or a file is already open.
    Status open(const char* path, const char* mode);
    // Flushes and closes the file and clears the handle; 0, or -1 when the
    // final flush or the close failed.  0 when nothing is open.
    Status close();
    bool isOpen() const { return file_ != nullptr; }

    // A read that reaches the end of the file before n bytes is refused with
    // 1000 and leaves the position unchanged; an I/O error answers the
    // handle's error indicator (non-zero).  1001 while no file is open.
    Status read(std::uint32_t n, void* buffer) override;
    // A write that fails answers the handle's error indicator (non-zero).
    Status write(std::uint32_t n, const void* buffer) override;
    // kNoPosition while no file is open, when the runtime cannot report the
    // position, or past 4 GB - 2 (what 32-bit offsets cannot address).
    std::uint32_t tell() override;
    Status seek(std::uint32_t position) override;
    std::uint32_t size() override;
    Status seekEnd() override;

private:
    std::FILE* file_ = nullptr;
};

// The stream interface as plain calls, each forwarding to the stream's own
// operation; a null stream answers 1000 (0 for tell and size).
inline Status streamRead(FormatStream* s, std::uint32_t n, void* buffer) {
    return s ? s->read(n, buffer) : kStatusBadArgument;
}
inline Status streamWrite(FormatStream* s, std::uint32_t n, const void* buffer) {
    return s ? s->write(n, buffer) : kStatusBadArgument;
}
inline std::uint32_t streamTell(FormatStream* s) { return s ? s->tell() : 0; }
inline Status streamSeek(FormatStream* s, std::uint32_t position) {
    return s ? s->seek(position) : kStatusBadArgument;
}
inline std::uint32_t streamSize(FormatStream* s) { return s ? s->size() : 0; }
inline Status streamSeekEnd(FormatStream* s) { return s ? s->seekEnd() : kStatusBadArgument; }

}  // namespace rawdev
