// KVQvrGurukun on generated raw files, the ParamsLocal value and the room for
// the embedded JPEG.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "ImageInfo.h"
#include "Library.h"
#include "ParamFileGen.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::CfaRecord;
// The fixed part ends with a native pointer to the embedded JPEG (7840) and its
// length: 7848 bytes in the 32-bit product.
constexpr std::uint32_t kJpegLengthAt = 7840 + sizeof(void*);
// The JPEG copy starts right after the 4-byte length, at kFixed: 7840 + 4 + 4 = 7848 with 4-byte
// pointers, 7840 + 8 + 4 = 7852 with 8-byte ones.
constexpr std::uint32_t kFixed = kJpegLengthAt + 4;
// Checked only in 32-bit builds. A 64-bit build widens the pointer field and shifts everything
// after it, so the check is skipped there.
static_assert(sizeof(void*) != 4 || kFixed == 7848, "the product's ImageInfo");

// Lens distortion: 20 values; fields 3-6 zero, 7 and 8 one, 12-17 zero is the identity.
std::vector<std::uint16_t> identityDistortion() {
    std::vector<std::uint16_t> v(20, 0);
    // Index n holds field n + 1. The non-zero values in unexamined fields show that the identity
    // test ignores them.
    v[0] = 5, v[1] = 6;  // fields 1, 2 are not looked at
    // Indexes 6 and 7 are fields 7 and 8, the two that must be one.
    v[6] = v[7] = 1;
    // Indexes 8-10 and 17 are fields 9-11 and 18. Setting them to 9 proves they do not take part
    // in the identity test.
    v[8] = 9, v[9] = 9, v[10] = 9, v[17] = 9;  // fields 9-11, 18 are not looked at
    return v;
}

// HKLM's ParamsLocal for the life of the object; the value is removed after.
class ParamsLocal {
public:
    ParamsLocal() {
        // Opens the library key with full access, creating it if absent, so the value can be both
        // set and deleted.
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, rawdev::libraryRegistryKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    ~ParamsLocal() {
        // Only the value goes; the key itself stays, whether it was created here or already
        // existed.
        RegDeleteValueA(key_, "ParamsLocal");
        RegCloseKey(key_);
    }
    void set(const Bytes& v, DWORD type = REG_BINARY) {
        // The type is a parameter so the cases can store a REG_DWORD and check that it is refused.
        RegSetValueExA(key_, "ParamsLocal", 0, type, v.data(), static_cast<DWORD>(v.size()));
    }

private:
    HKEY key_ = nullptr;
};

class ImageInformation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.loaded());
        descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
        ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
        open = lib.get<KVQvrKudagombeFn>("KVQvrKudagombe");
        close = lib.get<KVQvrOyabicchaFn>("KVQvrOyabiccha");
        gurukun = lib.get<KVQvrGurukunFn>("KVQvrGurukun");
        nejirinbou = lib.get<KVQvrNejirinbouFn>("KVQvrNejirinbou");
        kakure = lib.get<KVQvrKakureFn>("KVQvrKakure");
        hanamuro = lib.get<KVQvrHanamuroFn>("KVQvrHanamuro");
        umeiro = lib.get<KVQvrUmeiroFn>("KVQvrUmeiro");
        ASSERT_TRUE(descent && ascent && open && close && gurukun && nejirinbou && kakure && hanamuro && umeiro);
        // The library must answer 0 to descent before any other export is called. TearDown pairs
        // it with ascent.
        ASSERT_EQ(0, descent(nullptr));
    }
    void TearDown() override {
        // A non-null object marks a handle opened by openRaw. Tests that never open a file skip
        // the close.
        if (handle.object) close(&handle);
        ascent();
    }

    // Tells the library (through KVQvrNejirinbou) the room for the JPEG and
    // answers the ImageInfo size to allocate.
    std::int32_t announce(std::int32_t room) {
        // The sample block carries the JPEG room. The library answers its figures through the
        // array, and index 2 holds the ImageInfo size to allocate.
        const paramgen::Block block = paramgen::sampleBlock(1, room);
        std::int32_t figures[4] = {};
        EXPECT_EQ(0, nejirinbou(block.bytes.data(), figures));
        return figures[2];
    }

    void openRaw(testkit::QvrBuilder& qvr) {
        // The bytes are kept in a member, not a local, so the memory the handle is opened on
        // outlives the call.
        file = qvr.bytes();
        // Resets every handle field so nothing from a previous case's open carries over.
        handle = QvrHandle{};
        handle.kind = kQvrSourceMemory;
        handle.size = static_cast<std::int32_t>(file.size());
        ASSERT_EQ(0, open(file.data(), &handle));
    }

    // ImageInfo of `size` bytes behind which a guard follows.
    std::int16_t fill(Bytes& info, std::size_t size) {
        // The whole buffer starts as 0xEE. Bytes the call writes can then be told apart, and the
        // last 64 act as a guard past the announced size.
        info.assign(size + 64, 0xEE);
        return gurukun(&handle, info.data());
    }
    static bool guardIntact(const Bytes& info) { return Bytes(64, 0xEE) == Bytes(info.end() - 64, info.end()); }
    static bool fixedPartZero(const Bytes& info) { return Bytes(kFixed, 0) == Bytes(info.begin(), info.begin() + kFixed); }

    testkit::DevLibrary lib;
    KVQvrDescentFn descent = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrKudagombeFn open = nullptr;
    KVQvrOyabicchaFn close = nullptr;
    KVQvrGurukunFn gurukun = nullptr;
    KVQvrNejirinbouFn nejirinbou = nullptr;
    KVQvrKakureFn kakure = nullptr;
    KVQvrHanamuroFn hanamuro = nullptr;
    KVQvrUmeiroFn umeiro = nullptr;
    QvrHandle handle{};
    Bytes file;
};

TEST_F(ImageInformation, FillsTheRecordFromTheRawFile) {
    testkit::QvrSpec spec;
    spec.jpeg.iso = 400;
    spec.jpeg.exposure[0] = 10, spec.jpeg.exposure[1] = 600;
    spec.jpeg.flash = 0x19;
    spec.planeSets.push_back(testkit::QvrPlaneSetSpec{});
    spec.planeSets[0].tags.push_back(CfaRecord::of16(0x9540, {400, 100, 7, 8}));
    testkit::QvrBuilder qvr(spec);
    openRaw(qvr);
    // The room equals the JPEG's length, so the full copy fits behind the fixed part.
    const std::int32_t size = announce(static_cast<std::int32_t>(qvr.jpeg().size()));

    Bytes info;
    ASSERT_EQ(0, fill(info, static_cast<std::size_t>(size)));
    EXPECT_TRUE(guardIntact(info));

    std::uint16_t iso, flash;
    std::uint32_t exposure[2], length;
    std::uint8_t* pointer;
    std::memcpy(&iso, &info[7672], 2);
    std::memcpy(exposure, &info[7676], 8);
    std::memcpy(&flash, &info[7684], 2);
    std::memcpy(&pointer, &info[7840], sizeof pointer);
    std::memcpy(&length, &info[kJpegLengthAt], 4);
    EXPECT_EQ(400, iso);
    EXPECT_EQ(10u, exposure[0]);
    EXPECT_EQ(600u, exposure[1]);
    EXPECT_EQ(0x19, flash);
    // The record's pointer aims into the same buffer, at the first byte after the fixed part where
    // the copy was placed.
    EXPECT_EQ(info.data() + kFixed, pointer);
    ASSERT_EQ(qvr.jpeg().size(), length);
    EXPECT_TRUE(std::equal(qvr.jpeg().begin(), qvr.jpeg().end(), info.begin() + kFixed));

    QvrHeaderInfo header;
    ASSERT_EQ(0, kakure(&handle, &header));
    // The header block at 7688 must match, byte for byte, what kakure reports for the same handle.
    EXPECT_EQ(0, std::memcmp(&header, &info[7688], sizeof header));
    EXPECT_EQ(16, info[4 + 0x30]) << "plane set 1's width";
    EXPECT_EQ(1, info[2808 + 36]) << "plane set 2's record";
    EXPECT_EQ(1, info[7838]) << "second plane set";
    // The first four bytes stay zero even when the file has content.
    EXPECT_EQ(Bytes(4, 0), Bytes(info.begin(), info.begin() + 4));
    // The 2060 bytes from 5612 to 7672 stay zero even though the file carries Exif tags.
    EXPECT_EQ(Bytes(2060, 0), Bytes(info.begin() + 5612, info.begin() + 7672)) << "Exif information block";

    // The dynamic-range ratio reads the record's plane set 1 values.
    auto yamabukiHaze = lib.get<KVQvrYamabukiHazeFn>("KVQvrYamabukiHaze");
    std::uint16_t steps[20], ratio = 0;
    // The same record is passed for both inputs.
    ASSERT_EQ(0, yamabukiHaze(info.data(), info.data(), steps, &ratio));
    EXPECT_EQ(4, ratio);
}

TEST_F(ImageInformation, FlagBytesFollowThePlaneRecords) {
    const struct {
        const char* what;
        std::vector<testkit::CfaRecord> set1, set2;
        bool twoSets;
        std::uint8_t shadingSkip, distortionSkip, second;
    } cases[] = {
        {"nothing", {}, {}, false, 1, 1, 0},
        {"identity distortion", {CfaRecord::of16(0x9530, identityDistortion())}, {}, false, 1, 1, 0},
        {"distortion", {CfaRecord::of16(0x9530, [] { auto v = identityDistortion(); v[11] = 3; return v; }())}, {}, false, 1, 0, 0},
        {"distortion field 3", {CfaRecord::of16(0x9530, [] { auto v = identityDistortion(); v[2] = 1; return v; }())}, {}, false, 1, 0, 0},
        {"shading", {CfaRecord::of16(0x9500, {0, 1}), CfaRecord::of16(0x9520, std::vector<std::uint16_t>(14, 2))}, {}, false, 0, 1, 0},
        {"shading base alone", {CfaRecord::of16(0x9500, {0, 1})}, {}, false, 1, 1, 0},
        {"shading in plane set 2", {}, {CfaRecord::of16(0x9500, {0, 1}), CfaRecord::of16(0x9521, std::vector<std::uint16_t>(28, 1))}, true, 0, 1, 1},
        {"plane set 2 flag 0", {}, {CfaRecord::of16(0x1010, {0, 0})}, true, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::QvrSpec spec;
        // The default spec already holds one plane set, so index 0 can be assigned without a push.
        spec.planeSets[0].tags = c.set1;
        if (c.twoSets) {
            spec.planeSets.push_back(testkit::QvrPlaneSetSpec{});
            spec.planeSets[1].tags = c.set2;
        }
        testkit::QvrBuilder qvr(spec);
        openRaw(qvr);
        const std::int32_t size = announce(static_cast<std::int32_t>(qvr.jpeg().size()));
        Bytes info;
        ASSERT_EQ(0, fill(info, static_cast<std::size_t>(size)));
        EXPECT_EQ(c.shadingSkip, info[7836]);
        EXPECT_EQ(c.distortionSkip, info[7837]);
        EXPECT_EQ(c.second, info[7838]);
        // Closed each round so the next openRaw starts from an unopened handle.
        close(&handle);
    }
}

TEST_F(ImageInformation, ParamsLocalSwitchesCorrectionsOff) {
    testkit::QvrSpec spec;
    spec.planeSets[0].tags = {CfaRecord::of16(0x9530, [] { auto v = identityDistortion(); v[11] = 3; return v; }()),
                              CfaRecord::of16(0x9500, {0, 1}), CfaRecord::of16(0x9510, std::vector<std::uint16_t>(14, 2))};
    testkit::QvrBuilder qvr(spec);
    openRaw(qvr);
    // The size is announced once and reused for every case, since the file and the room do not
    // change.
    const std::int32_t size = announce(static_cast<std::int32_t>(qvr.jpeg().size()));
    // Created after the file is opened. Its destructor removes the value once the loop is done.
    ParamsLocal local;
    const struct {
        Bytes value;
        DWORD type;
        std::int16_t result;
        std::uint8_t shadingSkip, distortionSkip;
    } cases[] = {
        {{0, 0}, REG_BINARY, 0, 0, 0},  {{0, 1}, REG_BINARY, 0, 0, 1},    {{1, 0}, REG_BINARY, 0, 1, 0},
        {{0, 0, 0}, REG_BINARY, -1, 0, 0}, {{1}, REG_BINARY, -1, 0, 0}, {{1, 1}, REG_DWORD, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        local.set(c.value, c.type);
        Bytes info;
        ASSERT_EQ(c.result, fill(info, static_cast<std::size_t>(size)));
        if (c.result != 0) {
            // On failure the fixed part is cleared rather than left half filled, so the flags are
            // not checked.
            EXPECT_TRUE(fixedPartZero(info));
            continue;
        }
        EXPECT_EQ(c.shadingSkip, info[7836]);
        EXPECT_EQ(c.distortionSkip, info[7837]);
    }
}

TEST_F(ImageInformation, MissingKeyIsCreatedAndReadsAsZero) {
    // Removes the whole key, so readParamsLocal has to recreate it.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, rawdev::libraryRegistryKey());
    std::uint16_t value = 7;
    ASSERT_EQ(0, rawdev::readParamsLocal(HKEY_LOCAL_MACHINE, value));
    EXPECT_EQ(0, value);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, rawdev::libraryRegistryKey(), 0, KEY_READ, &key));
    // Prefilled with 9 so that zeros read back prove the value was written.
    BYTE bytes[4] = {9, 9, 9, 9};
    DWORD type = 0, size = sizeof bytes;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "ParamsLocal", nullptr, &type, bytes, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    // The recreated value is a two-byte binary zero, the same shape the earlier cases accept.
    EXPECT_EQ(2u, size);
    EXPECT_EQ(0, bytes[0] | bytes[1]);
    RegCloseKey(key);
}

// An account that may read but not create keys: a root handle opened for
// reading only stands in for HKLM.
TEST_F(ImageInformation, ReadOnlyAccountStillReadsParamsLocal) {
    // The process id keeps concurrent runs from sharing a root.
    const std::string root = "Software\\QvrReadOnly" + std::to_string(GetCurrentProcessId());
    HKEY writable, readOnly;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &writable, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, KEY_READ, &readOnly));
    std::uint16_t value = 7;
    // The subkey is absent and cannot be created through a read-only handle. The call still
    // succeeds and reports zero.
    EXPECT_EQ(0, rawdev::readParamsLocal(readOnly, value)) << "no key, none can be created";
    EXPECT_EQ(0, value);

    HKEY sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(writable, rawdev::libraryRegistryKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    const BYTE v[2] = {1, 2};
    RegSetValueExA(sub, "ParamsLocal", 0, REG_BINARY, v, 2);
    RegCloseKey(sub);
    EXPECT_EQ(0, rawdev::readParamsLocal(readOnly, value));
    // The bytes {1, 2} read as 1 + 2 * 256 = 0x0201, with byte 0 the low half.
    EXPECT_EQ(0x0201, value);

    RegCloseKey(readOnly);
    // RegDeleteKeyA refuses keys that still have subkeys, so the chain is removed leaf first,
    // ending with the root.
    RegDeleteKeyA(writable, rawdev::libraryRegistryKey());
    RegDeleteKeyA(writable, "Software\\QUORIVAN");
    RegDeleteKeyA(writable, "Software");
    RegCloseKey(writable);
    RegDeleteKeyA(HKEY_CURRENT_USER, root.c_str());
}

TEST_F(ImageInformation, JpegOnlyIntoTheAnnouncedRoom) {
    testkit::QvrBuilder qvr(testkit::QvrSpec{});
    openRaw(qvr);
    const std::uint32_t length = static_cast<std::uint32_t>(qvr.jpeg().size());
    Bytes info, jpeg(length + 64, 0xEE);

    // Nothing announced yet: no room.
    EXPECT_EQ(-8, fill(info, kFixed + length));
    EXPECT_TRUE(fixedPartZero(info));
    EXPECT_EQ(Bytes(length + 64, 0xEE), Bytes(info.begin() + kFixed, info.end()));
    // The separate JPEG read does not depend on the announced room.
    EXPECT_EQ(0, hanamuro(&handle, jpeg.data())) << "sized from the raw information";

    // A smaller room bounds ImageInfo's copy alone: the JPEG's own buffer is
    // sized from the raw information's JPEG length and filled to its end.
    const std::int32_t small = announce(static_cast<std::int32_t>(length - 1));
    EXPECT_EQ(-8, fill(info, static_cast<std::size_t>(small)));
    EXPECT_TRUE(fixedPartZero(info));
    EXPECT_TRUE(guardIntact(info));
    QvrRawInfo raw{};
    ASSERT_EQ(0, umeiro(&handle, &raw));
    ASSERT_EQ(length, raw.jpegLength);
    // Sized from the raw information alone, with 64 guard bytes after it.
    jpeg.assign(raw.jpegLength + 64, 0xEE);
    EXPECT_EQ(0, hanamuro(&handle, jpeg.data()));
    EXPECT_TRUE(std::equal(qvr.jpeg().begin(), qvr.jpeg().end(), jpeg.begin()));
    // The copy stops at the JPEG's length, leaving the guard untouched.
    EXPECT_EQ(Bytes(64, 0xEE), Bytes(jpeg.begin() + length, jpeg.end()));
    jpeg.assign(length + 64, 0xEE);

    // A room of exactly the JPEG's length succeeds and the guard stays intact.
    const std::int32_t exact = announce(static_cast<std::int32_t>(length));
    EXPECT_EQ(0, fill(info, static_cast<std::size_t>(exact)));
    EXPECT_TRUE(guardIntact(info));
    EXPECT_EQ(0, hanamuro(&handle, jpeg.data()));
    EXPECT_TRUE(std::equal(qvr.jpeg().begin(), qvr.jpeg().end(), jpeg.begin()));
}

TEST_F(ImageInformation, FailuresClearTheRecord) {
    // A room of 65536 bytes is ample, so every failure below comes from the file or the arguments,
    // not from space.
    const std::int32_t size = announce(1 << 16);
    Bytes info;
    // info is still empty here, so both calls pass a null pointer in one argument or the other.
    EXPECT_EQ(-8, gurukun(nullptr, info.data()));
    EXPECT_EQ(-8, gurukun(&handle, nullptr));
    // The fixture's handle has never been opened, and that gives a different code from the null
    // arguments.
    EXPECT_EQ(-12, fill(info, static_cast<std::size_t>(size))) << "empty handle";

    const struct {
        const char* what;
        void (*edit)(testkit::QvrSpec&);
        std::int16_t result;
    } cases[] = {
        {"no flash tag", [](testkit::QvrSpec& s) { s.jpeg.omit = {"flash"}; }, -7},
        {"no ISO tag", [](testkit::QvrSpec& s) { s.jpeg.omit = {"iso"}; }, -7},
        {"no Exif", [](testkit::QvrSpec& s) { s.jpeg.exif = false; }, -7},
        {"not a JPEG", [](testkit::QvrSpec& s) { s.jpeg.fileBytes = Bytes(300, 0x42); }, -7},
        {"ISO wider than its field", [](testkit::QvrSpec& s) {
             s.jpeg.omit = {"iso"};
             // 34855 is the Exif ISO speed tag, written here with two values.
             s.jpeg.exifIfd.push_back({34855, testkit::kExifShort, {1, 400}, ""});
         }, -7},
        {"another camera", [](testkit::QvrSpec& s) { s.camera = "KV712401"; }, -14},
        {"short header", [](testkit::QvrSpec& s) { s.truncate = 100; }, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::QvrSpec spec;
        c.edit(spec);
        testkit::QvrBuilder qvr(spec);
        openRaw(qvr);
        EXPECT_EQ(c.result, fill(info, static_cast<std::size_t>(size)));
        EXPECT_TRUE(fixedPartZero(info));
        EXPECT_TRUE(guardIntact(info));
        // The JPEG area must be either zeroed or untouched, never a partial copy.
        const Bytes area(info.begin() + kFixed, info.begin() + kFixed + 256);
        EXPECT_TRUE(area == Bytes(256, 0) || area == Bytes(256, 0xEE)) << "no copied JPEG left behind";
        close(&handle);
    }
}

}  // namespace
