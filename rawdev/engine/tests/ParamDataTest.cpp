// The cipher and compression layers of the parameter file, against the
// generator's independent writer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "Library.h"
#include "ParamData.h"
#include "ParamFileGen.h"

namespace {

using rawdev::ParamKeyMaterial;

// Holds one set whose name is already in stored form, with a five-byte patch source and a six-byte
// profile.
paramgen::ParamFile smallFile() {
    paramgen::ParamFile f;
    f.patchSource = {1, 2, 3, 4, 5};
    paramgen::ParamSet s;
    s.name = "sRGB EX/0/";
    s.block = paramgen::sampleBlock().bytes;
    s.profile = {9, 9, 9, 9, 9, 9};
    f.sets.push_back(s);
    return f;
}

// Undoes the file's two layers in order: the data is deciphered with key, then decompressed into
// out. A decipher failure is returned before decompression runs. data is taken by value, so the
// caller's bytes stay as they were.
rawdev::Result unwrap(std::vector<std::uint8_t> data, const ParamKeyMaterial& key, std::vector<std::uint8_t>& out) {
    const rawdev::Result r = rawdev::decipherParameterData(data, key);
    if (r != rawdev::kOk) return r;
    return rawdev::decompressParameterData(data, out);
}

TEST(ParamData, UnwrapsWhatTheGeneratorWrites) {
    const paramgen::ParamFile f = smallFile();
    const paramgen::Bytes tiff = paramgen::tiffImage(f);
    std::vector<std::uint8_t> out;
    // The bytes qcpFile produces must open with the built-in key to exactly the tiffImage bytes.
    ASSERT_EQ(0, unwrap(paramgen::qcpFile(f), rawdev::builtInParamKey(), out));
    EXPECT_EQ(tiff, out);
}

TEST(ParamData, DamagedDataIsRefused) {
    // packed has no cipher layer, so decompressParameterData can be probed on its own.
    const paramgen::Bytes packed = paramgen::compressImage(paramgen::tiffImage(smallFile()));
    std::vector<std::uint8_t> out;
    EXPECT_EQ(0, rawdev::decompressParameterData(packed, out));

    // Each variant from here on must give -1: the stream cut by 10 bytes, the first byte altered,
    // the first four bytes zeroed, a three-byte input and one byte flipped inside the data.
    std::vector<std::uint8_t> cut(packed.begin(), packed.end() - 10);
    EXPECT_EQ(-1, rawdev::decompressParameterData(cut, out)) << "truncated stream";
    std::vector<std::uint8_t> lying = packed;
    lying[0] ^= 1;  // announced size differs from the data
    EXPECT_EQ(-1, rawdev::decompressParameterData(lying, out));
    std::vector<std::uint8_t> zero = packed;
    std::memset(zero.data(), 0, 4);
    EXPECT_EQ(-1, rawdev::decompressParameterData(zero, out));
    EXPECT_EQ(-1, rawdev::decompressParameterData({1, 2, 3}, out));
    std::vector<std::uint8_t> junk = packed;
    junk[20] ^= 0x55;
    EXPECT_EQ(-1, rawdev::decompressParameterData(junk, out));
}

TEST(ParamData, KeySchedulesThatCannotBeBuiltAreRefused) {
    // Flipping one bit of byte 9 is enough to make the key schedule impossible to build, and
    // decipher then returns -1 whatever the data holds.
    ParamKeyMaterial k = rawdev::builtInParamKey();
    k.key[9] ^= 1;  // even parity
    std::vector<std::uint8_t> data(16, 0);
    EXPECT_EQ(-1, rawdev::decipherParameterData(data, k));
}

// Sets ParamKey under the library's key of the current user for the life of
// the object.
class KeyOverride {
public:
    // The value is 32 bytes, the 24-byte key followed by the 8-byte IV. This is the layout
    // parameterKeyMaterial reads back.
    explicit KeyOverride(const ParamKeyMaterial& m) {
        RegCreateKeyExA(HKEY_CURRENT_USER, rawdev::libraryRegistryKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        std::uint8_t raw[32];
        std::memcpy(raw, m.key, 24);
        std::memcpy(raw + 24, m.iv, 8);
        RegSetValueExA(key_, rawdev::kParamKeyValueName, 0, REG_BINARY, raw, sizeof raw);
    }
    // Stores any type and size, so a test can put in a value that parameterKeyMaterial must
    // ignore.
    void setRaw(DWORD type, const void* bytes, DWORD size) {
        RegSetValueExA(key_, rawdev::kParamKeyValueName, 0, type, static_cast<const BYTE*>(bytes), size);
    }
    // Deleting the value brings the built-in key back for later tests. The registry key itself
    // stays.
    ~KeyOverride() {
        RegDeleteValueA(key_, rawdev::kParamKeyValueName);
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
};

TEST(ParamData, RegistryOverrideReplacesTheKeyMaterial) {
    const ParamKeyMaterial builtIn = rawdev::builtInParamKey();
    ParamKeyMaterial other = builtIn;
    // other differs from the built-in material in both key and IV, so a file enciphered with it
    // must not open under the built-in material.
    std::swap_ranges(other.key, other.key + 8, other.key + 8);  // keys 1 and 2 exchanged
    other.iv[3] ^= 0xFF;

    const paramgen::Bytes tiff = paramgen::tiffImage(smallFile());
    const paramgen::Bytes file = paramgen::encipher(paramgen::compressImage(tiff), other.key, other.iv);
    {
        KeyOverride o(other);
        const ParamKeyMaterial used = rawdev::parameterKeyMaterial();
        EXPECT_EQ(0, std::memcmp(&used, &other, sizeof used));
        std::vector<std::uint8_t> out;
        ASSERT_EQ(0, unwrap(file, used, out));
        EXPECT_EQ(tiff, out);
        EXPECT_NE(0, unwrap(file, builtIn, out)) << "the built-in key does not open it";

        o.setRaw(REG_BINARY, other.key, 24);  // wrong size: not used
        // A 24-byte value has no IV, so parameterKeyMaterial uses the whole built-in material
        // instead.
        const ParamKeyMaterial fallback = rawdev::parameterKeyMaterial();
        EXPECT_EQ(0, std::memcmp(&fallback, &builtIn, sizeof fallback));
    }
    // Once the destructor has deleted the value, the built-in material is in use again.
    const ParamKeyMaterial none = rawdev::parameterKeyMaterial();
    EXPECT_EQ(0, std::memcmp(&none, &builtIn, sizeof none));
}

}  // namespace
