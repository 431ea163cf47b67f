// Key material of the parameter file: three DES keys and the CFB vector.
//
// The encipherment obscures shipped data; the key is not a secret.  The bytes
// are stored masked and unmasked when needed.  The library and the tool that
// writes parameter files both take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rawdev {

constexpr std::size_t kParamKeySize = 24;  // three 8-byte DES keys (EDE)
constexpr std::size_t kParamIvSize = 8;
constexpr std::size_t kParamKeyMaterialSize = kParamKeySize + kParamIvSize;

// The three keys followed by the vector.
struct ParamKeyMaterial {
    std::uint8_t key[kParamKeySize];
    std::uint8_t iv[kParamIvSize];
};

namespace detail {

constexpr std::uint8_t kStoredParamKey[kParamKeyMaterialSize] = {
    0x09, 0xB4, 0x4B, 0x9B, 0xD2, 0xAF, 0x02, 0x54, 0x1D, 0xC6, 0xCA, 0x60, 0x89, 0x4F, 0xB2, 0x93,
    0x49, 0xB6, 0xFF, 0x4B, 0xF1, 0x77, 0xD1, 0x75, 0x68, 0x4A, 0xE9, 0x59, 0x54, 0xF6, 0x59, 0x98,
};

constexpr std::uint8_t paramKeyMask(std::size_t i) {
    return static_cast<std::uint8_t>(((0x5B + 29 * i) & 0xFF) ^ ((i * i * 7) & 0xFF));
}

}  // namespace detail

// The built-in key material.
inline ParamKeyMaterial builtInParamKey() {
    std::uint8_t raw[kParamKeyMaterialSize];
    for (std::size_t i = 0; i < kParamKeyMaterialSize; ++i)
        raw[i] = static_cast<std::uint8_t>(detail::kStoredParamKey[i] ^ detail::paramKeyMask(i));
    ParamKeyMaterial m{};
    std::memcpy(m.key, raw, kParamKeySize);
    std::memcpy(m.iv, raw + kParamKeySize, kParamIvSize);
    return m;
}

}  // namespace rawdev
