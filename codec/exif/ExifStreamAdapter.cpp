/*
 * Lets a codec read and write through a counted reference to a framework stream. Read and write
 * move exact byte counts, and the int that a framework call throws comes back as the status. The
 * positioning calls look up the stream's seekable interface on every call. When there is none,
 * they fail with kBadState, or with a fixed sentinel for tell and size.
 */
#include "ExifStreamAdapter.h"

namespace codec {

namespace {

CodecStreamStatus asStatus(int code) { return static_cast<CodecStreamStatus>(code); }

}  // namespace

framework::Stream::Seekable* ExifStreamAdapter::seekable() const {
    return framework::lookupAs<framework::Stream::Seekable>(stream_.get(), framework::Stream::seekable);
}

CodecStreamStatus ExifStreamAdapter::read(std::uint32_t n, void* buffer) {
    // A count above 31 bits would turn negative in the int32 the stream takes, so it is refused
    // before any transfer.
    if (n > 0x7FFFFFFF || !stream_) return asStatus(kBadArgument);
    try {
        stream_->readExactly(static_cast<std::int32_t>(n), buffer, kShortRead);
    } catch (int code) {
        return asStatus(code);
    }
    return 0;
}

CodecStreamStatus ExifStreamAdapter::write(std::uint32_t n, const void* buffer) {
    if (n > 0x7FFFFFFF || !stream_) return asStatus(kBadArgument);
    try {
        stream_->writeExactly(static_cast<std::int32_t>(n), buffer, kShortWrite);
    } catch (int code) {
        return asStatus(code);
    }
    return 0;
}

std::uint32_t ExifStreamAdapter::tell() {
    framework::Stream::Seekable* s = seekable();
    if (!s) return 0xFFFFFFFFu;
    try {
        return s->position();
    } catch (...) {
        return 0xFFFFFFFFu;
    }
}

CodecStreamStatus ExifStreamAdapter::seek(std::uint32_t position) {
    framework::Stream::Seekable* s = seekable();
    if (!s) return asStatus(kBadState);
    try {
        s->seekTo(position);
    } catch (int code) {
        return asStatus(code);
    }
    return 0;
}

std::uint32_t ExifStreamAdapter::size() {
    constexpr std::uint32_t kUnknown = 2147483647;
    framework::Stream::Seekable* s = seekable();
    if (!s) return kUnknown;
    try {
        // The position is saved and restored around the seek to the end, so asking for the size
        // leaves the read point where it was.
        const std::uint32_t at = s->position();
        const std::uint32_t end = s->seekToEnd();
        s->seekTo(at);
        return end;
    } catch (...) {
        return kUnknown;
    }
}

CodecStreamStatus ExifStreamAdapter::seekEnd() {
    framework::Stream::Seekable* s = seekable();
    if (!s) return asStatus(kBadState);
    try {
        s->seekToEnd();
    } catch (int code) {
        return asStatus(code);
    }
    return 0;
}

}  // namespace codec
