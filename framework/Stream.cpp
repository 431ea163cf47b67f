/*
 * Buffered copying from another stream, and exact-count read and write wrappers, all built on the
 * subclass's read and write.
 */
#include "Stream.h"

#include <memory>
#include <new>

#include "Failure.h"

namespace framework {

namespace {
constexpr char kStreamSeekable[] = "Stream::seekable";

constexpr std::int32_t kLargestCopyBuffer = 16384;
constexpr std::int32_t kSmallestHeapBuffer = 1024;
constexpr std::int32_t kStackBuffer = 512;
}  // namespace

const Key Stream::seekable(kStreamSeekable);

Stream* Stream::copyFrom(Stream& source) {
    std::unique_ptr<std::uint8_t[]> heap;
    std::int32_t size = kLargestCopyBuffer;
    // Tries 16,384, 8,192, 4,096, 2,048 and then 1,024 bytes; when none can be had, the 512-byte
    // stack buffer is used.
    for (; size >= kSmallestHeapBuffer; size /= 2) {
        heap.reset(new (std::nothrow) std::uint8_t[size]);
        if (heap) break;
    }
    std::uint8_t stack[kStackBuffer];
    std::uint8_t* buffer = heap ? heap.get() : stack;
    if (!heap) size = kStackBuffer;

    std::int32_t n;
    do {
        n = source.read(size, buffer);
        // A source that claims more than the buffer holds is broken.
        if (n < 0 || n > size) fail(kReadFault);
        if (write(n, buffer) != n) fail(kWriteFault);
    } while (n == size);
    return this;
}

void Stream::readExactly(std::int32_t count, void* buffer, int code) {
    if (read(count, buffer) != count) fail(code);
}

void Stream::writeExactly(std::int32_t count, const void* buffer, int code) {
    if (write(count, buffer) != count) fail(code);
}

}  // namespace framework
