// The stream base: exact transfers and the stream-to-stream copy, on scripted
// memory streams.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "Failure.h"
#include "Stream.h"

using namespace framework;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Reads from `data`; throws `readThrows` at the given read call.
struct ScriptedSource : Stream {
    explicit ScriptedSource(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}
    std::int32_t read(std::int32_t count, void* buffer) override {
        // reads++ counts the failing call too; with throwAtRead at -1 no call index matches, so
        // the source never throws.
        if (reads++ == throwAtRead) fail(kReadFault);
        // Clamps to the bytes left; once `at` reaches the end each read returns 0, which is how
        // the copy sees the end of the data.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), data.size() - at);
        std::memcpy(buffer, data.data() + at, n);
        at += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t write(std::int32_t, const void*) override { return 0; }
    std::vector<std::uint8_t> data;
    std::size_t at = 0;
    int reads = 0;
    int throwAtRead = -1;
};

// Records each write's size; at the scripted call it throws or takes one byte less.
struct ScriptedSink : Stream {
    std::int32_t read(std::int32_t, void*) override { return 0; }
    std::int32_t write(std::int32_t count, const void* buffer) override {
        // The 0-based index of this call, taken before the push, so a throwing write is still
        // recorded in `writes`.
        const int call = static_cast<int>(writes.size());
        writes.push_back(count);
        if (call == throwAtWrite) fail(kDiskFull);
        // The short write keeps one byte back; the count > 0 guard keeps a zero-length write at 0
        // rather than -1.
        if (call == shortAtWrite && count > 0) --count;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    std::vector<int> writes;
    std::vector<std::uint8_t> data;
    int throwAtWrite = -1;
    int shortAtWrite = -1;
};

}  // namespace

TEST(Stream, CopyWritesBlocksOfTheLargestBuffer) {
    const struct {
        std::size_t size;
        std::vector<int> writes;
    } cases[] = {
        {40000, {16384, 16384, 7232}},
        {16384, {16384, 0}},
        {0, {0}},
        {100, {100}},
    };
    // Writes follow the reads: 40000 bytes give two 16384 blocks and 40000 - 32768 = 7232, and the
    // final read of 0 after a whole block is still passed on as a write of 0.
    for (const auto& c : cases) {
        ScriptedSource source(pattern(c.size));
        ScriptedSink sink;
        // copyFrom answers the sink it wrote to.
        EXPECT_EQ(sink.copyFrom(source), &sink);
        EXPECT_EQ(sink.writes, c.writes) << c.size;
        EXPECT_EQ(sink.data, source.data) << c.size;
    }
}

TEST(Stream, CopyBufferHalvesWhenMemoryIsShort) {
    const struct {
        long failures;
        int block;
    } cases[] = {{1, 8192}, {2, 4096}, {3, 2048}, {4, 1024}, {5, 512}};
    // Each failed allocation halves the first block from 16384, so 3 failures leave 2048.
    for (const auto& c : cases) {
        ScriptedSource source(pattern(20000));
        ScriptedSink sink;
        // Reserved up front so the sink's own vectors do not allocate inside the scope. 20000
        // bytes in blocks of 512 make 40 writes plus the final write of 0, well under 64.
        sink.data.reserve(20000);
        sink.writes.reserve(64);
        testkit::AllocationScope scope;
        {
            testkit::InjectedFailure failure(1, c.failures);
            sink.copyFrom(source);
        }
        // The halved buffer is released again however small it became.
        EXPECT_EQ(scope.leaked(), 0);
        ASSERT_FALSE(sink.writes.empty());
        EXPECT_EQ(sink.writes.front(), c.block) << c.failures << " failed allocations";
        EXPECT_EQ(sink.data, source.data);
    }
}

TEST(Stream, CopyFailuresReachTheCaller) {
    {
        ScriptedSource source(pattern(40000));
        ScriptedSink sink;
        // The second write throws; the copy stops there, and both calls are recorded.
        sink.throwAtWrite = 1;
        EXPECT_THROW(
            try { sink.copyFrom(source); } catch (int code) {
                EXPECT_EQ(code, kDiskFull);
                throw;
            },
            int);
        EXPECT_EQ(sink.writes.size(), 2u) << "the copy stops at the failing write";
    }
    {
        ScriptedSource source(pattern(40000));
        ScriptedSink sink;
        // The first write takes 16383 of its 16384 bytes, and the copy turns that short count into
        // kWriteFault.
        sink.shortAtWrite = 0;
        EXPECT_THROW(
            try { sink.copyFrom(source); } catch (int code) {
                EXPECT_EQ(code, kWriteFault);
                throw;
            },
            int);
        EXPECT_EQ(sink.writes.size(), 1u);
    }
    {
        ScriptedSource source(pattern(40000));
        // The third read throws, after two blocks were already written.
        source.throwAtRead = 2;
        ScriptedSink sink;
        EXPECT_THROW(
            try { sink.copyFrom(source); } catch (int code) {
                EXPECT_EQ(code, kReadFault);
                throw;
            },
            int);
        EXPECT_EQ(sink.writes.size(), 2u);
    }
}

TEST(Stream, ExactTransfersThrowTheCallersCode) {
    ScriptedSource source(pattern(14));
    std::uint8_t buffer[16];
    // Leaves 10 of the 14 bytes, so the next read of 16 falls short.
    source.readExactly(4, buffer, 1234);
    try {
        source.readExactly(16, buffer, 1234);  // 10 left: short by 6
        FAIL() << "no failure";
    } catch (int code) {
        EXPECT_EQ(code, 1234);
    }

    ScriptedSink sink;
    sink.writeExactly(4, buffer, 77);
    // Call 1 is the second write on this sink (the first writeExactly made call 0), so this
    // transfer comes up one byte short and throws.
    sink.shortAtWrite = 1;
    EXPECT_THROW(sink.writeExactly(4, buffer, 77), int);
    // Call 2 throws kDiskFull itself, and writeExactly passes it on instead of replacing it with
    // 77.
    sink.throwAtWrite = 2;
    try {
        sink.writeExactly(4, buffer, 77);
        FAIL() << "no failure";
    } catch (int code) {
        EXPECT_EQ(code, kDiskFull) << "the stream's own failure passes unchanged";
    }
}
