// Memory and file streams, and rationals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FormatStream.h"
#include "Rational.h"

using namespace rawdev;

namespace {

// Each byte equals its own index, so a byte read back shows the offset it came from, as in the
// check that out[0] is 13 after a seek to 13.
const unsigned char kBytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// allocate sets a fixed capacity of 16. The writes of 10 and 6 bytes fill it exactly, the next
// byte is refused with kStatusNoMemory, and size and position stay at 16.
TEST(MemoryStream, WritesUpToCapacityThenRefuses) {
    MemoryStream s;
    ASSERT_EQ(s.allocate(16), kStatusOk);
    EXPECT_EQ(s.write(10, kBytes), kStatusOk);
    EXPECT_EQ(s.write(6, kBytes), kStatusOk);
    EXPECT_EQ(s.write(1, kBytes), kStatusNoMemory);
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(s.tell(), 16u);
}

TEST(MemoryStream, OverwriteInsideKeepsSizeAndReadsAreBounded) {
    MemoryStream s;
    ASSERT_EQ(s.allocate(32), kStatusOk);
    ASSERT_EQ(s.write(10, kBytes), kStatusOk);
    ASSERT_EQ(s.seek(4), kStatusOk);
    // Writing at position 4 inside 10 bytes replaces bytes 4 and 5 only. The size grows only when
    // a write passes the current end.
    ASSERT_EQ(s.write(2, "ab"), kStatusOk);
    EXPECT_EQ(s.size(), 10u);
    unsigned char out[8];
    ASSERT_EQ(s.seek(4), kStatusOk);
    // Seven bytes from 4 would end at 11, one past the size of 10, so the whole read is refused
    // rather than cut short.
    EXPECT_EQ(s.read(7, out), kStatusBadArgument);
    EXPECT_EQ(s.tell(), 4u);  // a failed read does not move
    ASSERT_EQ(s.seekEnd(), kStatusOk);
    // Appending kBytes[0], a zero, makes the size 11. The same seven-byte read now fits: "ab", the
    // old bytes 6 to 9, then the new zero.
    ASSERT_EQ(s.write(1, kBytes), kStatusOk);
    ASSERT_EQ(s.seek(4), kStatusOk);
    ASSERT_EQ(s.read(7, out), kStatusOk);
    EXPECT_EQ(0, std::memcmp(out, "ab\x06\x07\x08\x09\x00", 7));
}

TEST(MemoryStream, SeekPastTheDataSucceedsAndTheNextReadFails) {
    MemoryStream s;
    ASSERT_EQ(s.allocate(16), kStatusOk);
    ASSERT_EQ(s.write(10, kBytes), kStatusOk);
    // The memory stream takes a position beyond its data; the checks fall on the read and the
    // write that follow.
    EXPECT_EQ(s.seek(100), kStatusOk);
    EXPECT_EQ(s.tell(), 100u);
    unsigned char out[4];
    EXPECT_EQ(s.read(1, out), kStatusBadArgument);
    EXPECT_EQ(s.write(1, kBytes), kStatusNoMemory) << "beyond the capacity";
    EXPECT_EQ(s.tell(), 100u);
    EXPECT_EQ(s.size(), 10u);
}

TEST(MemoryStream, WriteBehindTheDataZeroesTheGap) {
    MemoryStream s;
    ASSERT_EQ(s.allocate(32), kStatusOk);
    // Old bytes in the buffer behind the data's end.
    const std::vector<unsigned char> old(32, 0xEE);
    ASSERT_EQ(s.write(32, old.data()), kStatusOk);
    // truncate leaves the 0xEE bytes in the buffer past offset 10. The read below shows that a
    // write at 20 puts zeros, not those old bytes, into the gap from 10 to 19.
    ASSERT_EQ(s.truncate(10), kStatusOk);
    ASSERT_EQ(s.seek(20), kStatusOk);
    ASSERT_EQ(s.write(2, "ab"), kStatusOk);
    EXPECT_EQ(s.size(), 22u);
    unsigned char out[12];
    ASSERT_EQ(s.seek(10), kStatusOk);
    ASSERT_EQ(s.read(12, out), kStatusOk);
    EXPECT_EQ(0, std::memcmp(out, "\0\0\0\0\0\0\0\0\0\0ab", 12));
    // A failed write behind the data changes nothing.
    ASSERT_EQ(s.seek(30), kStatusOk);
    // 30 + 3 = 33 exceeds the capacity of 32.
    EXPECT_EQ(s.write(3, kBytes), kStatusNoMemory);
    EXPECT_EQ(s.size(), 22u);
}

TEST(MemoryStream, WrappingLengthsAreRefused) {
    MemoryStream s;
    ASSERT_EQ(s.allocate(64), kStatusOk);
    ASSERT_EQ(s.write(10, kBytes), kStatusOk);
    ASSERT_EQ(s.seek(8), kStatusOk);
    unsigned char out[4];
    // position + n would wrap to a small number in 32 bits.
    EXPECT_EQ(s.read(0xFFFFFFFCu, out), kStatusBadArgument);
    // The write with the same wrapping length is refused as kStatusNoMemory, and the checks below
    // show that position 8 and size 10 are untouched.
    EXPECT_EQ(s.write(0xFFFFFFFCu, kBytes), kStatusNoMemory);
    EXPECT_EQ(s.tell(), 8u);
    ASSERT_EQ(s.seekEnd(), kStatusOk);
    EXPECT_EQ(s.tell(), 10u);
}

// assign copies a block only if it fits the capacity, then leaves size and position at its end.
// copyOut is bounded by the size. A second allocate drops the data, leaving size 0 and the new
// capacity.
TEST(MemoryStream, AssignCopyOutAndAllocateAgain) {
    MemoryStream s;
    ASSERT_EQ(s.allocate(8), kStatusOk);
    EXPECT_EQ(s.assign(9, kBytes), kStatusNoMemory);
    ASSERT_EQ(s.assign(8, kBytes), kStatusOk);
    EXPECT_EQ(s.size(), 8u);
    EXPECT_EQ(s.tell(), 8u);
    unsigned char out[9] = {};
    EXPECT_EQ(s.copyOut(9, out), kStatusBadArgument);
    ASSERT_EQ(s.copyOut(8, out), kStatusOk);
    EXPECT_EQ(0, std::memcmp(out, kBytes, 8));
    ASSERT_EQ(s.allocate(4), kStatusOk);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.capacity(), 4u);
    s.reset();
    s.freeData();
    EXPECT_EQ(s.data(), nullptr);
}

TEST(MemoryStream, LaidOverACallersBlock) {
    unsigned char block[6] = {1, 2, 3, 4, 5, 6};
    {
        MemoryStream s;
        // attach lays the stream over the caller's 6 bytes as both size and capacity. Reads stop
        // at 6, a write at 0 changes the block in place, and six bytes from position 1 would need
        // 7.
        s.attach(block, sizeof block);
        EXPECT_EQ(s.size(), 6u);
        unsigned char out[6];
        ASSERT_EQ(s.read(6, out), kStatusOk);
        EXPECT_EQ(s.read(1, out), kStatusBadArgument);
        ASSERT_EQ(s.seek(0), kStatusOk);
        ASSERT_EQ(s.write(1, "\x09"), kStatusOk);
        EXPECT_EQ(s.write(6, kBytes), kStatusNoMemory);
        // Destroyed without detach: the caller's block must not be freed.
    }
    // The 9 went straight into the caller's block and stays there after the stream is gone.
    EXPECT_EQ(block[0], 9);
    MemoryStream s;
    s.attach(block, sizeof block);
    // detach lets go of the block without freeing it, leaving no data and size 0.
    s.detach();
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_EQ(s.size(), 0u);
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own file named after the test, removed before and after it runs.
        path_ = std::string("formats_stream_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
        std::remove(path_.c_str());
    }
    void TearDown() override { std::remove(path_.c_str()); }
    void writeFile(const void* data, std::size_t n) {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(data, 1, n, f), n);
        std::fclose(f);
    }
    std::string path_;
};

TEST_F(FileStreamTest, WritesSeeksAndReadsBack) {
    FileStream s;
    // open reports failure as -1 rather than a kStatus value, both for a path that cannot be
    // opened and for a stream that already holds a file.
    EXPECT_EQ(s.open("no_such_folder/x.bin", "rb"), -1);
    ASSERT_EQ(s.open(path_.c_str(), "wb"), kStatusOk);
    EXPECT_EQ(s.open(path_.c_str(), "wb"), -1);  // already open
    ASSERT_EQ(s.write(16, kBytes), kStatusOk);
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(s.tell(), 16u);
    ASSERT_EQ(s.seek(2), kStatusOk);
    EXPECT_EQ(s.tell(), 2u);
    // The file is 16 bytes long, so a seek to 17 is refused, unlike MemoryStream, which takes any
    // position.
    EXPECT_EQ(s.seek(17), kStatusBadArgument);
    ASSERT_EQ(s.write(2, "zz"), kStatusOk);
    ASSERT_EQ(s.seekEnd(), kStatusOk);
    EXPECT_EQ(s.tell(), 16u);
    EXPECT_EQ(s.close(), kStatusOk);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.close(), kStatusOk);  // nothing open any more

    ASSERT_EQ(s.open(path_.c_str(), "rb"), kStatusOk);
    unsigned char out[16];
    ASSERT_EQ(s.read(16, out), kStatusOk);
    EXPECT_EQ(out[2], 'z');
    EXPECT_EQ(out[15], 15);
}

TEST_F(FileStreamTest, ReadPastTheEndIsRefusedAndDoesNotMove) {
    writeFile(kBytes, 16);
    FileStream s;
    ASSERT_EQ(s.open(path_.c_str(), "rb"), kStatusOk);
    ASSERT_EQ(s.seek(13), kStatusOk);
    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    // 13 + 8 = 21 passes the 16-byte file, so the read is refused and the position stays at 13.
    // The three bytes left, 13 to 15, still read.
    EXPECT_EQ(s.read(8, out), kStatusBadArgument);
    EXPECT_EQ(s.tell(), 13u);
    ASSERT_EQ(s.read(3, out), kStatusOk);
    EXPECT_EQ(out[0], 13);
    EXPECT_EQ(out[2], 15);
    EXPECT_EQ(s.read(1, out), kStatusBadArgument);
}

TEST_F(FileStreamTest, OperationsOnAClosedStreamAreRefused) {
    FileStream s;
    unsigned char b[1];
    // A stream with no file refuses reads, writes and seeks with kStatusBadState, and answers size
    // 0 and kNoPosition.
    EXPECT_EQ(s.read(1, b), kStatusBadState);
    EXPECT_EQ(s.write(1, b), kStatusBadState);
    EXPECT_EQ(s.seek(0), kStatusBadState);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.tell(), FormatStream::kNoPosition);
}

// A position that 32-bit offsets cannot address (past 4 GB) is answered as
// such, never as a small number that a writer would record as an offset.
TEST_F(FileStreamTest, TellPastWhatOffsetsAddressAnswersNoPosition) {
    {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Sparse: the file system keeps only the last bytes.
#ifdef _WIN32
        ASSERT_EQ(0, _fseeki64(f, 0x100000000ll, SEEK_SET));
#else
        ASSERT_EQ(0, fseeko(f, off_t(0x100000000ll), SEEK_SET));
#endif
        ASSERT_EQ(4u, std::fwrite(kBytes, 1, 4, f));
        ASSERT_EQ(0, std::fclose(f));
    }
    FileStream s;
    ASSERT_EQ(s.open(path_.c_str(), "rb"), kStatusOk);
    // 0x100000000 is 2^32, so with four bytes written there the file ends at 2^32 + 4, a position
    // that does not fit in 32 bits.
    EXPECT_EQ(s.tell(), 0u);
    ASSERT_EQ(s.seekEnd(), kStatusOk);
    EXPECT_EQ(s.tell(), FormatStream::kNoPosition);
    EXPECT_EQ(s.close(), kStatusOk);
}

TEST_F(FileStreamTest, WriteToAReadOnlyFileIsReported) {
    writeFile(kBytes, 4);
    FileStream s;
    ASSERT_EQ(s.open(path_.c_str(), "rb"), kStatusOk);
    EXPECT_NE(s.write(4, kBytes), kStatusOk);
    // Data that never reached the file makes the close fail too; the handle is gone either way.
    EXPECT_NE(s.close(), kStatusOk);
    // After a close that fails the stream counts as closed, and closing again reports success.
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.close(), kStatusOk);
}

TEST(RationalTest, GcdAndReduce) {
    // gcd answers 0 when either value is 0. The case of 0xFFFFFFFF with itself covers the top of
    // the range.
    EXPECT_EQ(gcd(12, 18), 6u);
    EXPECT_EQ(gcd(0, 5), 0u);
    EXPECT_EQ(gcd(5, 0), 0u);
    EXPECT_EQ(gcd(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    Rational r{598, 2000};
    // gcd(598, 2000) is 2, giving 299/1000.
    r.reduce();
    EXPECT_EQ(r.numerator, 299u);
    EXPECT_EQ(r.denominator, 1000u);
    Rational z{0, 7};
    // gcd(0, 7) is 0 and reduce leaves the value as it is, so the denominator stays 7.
    z.reduce();
    EXPECT_EQ(z.denominator, 7u);
}

// toFixed16 gives the value times 65536, rounded to nearest. 1/3 is 21845.33 and gives 21845; 2/3
// is 43690.67 and gives 43691; 720000/10000 is 72 and gives 72 x 65536. A zero denominator gives
// 0, and values from 65536 up, whose result passes 2^31, are clamped to INT32_MAX.
TEST(RationalTest, ToFixed16) {
    struct Case {
        Rational r;
        std::int32_t fixed;
    } cases[] = {
        {{1, 3}, 21845}, {{2, 3}, 43691}, {{1, 0}, 0}, {{720000, 10000}, 72 * 65536},
        {{0, 5}, 0}, {{0xFFFFFFFFu, 1}, INT32_MAX}, {{65536, 1}, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.r.toFixed16(), c.fixed) << c.r.numerator << "/" << c.r.denominator;
}

// The answers match comparing the values after reduce. 114/1000 and 57/500 both become 57/500, but
// zero numerators do not reduce because gcd with 0 is 0, so 0/1 and 0/2 differ while 0/0 equals
// itself.
TEST(RationalTest, Equals) {
    EXPECT_TRUE((Rational{114, 1000}.equals({57, 500})));
    EXPECT_TRUE((Rational{299, 1000}.equals({598, 2000})));
    EXPECT_FALSE((Rational{1, 2}.equals({2, 3})));
    EXPECT_TRUE((Rational{0, 0}.equals({0, 0})));
    EXPECT_FALSE((Rational{0, 1}.equals({0, 2})));
}

}  // namespace
