// The engine's byte streams and file object.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "FileObject.h"
#include "IoStream.h"
#include "ScratchDir.h"

namespace {

using namespace rawdev;

// Each Win32 error code in the table maps to one of four library codes: two to 0, two to -2, two
// to -9 and three to -15. The error value is streamed into the failure message, so a mismatch
// names the code that failed.
TEST(Win32ErrorMapping, GroupsErrorsIntoLibraryCodes) {
    const struct { std::uint32_t error; Result code; } cases[] = {
        {0, 0}, {38, 0}, {8, -2}, {14, -2}, {39, -9}, {112, -9}, {5, -15}, {23, -15}, {1117, -15},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, qvrErrorFromWin32(c.error)) << c.error;
}

// Gives each test a 32-byte block whose bytes equal their own index, opened for reading. Because a
// byte's value is its offset, any value read shows where the read began.
class MemoryBlock : public ::testing::Test {
protected:
    void SetUp() override {
        for (unsigned i = 0; i < sizeof block; ++i) block[i] = static_cast<std::uint8_t>(i);
        // The size has to be set before open, because an unsized stream refuses to open (see
        // OpensOnlyWithASize).
        ASSERT_EQ(0, stream.setSize(sizeof block));
        ASSERT_EQ(0, stream.open(block, kOpenRead));
    }
    std::uint8_t block[32];
    MemoryBlockStream stream;
};

TEST_F(MemoryBlock, OpensOnlyWithASize) {
    MemoryBlockStream empty;
    // No setSize call was made, so open answers -12.
    EXPECT_EQ(-12, empty.open(block, kOpenRead));
}

// From 28, a 10-byte read would end at 38, past the 32-byte block. The whole read is refused with
// -2 and tell stays 28. A 4-byte read ends exactly at 32, so it succeeds and returns byte 28.
TEST_F(MemoryBlock, ReadPastTheEndFailsAndKeepsThePosition) {
    ASSERT_EQ(28, stream.seek(28, kSeekStart));
    std::uint8_t out[10] = {};
    std::uint32_t n = 10;
    EXPECT_EQ(-2, stream.read(out, &n));
    EXPECT_EQ(28, stream.tell());
    n = 4;
    EXPECT_EQ(0, stream.read(out, &n));
    EXPECT_EQ(28, out[0]);
    EXPECT_EQ(32, stream.tell());
    EXPECT_EQ(30, stream.seek(30, kSeekStart));
    // From 30, four bytes would end at 34, so readExact passes on the stream's own -2.
    EXPECT_EQ(-2, stream.readExact(out, 4)) << "the stream's own status comes through";
}

// From 24, an 8-byte write would end at 32, the block size, and is refused with -2. Seven bytes
// end at 31 and are accepted, so byte 30 becomes 9 and byte 31 keeps its fill value of 31.
TEST_F(MemoryBlock, WriteMayNotReachTheLastByte) {
    ASSERT_EQ(24, stream.seek(24, kSeekStart));
    const std::uint8_t in[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    std::uint32_t n = 8;
    EXPECT_EQ(-2, stream.write(in, &n));
    n = 7;
    EXPECT_EQ(0, stream.write(in, &n));
    EXPECT_EQ(9, block[30]);
    EXPECT_EQ(31, block[31]);
}

// Starting at 10, each refused seek answers -1 and leaves the position alone. For kSeekCurrent,
// 10+23=33 and 10-11=-1 fall outside 0..32. For kSeekEnd the offset is counted back from 32: 30
// gives 2, while -1 and 33 give 33 and -1. A huge offset and an unknown whence of 7 are also
// refused. Exactly 32 (10+22) is allowed.
TEST_F(MemoryBlock, SeekOutOfRangeLeavesThePositionUnchanged) {
    ASSERT_EQ(10, stream.seek(10, kSeekStart));
    EXPECT_EQ(-1, stream.seek(33, kSeekStart));
    EXPECT_EQ(-1, stream.seek(-1, kSeekStart));
    EXPECT_EQ(-1, stream.seek(23, kSeekCurrent));
    EXPECT_EQ(-1, stream.seek(-11, kSeekCurrent));
    EXPECT_EQ(-1, stream.seek(-1, kSeekEnd));
    EXPECT_EQ(-1, stream.seek(33, kSeekEnd));
    EXPECT_EQ(-1, stream.seek(0x7FFFFFFF, kSeekCurrent));
    EXPECT_EQ(-1, stream.seek(0, 7));
    EXPECT_EQ(10, stream.tell());
    EXPECT_EQ(32, stream.seek(22, kSeekCurrent));
    EXPECT_EQ(2, stream.seek(30, kSeekEnd));
}

// Memory sources with size 0, a negative size or kind 7, and a path that does not exist, all give
// -3. A failed open leaves the object closed, and closing an object that was never opened still
// returns 0.
TEST(FileObjectOpen, RefusesBadSourcesWithMinusThree) {
    std::uint8_t block[16] = {};
    const QvrHandle memoryWithoutSize{kQvrSourceMemory, 0, nullptr};
    const QvrHandle memoryNegative{kQvrSourceMemory, -5, nullptr};
    const QvrHandle otherKind{7, 16, nullptr};
    const QvrHandle byPath{kQvrSourcePath, 0, nullptr};
    for (const QvrHandle* h : {&memoryWithoutSize, &memoryNegative, &otherKind}) {
        FileObject f;
        EXPECT_EQ(-3, f.open(block, h, kOpenRead));
        EXPECT_EQ(1, f.isClosed());
    }
    FileObject missing;
    EXPECT_EQ(-3, missing.open("Z:\\no\\such\\folder\\file.QVR", &byPath, kOpenRead));

    FileObject never;
    EXPECT_EQ(0, never.close());
}

// The memory stream's size comes from the handle's size field. Closing twice returns 0 both times.
TEST(FileObjectOpen, MemoryBlockOfTheHandleSize) {
    std::uint8_t block[16] = {1, 2, 3};
    const QvrHandle h{kQvrSourceMemory, 16, nullptr};
    FileObject f;
    ASSERT_EQ(0, f.open(block, &h, kOpenRead));
    EXPECT_EQ(0, f.isClosed());
    EXPECT_EQ(16u, f.size());
    EXPECT_EQ(1, f.sourceKind());
    EXPECT_EQ(1, f.stream()->sourceKind());
    EXPECT_EQ(0x4949, f.byteOrder());
    EXPECT_EQ(0, f.close());
    EXPECT_EQ(1, f.isClosed());
    EXPECT_EQ(0, f.close());
}

// Another handle keeps the file open for read and write with both sharing flags, yet FileObject
// can still open it by path and read it.
TEST(Win32File, ReadsAFileThatAnotherHandleHoldsForWriting) {
    testkit::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.write("held.bin", std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e'});
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);

    const QvrHandle byPath{kQvrSourcePath, 0, nullptr};
    FileObject f;
    ASSERT_EQ(0, f.open(path.c_str(), &byPath, kOpenRead));
    EXPECT_EQ(5u, f.size());
    IoStream* s = f.stream();
    EXPECT_EQ(2, s->seek(2, kSeekStart));
    // The buffer is zero-filled, so out[3] ends the string that EXPECT_STREQ compares.
    char out[8] = {};
    EXPECT_EQ(3, s->readExact(out, 3));
    EXPECT_STREQ("cde", out);
    EXPECT_EQ(5, s->tell());
    // At the end of a file stream, readExact answers -15, not the -2 a memory stream gives. The
    // file stream also refuses setSize with -1.
    EXPECT_EQ(-15, s->readExact(out, 1)) << "a read at the end moves nothing";
    EXPECT_EQ(-1, s->setSize(10));
    EXPECT_EQ(0, f.close());
    CloseHandle(writer);
}

}  // namespace
