// The framework's byte stream.
//
// read and write move up to `count` bytes and answer how many moved; fewer
// than asked means the end of the data.  The exact-count forms turn a short
// transfer into the caller's code.  A stream that can be positioned answers
// `Stream::seekable` with its `Stream::Seekable` part.  A stream is used by one
// thread at a time.
#pragma once

#include <cstdint>

#include "Key.h"
#include "Object.h"

namespace framework {

class Stream : public virtual Object {
public:
    // Positioning, answered for `Stream::seekable`.  Positions are 32-bit;
    // every operation answers the new position and throws the mapped
    // file-system code on failure.
    class Seekable {
    public:
        virtual std::uint32_t position() = 0;
        // Moves to the end: the answer is the size.
        virtual std::uint32_t seekToEnd() = 0;
        virtual std::uint32_t seekTo(std::uint32_t position) = 0;
        virtual std::uint32_t seekBy(std::int32_t delta) = 0;
        virtual std::uint32_t seekFromEnd(std::int32_t delta) = 0;

    protected:
        ~Seekable() = default;
    };

    static const Key seekable;

    // Copies the rest of `source` into this stream, through one buffer of up
    // to 16,384 bytes (as much as memory allows, at least a 512-byte one on
    // the stack).  A failing read or write reaches the caller; a write that
    // takes fewer bytes than it was given throws kWriteFault.  Answers this.
    virtual Stream* copyFrom(Stream& source);
    virtual std::int32_t read(std::int32_t count, void* buffer) = 0;
    virtual std::int32_t write(std::int32_t count, const void* buffer) = 0;

    // read or write of exactly `count` bytes: `code` is thrown when fewer move.
    void readExactly(std::int32_t count, void* buffer, int code);
    void writeExactly(std::int32_t count, const void* buffer, int code);
};

}  // namespace framework
