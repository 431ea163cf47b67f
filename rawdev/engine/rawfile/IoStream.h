// Byte streams of the engine's files: the raw file, the parameter file and the
// settings file read their bytes through an IoStream, on a Win32 file or on a
// memory block that the client owns.
#pragma once

#include <cstdint>

#include "Result.h"

namespace rawdev {

// Library code for a Win32 error met during file I/O.
Result qvrErrorFromWin32(std::uint32_t error);

enum SeekOrigin : int { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Stream open modes (the library itself opens with kOpenRead only).
enum : std::uint16_t {
    kOpenRead = 1,
    kOpenReadWriteCreate = 2,
    kOpenReadWrite = 3,
    kOpenReadWriteAlways = 4,
    kOpenReadAlt = 16,
    kOpenReadWriteCreateAlt = 32,
};

class IoStream {
public:
    IoStream() = default;
    virtual ~IoStream() = default;
    IoStream(const IoStream&) = delete;
    IoStream& operator=(const IoStream&) = delete;

    virtual Result open(const void* name, std::uint16_t mode) = 0;
    virtual Result close() = 0;
    virtual std::uint32_t size() { return 0; }
    // New position, or -1.
    virtual std::int32_t seek(std::int32_t position, int whence) = 0;
    // `count`, or a negative code: the stream's status, or kShortIo for a short
    // transfer.
    virtual std::int32_t readExact(void* buffer, std::uint32_t count);
    virtual std::int32_t writeExact(const void* buffer, std::uint32_t count);
    // `count` in: bytes asked; out: bytes moved.
    virtual Result read(void* buffer, std::uint32_t* count) = 0;
    virtual Result write(const void* buffer, std::uint32_t* count) = 0;
    virtual Result setSize(std::uint32_t size) { return kFailure; }
    virtual std::int32_t tell() = 0;

    std::int16_t sourceKind() const { return sourceKind_; }
    void setSourceKind(std::int16_t kind) { sourceKind_ = kind; }

protected:
    std::int16_t sourceKind_ = -1;
    std::int16_t reserved_ = -1;
};

class Win32FileStream : public IoStream {
public:
    Win32FileStream() = default;
    ~Win32FileStream() override;

    // `name` is a path.
    Result open(const void* name, std::uint16_t mode) override;
    Result close() override;
    std::uint32_t size() override;
    std::int32_t seek(std::int32_t position, int whence) override;
    Result read(void* buffer, std::uint32_t* count) override;
    Result write(const void* buffer, std::uint32_t* count) override;
    std::int32_t tell() override;

private:
    void* handle_ = nullptr;  // HANDLE; null when closed
};

// A memory block of the client's; the stream never owns it.
class MemoryBlockStream : public IoStream {
public:
    MemoryBlockStream() = default;

    Result setSize(std::uint32_t size) override;
    // `name` is the block; kNotOpen while no size has been set.
    Result open(const void* name, std::uint16_t mode) override;
    Result close() override;
    std::uint32_t size() override { return size_; }
    // A target outside 0..size answers -1 and leaves the position as it was.
    std::int32_t seek(std::int32_t position, int whence) override;
    Result read(void* buffer, std::uint32_t* count) override;
    Result write(const void* buffer, std::uint32_t* count) override;
    std::int32_t tell() override { return static_cast<std::int32_t>(position_); }

private:
    std::uint8_t* data_ = nullptr;
    std::uint32_t position_ = 0;
    std::uint32_t size_ = 0;
};

}  // namespace rawdev
