// The round trip: generated raw files of every layout compressed (and copied)
// by KVQvrCmp.DLL, then read back by the development library.  Both files
// must give the same raw samples and the same image information; the output's
// header and sections must be laid out as the compressed format says.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CmpSupport.h"
#include "DevLibrary.h"
#include "ParamFileGen.h"
#include "QvrHeader.h"
#include "RawDevApi.h"
#include "RoundTripLayouts.h"

namespace {

using namespace cmptest;
using testkit::QvrBuilder;

// The parts of the image information that come from the CFA header records
// and the embedded JPEG's Exif block, read through RD0ADF36.DLL.
class DevelopmentLibrary {
public:
    // Resolves the exports of RD0ADF36.DLL once per object; a missing one stays null and ready()
    // reports it. descent(nullptr) here is paired with ascent() in the destructor, so the library
    // stays in that state for the object's whole life.
    DevelopmentLibrary() {
        descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
        ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
        open = lib.get<KVQvrKudagombeFn>("KVQvrKudagombe");
        close = lib.get<KVQvrOyabicchaFn>("KVQvrOyabiccha");
        gurukun = lib.get<KVQvrGurukunFn>("KVQvrGurukun");
        const auto nejirinbou = lib.get<KVQvrNejirinbouFn>("KVQvrNejirinbou");
        if (descent) descent(nullptr);
        // The room for the embedded JPEG behind the image information.
        std::int32_t figures[4] = {};
        // nejirinbou gets a 1 MiB sample block and fills four figures, and the third one becomes
        // infoSize. If the export is absent, infoSize stays 0 (ready() does not check it), and
        // imageInformation answers empty for every file.
        if (nejirinbou) nejirinbou(paramgen::sampleBlock(1, kJpegRoom).bytes.data(), figures);
        infoSize = static_cast<std::size_t>(figures[2]);
    }
    ~DevelopmentLibrary() {
        if (ascent) ascent();
    }
    bool ready() const { return descent && ascent && open && close && gurukun; }

    // Plane information 1 and 2, ISO speed, exposure time, flash and the plane flags.
    Bytes imageInformation(const Bytes& file) {
        // The picked ranges reach byte 7839, so any smaller buffer is refused with an empty
        // result. The round trip asserts that this result is not empty.
        if (infoSize < 7848) return {};
        // open gets a pointer into a private copy, so the caller's bytes never reach the library.
        // The handle carries only the memory source kind and the copy's size.
        Bytes copy = file, info(infoSize, 0);
        QvrHandle h{kQvrSourceMemory, static_cast<std::int32_t>(copy.size()), nullptr};
        if (open(copy.data(), &h) != 0) return {};
        const std::int16_t r = gurukun(&h, info.data());
        // close runs before r is checked, so the handle is released whether gurukun succeeded or
        // not.
        close(&h);
        if (r != 0) return {};
        // Three ranges are joined: 5608 + 16 + 3 = 5627 bytes. The rest of the information block
        // is left out of the comparison.
        Bytes picked(info.begin() + 4, info.begin() + 5612);
        picked.insert(picked.end(), info.begin() + 7672, info.begin() + 7688);
        picked.insert(picked.end(), info.begin() + 7836, info.begin() + 7839);
        return picked;
    }

private:
    static constexpr std::int32_t kJpegRoom = 1 << 20;
    testkit::DevLibrary lib{"RD0ADF36.DLL"};
    std::size_t infoSize = 0;
    KVQvrDescentFn descent = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrKudagombeFn open = nullptr;
    KVQvrOyabicchaFn close = nullptr;
    KVQvrGurukunFn gurukun = nullptr;
};

class RoundTrip : public CmpTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ready());
        CmpTest::SetUp();
    }

    DevelopmentLibrary dev;
};

// The sections follow each other as the format lays them out, and the file
// ends where the last section ends.
void expectLaidOut(const Bytes& o) {
    using namespace rawdev;
    // A second part exists only when its record offset word is nonzero. Without one, every word
    // from that offset through the part 2 length must be zero, as checked at the end.
    const bool part2 = word(o, kWordRecords2Offset) != 0;
    EXPECT_EQ(0, std::memcmp(o.data() + 16, "0201", 4));
    EXPECT_EQ(148u, word(o, kWordJpegOffset));
    const std::uint32_t records1 = 148 + word(o, kWordJpegLength);
    EXPECT_EQ(records1, word(o, kWordRecords1Offset));
    const std::uint32_t length1 = word(o, kWordData1Length), chunk1 = word(o, kWordBlock1);
    std::uint64_t end = 0;
    // A block size equal to the section length means part 1 is contiguous. Records 1, data 1,
    // records 2 and data 2 then follow each other with no gap.
    if (chunk1 == length1) {
        EXPECT_EQ(records1 + word(o, kWordRecords1Length), word(o, kWordData1Offset));
        end = word(o, kWordData1Offset) + std::uint64_t(length1);
        if (part2) {
            EXPECT_EQ(end, word(o, kWordRecords2Offset));
            EXPECT_EQ(word(o, kWordRecords2Offset) + word(o, kWordRecords2Length), word(o, kWordData2Offset));
        }
    } else {
        // In the blocked layout both record sections come first. Data 1 follows in chunk1-byte
        // blocks every step1 bytes, and data 2 starts one chunk after data 1, in the gap those
        // blocks leave.
        const std::uint32_t step1 = word(o, kWordStride1);
        ASSERT_GE(step1, chunk1);
        const std::uint32_t records2 = records1 + word(o, kWordRecords1Length);
        if (part2) {
            EXPECT_EQ(records2, word(o, kWordRecords2Offset));
            EXPECT_EQ(records2 + word(o, kWordRecords2Length), word(o, kWordData1Offset));
            EXPECT_EQ(word(o, kWordData1Offset) + chunk1, word(o, kWordData2Offset));
        } else {
            EXPECT_EQ(records2, word(o, kWordData1Offset));
        }
        // Worked example: length1 256, chunk1 64 and step1 100 give 4 blocks. Part 1 then ends at
        // data1 + 3 × 100 + (256 − 192) = data1 + 364, since only the last block may be short.
        const std::uint32_t blocks = (length1 + chunk1 - 1) / chunk1;
        end = word(o, kWordData1Offset) + std::uint64_t(blocks - 1) * step1 + (length1 - (blocks - 1) * chunk1);
    }
    if (part2) {
        const std::uint32_t length2 = word(o, kWordData2Length), chunk2 = word(o, kWordBlock2);
        std::uint64_t end2 = word(o, kWordData2Offset) + std::uint64_t(length2);
        // A block word of 0 or equal to the length means part 2 is contiguous. Otherwise its end
        // uses the same block arithmetic with its own stride.
        if (chunk2 != 0 && chunk2 != length2) {
            const std::uint32_t blocks = (length2 + chunk2 - 1) / chunk2;
            end2 = word(o, kWordData2Offset) + std::uint64_t(blocks - 1) * word(o, kWordStride2) +
                   (length2 - (blocks - 1) * chunk2);
        }
        // With interleaved blocks either part can end last, so the file must end at the later end,
        // with no trailing bytes.
        if (end2 > end) end = end2;
    } else {
        for (unsigned i = kWordRecords2Offset; i <= kWordData2Length; ++i) EXPECT_EQ(0u, word(o, i)) << "word " << i;
    }
    EXPECT_EQ(end, o.size());
}

// What plane set `set` of a generated file holds: its samples, and where a
// plain section ends before the plane (at a whole sample), zeros from there on.
std::vector<std::uint16_t> planeOf(QvrBuilder& b, int set) {
    using namespace rawdev;
    std::vector<std::uint16_t> v = b.samples(set);
    const Bytes& file = b.bytes();
    const unsigned base = set == 1 ? kWordData1Length : kWordData2Length;
    // A section counts as plain when the file is version 0200, or when the word after the part's
    // length (its compressed flag) is 0.
    const bool plain = std::memcmp(file.data() + 16, "0200", 4) == 0 || word(file, base + 1) == 0;
    // A plain section shorter than the plane reads back only length / 2 whole samples. For
    // example, 100 bytes keep samples 0 to 49 and zero the rest.
    if (plain && word(file, base) / 2 < v.size()) std::fill(v.begin() + word(file, base) / 2, v.end(), 0);
    return v;
}

TEST_F(RoundTrip, EveryLayoutReadsBackTheSameSamplesCompressedAndCopied) {
    using namespace rawdev;
    for (const Layout& layout : layouts()) {
        QvrBuilder b = QvrBuilder::fromDescription("model = \"QV-7125 Round\"\nword60 = 0x1234\nword62 = 0xABCD\n"
                                                   "words64 = 1 2 3 4 0x05060708\n" + layout.description);
        const Bytes& source = b.bytes();
        const bool twoSets = b.spec().planeSets.size() == 2;
        // A part that is already compressed is passed through even in compress mode, so such a
        // source never counts as compressed in this run.
        const bool sourceCompressed = b.headerWord(kWordEncoding1) != 0 || b.headerWord(kWordEncoding2) != 0;
        for (std::int32_t compress : {1, 0}) {
            SCOPED_TRACE(std::string(layout.name) + (compress ? ", compressed" : ", copied"));
            Compression c = compressBytes(cmp, dir, source, compress);
            ASSERT_EQ(0, c.result);
            const Bytes& o = c.out;
            EXPECT_EQ(source, readFile(dir.file("in.QVR"))) << "the source is never written";

            for (int set = 1; set <= (twoSets ? 2 : 1); ++set) {
                const std::vector<std::uint16_t> samples = loadPlane(source, set);
                EXPECT_EQ(planeOf(b, set), samples) << "the source reads back (plane set " << set << ")";
                EXPECT_EQ(samples, loadPlane(o, set)) << "plane set " << set;
            }
            const Bytes info = dev.imageInformation(source);
            ASSERT_FALSE(info.empty());
            EXPECT_EQ(info, dev.imageInformation(o));

            // Bytes 16 to 19 are skipped because the output's version must read 0201 there, which
            // expectLaidOut checks.
            EXPECT_EQ(0, std::memcmp(o.data(), source.data(), 16));
            EXPECT_EQ(0, std::memcmp(o.data() + 20, source.data() + 20, 64 - 20)) << "camera, model, words 60 and 62";
            for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(word(source, i), word(o, i));
            expectLaidOut(o);

            // A part compressed in this run has flag 1, one block as long as the section and
            // stride 0. Its section opens with a big-endian size word and then a bzip2 stream with
            // its BZh magic, and it must be shorter than the raw section.
            const bool compressedNow = compress == 1 && !sourceCompressed;
            for (int part = 1; part <= (twoSets ? 2 : 1); ++part) {
                SCOPED_TRACE("part " + std::to_string(part));
                const unsigned base = part == 1 ? kWordData1Offset : kWordData2Offset;
                const std::uint32_t offset = word(o, base), length = word(o, base + 1);
                if (compressedNow) {
                    EXPECT_EQ(1u, word(o, base + 2));
                    EXPECT_EQ(length, word(o, base + 3));
                    EXPECT_EQ(0u, word(o, base + 4));
                    EXPECT_EQ(word(source, base + 1), be32(o, offset)) << "big-endian size word: the section's length";
                    EXPECT_EQ("BZh", std::string(o.begin() + offset + 4, o.begin() + offset + 7));
                    EXPECT_LT(length, word(source, base + 1));
                } else {
                    // Otherwise the flag and the section length pass through unchanged.
                    EXPECT_EQ(b.headerWord(base + 2), word(o, base + 2)) << "compressed flag as in the source";
                    EXPECT_EQ(word(source, base + 1), length);
                }
            }
        }
    }
}

}  // namespace
