/*
 * Builds the header segments of a three-component baseline JPEG from borrowed tables and
 * per-component settings, and runs the entropy-coded scan through a short-lived JpegEncoder.
 * Setters record quantisation and Huffman table pointers in four slots each, plus selectors per
 * component. The write methods turn these into segment bytes, and setupCoders hands the same
 * tables to the encoder's component coders, so headers and scan agree. writeEOI resets everything
 * for the next image.
 */
#include "JpegMarkerWriter.h"

#include "JpegTables.h"
#include "YccImage.h"

namespace rawdev {

namespace {

// Big-endian; only the low 16 bits of v are written.
inline void putU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

JpegMarkerWriter::JpegMarkerWriter(FormatStream* stream) : stream_(stream) { reset(); }

void JpegMarkerWriter::reset() {
    restartInterval_ = 0;
    // Sampling 0x11 (one block each way), and table 0 for quantisation and for both Huffman
    // classes.
    for (auto& c : components_) c = {0x11, 0, 0};
    for (auto& q : quant_) q = nullptr;
    for (auto& h : huffman_) h = nullptr;
}

void JpegMarkerWriter::setQuantSelectors(std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) {
    components_[0].quantSelector = s1 & 3;
    components_[1].quantSelector = s2 & 3;
    components_[2].quantSelector = s3 & 3;
}

void JpegMarkerWriter::setHuffmanSelectors(std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) {
    // DC selector in bit 4 and AC selector in bit 0, the layout of the SOS table byte.
    components_[0].huffmanSelector = s1 & 0x11;
    components_[1].huffmanSelector = s2 & 0x11;
    components_[2].huffmanSelector = s3 & 0x11;
}

Status JpegMarkerWriter::put(const std::uint8_t* bytes, std::uint32_t n) {
    if (!stream_) return kStatusBadArgument;
    return stream_->write(n, bytes);
}

Status JpegMarkerWriter::writeSOI() {
    const std::uint8_t b[2] = {0xFF, 0xD8};
    return put(b, 2);
}

Status JpegMarkerWriter::writeDQT() {
    std::uint32_t tables = 0;
    for (const auto* q : quant_) tables += q != nullptr;
    if (tables == 0) return kStatusBadState;
    std::uint8_t head[4] = {0xFF, 0xDB};
    // Each table takes an id byte and 64 values, so two tables give a length of 132.
    putU16(head + 2, 2 + 65 * tables);
    Status s = put(head, 4);
    for (std::uint32_t i = 0; i < 4 && s == kStatusOk; ++i) {
        if (!quant_[i]) continue;
        std::uint8_t t[65];
        t[0] = static_cast<std::uint8_t>(i);
        // Values are written in stored order and cut to 8 bits; the id byte's precision nibble is
        // 0.
        for (int k = 0; k < 64; ++k) t[1 + k] = static_cast<std::uint8_t>(quant_[i][k]);
        s = put(t, 65);
    }
    return s;
}

Status JpegMarkerWriter::writeDHT() {
    std::uint32_t length = 2;
    bool any = false;
    for (const auto* h : huffman_) {
        if (!h) continue;
        const std::uint32_t n = jpegHuffmanSymbolCount(h);
        // Every size is checked before the header is written, so an oversized table writes
        // nothing.
        if (n > 256) return kStatusBadArgument;
        length += 17 + n;
        any = true;
    }
    if (!any) return kStatusBadState;
    std::uint8_t head[4] = {0xFF, 0xC4};
    putU16(head + 2, length);
    Status s = put(head, 4);
    // Order DC0, AC0, DC1, AC1 = slots 0-3.
    for (std::uint32_t slotIndex = 0; slotIndex < 4 && s == kStatusOk; ++slotIndex) {
        const std::uint8_t* h = huffman_[slotIndex];
        if (!h) continue;
        // Turns the slot back into an identifier: slot 1 (AC0) gives 0x10 and slot 2 (DC1) gives
        // 0x01.
        const std::uint8_t id = static_cast<std::uint8_t>((slotIndex & 1) << 4 | (slotIndex >> 1));
        s = put(&id, 1);
        // The spec is written as given: 16 counts, then its symbols.
        if (s == kStatusOk) s = put(h, 16 + jpegHuffmanSymbolCount(h));
    }
    return s;
}

Status JpegMarkerWriter::writeSOF0(std::uint32_t width, std::uint32_t height, std::uint16_t h, std::uint16_t v) {
    // The frame header holds 16-bit sizes: larger pictures cannot be described.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return kStatusBadArgument;
    if ((h != 1 && h != 2) || (v != 1 && v != 2)) return kStatusBadArgument;
    // Only the first component takes h and v; the others keep their sampling byte, 0x11 after
    // reset. h 2 and v 2 give 0x22.
    components_[0].sampling = static_cast<std::uint8_t>(h << 4 | v);
    // Length 17 is 8 fixed bytes plus three per component; the sample precision is 8.
    std::uint8_t b[19] = {0xFF, 0xC0, 0, 17, 8};
    putU16(b + 5, height);
    putU16(b + 7, width);
    b[9] = 3;
    for (int i = 0; i < 3; ++i) {
        // Component ids 1-3, the same ids writeSOS uses.
        b[10 + 3 * i] = static_cast<std::uint8_t>(i + 1);
        b[11 + 3 * i] = components_[i].sampling;
        b[12 + 3 * i] = components_[i].quantSelector;
    }
    return put(b, sizeof b);
}

Status JpegMarkerWriter::writeFrameHeader(const JpegFrame* frame) {
    if (!frame) return kStatusBadArgument;
    return writeSOF0(frame->width, frame->height, frame->h, frame->v);
}

Status JpegMarkerWriter::writeDRI() {
    // Interval 0 means no restart markers, so no DRI segment is written.
    if (restartInterval_ == 0) return kStatusOk;
    std::uint8_t b[6] = {0xFF, 0xDD, 0, 4};
    putU16(b + 4, restartInterval_);
    return put(b, sizeof b);
}

Status JpegMarkerWriter::writeSOS() {
    std::uint8_t b[14] = {0xFF, 0xDA, 0, 12, 3};
    for (int i = 0; i < 3; ++i) {
        b[5 + 2 * i] = static_cast<std::uint8_t>(i + 1);
        b[6 + 2 * i] = components_[i].huffmanSelector;
    }
    // Spectral selection 0-63 with no successive approximation: one sequential scan.
    b[11] = 0;
    b[12] = 63;
    b[13] = 0;
    return put(b, sizeof b);
}

Status JpegMarkerWriter::writeEOI() {
    // Resets before writing, so the writer is cleared even when the write fails.
    reset();
    // The encoder never ends a scan with a restart marker, so EOI simply
    // follows the scan: nothing is read back from the output.
    const std::uint8_t b[2] = {0xFF, 0xD9};
    return put(b, 2);
}

Status JpegMarkerWriter::setupCoders(JpegEncoder& encoder) const {
    Status s = encoder.setComponentCount(3);
    if (s != kStatusOk) return s;
    for (int i = 0; i < 3; ++i) {
        const Component& c = components_[i];
        // Each selector picks from the same slots that writeDQT and writeDHT wrote from.
        const std::uint16_t* q = quant_[c.quantSelector & 3];
        const std::uint8_t* dc = huffman_[2 * ((c.huffmanSelector >> 4) & 1)];
        const std::uint8_t* ac = huffman_[2 * (c.huffmanSelector & 1) + 1];
        if (!q || !dc || !ac) return kStatusBadState;
        JpegComponentCoder* coder = encoder.coder(static_cast<std::uint32_t>(i));
        if ((s = coder->setTables(dc, ac)) != kStatusOk) return s;
        coder->setQuantTable(q);
        // DC prediction starts from zero at the start of the scan.
        coder->setPreviousDc(0);
    }
    return kStatusOk;
}

Status JpegMarkerWriter::encodeImage(const YccImage* image) {
    if (!image || !image->hasPlanes() || image->width % 8 != 0 || image->height % 8 != 0) return kStatusBadArgument;
    JpegEncoder encoder(stream_);
    // The encoder is local, so the restart interval is passed on for each image.
    encoder.setRestartInterval(restartInterval_);
    Status s = setupCoders(encoder);
    if (s == kStatusOk) s = encoder.encodeScan(image);
    if (s == kStatusOk) s = encoder.flush();
    return s;
}

Status JpegMarkerWriter::encodeCoefficients(const std::int16_t* coefficients, const JpegFrame* frame) {
    if (!coefficients || !frame || frame->width % 8 != 0 || frame->height % 8 != 0) return kStatusBadArgument;
    JpegEncoder encoder(stream_);
    Status s = setupCoders(encoder);
    // Bit totals start at zero so each component's count covers only this scan.
    for (int i = 0; i < 3 && s == kStatusOk; ++i) encoder.coder(static_cast<std::uint32_t>(i))->resetBitTotal();
    if (s == kStatusOk) s = encoder.encodeCoefficientScan(coefficients, frame);
    if (s == kStatusOk) s = encoder.flush();
    // Bits are rounded up to bytes, so 13 bits give 2; the sizes are stored only when the scan and
    // the flush succeed.
    if (s == kStatusOk)
        for (int i = 0; i < 3; ++i) codedBytes_[i] = (encoder.coder(static_cast<std::uint32_t>(i))->bitTotal() + 7) / 8;
    return s;
}

}  // namespace rawdev
