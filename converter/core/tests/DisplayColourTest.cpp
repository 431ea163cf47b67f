// Display colour management: the source colour space, the bitmap layout
// rules, the transform of palette and true-colour bitmaps to an ICC profile
// and the monitor profile's name.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DisplayColour.h"
#include "ScratchDir.h"

namespace converter::test {
namespace {

// The temporary folder of the process, moved into a scratch folder while
// the object lives.
class TempFolder {
public:
    // Saves the current TMP value and points TMP at the scratch folder; dir_ is built before this
    // body runs because it is declared first.
    TempFolder() {
        GetEnvironmentVariableA("TMP", previous_, sizeof previous_);
        SetEnvironmentVariableA("TMP", dir_.path().c_str());
    }
    // An empty saved value means TMP was unset, and passing nullptr removes the variable instead
    // of setting it empty.
    ~TempFolder() { SetEnvironmentVariableA("TMP", previous_[0] ? previous_ : nullptr); }
    const testkit::ScratchDir& dir() const { return dir_; }

private:
    testkit::ScratchDir dir_;
    // Zeroed so that an unset TMP leaves an empty string for the destructor to test.
    char previous_[MAX_PATH] = {};
};

// Resolves the profile under testdata\icc against the current directory, so the tests depend on
// the folder they start in.
std::string testProfile(const char* name) {
    char full[MAX_PATH];
    GetFullPathNameA((std::string("testdata\\icc\\") + name).c_str(), sizeof full, full, nullptr);
    return full;
}

// A bitmap block: a header of `headerBytes` (40 and up: information
// header), `table` colour-table bytes, `profile` embedded-profile bytes and
// the rows, `extra` bytes more or (negative) fewer.
struct Dib {
    // The tables below fill these fields by position: header size, width, height, bit count,
    // compression, colours used, profile size.
    std::uint32_t headerBytes = 40;
    std::int32_t width = 1, height = 1;
    std::uint16_t bits = 24;
    // used goes to the colours-used field at offset 32; profile goes to offset 116 and is written
    // only for headers of 124 bytes or more.
    std::uint32_t compression = BI_RGB, used = 0, profile = 0;
};

// Writes only the size, the dimensions, one plane, the bit count and, for information headers, the
// compression and colours used; all other header bytes stay zero.
std::vector<std::uint8_t> header(const Dib& d) {
    std::vector<std::uint8_t> h(d.headerBytes, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&h[at], &v, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&h[at], &v, 2); };
    put32(0, d.headerBytes);
    if (d.headerBytes == 12) {
        // The 12-byte core header holds 16-bit dimensions, so the casts keep only the low 16 bits.
        put16(4, static_cast<std::uint16_t>(d.width)), put16(6, static_cast<std::uint16_t>(d.height));
        put16(8, 1), put16(10, d.bits);
    } else {
        put32(4, d.width), put32(8, d.height), put16(12, 1), put16(14, d.bits);
        put32(16, d.compression), put32(32, d.used);
        // Offset 116 lies inside the header only for headers of at least 124 bytes.
        if (d.headerBytes > 123) put32(116, d.profile);
    }
    return h;
}

// Copies the bytes into a movable global block, which has to be locked to get an address.
HGLOBAL globalBlock(const std::vector<std::uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}
std::vector<std::uint8_t> blockBytes(HGLOBAL h) {
    std::vector<std::uint8_t> out(GlobalSize(h));
    std::memcpy(out.data(), GlobalLock(h), out.size());
    GlobalUnlock(h);
    return out;
}

// Without a profile in the temporary folder, the record describes sRGB with its endpoints and
// gamma and an empty file name. With one, every accepted header size gives a calibrated record
// that names the file.
TEST(DisplayColour, SourceColourSpaceIsTheOutputProfileWhenPresentElseSrgb) {
    TempFolder temp;
    LOGCOLORSPACEA s;
    ASSERT_TRUE(sourceColourSpace(40, &s));
    // The record's size field must equal the structure size, 328 bytes.
    EXPECT_EQ(328u, sizeof s);
    EXPECT_EQ(0x50534F43u, s.lcsSignature);
    EXPECT_EQ(0x400u, s.lcsVersion);
    EXPECT_EQ(328u, s.lcsSize);
    EXPECT_EQ(0x73524742, s.lcsCSType);  // "sRGB"
    EXPECT_EQ(4, s.lcsIntent);
    const CIEXYZ want[3] = {{687194767, 354334802, 32212255},
                            {322122547, 644245094, 107374182},
                            {161061274, 64424509, 848256041}};
    const CIEXYZ* got[3] = {&s.lcsEndpoints.ciexyzRed, &s.lcsEndpoints.ciexyzGreen, &s.lcsEndpoints.ciexyzBlue};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(want[i].ciexyzX, got[i]->ciexyzX) << i;
        EXPECT_EQ(want[i].ciexyzY, got[i]->ciexyzY) << i;
        EXPECT_EQ(want[i].ciexyzZ, got[i]->ciexyzZ) << i;
    }
    EXPECT_EQ(29491u, s.lcsGammaRed);
    EXPECT_EQ(29491u, s.lcsGammaGreen);
    EXPECT_EQ(29491u, s.lcsGammaBlue);
    EXPECT_STREQ("", s.lcsFilename);

    // Copied under this name into the temporary folder, the profile becomes the one the record
    // names.
    const std::string file = temp.dir().file("_QUORIVAN_DVT.ICC");
    ASSERT_TRUE(CopyFileA(testProfile("adobergb.icc").c_str(), file.c_str(), FALSE));
    for (std::uint32_t headerBytes : {12u, 40u, 108u, 124u}) {
        ASSERT_TRUE(sourceColourSpace(headerBytes, &s)) << headerBytes;
        EXPECT_EQ(0x50534F43u, s.lcsSignature);
        EXPECT_EQ(0x400u, s.lcsVersion);
        EXPECT_EQ(328u, s.lcsSize);
        EXPECT_EQ(static_cast<LCSCSTYPE>(LCS_CALIBRATED_RGB), s.lcsCSType);
        EXPECT_EQ(4, s.lcsIntent);
        EXPECT_EQ(0, s.lcsEndpoints.ciexyzRed.ciexyzX);
        // In the calibrated record, endpoints and gamma are left zero.
        EXPECT_EQ(0u, s.lcsGammaRed);
        // Compared without regard to case, since the case of the path in the record may differ.
        EXPECT_EQ(0, lstrcmpiA(file.c_str(), s.lcsFilename)) << s.lcsFilename;
    }
    // A 64-byte header is refused, and the record is left with a zero signature.
    EXPECT_FALSE(sourceColourSpace(64, &s));
    EXPECT_EQ(0u, s.lcsSignature);
}

// Example: an 8-bit information header with 16 colours used has a table of 16 x 4 = 64 bytes, so
// pixels start at 40 + 64 = 104. A core header uses 256 triplets, 768 bytes. A 124-byte header
// with a 4-bit table and a 200-byte profile starts pixels at 124 + 64 + 200 = 388.
TEST(DisplayColour, TableSizesAndPixelStartsFollowTheHeader) {
    struct Row {
        const char* what;
        Dib dib;
        std::uint32_t table;
        std::uint64_t start;
    } rows[] = {
        {"core, 8 bits: triplets", {12, 4, 2, 8}, 768, 780},
        {"core, 24 bits: no table", {12, 4, 2, 24}, 0, 12},
        {"info, 8 bits, all colours", {40, 4, 2, 8}, 1024, 1064},
        {"info, 8 bits, 16 used", {40, 4, 2, 8, BI_RGB, 16}, 64, 104},
        {"info, 1 bit", {40, 4, 2, 1}, 8, 48},
        {"info, 24 bits", {40, 4, -2, 24}, 0, 40},
        {"info, bit fields: three masks", {40, 4, 2, 16, BI_BITFIELDS}, 12, 52},
        {"108, bit fields: masks in the header", {108, 4, 2, 32, BI_BITFIELDS}, 0, 108},
        {"124, 4 bits, embedded profile", {124, 4, 2, 4, BI_RGB, 0, 200}, 64, 388},
        {"124, 24 bits, embedded profile", {124, 4, 2, 24, BI_RGB, 0, 200}, 0, 324},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::uint8_t> bytes = header(r.dib);
        // Rows are padded to whole 32-bit words: 4 pixels at 24 bits give (96 + 31) / 32 * 4 = 12
        // bytes, and 4 pixels at 1 bit give (4 + 31) / 32 * 4 = 4.
        const std::uint64_t stride = (std::uint64_t(r.dib.width) * r.dib.bits + 31) / 32 * 4;
        // The height's sign only sets the row order, so its absolute value counts the rows.
        const std::uint64_t rows = stride * std::uint64_t(std::abs(r.dib.height));
        // The block ends exactly at the last pixel byte, and everything after the header stays
        // zero.
        bytes.resize(r.start + rows);
        DibLayout l;
        ASSERT_TRUE(dibLayout(bytes.data(), bytes.size(), &l));
        EXPECT_EQ(r.table, l.tableBytes);
        EXPECT_EQ(r.start, l.pixelStart);
        EXPECT_EQ(rows, l.pixelBytes);
        // One byte short of the rows: the bitmap does not fit its block.
        EXPECT_FALSE(dibLayout(bytes.data(), bytes.size() - 1, &l));
    }
    DibLayout l;
    std::vector<std::uint8_t> odd = header({64, 4, 2, 24});
    odd.resize(200);
    // A 64-byte header is not among the accepted sizes, even with room to spare.
    EXPECT_FALSE(dibLayout(odd.data(), odd.size(), &l));
    // A stride of 8589934588 bytes over 2147483647 rows needs just under 2 to the 64 bytes, far
    // beyond the 40-byte block.
    std::vector<std::uint8_t> huge = header({40, 0x7FFFFFFF, 0x7FFFFFFF, 32});
    EXPECT_FALSE(dibLayout(huge.data(), huge.size(), &l));
    // Three bytes cannot hold even the header's 4-byte size field.
    EXPECT_FALSE(dibLayout(huge.data(), 3, &l));
}

// A 24-bit bottom-up bitmap of `pixels` (blue, green, red) in one row.
std::vector<std::uint8_t> rgbBitmap(const std::vector<std::array<std::uint8_t, 3>>& pixels) {
    // The default Dib is a 40-byte information header, one row high, at 24 bits per pixel.
    Dib d;
    d.width = static_cast<std::int32_t>(pixels.size());
    std::vector<std::uint8_t> bytes = header(d);
    for (const auto& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    while ((bytes.size() - 40) % 4) bytes.push_back(0);
    return bytes;
}

TEST(DisplayColour, TrueColourToTheSrgbProfileKeepsEveryChannelWithinOne) {
    TempFolder temp;  // no output profile: the source is sRGB
    const std::vector<std::array<std::uint8_t, 3>> pixels = {
        {0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {30, 120, 200}, {128, 128, 128}};
    const std::vector<std::uint8_t> source = rgbBitmap(pixels);
    HGLOBAL in = globalBlock(source);
    // The result comes back as its own block, which the test frees separately from the source.
    HGLOBAL out = transformDib(in, BM_RGBTRIPLETS, testProfile("srgb.icc").c_str(), nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, out) << GetLastError();
    const std::vector<std::uint8_t> result = blockBytes(out);
    ASSERT_EQ(source.size(), result.size());
    // The 40 header bytes come back unchanged.
    EXPECT_EQ(0, std::memcmp(source.data(), result.data(), 40));
    for (std::size_t i = 40; i < source.size(); ++i)
        EXPECT_NEAR(source[i], result[i], 1) << "byte " << i;
    GlobalFree(out);

    // A 1 x 1 bitmap in a block smaller than the largest header.
    const std::vector<std::uint8_t> small = rgbBitmap({{10, 20, 30}});
    // 40 header bytes, 3 pixel bytes and 1 padding byte.
    ASSERT_EQ(44u, small.size());
    HGLOBAL tiny = globalBlock(small);
    out = transformDib(tiny, BM_RGBTRIPLETS, testProfile("srgb.icc").c_str(), nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(44u, GlobalSize(out));
    GlobalFree(out);
    GlobalFree(tiny);
    GlobalFree(in);
}

TEST(DisplayColour, PaletteBitmapKeepsItsPixelsAndChangesItsTable) {
    TempFolder temp;
    Dib d;
    // Four colours used give a 16-byte table after the header, so the four one-byte indices start
    // at 56 and fill one padded row.
    d.width = 4, d.bits = 8, d.used = 4;
    std::vector<std::uint8_t> source = header(d);
    const std::uint8_t table[16] = {40, 40, 200, 0, 40, 200, 40, 0, 200, 40, 40, 0, 90, 160, 220, 0};
    source.insert(source.end(), table, table + 16);
    source.insert(source.end(), {0, 1, 2, 3});
    HGLOBAL in = globalBlock(source);
    HGLOBAL out = transformDib(in, BM_RGBTRIPLETS, testProfile("adobergb.icc").c_str(), nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, out) << GetLastError();
    const std::vector<std::uint8_t> result = blockBytes(out);
    ASSERT_EQ(source.size(), result.size());
    EXPECT_EQ(0, std::memcmp(source.data(), result.data(), 40));
    // The table entries are transformed to the profile, while the header and the index bytes stay
    // as they were.
    EXPECT_NE(0, std::memcmp(source.data() + 40, result.data() + 40, 16));
    EXPECT_EQ(0, std::memcmp(source.data() + 56, result.data() + 56, 4));
    GlobalFree(out);
    GlobalFree(in);
}

TEST(DisplayColour, TransformRunsWithTheOutputProfileAsSource) {
    // The host's transform may start from sRGB whatever the record names, so
    // only that a result comes is checked here.
    TempFolder temp;
    ASSERT_TRUE(CopyFileA(testProfile("adobergb.icc").c_str(), temp.dir().file("_QUORIVAN_DVT.ICC").c_str(), FALSE));
    HGLOBAL in = globalBlock(rgbBitmap({{10, 20, 30}, {200, 100, 50}}));
    HGLOBAL out = transformDib(in, BM_RGBTRIPLETS, testProfile("srgb.icc").c_str(), nullptr, 0, nullptr, 0);
    EXPECT_NE(nullptr, out);
    if (out) GlobalFree(out);
    GlobalFree(in);
}

TEST(DisplayColour, NothingForAnInvalidProfileOrABitmapThatDoesNotFit) {
    TempFolder temp;
    const std::string notProfile = temp.dir().file("not-a-profile.icc");
    // The temporary stream is flushed and closed at the end of this statement, before openProfile
    // reads the file.
    std::ofstream(notProfile, std::ios::binary) << std::string(512, 'x');
    const std::vector<std::uint8_t> good = rgbBitmap({{1, 2, 3}, {4, 5, 6}});
    HGLOBAL in = globalBlock(good);
    EXPECT_EQ(nullptr, openProfile(notProfile.c_str()));
    EXPECT_EQ(nullptr, openProfile(temp.dir().file("missing.icc").c_str()));
    // An empty destination path is refused just like an invalid or missing profile.
    for (const std::string& dest : {notProfile, temp.dir().file("missing.icc"), std::string()})
        EXPECT_EQ(nullptr, transformDib(in, BM_RGBTRIPLETS, dest.c_str(), nullptr, 0, nullptr, 0)) << dest;
    GlobalFree(in);

    const std::string srgb = testProfile("srgb.icc");
    // Each row is malformed in one way: 100 x 100 at 24 bits needs 30000 row bytes against 1000; a
    // 65536-byte profile against 4 bytes after a 124-byte header; a 16-bit bitmap handed over as
    // triplets; a bit count of 2; and a 64-byte header.
    struct Row {
        const char* what;
        Dib dib;
        std::size_t bytes;
        BMFORMAT format;
    } rows[] = {
        {"rows past the block", {40, 100, 100, 24}, 40 + 1000, BM_RGBTRIPLETS},
        {"embedded profile past the block", {124, 1, 1, 24, BI_RGB, 0x10000}, 124 + 4, BM_RGBTRIPLETS},
        {"16-bit rows read as triplets", {40, 8, 4, 16}, 40 + 64, BM_RGBTRIPLETS},
        {"no such bit count", {40, 2, 2, 2}, 40 + 16 + 8, BM_RGBTRIPLETS},
        {"header of another size", {64, 1, 1, 24}, 64 + 4, BM_RGBTRIPLETS},
    };
    for (const Row& r : rows) {
        std::vector<std::uint8_t> bytes = header(r.dib);
        // Truncates or zero-pads the header bytes to the block size under test.
        bytes.resize(r.bytes);
        HGLOBAL h = globalBlock(bytes);
        EXPECT_EQ(nullptr, transformDib(h, r.format, srgb.c_str(), nullptr, 0, nullptr, 0)) << r.what;
        GlobalFree(h);
    }
}

// getMonitorProfileName must return 1 exactly when the device context has a profile, and then give
// the file name after the last backslash of its path.
TEST(DisplayColour, MonitorProfileNameAgreesWithTheDeviceContext) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(nullptr, dc);
    char path[MAX_PATH + 1];
    DWORD size = sizeof path;
    const BOOL own = GetICMProfileA(dc, &size, path);
    char name[MAX_PATH] = "unchanged";
    EXPECT_EQ(own ? 1 : 0, getMonitorProfileName(dc, name));
    if (own) {
        const char* slash = std::strrchr(path, '\\');
        EXPECT_STREQ(slash ? slash + 1 : path, name);
    }
    // Checked whether or not a profile exists: the name never contains a backslash.
    EXPECT_EQ(nullptr, std::strchr(name, '\\'));
    ReleaseDC(nullptr, dc);
}

}  // namespace
}  // namespace converter::test
