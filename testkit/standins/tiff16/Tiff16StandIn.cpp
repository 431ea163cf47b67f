// Stand-in of the 16-bit TIFF library KVTIFF16.DLL, which lies outside the
// system.  It reads uncompressed 16-bit RGB TIFF files (chunky, in strips, in
// either byte order) and answers 8-bit pictures: each sample's high byte.  The
// thumbnail is the picture sampled at every second column and row.
//
// The test drives it through one more export, KVTiff16StandInState: the
// statuses Init, GetLibInfo and the reads answer, top-down or bottom-up rows, the size
// IsTarget reports, and the count of every call.  A test that wants the
// counts after the reader has let the library go loads the same file first,
// so that it stays mapped.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Tiff16Library.h"

using tiff16::Handle;
using tiff16::Status;

extern "C" {

struct Tiff16StandInState {
    std::int32_t initStatus;  // what Init answers
    std::int32_t readStatus;  // non-zero: what the reads answer (nothing filled)
    std::int32_t topDown;     // rows top-down (negative height) instead of bottom-up
    std::int32_t forceSize;   // non-zero: IsTarget reports forcedWidth x forcedHeight
    std::int32_t forcedWidth, forcedHeight;
    std::int32_t libInfoStatus;  // what GetLibInfo answers
    std::int32_t inits, exits, libInfos, opens, closes, isTargets, reads, thumbnails;
    std::int32_t openFiles;  // opened and not yet closed
    char lastPath[MAX_PATH];
};

Tiff16StandInState* KVTiff16StandInState();
}

namespace {

Tiff16StandInState state{};

constexpr Status kOk = 0;
constexpr Status kNoMemory = -2;
constexpr Status kNotTarget = -1;
constexpr Status kBroken = 7;

struct Picture {
    bool used = false;
    bool target = false;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint16_t> samples;  // RGB, rows top first
};

Picture pictures[16];

std::uint32_t slotOf(const Handle* h) {
    std::uint32_t word;
    std::memcpy(&word, h->bytes + 8, 4);
    return word;
}

Picture* pictureOf(const Handle* h) {
    if (!h) return nullptr;
    const std::uint32_t slot = slotOf(h);
    if (slot == 0 || slot > 16 || !pictures[slot - 1].used) return nullptr;
    return &pictures[slot - 1];
}

// The file's bytes and a reader of its TIFF fields.
struct Tiff {
    std::vector<std::uint8_t> bytes;
    bool big = false;

    bool has(std::uint64_t at, std::uint64_t n) const { return at + n <= bytes.size(); }
    std::uint32_t u16(std::uint64_t at) const {
        const std::uint8_t* p = &bytes[at];
        return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    }
    std::uint32_t u32(std::uint64_t at) const {
        const std::uint8_t* p = &bytes[at];
        return big ? (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                   : (std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
    }
};

struct Field {
    std::uint32_t type = 0, count = 0;
    std::uint64_t at = 0;  // where the values lie
};

// Value i of a SHORT or LONG field.
bool valueOf(const Tiff& t, const Field& f, std::uint32_t i, std::uint32_t& out) {
    if (i >= f.count) return false;
    if (f.type == 3 && t.has(f.at + 2ull * i, 2)) {
        out = t.u16(f.at + 2ull * i);
        return true;
    }
    if (f.type == 4 && t.has(f.at + 4ull * i, 4)) {
        out = t.u32(f.at + 4ull * i);
        return true;
    }
    return false;
}

// Loads the picture of a 16-bit RGB TIFF; false when the file is not one.
bool load(const Tiff& t, Picture& p) {
    if (!t.has(0, 8) || t.bytes[0] != t.bytes[1] || (t.bytes[0] != 'I' && t.bytes[0] != 'M')) return false;
    if (t.u16(2) != 42) return false;
    const std::uint64_t ifd = t.u32(4);
    if (!t.has(ifd, 2)) return false;
    const std::uint32_t n = t.u16(ifd);
    if (!t.has(ifd + 2, 12ull * n)) return false;
    Field fields[300];
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t e = ifd + 2 + 12ull * i;
        const std::uint32_t tag = t.u16(e);
        if (tag < 256 || tag >= 256 + 300) continue;
        Field& f = fields[tag - 256];
        f.type = t.u16(e + 2);
        f.count = t.u32(e + 4);
        const std::uint64_t size = std::uint64_t(f.type == 3 ? 2 : 4) * f.count;
        f.at = size <= 4 ? e + 8 : t.u32(e + 8);
    }
    auto one = [&](std::uint16_t tag, std::uint32_t fallback) {
        std::uint32_t v = fallback;
        if (fields[tag - 256].count) valueOf(t, fields[tag - 256], 0, v);
        return v;
    };
    std::uint32_t bits[3];
    for (std::uint32_t i = 0; i < 3; ++i)
        if (!valueOf(t, fields[258 - 256], fields[258 - 256].count == 1 ? 0 : i, bits[i]) || bits[i] != 16) return false;
    if (one(259, 1) != 1 || one(262, 0) != 2 || one(277, 1) != 3 || one(284, 1) != 1) return false;
    const std::uint32_t width = one(256, 0), height = one(257, 0);
    if (width == 0 || height == 0 || width > 20000 || height > 20000) return false;
    const std::uint32_t rowsPerStrip = one(278, height);
    const Field& offsets = fields[273 - 256];
    const Field& counts = fields[279 - 256];
    const std::uint64_t rowBytes = 6ull * width;
    p.width = std::int32_t(width);
    p.height = std::int32_t(height);
    p.samples.assign(std::size_t(3) * width * height, 0);
    std::uint32_t row = 0;
    for (std::uint32_t s = 0; row < height; ++s) {
        std::uint32_t at, length;
        if (!valueOf(t, offsets, s, at) || !valueOf(t, counts, s, length)) return false;
        const std::uint32_t rows = rowsPerStrip < height - row ? rowsPerStrip : height - row;
        if (length < rowBytes * rows || !t.has(at, rowBytes * rows)) return false;
        for (std::uint64_t i = 0; i < rows * 3ull * width; ++i)
            p.samples[std::size_t(row) * 3 * width + i] = std::uint16_t(t.u16(at + 2 * i));
        row += rows;
    }
    return true;
}

void put32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }

// Fills a DIB of the picture sampled at every `step`-th column and row.
Status fill(const Picture& p, int step, void* block, std::uint32_t* size) {
    if (state.readStatus) return Status(state.readStatus);
    const std::int32_t w = (p.width + step - 1) / step, h = (p.height + step - 1) / step;
    const std::uint32_t stride = (3u * w + 3) & ~3u;
    const std::uint64_t need = tiff16::kBitmapHeaderSize + std::uint64_t(stride) * h;
    if (!block || !size || *size < need) return kBroken;
    auto* out = static_cast<std::uint8_t*>(block);
    std::memset(out, 0, std::size_t(need));
    put32(out, 40);
    put32(out + 4, w);
    put32(out + 8, state.topDown ? -h : h);
    out[12] = 1;
    out[14] = 24;
    for (std::int32_t y = 0; y < h; ++y) {
        const std::int32_t line = state.topDown ? y : h - 1 - y;
        std::uint8_t* d = out + tiff16::kBitmapHeaderSize + std::size_t(line) * stride;
        const std::uint16_t* s = &p.samples[std::size_t(y) * step * 3 * p.width];
        for (std::int32_t x = 0; x < w; ++x, s += 3 * step) {
            *d++ = std::uint8_t(s[2] >> 8);
            *d++ = std::uint8_t(s[1] >> 8);
            *d++ = std::uint8_t(s[0] >> 8);
        }
    }
    *size = std::uint32_t(need);
    return kOk;
}

}  // namespace

extern "C" {

Tiff16StandInState* KVTiff16StandInState() { return &state; }

Status KVTIFF16_CALL KVTiff16Init() {
    ++state.inits;
    return Status(state.initStatus);
}

Status KVTIFF16_CALL KVTiff16Exit() {
    ++state.exits;
    return kOk;
}

Status KVTIFF16_CALL KVTiff16GetLibInfo(std::uint8_t* info) {
    ++state.libInfos;
    if (state.libInfoStatus) return Status(state.libInfoStatus);
    if (!info) return kBroken;
    std::memcpy(info, "T16\0\1\0\0\0", tiff16::kLibInfoSize);
    return kOk;
}

Status KVTIFF16_CALL KVTiff16Open(const char* path, Handle* handle) {
    ++state.opens;
    if (!path || !handle) return kBroken;
    std::snprintf(state.lastPath, sizeof state.lastPath, "%s", path);
    int slot = 0;
    while (slot < 16 && pictures[slot].used) ++slot;
    if (slot == 16) return kNoMemory;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return kNotTarget;
    Tiff t;
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) t.bytes.insert(t.bytes.end(), chunk, chunk + n);
    std::fclose(f);
    t.big = t.bytes.size() >= 2 && t.bytes[0] == 'M';
    Picture& p = pictures[slot];
    p = Picture{};
    p.target = load(t, p);
    p.used = true;
    const std::uint32_t word = std::uint32_t(slot + 1);
    std::memcpy(handle->bytes + 8, &word, 4);
    ++state.openFiles;
    return kOk;
}

Status KVTIFF16_CALL KVTiff16Close(Handle* handle) {
    ++state.closes;
    Picture* p = pictureOf(handle);
    if (!p) return kBroken;
    *p = Picture{};
    std::memset(handle->bytes + 8, 0, 4);
    --state.openFiles;
    return kOk;
}

Status KVTIFF16_CALL KVTiff16IsTarget(Handle* handle, std::uint8_t* info) {
    ++state.isTargets;
    const Picture* p = pictureOf(handle);
    if (!p || !info) return kBroken;
    if (!p->target) return kNotTarget;
    std::memset(info, 0, tiff16::kInfoRecordSize);
    put32(info + 4, state.forceSize ? state.forcedWidth : p->width);
    put32(info + 8, state.forceSize ? state.forcedHeight : p->height);
    put32(info + 12, state.forceSize ? state.forcedWidth : (p->width + 1) / 2);
    put32(info + 16, state.forceSize ? state.forcedHeight : (p->height + 1) / 2);
    return kOk;
}

Status KVTIFF16_CALL KVTiff16GetSize(Handle* handle, std::int32_t* width, std::int32_t* height) {
    const Picture* p = pictureOf(handle);
    if (!p || !width || !height) return kBroken;
    if (!p->target) return kNotTarget;
    *width = p->width;
    *height = p->height;
    return kOk;
}

Status KVTIFF16_CALL KVTiff16ReadImage(Handle* handle, void* block, std::uint32_t* size) {
    ++state.reads;
    const Picture* p = pictureOf(handle);
    if (!p) return kBroken;
    return p->target ? fill(*p, 1, block, size) : kNotTarget;
}

Status KVTIFF16_CALL KVTiff16ReadImageEx(Handle* handle, void* block, std::uint32_t* size, std::uint32_t) {
    return KVTiff16ReadImage(handle, block, size);
}

Status KVTIFF16_CALL KVTiff16ReadThumbnail(Handle* handle, void* block, std::uint32_t* size) {
    ++state.thumbnails;
    const Picture* p = pictureOf(handle);
    if (!p) return kBroken;
    return p->target ? fill(*p, 2, block, size) : kNotTarget;
}

Status KVTIFF16_CALL KVTiff16ReadThumbnailEx(Handle* handle, void* block, std::uint32_t* size, std::uint32_t) {
    return KVTiff16ReadThumbnail(handle, block, size);
}

// The header entry points answer for an open 16-bit file and know no fields.
Status KVTIFF16_CALL KVTiff16ParseHeader(Handle* handle) {
    const Picture* p = pictureOf(handle);
    return !p ? kBroken : p->target ? kOk : kNotTarget;
}

Status KVTIFF16_CALL KVTiff16ParseExifHeader(Handle* handle) { return KVTiff16ParseHeader(handle); }

Status KVTIFF16_CALL KVTiff16QueryHeaderType(Handle*, std::uint32_t, std::uint16_t*) { return kNotTarget; }

Status KVTIFF16_CALL KVTiff16QueryHeader(Handle*, std::uint32_t, void*, std::uint32_t*) { return kNotTarget; }

Status KVTIFF16_CALL KVTiff16QueryExifHeaderType(Handle*, std::uint32_t, std::uint16_t*) { return kNotTarget; }

Status KVTIFF16_CALL KVTiff16QueryExifHeader(Handle*, std::uint32_t, void*, std::uint32_t*) { return kNotTarget; }

}  // extern "C"
