// The seven exports as a client calls them: library state, handles by path
// and in memory, argument checks, and what a failed compression leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CmpSupport.h"

namespace {

using namespace cmptest;
using qvrcmp::QvrHandle;
using testkit::QvrBuilder;

const char kFile[] = "[planeset 1]\nwidth = 64\nheight = 16\n";

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cmp.complete());
        ASSERT_TRUE(dir.ok());
        source = QvrBuilder::fromDescription(kFile).bytes();
        path = dir.write("source.QVR", source);
    }
    void TearDown() override { cmp.exit(); }

    CmpLibrary cmp;
    testkit::ScratchDir dir;
    Bytes source;
    std::string path;
    qvrcmp::CompressSettings settings{9, 30};
};

TEST_F(Exports, InitAndExitSwitchTheLibraryState) {
    std::int32_t version[2] = {};
    std::int32_t length = 0;
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    Output o(dir.file("out.QVR"));
    // Everything but init refuses before init, even with bad arguments.
    EXPECT_EQ(-1, cmp.exit());
    EXPECT_EQ(-1, cmp.query(nullptr));
    EXPECT_EQ(-1, cmp.query(version));
    EXPECT_EQ(-1, cmp.length(path.c_str(), &length));
    EXPECT_EQ(-1, cmp.open(path.c_str(), &h));
    EXPECT_EQ(-1, cmp.close(&h));
    EXPECT_EQ(-1, cmp.compress(&h, 1, &settings, &o.record, nullptr));
    EXPECT_FALSE(fileExists(o.target));

    EXPECT_EQ(-8, cmp.init(5));
    EXPECT_EQ(0, cmp.init(0));
    EXPECT_EQ(-1, cmp.init(0));
    EXPECT_EQ(-8, cmp.init(5)) << "the argument is tested first";
    EXPECT_EQ(-8, cmp.query(nullptr));
    EXPECT_EQ(0, cmp.query(version));
    EXPECT_EQ(1, version[0]);
    EXPECT_EQ(0, version[1]);
    EXPECT_EQ(0, cmp.exit());
    EXPECT_EQ(-1, cmp.exit());
}

TEST_F(Exports, LengthOfAFile) {
    ASSERT_EQ(0, cmp.init(0));
    std::int32_t length = 0;
    EXPECT_EQ(0, cmp.length(path.c_str(), &length));
    EXPECT_EQ(static_cast<std::int32_t>(source.size()), length);
    EXPECT_EQ(-8, cmp.length(nullptr, &length));
    EXPECT_EQ(-8, cmp.length(path.c_str(), nullptr));
    EXPECT_EQ(-3, cmp.length(dir.file("missing.QVR").c_str(), &length));
}

TEST_F(Exports, OpenAndCloseByPath) {
    ASSERT_EQ(0, cmp.init(0));
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    ASSERT_EQ(0, cmp.open(path.c_str(), &h));
    EXPECT_EQ(static_cast<std::int32_t>(source.size()), h.size);
    ASSERT_NE(nullptr, h.data);
    EXPECT_STREQ(path.c_str(), static_cast<const char*>(h.data)) << "a copy of the path";
    EXPECT_NE(static_cast<const void*>(path.c_str()), h.data);
    EXPECT_TRUE(DeleteFileA(path.c_str())) << "an open handle does not keep the file open";
    EXPECT_EQ(0, cmp.close(&h));
    EXPECT_EQ(0, h.size);
    EXPECT_EQ(nullptr, h.data);
    EXPECT_EQ(-12, cmp.close(&h));

    QvrHandle missing{qvrcmp::kSourcePath, 77, nullptr};
    EXPECT_EQ(-3, cmp.open(dir.file("missing.QVR").c_str(), &missing));
    EXPECT_EQ(0, missing.size);
    EXPECT_EQ(-8, cmp.open(nullptr, &h));
    EXPECT_EQ(-8, cmp.open(path.c_str(), nullptr));
    EXPECT_EQ(-8, cmp.close(nullptr));
}

TEST_F(Exports, OpenIntoMemory) {
    ASSERT_EQ(0, cmp.init(0));
    Bytes buffer(source.size() + 8, 0xEE);
    QvrHandle exact{qvrcmp::kSourceMemory, static_cast<std::int32_t>(source.size()), buffer.data()};
    ASSERT_EQ(0, cmp.open(path.c_str(), &exact));
    EXPECT_EQ(static_cast<std::int32_t>(source.size()), exact.size);
    EXPECT_EQ(source, Bytes(buffer.begin(), buffer.begin() + source.size()));
    EXPECT_EQ(0xEE, buffer[source.size()]);

    QvrHandle small{qvrcmp::kSourceMemory, static_cast<std::int32_t>(source.size() - 1), buffer.data()};
    EXPECT_EQ(-8, cmp.open(path.c_str(), &small));
    EXPECT_EQ(0, small.size);
    QvrHandle noBuffer{qvrcmp::kSourceMemory, 1 << 20, nullptr};
    EXPECT_EQ(-8, cmp.open(path.c_str(), &noBuffer));
    QvrHandle otherKind{2, 0, nullptr};
    EXPECT_EQ(-8, cmp.open(path.c_str(), &otherKind));
    EXPECT_EQ(0, otherKind.size);

    // Closing leaves the client's buffer alone, as often as it is called.
    EXPECT_EQ(0, cmp.close(&exact));
    EXPECT_EQ(0, exact.size);
    EXPECT_EQ(buffer.data(), exact.data);
    EXPECT_EQ(0, cmp.close(&exact));
    EXPECT_EQ(source, Bytes(buffer.begin(), buffer.begin() + source.size()));
}

TEST_F(Exports, CompressFromMemoryIntoABuffer) {
    ASSERT_EQ(0, cmp.init(0));
    Bytes in(source.size());
    QvrHandle h{qvrcmp::kSourceMemory, static_cast<std::int32_t>(in.size()), in.data()};
    ASSERT_EQ(0, cmp.open(path.c_str(), &h));

    Output file(dir.file("file.QVR"));
    ASSERT_EQ(0, cmp.compress(&h, 1, &settings, &file.record, nullptr));
    const Bytes expected = readFile(file.target);
    ASSERT_FALSE(expected.empty());

    // The memory block stream takes writes that stay below its capacity.
    Bytes buffer(expected.size() + 1, 0);
    Output fits(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    ASSERT_EQ(0, cmp.compress(&h, 1, &settings, &fits.record, nullptr));
    EXPECT_EQ(static_cast<std::int32_t>(expected.size()), fits.size);
    EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + expected.size()));

    Bytes tight(expected.size(), 0);
    Output tooSmall(tight.data(), static_cast<std::int32_t>(tight.size()));
    EXPECT_EQ(-2, cmp.compress(&h, 1, &settings, &tooSmall.record, nullptr));
    EXPECT_EQ(static_cast<std::int32_t>(tight.size()), tooSmall.size) << "the size is written on success only";
    Output negative(tight.data(), -5);
    EXPECT_EQ(-8, cmp.compress(&h, 1, &settings, &negative.record, nullptr));
    // An output buffer over the source's would overwrite what is still to be read.
    Output overlapping(in.data() + 100, 1 << 16);
    EXPECT_EQ(-8, cmp.compress(&h, 1, &settings, &overlapping.record, nullptr));
    EXPECT_EQ(source, in);
    EXPECT_EQ(0, cmp.close(&h));
}

TEST_F(Exports, CompressArgumentsAndStates) {
    ASSERT_EQ(0, cmp.init(0));
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    ASSERT_EQ(0, cmp.open(path.c_str(), &h));
    Output o(dir.file("out.QVR"));

    EXPECT_EQ(-8, cmp.compress(nullptr, 1, &settings, &o.record, nullptr));
    EXPECT_EQ(-8, cmp.compress(&h, 1, &settings, nullptr, nullptr));
    qvrcmp::CompressOutput noSize = o.record;
    noSize.size = nullptr;
    EXPECT_EQ(-8, cmp.compress(&h, 1, &settings, &noSize, nullptr));
    qvrcmp::CompressOutput noTarget = o.record;
    noTarget.target = nullptr;
    EXPECT_EQ(-8, cmp.compress(&h, 1, &settings, &noTarget, nullptr));
    EXPECT_FALSE(fileExists(o.target));

    // Checked once the output exists: it is deleted again.
    for (const qvrcmp::CompressSettings& bad : {qvrcmp::CompressSettings{0, 30}, qvrcmp::CompressSettings{10, 30},
                                                qvrcmp::CompressSettings{9, -1}, qvrcmp::CompressSettings{9, 251}}) {
        EXPECT_EQ(-8, cmp.compress(&h, 1, &bad, &o.record, nullptr));
        EXPECT_FALSE(fileExists(o.target));
    }
    EXPECT_EQ(-8, cmp.compress(&h, 1, nullptr, &o.record, nullptr));
    EXPECT_EQ(-8, cmp.compress(&h, 2, &settings, &o.record, nullptr));
    EXPECT_FALSE(fileExists(o.target));

    // Settings are not read when copying; the edges of the ranges are taken.
    EXPECT_EQ(0, cmp.compress(&h, 0, nullptr, &o.record, nullptr));
    EXPECT_TRUE(fileExists(o.target));
    for (const qvrcmp::CompressSettings& edge : {qvrcmp::CompressSettings{1, 0}, qvrcmp::CompressSettings{9, 250}})
        EXPECT_EQ(0, cmp.compress(&h, 1, &edge, &o.record, nullptr));

    // A closed handle, and a path handle without its path.
    ASSERT_EQ(0, cmp.close(&h));
    ASSERT_TRUE(DeleteFileA(o.target.c_str()));
    EXPECT_EQ(-12, cmp.compress(&h, 1, &settings, &o.record, nullptr));
    QvrHandle noPath{qvrcmp::kSourcePath, 100, nullptr};
    EXPECT_EQ(-12, cmp.compress(&noPath, 1, &settings, &o.record, nullptr));
    QvrHandle otherKind{7, 100, nullptr};
    EXPECT_EQ(-8, cmp.compress(&otherKind, 1, &settings, &o.record, nullptr));
    EXPECT_FALSE(fileExists(o.target));

    // A source that went away, an output that cannot be created.
    ASSERT_EQ(0, cmp.open(path.c_str(), &h));
    const std::string moved = dir.file("moved.QVR");
    ASSERT_TRUE(MoveFileA(path.c_str(), moved.c_str()));
    EXPECT_EQ(-3, cmp.compress(&h, 1, &settings, &o.record, nullptr));
    ASSERT_TRUE(MoveFileA(moved.c_str(), path.c_str()));
    Output nowhere(dir.file("no-such-folder\\out.QVR"));
    EXPECT_EQ(-3, cmp.compress(&h, 1, &settings, &nowhere.record, nullptr));
    EXPECT_EQ(0, cmp.close(&h));
}

TEST_F(Exports, CancelAtTheFinalReportDeletesTheWholeFile) {
    ASSERT_EQ(0, cmp.init(0));
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    ASSERT_EQ(0, cmp.open(path.c_str(), &h));
    Output o(dir.file("out.QVR"));
    struct Last {
        static std::int16_t __cdecl at100(std::int32_t percent) { return percent == 100 ? 0x100 : 0; }
        static std::int16_t __cdecl highBitsOnly(std::int32_t) { return static_cast<std::int16_t>(0); }
    };
    EXPECT_EQ(-11, cmp.compress(&h, 1, &settings, &o.record, &Last::at100));
    EXPECT_FALSE(fileExists(o.target));
    EXPECT_EQ(0, cmp.compress(&h, 1, &settings, &o.record, &Last::highBitsOnly));
    EXPECT_TRUE(fileExists(o.target));
    EXPECT_EQ(0, cmp.close(&h));
}

// Creating the output truncates it: an output that is the source is refused
// before anything is touched, however it is spelled.
TEST_F(Exports, OutputThatIsTheSourceIsRefused) {
    ASSERT_EQ(0, cmp.init(0));
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    ASSERT_EQ(0, cmp.open(path.c_str(), &h));
    std::vector<std::string> spellings = {path, dir.path() + "\\.\\source.QVR", dir.file("SOURCE.qvr")};
    const std::string link = dir.file("link.QVR");
    if (CreateHardLinkA(link.c_str(), path.c_str(), nullptr)) spellings.push_back(link);
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        Output o(spelling);
        EXPECT_EQ(-8, cmp.compress(&h, 1, &settings, &o.record, nullptr));
        EXPECT_EQ(source, readFile(path)) << "the source is neither truncated nor deleted";
    }
    EXPECT_EQ(0, cmp.close(&h));
}

// Opening a path handle that is open already replaces its path copy; the
// earlier one is freed, also when the new open fails, and also when the new
// path is that very copy.  The exports are linked into the test here, so that
// their allocations are counted.
TEST_F(Exports, ReopeningAPathHandleFreesItsEarlierPath) {
    ASSERT_EQ(0, QvrCmpInit(0));
    const std::string other = dir.write("other.QVR", Bytes(source.begin(), source.begin() + 200));
    testkit::AllocationScope scope;
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    ASSERT_EQ(0, QvrCmpOpen(path.c_str(), &h));
    ASSERT_EQ(0, QvrCmpOpen(other.c_str(), &h));
    EXPECT_EQ(200, h.size);
    EXPECT_STREQ(other.c_str(), static_cast<const char*>(h.data));
    ASSERT_EQ(0, QvrCmpOpen(static_cast<const char*>(h.data), &h)) << "its own path copy";
    EXPECT_STREQ(other.c_str(), static_cast<const char*>(h.data));
    EXPECT_EQ(1, scope.leaked()) << "one path copy";

    EXPECT_EQ(-3, QvrCmpOpen(dir.file("missing.QVR").c_str(), &h));
    EXPECT_EQ(0, h.size);
    EXPECT_EQ(nullptr, h.data);
    EXPECT_EQ(0, scope.leaked());
    EXPECT_EQ(-12, QvrCmpClose(&h)) << "the failed open left the handle closed";

    ASSERT_EQ(0, QvrCmpOpen(path.c_str(), &h));
    EXPECT_EQ(0, QvrCmpClose(&h));
    EXPECT_EQ(0, scope.leaked());
    EXPECT_EQ(0, QvrCmpExit());
}

// A record's words other than its kind are the client's until the library
// fills them: a record never set, a buffer record reused by path without a
// close, or a path filled in by hand is neither freed nor read as a path.
// The client's buffer is made before the scope, so that freeing it would show
// as one allocation fewer.
TEST_F(Exports, OnlyThePathCopiesTheLibraryMadeAreFreed) {
    ASSERT_EQ(0, QvrCmpInit(0));
    char* const clientBuffer = new char[source.size()];
    std::memcpy(clientBuffer, path.c_str(), path.size() + 1);
    const std::string text(clientBuffer);
    Output o(dir.file("out.QVR"));
    const struct {
        const char* what;
        QvrHandle record;
    } records[] = {
        {"left uninitialised", {qvrcmp::kSourcePath, 77, clientBuffer}},
        {"a buffer record reused by path", {qvrcmp::kSourcePath, static_cast<std::int32_t>(source.size()), clientBuffer}},
    };
    for (const auto& c : records) {
        SCOPED_TRACE(c.what);
        testkit::AllocationScope scope;
        QvrHandle h = c.record;
        ASSERT_EQ(0, QvrCmpOpen(path.c_str(), &h));
        EXPECT_NE(static_cast<void*>(clientBuffer), h.data);
        EXPECT_EQ(1, scope.leaked()) << "the path copy, and the client's buffer still there";
        EXPECT_EQ(text, std::string(clientBuffer));
        EXPECT_EQ(0, QvrCmpClose(&h));
        EXPECT_EQ(0, scope.leaked());
    }

    // Neither closed nor compressed from: the path is not one of the library's.
    testkit::AllocationScope scope;
    QvrHandle byHand{qvrcmp::kSourcePath, static_cast<std::int32_t>(source.size()), clientBuffer};
    EXPECT_EQ(-12, QvrCmpClose(&byHand));
    EXPECT_EQ(static_cast<void*>(clientBuffer), byHand.data);
    EXPECT_EQ(-12, QvrCmpCompress(&byHand, 1, &settings, &o.record, nullptr));
    EXPECT_FALSE(fileExists(o.target));
    // Nor is it a buffer when a path record is reused for memory unclosed.
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    ASSERT_EQ(0, QvrCmpOpen(path.c_str(), &h));
    h.kind = qvrcmp::kSourceMemory;
    h.size = 1 << 20;
    EXPECT_EQ(-8, QvrCmpOpen(path.c_str(), &h));
    EXPECT_EQ(0, h.size);
    EXPECT_EQ(nullptr, h.data);
    EXPECT_EQ(0, scope.leaked());
    EXPECT_EQ(text, std::string(clientBuffer));
    delete[] clientBuffer;
    EXPECT_EQ(0, QvrCmpExit());
}

// A record opened by path and then switched to another kind without a close:
// its path copy is no buffer to compress from, and the close frees it
// whatever the kind says.
TEST_F(Exports, APathRecordSwitchedToAnotherKindIsNeitherReadNorLeaked) {
    ASSERT_EQ(0, QvrCmpInit(0));
    Output o(dir.file("out.QVR"));
    for (const std::uint8_t kind : {std::uint8_t{qvrcmp::kSourceMemory}, std::uint8_t{7}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        testkit::AllocationScope scope;
        QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
        ASSERT_EQ(0, QvrCmpOpen(path.c_str(), &h));
        ASSERT_EQ(static_cast<std::int32_t>(source.size()), h.size);
        h.kind = kind;
        EXPECT_EQ(-8, QvrCmpCompress(&h, 1, &settings, &o.record, nullptr));
        EXPECT_FALSE(fileExists(o.target));
        EXPECT_EQ(1, scope.leaked()) << "the path copy until the close";
        EXPECT_EQ(0, QvrCmpClose(&h));
        EXPECT_EQ(nullptr, h.data);
        EXPECT_EQ(0, h.size);
        EXPECT_EQ(0, scope.leaked());
        EXPECT_EQ(0, QvrCmpClose(&h)) << "a closed record of that kind";
    }
    EXPECT_EQ(0, QvrCmpExit());
}

// An empty file opens by path to a handle that is not open (size 0); its
// path copy goes with the next open of the record, or with its close.
TEST_F(Exports, AnEmptyFileByPathKeepsNothingBehind) {
    ASSERT_EQ(0, QvrCmpInit(0));
    const std::string empty = dir.write("empty.QVR", Bytes());
    Output o(dir.file("out.QVR"));
    testkit::AllocationScope scope;
    QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    ASSERT_EQ(0, QvrCmpOpen(empty.c_str(), &h));
    EXPECT_EQ(0, h.size);
    EXPECT_EQ(-12, QvrCmpCompress(&h, 1, &settings, &o.record, nullptr));
    ASSERT_EQ(0, QvrCmpOpen(path.c_str(), &h));
    EXPECT_EQ(1, scope.leaked()) << "the empty file's path copy is gone";
    ASSERT_EQ(0, QvrCmpOpen(empty.c_str(), &h));
    EXPECT_EQ(0, QvrCmpClose(&h));
    EXPECT_EQ(0, scope.leaked());
    EXPECT_EQ(-12, QvrCmpClose(&h));
    EXPECT_EQ(0, QvrCmpExit());
}

}  // namespace
