// The compressed raw file writer through the library: size words by camera
// class, recompression and copy mode, progress and cancel, incompressible
// data, draining of the compressor, and the sections the writer must not
// lose or damage.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <string>
#include <vector>

#include "CmpSupport.h"
#include "QvrHeader.h"

namespace {

using namespace cmptest;
using namespace rawdev;
using testkit::QvrBuilder;

class Writer : public CmpTest {};

// The samples of a part as stored (little-endian 16-bit).
Bytes sampleBytes(const QvrBuilder& b, int set) {
    // Rebuilds the stored bytes low byte first, the form a decompressed part is compared against.
    Bytes out;
    for (std::uint16_t v : b.samples(set)) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// A compressed part of a written file: its size word in the given order and
// what its bzip2 stream holds.
Bytes decompressPart(const Bytes& o, int part, bool littleEndian, std::uint32_t* sizeWord) {
    // A compressed section opens with a 4-byte size word, read in the order given. The bzip2
    // stream fills the remaining length − 4 bytes.
    const unsigned base = part == 1 ? kWordData1Offset : kWordData2Offset;
    const std::uint32_t offset = word(o, base), length = word(o, base + 1);
    *sizeWord = littleEndian ? le32(o, offset) : be32(o, offset);
    // One byte beyond the announced size makes a longer stream show up as a wrong length, or as a
    // code other than BZ_OK, which returns empty.
    Bytes data(*sizeWord + 1);
    unsigned int n = static_cast<unsigned>(data.size());
    // The two trailing zeros are bzlib's small and verbosity arguments.
    const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(data.data()), &n,
                                              const_cast<char*>(reinterpret_cast<const char*>(o.data() + offset + 4)),
                                              length - 4, 0, 0);
    if (rc != BZ_OK) return {};
    data.resize(n);
    return data;
}

// KV712501 and KV712402 take a little-endian size word; the rest, including the unknown KV000001,
// take big-endian. Each camera is checked on both parts, and each size word must equal its part's
// raw byte count.
TEST_F(Writer, SizeWordOrderFollowsTheCameraClass) {
    const struct {
        const char* camera;
        bool littleEndian;
    } cameras[] = {{"KV712501", true}, {"KV712402", true}, {"KV712101", false}, {"KV712502", false}, {"KV000001", false}};
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.camera);
        QvrBuilder b = QvrBuilder::fromDescription(std::string("camera = ") + c.camera +
                                                   "\n[planeset 1]\nwidth = 64\nheight = 16\n[planeset 2]\nwidth = 48\nheight = 16\n");
        Compression r = compressBytes(cmp, dir, b.bytes());
        ASSERT_EQ(0, r.result);
        for (int part = 1; part <= 2; ++part) {
            std::uint32_t size = 0;
            EXPECT_EQ(sampleBytes(b, part), decompressPart(r.out, part, c.littleEndian, &size)) << "part " << part;
            EXPECT_EQ(sampleBytes(b, part).size(), size);
        }
    }
}

// Compressing the output again, or copying it, must give identical bytes. Sections that are
// already compressed are neither recompressed nor moved.
TEST_F(Writer, CompressedFileCompressedAgainKeepsItsSections) {
    QvrBuilder b = QvrBuilder::fromDescription("[planeset 1]\nwidth = 64\nheight = 16\n[planeset 2]\nwidth = 48\nheight = 16\n");
    const Compression first = compressBytes(cmp, dir, b.bytes());
    ASSERT_EQ(0, first.result);
    const Compression again = compressBytes(cmp, dir, first.out, 1, nullptr, nullptr, "again.QVR");
    ASSERT_EQ(0, again.result);
    EXPECT_EQ(first.out, again.out) << "the compressed sections are copied as they are, and laid out the same way";
    const Compression copied = compressBytes(cmp, dir, first.out, 0, nullptr, nullptr, "copied.QVR");
    EXPECT_EQ(first.out, copied.out);
}

// Copy mode keeps blocks of 64 every 100, but repacks block 16 every 64 as contiguous: the block
// word becomes the whole 256-byte section and the stride 0. When set 2 is contiguous, set 1 is
// repacked as well.
TEST_F(Writer, CopyKeepsBlocksApartUnlessTheyAreSparse) {
    const struct {
        const char* name;
        const char* description;
        std::uint32_t chunk1, step1, chunk2, step2;
    } cases[] = {
        {"strided", "[planeset 1]\nlayout = strided\nblock = 64\nstride = 100\n", 64, 100, 0, 0},
        {"sparse", "[planeset 1]\nlayout = strided\nblock = 16\nstride = 64\n", 256, 0, 0, 0},
        {"paired", "[planeset 1]\nlayout = strided\nblock = 32\nstride = 48\n[planeset 2]\nlayout = paired\nblock = 16\nstride = 48\nwidth = 8\n",
         32, 48, 16, 48},
        // Blocks of set 1 with a contiguous set 2 cannot share the space: set 1 becomes contiguous.
        {"strided beside contiguous", "[planeset 1]\nlayout = strided\nblock = 64\nstride = 100\n[planeset 2]\n", 256, 0, 256, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QvrBuilder b = QvrBuilder::fromDescription(c.description);
        const Compression r = compressBytes(cmp, dir, b.bytes(), 0);
        ASSERT_EQ(0, r.result);
        EXPECT_EQ(c.chunk1, word(r.out, kWordBlock1));
        EXPECT_EQ(c.step1, word(r.out, kWordStride1));
        if (b.spec().planeSets.size() == 2) {
            EXPECT_EQ(c.chunk2, word(r.out, kWordBlock2));
            EXPECT_EQ(c.step2, word(r.out, kWordStride2));
            EXPECT_EQ(b.samples(2), loadPlane(r.out, 2));
        }
        EXPECT_EQ(b.samples(1), loadPlane(r.out, 1));
    }
}

// Plane set 1 of 2 MiB is compressed in two pieces; plane set 2 in one.
const char kTwoPieces[] = "[planeset 1]\nwidth = 1024\nheight = 1024\n[planeset 2]\nwidth = 64\nheight = 16\n";

// Part 1 holds 1024 × 1024 two-byte samples, 0x200000 bytes. 45 × 0x180000 / 0x200000 truncates
// 33.75 to 33, so the first report is 38. Then 50 and 95 close parts 1 and 2.
TEST_F(Writer, ProgressRunsThroughBothPartsThenReaches100) {
    QvrBuilder b = QvrBuilder::fromDescription(kTwoPieces);
    Progress::reset();
    const Compression r = compressBytes(cmp, dir, b.bytes(), 1, nullptr, &Progress::callback);
    ASSERT_EQ(0, r.result);
    // 5 + 45 x 0x180000 / 0x200000, then the end of each part.
    EXPECT_EQ((std::vector<std::int32_t>{38, 50, 95, 100}), Progress::calls);

    Progress::reset();
    const Compression copied = compressBytes(cmp, dir, b.bytes(), 0, nullptr, &Progress::callback);
    ASSERT_EQ(0, copied.result);
    // Copying reports no pieces, only the two part ends and 100.
    EXPECT_EQ((std::vector<std::int32_t>{50, 95, 100}), Progress::calls);
}

TEST_F(Writer, CancelAtEveryProgressStepLeavesNoFile) {
    QvrBuilder b = QvrBuilder::fromDescription(kTwoPieces);
    for (std::int32_t compress : {1, 0}) {
        // The step counts match the progress lists: four calls when compressing, three when
        // copying. So a cancel is tried at every reported step.
        for (unsigned step = 1; step <= (compress ? 4u : 3u); ++step) {
            SCOPED_TRACE("compress " + std::to_string(compress) + ", step " + std::to_string(step));
            // The expectations below show the run answering -11 at this step. It then reports
            // nothing further, removes its output and leaves in.QVR byte for byte as it was.
            Progress::reset(step);
            const Compression r = compressBytes(cmp, dir, b.bytes(), compress, nullptr, &Progress::callback);
            EXPECT_EQ(-11, r.result);
            EXPECT_EQ(step, Progress::calls.size()) << "nothing more is reported after the cancel";
            EXPECT_FALSE(fileExists(r.outPath));
            EXPECT_EQ(b.bytes(), readFile(dir.file("in.QVR")));
        }
    }
}

TEST_F(Writer, IncompressibleDataFailsAndLeavesNoFile) {
    // Uniformly random 16-bit samples do not shrink under bzip2, so compression answers -1 with no
    // file. Copy mode still succeeds.
    QvrBuilder b = QvrBuilder::fromDescription("[planeset 1]\nwidth = 64\nheight = 32\nsamples = random 5\nmax = 65535\n");
    const Compression r = compressBytes(cmp, dir, b.bytes());
    EXPECT_EQ(-1, r.result);
    EXPECT_FALSE(fileExists(r.outPath));
    EXPECT_EQ(0, compressBytes(cmp, dir, b.bytes(), 0).result) << "copying it still works";
}

// Half zeros, half noise: the last compressor call produces more than one
// output buffer, which must all reach the file.
TEST_F(Writer, EveryCompressorOutputBufferIsWritten) {
    // 1024 × 1536 samples make 3 MiB. The first half is zeros and the second half comes from a
    // 32-bit xorshift with a fixed seed, so every run sees the same data.
    testkit::QvrSpec spec;
    testkit::QvrPlaneSetSpec& set = spec.planeSets[0];
    set.width = 1024;
    set.height = 1536;
    set.fill = testkit::SampleFill::Values;
    set.values.assign(std::size_t(set.width) * set.height, 0);
    std::uint32_t state = 0x2545F491;
    for (std::size_t i = set.values.size() / 2; i < set.values.size(); ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        set.values[i] = static_cast<std::uint16_t>(state);
    }
    QvrBuilder b(spec);
    const Compression r = compressBytes(cmp, dir, b.bytes());
    ASSERT_EQ(0, r.result);
    // The noise half is 0x180000 bytes and barely shrinks. A section larger than that plus its
    // 4-byte size word shows that more than one output buffer reached the file.
    EXPECT_GT(word(r.out, kWordData1Length), 0x180000u + 4) << "the noise alone fills more than one buffer";
    EXPECT_EQ(b.samples(1), loadPlane(r.out, 1));
}

TEST_F(Writer, SecondPartFoundByItsOffsetKeepsItsRecords) {
    // The length word of the second CFA header is 0; the development library
    // reads it from its offset all the same.
    QvrBuilder b = QvrBuilder::fromDescription(
        "[planeset 1]\nwidth = 64\nheight = 16\n[planeset 2]\nwidth = 64\nheight = 16\ntag 0x9540 = u16 1 2 3 4\n[broken]\nrecords2_length = 0\n");
    // The file header still carries a nonzero records 2 length. The output must keep that length
    // and copy exactly that many record bytes unchanged.
    const std::uint32_t recordsLength = b.headerWord(kWordRecords2Length);
    ASSERT_NE(0u, recordsLength);
    const Compression r = compressBytes(cmp, dir, b.bytes());
    ASSERT_EQ(0, r.result);
    EXPECT_EQ(recordsLength, word(r.out, kWordRecords2Length));
    const Bytes& s = b.bytes();
    const std::uint32_t from = b.headerWord(kWordRecords2Offset);
    EXPECT_EQ(Bytes(s.begin() + from, s.begin() + from + recordsLength),
              Bytes(r.out.begin() + word(r.out, kWordRecords2Offset),
                    r.out.begin() + word(r.out, kWordRecords2Offset) + recordsLength));
    EXPECT_EQ(b.samples(2), loadPlane(r.out, 2));
}

TEST_F(Writer, AlreadyCompressedSectionIsNeverCompressedTwice) {
    // Plane set 1 plain, plane set 2 compressed: the file is copied.
    QvrBuilder b = QvrBuilder::fromDescription("[planeset 1]\nwidth = 64\nheight = 16\n[planeset 2]\nencoding = bzip2\n");
    // Part 1 stays flag 0 even in compress mode. Part 2 keeps flag 1, its length and one stream
    // behind a big-endian size word.
    const Compression r = compressBytes(cmp, dir, b.bytes());
    ASSERT_EQ(0, r.result);
    EXPECT_EQ(0u, word(r.out, kWordEncoding1));
    EXPECT_EQ(1u, word(r.out, kWordEncoding2));
    EXPECT_EQ(b.headerWord(kWordData2Length), word(r.out, kWordData2Length));
    std::uint32_t size = 0;
    EXPECT_EQ(sampleBytes(b, 2), decompressPart(r.out, 2, false, &size)) << "one bzip2 stream of the samples";
}

TEST_F(Writer, BadHeadersAreRefusedWithoutAFile) {
    // Each bad version, magic or format string is refused with -7, and no output file may remain.
    for (const char* header : {"version = 0300\n", "magic = QUORIVAM\n", "format = \"CCD-RAW_\"\n"}) {
        SCOPED_TRACE(header);
        QvrBuilder b = QvrBuilder::fromDescription(header);
        const Compression r = compressBytes(cmp, dir, b.bytes());
        EXPECT_EQ(-7, r.result);
        EXPECT_FALSE(fileExists(r.outPath));
    }
    // A part 1 length of 0x7FFFFF00 reaches far past the file's end. Any nonzero code passes, but
    // no file may be left behind.
    QvrBuilder cut = QvrBuilder::fromDescription("[broken]\ndata1_length = 0x7FFFFF00\n");
    const Compression r = compressBytes(cmp, dir, cut.bytes());
    EXPECT_NE(0, r.result) << "a section past the end of the file";
    EXPECT_FALSE(fileExists(r.outPath));
}

// An embedded JPEG that the file cannot hold in full is a failure of the
// file's structure (-1), from a path as from a client's buffer, where a
// buffer read past its end would answer -2.
TEST_F(Writer, EmbeddedJpegPastTheEndOfTheFileFails) {
    // Each case puts the embedded JPEG past the end: too long, starting beyond the file, or with
    // an offset + length that wraps in 32 bits.
    const char* cases[] = {
        "[broken]\njpeg_length = 0x100000\n",
        "[broken]\njpeg_offset = 0x10000\n",
        "[broken]\njpeg_offset = 0xFFFFFFF8\njpeg_length = 0x100\n",  // wraps to a small end in 32 bits
    };
    const qvrcmp::CompressSettings settings{9, 0};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        Bytes source = QvrBuilder::fromDescription(c).bytes();
        const Compression byPath = compressBytes(cmp, dir, source);
        EXPECT_EQ(-1, byPath.result);
        EXPECT_FALSE(fileExists(byPath.outPath));

        qvrcmp::QvrHandle h{qvrcmp::kSourceMemory, static_cast<std::int32_t>(source.size()), source.data()};
        // The output buffer has 4096 bytes to spare beyond the source size.
        Bytes buffer(source.size() + 4096);
        Output o(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        EXPECT_EQ(-1, cmp.compress(&h, 1, &settings, &o.record, nullptr)) << "from memory";
    }
}

}  // namespace
