/*
 * Unwraps the parameter file's two outer layers. The key material comes from a 32-byte REG_BINARY
 * registry value when one is usable, else from the built-in table, and drives a three-key DES
 * decipherment in 64-bit CFB mode that works in place. What comes out is a u32 size followed by a
 * bzip2 stream, which is expanded into a buffer of exactly that size. Decipherment has to run
 * before decompression.
 */
#include "ParamData.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <bzlib.h>
#include <openssl/des.h>
#include <windows.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "Library.h"

namespace rawdev {

namespace {

// Reads the override from one registry root. Returns false when the key cannot be opened or the
// value is missing, is not REG_BINARY or is not exactly 32 bytes; in those cases `out` is left
// untouched.
bool readOverride(HKEY root, ParamKeyMaterial& out) {
    HKEY key;
    if (RegOpenKeyExA(root, libraryRegistryKey(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::uint8_t raw[kParamKeyMaterialSize];
    DWORD type = 0, size = sizeof raw;
    const bool ok = RegQueryValueExA(key, kParamKeyValueName, nullptr, &type, raw, &size) == ERROR_SUCCESS &&
                    type == REG_BINARY && size == sizeof raw;
    RegCloseKey(key);
    if (!ok) return false;
    std::memcpy(out.key, raw, kParamKeySize);
    std::memcpy(out.iv, raw + kParamKeySize, kParamIvSize);
    return true;
}

}  // namespace

ParamKeyMaterial parameterKeyMaterial() {
    ParamKeyMaterial m{};
    // The current user's value wins; the local machine is consulted only when the user's value is
    // absent or unusable.
    if (readOverride(HKEY_CURRENT_USER, m) || readOverride(HKEY_LOCAL_MACHINE, m)) return m;
    return builtInParamKey();
}

Result decipherParameterData(std::vector<std::uint8_t>& data, const ParamKeyMaterial& key) {
    DES_key_schedule schedules[3];
    for (int i = 0; i < 3; ++i) {
        DES_cblock k;
        std::memcpy(k, key.key + 8 * i, sizeof k);
        // DES_set_key_checked returns nonzero for a key with bad parity or a weak key, so the call
        // fails before any data is touched.
        if (DES_set_key_checked(&k, &schedules[i]) != 0) return kFailure;
    }
    DES_cblock iv;
    std::memcpy(iv, key.iv, sizeof iv);
    // num is the position within the 8-byte CFB block. Starting it at 0 with a fresh copy of the
    // vector makes each call decipher from the start of the file.
    int num = 0;
    if (!data.empty())
        DES_ede3_cfb64_encrypt(data.data(), data.data(), static_cast<long>(data.size()), &schedules[0], &schedules[1],
                               &schedules[2], &iv, &num, DES_DECRYPT);
    return kOk;
}

Result decompressParameterData(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    if (in.size() < 4) return kFailure;
    std::uint32_t size;
    std::memcpy(&size, in.data(), sizeof size);
    if (size == 0) return kFailure;
    try {
        out.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (const std::length_error&) {
        return kNoMemory;
    }
    // produced enters as the room in `out` and leaves as the count of bytes written. A stream that
    // yields fewer bytes than announced is refused, just as a damaged one is; the two zeros ask
    // for the normal memory mode and no verbosity.
    unsigned produced = size;
    const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &produced,
                                              const_cast<char*>(reinterpret_cast<const char*>(in.data() + 4)),
                                              static_cast<unsigned>(in.size() - 4), 0, 0);
    if (rc != BZ_OK || produced != size) {
        out.clear();
        return kFailure;
    }
    return kOk;
}

}  // namespace rawdev
