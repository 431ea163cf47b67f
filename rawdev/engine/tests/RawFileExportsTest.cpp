// The raw file exports, called through the loaded library as a converter
// calls them, on generated files opened by path and from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"
#include "ScratchDir.h"

namespace {

using testkit::QvrBuilder;

// Loads the library for each test, resolves its eight raw file exports by name and initialises it
// with descent(nullptr). TearDown releases it with ascent, which is skipped when SetUp failed
// before resolving that pointer.
class RawFileExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.loaded());
        descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
        ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
        hanagoi = lib.get<KVQvrHanagoiFn>("KVQvrHanagoi");
        kudagombe = lib.get<KVQvrKudagombeFn>("KVQvrKudagombe");
        oyabiccha = lib.get<KVQvrOyabicchaFn>("KVQvrOyabiccha");
        umeiro = lib.get<KVQvrUmeiroFn>("KVQvrUmeiro");
        hanamuro = lib.get<KVQvrHanamuroFn>("KVQvrHanamuro");
        kakure = lib.get<KVQvrKakureFn>("KVQvrKakure");
        // A missing export fails the test here instead of crashing later on a null call.
        ASSERT_TRUE(descent && ascent && hanagoi && kudagombe && oyabiccha && umeiro && hanamuro && kakure);
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(0, descent(nullptr));  // information only is enough for these exports
    }
    void TearDown() override {
        if (ascent) ascent();
    }

    // Opens `bytes` by path (kind 0) or from memory (kind 1).
    std::int16_t open(QvrHandle& h, int kind, const std::vector<std::uint8_t>& bytes, const char* name = "raw.QVR") {
        // By path, the bytes go to a scratch file called `name`, so the name's extension reaches
        // the extension check; the handle's size field stays 0.
        if (kind == kQvrSourcePath) {
            path = dir.write(name, bytes);
            h = QvrHandle{kQvrSourcePath, 0, nullptr};
            return kudagombe(const_cast<char*>(path.c_str()), &h);
        }
        // From memory, the bytes are copied into the fixture, which keeps the block alive after
        // open returns until the next open replaces it; the size field carries its byte count.
        memory = bytes;
        h = QvrHandle{kQvrSourceMemory, static_cast<std::int32_t>(memory.size()), nullptr};
        return kudagombe(memory.data(), &h);
    }

    testkit::DevLibrary lib;
    testkit::ScratchDir dir;
    std::string path;
    std::vector<std::uint8_t> memory;
    KVQvrDescentFn descent = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrHanagoiFn hanagoi = nullptr;
    KVQvrKudagombeFn kudagombe = nullptr;
    KVQvrOyabicchaFn oyabiccha = nullptr;
    KVQvrUmeiroFn umeiro = nullptr;
    KVQvrHanamuroFn hanamuro = nullptr;
    KVQvrKakureFn kakure = nullptr;
};

// Between ascent() and the next descent(), every export answers -1 even with valid arguments. Once
// the library is initialised again, each null pointer argument is also answered with -1.
TEST_F(RawFileExports, NeedTheLibraryInitialisedAndTheirPointers) {
    const std::string file = dir.write("a.QVR", QvrBuilder::fromDescription("").bytes());
    QvrHandle h{kQvrSourcePath, 0, nullptr};
    ASSERT_EQ(0, kudagombe(const_cast<char*>(file.c_str()), &h));
    QvrRawInfo raw;
    QvrHeaderInfo header;
    std::int32_t size = 0;
    std::vector<std::uint8_t> jpeg(1 << 16);

    ASSERT_EQ(0, ascent());
    QvrHandle other{kQvrSourcePath, 0, nullptr};
    EXPECT_EQ(-1, hanagoi(file.c_str(), &size));
    EXPECT_EQ(-1, kudagombe(const_cast<char*>(file.c_str()), &other));
    EXPECT_EQ(-1, umeiro(&h, &raw));
    EXPECT_EQ(-1, hanamuro(&h, jpeg.data()));
    EXPECT_EQ(-1, kakure(&h, &header));
    EXPECT_EQ(-1, oyabiccha(&h));
    ASSERT_EQ(0, descent("sRGB EX/0/"));

    EXPECT_EQ(-1, hanagoi(nullptr, &size));
    EXPECT_EQ(-1, hanagoi(file.c_str(), nullptr));
    EXPECT_EQ(-1, kudagombe(nullptr, &other));
    EXPECT_EQ(-1, kudagombe(const_cast<char*>(file.c_str()), nullptr));
    EXPECT_EQ(-1, umeiro(&h, nullptr));
    EXPECT_EQ(-1, umeiro(nullptr, &raw));
    EXPECT_EQ(-1, hanamuro(&h, nullptr));
    EXPECT_EQ(-1, kakure(&h, nullptr));
    EXPECT_EQ(-1, oyabiccha(nullptr));
    // The handle opened before ascent() still closes with 0 after the library has been set up
    // again.
    EXPECT_EQ(0, oyabiccha(&h));
}

// hanagoi reports the file's byte count by path without any extension check, and -1 for a missing
// file.
TEST_F(RawFileExports, FileSizeByPath) {
    const std::vector<std::uint8_t> bytes = QvrBuilder::fromDescription("").bytes();
    std::int32_t size = -1;
    EXPECT_EQ(0, hanagoi(dir.write("sized.any", bytes).c_str(), &size));
    EXPECT_EQ(static_cast<std::int32_t>(bytes.size()), size);
    EXPECT_EQ(-1, hanagoi(dir.file("missing.QVR").c_str(), &size));
}

TEST_F(RawFileExports, ExtensionIsCheckedForPathsOnly) {
    const std::vector<std::uint8_t> bytes = QvrBuilder::fromDescription("").bytes();
    // Only names whose last extension is qvr, in any letter case, open. Anything else, including a
    // longer extension or qvr followed by another extension, answers -3 and leaves the handle's
    // object null.
    const struct { const char* name; std::int16_t code; } cases[] = {
        {"lower.qvr", 0}, {"Mixed.QvR", 0}, {"five.QVRX", -3}, {"other.JPG", -3}, {"nodot", -3}, {"dir.qvr.bak", -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QvrHandle h;
        EXPECT_EQ(c.code, open(h, kQvrSourcePath, bytes, c.name));
        if (c.code == 0) {
            EXPECT_NE(nullptr, h.object);
            EXPECT_EQ(0, oyabiccha(&h));
        } else {
            EXPECT_EQ(nullptr, h.object);
        }
    }
    // A non-null object set beforehand shows that a failed open resets it; a missing file fails
    // with the same -3 as a wrong extension.
    QvrHandle h{kQvrSourcePath, 0, reinterpret_cast<rawdev::RawFile*>(1)};
    EXPECT_EQ(-3, kudagombe(const_cast<char*>(dir.file("absent.QVR").c_str()), &h));
    EXPECT_EQ(nullptr, h.object) << "a failed open leaves the handle empty";

    // Memory blocks: no extension test, but a size.
    memory = bytes;
    // Memory blocks are refused with -3 when the size is 0 or below, and when the source kind is
    // neither 0 nor 1.
    h = QvrHandle{kQvrSourceMemory, 0, nullptr};
    EXPECT_EQ(-3, kudagombe(memory.data(), &h));
    h = QvrHandle{kQvrSourceMemory, -1, nullptr};
    EXPECT_EQ(-3, kudagombe(memory.data(), &h));
    h = QvrHandle{2, 100, nullptr};
    EXPECT_EQ(-3, kudagombe(memory.data(), &h));
}

// Closing a handle with no object answers -12, both before any open and after a close; reading a
// closed handle answers -1.
TEST_F(RawFileExports, CloseEmptiesTheHandle) {
    QvrHandle h{kQvrSourcePath, 0, nullptr};
    EXPECT_EQ(-12, oyabiccha(&h));
    ASSERT_EQ(0, open(h, kQvrSourceMemory, QvrBuilder::fromDescription("").bytes()));
    EXPECT_EQ(0, oyabiccha(&h));
    EXPECT_EQ(nullptr, h.object);
    EXPECT_EQ(-12, oyabiccha(&h));
    QvrRawInfo raw;
    EXPECT_EQ(-1, umeiro(&h, &raw));
}

// Every layout, by path and from memory: header, raw information and JPEG.
TEST_F(RawFileExports, ReadsEveryLayoutByPathAndFromMemory) {
    // Each layout sits between the same model and words64 lines and the same plane set 1 tag, so
    // every variant has the same model, raw information fields and JPEG to compare.
    const char* layouts[] = {
        "version = 0200\n",
        "",
        "[planeset 1]\nlayout = strided\nblock = 100\nstride = 128\n",
        "[planeset 1]\nwidth = 32\nheight = 6\nlayout = interleaved\nblock = 64\nstride = 128\n",
        "[planeset 1]\nencoding = bzip2\n[planeset 2]\nencoding = bzip2\nlayout = strided\nblock = 20\nstride = 30\n",
    };
    for (const char* layout : layouts) {
        QvrBuilder b = QvrBuilder::fromDescription(std::string("model = \"QV-7125 Test\"\nwords64 = 1 2 3 4 5\n") + layout +
                                                   "\n[planeset 1]\ntag 0x9540 = u16 1 1 400 2\n");
        // Both sources must give the same results from the same bytes.
        for (int kind : {kQvrSourcePath, kQvrSourceMemory}) {
            SCOPED_TRACE(std::string(layout) + (kind ? "from memory" : "by path"));
            QvrHandle h;
            ASSERT_EQ(0, open(h, kind, b.bytes()));
            QvrHeaderInfo header;
            ASSERT_EQ(0, kakure(&h, &header));
            EXPECT_EQ(0, std::memcmp(header.cameraId, "KV712502", 8));
            EXPECT_STREQ("QV-7125 Test", header.model);
            // The version 0200 layout has a shorter header: words from 11 on read 0, except word
            // 12, which holds the builder's word 10.
            const bool shortHeader = std::strncmp(layout, "version = 0200", 14) == 0;
            for (unsigned i = 0; i < 21; ++i) {
                std::uint32_t expected = b.headerWord(i);
                if (shortHeader && i >= 11) expected = i == 12 ? b.headerWord(10) : 0;
                EXPECT_EQ(expected, header.words[i]) << "word " << i;
            }
            QvrRawInfo raw;
            ASSERT_EQ(0, umeiro(&h, &raw));
            EXPECT_STREQ("QV-7125 Test", raw.model);
            EXPECT_EQ(5u, raw.words64[4]);
            EXPECT_EQ(b.jpeg().size(), raw.jpegLength);
            EXPECT_EQ(b.headerWord(10), raw.cfaLength);
            EXPECT_EQ(2u, raw.dynamicRange4);
            EXPECT_EQ(400u, raw.dynamicRange3);
            EXPECT_EQ(10u, raw.dynamicRangeIndex);  // 400 / 2: the first step not below 200
            EXPECT_EQ(210, raw.dynamicRangePercent);
            // The buffer is sized from the reported jpegLength, so the comparison below checks the
            // length and the content together.
            std::vector<std::uint8_t> jpeg(raw.jpegLength);
            ASSERT_EQ(0, hanamuro(&h, jpeg.data()));
            EXPECT_EQ(b.jpeg(), jpeg);
            EXPECT_EQ(0, oyabiccha(&h));
        }
    }
}

// Opening checks only the name, and the content is first judged on a read. A text file answers -7
// again on the second read instead of being treated as already read.
TEST_F(RawFileExports, WrongFilesAreFoundByTheFirstRead) {
    // A text file named .QVR opens; reading it says it is no raw file.
    std::vector<std::uint8_t> text(300, 'a');
    QvrHandle h;
    ASSERT_EQ(0, open(h, kQvrSourcePath, text));
    QvrRawInfo raw;
    EXPECT_EQ(-7, umeiro(&h, &raw));
    EXPECT_EQ(-7, umeiro(&h, &raw));
    EXPECT_EQ(0, oyabiccha(&h));

    // Another camera's file: refused on every call, never taken as read.
    const std::vector<std::uint8_t> foreign = QvrBuilder::fromDescription("camera = KV712401\n").bytes();
    for (int kind : {kQvrSourcePath, kQvrSourceMemory}) {
        ASSERT_EQ(0, open(h, kind, foreign));
        QvrHeaderInfo header;
        std::vector<std::uint8_t> jpeg(1 << 16);
        EXPECT_EQ(-14, umeiro(&h, &raw));
        EXPECT_EQ(-14, umeiro(&h, &raw));
        EXPECT_EQ(-14, kakure(&h, &header));
        EXPECT_EQ(-14, hanamuro(&h, jpeg.data()));
        EXPECT_EQ(0, oyabiccha(&h));
    }
}

TEST_F(RawFileExports, BrokenFilesAnswerTheirCodes) {
    // Each case lists the codes expected from kakure, umeiro and hanamuro, in that order. Damage
    // to the header fails all three with -7. An offset or length past the end fails only the
    // exports that read that part, with -15. An oversized record fails umeiro with -1.
    const struct { const char* name; const char* description; std::int16_t kakure, umeiro, hanamuro; } cases[] = {
        {"truncated header", "[broken]\ntruncate = 100\n", -7, -7, -7},
        {"bad magic", "magic = QUORIVAM\n", -7, -7, -7},
        {"version 03", "version = 0300\n", -7, -7, -7},
        {"JPEG past the end", "[broken]\njpeg_length = 0xFFFFFF00\n", 0, 0, -15},
        {"JPEG offset wraps", "[broken]\njpeg_offset = 0xFFFFFFF8\njpeg_length = 0x100\n", 0, 0, -15},
        {"records past the end", "[broken]\nrecords1_offset = 0xFFFFFFFC\n", 0, -15, 0},
        {"second records past the end", "[planeset 2]\n[broken]\nrecords2_offset = 0x7FFFFFFF\n", 0, -15, 0},
        {"oversized record", "[planeset 1]\ntag 0x9530 = fill 2000 7\n", 0, -1, 0},
        {"cut short", "[planeset 1]\ntag 0x9300 = fill 32 1\n[broken]\ntruncate = 0x100\n", 0, -15, -15},
    };
    for (const auto& c : cases) {
        // A 16 x 16 JPEG is appended to every description, so the intact parts always include a
        // real JPEG to read.
        QvrBuilder b = QvrBuilder::fromDescription(std::string(c.description) + "[jpeg]\nwidth = 16\nheight = 16\n");
        for (int kind : {kQvrSourcePath, kQvrSourceMemory}) {
            SCOPED_TRACE(std::string(c.name) + (kind ? " from memory" : " by path"));
            QvrHandle h;
            ASSERT_EQ(0, open(h, kind, b.bytes()));
            QvrHeaderInfo header;
            QvrRawInfo raw;
            std::vector<std::uint8_t> jpeg(b.jpeg().size() + 16);
            EXPECT_EQ(c.kakure, kakure(&h, &header));
            EXPECT_EQ(c.umeiro, umeiro(&h, &raw));
            EXPECT_EQ(c.hanamuro, hanamuro(&h, jpeg.data()));
            // Closing succeeds whatever the reads answered.
            EXPECT_EQ(0, oyabiccha(&h));
        }
    }
}

}  // namespace
