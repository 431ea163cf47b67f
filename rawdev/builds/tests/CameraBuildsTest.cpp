// The camera builds of the development library, loaded as a converter loads
// them: their versions and the exports whose results differ between builds.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "ImageInfo.h"
#include "ParamFileGen.h"
#include "PrivateLibrary.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"

namespace {

// Runs the same checks against each camera build listed in kBuilds. Each build is loaded by its
// file name, its exports are looked up by name and called with small, hand-made inputs. The tests
// that convert or read parameters call KVQvrDescent first and KVQvrAscent last, and they open and
// close handles in pairs. Shared state outside the process includes the .QCP and .QCL files
// written next to the private library copy, and the ParamsLocal key under HKLM\Software\QUORIVAN,
// which is deleted and recreated here. ManySetsOfABuild checks the parameter-file generator alone,
// without loading any library.
struct Build {
    const char* file;
    const char* camera;
    std::uint16_t version[4];
    bool engineCounts;  // KVQvrKubiaka is KVQvrKirakira; 20 dynamic-range steps
};

// Each entry gives every TEST_P one instance. AcceptsOnlyItsOwnCamera also loops over all entries
// as foreign files, so the camera strings must differ, or two builds would each accept the other's
// file.
const Build kBuilds[] = {
    {"RD0ADF36.DLL", "KV712502", {4, 5, 6, 0}, true},
    {"RD0ADED1.DLL", "KV712401", {4, 0, 0, 46}, false},
    {"RD0ADDA5.DLL", "KV712101", {4, 0, 0, 46}, false},
    {"RD0ADED2.DLL", "KV712402", {4, 0, 0, 46}, false},
    {"RD0ADF35.DLL", "KV712501", {4, 0, 0, 46}, true},
};

// The same string names the parameter set in the generated .QCP description and is passed to
// KVQvrDescent in the tests that use it.
const char* const kSrgb = "sRGB IEC61966-2.1/0/";

class CameraBuilds : public ::testing::TestWithParam<Build> {};

TEST_P(CameraBuilds, VersionResource) {
    const Build& b = GetParam();
    DWORD handle = 0;
    // A bare file name is resolved through the Windows search path. A result of 0 means the file
    // was not found or has no version resource.
    const DWORD size = GetFileVersionInfoSizeA(b.file, &handle);
    ASSERT_NE(0u, size);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(b.file, 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" returns the VS_FIXEDFILEINFO block, which holds the numeric file and
    // product versions.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    for (const DWORD v : {fixed->dwFileVersionMS, fixed->dwProductVersionMS}) {
        EXPECT_EQ(b.version[0], HIWORD(v));
        EXPECT_EQ(b.version[1], LOWORD(v));
    }
    for (const DWORD v : {fixed->dwFileVersionLS, fixed->dwProductVersionLS}) {
        EXPECT_EQ(b.version[2], HIWORD(v));
        EXPECT_EQ(b.version[3], LOWORD(v));
    }
}

TEST_P(CameraBuilds, CountExports) {
    const Build& b = GetParam();
    testkit::DevLibrary lib(b.file);
    ASSERT_TRUE(lib.loaded());
    auto kirakira = lib.get<KVQvrKirakiraFn>("KVQvrKirakira");
    auto kubiaka = lib.get<KVQvrKubiakaFn>("KVQvrKubiaka");
    auto yamabuki = lib.get<KVQvrYamabukiFn>("KVQvrYamabuki");
    auto haze = lib.get<KVQvrYamabukiHazeFn>("KVQvrYamabukiHaze");
    ASSERT_TRUE(kirakira && kubiaka && yamabuki && haze);
    // Function addresses are compared. They are equal exactly in the builds where KVQvrKubiaka is
    // the same code as KVQvrKirakira.
    EXPECT_EQ(b.engineCounts, reinterpret_cast<void*>(kirakira) == reinterpret_cast<void*>(kubiaka));

    int anything = 0;
    // Presetting -7 shows whether the call actually wrote the count, because no export returns -7.
    std::int32_t count = -7;
    EXPECT_EQ(0, kirakira(&anything, &count));
    EXPECT_EQ(3, count);
    count = -7;
    EXPECT_EQ(0, kubiaka(&anything, &count));
    EXPECT_EQ(b.engineCounts ? 3 : 0, count);
    // A null first argument is refused with -1 in every build, so the count is not checked here.
    EXPECT_EQ(-1, kubiaka(nullptr, &count));

    std::vector<std::uint8_t> block(1024, 0), info(7848, 0);
    // A ratio of 3 in plane set 1's dynamic-range tag, which the 4.0 builds do not read.
    const std::uint32_t at = 4 + 0xaea;
    info[at] = 6;
    info[at + 2] = 2;
    count = -7;
    EXPECT_EQ(0, yamabuki(block.data(), info.data(), &count));
    EXPECT_EQ(b.engineCounts ? 20 : 1, count);
    EXPECT_EQ(-1, yamabuki(block.data(), nullptr, &count));

    std::uint16_t steps[24], ratio = 0xCDCD;
    // 0xCDCD marks entries the call left untouched. Engine builds write 20 steps, 4.0 builds write
    // one, and index 20 must stay unwritten in both cases.
    for (std::uint16_t& s : steps) s = 0xCDCD;
    EXPECT_EQ(0, haze(block.data(), info.data(), steps, &ratio));
    EXPECT_EQ(100, steps[0]);
    if (b.engineCounts) {
        EXPECT_EQ(400, steps[19]);
        EXPECT_EQ(3, ratio);
    } else {
        EXPECT_EQ(0xCDCD, steps[1]) << "one step only";
        EXPECT_EQ(100, ratio);
    }
    EXPECT_EQ(0xCDCD, steps[20]);
    EXPECT_EQ(-1, haze(block.data(), info.data(), nullptr, &ratio));
}

// The build's parameter block through KVQvrBlenny and KVQvrMandarin, with a
// set patch at its last bytes and a language patch; and its step tables.
TEST_P(CameraBuilds, ParameterBlockOfTheBuildsSize) {
    const Build& b = GetParam();
    // The first eight characters of the file name, such as "RD0ADF36", are the key for the
    // generator's layout table and for the registry path.
    const std::string name = std::string(b.file).substr(0, 8);
    const paramgen::BuildLayout* layout = paramgen::buildLayout(name);
    ASSERT_TRUE(layout);
    const std::uint32_t size = layout->blockSize;

    testkit::PrivateLibrary priv(b.file);
    ASSERT_TRUE(priv.lib().loaded());
    auto descent = priv.lib().get<KVQvrDescentFn>("KVQvrDescent");
    auto ascent = priv.lib().get<KVQvrAscentFn>("KVQvrAscent");
    auto blenny = priv.lib().get<KVQvrBlennyFn>("KVQvrBlenny");
    auto mandarin = priv.lib().get<KVQvrMandarinFn>("KVQvrMandarin");
    auto kuroito = priv.lib().get<KVQvrStepTableFn>("KVQvrKuroito");
    auto sazanami = priv.lib().get<KVQvrStepTableFn>("KVQvrSazanami");
    ASSERT_TRUE(descent && ascent && blenny && mandarin && kuroito && sazanami);

    // Builds a block of the layout's size. It holds two step tables, one at stepTables and one 516
    // bytes later, plus a byte 0x77 at the last offset. A patch then copies 4 source bytes to the
    // block's last 4 bytes. The check further down expects 0xA5 in all four, so the patch
    // overwrites the 0x77.
    const std::string description = "source fill 16 0xA5\nbuild " + name + "\nset " + kSrgb +
                                    "\nu16 " + std::to_string(layout->stepTables) + " 2 50 100" +
                                    "\nu16 " + std::to_string(layout->stepTables + 516) + " 1 100" +
                                    "\nhex " + std::to_string(size - 1) + " 0x77" +
                                    "\npatch 0 4 " + std::to_string(size - 4) + "\n";
    std::string languages;
    // Every language patches "LANG" at offset 100, so the check holds whichever of the four the
    // library selects.
    for (const char* code : {"195591", "64521", "785425", "130060"})
        languages += std::string("language ") + code + "\ntext 100 LANG\n";
    paramgen::ParamFile file;
    std::vector<paramgen::Language> langs;
    std::string error;
    ASSERT_TRUE(paramgen::fromDescription(description + languages, "", file, langs, error)) << error;
    ASSERT_EQ(size, file.sets[0].block.size());
    file.sets[0].profile = {1, 2, 3, 4};
    // The files take the private copy's base name, which is where the library looks for its
    // parameter data.
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(file)));
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCL", paramgen::qclFile(langs)));

    ASSERT_EQ(0, descent(kSrgb));
    std::int32_t handedOut = 0;
    ASSERT_EQ(0, blenny(&handedOut));
    EXPECT_EQ(std::int32_t(size), handedOut);
    // The 64 extra bytes of 0xEE reveal whether KVQvrMandarin writes past the size that
    // KVQvrBlenny reported.
    std::vector<std::uint8_t> buffer(size + 64, 0xEE);
    ASSERT_EQ(0, mandarin(buffer.data()));
    EXPECT_EQ(std::vector<std::uint8_t>(4, 0xA5), std::vector<std::uint8_t>(buffer.begin() + size - 4, buffer.begin() + size))
        << "the set patch lands at the end of the build's block";
    EXPECT_EQ(0, std::memcmp(buffer.data() + 100, "LANG", 4)) << "language patch";
    EXPECT_EQ(std::vector<std::uint8_t>(64, 0xEE), std::vector<std::uint8_t>(buffer.begin() + size, buffer.end()));

    // Index 129 keeps 0xCDCD, which bounds what KVQvrKuroito writes from the first table: a count
    // of 2 followed by 50 and 100.
    std::uint16_t table[130];
    std::fill(std::begin(table), std::end(table), 0xCDCD);
    ASSERT_EQ(0, kuroito(buffer.data(), table));
    EXPECT_EQ(2, table[0]);
    EXPECT_EQ(50, table[1]);
    EXPECT_EQ(100, table[2]);
    EXPECT_EQ(0xCDCD, table[129]);
    ASSERT_EQ(0, sazanami(buffer.data(), table));
    EXPECT_EQ(1, table[0]);
    EXPECT_EQ(100, table[1]);
    ascent();
}

// Each build reads its own camera's files and refuses every other camera's.
TEST_P(CameraBuilds, AcceptsOnlyItsOwnCamera) {
    const Build& b = GetParam();
    testkit::DevLibrary lib(b.file);
    auto open = lib.get<KVQvrKudagombeFn>("KVQvrKudagombe");
    auto close = lib.get<KVQvrOyabicchaFn>("KVQvrOyabiccha");
    auto umeiro = lib.get<KVQvrUmeiroFn>("KVQvrUmeiro");
    auto kakure = lib.get<KVQvrKakureFn>("KVQvrKakure");
    auto descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
    auto ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
    ASSERT_TRUE(open && close && umeiro && kakure && descent && ascent);
    // With a null argument KVQvrDescent still returns 0 here, so the file checks below need no
    // parameter set.
    ASSERT_EQ(0, descent(nullptr));
    for (const Build& other : kBuilds) {
        SCOPED_TRACE(other.camera);
        // The generated files differ only in the profile line, so the camera alone decides between
        // acceptance and -14.
        std::vector<std::uint8_t> file =
            testkit::QvrBuilder::fromDescription(std::string("profile = ") + other.camera + "\n").bytes();
        QvrHandle handle{};
        handle.kind = kQvrSourceMemory;
        handle.size = static_cast<std::int32_t>(file.size());
        ASSERT_EQ(0, open(file.data(), &handle));
        QvrRawInfo raw;
        QvrHeaderInfo header;
        // A foreign camera gives -14 from both info calls, yet the handle still closes with 0.
        const std::int16_t expected = std::string(other.camera) == b.camera ? 0 : -14;
        EXPECT_EQ(expected, umeiro(&handle, &raw));
        EXPECT_EQ(expected, kakure(&handle, &header));
        EXPECT_EQ(0, close(&handle));
    }
    ascent();
}

// KVQvrGurukun reads the ParamsLocal value under the library's own key (and
// creates it as 0 where the key is missing), except in RD0ADDA5, whose image
// information never depends on it and which never creates it.  The
// build's own block tells KVQvrNejirinbou the room for the JPEG.
TEST_P(CameraBuilds, ParamsLocalOverride) {
    const Build& b = GetParam();
    const std::string name = std::string(b.file).substr(0, 8);
    const bool reads = name != "RD0ADDA5";
    const paramgen::BuildLayout* layout = paramgen::buildLayout(name);
    ASSERT_TRUE(layout);
    // No key at first: a build that reads the value creates it.
    const std::string path = "Software\\QUORIVAN\\" + name;
    // The key is removed first, so any ParamsLocal value seen afterwards was created by the
    // library. ERROR_FILE_NOT_FOUND covers a key that was already absent.
    const LONG deleted = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    ASSERT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << deleted;

    testkit::DevLibrary lib(b.file);
    auto descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
    auto ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
    auto open = lib.get<KVQvrKudagombeFn>("KVQvrKudagombe");
    auto close = lib.get<KVQvrOyabicchaFn>("KVQvrOyabiccha");
    auto gurukun = lib.get<KVQvrGurukunFn>("KVQvrGurukun");
    auto nejirinbou = lib.get<KVQvrNejirinbouFn>("KVQvrNejirinbou");
    ASSERT_TRUE(descent && ascent && open && close && gurukun && nejirinbou);
    ASSERT_EQ(0, descent(nullptr));

    // Shading records, so that only ParamsLocal can switch the shading off.
    testkit::QvrBuilder qvr = testkit::QvrBuilder::fromDescription(
        std::string("profile = ") + b.camera +
        "\n[planeset 1]\ntag 0x9500 = u16 0 1\ntag 0x9510 = u16 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n");
    std::vector<std::uint8_t> file = qvr.bytes();
    QvrHandle handle{};
    handle.kind = kQvrSourceMemory;
    handle.size = static_cast<std::int32_t>(file.size());
    ASSERT_EQ(0, open(file.data(), &handle));
    paramgen::Block block(layout->blockSize);
    // Four int32 figures are placed at the layout's figures offset, with the third one set to the
    // JPEG size. KVQvrNejirinbou returns the first and fourth unchanged, and the third sets the
    // size of the image-information buffer.
    block.i32s(layout->figures, {7, 1, static_cast<std::int32_t>(qvr.jpeg().size()), 9});
    std::int32_t figures[4] = {};
    ASSERT_EQ(0, nejirinbou(block.bytes.data(), figures));
    EXPECT_EQ(7, figures[0]);
    EXPECT_EQ(9, figures[3]);
    std::vector<std::uint8_t> info(static_cast<std::size_t>(figures[2]), 0xEE);
    ASSERT_EQ(0, gurukun(&handle, info.data()));
    // Byte 7836 of the image information is 0 when the shading stays on. With shading records
    // present and no value set, every build leaves it at 0.
    EXPECT_EQ(0, info[7836]) << "shading on without ParamsLocal";
    // A build that reads the value created it as 0; RD0ADDA5 left none behind.
    HKEY key = nullptr;
    // RegCreateKeyExA opens the key if a build already created it, and creates it otherwise, so
    // the query works either way.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    BYTE created[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    DWORD createdSize = sizeof created;
    const LONG query = RegQueryValueExA(key, "ParamsLocal", nullptr, nullptr, created, &createdSize);
    if (reads) {
        ASSERT_EQ(ERROR_SUCCESS, query);
        // A created value is two zero bytes, which is the same value that the second case below
        // writes explicitly.
        EXPECT_EQ(2u, createdSize);
        EXPECT_EQ(0, created[0] | created[1]);
    } else {
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, query);
    }

    const struct {
        std::vector<BYTE> value;
        DWORD type;
        std::int16_t result;       // of a build that reads the value
        std::uint8_t shadingSkip;  // image-information byte 7836
    } cases[] = {
        {{1, 0}, REG_BINARY, 0, 1},
        {{0, 0}, REG_BINARY, 0, 0},
        {{1, 1}, REG_DWORD, -1, 0},  // not a ParamsLocal value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "ParamsLocal", 0, c.type, c.value.data(),
                                                static_cast<DWORD>(c.value.size())));
        std::fill(info.begin(), info.end(), 0xEE);
        EXPECT_EQ(reads ? c.result : 0, gurukun(&handle, info.data()));
        if (!reads || c.result == 0) {
            EXPECT_EQ(reads ? c.shadingSkip : 0, info[7836]);
        }
    }
    // Only the value is removed, and the key stays. The next build's run deletes the key before it
    // starts.
    RegDeleteValueA(key, "ParamsLocal");
    RegCloseKey(key);
    EXPECT_EQ(0, close(&handle));
    ascent();
}

// Parameter sets beyond the first few keep their own blocks.
TEST(ParamFileGenerator, ManySetsOfABuild) {
    std::string description = "build = RD0ADED2\n";
    for (int i = 0; i < 70; ++i)
        description += "set S" + std::to_string(i) + "\ni32 39892 " + std::to_string(1000 + i) + "\n";
    paramgen::ParamFile file;
    std::vector<paramgen::Language> languages;
    std::string error;
    ASSERT_TRUE(paramgen::fromDescription(description, "", file, languages, error)) << error;
    EXPECT_EQ("RD0ADED2", file.build);
    ASSERT_EQ(70u, file.sets.size());
    for (int i = 0; i < 70; ++i) {
        const paramgen::Bytes& block = file.sets[i].block;
        ASSERT_EQ(39896u, block.size());
        std::int32_t v = 0;
        std::memcpy(&v, &block[39892], 4);
        EXPECT_EQ(1000 + i, v) << i;
        EXPECT_EQ(39896u, file.sets[i].value);
    }
}

// This callback is handed to KVQvrBarracuda and returns 0 for any argument.
std::int16_t __cdecl keepGoing(std::int32_t) { return 0; }

// The 4.0 conversion refuses an output width that is no preset's with -8
// before the output file is touched.
TEST_P(CameraBuilds, ConversionNeedsAPresetOutputWidth) {
    const Build& b = GetParam();
    // The engine build converts to any output width, so it is not expected to refuse this one.
    if (std::string(b.file) == "RD0ADF36.DLL") GTEST_SKIP() << "the engine converts to any width";
    testkit::PrivateLibrary priv(b.file);
    auto descent = priv.lib().get<KVQvrDescentFn>("KVQvrDescent");
    auto ascent = priv.lib().get<KVQvrAscentFn>("KVQvrAscent");
    auto barracuda = priv.lib().get<KVQvrBarracudaFn>("KVQvrBarracuda");
    ASSERT_TRUE(descent && ascent && barracuda);
    ASSERT_EQ(0, descent(kSrgb));

    std::vector<std::uint8_t> block(80000, 0), raw(4096, 0), info(rawdev::kImageInfoFixedSize + 64, 0);
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t width = 640 + k;
        // These are eight 132-byte records starting at byte 4, each with a width word at offset
        // 24, holding widths 640 to 647. For example, k = 7 writes 647 at byte 952. The output
        // width of 650 matches none of them.
        std::memcpy(&block[4 + 132 * k + 24], &width, 4);
    }
    const void* jpeg = info.data() + rawdev::kImageInfoFixedSize;
    const std::uint32_t jpegLength = 64;
    // The pointer value itself is copied into the image information, and it points at the 64 spare
    // bytes after the fixed part.
    std::memcpy(&info[rawdev::info::kJpegPointer], &jpeg, sizeof jpeg);
    std::memcpy(&info[rawdev::info::kJpegLength], &jpegLength, 4);
    DevelopRecord record{};
    record.size.width = record.size.cropWidth = 64;
    record.size.height = record.size.cropHeight = 48;
    record.size.outputWidth = 650;  // no preset's
    record.size.outputHeight = 48;
    const std::string path = priv.base() + "_out.tif";
    OutputDescriptor descriptor{};
    descriptor.path = path.c_str();
    EXPECT_EQ(-8, barracuda(raw.data(), block.data(), info.data(), &record, &descriptor, keepGoing));
    // The -8 must come before the output file is created, so no file may exist at the path.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
    ascent();
}

INSTANTIATE_TEST_SUITE_P(, CameraBuilds, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& i) {
                             // Test names take the build's eight-character prefix, for example
                             // CameraBuilds/…/RD0ADF36.
                             return std::string(i.param.file).substr(0, 8);
                         });

}  // namespace
