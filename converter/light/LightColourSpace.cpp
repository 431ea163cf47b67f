// The light edition's source colour space of the display transform, built
// from the bitmap's own header.  The light program shows no preview, so no
// road of it transforms a bitmap; the transform still takes its space from
// here while the light record is installed.
#include <windows.h>

#include <cmath>
#include <cstring>

#include "LightBinding.h"
#include "core/binding/ColourSpaceTags.h"

namespace light {

namespace {

constexpr std::uint32_t kV4Bytes = 108;
constexpr std::uint32_t kV5Bytes = 124;
// Offsets in the version 4 and 5 headers.
constexpr std::size_t kCsTypeAt = 56, kEndpointsAt = 60, kGammasAt = 96;
constexpr std::size_t kProfileDataAt = 112, kProfileSizeAt = 116;

std::uint32_t u32(const void* p, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(p) + at, sizeof v);
    return v;
}

FXPT2DOT30 fixed2dot30(double v) { return static_cast<FXPT2DOT30>(std::lround(v * 1073741824.0)); }

// The endpoints and gammas of sRGB that the full transform falls back to.
void setSrgb(LOGCOLORSPACEA* s) {
    s->lcsCSType = converter::kSrgbColourSpace;
    s->lcsEndpoints.ciexyzRed = {fixed2dot30(0.64), fixed2dot30(0.33), fixed2dot30(0.03)};
    s->lcsEndpoints.ciexyzGreen = {fixed2dot30(0.30), fixed2dot30(0.60), fixed2dot30(0.10)};
    s->lcsEndpoints.ciexyzBlue = {fixed2dot30(0.15), fixed2dot30(0.06), fixed2dot30(0.79)};
    s->lcsGammaRed = s->lcsGammaGreen = s->lcsGammaBlue = static_cast<DWORD>(0.45 * 65536.0);
}

// Writes `size` bytes to a new temporary file ("ICM" prefix) named in
// `path`: false, and no file, when it cannot be made or written whole.
bool writeTemporaryProfile(const void* bytes, DWORD size, char* path) {
    char folder[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return false;
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(folder, "ICM", 0, name) == 0) return false;
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    bool written = false;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        written = WriteFile(file, bytes, size, &done, nullptr) && done == size;
        if (!CloseHandle(file)) written = false;
    }
    if (!written) {
        DeleteFileA(name);
        return false;
    }
    std::memcpy(path, name, sizeof name);
    return true;
}

}  // namespace

bool logicalColourSpace(const void* dib, std::uint64_t blockBytes, int intent, LOGCOLORSPACEA* s,
                        char* profileToDelete) {
    std::memset(s, 0, sizeof *s);
    if (profileToDelete) profileToDelete[0] = 0;
    if (!dib || blockBytes < 4) return false;
    const std::uint32_t headerBytes = u32(dib, 0);
    if (headerBytes != 12 && headerBytes != 40 && headerBytes != kV4Bytes && headerBytes != kV5Bytes) return false;
    if (headerBytes > blockBytes) return false;
    s->lcsSignature = converter::kLogColourSpaceSignature;
    s->lcsVersion = 0x400;
    s->lcsSize = sizeof *s;
    s->lcsIntent = intent == -1 ? LCS_GM_IMAGES : static_cast<LCSGAMUTMATCH>(intent);
    if (headerBytes < kV4Bytes) {
        setSrgb(s);
        return true;
    }
    s->lcsCSType = static_cast<LCSCSTYPE>(u32(dib, kCsTypeAt));
    std::memcpy(&s->lcsEndpoints, static_cast<const std::uint8_t*>(dib) + kEndpointsAt, sizeof s->lcsEndpoints);
    s->lcsGammaRed = u32(dib, kGammasAt);
    s->lcsGammaGreen = u32(dib, kGammasAt + 4);
    s->lcsGammaBlue = u32(dib, kGammasAt + 8);
    if (headerBytes < kV5Bytes || (s->lcsCSType != converter::kLinkedProfile && s->lcsCSType != converter::kEmbeddedProfile)) return true;

    // The profile data, read only inside the block.
    const std::uint64_t offset = u32(dib, kProfileDataAt), size = u32(dib, kProfileSizeAt);
    if (offset + size > blockBytes) return false;
    const char* data = static_cast<const char*>(dib) + offset;
    if (s->lcsCSType == converter::kLinkedProfile) {
        // The file's name, ended within its data and within MAX_PATH bytes.
        const std::size_t room = static_cast<std::size_t>(size < MAX_PATH ? size : MAX_PATH);
        const std::size_t length = strnlen(data, room);
        if (length == room) return false;
        std::memcpy(s->lcsFilename, data, length + 1);
    } else {
        if (offset < kV5Bytes || size == 0 || !profileToDelete) return false;
        if (!writeTemporaryProfile(data, static_cast<DWORD>(size), s->lcsFilename)) return false;
        std::memcpy(profileToDelete, s->lcsFilename, MAX_PATH);
    }
    s->lcsCSType = LCS_CALIBRATED_RGB;
    return true;
}

}  // namespace light
