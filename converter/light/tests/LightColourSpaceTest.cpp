// The light edition's source colour space of the display transform, from
// bitmap headers of each size, with the temporary folder moved into a
// scratch folder so that every profile file made is seen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BindingFixture.h"
#include "ColourSpaceTags.h"
#include "DisplayColour.h"
#include "LightBinding.h"
#include "LightFixture.h"
#include "ScratchDir.h"

namespace light::test {
namespace {

// The same TMP redirection as in the binding tests, with a listing of the folder so that every
// profile file made can be counted.
class TempFolder {
public:
    TempFolder() {
        GetEnvironmentVariableA("TMP", previous_, sizeof previous_);
        SetEnvironmentVariableA("TMP", dir_.path().c_str());
    }
    // Restores the saved TMP, or removes it if nothing was saved, before the scratch folder is
    // destroyed.
    ~TempFolder() { SetEnvironmentVariableA("TMP", previous_[0] ? previous_ : nullptr); }
    // The files in the folder.
    std::vector<std::string> files() const { return testkit::filesIn(dir_.path()); }

private:
    testkit::ScratchDir dir_;
    char previous_[MAX_PATH] = {};
};

// A bitmap block: a version 5 header (cut to `headerBytes`), then `data` as
// its profile data at `offset` (0: right after the header), then 2 x 2
// pixels of 24 bits.
struct Bitmap {
    // The whole block: the header, then the profile data, then the pixels.
    std::vector<std::uint8_t> bytes;
    // Reinterprets the start of bytes, so a reference taken from it is valid only while bytes
    // keeps its storage.
    BITMAPV5HEADER& header() { return *reinterpret_cast<BITMAPV5HEADER*>(bytes.data()); }
};
Bitmap bitmap(DWORD headerBytes, DWORD csType = converter::kSrgbColourSpace, const std::string& data = "", DWORD offset = 0) {
    Bitmap b;
    // Room for a full version 5 header whatever headerBytes says, the data, and 16 pixel bytes:
    // each 2-pixel row of 24 bits is 6 bytes, padded to 8, times 2 rows.
    b.bytes.assign(sizeof(BITMAPV5HEADER) + data.size() + 16, 0);
    BITMAPV5HEADER& h = b.header();
    h.bV5Size = headerBytes;
    h.bV5Width = 2;
    h.bV5Height = 2;
    h.bV5Planes = 1;
    h.bV5BitCount = 24;
    h.bV5CSType = csType;
    // Distinct endpoints and gammas let a test tell values copied from the header from sRGB's own;
    // the green endpoint stays zero.
    h.bV5Endpoints.ciexyzRed = {100, 200, 300};
    h.bV5Endpoints.ciexyzBlue = {700, 800, 900};
    h.bV5GammaRed = 11, h.bV5GammaGreen = 22, h.bV5GammaBlue = 33;
    // Only a full version 5 header gets profile fields. An offset of 0 points the profile right
    // after the header; the data is copied there even when another offset is given.
    if (headerBytes == sizeof(BITMAPV5HEADER)) {
        h.bV5ProfileData = offset ? offset : sizeof(BITMAPV5HEADER);
        h.bV5ProfileSize = static_cast<DWORD>(data.size());
        std::memcpy(b.bytes.data() + sizeof(BITMAPV5HEADER), data.data(), data.size());
    }
    return b;
}

TEST(LightColourSpace, TheRecordFollowsTheHeaderOfEachSize) {
    TempFolder temp;
    const std::string profile = "profile bytes\0 and more";
    const std::string linked = "C:\\profiles\\linked.icm";
    const struct {
        const char* what;
        Bitmap dib;
        int intent;
        LCSCSTYPE type;
        bool fromHeader;  // endpoints and gammas from the header (else sRGB's)
        const char* file;  // lcsFilename; "temp" for a temporary profile
        LCSGAMUTMATCH wantedIntent;
    } rows[] = {
        {"core header", bitmap(12), -1, converter::kSrgbColourSpace, false, "", LCS_GM_IMAGES},
        {"information header", bitmap(40), 2, converter::kSrgbColourSpace, false, "", LCS_GM_GRAPHICS},
        {"version 4", bitmap(108, LCS_CALIBRATED_RGB), -1, LCS_CALIBRATED_RGB, true, "", LCS_GM_IMAGES},
        {"version 5, linked", bitmap(124, converter::kLinkedProfile, linked + '\0'), -1, LCS_CALIBRATED_RGB, true,
         linked.c_str(), LCS_GM_IMAGES},
        {"version 5, embedded", bitmap(124, converter::kEmbeddedProfile, std::string(profile.data(), 23)), -1, LCS_CALIBRATED_RGB,
         true, "temp", LCS_GM_IMAGES},
        {"version 5, another type", bitmap(124, converter::kWindowsColourSpace), 1, converter::kWindowsColourSpace, true, "",
         LCS_GM_BUSINESS},
    };
    // Taken by value because header() is not const and the rows are; the copy also holds the
    // bitmap's own bytes.
    for (auto row : rows) {
        SCOPED_TRACE(row.what);
        LOGCOLORSPACEA s;
        // Preset so the test can see that the call writes it, emptying it when no temporary
        // profile is made.
        char toDelete[MAX_PATH] = "unset";
        ASSERT_TRUE(logicalColourSpace(row.dib.bytes.data(), row.dib.bytes.size(), row.intent, &s, toDelete));
        EXPECT_EQ(static_cast<DWORD>(converter::kLogColourSpaceSignature), s.lcsSignature);
        EXPECT_EQ(0x400u, s.lcsVersion);
        EXPECT_EQ(sizeof s, s.lcsSize);
        EXPECT_EQ(row.type, s.lcsCSType);
        EXPECT_EQ(row.wantedIntent, s.lcsIntent);
        if (row.fromHeader) {
            EXPECT_EQ(0, std::memcmp(&s.lcsEndpoints, &row.dib.header().bV5Endpoints, sizeof s.lcsEndpoints));
            EXPECT_EQ(11u, s.lcsGammaRed);
            EXPECT_EQ(33u, s.lcsGammaBlue);
        } else {
            // sRGB's gamma 0.45 and red Y 0.33, scaled by 2^16 and 2^30 into the fixed-point forms
            // of the record's fields.
            EXPECT_EQ(static_cast<DWORD>(0.45 * 65536.0), s.lcsGammaGreen);
            EXPECT_EQ(std::lround(0.33 * 1073741824.0), s.lcsEndpoints.ciexyzRed.ciexyzY);
        }
        // An embedded profile is written to a temporary file whose name starts with "ICM". Both
        // the record's filename and toDelete name it, and it holds the profile bytes.
        if (std::string(row.file) == "temp") {
            EXPECT_STREQ(s.lcsFilename, toDelete);
            const std::vector<std::string> made = temp.files();
            ASSERT_EQ(1u, made.size());
            EXPECT_EQ(0u, made[0].find("ICM"));
            EXPECT_EQ(std::string(profile.data(), 23), converter::test::readWhole(toDelete));
            // Deleted here so the folder is empty again for the next row and the final check.
            EXPECT_TRUE(DeleteFileA(toDelete));
        } else {
            EXPECT_STREQ(row.file, s.lcsFilename);
            EXPECT_STREQ("", toDelete);
        }
    }
    LOGCOLORSPACEA s;
    char toDelete[MAX_PATH];
    // A header size of 64 matches none of the accepted sizes, so no record is made and no file is
    // written.
    const Bitmap other = bitmap(64);
    EXPECT_FALSE(logicalColourSpace(other.bytes.data(), other.bytes.size(), -1, &s, toDelete));
    EXPECT_TRUE(temp.files().empty());
}

TEST(LightColourSpace, ProfileDataOutsideItsPlaceGivesNoRecordAndNoFile) {
    TempFolder temp;
    const std::string profile(64, 'p');
    const struct {
        const char* what;
        Bitmap dib;
        // blockBytes cuts the size handed to the call below the bytes actually allocated.
        std::size_t blockBytes;  // 0: the whole block
    } rows[] = {
        {"embedded, inside the header", bitmap(124, converter::kEmbeddedProfile, profile, 100), 0},
        {"embedded, empty", bitmap(124, converter::kEmbeddedProfile, ""), 0},
        {"embedded, beyond the block", bitmap(124, converter::kEmbeddedProfile, profile), 124 + 63},
        {"embedded, offset wrapping", bitmap(124, converter::kEmbeddedProfile, profile, 0xFFFFFFF0u), 0},
        {"linked, not ended in its data", bitmap(124, converter::kLinkedProfile, std::string(40, 'n')), 0},
        {"linked, longer than a path", bitmap(124, converter::kLinkedProfile, std::string(300, 'n') + '\0'), 0},
        {"header beyond the block", bitmap(124, converter::kLinkedProfile, "a\0"), 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LOGCOLORSPACEA s;
        char toDelete[MAX_PATH] = "unset";
        // Each malformed layout is refused; 124 + 63 leaves the 64-byte profile one byte short,
        // and 0xFFFFFFF0 plus the size overflows 32 bits.
        EXPECT_FALSE(logicalColourSpace(row.dib.bytes.data(), row.blockBytes ? row.blockBytes : row.dib.bytes.size(),
                                        -1, &s, toDelete));
        // toDelete is emptied even when the call fails, so a caller never deletes a stale name.
        EXPECT_STREQ("", toDelete);
        EXPECT_TRUE(temp.files().empty());
    }
}

TEST(LightColourSpace, TheDisplayTransformDeletesTheTemporaryProfile) {
    LightEditionScope light;
    TempFolder temp;
    const std::string srgb = converter::test::readWhole("testdata\\icc\\srgb.icc");
    ASSERT_FALSE(srgb.empty());
    Bitmap dib = bitmap(124, converter::kEmbeddedProfile, srgb);
    // A moveable global block is locked only for the copy and unlocked before its handle is passed
    // on.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.bytes.size());
    std::memcpy(GlobalLock(block), dib.bytes.data(), dib.bytes.size());
    GlobalUnlock(block);
    char destination[MAX_PATH];
    // The destination profile is given by its full path.
    ASSERT_NE(0u, GetFullPathNameA("testdata\\icc\\srgb.icc", MAX_PATH, destination, nullptr));
    HGLOBAL result = converter::transformDib(block, BM_RGBTRIPLETS, destination, nullptr, 0, nullptr, 0);
    EXPECT_NE(nullptr, result);
    // Once the transform returns, the temporary source profile made from the embedded sRGB data is
    // already gone.
    EXPECT_TRUE(temp.files().empty());
    // The result and the source block are separate allocations, and each is freed.
    if (result) GlobalFree(result);
    GlobalFree(block);
}

}  // namespace
}  // namespace light::test
