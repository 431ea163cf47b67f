/*
 * Converts a device-independent bitmap's colours into a destination profile through Windows colour
 * management. dibLayout checks the header and locates the colour table and pixels.
 * sourceColourSpace or an edition hook describes the source space. openProfile finds profiles by
 * name in the colour folder. transformDib ties these together and returns a new block, leaving the
 * source as it was.
 */
#include "DisplayColour.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ColourSpaceTags.h"
#include "Edition.h"

namespace converter {

namespace {

// When this file exists in the temporary folder, the source space becomes calibrated RGB that
// names it; otherwise sRGB is used.
const char kOutputProfileFile[] = "_QUORIVAN_DVT.ICC";
// Normal mode with gamut checking; the top bit as the library's callers set it.
constexpr DWORD kTransformFlags = 0x80010002u;

// Reads through memcpy so that a value at any byte offset needs no alignment; the byte order is
// the host's.
std::uint32_t u32(const void* p, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(p) + at, sizeof v);
    return v;
}
std::int32_t i32(const void* p, std::size_t at) { return static_cast<std::int32_t>(u32(p, at)); }
std::uint16_t u16(const void* p, std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(p) + at, sizeof v);
    return v;
}

// Copies the file-name part of `path` into `name` (MAX_PATH bytes).
void copyFileName(const char* path, char* name) {
    const char* start = path;
    for (const char* p = path; *p; p = CharNextA(p))
        if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
    std::snprintf(name, MAX_PATH, "%s", start);
}

// Bytes per pixel of the pixel formats a transform may read and write here;
// 0 for the rest.
unsigned pixelBytesOf(BMFORMAT format) {
    switch (format) {
    case BM_x555RGB:
    case BM_565RGB:
        return 2;
    case BM_RGBTRIPLETS:
    case BM_BGRTRIPLETS:
        return 3;
    case BM_xRGBQUADS:
    case BM_xBGRQUADS:
        return 4;
    default:
        return 0;
    }
}

// The 2.30 fixed-point format has 1.0 = 2^30, so 0.64 becomes 687194767.
FXPT2DOT30 fixed2dot30(double v) { return static_cast<FXPT2DOT30>(std::lround(v * 1073741824.0)); }

// Closes a profile on every return path; a null handle is skipped.
struct ProfileCloser {
    HPROFILE h;
    ~ProfileCloser() {
        if (h) CloseColorProfile(h);
    }
};
// Keeps a global block locked for the scope and unlocks it only if the lock succeeded.
struct Locked {
    HGLOBAL block;
    void* p;
    explicit Locked(HGLOBAL b) : block(b), p(b ? GlobalLock(b) : nullptr) {}
    ~Locked() {
        if (p) GlobalUnlock(block);
    }
};

}  // namespace

// The standard Windows-space profile name goes in first and is overwritten by the device context's
// profile. It returns 0 when the context has none, which leaves the standard name, or "" if that
// lookup also failed. `name` needs MAX_PATH bytes.
int getMonitorProfileName(HDC dc, char* name) {
    name[0] = '\0';
    char path[MAX_PATH + 1];
    DWORD size = sizeof path;
    if (GetStandardColorSpaceProfileA(nullptr, kWindowsColourSpace, path, &size)) copyFileName(path, name);
    size = sizeof path;
    if (!GetICMProfileA(dc, &size, path)) return 0;
    copyFileName(path, name);
    return 1;
}

// A name containing ':' or '\\' is used as a path; any other name is joined to the system colour
// folder. Null comes back for an empty name, a path too long, a failed open or an invalid profile.
// The caller closes what is returned.
HPROFILE openProfile(const char* name) {
    if (!name || !*name) return nullptr;
    char path[2 * MAX_PATH + 2];
    if (std::strchr(name, ':') || std::strchr(name, '\\')) {
        std::snprintf(path, sizeof path, "%s", name);
    } else {
        char folder[MAX_PATH + 1];
        DWORD size = sizeof folder;
        if (!GetColorDirectoryA(nullptr, folder, &size)) return nullptr;
        // snprintf reports the untruncated length, so a result at or above the buffer size means
        // the path was cut and is refused.
        if (std::snprintf(path, sizeof path, "%s\\%s", folder, name) >= static_cast<int>(sizeof path)) return nullptr;
    }
    PROFILE p{};
    p.dwType = PROFILE_FILENAME;
    p.pProfileData = path;
    p.cbDataSize = static_cast<DWORD>(std::strlen(path) + 1);
    HPROFILE h = OpenColorProfileA(&p, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!h) return nullptr;
    BOOL valid = FALSE;
    // The handle is closed before an invalid profile is rejected, so it is not leaked.
    if (!IsColorProfileValid(h, &valid) || !valid) {
        CloseColorProfile(h);
        return nullptr;
    }
    return h;
}

// Accepts the 12-, 40-, 108- and 124-byte headers only. `out` is zeroed first, so a false return
// leaves an empty layout.
bool dibLayout(const void* dib, std::uint64_t blockBytes, DibLayout* out) {
    *out = DibLayout{};
    if (blockBytes < 4) return false;
    DibLayout l{};
    l.headerBytes = u32(dib, 0);
    if (l.headerBytes != 12 && l.headerBytes != 40 && l.headerBytes != 108 && l.headerBytes != 124) return false;
    if (l.headerBytes > blockBytes) return false;
    std::uint64_t table;
    std::uint32_t compression = BI_RGB;
    if (l.headerBytes == 12) {
        l.width = u16(dib, 4);
        l.height = u16(dib, 6);
        l.bits = u16(dib, 10);
        // A core header stores no colour count: 8 bits gives 256 entries of 3 bytes, which is 768
        // table bytes.
        l.colours = l.bits <= 8 ? 1u << l.bits : 0;
        table = std::uint64_t(l.colours) * 3;
    } else {
        l.width = i32(dib, 4);
        const std::int64_t height = i32(dib, 8);
        // INT32_MIN has no positive counterpart, so it is refused before the sign of a top-down
        // height is dropped.
        if (height == INT32_MIN) return false;
        l.height = static_cast<std::int32_t>(height < 0 ? -height : height);
        l.bits = u16(dib, 14);
        compression = u32(dib, 16);
        const std::uint32_t used = u32(dib, 32);
        l.colours = used ? used : (l.bits <= 8 ? 1u << l.bits : 0);
        // With BI_BITFIELDS and a 40-byte header, three 4-byte masks follow the header; larger
        // headers hold their masks inside.
        table = compression == BI_BITFIELDS && l.headerBytes < 108 ? 12 : std::uint64_t(l.colours) * 4;
    }
    if (l.width < 0) return false;
    std::uint64_t start = l.headerBytes + table;
    if (l.headerBytes > 123) start += u32(dib, 116);
    std::uint64_t rows;
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        // Rows are padded to 4 bytes. For example, 3 pixels of 24 bits is 72 bits, which gives
        // (72+31)/32*4 = 12 bytes.
        const std::uint64_t stride = (std::uint64_t(l.width) * l.bits + 31) / 32 * 4;
        rows = stride * std::uint64_t(l.height);
    } else {
        // For compressed pixels, the size is taken from the header's image-size field at offset
        // 20.
        rows = u32(dib, 20);
    }
    // start is checked against the block first, so blockBytes - start cannot wrap.
    if (start > blockBytes || rows > blockBytes - start) return false;
    l.tableBytes = static_cast<std::uint32_t>(table);
    l.pixelStart = start;
    l.pixelBytes = rows;
    *out = l;
    return true;
}

// Fails only for an unknown header size. Either way the space uses the images intent.
bool sourceColourSpace(std::uint32_t headerBytes, LOGCOLORSPACEA* s) {
    std::memset(s, 0, sizeof *s);
    if (headerBytes != 12 && headerBytes != 40 && headerBytes != 108 && headerBytes != 124) return false;
    s->lcsSignature = kLogColourSpaceSignature;
    s->lcsVersion = 0x400;
    s->lcsSize = sizeof *s;
    s->lcsIntent = LCS_GM_IMAGES;
    char folder[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // n is the length without the terminator; a value at or above the buffer size means the folder
    // did not fit.
    if (n > 0 && n < sizeof folder) {
        char path[MAX_PATH + 1];
        const char* sep = folder[n - 1] == '\\' ? "" : "\\";
        const int len = std::snprintf(path, sizeof path, "%s%s%s", folder, sep, kOutputProfileFile);
        // Keeping len below MAX_PATH lets the path and its terminator fit lcsFilename.
        if (len > 0 && len < MAX_PATH && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
            s->lcsCSType = LCS_CALIBRATED_RGB;
            std::memcpy(s->lcsFilename, path, static_cast<std::size_t>(len) + 1);
            return true;
        }
    }
    s->lcsCSType = kSrgbColourSpace;
    s->lcsEndpoints.ciexyzRed = {fixed2dot30(0.64), fixed2dot30(0.33), fixed2dot30(0.03)};
    s->lcsEndpoints.ciexyzGreen = {fixed2dot30(0.30), fixed2dot30(0.60), fixed2dot30(0.10)};
    s->lcsEndpoints.ciexyzBlue = {fixed2dot30(0.15), fixed2dot30(0.06), fixed2dot30(0.79)};
    // 0.45 in 16.16 fixed point is 29491.
    const DWORD gamma = static_cast<DWORD>(0.45 * 65536.0);
    s->lcsGammaRed = s->lcsGammaGreen = s->lcsGammaBlue = gamma;
    return true;
}

// The destination profile is required and the target profile is optional. A success returns a new
// moveable block of the source's size, owned by the caller. Every failure returns null, and an
// allocation failure also sets ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL transformDib(HGLOBAL bitmap, BMFORMAT format, const char* destination, const char* target, DWORD,
                     PBMCALLBACKFN callback, LPARAM callbackData) {
    SetLastError(0);
    ProfileCloser dest{openProfile(destination)};
    if (!dest.h) return nullptr;
    // Both profiles are opened before the bitmap is checked; ProfileCloser releases them on every
    // return.
    ProfileCloser second{target ? openProfile(target) : nullptr};
    if (!bitmap) return nullptr;

    Locked source(bitmap);
    if (!source.p) return nullptr;
    const std::uint64_t blockBytes = GlobalSize(bitmap);
    DibLayout l;
    if (!dibLayout(source.p, blockBytes, &l)) return nullptr;
    // The edition's source space may come with a temporary profile, which
    // goes when the transform is done.
    struct TemporaryProfile {
        char path[MAX_PATH] = {};
        ~TemporaryProfile() {
            if (path[0]) DeleteFileA(path);
        }
    } temporary;
    LOGCOLORSPACEA space;
    const auto editionSpace = edition().displaySourceSpace;
    // The edition hook gets the locked bitmap and its size, fills `space`, and may write a
    // temporary profile path, which is deleted on return.
    if (editionSpace ? !editionSpace(source.p, blockBytes, -1, &space, temporary.path)
                     : !sourceColourSpace(l.headerBytes, &space))
        return nullptr;

    // What the transform reads and writes must lie inside both blocks.
    const bool palette = l.bits == 1 || l.bits == 4 || l.bits == 8;
    const std::uint64_t unit = l.headerBytes == 12 ? 3 : 4;
    if (palette) {
        if (l.colours == 0 || std::uint64_t(l.colours) * unit != l.tableBytes) return nullptr;
    } else if (l.bits == 16 || l.bits == 24 || l.bits == 32) {
        const unsigned bpp = pixelBytesOf(format);
        if (bpp == 0) return nullptr;
        // The stride comes from the caller's pixel format, not the header's bits. For example, 10
        // RGB triplets are 30 bytes, padded to 32.
        const std::uint64_t stride = (std::uint64_t(l.width) * bpp + 3) / 4 * 4;
        if (stride * std::uint64_t(l.height) > blockBytes - l.pixelStart) return nullptr;
    } else {
        return nullptr;
    }

    HTRANSFORM transform = CreateColorTransformA(&space, dest.h, second.h, kTransformFlags);
    if (!transform) return nullptr;

    // The copy is zero-filled and the same size as the source, so header and trailing bytes carry
    // over by the copies below.
    HGLOBAL result = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(blockBytes));
    Locked copy(result);
    BOOL done = FALSE;
    if (copy.p) {
        auto* from = static_cast<std::uint8_t*>(source.p);
        auto* to = static_cast<std::uint8_t*>(copy.p);
        if (palette) {
            // The whole block is copied and the table is then rewritten in place, which leaves the
            // palette indices untouched.
            std::memcpy(to, from, static_cast<std::size_t>(blockBytes));
            const BMFORMAT tableFormat = l.headerBytes == 12 ? BM_RGBTRIPLETS : BM_xRGBQUADS;
            // The table is translated as one row of `colours` pixels.
            done = TranslateBitmapBits(transform, from + l.headerBytes, tableFormat, l.colours, 1, 0,
                                       to + l.headerBytes, tableFormat, 0, callback, callbackData);
        } else {
            // Only the header and table are copied; the transform writes every pixel row after
            // them.
            std::memcpy(to, from, static_cast<std::size_t>(l.pixelStart));
            done = TranslateBitmapBits(transform, from + l.pixelStart, format, static_cast<DWORD>(l.width),
                                       static_cast<DWORD>(l.height), 0, to + l.pixelStart, format, 0, callback,
                                       callbackData);
        }
    }
    // The transform is deleted before any result check, so every path below releases it.
    DeleteColorTransform(transform);
    if (!copy.p) {
        if (result) GlobalFree(result);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    GlobalUnlock(result);
    // Clearing p keeps Locked's destructor from unlocking the block a second time.
    copy.p = nullptr;
    if (!done) {
        GlobalFree(result);
        return nullptr;
    }
    return result;
}

}  // namespace converter
