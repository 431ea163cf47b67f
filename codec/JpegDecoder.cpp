/*
 * Decodes baseline Huffman-coded JPEG from a CodecStream into Y, Cb and Cr planes and, through a
 * converter, into RGB, DIB or 32-bit pixel buffers. readHeader lets the header parser consume
 * segments up to SOS. startScan then rereads the SOS header, builds direct-lookup Huffman tables
 * for each component and creates a JpegScan whose JpegBitReader reads the entropy-coded bytes.
 * decodeMcuRows drives restart, decodeBlock (decodeSymbol over the bit reader) and inverseDct for
 * each MCU, and storeBlock clips the samples into the planes. The scan holds the DC predictors,
 * the restart count and the rows done, so decodeRows can resume it band by band until it is ended.
 */
#include "JpegDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CodecConverter.h"

namespace codec {

namespace {

// Natural position of each zigzag index.
const std::uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The luma weights 0.299, 0.587 and 0.114 as fractions over 1000; they are set on each band and
// given to each converter.
const Rational kJpegCoefficients[3] = {{299, 1000}, {587, 1000}, {114, 1000}};

// The value of n bits with the JPEG sign extension.
inline std::int32_t extend(std::uint32_t v, int n) {
    // A value whose top bit (of n) is clear is negative: for n = 3, v = 2 (binary 010) gives 2 - 7
    // = -5, while v = 5 (101) stays 5. n = 0 gives 0, which zero runs and a DC size of 0 rely on.
    return n == 0 ? 0 : (v & (1u << (n - 1))) ? std::int32_t(v) : std::int32_t(v) - std::int32_t((1u << n) - 1);
}

}  // namespace

// --- Huffman tables -------------------------------------------------------------

CodecStatus HuffmanLookup::build(const rawdev::ParsedHuffmanTable& t) {
    // The table is indexed by the longest code length in use, so that length sets its size: 2^16
    // pairs at most.
    int longest = 0;
    for (int l = 1; l <= 16; ++l)
        if (t.counts[l - 1]) longest = l;
    if (longest == 0) return kBadHuffmanTable;
    const std::size_t n = std::size_t(1) << longest;
    entries.reset(new (std::nothrow) std::uint8_t[2 * n]);
    if (!entries) return kNoMemory;
    std::memset(entries.get(), 0, 2 * n);
    maxLength = std::uint16_t(longest);
    std::size_t next = 0;
    int symbol = 0;
    // Canonical codes are assigned in order of length, so each code of length l owns a run of
    // 2^(longest - l) consecutive entries whose top l bits are the code. Example: counts 0, 2, 1
    // give longest 3 and 8 entries. The two 2-bit codes fill entries 0-1 and 2-3, the 3-bit code
    // fills entry 4, and entries 5-7 keep length 0.
    for (int l = 1; l <= longest; ++l) {
        const std::size_t span = std::size_t(1) << (longest - l);
        for (int c = 0; c < t.counts[l - 1]; ++c, ++symbol) {
            // Stops when there are more codes than the bit patterns of their lengths allow, or
            // more codes than symbols the table lists.
            if (next + span > n || symbol >= t.symbolCount) return kBadHuffmanTable;
            for (std::size_t e = next; e < next + span; ++e) {
                entries[2 * e] = t.symbols[symbol];
                entries[2 * e + 1] = std::uint8_t(l);
            }
            next += span;
        }
    }
    return kOk;
}

// --- bit reader -----------------------------------------------------------------

JpegBitReader::JpegBitReader(CodecStream* stream) : stream_(stream) {
    // Tries 16384, 8192 and so on down to 256 bytes and keeps the first allocation that succeeds;
    // ownBuffer_ tells the destructor to free it.
    for (std::uint32_t n = 16384; n >= 256; n /= 2) {
        buffer_ = static_cast<std::uint8_t*>(std::malloc(n));
        if (buffer_) {
            size_ = n;
            ownBuffer_ = true;
            return;
        }
    }
    // With no heap buffer the 128-byte inner_ array serves, so the reader always has a buffer.
    buffer_ = inner_;
    size_ = sizeof inner_;
}

JpegBitReader::~JpegBitReader() {
    if (ownBuffer_) std::free(buffer_);
}

CodecStatus JpegBitReader::rawByte(std::uint8_t* b) {
    // Refills only once every held byte is used. It reads at most the buffer size or what is left
    // of the stream from its current position, and returns kEndOfData when no byte is left.
    if (position_ == count_) {
        const std::uint32_t at = stream_->tell(), total = stream_->size();
        if (at >= total) return kEndOfData;
        const std::uint32_t n = std::min(size_, total - at);
        const CodecStatus s = stream_->read(n, buffer_);
        if (s != kOk) return s;
        position_ = 0;
        count_ = n;
    }
    *b = buffer_[position_++];
    return kOk;
}

CodecStatus JpegBitReader::fill(int n) {
    while (bits_ < n) {
        std::uint8_t b = 0;
        // Once a marker or the stream's end is met, no byte is read; the loop still appends zero
        // bytes so that lookahead can succeed.
        if (marker_ == 0 && !ended_) {
            CodecStatus s = rawByte(&b);
            // After 0xFF, further 0xFF bytes are fill and 0x00 is a stuffed byte, so b keeps 0xFF
            // as data. Any other byte is a marker, and its code is kept in marker_.
            if (s == kOk && b == 0xFF) {
                std::uint8_t next = 0;
                do s = rawByte(&next);
                while (s == kOk && next == 0xFF);
                if (s == kOk && next != 0) {
                    // A marker: nothing of it is data.
                    marker_ = next;
                    b = 0;
                }
            }
            if (s == kEndOfData) {
                ended_ = true;
                b = 0;
            } else if (s != kOk) {
                return s;
            }
        }
        // These zero bits sit at the low end of the accumulator, below every data bit, so padding_
        // is the count of held bits that are not data.
        if (marker_ != 0 || ended_) padding_ += 8;
        // Bits enter at the low end. With n at most 25, bits_ stays at most 32, and bits shifted
        // out above bit 31 were already used.
        accumulator_ = (accumulator_ << 8) | b;
        bits_ += 8;
    }
    return kOk;
}

CodecStatus JpegBitReader::skip(int n) {
    // With 16 bits held of which 8 are padding, skipping 10 leaves 6, fewer than 8, so two padding
    // bits were taken as data.
    bits_ -= n;
    // The zero bits after a marker or the stream's end are only there for
    // the lookahead of a table lookup.  A code or a value that reaches into
    // them was cut short: a block's data never runs on past a marker (the
    // segment before a restart marker ends on a whole MCU, padded with 1
    // bits to the byte).
    return bits_ < padding_ ? kBadHuffmanCode : kOk;
}

CodecStatus JpegBitReader::read(int n, std::uint32_t* value) {
    // A zero-length read, as for a DC size of 0 or an AC symbol of size 0, takes no bits and reads
    // nothing from the stream.
    if (n == 0) {
        *value = 0;
        return kOk;
    }
    CodecStatus s = fill(n);
    if (s != kOk) return s;
    *value = peek(n);
    return skip(n);
}

CodecStatus JpegBitReader::nextMarker(std::uint8_t* marker) {
    // The held bits are the 1-bit padding before the marker, so they are dropped together with the
    // padding count.
    accumulator_ = 0;
    bits_ = padding_ = 0;
    if (marker_ == 0) {
        // Whole bytes held were data; the marker lies further on.
        for (;;) {
            std::uint8_t b;
            // Bytes up to the next 0xFF are skipped; if the stream ends first, the result is
            // kBadHuffmanCode rather than kEndOfData.
            if (ended_ || rawByte(&b) != kOk) return kBadHuffmanCode;
            if (b != 0xFF) continue;
            do {
                if (rawByte(&b) != kOk) return kBadHuffmanCode;
            } while (b == 0xFF);
            if (b != 0) {
                marker_ = b;
                break;
            }
        }
    }
    *marker = marker_;
    // Clearing marker_ lets fill read data bytes again after the restart marker.
    marker_ = 0;
    return kOk;
}

// --- inverse DCT ----------------------------------------------------------------

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// One 8-point pass over in[0], in[step] ... (the Loeffler-Ligtenberg-
// Moschytz flow graph in 13-bit fixed point); out gets the eight sums before
// descaling.
inline void idct8(const std::int32_t* in, int step, std::int64_t out[8]) {
    std::int64_t z2 = in[2 * step], z3 = in[6 * step];
    std::int64_t z1 = (z2 + z3) * 4433;
    const std::int64_t t2 = z1 + z3 * -15137;
    const std::int64_t t3 = z1 + z2 * 6270;
    z2 = in[0];
    z3 = in[4 * step];
    const std::int64_t t0 = (z2 + z3) * (1 << kConstBits);
    const std::int64_t t1 = (z2 - z3) * (1 << kConstBits);
    const std::int64_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;

    std::int64_t o0 = in[7 * step], o1 = in[5 * step], o2 = in[3 * step], o3 = in[1 * step];
    z1 = o0 + o3;
    z2 = o1 + o2;
    z3 = o0 + o2;
    std::int64_t z4 = o1 + o3;
    const std::int64_t z5 = (z3 + z4) * 9633;
    o0 *= 2446;
    o1 *= 16819;
    o2 *= 25172;
    o3 *= 12299;
    z1 *= -7373;
    z2 *= -20995;
    z3 *= -16069;
    z4 *= -3196;
    z3 += z5;
    z4 += z5;
    o0 += z1 + z3;
    o1 += z2 + z4;
    o2 += z2 + z3;
    o3 += z1 + z4;
    // Outputs i and 7 - i share the same even-part sum and differ only in the sign of the odd-part
    // term.
    out[0] = t10 + o3;
    out[7] = t10 - o3;
    out[1] = t11 + o2;
    out[6] = t11 - o2;
    out[2] = t12 + o1;
    out[5] = t12 - o1;
    out[3] = t13 + o0;
    out[4] = t13 - o0;
}

// Clamps to 0..255 after the level shift of 128.
inline std::uint8_t clampSample(std::int64_t v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void inverseDct(const std::int32_t* in, std::uint8_t out[64]) {
    std::int32_t work[64];
    // Rows, keeping kPass1Bits more bits.
    for (int r = 0; r < 8; ++r) {
        const std::int32_t* row = in + 8 * r;
        std::int32_t* w = work + 8 * r;
        // A row whose AC terms are all zero has a flat output, so its DC term is copied across the
        // row, scaled by 2^kPass1Bits as the full path's result is.
        if (!(row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7])) {
            const std::int32_t dc = row[0] * (1 << kPass1Bits);
            for (int i = 0; i < 8; ++i) w[i] = dc;
            continue;
        }
        std::int64_t t[8];
        idct8(row, 1, t);
        // The full path leaves results scaled by 2^kConstBits; shifting by 11 with rounding keeps
        // the same 2 extra bits as the shortcut.
        const int shift = kConstBits - kPass1Bits;
        for (int i = 0; i < 8; ++i) w[i] = std::int32_t((t[i] + (std::int64_t{1} << (shift - 1))) >> shift);
    }
    // Columns, descaled to samples around 128.
    for (int c = 0; c < 8; ++c) {
        const std::int32_t* col = work + c;
        // The same shortcut per column: dividing by 32 with rounding removes the 2 pass-1 bits and
        // the 1/8 of the 2-D transform. Example: a block holding only DC 80 gives 320 across row 0
        // and zero elsewhere, then (320 + 16) >> 5 = 10, so every sample is 138.
        if (!(col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56])) {
            const std::uint8_t v = clampSample(((std::int64_t{col[0]} + 16) >> 5) + 128);
            for (int i = 0; i < 8; ++i) out[8 * i + c] = v;
            continue;
        }
        std::int64_t t[8];
        idct8(col, 8, t);
        // A shift of 18 removes the fixed-point scale, the pass-1 bits and the 1/8 factor; adding
        // 128 undoes the level shift.
        const int shift = kConstBits + kPass1Bits + 3;
        for (int i = 0; i < 8; ++i) out[8 * i + c] = clampSample(((t[i] + (std::int64_t{1} << (shift - 1))) >> shift) + 128);
    }
}

// --- header ---------------------------------------------------------------------

JpegDecoder::JpegDecoder(CodecStream* stream) : stream_(stream), parser_(stream) {}

JpegDecoder::~JpegDecoder() = default;

CodecStatus JpegDecoder::checkStart() { return parser_.checkFrame(); }

CodecStatus JpegDecoder::handleMarker(std::uint16_t marker) { return parser_.handleSegment(marker); }

// The scan's component decoders point into the parser's Huffman tables, so the scan is ended
// before the tables are released.
void JpegDecoder::freeTables() {
    endScan();
    parser_.releaseTables();
}

// The order takes effect at the next startScan, which is where it is checked.
void JpegDecoder::setComponentOrder(const std::uint8_t order[3]) { std::memcpy(order_, order, 3); }

CodecStatus JpegDecoder::readHeader() {
    // Reading a header first drops any scan and parser state left from before.
    endScan();
    parser_.reset();
    CodecStatus s = checkStart();
    while (s == kOk) {
        std::uint16_t marker = 0;
        if ((s = parser_.readMarker(&marker)) != kOk) break;
        // Fill bytes before a marker.
        while (s == kOk && marker == 0xFFFF) {
            std::uint8_t b;
            if ((s = stream_->read(1, &b)) == kOk) marker = std::uint16_t(0xFF00 | b);
        }
        if (s != kOk) break;
        if ((s = handleMarker(marker)) != kOk) break;
        // Only SOS ends the loop with success, leaving the tables for startScan. Every other
        // segment goes to handleMarker, and reading continues until an error.
        if (marker == 0xFFDA) {
            s = parser_.checkTables();
            // A zero frame width is taken to mean no usable frame came before SOS.
            if (s == kOk && parser_.frameWidth() == 0) s = kNotBaselineJpeg;
            if (s == kOk) return kOk;
        }
    }
    // Every failure releases the tables, so a failed readHeader leaves no tables and no scan
    // behind.
    freeTables();
    return s;
}

// --- scans ----------------------------------------------------------------------

CodecStatus JpegDecoder::startScan() {
    endScan();
    const int count = parser_.componentCount();
    if (count == 0) return kBadArgument;
    // sosPosition is taken as the SOS segment's length field: the 2-byte length and the component
    // count are read from it.
    CodecStatus s = stream_->seek(parser_.sosPosition());
    std::uint8_t head[3];
    if (s == kOk) s = stream_->read(3, head);
    if (s != kOk) return s;
    const std::uint32_t length = std::uint32_t(head[0]) << 8 | head[1];
    // Only a scan that holds every frame component is decoded, since the MCU layout below assumes
    // one interleaved scan.
    if (head[2] != count) return kUnsupported;
    // The length covers itself (2 bytes), the count (1), two bytes per component and the three
    // spectral and approximation bytes: 12 for three components.
    if (length != 6u + 2u * count) return kBadJpegMarker;
    // Component ids are unique in the frame and in the scan.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < i; ++j)
            if (parser_.component(i).id == parser_.component(j).id) return kBadJpegMarker;
    std::unique_ptr<JpegScan> scan(new (std::nothrow) JpegScan(stream_));
    if (!scan) return kNoMemory;
    scan->count = count;
    scan->restartInterval = parser_.restartInterval();
    std::uint8_t ids[3][2];
    if ((s = stream_->read(std::uint32_t(2 * count), ids)) != kOk) return s;
    bool used[3] = {};
    int frameIndex[3];
    for (int i = 0; i < count; ++i) {
        int f = -1;
        // Matches each scan component to the frame component with the same id; a missing or
        // repeated id is refused.
        for (int j = 0; j < count; ++j)
            if (parser_.component(j).id == ids[i][0]) f = j;
        if (f < 0 || used[f]) return kBadJpegMarker;
        used[f] = true;
        frameIndex[i] = f;
        const int dcId = ids[i][1] >> 4, acId = ids[i][1] & 15;
        // Only table slots 0 and 1 are accepted.
        if (dcId > 1 || acId > 1) return kBadJpegMarker;
        JpegComponentDecoder& c = scan->components[i];
        c.dcTable = parser_.huffmanTable(0, dcId);
        c.acTable = parser_.huffmanTable(1, acId);
        if (!c.dcTable || !c.acTable) return kBadJpegMarker;
    }
    // Skip the spectral selection and approximation bytes.
    if ((s = stream_->seek(parser_.sosPosition() + length)) != kOk) return s;
    // The plane each scan component feeds: the order bytes by frame component.
    bool seen[3] = {};
    for (int i = 0; i < count; ++i) {
        // order_ is indexed by frame component, so the frame's component order fixes the plane,
        // not the scan's. p must be below count, so a one-component frame always feeds plane 0.
        const std::uint8_t p = order_[frameIndex[i]];
        if (p >= count || seen[p]) return kBadArgument;
        seen[p] = true;
        scan->planeOf[i] = p;
        scan->components[i].plane = p;
    }
    for (int i = 0; i < count; ++i) {
        JpegComponentDecoder& c = scan->components[i];
        const rawdev::JpegComponent& fc = parser_.component(frameIndex[i]);
        c.quant = parser_.quantTable(fc.quantTable);
        if (!c.quant) return kBadJpegMarker;
        if ((s = c.dc.build(*c.dcTable)) != kOk || (s = c.ac.build(*c.acTable)) != kOk) return s;
        // Chroma must be 1 x 1 and luma must carry the frame's largest factors, so an MCU is
        // luma's h x v blocks followed by one block for each chroma plane.
        if (count == 3 && c.plane != 0 && (fc.hSampling != 1 || fc.vSampling != 1)) return kUnsupported;
        if (count == 3 && c.plane == 0 && (fc.hSampling != mcuH() || fc.vSampling != mcuV())) return kUnsupported;
    }
    const std::uint32_t mcuHeight = 8u * std::uint32_t(mcuV());
    // Rounded up: a 100-row frame with 16-row MCUs has 7 MCU rows.
    scan->mcuRows = (parser_.frameHeight() + mcuHeight - 1) / mcuHeight;
    if ((s = checkDataFills()) != kOk) return s;
    // The scan is kept only when every check has passed. On failure the local unique_ptr frees it,
    // and scan_ stays empty from the endScan above.
    scan_ = std::move(scan);
    return kOk;
}

CodecStatus JpegDecoder::checkDataFills() const {
    // Every block takes at least two bits of entropy-coded data (a DC code
    // and an AC code, each one bit at least, no bit of them past the data),
    // so a frame whose blocks the bytes from its SOS on cannot hold is data
    // cut short: refused as decoding it would end, before any plane is made
    // for the size the frame declares.
    const std::uint64_t mcuWidth = 8u * std::uint64_t(mcuH()), mcuHeight = 8u * std::uint64_t(mcuV());
    // Example: 640 x 480 with factors 2 x 2 has 40 x 30 = 1200 MCUs of 6 blocks each, so 7200
    // blocks needing 14400 bits. Fewer than 1800 bytes from SOS on is refused, since the test
    // weighs 2 bits per block against 8 per byte.
    const std::uint64_t mcus = (parser_.frameWidth() + mcuWidth - 1) / mcuWidth *
                               ((parser_.frameHeight() + mcuHeight - 1) / mcuHeight);
    const std::uint64_t blocksPerMcu = parser_.componentCount() == 3 ? std::uint64_t(mcuH()) * mcuV() + 2 : 1;
    const std::uint32_t size = stream_->size(), start = parser_.sosPosition();
    // A stream no longer than the SOS position counts as having no data bytes.
    const std::uint64_t bytes = size > start ? size - start : 0;
    return mcus * blocksPerMcu > 4 * bytes ? kBadHuffmanCode : kOk;
}

CodecStatus JpegDecoder::decodeSymbol(const HuffmanLookup& table, std::uint8_t* symbol) {
    JpegBitReader& r = scan_->reader;
    // Fills maxLength bits even near a marker or the end, where zero padding completes the lookup
    // index; skip then refuses a code that reaches into the padding.
    CodecStatus s = r.fill(table.maxLength);
    if (s != kOk) return s;
    const std::uint32_t e = r.peek(table.maxLength);
    // Length 0 marks a bit pattern that starts no code of this table.
    const int length = table.entries[2 * e + 1];
    if (length == 0) return kBadHuffmanCode;
    *symbol = table.entries[2 * e];
    return r.skip(length);
}

CodecStatus JpegDecoder::decodeBlock(JpegComponentDecoder& c, std::int32_t* coef) {
    JpegBitReader& r = scan_->reader;
    std::memset(coef, 0, 64 * sizeof *coef);
    std::uint8_t size;
    CodecStatus s = decodeSymbol(c.dc, &size);
    if (s != kOk) return s;
    // DC sizes above 11 are refused, which also keeps the read within fill's 25-bit range.
    if (size > 11) return kBadHuffmanCode;
    std::uint32_t bits;
    if ((s = r.read(size, &bits)) != kOk) return s;
    // The predictor carries the previous DC of the same component; restart resets it to 0 at each
    // restart marker.
    c.predictor = std::int16_t(c.predictor + extend(bits, size));
    // quant is indexed in zigzag order, as k is, while coef is written in natural order through
    // kNatural.
    coef[0] = c.predictor * std::int32_t(c.quant[0]);
    for (int k = 1; k <= 63; ++k) {
        std::uint8_t symbol;
        if ((s = decodeSymbol(c.ac, &symbol)) != kOk) return s;
        // Symbol 0 ends the block; the remaining coefficients stay zero from the memset.
        if (symbol == 0) break;
        // The high nibble skips a run of zeros. With size 0 (symbol 0xF0) the slot reached is
        // written as zero, so 16 positions pass.
        k += symbol >> 4;
        if (k > 63) return kBadHuffmanCode;
        const int n = symbol & 15;
        if ((s = r.read(n, &bits)) != kOk) return s;
        coef[kNatural[k]] = extend(bits, n) * std::int32_t(c.quant[k]);
    }
    return kOk;
}

CodecStatus JpegDecoder::restart() {
    JpegScan& sc = *scan_;
    // With a restart interval of 0, no restart marker is ever read.
    if (sc.restartInterval == 0) return kOk;
    // Runs before each MCU. With interval 2, MCUs 1 and 2 pass, a marker is read before MCU 3,
    // which counts as 1 again, and so on.
    if (sc.mcusSinceRestart != sc.restartInterval) {
        ++sc.mcusSinceRestart;
        return kOk;
    }
    std::uint8_t marker;
    CodecStatus s = sc.reader.nextMarker(&marker);
    if (s != kOk) return s;
    // Restart markers must come in order RST0 to RST7, wrapping back to RST0 after RST7.
    if (marker != 0xD0 + sc.nextRestart) return kBadRestartMarker;
    for (int i = 0; i < sc.count; ++i) sc.components[i].predictor = 0;
    sc.mcusSinceRestart = 1;
    sc.nextRestart = std::uint16_t((sc.nextRestart + 1) & 7);
    return kOk;
}

namespace {

// Writes the block's samples that fall inside the plane.
void storeBlock(const std::uint8_t* block, std::uint8_t* plane, std::int32_t stride, std::int32_t x, std::int32_t y,
                std::int32_t planeWidth, std::int32_t planeHeight) {
    // Edge blocks are clipped: in a 100-wide plane, a block at x 96 writes 4 columns.
    const std::int32_t cols = std::min(8, planeWidth - x), rows = std::min(8, planeHeight - y);
    if (cols <= 0 || rows <= 0) return;   // a block wholly outside the plane
    for (std::int32_t r = 0; r < rows; ++r)
        std::memcpy(plane + std::size_t(y + r) * std::size_t(stride) + std::size_t(x), block + 8 * r, std::size_t(cols));
}

}  // namespace

CodecStatus JpegDecoder::decodeMcuRows(YccImage& image, std::uint32_t mcuRows) {
    JpegScan& sc = *scan_;
    const int h = mcuH(), v = mcuV();
    const std::int32_t mcuWidth = 8 * h;
    const std::int32_t mcusPerRow = (parser_.frameWidth() + mcuWidth - 1) / mcuWidth;
    const std::int32_t chromaHeight = image.chromaHeight();
    // A one-component frame has no chroma data, so both chroma planes are set to the neutral 128
    // first.
    if (sc.count == 1) {
        std::memset(image.cb, 128, std::size_t(image.chromaWidth) * std::size_t(chromaHeight));
        std::memset(image.cr, 128, std::size_t(image.chromaWidth) * std::size_t(chromaHeight));
    }
    std::int32_t coef[64];
    std::uint8_t samples[64];
    for (std::uint32_t m = 0; m < mcuRows; ++m) {
        // Rows are placed from the top of the image passed in, so each band's image starts at row
        // 0 of its own planes.
        const std::int32_t top = std::int32_t(m) * 8 * v;
        for (std::int32_t col = 0; col < mcusPerRow; ++col) {
            // Called before every MCU so that a restart marker is read when one is due.
            CodecStatus s = restart();
            if (s != kOk) return s;
            for (int i = 0; i < sc.count; ++i) {
                JpegComponentDecoder& c = sc.components[i];
                if (c.plane == 0) {
                    for (int by = 0; by < v; ++by)
                        for (int bx = 0; bx < h; ++bx) {
                            if ((s = decodeBlock(c, coef)) != kOk) return s;
                            inverseDct(coef, samples);
                            // Luma blocks go to their place within the MCU and are clipped by the
                            // image's rounded width and height, not by the frame's.
                            storeBlock(samples, image.luma, image.width, col * mcuWidth + 8 * bx, top + 8 * by,
                                       image.width, image.height);
                        }
                } else {
                    if ((s = decodeBlock(c, coef)) != kOk) return s;
                    inverseDct(coef, samples);
                    // Chroma has one block per MCU, so its block column is the MCU column and its
                    // block row the MCU row.
                    storeBlock(samples, c.plane == 1 ? image.cb : image.cr, image.chromaWidth, col * 8,
                               std::int32_t(m) * 8, image.chromaWidth, chromaHeight);
                }
            }
        }
        // mcuRowsDone lets decodeRows continue from where the previous band stopped.
        ++sc.mcuRowsDone;
    }
    return kOk;
}

CodecStatus JpegDecoder::newImage(std::int32_t rows, YccImagePtr& out) const {
    const std::uint16_t h = imageH(), v = imageV();
    // With one component the image uses factors 2 x 2, even though its MCU is a single 8 x 8
    // block.
    out.reset(new (std::nothrow) YccImage(h, v));
    if (!out) return kNoMemory;
    out->siting = YccImage::kCentred;
    // Width and rows are rounded up to the image factors: a 101-wide frame with h 2 gives 102.
    const std::int32_t w = (parser_.frameWidth() + h - 1) / h * h;
    const std::int32_t n = (rows + v - 1) / v * v;
    const CodecStatus s = out->allocate(w, n);
    if (s != kOk) out.reset();
    return s;
}

CodecStatus JpegDecoder::decodeAll(YccImagePtr& out) {
    out.reset();
    if (parser_.frameWidth() == 0) return kBadState;
    CodecStatus s = startScan();
    YccImagePtr image;
    if (s == kOk) s = newImage(parser_.frameHeight(), image);
    if (s == kOk) s = decodeMcuRows(*image, scan_->mcuRows);
    endScan();
    // Running out of data mid-scan means the data was cut short, so it is reported as
    // kBadHuffmanCode.
    if (s == kEndOfData) s = kBadHuffmanCode;
    if (s != kOk) return s;
    // Padding only where the size was rounded up: the column at index width
    // and the row at index height repeat their neighbours.
    const std::int32_t w = parser_.frameWidth(), ht = parser_.frameHeight();
    // Overwrites what the edge blocks decoded past the frame at that column and row.
    if (image->width > w)
        for (std::int32_t r = 0; r < image->height; ++r) image->luma[std::size_t(r) * image->width + w] = image->luma[std::size_t(r) * image->width + w - 1];
    if (image->height > ht)
        std::memcpy(image->luma + std::size_t(ht) * image->width, image->luma + std::size_t(ht - 1) * image->width,
                    std::size_t(image->width));
    out = std::move(image);
    return kOk;
}

CodecStatus JpegDecoder::decodeRows(YccImagePtr& out, std::int32_t maximum) {
    out.reset();
    if (parser_.frameWidth() == 0) return kBadState;
    CodecStatus s = kOk;
    // The first call starts the scan; later calls resume it.
    if (!scan_ && (s = startScan()) != kOk) return s;
    const std::int32_t mcuHeight = 8 * mcuV();
    const std::int32_t done = std::int32_t(scan_->mcuRowsDone) * mcuHeight;
    const std::int32_t rest = parser_.frameHeight() - done;
    std::int32_t rows = rest;
    if (rest > maximum) {
        // A band holds whole MCU rows: with 16-row MCUs, a maximum of 40 gives 32 rows. The last
        // band takes only the rows left, for example 4 of a 100-row frame after 96.
        rows = maximum / mcuHeight * mcuHeight;
        if (rows <= 0) {
            endScan();
            return kBadArgument;
        }
    }
    YccImagePtr image;
    s = newImage(rows, image);
    if (s == kOk) s = decodeMcuRows(*image, std::uint32_t((rows + mcuHeight - 1) / mcuHeight));
    if (s == kEndOfData) s = kBadHuffmanCode;
    // The scan ends on failure or after its last MCU row, so decoding() turns false once no bands
    // remain.
    if (s != kOk || scan_->mcuRowsDone >= scan_->mcuRows) endScan();
    if (s == kOk) out = std::move(image);
    return s;
}

// --- converted outputs ------------------------------------------------------------

CodecStatus JpegDecoder::convertBands(CodecConverter& converter) {
    CodecStatus s = kOk;
    do {
        YccImagePtr band;
        // With a 16-row maximum, each band is one MCU row at vertical factor 2, or two MCU rows at
        // factor 1.
        if ((s = decodeRows(band, 16)) != kOk) break;
        for (int i = 0; i < 3; ++i) band->coefficients[i] = kJpegCoefficients[i];
        band->siting = YccImage::kCentred;
        s = converter.convert(band.get(), 0, 0);
    } while (s == kOk && scan_);
    endScan();
    return s;
}

CodecStatus JpegDecoder::decodeToRaster(RgbRasterPtr& out) {
    out.reset();
    if (parser_.frameWidth() == 0) return kBadState;
    // The scan first: its checks come before the raster is sized by the frame.
    CodecStatus s = startScan();
    RgbRasterPtr raster;
    if (s == kOk) {
        raster.reset(new (std::nothrow) RgbRaster);
        s = raster ? raster->allocate(width(), height(), RgbRaster::kPacked3) : kNoMemory;
    }
    std::unique_ptr<CodecConverter> converter;
    if (s == kOk) {
        converter.reset(makeRgbConverter(kJpegCoefficients));
        s = converter ? converter->setTarget(raster.get(), 0, 0, width(), height()) : kNoMemory;
    }
    if (s == kOk) s = convertBands(*converter);
    endScan();
    if (s == kOk) out = std::move(raster);
    return s;
}

CodecStatus JpegDecoder::decodeToDib(std::uint8_t* buffer, std::uint32_t size) {
    if (parser_.frameWidth() == 0) return kBadState;
    if (!buffer) return kBadArgument;
    // Each DIB row is 3 bytes per pixel, rounded up to a multiple of 4: a width of 5 gives 15
    // bytes, stored in 16.
    const std::uint64_t stride = (3 * std::uint64_t(width()) + 3) / 4 * 4;
    // The size is checked before anything is written to the buffer.
    if (40 + stride * height() > size) return kBadArgument;
    std::memset(buffer, 0, 40);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) buffer[at + i] = std::uint8_t(v >> (8 * i));
    };
    // Header fields are little-endian: header size 40, width and height, then 1 plane at offset 12
    // and 24 bits per pixel at offset 14. The zeroed remainder leaves compression and the size
    // fields at 0.
    put32(0, 40);
    put32(4, width());
    put32(8, height());
    buffer[12] = 1;
    buffer[14] = 24;
    RgbRaster raster;
    CodecStatus s = startScan();
    if (s == kOk) s = raster.attach(buffer + 40, width(), height(), RgbRaster::kAligned3);
    std::unique_ptr<CodecConverter> converter(makeDibConverter(kJpegCoefficients));
    if (s == kOk && !converter) s = kNoMemory;
    if (s == kOk) s = converter->setTarget(&raster, 0, 0, width(), height());
    if (s == kOk) s = convertBands(*converter);
    if (s == kOk) s = raster.clearPadding();
    endScan();
    raster.reset();
    return s;
}

CodecStatus JpegDecoder::decodeTo32(const PixelFormat32* format, std::uint8_t* buffer, std::uint32_t size) {
    if (parser_.frameWidth() == 0) return kBadState;
    if (!format || !buffer || format->bitsPerPixel != 32) return kBadArgument;
    // A stride below 4 bytes per pixel or above 0x3FFF is refused before the size check.
    if (format->stride < 4 * std::int64_t(width()) || format->stride > 0x3FFF) return kBadArgument;
    // stride times height must fit in size; the product is taken in 64 bits, so it cannot wrap.
    if (std::uint64_t(format->stride) * height() > size) return kBadArgument;
    RgbRaster raster;
    CodecStatus s = startScan();
    if (s == kOk) s = raster.attach(buffer, width(), height(), RgbRaster::kPadded4);
    if (s == kOk) s = raster.setStride(format->stride);
    std::unique_ptr<CodecConverter> converter(makeXrgbConverter(kJpegCoefficients));
    if (s == kOk && !converter) s = kNoMemory;
    if (s == kOk) s = converter->setTarget(&raster, 0, 0, width(), height());
    if (s == kOk) s = convertBands(*converter);
    endScan();
    raster.reset();
    return s;
}

}  // namespace codec
