// The develop round trip: every layout of the round trip laid over the
// develop sample, compressed (and copied) by KVQvrCmp.DLL, then both files
// opened and developed through RD0ADF36.DLL's exports as a converter calls
// them.  The raw sample buffers must be byte-identical and the 16-bit TIFF
// outputs must hold identical pixels (their Exif blocks differ: the
// compressed file's embedded JPEG carries a rewritten one).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CmpSupport.h"
#include "DevLibrary.h"
#include "DevelopSample.h"
#include "FormatStream.h"
#include "ImageInfo.h"
#include "PrivateLibrary.h"
#include "QvrHeader.h"
#include "RawDevApi.h"
#include "RoundTripLayouts.h"
#include "TagDirectory.h"
#include "TiffStream.h"

namespace {

using namespace cmptest;

// Small enough to develop quickly, large enough for the patch stripes to keep
// an inside that the demosaic and sharpening leave flat; 2 x 120 x 48 bytes
// is a whole number of the interleaved layout's 240-byte strides.
devsample::SampleOptions sampleOptions(bool secondPlaneSet) {
    devsample::SampleOptions o;
    o.width = 120;
    o.height = 48;
    o.secondPlaneSet = secondPlaneSet;
    return o;
}

// The develop sample's raw file in the layout of `layout`: its header version,
// the header words it sets and the bytes it appends, and for each plane set
// the encoding, the block layout, block, stride and gap bytes, and a cut of
// its section (ending as many bytes before the end of the plane).  The
// picture, its size and its CFA records stay the sample's, so that the file
// matches the develop block; the embedded JPEG carries a camera's Exif block,
// which the outputs build on.
testkit::QvrSpec developLayout(const testkit::QvrSpec& layout) {
    testkit::QvrSpec spec = devsample::rawSpec(sampleOptions(layout.planeSets.size() == 2));
    spec.jpeg.cameraExif = true;
    spec.version = layout.version;
    spec.headerWords = layout.headerWords;
    spec.trailing = layout.trailing;
    for (std::size_t i = 0; i < spec.planeSets.size(); ++i) {
        testkit::QvrPlaneSetSpec& to = spec.planeSets[i];
        const testkit::QvrPlaneSetSpec& from = layout.planeSets[i];
        to.compressed = from.compressed;
        to.prefixLittleEndian = from.prefixLittleEndian;
        to.layout = from.layout;
        to.block = from.block;
        to.stride = from.stride;
        to.gapFill = from.gapFill;
        if (from.sectionBytes) {
            const std::uint32_t missing = 2 * from.width * from.height - *from.sectionBytes;
            to.sectionBytes = 2 * to.width * to.height - missing;
        }
    }
    return spec;
}

std::int16_t __cdecl keepGoing(std::int32_t) { return 0; }

// The pixel data of a 16-bit RGB TIFF file: its strips one after the other,
// read with the format layer's TIFF reading.  Empty when the file is not one.
struct TiffPixels {
    std::uint32_t width = 0, height = 0;
    Bytes pixels;
};

TiffPixels readTiffPixels(Bytes file) {
    using namespace rawdev;
    TiffPixels out;
    if (file.empty()) return out;
    MemoryStream stream;
    stream.attach(file.data(), static_cast<std::uint32_t>(file.size()));
    TiffStream tiff(&stream);
    if (tiff.readHeader() != kStatusOk) return out;
    TagDirectory ifd0(&tiff);
    if (ifd0.read(tiff.firstIfdOffset()) != kStatusOk) return out;
    auto longs = [&](std::uint16_t tag) {
        std::vector<std::uint32_t> v(ifd0.entryCount(tag) + 1);
        if (ifd0.getLongs(tag, v.data()) != kStatusOk) return std::vector<std::uint32_t>();
        v.pop_back();
        return v;
    };
    const std::vector<std::uint32_t> width = longs(256), height = longs(257), bits = longs(258),
                                     offsets = longs(273), counts = longs(279);
    if (width.size() != 1 || height.size() != 1 || bits != std::vector<std::uint32_t>{16, 16, 16} ||
        offsets.empty() || offsets.size() != counts.size())
        return out;
    Bytes pixels;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] > file.size() || counts[i] > file.size() - offsets[i]) return out;
        pixels.insert(pixels.end(), file.begin() + offsets[i], file.begin() + offsets[i] + counts[i]);
    }
    if (pixels.size() != std::uint64_t(width[0]) * height[0] * 6) return out;
    out.width = width[0];
    out.height = height[0];
    out.pixels = std::move(pixels);
    return out;
}

// RD0ADF36.DLL initialised for an output specification, developing raw files
// with the develop sample's block.  The library reads the block only as far
// as the session's block size: its parameter file beside it announces the
// sample block's size (KVQvrBlenny), as a converter's session does.
class Developer {
public:
    Developer() {
        priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(devsample::paramFile(sampleOptions(false), true, {})));
        priv.writeFile(priv.base() + ".QCL", paramgen::qclFile({{64521, {}}}));
        descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
        blenny = lib.get<KVQvrBlennyFn>("KVQvrBlenny");
        ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
        nejirinbou = lib.get<KVQvrNejirinbouFn>("KVQvrNejirinbou");
        nichirindate = lib.get<KVQvrNichirindateFn>("KVQvrNichirindate");
        open = lib.get<KVQvrKudagombeFn>("KVQvrKudagombe");
        close = lib.get<KVQvrOyabicchaFn>("KVQvrOyabiccha");
        gurukun = lib.get<KVQvrGurukunFn>("KVQvrGurukun");
        sasamuro = lib.get<KVQvrSasamuroFn>("KVQvrSasamuro");
        barracuda = lib.get<KVQvrBarracudaFn>("KVQvrBarracuda");
        initialised = descent && descent("sRGB IEC61966-2.1/0/") == 0;
        std::int32_t size = 0;
        announced = initialised && blenny && blenny(&size) == 0 && std::uint32_t(size) == devsample::blockBytes();
    }
    ~Developer() {
        if (initialised) ascent();
    }
    bool ready() const {
        return initialised && announced && ascent && nejirinbou && nichirindate && open && close && gurukun &&
               sasamuro && barracuda;
    }

    // What one raw file gives: the raw sample buffer and the written TIFF.
    struct Developed {
        std::int16_t code = -1;  // 0 when every call succeeded
        std::string failed;      // the call that did not
        Bytes samples;
        Bytes tiff;
    };

    // Opens the file from memory, fills its image information, reads the raw
    // samples and develops them into a 16-bit TIFF at `path`.
    Developed develop(const Bytes& file, const devsample::SampleOptions& o, const paramgen::Block& block,
                      const std::string& path) {
        Developed r;
        auto fail = [&r](const char* call, std::int16_t code) {
            r.failed = call;
            r.code = code;
            return r;
        };
        const void* b = block.bytes.data();
        std::int32_t figures[4] = {};
        if (std::int16_t e = nejirinbou(b, figures)) return fail("KVQvrNejirinbou", e);
        const std::vector<std::int32_t> words = devsample::developSize(o);
        DevelopRecord record{};
        std::memcpy(&record.size, words.data(), sizeof record.size);
        std::uint32_t bytes = 0;
        if (std::int16_t e = nichirindate(b, record.size, &bytes)) return fail("KVQvrNichirindate", e);

        Bytes copy = file;
        QvrHandle h{kQvrSourceMemory, static_cast<std::int32_t>(copy.size()), nullptr};
        if (std::int16_t e = open(copy.data(), &h)) return fail("KVQvrKudagombe", e);
        struct Closer {
            KVQvrOyabicchaFn close;
            QvrHandle* h;
            ~Closer() { close(h); }
        } closer{close, &h};
        Bytes info(rawdev::kImageInfoFixedSize + static_cast<std::uint32_t>(figures[2]), 0);
        if (std::int16_t e = gurukun(&h, info.data())) return fail("KVQvrGurukun", e);
        // The buffer and a guard behind it, both of a fill the read does not leave.
        r.samples.assign(bytes + kGuard, 0xEE);
        if (std::int16_t e = sasamuro(&h, b, info.data(), r.samples.data())) return fail("KVQvrSasamuro", e);
        if (Bytes(r.samples.end() - kGuard, r.samples.end()) != Bytes(kGuard, 0xEE))
            return fail("KVQvrSasamuro (wrote past the buffer)", 1);
        r.samples.resize(bytes);

        OutputDescriptor d{};
        d.path = path.c_str();
        std::strcpy(d.software, "round trip");
        d.xDenominator = d.yDenominator = 1;
        d.xNumerator = d.yNumerator = 72;
        d.format = rawdev::output::kTiff16;
        DeleteFileA(path.c_str());
        if (std::int16_t e = barracuda(r.samples.data(), b, info.data(), &record, &d, keepGoing))
            return fail("KVQvrBarracuda", e);
        r.tiff = readFile(path);
        r.code = 0;
        return r;
    }

private:
    static constexpr std::size_t kGuard = 64;

    testkit::PrivateLibrary priv{"RD0ADF36.DLL"};
    testkit::DevLibrary& lib = priv.lib();
    bool initialised = false;
    bool announced = false;
    KVQvrDescentFn descent = nullptr;
    KVQvrBlennyFn blenny = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrNejirinbouFn nejirinbou = nullptr;
    KVQvrNichirindateFn nichirindate = nullptr;
    KVQvrKudagombeFn open = nullptr;
    KVQvrOyabicchaFn close = nullptr;
    KVQvrGurukunFn gurukun = nullptr;
    KVQvrSasamuroFn sasamuro = nullptr;
    KVQvrBarracudaFn barracuda = nullptr;
};

class DevelopRoundTrip : public CmpTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ready());
        CmpTest::SetUp();
    }

    Developer dev;
};

TEST_F(DevelopRoundTrip, EveryLayoutDevelopsToTheSamePixelsCompressedAndCopied) {
    using namespace rawdev;
    const paramgen::Block blocks[2] = {devsample::developBlock(sampleOptions(false)),
                                       devsample::developBlock(sampleOptions(true))};
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        testkit::QvrBuilder original = testkit::QvrBuilder::fromDescription(layout.description);
        testkit::QvrBuilder b(developLayout(original.spec()));
        const Bytes& source = b.bytes();
        // The develop file is laid out as the layout's own file.
        const Bytes& laid = original.bytes();
        ASSERT_EQ(0, std::memcmp(source.data() + 16, laid.data() + 16, 4)) << "version";
        if (std::memcmp(laid.data() + 16, "0201", 4) == 0) {
            EXPECT_EQ(word(laid, kWordRecords2Offset) != 0, word(source, kWordRecords2Offset) != 0);
            for (unsigned i : {kWordEncoding1, kWordBlock1, kWordStride1, kWordRecords2Length, kWordEncoding2,
                               kWordBlock2, kWordStride2})
                EXPECT_EQ(word(laid, i) == 0, word(source, i) == 0) << "word " << i;
            for (unsigned i : {kWordBlock1, kWordStride1, kWordBlock2, kWordStride2})
                EXPECT_EQ(word(laid, i), word(source, i)) << "word " << i;
        }
        const bool twoSets = b.spec().planeSets.size() == 2;
        const bool sourceCompressed = b.headerWord(kWordEncoding1) != 0 || b.headerWord(kWordEncoding2) != 0;
        const devsample::SampleOptions options = sampleOptions(twoSets);
        const paramgen::Block& block = blocks[twoSets ? 1 : 0];

        const Developer::Developed expected = dev.develop(source, options, block, dir.file("source.tif"));
        ASSERT_EQ(0, expected.code) << "the source develops; " << expected.failed << " failed";
        const TiffPixels picture = readTiffPixels(expected.tiff);
        ASSERT_FALSE(picture.pixels.empty()) << "the source's output is a 16-bit RGB TIFF";
        ASSERT_EQ(2 * options.width, picture.width);
        ASSERT_EQ(options.height, picture.height);
        // The picture is there: the middle of each stripe has its own colour.
        std::vector<Bytes> middles;
        for (unsigned i = 0; i < options.patches.size(); ++i) {
            unsigned first = 0, end = 0;
            devsample::patchColumns(options, i, first, end);
            const std::size_t at = (std::size_t(picture.height / 2) * picture.width + (first + end) / 2) * 6;
            const Bytes middle(picture.pixels.begin() + at, picture.pixels.begin() + at + 6);
            for (const Bytes& other : middles) EXPECT_NE(other, middle) << "stripe " << i;
            middles.push_back(middle);
        }

        for (std::int32_t compress : {1, 0}) {
            SCOPED_TRACE(compress ? "compressed" : "copied");
            const Compression c = compressBytes(cmp, dir, source, compress);
            ASSERT_EQ(0, c.result);
            if (compress && !sourceCompressed) {
                // The development read bzip2 sections.
                EXPECT_EQ(1u, word(c.out, kWordEncoding1));
                if (twoSets) {
                    EXPECT_EQ(1u, word(c.out, kWordEncoding2));
                }
            }
            const Developer::Developed got = dev.develop(c.out, options, block, dir.file("output.tif"));
            ASSERT_EQ(0, got.code) << "the output develops; " << got.failed << " failed";
            EXPECT_TRUE(expected.samples == got.samples) << "the raw sample buffers are byte-identical";
            const TiffPixels developed = readTiffPixels(got.tiff);
            EXPECT_EQ(picture.width, developed.width);
            EXPECT_EQ(picture.height, developed.height);
            EXPECT_TRUE(picture.pixels == developed.pixels) << "the developed pixels are identical";
        }
    }
}

}  // namespace
