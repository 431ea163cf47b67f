// A 4.0 build's library develops its camera's develop sample as a converter
// calls it: loaded by name beside its parameter files, the session opened,
// the block handed out, the raw file opened by path, its information and
// samples read, then KVQvrBarracuda to a 16-bit TIFF and a JPEG,
// KVQvrHammerhead to display bitmaps and KVQvrMantaray in one call.  The file
// holds a second plane set; the 4.0 development leaves it alone.  RD0ADDA5's
// samples come turned from the readout, so every path shows its stripes as
// bands of rows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "ImageInfo.h"
#include "PrivateLibrary.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"
#include "SampleOutputs.h"

namespace {

using namespace sampleout;

std::int16_t __cdecl keepGoing(std::int32_t) { return 0; }

const char* const kAdobe48 = "QUORIVAN Adobe RGB (1998)/48/";
const char* const kSrgb = "sRGB IEC61966-2.1/0/";

// What a build's conversion shows beyond the stripes.
struct BuildCase {
    const char* build;
    bool makerNote1210, makerNote1400;
    bool merges;  // the second plane set is merged in through the dynamic range
};

class SampleDevelopDll : public ::testing::TestWithParam<BuildCase> {
protected:
    void SetUp() override {
        o.build = GetParam().build;
        // A turned picture's stripes are bands as tall as a stripe's raw columns.
        if (devsample::layoutOf(o).turned()) o.width = 256;
        priv = std::make_unique<testkit::PrivateLibrary>(o.build + ".DLL");
        ASSERT_TRUE(priv->lib().loaded());
        ASSERT_TRUE(priv->writeFile(priv->base() + ".QCP", paramgen::qcpFile(devsample::paramFile(o, true, {}))));
        ASSERT_TRUE(priv->writeFile(priv->base() + ".QCL",
                                    devsample::languageFile()));
        testkit::QvrSpec spec = devsample::rawSpec(o);
        spec.jpeg.cameraExif = true;
        rawPath = priv->base() + "_SAMPLE.QVR";
        ASSERT_TRUE(priv->writeFile(rawPath, testkit::QvrBuilder(spec).bytes()));
        outPath = priv->base() + "_OUT.BIN";
        d.path = outPath.c_str();
        std::strcpy(d.software, "test");
        d.xNumerator = d.yNumerator = 72;
        d.xDenominator = d.yDenominator = 1;
    }
    void TearDown() override {
        if (opened) get<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle);
        if (session) get<KVQvrAscentFn>("KVQvrAscent")();
    }

    template <class Fn>
    Fn get(const char* name) {
        Fn fn = priv->lib().get<Fn>(name);
        EXPECT_TRUE(fn) << name;
        return fn;
    }

    // Opens the session for `spec`, takes its block, opens the raw file and
    // reads its information and samples, as a converter's queue does.
    void prepare(const char* spec) {
        if (opened) get<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle), opened = false;
        if (session) get<KVQvrAscentFn>("KVQvrAscent")(), session = false;
        ASSERT_EQ(0, get<KVQvrDescentFn>("KVQvrDescent")(spec));
        session = true;
        std::int32_t size = 0;
        ASSERT_EQ(0, get<KVQvrBlennyFn>("KVQvrBlenny")(&size));
        ASSERT_EQ(devsample::blockBytes(o), std::uint32_t(size));
        block.assign(std::size_t(size), 0);
        ASSERT_EQ(0, get<KVQvrMandarinFn>("KVQvrMandarin")(block.data()));
        handle = QvrHandle{};
        ASSERT_EQ(0, get<KVQvrKudagombeFn>("KVQvrKudagombe")(const_cast<char*>(rawPath.c_str()), &handle));
        opened = true;
        info.assign(rawdev::kImageInfoFixedSize + (1 << 20), 0);
        ASSERT_EQ(0, get<KVQvrGurukunFn>("KVQvrGurukun")(&handle, info.data()));
        ASSERT_EQ(1, info[rawdev::info::kSecondPlaneSet]);
        const std::vector<std::int32_t> words = devsample::developSize(o);
        std::memcpy(&record.size, words.data(), sizeof record.size);
        // Both plane sets and the displacement maps' room.
        samples.assign(std::size_t(record.size.width) * record.size.height * (2 * 2 + 16), 0);
        ASSERT_EQ(0, get<KVQvrSasamuroFn>("KVQvrSasamuro")(&handle, block.data(), info.data(), samples.data()));
    }
    std::int16_t barracuda(std::uint32_t format) {
        d.format = format;
        return get<KVQvrBarracudaFn>("KVQvrBarracuda")(samples.data(), block.data(), info.data(), &record, &d,
                                                       keepGoing);
    }

    devsample::SampleOptions o;
    std::unique_ptr<testkit::PrivateLibrary> priv;
    std::string rawPath, outPath;
    QvrHandle handle{};
    bool opened = false, session = false;
    Bytes block, info, samples;
    DevelopRecord record{};
    OutputDescriptor d{};
};

TEST_P(SampleDevelopDll, BarracudaHammerheadAndMantarayShowTheStripes) {
    const BuildCase& b = GetParam();
    prepare(kAdobe48);
    ASSERT_EQ(0, barracuda(1));
    expectStripes(readTiff16(readAll(outPath)), o, 16, 1, b.merges);
    d.format = 1;
    ASSERT_EQ(0, get<KVQvrMantarayFn>("KVQvrMantaray")(&handle, block.data(), &d, keepGoing));
    expectStripes(readTiff16(readAll(outPath)), o, 16, 1, b.merges);

    prepare(kSrgb);
    ASSERT_EQ(0, barracuda(2));
    const Bytes jpeg = readAll(outPath);
    expectStripes(readJpeg(jpeg), o, 8, 3, b.merges);
    const std::set<std::uint32_t> tags = makerNoteTags(jpeg);
    EXPECT_EQ(b.makerNote1210 ? 1u : 0u, tags.count(0x1210));
    EXPECT_EQ(b.makerNote1400 ? 1u : 0u, tags.count(0x1400));

    const DevelopSize& s = record.size;
    Bytes bitmap1(40 + (std::size_t(s.cropWidth) * 3 + 3) / 4 * 4 * s.cropHeight);
    Bytes bitmap2(40 + (std::size_t(s.outputWidth) * 3 + 3) / 4 * 4 * s.outputHeight);
    std::uint8_t grey[64] = {};
    ASSERT_EQ(0, get<KVQvrHammerheadFn>("KVQvrHammerhead")(samples.data(), block.data(), info.data(), &record, grey,
                                                           bitmap1.data(), bitmap2.data(), keepGoing));
    Picture p;
    p.width = s.outputWidth, p.height = s.outputHeight;
    const std::size_t stride = (std::size_t(p.width) * 3 + 3) / 4 * 4;
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            for (unsigned c = 0; c < 3; ++c) p.samples.push_back(bitmap2[40 + (p.height - 1 - y) * stride + 3 * x + (2 - c)]);
    expectStripes(p, o, 8, 1, b.merges);
}

INSTANTIATE_TEST_SUITE_P(, SampleDevelopDll,
                         ::testing::Values(BuildCase{"RD0ADED1", true, false, false},
                                           BuildCase{"RD0ADDA5", false, false, false},
                                           BuildCase{"RD0ADED2", true, false, false},
                                           BuildCase{"RD0ADF35", true, true, true}),
                         [](const ::testing::TestParamInfo<BuildCase>& i) { return std::string(i.param.build); });

}  // namespace
