// A codec stream over a framework stream, so that the codec reads and writes
// files the framework opened.  The adapter holds the stream by counted
// reference.  Failures come back as statuses: the code a framework operation
// threw (-6011 for a short read, -6013 for a short write), 1000 for a count
// beyond 31 bits, 1001 for positioning a stream that cannot be positioned.
// One thread at a time, like the stream.
#pragma once

#include "Ref.h"
#include "Stream.h"
#include "codec/CodecStream.h"

namespace codec {

class ExifStreamAdapter : public CodecStream {
public:
    static constexpr int kShortRead = -6011;
    static constexpr int kShortWrite = -6013;

    explicit ExifStreamAdapter(framework::Stream* stream) : stream_(stream) {}

    CodecStreamStatus read(std::uint32_t n, void* buffer) override;
    CodecStreamStatus write(std::uint32_t n, const void* buffer) override;
    // The position; 0xFFFFFFFF on any failure.
    std::uint32_t tell() override;
    CodecStreamStatus seek(std::uint32_t position) override;
    // The length, the position kept; 2147483647 on any failure.
    std::uint32_t size() override;
    CodecStreamStatus seekEnd() override;

    framework::Stream* stream() const { return stream_.get(); }

private:
    framework::Stream::Seekable* seekable() const;

    framework::Ref<framework::Stream> stream_;
};

}  // namespace codec
