/*
 * Encodes baseline JPEG entropy-coded scans. An integer forward DCT and a rounding quantiser turn
 * 8x8 sample blocks into zig-zag coefficients. JpegHuffmanTable turns DHT payloads into per-symbol
 * codes, and JpegBitWriter packs codes into a buffer with 0xFF stuffing before passing it to a
 * FormatStream. JpegComponentCoder keeps one component's tables, divisors and DC predictor, and
 * JpegEncoder owns one coder per component and walks MCUs as h×v luma blocks, then Cb, then Cr. DC
 * predictors, pending bits and restart numbering carry across calls until flush.
 */
#include "JpegEncoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "JpegBlockCoder.h"
#include "JpegScanPiece.h"
#include "JpegTables.h"
#include "YccImage.h"

namespace rawdev {

// --- transform and quantisation ------------------------------------------------

namespace {

// 13-bit fixed-point constants of the accurate integer DCT.
constexpr std::int32_t kFix_0_298631336 = 2446;
// Each value is its name's constant times 2^13, rounded: 0.541196100 × 8192 ≈ 4433.
constexpr std::int32_t kFix_0_390180644 = 3196;
constexpr std::int32_t kFix_0_541196100 = 4433;
constexpr std::int32_t kFix_0_765366865 = 6270;
constexpr std::int32_t kFix_0_899976223 = 7373;
constexpr std::int32_t kFix_1_175875602 = 9633;
constexpr std::int32_t kFix_1_501321110 = 12299;
constexpr std::int32_t kFix_1_847759065 = 15137;
constexpr std::int32_t kFix_1_961570560 = 16069;
constexpr std::int32_t kFix_2_053119869 = 16819;
constexpr std::int32_t kFix_2_562915447 = 20995;
constexpr std::int32_t kFix_3_072711026 = 25172;

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// Rounds to nearest by adding 2^(n-1) before the arithmetic shift, so halves go up: descale(12, 3)
// = 16 >> 3 = 2, and descale(-12, 3) = -8 >> 3 = -1. n must be at least 1.
inline std::int32_t descale(std::int32_t x, int n) { return (x + (1 << (n - 1))) >> n; }

// One 8-point pass over d[0], d[step], ... d[7 * step].  evenShift scales
// outputs 0 and 4 (a left shift when positive, a rounding right shift when
// negative); oddShift descales the others.
inline void dctPass(std::int32_t* d, int step, int evenShift, int oddShift) {
    // Butterfly stage: sums of mirrored inputs feed the even outputs (0, 2, 4, 6), and differences
    // feed the odd ones.
    const std::int32_t tmp0 = d[0] + d[7 * step];
    const std::int32_t tmp7 = d[0] - d[7 * step];
    const std::int32_t tmp1 = d[step] + d[6 * step];
    const std::int32_t tmp6 = d[step] - d[6 * step];
    const std::int32_t tmp2 = d[2 * step] + d[5 * step];
    const std::int32_t tmp5 = d[2 * step] - d[5 * step];
    const std::int32_t tmp3 = d[3 * step] + d[4 * step];
    const std::int32_t tmp4 = d[3 * step] - d[4 * step];

    const std::int32_t tmp10 = tmp0 + tmp3;
    const std::int32_t tmp13 = tmp0 - tmp3;
    const std::int32_t tmp11 = tmp1 + tmp2;
    const std::int32_t tmp12 = tmp1 - tmp2;

    // The row pass gives evenShift = 2, lifting outputs 0 and 4 to the same 2 spare bits that
    // oddShift = 11 leaves on the 13-bit products.
    if (evenShift >= 0) {
        d[0] = (tmp10 + tmp11) * (1 << evenShift);
        d[4 * step] = (tmp10 - tmp11) * (1 << evenShift);
    } else {
        d[0] = descale(tmp10 + tmp11, -evenShift);
        d[4 * step] = descale(tmp10 - tmp11, -evenShift);
    }

    // Outputs 2 and 6 share one multiply: z1 is (tmp12 + tmp13) × 0.541196100, corrected per
    // output by tmp13 or tmp12.
    std::int32_t z1 = (tmp12 + tmp13) * kFix_0_541196100;
    d[2 * step] = descale(z1 + tmp13 * kFix_0_765366865, oddShift);
    d[6 * step] = descale(z1 - tmp12 * kFix_1_847759065, oddShift);

    // The odd part shares z5 across the four sums, so the four odd outputs take nine multiplies.
    z1 = tmp4 + tmp7;
    std::int32_t z2 = tmp5 + tmp6;
    std::int32_t z3 = tmp4 + tmp6;
    std::int32_t z4 = tmp5 + tmp7;
    const std::int32_t z5 = (z3 + z4) * kFix_1_175875602;

    const std::int32_t t4 = tmp4 * kFix_0_298631336;
    const std::int32_t t5 = tmp5 * kFix_2_053119869;
    const std::int32_t t6 = tmp6 * kFix_3_072711026;
    const std::int32_t t7 = tmp7 * kFix_1_501321110;
    z1 = -z1 * kFix_0_899976223;
    z2 = -z2 * kFix_2_562915447;
    z3 = -z3 * kFix_1_961570560 + z5;
    z4 = -z4 * kFix_0_390180644 + z5;

    d[7 * step] = descale(t4 + z1 + z3, oddShift);
    d[5 * step] = descale(t5 + z2 + z4, oddShift);
    d[3 * step] = descale(t6 + z2 + z3, oddShift);
    d[1 * step] = descale(t7 + z1 + z4, oddShift);
}

}  // namespace

void jpegForwardDct(const std::uint8_t samples[64], std::int16_t out[64]) {
    if (jpegVectorPaths())
        jpegForwardDctLanes(samples, out);
    else
        jpegForwardDctPlain(samples, out);
}

void jpegForwardDctPlain(const std::uint8_t samples[64], std::int16_t out[64]) {
    // The transform works in place on 32-bit values: the column passes read what the row passes
    // wrote, so the two loops must run in this order.
    std::int32_t d[64];
    // The level shift maps 0..255 to -128..127 before the transform.
    for (int i = 0; i < 64; ++i) d[i] = static_cast<std::int32_t>(samples[i]) - 128;
    for (int r = 0; r < 8; ++r) dctPass(d + 8 * r, 1, kPass1Bits, kConstBits - kPass1Bits);
    // Three bits more than the 8x-scaled library form: the T.81 scale.
    for (int c = 0; c < 8; ++c) dctPass(d + c, 8, -(kPass1Bits + 3), kConstBits + kPass1Bits + 3);
    // Results fit int16 at this scale. A flat block of 255s becomes 127s; the row pass puts 1016 ×
    // 4 = 4064 in column 0, and the column pass gives (8 × 4064 + 16) >> 5 = 1016 at out[0], with
    // zeros elsewhere.
    for (int i = 0; i < 64; ++i) out[i] = static_cast<std::int16_t>(d[i]);
}

// Works on the magnitude so halves round away from zero; q must be nonzero. With q = 16 and half =
// 8: 24 gives (24 + 8) / 16 = 2, and -24 gives -2.
std::int32_t jpegQuantise(std::int32_t c, std::uint32_t q) {
    const std::int32_t qq = static_cast<std::int32_t>(q);
    const std::int32_t half = qq >> 1;
    // Values below the rounding threshold become zero. With q = 5, half = 2, |c| < 3 gives 0,
    // matching (2 + 2) / 5 = 0, while c = 3 gives (3 + 2) / 5 = 1.
    if (-c < qq - half && c < qq - half) return 0;
    return c >= 0 ? (c + half) / qq : -((half - c) / qq);
}

// The zero test is needed because __builtin_clz(0) is undefined. For m = 5 (binary 101), clz is
// 29, so the category is 3.
int jpegCategory(std::uint32_t m) { return m ? 32 - __builtin_clz(m) : 0; }

// --- bit output -----------------------------------------------------------------

JpegBitWriter::JpegBitWriter(FormatStream* stream) : stream_(stream), buffer_(local_) {
    // Tries heap buffers from 16384 bytes down to 256, halving after each failed malloc. If all
    // attempts fail, buffer_ stays on the 128-byte local_ array.
    for (std::uint32_t size = 16384; size >= 256; size /= 2) {
        if (auto* p = static_cast<std::uint8_t*>(std::malloc(size))) {
            buffer_ = p;
            capacity_ = size;
            heap_ = true;
            return;
        }
    }
    // heap_ stays false here, so the destructor never frees local_.
    capacity_ = sizeof(local_);
}

JpegBitWriter::~JpegBitWriter() {
    // Only a malloc'd buffer is freed.
    if (heap_) std::free(buffer_);
}

// fill_ is cleared only on a successful write, so after a failure the bytes stay buffered. With no
// stream, a non-empty buffer cannot be written, and the call returns kStatusBadArgument.
Status JpegBitWriter::drain() {
    if (fill_ == 0) return kStatusOk;
    if (!stream_) return kStatusBadArgument;
    const Status s = stream_->write(fill_, buffer_);
    if (s == kStatusOk) fill_ = 0;
    return s;
}

Status JpegBitWriter::putByte(std::uint8_t b) {
    // The buffer is drained only when full. If that write fails, the byte passed in is not stored.
    if (fill_ == capacity_) {
        const Status s = drain();
        if (s != kStatusOk) return s;
    }
    buffer_[fill_++] = b;
    return kStatusOk;
}

namespace {

// memcpy avoids alignment requirements. The swap puts p[0] in bits 63..56 on a little-endian host,
// matching the first-bit-first order of the bit string.
inline std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline void storeBigEndian64(std::uint8_t* p, std::uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Whether one of the eight bytes of v is 0xFF.
inline bool hasByteFF(std::uint64_t v) {
    // Complementing turns 0xFF bytes into 0x00. Then (x - 0x01…) & ~x & 0x80… is nonzero exactly
    // when some byte of x is zero.
    const std::uint64_t x = ~v;
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

}  // namespace

Status JpegBitWriter::putBitString(const std::uint8_t* bytes, std::uint64_t count) {
    // A null pointer is accepted only for an empty string.
    if (count && !bytes) return kStatusBadArgument;
    // Eight bytes at a time: the pending bits (fewer than 8 between calls)
    // lead, the string's bits follow them, and its last bits stay pending.
    const int shift = pending_;
    // carry holds the pending bits right-aligned; acc_ keeps them in its top pending_ bits. For
    // example, pending_ = 3 with acc_ = 0b101 << 29 gives carry = 0b101.
    std::uint64_t carry = shift ? acc_ >> (32 - shift) : 0;
    for (; count >= 64; count -= 64, bytes += 8) {
        const std::uint64_t w = loadBigEndian64(bytes);
        std::uint64_t out = w;
        if (shift) {
            // Each word is shifted right to follow the carried bits, and its low shift bits become
            // the next carry. With shift 3, the top 3 bits of out are the old carry, and the last
            // 3 bits of w wait for the next word.
            out = carry << (64 - shift) | w >> shift;
            carry = w & ((std::uint64_t(1) << shift) - 1);
        }
        // Up to sixteen bytes with the stuffing.
        if (capacity_ - fill_ < 16 && stream_) {
            const Status s = drain();
            if (s != kStatusOk) return s;
        }
        if (capacity_ - fill_ < 16) {
            // No room for the fast way: byte by byte, as putBits goes.
            acc_ = 0;
            pending_ = 0;
            for (int i = 7; i >= 0; --i) {
                const Status s = putBits(8, static_cast<std::uint32_t>(out >> (8 * i)) & 0xFF);
                if (s != kStatusOk) return s;
            }
            continue;
        }
        // A whole word is stored when no byte needs stuffing. Otherwise each 0xFF gets a 0x00
        // after it, at most 16 bytes, which the room check above allows for.
        if (!hasByteFF(out)) {
            storeBigEndian64(buffer_ + fill_, out);
            fill_ += 8;
        } else {
            for (int i = 7; i >= 0; --i) {
                const auto b = static_cast<std::uint8_t>(out >> (8 * i));
                buffer_[fill_++] = b;
                if (b == 0xFF) buffer_[fill_++] = 0x00;
            }
        }
    }
    // Restores the accumulator form, with the carry left-aligned in 32 bits, for the byte and bit
    // tail loops that go through putBits.
    acc_ = shift ? static_cast<std::uint32_t>(carry << (32 - shift)) : 0;
    pending_ = shift;
    for (; count >= 8; count -= 8, ++bytes) {
        const Status s = putBits(8, *bytes);
        if (s != kStatusOk) return s;
    }
    // The last partial byte is sent as its top count bits, right-aligned: count = 3 with byte 0xA0
    // sends 0b101.
    return count ? putBits(static_cast<int>(count), static_cast<std::uint32_t>(*bytes >> (8 - count))) : kStatusOk;
}

Status JpegBitWriter::putWholeBytes() {
    // At most three whole bytes are pending (two stuffed): room for six
    // bytes takes them without the buffer checks.
    if (capacity_ - fill_ >= 6) {
        while (pending_ >= 8) {
            // Each byte comes from the top of the left-aligned accumulator, and the shift by 8
            // brings up the next one.
            const auto b = static_cast<std::uint8_t>(acc_ >> 24);
            buffer_[fill_++] = b;
            if (b == 0xFF) buffer_[fill_++] = 0x00;
            acc_ <<= 8;
            pending_ -= 8;
        }
        return kStatusOk;
    }
    // This path runs when the buffer is nearly full, and putByte drains as needed. A failure
    // returns at once, leaving acc_ and pending_ unshifted.
    while (pending_ >= 8) {
        const auto b = static_cast<std::uint8_t>(acc_ >> 24);
        Status s = putByte(b);
        if (s == kStatusOk && b == 0xFF) s = putByte(0x00);
        if (s != kStatusOk) return s;
        acc_ <<= 8;
        pending_ -= 8;
    }
    return kStatusOk;
}

// Fills with 1-bits as T.81 asks before a marker. pending_ = 5 gives n = 3 and value 0b111, which
// completes the byte; putBits then emits it, stuffed if it became 0xFF.
Status JpegBitWriter::padToByte() {
    if (pending_ == 0) return kStatusOk;
    const int n = 8 - pending_;
    return putBits(n, (1u << n) - 1);
}

// The marker goes through putByte, not putBits, so its 0xFF gets no stuffed 0x00. Padding first
// puts it on a byte boundary.
Status JpegBitWriter::putMarker(std::uint8_t code) {
    Status s = padToByte();
    if (s == kStatusOk) s = putByte(0xFF);
    if (s == kStatusOk) s = putByte(code);
    return s;
}

// After padding no bits are pending, so draining sends everything written so far.
Status JpegBitWriter::flush() {
    const Status s = padToByte();
    return s == kStatusOk ? drain() : s;
}

// --- Huffman tables -------------------------------------------------------------

Status JpegHuffmanTable::build(const std::uint8_t* spec) {
    // spec is read as 16 code counts for lengths 1..16, then the symbols in code order. codes_ is
    // indexed by symbol and sized by the largest symbol present.
    if (!spec) return kStatusBadArgument;
    // Releasing first means a failed build leaves the table empty rather than holding the previous
    // codes.
    release();
    const std::uint32_t n = jpegHuffmanSymbolCount(spec);
    // Symbols are bytes: a table never holds more than 256 of them.
    if (n == 0 || n > 256) return kStatusBadArgument;
    const std::uint8_t* symbols = spec + 16;
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        if (symbols[i] > largest) largest = symbols[i];
    // calloc zeroes every length, so find reports unlisted symbols as absent.
    auto* codes = static_cast<Code*>(std::calloc(largest + 1, sizeof(Code)));
    if (!codes) return kStatusNoMemory;
    // Canonical assignment: codes are consecutive within a length, and code shifts left at each
    // new length. With counts {0, 2, 1}, length 2 gets 00 and 01, then code 2 shifts to 4, so
    // length 3 gets 100.
    std::uint32_t code = 0;
    std::uint32_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < spec[length - 1]; ++i, ++k, ++code) {
            // More codes of a length than the length can hold: not a code.
            if (code >= (1u << length)) {
                std::free(codes);
                return kStatusBadArgument;
            }
            // A symbol listed twice keeps the code from its last listing.
            codes[symbols[k]] = {static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(length)};
        }
        code <<= 1;
    }
    codes_ = codes;
    size_ = largest + 1;
    return kStatusOk;
}

// A second call frees nullptr, which does nothing.
void JpegHuffmanTable::release() {
    std::free(codes_);
    codes_ = nullptr;
    size_ = 0;
}

// --- component coder -------------------------------------------------------------

Status JpegComponentCoder::setTables(const std::uint8_t* dcSpec, const std::uint8_t* acSpec) {
    // A failed AC build also releases the freshly built DC table, so the coder never keeps a new
    // DC table with an empty AC one. The spec pointers change only on success.
    Status s = dc_.build(dcSpec);
    if (s != kStatusOk) return s;
    s = ac_.build(acSpec);
    if (s != kStatusOk) {
        dc_.release();
        return s;
    }
    dcSpec_ = dcSpec;
    acSpec_ = acSpec;
    return kStatusOk;
}

Status JpegComponentCoder::encodeSamples(const std::uint8_t samples[64], JpegBitWriter& out) {
    std::int16_t c[64];
    jpegForwardDct(samples, c);
    // count is false, so blocks coded from samples add nothing to bitTotal.
    return encodeBlock(c, out, false, false);
}

Status JpegComponentCoder::encodeChromaSamples(const std::uint8_t samples[64], JpegBitWriter& out) {
    std::int16_t c[64];
    jpegForwardDct(samples, c);
    return encodeBlock(c, out, true, false);
}

Status JpegComponentCoder::encodeCoefficients(const std::int16_t coefficients[64], JpegBitWriter& out) {
    if (!coefficients) return kStatusBadArgument;
    // count is true, so bits_ is passed to codeBlock and is read back through bitTotal.
    return encodeBlock(coefficients, out, false, true);
}

Status JpegComponentCoder::encodeChromaCoefficients(const std::int16_t coefficients[64], JpegBitWriter& out) {
    if (!coefficients) return kStatusBadArgument;
    return encodeBlock(coefficients, out, true, true);
}

// Precomputes one divider per zig-zag position so quantisePlain needs no hardware division. The
// table is kept by pointer and must outlive its use; a null table leaves encodeBlock reporting
// kStatusBadState.
void JpegComponentCoder::setQuantTable(const std::uint16_t* table) {
    quant_ = table;
    if (table)
        for (int k = 0; k < 64; ++k) divide_[k] = UnsignedDivider(table[k]);
    prepareLanes();
}

void JpegComponentCoder::quantisePlain(const std::int16_t coef[64], std::int16_t out[64]) const {
    // jpegQuantise with the divisions as exact multiplications.
    for (int k = 0; k < 64; ++k) {
        // Reads the natural-order coefficient for zig-zag position k, while quant_ is already in
        // zig-zag order.
        const std::int32_t c = coef[kJpegZigZag[k]];
        const std::int32_t qq = quant_[k], half = qq >> 1;
        std::int32_t v;
        // This is the same zero band as jpegQuantise. Outside it, c + half or half - c is
        // positive, so the unsigned divider applies.
        if (-c < qq - half && c < qq - half)
            v = 0;
        else if (c >= 0)
            v = static_cast<std::int32_t>(divide_[k](static_cast<std::uint32_t>(c + half)));
        else
            v = -static_cast<std::int32_t>(divide_[k](static_cast<std::uint32_t>(half - c)));
        out[k] = static_cast<std::int16_t>(v);
    }
}

Status JpegComponentCoder::encodeBlock(const std::int16_t coef[64], JpegBitWriter& out, bool chroma, bool count) {
    // Without a quant table the call fails before any bits are written.
    if (!quant_) return kStatusBadState;
    std::int16_t q[64];
    quantise(coef, q);
    return codeQuantised(q, out, chroma, count);
}

Status JpegComponentCoder::codeQuantised(const std::int16_t q[64], JpegBitWriter& out, bool chroma, bool count) {
    return jpegblock::codeBlock(dc_, ac_, q, chroma, previousDc_, out, count ? &bits_ : nullptr);
}

// --- scan encoder -------------------------------------------------------------------

JpegEncoder::JpegEncoder(FormatStream* stream) : bits_(stream) {}

JpegEncoder::~JpegEncoder() { delete[] coders_; }

// The new array is built before the old one is freed, so if allocation fails the old coders and
// count stay. On success all previous tables, quant pointers and predictors are dropped.
Status JpegEncoder::setComponentCount(std::uint16_t n) {
    if (n == 0) return kStatusBadArgument;
    auto* coders = new (std::nothrow) JpegComponentCoder[n];
    if (!coders) return kStatusNoMemory;
    delete[] coders_;
    coders_ = coders;
    count_ = n;
    return kStatusOk;
}

Status JpegEncoder::beginMcu() {
    if (!restartDue_) return kStatusOk;
    restartDue_ = false;
    // Writes RSTn before the first MCU of the next interval. Numbers run 0..7 and wrap, so 7 is
    // followed by 0.
    const Status s = bits_.putMarker(static_cast<std::uint8_t>(0xD0 + restartNumber_));
    restartNumber_ = static_cast<std::uint16_t>((restartNumber_ + 1) & 7);
    return s;
}

void JpegEncoder::transformMcu(const YccImage* image, std::int32_t mx, std::int32_t my, std::int16_t* out) const {
    const std::int32_t h = image->hFactor, v = image->vFactor;
    // The lanes path reads each block in place; the plain one from a copy.
    const bool lanes = jpegVectorPaths();
    std::uint8_t block[64];
    std::int16_t c[64];
    auto transform = [&](const std::uint8_t* src, std::size_t stride) {
        if (lanes) {
            jpegForwardDctLanes(src, stride, c);
        } else {
            // Copies 8 rows of 8 samples into a contiguous block for the plain transform.
            for (int r = 0; r < 8; ++r) std::memcpy(block + 8 * r, src + r * stride, 8);
            jpegForwardDctPlain(block, c);
        }
    };
    for (std::int32_t i = 0; i < v; ++i) {
        for (std::int32_t j = 0; j < h; ++j, out += 64) {
            // Luma block (i, j) of MCU (mx, my) starts at row 8·v·my + 8i and column 8·h·mx + 8j.
            // With h = v = 2, mx = 3 and my = 1, block (1, 0) starts at row 24, column 48.
            const std::uint8_t* src = image->luma + static_cast<size_t>(my * 8 * v + 8 * i) * image->width +
                                      static_cast<size_t>(mx) * 8 * h + 8 * j;
            transform(src, static_cast<std::size_t>(image->width));
            // Coder 0 quantises luma, and coders 1 and 2 quantise Cb and Cr. out advances 64 per
            // block, giving h·v + 2 blocks per MCU.
            coders_[0].quantise(c, out);
        }
    }
    // Chroma has one 8x8 block per MCU, starting at row 8·my and column 8·mx, whatever h and v
    // are.
    const size_t chromaOffset = static_cast<size_t>(my) * 8 * image->chromaWidth + static_cast<size_t>(mx) * 8;
    const std::uint8_t* planes[2] = {image->cb + chromaOffset, image->cr + chromaOffset};
    for (int p = 0; p < 2; ++p, out += 64) {
        transform(planes[p], static_cast<std::size_t>(image->chromaWidth));
        coders_[1 + p].quantise(c, out);
    }
}

Status JpegEncoder::codeMcu(const std::int16_t* blocks, std::int32_t lumaBlocks, std::int32_t mx) {
    Status s = beginMcu();
    // Each loop checks s, so coding stops at the first failure.
    for (std::int32_t b = 0; b < lumaBlocks && s == kStatusOk; ++b, blocks += 64)
        s = coders_[0].codeQuantised(blocks, bits_, false, false);
    for (int p = 0; p < 2 && s == kStatusOk; ++p, blocks += 64)
        s = coders_[1 + p].codeQuantised(blocks, bits_, true, false);
    if (s != kStatusOk) return s;
    // The interval is counted by mx within the row. With restartInterval_ = 4, intervals end after
    // mx = 3, 7, 11 and so on.
    if (restartInterval_ && (mx + 1) % restartInterval_ == 0) {
        // Ending an interval pads to a byte, zeroes every predictor, and defers the marker to the
        // next beginMcu.
        if ((s = bits_.padToByte()) != kStatusOk) return s;
        for (std::uint16_t c = 0; c < count_; ++c) coders_[c].setPreviousDc(0);
        restartDue_ = true;
    }
    return kStatusOk;
}

Status JpegEncoder::encodeScan(const YccImage* image) {
    if (!image || !image->hasPlanes() || count_ < 3) return kStatusBadArgument;
    const std::int32_t h = image->hFactor, v = image->vFactor;
    if ((h != 1 && h != 2) || (v != 1 && v != 2)) return kStatusBadArgument;
    for (int i = 0; i < 3; ++i)
        if (!coders_[i].quantTable()) return kStatusBadState;
    // Only whole MCUs are coded. A width of 100 with h = 2 gives 100 / 16 = 6 columns, and the
    // last 4 pixel columns are not read.
    const std::int32_t columns = image->width / (8 * h);
    const std::int32_t rows = image->height / (8 * v);
    // This is room for the largest MCU: 2x2 luma blocks plus Cb and Cr, 6 blocks.
    std::int16_t blocks[6 * 64];
    for (std::int32_t my = 0; my < rows; ++my) {
        for (std::int32_t mx = 0; mx < columns; ++mx) {
            transformMcu(image, mx, my, blocks);
            const Status s = codeMcu(blocks, h * v, mx);
            if (s != kStatusOk) return s;
        }
    }
    return kStatusOk;
}

std::size_t JpegEncoder::stripValues(std::int32_t width, std::uint16_t h, std::uint16_t v) {
    const std::int32_t columns = h ? width / (8 * h) : 0;
    // Counts the int16 values transformStrip writes. Width 64 with h = 2, v = 1 gives 4 columns ×
    // 4 blocks × 64 = 1024. With h = 0 the result is 0 instead of a division by zero.
    return static_cast<std::size_t>(columns > 0 ? columns : 0) * (std::size_t(h) * v + 2) * 64;
}

Status JpegEncoder::transformStrip(const YccImage* strip, std::int16_t* blocks) const {
    if (!strip || !strip->hasPlanes() || !blocks || count_ < 3) return kStatusBadArgument;
    const std::int32_t h = strip->hFactor, v = strip->vFactor;
    // The strip must hold one full MCU row of 8·v lines, and only that row (my = 0) is
    // transformed.
    if ((h != 1 && h != 2) || (v != 1 && v != 2) || strip->height < 8 * v) return kStatusBadArgument;
    for (int i = 0; i < 3; ++i)
        if (!coders_[i].quantTable()) return kStatusBadState;
    const std::int32_t columns = strip->width / (8 * h);
    const std::size_t perMcu = (std::size_t(h) * v + 2) * 64;
    // MCU mx goes to blocks + mx·perMcu, the same layout codeStrip reads.
    for (std::int32_t mx = 0; mx < columns; ++mx) transformMcu(strip, mx, 0, blocks + mx * perMcu);
    return kStatusOk;
}

Status JpegEncoder::codeStrip(const std::int16_t* blocks, std::int32_t width, std::uint16_t h, std::uint16_t v) {
    // The quant tables are not checked here. width, h and v must match the transformStrip call, or
    // the per-MCU offsets disagree.
    if (!blocks || count_ < 3 || (h != 1 && h != 2) || (v != 1 && v != 2)) return kStatusBadArgument;
    const std::int32_t columns = width / (8 * h);
    const std::size_t perMcu = (std::size_t(h) * v + 2) * 64;
    for (std::int32_t mx = 0; mx < columns; ++mx) {
        const Status s = codeMcu(blocks + mx * perMcu, h * v, mx);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

Status JpegEncoder::joinPiece(const JpegScanPiece& piece) {
    if (count_ < 3) return kStatusBadArgument;
    if (restartInterval_) return kStatusBadState;
    if (piece.mcus() == 0) return kStatusOk;
    // The first MCU is coded here because its DC differences depend on the predictors the scan has
    // reached. mx = 0 has no effect while restarts are off.
    Status s = codeMcu(piece.blocks(), piece.lumaBlocks(), 0);
    if (s == kStatusOk) s = bits_.putBitString(piece.bits(), piece.bitCount());
    if (s != kStatusOk) return s;
    // The predictors take the piece's last DCs, so whatever is coded next continues from them.
    for (std::uint32_t c = 0; c < 3; ++c) coders_[c].setPreviousDc(piece.lastDc(c));
    return kStatusOk;
}

Status JpegEncoder::encodeCoefficientScan(const std::int16_t* coefficients, const JpegFrame* frame) {
    if (!coefficients || !frame || count_ < 3) return kStatusBadArgument;
    const std::uint32_t h = frame->h, v = frame->v;
    if ((h != 1 && h != 2) || (v != 1 && v != 2)) return kStatusBadArgument;
    // Only whole MCUs are counted. 640×480 with h = v = 2 gives 40 × 30 = 1200 MCUs, each h·v + 2
    // consecutive blocks.
    const std::uint32_t mcus = (frame->width / (8 * h)) * (frame->height / (8 * v));
    const std::int16_t* block = coefficients;
    Status s;
    for (std::uint32_t m = 0; m < mcus; ++m) {
        for (std::uint32_t b = 0; b < h * v; ++b, block += 64)
            if ((s = coders_[0].encodeCoefficients(block, bits_)) != kStatusOk) return s;
        for (std::uint32_t p = 1; p <= 2; ++p, block += 64)
            if ((s = coders_[p].encodeChromaCoefficients(block, bits_)) != kStatusOk) return s;
    }
    return kStatusOk;
}

Status JpegEncoder::flush() {
    // A restart marker due after the last MCU is never written.
    restartDue_ = false;
    return bits_.flush();
}

}  // namespace rawdev
