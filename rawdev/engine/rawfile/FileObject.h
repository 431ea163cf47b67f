// Base of the engine's file classes (raw file, parameter file, settings file):
// owns one byte stream, opened on a path or on a client's memory block as the
// client's QvrHandle says.
#pragma once

#include <cstdint>

#include "IoStream.h"
#include "RawFileRecords.h"
#include "Result.h"

namespace rawdev {

constexpr std::uint16_t kByteOrderIntel = 0x4949;     // 'II'
constexpr std::uint16_t kByteOrderMotorola = 0x4D4D;  // 'MM'

class FileObject {
public:
    FileObject() = default;
    virtual ~FileObject();
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    // Copies the file's content into the caller's buffer (parameter file).
    virtual Result loadInto(void* destination) { return kOk; }
    // Takes a record to write (settings file).
    virtual Result attach(void* record) { return kOk; }

    // Kind 0: `name` is a path; kind 1: `name` is the handle's memory block of
    // `handle->size` bytes.  kWrongExtension when the stream cannot be opened.
    Result open(const void* name, const QvrHandle* handle, std::uint16_t mode);
    std::uint32_t size();
    std::uint16_t isClosed() const { return closed_; }
    // 0 when already closed; kFailure without a stream.
    Result close();

    IoStream* stream() const { return stream_; }
    std::int16_t sourceKind() const { return sourceKind_; }
    std::uint16_t byteOrder() const { return byteOrder_; }

protected:
    // Seeks to `offset` and reads `count` bytes, after checking that they lie
    // inside the file: kShortIo otherwise.
    Result readAt(std::uint32_t offset, void* buffer, std::uint32_t count);

    IoStream* stream_ = nullptr;
    std::int16_t sourceKind_ = -1;
    std::uint32_t sizeCache_ = 0;
    std::uint16_t closed_ = 1;
    std::uint16_t openMode_ = 0;
    std::uint16_t byteOrder_ = kByteOrderIntel;
};

}  // namespace rawdev
