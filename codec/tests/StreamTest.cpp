// Memory and offset streams and copying between streams.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "codec/MemoryCodecStream.h"
#include "codec/OffsetCodecStream.h"

using namespace codec;

namespace {

// Sixteen distinct values, so a copied range shows where it came from.
const unsigned char kBytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST(CodecMemoryStream, CapacityBoundsWritesAndSizeBoundsReads) {
    MemoryCodecStream s;
    // reserve fixes the capacity at 10; writes past it fail with kNoMemory and leave size and
    // position at 10.
    ASSERT_EQ(s.reserve(10), kOk);
    EXPECT_EQ(s.write(6, kBytes), kOk);
    EXPECT_EQ(s.write(4, kBytes), kOk);
    EXPECT_EQ(s.write(1, kBytes), kNoMemory);
    EXPECT_EQ(s.size(), 10u);
    EXPECT_EQ(s.tell(), 10u);

    // load replaces the contents with 8 bytes and leaves the position at their end, so the next
    // read fails until a seek.
    ASSERT_EQ(s.load(8, kBytes), kOk);
    unsigned char b[16] = {};
    EXPECT_EQ(s.read(1, b), kBadArgument) << "load leaves the position at the end";
    EXPECT_EQ(s.tell(), 8u);
    ASSERT_EQ(s.seek(0), kOk);
    EXPECT_EQ(s.read(1, b), kOk);
    EXPECT_EQ(s.seek(100), kOk) << "a place past the end is accepted";
    EXPECT_EQ(s.read(1, b), kBadArgument) << "and the next read there fails";
    EXPECT_EQ(s.tell(), 100u);

    EXPECT_EQ(s.load(11, kBytes + 5), kNoMemory);  // beyond the capacity: nothing copied
    EXPECT_EQ(s.size(), 8u);
    // copyOut may not ask for more than the 8 bytes held.
    EXPECT_EQ(s.copyOut(9, b), kBadArgument);
    ASSERT_EQ(s.copyOut(8, b), kOk);
    EXPECT_EQ(0, std::memcmp(b, kBytes, 8));

    // empty drops the contents but keeps the reserved 10 bytes; release gives up the block, after
    // which any write fails.
    s.empty();
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.capacity(), 10u);
    s.release();
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(s.write(1, kBytes), kNoMemory);
}

TEST(CodecMemoryStream, LengthsNearFourGigabytesNeverWrap) {
    MemoryCodecStream s;
    ASSERT_EQ(s.reserve(64), kOk);
    ASSERT_EQ(s.write(10, kBytes), kOk);
    ASSERT_EQ(s.seek(8), kOk);
    unsigned char b[4];
    // From position 8, a length of 0xFFFFFFFC would end at 4 in 32-bit arithmetic, so the read
    // must be refused rather than wrap. A write of 0xFFFFFFF9 is refused the same way, and the
    // position stays at 8.
    EXPECT_EQ(s.read(0xFFFFFFFCu, b), kBadArgument);
    EXPECT_EQ(s.write(0xFFFFFFF9u, kBytes), kNoMemory);
    EXPECT_EQ(s.tell(), 8u);
}

TEST(CodecOffsetStream, CountsFromTheBaseAndNeverWraps) {
    MemoryCodecStream inner;
    ASSERT_EQ(inner.reserve(100), kOk);
    std::vector<unsigned char> hundred(100);
    for (int i = 0; i < 100; ++i) hundred[i] = std::uint8_t(i);
    ASSERT_EQ(inner.load(100, hundred.data()), kOk);

    // The view counts from inner byte 12, so its size is 100 − 12 = 88, its position 0 is inner 12
    // and the first byte it reads is 12.
    OffsetCodecStream view(&inner, 12);
    EXPECT_EQ(view.size(), 88u);
    ASSERT_EQ(view.seek(0), kOk);
    EXPECT_EQ(inner.tell(), 12u);
    unsigned char b[4];
    ASSERT_EQ(view.read(2, b), kOk);
    EXPECT_EQ(b[0], 12);
    EXPECT_EQ(view.tell(), 2u);
    // seekEnd moves the inner stream to its own end, 100.
    ASSERT_EQ(view.seekEnd(), kOk);
    EXPECT_EQ(inner.tell(), 100u);

    // The inner stream standing before the base: position and size stay 0.
    ASSERT_EQ(inner.seek(4), kOk);
    EXPECT_EQ(view.tell(), 0u);
    // A base of 200 lies past the inner end of 100, giving size 0.
    OffsetCodecStream beyond(&inner, 200);
    EXPECT_EQ(beyond.size(), 0u);
    EXPECT_EQ(beyond.tell(), 0u);

    // A base near 4 GB: no position wraps round to a small one.
    OffsetCodecStream far(&inner, 0xFFFFFFF0u);
    // Base 0xFFFFFFF0 plus 0x20 would wrap to 0x10, so the seek is refused and the inner position
    // stays at 4.
    EXPECT_EQ(far.seek(0x20), kBadArgument);
    EXPECT_EQ(far.size(), 0u);
    EXPECT_EQ(inner.tell(), 4u);
}

// A stream whose bytes are counted, not stored: positions up to 4 GB - 1.
class CountingSink : public CodecStream {
public:
    // Reading always fails: the sink only takes bytes.
    CodecStreamStatus read(std::uint32_t, void*) override { return kBadArgument; }
    CodecStreamStatus write(std::uint32_t n, const void* b) override {
        // The end is computed in 64 bits, so a write that would pass 0xFFFFFFFF fails instead of
        // wrapping. Each accepted call adds its bytes to sum_ and counts one in writes_.
        if (std::uint64_t(position_) + n > 0xFFFFFFFFu) return kNoMemory;
        const unsigned char* p = static_cast<const unsigned char*>(b);
        for (std::uint32_t i = 0; i < n; ++i) sum_ += p[i];
        position_ += n;
        if (position_ > size_) size_ = position_;
        ++writes_;
        return kOk;
    }
    std::uint32_t tell() override { return position_; }
    CodecStreamStatus seek(std::uint32_t p) override {
        if (p > size_) return kBadArgument;
        position_ = p;
        return kOk;
    }
    std::uint32_t size() override { return size_; }
    CodecStreamStatus seekEnd() override { return seek(size_); }
    // Sets the size with no bytes written, so positions near 4 GB can be reached.
    void grow(std::uint32_t n) { size_ = n; }

    std::uint32_t position_ = 0, size_ = 0;
    std::uint64_t sum_ = 0;
    int writes_ = 0;
};

TEST(CodecOffsetStream, PositionsNearFourGigabytes) {
    CountingSink big;
    big.grow(0xFFFFFFF0u);
    OffsetCodecStream view(&big, 0xFFFFFF00u);
    // The sink's size 0xFFFFFFF0 less the base 0xFFFFFF00 leaves 0xF0 for the view; 0xF0 is its
    // end, and one more is refused.
    EXPECT_EQ(view.size(), 0xF0u);
    ASSERT_EQ(view.seek(0xF0), kOk);
    EXPECT_EQ(big.tell(), 0xFFFFFFF0u);
    EXPECT_EQ(view.tell(), 0xF0u);
    EXPECT_EQ(view.seek(0xF1), kBadArgument);
    // Fifteen bytes take the sink to 0xFFFFFFFF, its last position, so the next byte fails and the
    // view's size becomes 0xFF.
    EXPECT_EQ(view.write(0x0F, kBytes), kOk);
    EXPECT_EQ(view.write(1, kBytes), kNoMemory) << "the inner stream ends at 4 GB - 1";
    EXPECT_EQ(view.size(), 0xFFu);
}

std::vector<unsigned char> pattern(std::size_t n) {
    std::vector<unsigned char> v(n);
    // Multiplying by 131 and adding i >> 8 makes each run of 256 bytes differ from the one before.
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 131 + (i >> 8));
    return v;
}

TEST(CodecStreamCopy, CopiesInChunksWhateverMemoryIsLeft) {
    const std::vector<unsigned char> data = pattern(40000);
    MemoryCodecStream from;
    ASSERT_EQ(from.reserve(40000), kOk);
    ASSERT_EQ(from.load(40000, data.data()), kOk);

    // n = 0 touches neither stream.
    CountingSink none;
    ASSERT_EQ(from.seek(7), kOk);
    // A zero-length copy reports kOk, keeps the source at 7 and makes no write.
    EXPECT_EQ(from.copyTo(&none, 0), kOk);
    EXPECT_EQ(from.tell(), 7u);
    EXPECT_EQ(none.writes_, 0);

    // The heap buffers of 16 KB down to 1 KB failing one after another; with
    // all five failing the copy goes through 512 bytes on the stack.
    const struct {
        long failures;
        int chunks;
    } cases[] = {{0, 3}, {1, 5}, {4, 40}, {5, 79}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        ASSERT_EQ(from.seek(0), kOk);
        MemoryCodecStream to;
        ASSERT_EQ(to.reserve(40000), kOk);
        CountingSink counted;
        {
            testkit::InjectedFailure failing(c.failures ? 1 : 0, c.failures);
            ASSERT_EQ(from.copyTo(&counted, 40000), kOk);
            EXPECT_EQ(failing.happened(), c.failures > 0);
        }
        EXPECT_EQ(counted.writes_, c.chunks);
        EXPECT_EQ(counted.size(), 40000u);
        EXPECT_EQ(from.tell(), 40000u);
        ASSERT_EQ(from.seek(0), kOk);
        // copyRestTo copies from the current position to the end, so the target must match the
        // pattern byte for byte.
        ASSERT_EQ(from.copyRestTo(&to), kOk);
        EXPECT_EQ(0, std::memcmp(to.data(), data.data(), 40000));
    }
}

TEST(CodecStreamCopy, StopsAtTheFirstFailure) {
    const std::vector<unsigned char> data = pattern(40000);
    MemoryCodecStream from;
    ASSERT_EQ(from.reserve(40000), kOk);
    ASSERT_EQ(from.load(40000, data.data()), kOk);
    ASSERT_EQ(from.seek(30000), kOk);
    MemoryCodecStream small;
    ASSERT_EQ(small.reserve(20000), kOk);
    // From 30000 only 10000 bytes are left, so a copy of 20000 fails.
    EXPECT_EQ(from.copyTo(&small, 20000), kBadArgument) << "the source ends first";
    ASSERT_EQ(from.seek(0), kOk);
    // The first 16384-byte chunk fits the 20000-byte capacity but the second does not, so the copy
    // stops with only that whole chunk written.
    EXPECT_EQ(from.copyRestTo(&small), kNoMemory) << "the destination fills first";
    EXPECT_EQ(small.size(), 16384u) << "whole chunks only";
    ASSERT_EQ(from.seek(39990), kOk);
    small.empty();
    // With 10 bytes left the copy is one short chunk and succeeds.
    ASSERT_EQ(from.copyRestTo(&small), kOk);
    EXPECT_EQ(small.size(), 10u);
}

}  // namespace
