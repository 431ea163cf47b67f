/*
 * Builds test JPEG and Exif data byte by byte. buildExifTiff lays out an Exif TIFF block of IFD0,
 * the Exif IFD, optional interoperability, GPS and IFD1 directories, and a thumbnail. It first
 * measures every directory with placeholder pointers, then writes them again with the real
 * offsets. encodeBaselineJpeg renders a gradient image, converts it to YCbCr and writes a baseline
 * Huffman-coded file with quality-scaled standard tables, optionally carrying such an Exif block
 * in APP1. buildMakerNote writes a signed little-endian IFD whose offsets count from the note's
 * first byte.
 */
#include "BaselineJpeg.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace testkit {

namespace {

// --- byte helpers ---------------------------------------------------------------

class Bytes {
public:
    // Appends in the chosen byte order, big-endian by default, which is the order of JPEG markers
    // and lengths. u32 is built from two u16 halves, so both orders follow from u16.
    explicit Bytes(bool bigEndian = true) : big_(bigEndian) {}
    void u8(unsigned v) { out_.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) {
        if (big_) { u8(v >> 8); u8(v); } else { u8(v); u8(v >> 8); }
    }
    void u32(std::uint32_t v) {
        if (big_) { u16(v >> 16); u16(v & 0xFFFF); } else { u16(v & 0xFFFF); u16(v >> 16); }
    }
    void append(const std::vector<std::uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    std::vector<std::uint8_t>& data() { return out_; }
    std::size_t size() const { return out_.size(); }

private:
    bool big_;
    std::vector<std::uint8_t> out_;
};

// --- Exif -------------------------------------------------------------------------

unsigned typeSize(std::uint16_t type) {
    // Byte size of one element of each supported type; any other type throws, and that throw is
    // all writeIfd uses it for.
    switch (type) {
    case kExifByte:
    case kExifAscii:
    case kExifUndefined: return 1;
    case kExifShort: return 2;
    case kExifLong:
    case kExifSLong: return 4;
    case kExifRational:
    case kExifSRational: return 8;
    default: throw std::runtime_error("unknown Exif field type " + std::to_string(type));
    }
}

// ASCII counts the terminator that fieldValue adds. Rational types take two values per element, so
// six values give a count of 3.
std::uint32_t fieldCount(const ExifField& f) {
    if (f.type == kExifAscii) return static_cast<std::uint32_t>(f.text.size() + 1);
    if (f.type == kExifRational || f.type == kExifSRational) return static_cast<std::uint32_t>(f.values.size() / 2);
    return static_cast<std::uint32_t>(f.values.size());
}

// Longs, signed longs and both rational types fall to the default branch, and each value is
// written as a 32-bit word.
std::vector<std::uint8_t> fieldValue(const ExifField& f, bool big) {
    Bytes b(big);
    switch (f.type) {
    case kExifAscii:
        for (char c : f.text) b.u8(static_cast<unsigned char>(c));
        b.u8(0);
        break;
    case kExifByte:
    case kExifUndefined:
        for (std::uint32_t v : f.values) b.u8(v);
        break;
    case kExifShort:
        for (std::uint32_t v : f.values) b.u16(v);
        break;
    default:
        for (std::uint32_t v : f.values) b.u32(v);
        break;
    }
    return std::move(b.data());
}

// Writes one IFD at `at` (its offset from the TIFF header) with its value area
// right after it; answers the bytes.
std::vector<std::uint8_t> writeIfd(const std::vector<ExifField>& fields, std::uint32_t at, bool big,
                                   std::uint32_t next = 0) {
    // tableSize covers the count, the 12-byte entries and the next-IFD field. Three fields give
    // 42, so the first out-of-line value sits at at + 42.
    const std::uint32_t tableSize = 2 + 12 * static_cast<std::uint32_t>(fields.size()) + 4;
    Bytes table(big), values(big);
    table.u16(static_cast<unsigned>(fields.size()));
    for (const ExifField& f : fields) {
        typeSize(f.type);
        std::vector<std::uint8_t> v = fieldValue(f, big);
        table.u16(f.tag);
        table.u16(f.type);
        table.u32(fieldCount(f));
        // Values of up to four bytes are zero-padded to fill the value field. Longer ones go to
        // the value area, each padded to an even length so the next one starts on a word boundary.
        if (v.size() <= 4) {
            v.resize(4, 0);
            table.append(v);
        } else {
            table.u32(at + tableSize + static_cast<std::uint32_t>(values.size()));
            values.append(v);
            if (values.size() & 1) values.u8(0);  // word alignment
        }
    }
    table.u32(next);
    table.append(values.data());
    // The returned size depends only on the fields, not on at or next, so buildExifTiff can
    // measure directories with at = 0 and use those sizes as real offsets.
    return std::move(table.data());
}

// stable_sort keeps fields with equal tags in their given order.
void sortByTag(std::vector<ExifField>& fields) {
    std::stable_sort(fields.begin(), fields.end(),
                     [](const ExifField& a, const ExifField& b) { return a.tag < b.tag; });
}

// --- JPEG ---------------------------------------------------------------------------

const unsigned char kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Standard quantisation tables (natural order).
const unsigned char kLumaQuant[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
const unsigned char kChromaQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Standard Huffman tables: 16 code-length counts, then the symbols.
struct HuffSpec {
    unsigned char bits[16];
    std::vector<unsigned char> values;
};

const HuffSpec kDcLuma = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffSpec kDcChroma = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffSpec kAcLuma = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffSpec kAcChroma = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Code and length are indexed by symbol; a symbol the table never lists keeps length 0.
struct HuffCode {
    std::uint16_t code[256] = {};
    std::uint8_t length[256] = {};
};

// Builds canonical codes: within one length the codes count up, and moving to the next length
// shifts the code left. With one code of length 2 and two of length 3, the codes are 00, then 010
// and 011.
HuffCode buildCodes(const HuffSpec& spec) {
    HuffCode h;
    unsigned code = 0, k = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        for (unsigned i = 0; i < spec.bits[len - 1]; ++i) {
            const unsigned symbol = spec.values[k++];
            h.code[symbol] = static_cast<std::uint16_t>(code++);
            h.length[symbol] = static_cast<std::uint8_t>(len);
        }
        code <<= 1;
    }
    return h;
}

// Packs codes most significant bit first into whole bytes; after each 0xFF it writes a zero byte,
// so the data cannot be read as a marker.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(unsigned code, unsigned length) {
        for (unsigned i = length; i-- > 0;) {
            acc_ = static_cast<std::uint8_t>(acc_ << 1 | ((code >> i) & 1));
            if (++count_ == 8) emit();
        }
    }
    // Pads a partial final byte with 1 bits; when the last byte is already complete, nothing is
    // padded.
    void flush() {
        while (count_ != 0) put(1, 1);  // pad with ones
    }

private:
    void emit() {
        out_.push_back(acc_);
        if (acc_ == 0xFF) out_.push_back(0);  // byte stuffing
        acc_ = 0;
        count_ = 0;
    }
    std::vector<std::uint8_t>& out_;
    std::uint8_t acc_ = 0;
    unsigned count_ = 0;
};

// Counts the bits in |v|: 0 for 0 and 3 for 5 or -5. This size category selects the Huffman
// symbol.
unsigned magnitudeBits(int v) {
    unsigned a = static_cast<unsigned>(v < 0 ? -v : v), n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

// Computes the 8x8 forward DCT directly, using a cosine table filled on first use, and rounds each
// coefficient divided by its quantiser. It then codes the DC difference from previousDc and the AC
// terms in zigzag order. previousDc is updated so the next block of the same component codes its
// own difference.
void encodeBlock(BitWriter& bits, const double block[64], const unsigned char quant[64], int& previousDc,
                 const HuffCode& dc, const HuffCode& ac) {
    static double cosTable[8][8];
    static bool ready = false;
    if (!ready) {
        const double pi = std::acos(-1.0);
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u) cosTable[x][u] = std::cos((2 * x + 1) * u * pi / 16);
        ready = true;
    }
    int coefficients[64];
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) sum += block[y * 8 + x] * cosTable[x][u] * cosTable[y][v];
            const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
            const double f = 0.25 * cu * cv * sum;
            coefficients[v * 8 + u] = static_cast<int>(std::lround(f / quant[v * 8 + u]));
        }
    }
    const int diff = coefficients[0] - previousDc;
    previousDc = coefficients[0];
    unsigned n = magnitudeBits(diff);
    bits.put(dc.code[n], dc.length[n]);
    // Negative values are sent as v + 2^n - 1, so for diff -5, n is 3 and the bits sent are 010.
    if (n) bits.put(static_cast<unsigned>(diff < 0 ? diff + (1 << n) - 1 : diff), n);
    unsigned run = 0;
    for (int k = 1; k < 64; ++k) {
        const int c = coefficients[kZigzag[k]];
        if (c == 0) {
            ++run;
            continue;
        }
        // A run of 16 or more zeros before a nonzero coefficient is sent as 0xF0 symbols of 16
        // zeros each. Trailing zeros never reach this point and collapse into the end-of-block
        // symbol 0.
        while (run > 15) {
            bits.put(ac.code[0xF0], ac.length[0xF0]);
            run -= 16;
        }
        n = magnitudeBits(c);
        const unsigned symbol = run << 4 | n;
        bits.put(ac.code[symbol], ac.length[symbol]);
        bits.put(static_cast<unsigned>(c < 0 ? c + (1 << n) - 1 : c), n);
        run = 0;
    }
    // The end-of-block symbol is left out when coefficient 63 is nonzero.
    if (run) bits.put(ac.code[0], ac.length[0]);
}

// The length field counts its own two bytes, so a payload can hold at most 0xFFFD bytes.
void segment(Bytes& out, unsigned marker, const std::vector<std::uint8_t>& payload) {
    if (payload.size() + 2 > 0xFFFF) throw std::runtime_error("JPEG segment too large");
    out.u16(marker);
    out.u16(static_cast<unsigned>(payload.size() + 2));
    out.append(payload);
}

// Quality is clamped to 1..100 and turned into a percentage scale. Quality 75 gives 50, so a base
// value of 16 becomes (16 * 50 + 50) / 100 = 8; quality 25 gives 200 and 32; quality 100 gives 0,
// and every entry then clamps up to 1.
std::vector<std::uint8_t> scaledQuant(const unsigned char base[64], unsigned quality) {
    quality = std::min(100u, std::max(1u, quality));
    const unsigned scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<std::uint8_t> q(64);
    for (int i = 0; i < 64; ++i) q[i] = static_cast<std::uint8_t>(std::min(255u, std::max(1u, (base[i] * scale + 50) / 100)));
    return q;
}

}  // namespace

// A shortcut that fills only IFD0, the Exif IFD and the byte order, leaving the other
// ExifBlockSpec members at their defaults.
std::vector<std::uint8_t> buildExifTiff(std::vector<ExifField> ifd0, std::vector<ExifField> exifIfd, bool big) {
    ExifBlockSpec spec;
    spec.ifd0 = std::move(ifd0);
    spec.exifIfd = std::move(exifIfd);
    spec.bigEndian = big;
    return buildExifTiff(spec);
}

namespace {

ExifField longField(std::uint16_t tag, std::vector<std::uint32_t> values) {
    ExifField f;
    f.tag = tag;
    f.type = kExifLong;
    f.values = std::move(values);
    return f;
}

ExifField shortField(std::uint16_t tag, std::vector<std::uint32_t> values) {
    ExifField f;
    f.tag = tag;
    f.type = kExifShort;
    f.values = std::move(values);
    return f;
}

// Replaces the field of the same tag, or adds it.
void put(std::vector<ExifField>& fields, const ExifField& f) {
    // Removes every field with this tag before adding, so a field the caller gave for a pointer or
    // thumbnail tag is replaced by the generated one.
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const ExifField& g) { return g.tag == f.tag; }),
                 fields.end());
    fields.push_back(f);
}

}  // namespace

// Returns row-major RGB, three bytes a pixel; values wrap modulo 256 through the cast, so x = 1, y
// = 0, c = 2 gives 16 + 170 = 186.
std::vector<std::uint8_t> stripThumbnailPixels(const ExifBlockSpec& spec) {
    std::vector<std::uint8_t> rgb;
    for (unsigned y = 0; y < spec.stripHeight; ++y)
        for (unsigned x = 0; x < spec.stripWidth; ++x)
            for (unsigned c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>(x * 16 + y * 8 + c * 85));
    return rgb;
}

// Produces data units of h x v luma samples followed by one Cb and one Cr, scanned left to right
// and top to bottom; with h = 2 and v = 1 each unit is Y0 Y1 Cb Cr.
std::vector<std::uint8_t> yccThumbnailUnits(const ExifBlockSpec& spec) {
    const unsigned h = spec.yccH, v = spec.yccV;
    if (h < 1 || h > 2 || v < 1 || v > 2 || spec.stripWidth % h || spec.stripHeight % v)
        throw std::runtime_error("YCbCr thumbnail: factors 1 or 2 that divide the size");
    const std::vector<std::uint8_t> rgb = stripThumbnailPixels(spec);
    auto at = [&](unsigned x, unsigned y, unsigned c) { return double(rgb[(y * spec.stripWidth + x) * 3 + c]); };
    auto clamp8 = [](double d) { return static_cast<std::uint8_t>(std::lround(std::min(255.0, std::max(0.0, d)))); };
    std::vector<std::uint8_t> units;
    for (unsigned uy = 0; uy < spec.stripHeight; uy += v)
        for (unsigned ux = 0; ux < spec.stripWidth; ux += h) {
            double cb = 0, cr = 0;
            // Positioning 2 takes chroma from the unit's top-left pixel alone, so the divisor is
            // 1; otherwise chroma is the mean over all the unit's pixels.
            const unsigned n = spec.positioning == 2 ? 1 : h * v;
            for (unsigned y = uy; y < uy + v; ++y)
                for (unsigned x = ux; x < ux + h; ++x) {
                    const double r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
                    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
                    units.push_back(clamp8(luma));
                    if (spec.positioning == 2 && (x != ux || y != uy)) continue;
                    cb += (b - luma) / 1.772 + 128;
                    cr += (r - luma) / 1.402 + 128;
                }
            units.push_back(clamp8(cb / n));
            units.push_back(clamp8(cr / n));
        }
    return units;
}

// The output order is header, IFD0, Exif, interoperability, GPS, IFD1, thumbnail. Only IFD1 is
// chained, through IFD0's next field; the other directories are reached through pointer fields.
std::vector<std::uint8_t> buildExifTiff(const ExifBlockSpec& spec) {
    const bool big = spec.bigEndian;
    std::vector<ExifField> ifd0 = spec.ifd0, exif = spec.exifIfd, interop = spec.interop, gps = spec.gps,
                           ifd1 = spec.ifd1;
    const bool withInterop = !interop.empty(), withGps = !gps.empty() || spec.emptyGps;
    const bool withThumbnail = spec.thumbnail != ExifThumbnail::None;
    const bool withIfd1 = withThumbnail || !ifd1.empty();
    const bool ycc = spec.thumbnail == ExifThumbnail::YccStrips;
    const std::vector<std::uint8_t> pixels = spec.thumbnail == ExifThumbnail::Strips ? stripThumbnailPixels(spec)
                                             : ycc                                    ? yccThumbnailUnits(spec)
                                                                                      : std::vector<std::uint8_t>{};
    const std::vector<std::uint8_t>& thumbBytes = spec.thumbnail == ExifThumbnail::Jpeg ? spec.jpegThumbnail : pixels;
    const unsigned strips = std::max(1u, spec.strips);
    // YCbCr strips hold whole rows of data units.
    const unsigned unitRows = ycc ? spec.yccV : 1;
    // The height is split over the strips, rounded up, and then rounded up again to whole unit
    // rows. Height 10 in 3 strips with yccV 2 gives 4 rows; with width 8 and yccH 2, stripBytes is
    // 2 * 4 * 6 = 48 and stripsWritten is 3.
    const unsigned rowsPerStrip = ((spec.stripHeight + strips - 1) / strips + unitRows - 1) / unitRows * unitRows;
    const std::uint32_t stripBytes =
        ycc ? rowsPerStrip / spec.yccV * (spec.stripWidth / spec.yccH) * (spec.yccH * spec.yccV + 2)
            : rowsPerStrip * spec.stripWidth * 3;
    // For YCbCr the strips are recounted from rowsPerStrip, since rounding to whole unit rows can
    // leave fewer strips than spec.strips.
    const unsigned stripsWritten =
        ycc ? (spec.stripHeight + rowsPerStrip - 1) / rowsPerStrip : strips;

    // Pointers and thumbnail fields with placeholder values: the directories'
    // sizes do not depend on them.
    put(ifd0, longField(0x8769, {0}));
    if (withGps) put(ifd0, longField(0x8825, {0}));
    if (withInterop) put(exif, longField(0xA005, {0}));
    if (spec.thumbnail == ExifThumbnail::Jpeg) {
        put(ifd1, shortField(259, {6}));
        put(ifd1, longField(513, {0}));
        put(ifd1, longField(514, {static_cast<std::uint32_t>(thumbBytes.size())}));
    } else if (spec.thumbnail == ExifThumbnail::Strips || ycc) {
        put(ifd1, shortField(256, {spec.stripWidth}));
        put(ifd1, shortField(257, {spec.stripHeight}));
        put(ifd1, shortField(258, {8, 8, 8}));
        put(ifd1, shortField(259, {1}));
        put(ifd1, shortField(262, {ycc ? 6u : 2u}));
        put(ifd1, longField(273, std::vector<std::uint32_t>(stripsWritten, 0)));
        put(ifd1, shortField(277, {3}));
        put(ifd1, longField(278, {rowsPerStrip}));
        std::vector<std::uint32_t> counts(stripsWritten, stripBytes);
        // The last strip takes what is left: in the example above, 120 unit bytes less 2 * 48
        // leaves 24.
        counts.back() = static_cast<std::uint32_t>(pixels.size()) - stripBytes * (stripsWritten - 1);
        put(ifd1, longField(279, counts));
        if (ycc) {
            put(ifd1, shortField(530, {spec.yccH, spec.yccV}));
            put(ifd1, shortField(531, {spec.positioning}));
        }
    }
    // Sorting happens before measuring, so the measured sizes match the directories as finally
    // written.
    for (auto* d : {&ifd0, &exif, &interop, &gps, &ifd1}) sortByTag(*d);

    // Offsets count from the start of the TIFF header, whose 8 bytes come first. Each later
    // directory starts where the previous one's table and values end, and an absent directory adds
    // nothing.
    const std::uint32_t ifd0At = 8;
    const std::uint32_t exifAt = ifd0At + static_cast<std::uint32_t>(writeIfd(ifd0, 0, big).size());
    const std::uint32_t interopAt = exifAt + static_cast<std::uint32_t>(writeIfd(exif, 0, big).size());
    const std::uint32_t gpsAt = interopAt + (withInterop ? static_cast<std::uint32_t>(writeIfd(interop, 0, big).size()) : 0);
    const std::uint32_t ifd1At = gpsAt + (withGps ? static_cast<std::uint32_t>(writeIfd(gps, 0, big).size()) : 0);
    const std::uint32_t thumbAt = ifd1At + (withIfd1 ? static_cast<std::uint32_t>(writeIfd(ifd1, 0, big).size()) : 0);

    // Replaces values without changing their counts, so the sizes measured above still hold.
    auto set = [](std::vector<ExifField>& fields, std::uint16_t tag, std::vector<std::uint32_t> values) {
        for (ExifField& f : fields)
            if (f.tag == tag) f.values = std::move(values);
    };
    set(ifd0, 0x8769, {exifAt});
    set(ifd0, 0x8825, {gpsAt});
    set(exif, 0xA005, {interopAt});
    // The thumbnail's places; without a thumbnail, fields given for IFD1 keep
    // their values (broken directories for readers' tests).
    if (spec.thumbnail == ExifThumbnail::Jpeg) set(ifd1, 513, {thumbAt});
    // Strip offsets follow one another at stripBytes intervals from the thumbnail's start.
    if (spec.thumbnail == ExifThumbnail::Strips || ycc) {
        std::vector<std::uint32_t> offsets;
        for (unsigned i = 0; i < stripsWritten; ++i) offsets.push_back(thumbAt + i * stripBytes);
        set(ifd1, 273, offsets);
    }

    Bytes tiff(big);
    if (big) { tiff.u8('M'); tiff.u8('M'); } else { tiff.u8('I'); tiff.u8('I'); }
    tiff.u16(42);
    tiff.u32(ifd0At);
    // IFD0's next field points to IFD1 only when IFD1 is written; otherwise it is 0 and ends the
    // chain.
    tiff.append(writeIfd(ifd0, ifd0At, big, withIfd1 ? ifd1At : 0));
    tiff.append(writeIfd(exif, exifAt, big));
    if (withInterop) tiff.append(writeIfd(interop, interopAt, big));
    if (withGps) tiff.append(writeIfd(gps, gpsAt, big));
    if (withIfd1) tiff.append(writeIfd(ifd1, ifd1At, big));
    if (withThumbnail) tiff.append(thumbBytes);
    return std::move(tiff.data());
}

// Red rises across the image and green down it, while blue falls as their mean rises. Dividing by
// width - 1 makes the last column 255, and a width of 1 divides by 1 instead of 0.
void gradientPixel(const JpegImageSpec& spec, unsigned x, unsigned y, std::uint8_t rgb[3]) {
    const unsigned w = spec.width > 1 ? spec.width - 1 : 1, h = spec.height > 1 ? spec.height - 1 : 1;
    rgb[0] = static_cast<std::uint8_t>(x * 255 / w);
    rgb[1] = static_cast<std::uint8_t>(y * 255 / h);
    rgb[2] = static_cast<std::uint8_t>(255 - (rgb[0] + rgb[1]) / 2);
}

std::vector<std::uint8_t> encodeBaselineJpeg(const JpegImageSpec& spec, const std::vector<std::uint8_t>& exifTiff) {
    // The dimensions must fit the two-byte fields of the frame header.
    if (spec.width == 0 || spec.height == 0 || spec.width > 0xFFFF || spec.height > 0xFFFF)
        throw std::runtime_error("JPEG size out of range");
    if (spec.components != 1 && spec.components != 3) throw std::runtime_error("JPEG components must be 1 or 3");
    const bool colour = spec.components == 3;
    // Sampling factors apply only to colour images; a grey image always uses 1 x 1.
    const unsigned hs = colour ? spec.hSampling : 1, vs = colour ? spec.vSampling : 1;
    if (hs < 1 || hs > 2 || vs < 1 || vs > 2) throw std::runtime_error("JPEG sampling must be 1 or 2");

    // Component planes at full resolution.
    std::vector<double> planes[3];
    for (auto& p : planes) p.resize(static_cast<std::size_t>(spec.width) * spec.height);
    for (unsigned y = 0; y < spec.height; ++y) {
        for (unsigned x = 0; x < spec.width; ++x) {
            std::uint8_t rgb[3];
            gradientPixel(spec, x, y, rgb);
            const double r = rgb[0], g = rgb[1], b = rgb[2];
            const std::size_t i = static_cast<std::size_t>(y) * spec.width + x;
            planes[0][i] = 0.299 * r + 0.587 * g + 0.114 * b;
            planes[1][i] = -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
            planes[2][i] = 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
        }
    }
    // Coordinates past an edge are clamped, so partial MCUs repeat the last row and column.
    auto sample = [&](int plane, int x, int y) {
        x = std::min(std::max(x, 0), static_cast<int>(spec.width) - 1);
        y = std::min(std::max(y, 0), static_cast<int>(spec.height) - 1);
        return planes[plane][static_cast<std::size_t>(y) * spec.width + x];
    };

    const std::vector<std::uint8_t> lumaQ = scaledQuant(kLumaQuant, spec.quality);
    const std::vector<std::uint8_t> chromaQ = scaledQuant(kChromaQuant, spec.quality);

    Bytes out;
    out.u16(0xFFD8);
    if (spec.jfif) segment(out, 0xFFE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    if (!exifTiff.empty()) {
        std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), exifTiff.begin(), exifTiff.end());
        segment(out, 0xFFE1, app1);
    }
    // Comment text is split into segments of at most 0xFFFD bytes, so 70000 bytes give one of
    // 65533 and one of 4467.
    for (unsigned left = spec.commentBytes; left > 0;) {
        const unsigned n = std::min(left, 0xFFFDu);
        std::vector<std::uint8_t> text(n);
        for (unsigned i = 0; i < n; ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
        segment(out, 0xFFFE, text);
        left -= n;
    }
    std::vector<std::uint8_t> dqt;
    // Table 0 is luma and table 1 chroma, each written in zigzag order after its id byte.
    for (int t = 0; t < (colour ? 2 : 1); ++t) {
        dqt.push_back(static_cast<std::uint8_t>(t));
        const std::vector<std::uint8_t>& q = t == 0 ? lumaQ : chromaQ;
        for (int k = 0; k < 64; ++k) dqt.push_back(q[kZigzag[k]]);
    }
    segment(out, 0xFFDB, dqt);

    // The frame header holds precision 8, big-endian height and width, and the component count.
    // Luma takes the sampling factors and quant table 0, while chroma takes 1 x 1 and table 1.
    std::vector<std::uint8_t> sof = {8, static_cast<std::uint8_t>(spec.height >> 8),
                                     static_cast<std::uint8_t>(spec.height),
                                     static_cast<std::uint8_t>(spec.width >> 8), static_cast<std::uint8_t>(spec.width),
                                     static_cast<std::uint8_t>(spec.components)};
    for (unsigned c = 0; c < spec.components; ++c) {
        sof.push_back(static_cast<std::uint8_t>(c + 1));
        sof.push_back(static_cast<std::uint8_t>(c == 0 ? (hs << 4 | vs) : 0x11));
        sof.push_back(static_cast<std::uint8_t>(c == 0 ? 0 : 1));
    }
    segment(out, 0xFFC0, sof);

    std::vector<std::uint8_t> dht;
    auto addTable = [&](unsigned classAndId, const HuffSpec& h) {
        dht.push_back(static_cast<std::uint8_t>(classAndId));
        dht.insert(dht.end(), h.bits, h.bits + 16);
        dht.insert(dht.end(), h.values.begin(), h.values.end());
    };
    // DC and AC table 0 serve luma and table 1 serves chroma, matching the selectors in the scan
    // header.
    addTable(0x00, kDcLuma);
    addTable(0x10, kAcLuma);
    if (colour) {
        addTable(0x01, kDcChroma);
        addTable(0x11, kAcChroma);
    }
    segment(out, 0xFFC4, dht);

    std::vector<std::uint8_t> sos = {static_cast<std::uint8_t>(spec.components)};
    for (unsigned c = 0; c < spec.components; ++c) {
        sos.push_back(static_cast<std::uint8_t>(c + 1));
        sos.push_back(static_cast<std::uint8_t>(c == 0 ? 0x00 : 0x11));
    }
    // One scan covers all 64 coefficients with no successive approximation.
    sos.insert(sos.end(), {0, 63, 0});
    segment(out, 0xFFDA, sos);

    const HuffCode dcL = buildCodes(kDcLuma), acL = buildCodes(kAcLuma);
    const HuffCode dcC = buildCodes(kDcChroma), acC = buildCodes(kAcChroma);
    BitWriter bits(out.data());
    int previous[3] = {0, 0, 0};
    const unsigned mcuW = 8 * hs, mcuH = 8 * vs;
    // MCU counts round up, so a 20-pixel-wide image with hs = 2 needs two 16-pixel MCUs.
    const unsigned mcusX = (spec.width + mcuW - 1) / mcuW, mcusY = (spec.height + mcuH - 1) / mcuH;
    double block[64];
    for (unsigned my = 0; my < mcusY; ++my) {
        for (unsigned mx = 0; mx < mcusX; ++mx) {
            // An MCU's luma blocks go left to right, then top to bottom, and are followed by one
            // Cb and one Cr block.
            for (unsigned by = 0; by < vs; ++by) {
                for (unsigned bx = 0; bx < hs; ++bx) {
                    for (int i = 0; i < 64; ++i)
                        block[i] = sample(0, static_cast<int>(mx * mcuW + bx * 8 + i % 8),
                                          static_cast<int>(my * mcuH + by * 8 + i / 8)) - 128;
                    encodeBlock(bits, block, lumaQ.data(), previous[0], dcL, acL);
                }
            }
            for (int c = 1; colour && c < 3; ++c) {
                for (int i = 0; i < 64; ++i) {
                    double sum = 0;
                    // Each chroma sample is the mean of hs x vs full-resolution samples, so with 2
                    // x 2 sampling one 8x8 chroma block covers the whole 16x16 MCU.
                    for (unsigned sy = 0; sy < vs; ++sy)
                        for (unsigned sx = 0; sx < hs; ++sx)
                            sum += sample(c, static_cast<int>(mx * mcuW + (i % 8) * hs + sx),
                                          static_cast<int>(my * mcuH + (i / 8) * vs + sy));
                    block[i] = sum / (hs * vs) - 128;
                }
                encodeBlock(bits, block, chromaQ.data(), previous[c], dcC, acC);
            }
        }
    }
    // Pads the last byte before the end-of-image marker.
    bits.flush();
    out.u16(0xFFD9);
    return std::move(out.data());
}

// Writes eight signature bytes, zero-filled or truncated, then a little-endian offset of 12 to an
// IFD placed right after it; the IFD's value offsets count from the note's first byte.
std::vector<std::uint8_t> buildMakerNote(std::vector<ExifField> entries, const std::string& signature) {
    sortByTag(entries);
    Bytes note(false);
    for (std::size_t i = 0; i < 8; ++i) note.u8(i < signature.size() ? static_cast<unsigned char>(signature[i]) : 0);
    note.u32(12);
    note.append(writeIfd(entries, 12, false));
    return std::move(note.data());
}

}  // namespace testkit
