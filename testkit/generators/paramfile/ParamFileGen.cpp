/*
 * Turns a ParamFile into the bytes of a QCP file, and a list of Language into a QCL file.
 * tiffImage lays out a little-endian TIFF chain by hand: one directory for the patch source, then
 * one per parameter set, each written by writeIfd with its large values after it and linked
 * through the previous directory's next-IFD field. qcpFile runs compressImage and then encipher
 * over that image with the built-in key. Block and sampleBlock build the parameter block a set
 * carries, and buildLayout gives the per-build sizes the description reader relies on.
 */
#include "ParamFileGen.h"

#include <bzlib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ParamKey.h"

namespace paramgen {

namespace {

// Writes v low byte first and throws out_of_range rather than growing the buffer, so Block's
// setters reject any write that would spill past the block's end, for example a u16 at 75483 in a
// 75484-byte block.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    if (at + 2 > b.size()) throw std::out_of_range("u16 outside the buffer");
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Byte i takes bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 4 > b.size()) throw std::out_of_range("u32 outside the buffer");
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Grows the buffer by four first, so put32's bounds check always passes.
void append32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}

void appendBytes(Bytes& b, const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); }

// A TIFF directory under construction.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value;  // in file order
};

constexpr std::uint16_t kAscii = 2, kLong = 4, kUndefined = 7;

// Writes `entries` as one IFD at the (even) end of `out`, the large values
// after it; answers the IFD's offset and the place of its next-IFD field.
std::uint32_t writeIfd(Bytes& out, std::vector<Entry> entries, std::size_t& nextField) {
    // Sorting here lets callers push entries in any order; std::sort gives equal tags no defined
    // order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // A directory must start on an even offset, so a pad byte follows any odd-length value written
    // before it.
    if (out.size() % 2) out.push_back(0);
    const std::uint32_t at = static_cast<std::uint32_t>(out.size());
    const std::size_t n = entries.size();
    // Reserves the count, n 12-byte entries and the next-IFD field, all zero, so the chain ends
    // here unless a caller patches nextField; n = 4 takes 2 + 48 + 4 = 54 bytes.
    out.resize(out.size() + 2 + 12 * n + 4, 0);
    put16(out, at, static_cast<std::uint16_t>(n));
    nextField = at + 2 + 12 * n;
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        const std::size_t p = at + 2 + 12 * i;
        put16(out, p, e.tag);
        put16(out, p + 2, e.type);
        put32(out, p + 4, e.count);
        // Values of up to four bytes sit left-justified in the entry's value field, zero-filled by
        // the resize. Larger ones are appended after the directory at an even offset, and the
        // field holds that offset.
        if (e.value.size() <= 4) {
            std::copy(e.value.begin(), e.value.end(), out.begin() + p + 8);
        } else {
            if (out.size() % 2) out.push_back(0);
            put32(out, p + 8, static_cast<std::uint32_t>(out.size()));
            appendBytes(out, e.value);
        }
    }
    return at;
}

// Builds tag 50443's data: the block bytes, a u32 patch count, then source, length and dest for
// each patch, so two patches add 4 + 24 bytes. overrideCount changes only the count and still
// lists every patch, while rawBlockData bypasses all of it.
Bytes setBlockData(const ParamSet& s) {
    if (s.rawBlockData) return s.blockData;
    Bytes data = s.block;
    append32(data, s.overrideCount ? s.count : static_cast<std::uint32_t>(s.patches.size()));
    for (const Patch& p : s.patches) {
        append32(data, p.source);
        append32(data, p.length);
        append32(data, p.dest);
    }
    return data;
}

}  // namespace

// Linear lookup by exact name. The pointer is into a function-local static table, so it stays
// valid for the whole program; an unknown name gives nullptr, which fromDescription reports as an
// unknown build.
const BuildLayout* buildLayout(const std::string& name) {
    static const BuildLayout kLayouts[] = {
        // name, camera, block, steps, JPEG quality, ISO entries, tone curves, tone
        // tables, index table, sharpness, colour modes, chroma blocks and stride,
        // demosaic and count, layout flag, alternative demosaic, code tables and
        // count, figures
        {"RD0ADF36", "KV712502", 75484, 68312, 75212, 3, 1116, 1300, 0, 6244, 35788, 36008, 5384, 69136, 3, 72812,
         72814, 1612, 9, 70524},
        {"RD0ADED1", "KV712401", 42452, 37064, 42180, 3, 1116, 1300, 1104, 6244, 35788, 36008, 176, 37888, 3, 39780,
         39782, 1612, 32, 39276},
        {"RD0ADDA5", "KV712101", 26716, 17984, 26444, 7, 976, 1088, 964, 5960, 16236, 16384, 400, 18808, 7, 20828,
         20830, 1328, 32, 20796},
        {"RD0ADED2", "KV712402", 39896, 36924, 39624, 3, 976, 1160, 964, 6104, 35648, 35868, 176, 37748, 3, 0, 0, 1472,
         32, 39136},
        {"RD0ADF35", "KV712501", 51588, 47660, 51316, 2, 976, 1160, 0, 6104, 25888, 26108, 3592, 48484, 2, 0, 0, 1472,
         32, 49720},
    };
    for (const BuildLayout& l : kLayouts)
        if (name == l.name) return &l;
    return nullptr;
}

// A single byte is checked here, whereas u16 and i32 get their bounds check from put16 and put32.
// Each setter returns the block so calls chain, as sampleBlock does.
Block& Block::u8(std::uint32_t at, std::uint8_t v) {
    if (at >= bytes.size()) throw std::out_of_range("byte outside the block");
    bytes[at] = v;
    return *this;
}
Block& Block::u16(std::uint32_t at, std::uint16_t v) {
    put16(bytes, at, v);
    return *this;
}
Block& Block::i32(std::uint32_t at, std::int32_t v) {
    put32(bytes, at, static_cast<std::uint32_t>(v));
    return *this;
}
Block& Block::i32s(std::uint32_t at, const std::vector<std::int32_t>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) i32(at + 4 * static_cast<std::uint32_t>(i), v[i]);
    return *this;
}
// Testing at first and then comparing against a subtraction keeps a large at plus the size from
// wrapping around. A zero-length v at exactly the end is accepted.
Block& Block::raw(std::uint32_t at, const Bytes& v) {
    if (at > bytes.size() || v.size() > bytes.size() - at) throw std::out_of_range("bytes outside the block");
    std::copy(v.begin(), v.end(), bytes.begin() + at);
    return *this;
}

// Each entry is resized to wordsPerEntry words, which zero-fills short entries and drops extra
// words, so the list takes 4 + 4 * wordsPerEntry * entries bytes; four two-word entries take 36. A
// write past the block throws from the first offending setter and leaves earlier writes in place.
Block& Block::optionList(std::uint32_t at, std::uint16_t current, std::uint32_t wordsPerEntry,
                         const std::vector<std::vector<std::int32_t>>& entries) {
    u16(at, static_cast<std::uint16_t>(entries.size()));
    u16(at + 2, current);
    std::uint32_t p = at + 4;
    for (const auto& e : entries) {
        std::vector<std::int32_t> words = e;
        words.resize(wordsPerEntry, 0);
        i32s(p, words);
        p += 4 * wordsPerEntry;
    }
    return *this;
}

// Count first, then one u16 per percentage, so six steps occupy 2 + 12 of the 258 bytes each table
// is given.
Block& Block::stepTable(std::uint32_t at, const std::vector<std::uint16_t>& percentages) {
    u16(at, static_cast<std::uint16_t>(percentages.size()));
    for (std::size_t i = 0; i < percentages.size(); ++i) u16(at + 2 + 2 * static_cast<std::uint32_t>(i), percentages[i]);
    return *this;
}

// Starts from a zero block of kBlockSize bytes, so it fits only that layout; fromDescription
// checks the current block's size before calling it.
Block sampleBlock(std::uint32_t planeSets, std::int32_t jpegRoom) {
    using namespace offsets;
    Block b;
    // Development sizes: width, height, then 31 further words.
    std::vector<std::vector<std::int32_t>> sizes;
    // Three develop sizes, each half the last: 3024x2016, 1512x1008 and 756x504. The remaining
    // words are 1000 * (i + 1) + k, so entry 1's word 2 is 2002, distinct from every other word.
    for (int i = 0; i < 3; ++i) {
        std::vector<std::int32_t> w(33);
        w[0] = 3024 >> i;
        w[1] = 2016 >> i;
        for (int k = 2; k < 33; ++k) w[k] = 1000 * (i + 1) + k;
        sizes.push_back(w);
    }
    b.optionList(kDevelopSizes, 0, 33, sizes);
    b.optionList(kOutputSizes, 1, 2, {{3024, 2016}, {2048, 1365}, {1600, 1067}, {640, 427}});
    // Tone curves: the second one is disabled (word 8 negative).
    b.optionList(kToneCurves, 2, 9,
                 {{11, 12, 13, 14, 15, 16, 17, 18, 0},
                  {21, 22, 23, 24, 25, 26, 27, 28, -1},
                  {31, 32, 33, 34, 35, 36, 37, 38, 1},
                  {41, 42, 43, 44, 45, 46, 47, 48, 2}});
    std::vector<std::vector<std::int32_t>> lights;
    for (int i = 0; i < 5; ++i) {
        std::vector<std::int32_t> w(36);
        for (int k = 0; k < 36; ++k) w[k] = 100 * (i + 1) + k;
        lights.push_back(w);
    }
    b.optionList(kLightSources, 0, 36, lights);
    b.optionList(kColourTemps, 3, 3, {{2500, 1, 2}, {3200, 3, 4}, {4000, 5, 6}, {5200, 7, 8}, {6500, 9, 10}, {9000, 11, 12}});
    std::vector<std::vector<std::int32_t>> sens;
    for (int i = 0; i < 5; ++i) sens.push_back({-2 + i, 10 * i, 1, 2, 3, 4, 5, 6 + i});
    b.optionList(kSensitization, 2, 8, sens);
    b.optionList(kSharpness, 1, 9,
                 {{1, 0, 0, 0, 0, 0, 0, 0, -5}, {2, 0, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0, 1},
                  {4, 0, 0, 0, 0, 0, 0, 0, -1}, {5, 0, 0, 0, 0, 0, 0, 0, 7}});
    b.optionList(kColourSteps, 0, 9, {{7, 7, 7, 7, 7, 7, 7, 7, 0}, {8, 8, 8, 8, 8, 8, 8, 8, 0}, {9, 9, 9, 9, 9, 9, 9, 9, -2}});
    b.stepTable(kStepsWrite, {5, 10, 30, 60, 90, 100});
    b.stepTable(kStepsDisplay, {20, 50, 100});
    b.stepTable(kStepsConvert, {1, 2, 3, 4, 100});
    b.i32(kUmitake, 123456).i32(kUmitake + 4, -654321).u16(kUmitake + 8, 0xBEEF);
    // planeSets and jpegRoom land in the second and third words; the first and fourth stay fixed
    // at 17 and 4096.
    b.i32s(kFigures, {17, static_cast<std::int32_t>(planeSets), jpegRoom, 4096});
    b.i32s(kHana, {640, 480});
    return b;
}

// The header's first-IFD field starts at 8 and is rewritten once the first directory's actual
// place is known.
Bytes tiffImage(const ParamFile& file) {
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::size_t nextField = 4;  // the header's first-IFD field

    std::vector<Entry> source;
    // With omitPatchSource the first directory is still written, with zero entries, so the sets
    // keep their positions in the chain.
    if (!file.omitPatchSource) source.push_back({50445, kUndefined, static_cast<std::uint32_t>(file.patchSource.size()), file.patchSource});
    std::uint32_t ifd = writeIfd(out, source, nextField);
    put32(out, 4, ifd);
    std::vector<std::uint32_t> ifds{ifd};

    // Each set's directory offset goes into the previous directory's next-IFD field, and its own
    // field then becomes the one to patch.
    for (const ParamSet& s : file.sets) {
        std::vector<Entry> e;
        if (!s.omitName) {
            Bytes name(s.name.begin(), s.name.end());
            name.push_back(0);
            e.push_back({50442, kAscii, static_cast<std::uint32_t>(name.size()), name});
        }
        if (!s.omitBlock) {
            Bytes data = setBlockData(s);
            e.push_back({50443, kUndefined, static_cast<std::uint32_t>(data.size()), data});
        }
        if (!s.omitProfile) e.push_back({50444, kUndefined, static_cast<std::uint32_t>(s.profile.size()), s.profile});
        if (!s.omitValue) {
            Bytes v(4);
            put32(v, 0, s.value);
            e.push_back({50446, kLong, 1, v});
        }
        std::size_t field;
        ifd = writeIfd(out, e, field);
        put32(out, nextField, ifd);
        nextField = field;
        ifds.push_back(ifd);
    }
    // ifds holds the patch-source directory at 0 and set i at i + 1; at() throws out_of_range when
    // linkLastTo names a directory that was never written.
    if (file.linkLastTo >= 0) put32(out, nextField, ifds.at(static_cast<std::size_t>(file.linkLastTo)));
    return out;
}

// Output is the TIFF size as four little-endian bytes, followed by the bzip2 stream.
Bytes compressImage(const Bytes& tiff) {
    // bzip2 output of incompressible data grows by about 1%; leave room.
    unsigned len = static_cast<unsigned>(tiff.size() + tiff.size() / 50 + 1024);
    // len is the capacity passed in and, after the call, the compressed length, which the resize
    // keeps.
    Bytes out(4 + len);
    put32(out, 0, static_cast<std::uint32_t>(tiff.size()));
    // Uses block size 9 (900 kB), verbosity 0 and work factor 0 (the library default). Any result
    // other than BZ_OK, such as BZ_OUTBUFF_FULL, becomes an exception.
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 4), &len,
                                            const_cast<char*>(reinterpret_cast<const char*>(tiff.data())),
                                            static_cast<unsigned>(tiff.size()), 9, 0, 0);
    if (rc != BZ_OK) throw std::runtime_error("bzip2 compression failed");
    out.resize(4 + len);
    return out;
}

Bytes encipher(const Bytes& plain, const std::uint8_t key[24], const std::uint8_t iv[8]) {
    // Eight spare bytes leave room for EncryptFinal; the later resize trims the output to what the
    // two calls actually wrote.
    Bytes out(plain.size() + 8);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_des_ede3_cfb64(), nullptr, key, iv) == 1 &&
                    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail) == 1;
    // The context is freed before the error check, so a failure does not leak it.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("triple DES encipherment failed");
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// Runs the TIFF image, then bzip2, then triple DES with rawdev::builtInParamKey()'s key and
// vector, in that order.
Bytes qcpFile(const ParamFile& file) {
    const rawdev::ParamKeyMaterial k = rawdev::builtInParamKey();
    return encipher(compressImage(tiffImage(file)), k.key, k.iv);
}

// Example: one language with one 3-byte patch puts the count at 0, the table entry at 4 and the
// list at 16 (a u32 count plus one 12-byte entry at 20). The patch bytes sit at 32 to 34, so the
// table entry's offset field holds 16 and the patch entry's holds 32.
Bytes qclFile(const std::vector<Language>& languages) {
    // u32 count, entries {code, list offset, unused}, then each list followed
    // by the bytes of its patches.
    Bytes out;
    append32(out, static_cast<std::uint32_t>(languages.size()));
    const std::size_t table = out.size();
    out.resize(out.size() + 12 * languages.size(), 0);
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const Language& l = languages[i];
        put32(out, table + 12 * i, l.code);
        // Written before the list is appended, so the offset is where that list begins.
        put32(out, table + 12 * i + 4, static_cast<std::uint32_t>(out.size()));
        put32(out, table + 12 * i + 8, 0);
        const std::size_t list = out.size();
        append32(out, static_cast<std::uint32_t>(l.patches.size()));
        // A language's patch entries are all reserved before any bytes are appended, so each
        // entry's offset points past the entries to its own bytes, which follow in order.
        out.resize(out.size() + 12 * l.patches.size(), 0);
        for (std::size_t k = 0; k < l.patches.size(); ++k) {
            const LanguagePatch& p = l.patches[k];
            const std::size_t e = list + 4 + 12 * k;
            put32(out, e, static_cast<std::uint32_t>(out.size()));
            put32(out, e + 4, static_cast<std::uint32_t>(p.bytes.size()));
            put32(out, e + 8, p.dest);
            appendBytes(out, p.bytes);
        }
    }
    return out;
}

// Returns false if the file cannot be opened, if fewer bytes are written than given, or if fclose
// fails; a partly written file is left in place.
bool writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace paramgen
