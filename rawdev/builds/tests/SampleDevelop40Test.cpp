// A 4.0 build develops its camera's develop sample through the exports, as a
// converter calls them: the raw samples read with KVQvrSasamuro, then
// KVQvrBarracuda to a 16-bit TIFF and a JPEG (on the normal and the banded
// path), KVQvrHammerhead to display bitmaps, KVQvrMantaray in one call.  The
// sample's file holds a second plane set, which these builds leave alone: a
// stripe comes out at its imported value.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "DevelopExports.h"
#include "DevelopSample.h"
#include "ImageInfo.h"
#include "LibraryState.h"
#include "OutputDescriptor.h"
#include "RawDevApi.h"
#include "RawFileHandle.h"
#include "ScratchDir.h"
#include "codec/JpegDecoder.h"
#include "codec/MemoryCodecStream.h"

namespace {

using namespace rawdev;
using Bytes = std::vector<std::uint8_t>;

std::int16_t __cdecl quietProgress(std::int32_t) { return 0; }

std::uint64_t gTotal = 0;
PhysicalMemory fakeMemory() { return {gTotal, gTotal}; }

Bytes readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::uint32_t le(const Bytes& b, std::size_t at, unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint32_t(b.at(at + i)) << (8 * i);
    return v;
}

// An RGB picture read back from an output file.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> samples;  // R, G, B per pixel
    std::uint32_t at(std::uint32_t y, std::uint32_t x, unsigned c) const { return samples[(y * width + x) * 3 + c]; }
};

// The first image of a little-endian TIFF with 16-bit RGB strips.
Picture readTiff16(const Bytes& file) {
    Picture p;
    const std::uint32_t ifd = le(file, 4, 4);
    const std::uint32_t n = le(file, ifd, 2);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t e = ifd + 2 + 12 * std::size_t(i);
        const std::uint32_t tag = le(file, e, 2), type = le(file, e + 2, 2), count = le(file, e + 4, 4);
        const std::uint32_t value = type == 3 && count == 1 ? le(file, e + 8, 2) : le(file, e + 8, 4);
        if (tag == 256) p.width = value;
        if (tag == 257) p.height = value;
        if (tag == 273) {
            if (count == 1) offsets.push_back(value);
            for (std::uint32_t k = 0; count > 1 && k < count; ++k) offsets.push_back(le(file, value + 4 * k, 4));
        }
    }
    // The strips follow each other.
    if (offsets.empty()) return p;
    for (std::uint64_t i = 0; i < std::uint64_t(p.width) * p.height * 3; ++i)
        p.samples.push_back(le(file, offsets[0] + 2 * i, 2));
    return p;
}

Picture readJpeg(const Bytes& file) {
    Picture p;
    codec::MemoryCodecStream stream;
    stream.reserve(std::uint32_t(file.size()));
    stream.load(std::uint32_t(file.size()), file.data());
    stream.seek(0);
    codec::JpegDecoder decoder(&stream);
    if (decoder.readHeader() != codec::kOk) return p;
    const std::uint32_t w = decoder.width(), h = decoder.height();
    Bytes pixels(std::size_t(w) * h * 4);
    const codec::PixelFormat32 format{32, std::int32_t(4 * w)};
    if (decoder.decodeTo32(&format, pixels.data(), std::uint32_t(pixels.size())) != codec::kOk) return p;
    p.width = w, p.height = h;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        for (unsigned c = 0; c < 3; ++c) p.samples.push_back(pixels[4 * i + 1 + c]);
    return p;
}

// The tags of the maker note the writers put in an output file: the
// "QUORIVAN" signature whose next word is the directory's offset from it (the
// Make text carries the same letters, followed by zeros).
std::set<std::uint32_t> makerNoteTags(const Bytes& file) {
    std::set<std::uint32_t> tags;
    const char sig[] = "QUORIVAN";
    for (auto it = file.begin(); (it = std::search(it, file.end(), sig, sig + 8)) != file.end(); ++it) {
        const std::size_t start = std::size_t(it - file.begin());
        if (start + 12 > file.size()) break;
        const std::size_t dir = start + le(file, start + 8, 4);
        if (dir <= start + 8 || dir + 2 > file.size()) continue;
        const std::uint32_t n = le(file, dir, 2);
        if (dir + 2 + 12 * std::size_t(n) > file.size()) continue;
        for (std::uint32_t i = 0; i < n; ++i) tags.insert(le(file, dir + 2 + 12 * std::size_t(i), 2));
        break;
    }
    return tags;
}

// Every pixel well inside each stripe against the stripe's imported value:
// 16-bit outputs within 1 % of the value + 1000, 8-bit ones (the high byte)
// within `levels`.
void expectStripes(const Picture& p, const devsample::SampleOptions& o, unsigned bits, double levels = 1) {
    ASSERT_GT(p.width, 0u);
    for (unsigned i = 0; i < o.patches.size(); ++i) {
        SCOPED_TRACE("stripe " + std::to_string(i));
        unsigned first = 0, end = 0;
        devsample::patchColumns(o, i, first, end);
        double worst = 0;
        for (std::uint32_t y = 16; y + 16 < p.height; ++y)
            for (std::uint32_t x = first + 20; x + 20 < end; ++x)
                for (unsigned c = 0; c < 3; ++c) {
                    const double want = devsample::importedValue(o, i, c);
                    worst = std::max(worst, bits == 16 ? std::fabs(p.at(y, x, c) - want) / (want + 1000)
                                                       : std::fabs(p.at(y, x, c) - want / 256));
                }
        EXPECT_LE(worst, bits == 16 ? 0.01 : levels);
    }
}

class SampleDevelop40 : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    devsample::SampleOptions o;
    Bytes raw, block, info, samples;
    QvrHandle handle{};
    DevelopRecord record{};
    LibraryState saved = libraryState();
    OutputDescriptor d{};
    std::string path;

    void SetUp() override {
        o.build = buildConfig().libraryName;
        testkit::QvrSpec spec = devsample::rawSpec(o);
        spec.jpeg.cameraExif = true;
        raw = testkit::QvrBuilder(spec).bytes();
        block = devsample::developBlock(o).bytes;
        LibraryState& s = libraryState();
        s.outputProfile = nullptr;
        s.initialised = 1;
        s.informationOnly = 0;
        setSpec("QUORIVAN Adobe RGB (1998)/48/");
        s.blockSize = static_cast<std::uint32_t>(block.size());
        handle.kind = kQvrSourceMemory;
        handle.size = static_cast<std::int32_t>(raw.size());
        ASSERT_EQ(kOk, openRawFile(raw.data(), &handle));
        const std::uint32_t room = 1 << 16;
        info.assign(kImageInfoFixedSize + room, 0);
        ASSERT_EQ(kOk, fillImageInfo(&handle, info.data(), true, room));
        ASSERT_EQ(1, info[info::kSecondPlaneSet]);  // the file announces a second plane set
        const std::vector<std::int32_t> words = devsample::developSize(o);
        std::memcpy(&record.size, words.data(), sizeof record.size);
        std::uint32_t bytes = 0;
        ASSERT_EQ(kOk, sampleBufferBytes(record.size, 2, &bytes));
        samples.assign(bytes, 0);
        ASSERT_EQ(0, KVQvrSasamuro(&handle, block.data(), info.data(), samples.data()));
        path = dir.file("OUT.BIN");
        d.path = path.c_str();
        std::strcpy(d.software, "test");
        d.xNumerator = d.yNumerator = 72;
        d.xDenominator = d.yDenominator = 1;
    }
    void TearDown() override {
        if (handle.object) closeRawFile(&handle);
        setPhysicalMemoryProbe(nullptr);
        dropOutputProfile();
        libraryState() = saved;
    }
    void setSpec(const char* spec) {
        std::memset(libraryState().outputSpec, 0, kOutputSpecSize);
        std::strncpy(libraryState().outputSpec, spec, kOutputSpecSize - 1);
    }
    std::int16_t barracuda(std::uint32_t format) {
        d.format = format;
        return KVQvrBarracuda(samples.data(), block.data(), info.data(), &record, &d, quietProgress);
    }
    std::uint32_t exifWord(std::uint32_t at) const { return le(info, info::kExifBlock + at, 4); }
};

TEST_F(SampleDevelop40, BarracudaWritesThePlaneSetOneStripes) {
    const struct {
        std::uint64_t memory;
        const char* path;
    } paths[] = {{kSmallMachineMemory, "banded"}, {kSmallMachineMemory + 1, "normal"}};
    setPhysicalMemoryProbe(fakeMemory);
    for (const auto& m : paths) {
        SCOPED_TRACE(m.path);
        gTotal = m.memory;
        setSpec("QUORIVAN Adobe RGB (1998)/48/");
        ASSERT_EQ(0, barracuda(1));
        expectStripes(readTiff16(readAll(path)), o, 16);
        EXPECT_EQ(0x80000000u | 48, exifWord(1044));
        EXPECT_EQ(0u, exifWord(1052));

        setSpec("sRGB IEC61966-2.1/0/");
        ASSERT_EQ(0, barracuda(2));
        const Bytes jpeg = readAll(path);
        expectStripes(readJpeg(jpeg), o, 8, 3);
        const std::set<std::uint32_t> tags = makerNoteTags(jpeg);
        for (std::uint32_t tag : {0x1000u, 0x1001u, 0x1002u, 0x1003u, 0x1004u, 0x1005u, 0x1210u})
            EXPECT_EQ(1u, tags.count(tag)) << std::hex << tag;
        EXPECT_EQ(0u, tags.count(0x1400));
        EXPECT_EQ(0x80000000u, exifWord(1044));
        EXPECT_EQ(0u, exifWord(1052));
    }
}

TEST_F(SampleDevelop40, AWidthThatIsNoPresetIsRefusedBeforeTheFile) {
    record.size.outputWidth -= 4;
    EXPECT_EQ(-8, barracuda(1));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

TEST_F(SampleDevelop40, DisplayBitmapsShowTheStripes) {
    const DevelopSize& s = record.size;
    Bytes bitmap1(40 + std::size_t(s.cropWidth) * s.cropHeight * 3 + 4 * s.cropHeight);
    Bytes bitmap2(40 + std::size_t(s.outputWidth) * s.outputHeight * 3 + 4 * s.outputHeight);
    GreyReference grey{};
    ASSERT_EQ(0, KVQvrHammerhead(samples.data(), block.data(), info.data(), &record, &grey, bitmap1.data(),
                                 bitmap2.data(), quietProgress));
    // Bottom-up B, G, R rows of the output size.
    Picture p;
    p.width = s.outputWidth, p.height = s.outputHeight;
    const std::size_t stride = (std::size_t(p.width) * 3 + 3) & ~std::size_t(3);
    p.samples.resize(std::size_t(p.width) * p.height * 3);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                p.samples[(y * p.width + x) * 3 + c] = bitmap2[40 + (p.height - 1 - y) * stride + 3 * x + (2 - c)];
    expectStripes(p, o, 8);
}

TEST_F(SampleDevelop40, MantarayConvertsTheFileInOneCall) {
    setSpec("QUORIVAN Adobe RGB (1998)/48/");
    d.format = 1;
    ASSERT_EQ(0, KVQvrMantaray(&handle, block.data(), &d, quietProgress));
    expectStripes(readTiff16(readAll(path)), o, 16);
}

TEST_F(SampleDevelop40, AkakukuriStartsFromTheCallersRecord) {
    // The caller's record differs from the by-value one in a word the cut
    // does not compute; the 4.0 builds keep the caller's.
    DevelopSize caller = record.size;
    caller.words15to26[11] = 0x12340000;
    Bytes out(samples.size());
    ASSERT_EQ(0, KVQvrAkakukuri(block.data(), info.data(), record.size, samples.data(), &caller, out.data(), 0, 0,
                                record.size.width / 2, record.size.height / 2));
    EXPECT_EQ(0x1234u, caller.words15to26[11] >> 16);
}

}  // namespace
