/*
 * Parses the marker segments of a baseline JPEG into frame size, components, up to four
 * quantisation tables, four Huffman tables, the SOS position and the restart interval. checkFrame
 * first walks the segment chain without parsing it, to confirm SOI and an SOF0 before SOS, then
 * rewinds to just after SOI. The caller then alternates readMarker and handleSegment, which sends
 * each segment to parseFrame, parseHuffman or parseQuant or skips it, and finally calls
 * checkTables. Tables survive reset; only releaseTables drops them.
 */
#include "JpegHeaderParser.h"

#include <cstring>

#include "FormatStatus.h"

namespace rawdev {

JpegHeaderParser::JpegHeaderParser(FormatStream* stream) : stream_(stream) {}

// Clears only the frame size and restart interval; components, tables and the SOS position stay.
void JpegHeaderParser::reset() {
    width_ = height_ = 0;
    restartInterval_ = 0;
}

// Drops tables and components; the restart interval and SOS position are left as they are.
void JpegHeaderParser::releaseTables() {
    width_ = height_ = 0;
    componentCount_ = 0;
    maxH_ = maxV_ = 0;
    for (bool& p : quantPresent_) p = false;
    for (ParsedHuffmanTable& t : huffman_) t.present = false;
}

const std::uint16_t* JpegHeaderParser::quantTable(int n) const {
    return n >= 0 && n < 4 && quantPresent_[n] ? quant_[n] : nullptr;
}

const ParsedHuffmanTable* JpegHeaderParser::huffmanTable(int tableClass, int number) const {
    if (tableClass < 0 || tableClass > 1 || number < 0 || number > 1) return nullptr;
    // The slot is class*2+number, the same one parseHuffman stores into, so DC0, DC1, AC0 and AC1
    // sit at 0-3.
    const ParsedHuffmanTable& t = huffman_[tableClass * 2 + number];
    return t.present ? &t : nullptr;
}

Status JpegHeaderParser::readU8(std::uint8_t* v) { return stream_->read(1, v); }

Status JpegHeaderParser::readU16(std::uint16_t* v) {
    unsigned char b[2];
    Status s = stream_->read(2, b);
    // Big-endian; *v is written only when the read succeeds.
    if (s == kStatusOk) *v = std::uint16_t(b[0] << 8 | b[1]);
    return s;
}

Status JpegHeaderParser::readMarker(std::uint16_t* marker) { return readU16(marker); }

Status JpegHeaderParser::checkFrame() {
    const std::uint64_t size = stream_->size();
    if (size < 2) return kStatusNotBaselineJpeg;
    Status s = stream_->seek(0);
    if (s != kStatusOk) return s;
    unsigned char b[4];
    if ((s = stream_->read(2, b)) != kStatusOk) return s;
    // After SOI at least six bytes are needed before the loop can read its first four-byte marker
    // and length.
    if (b[0] != 0xFF || b[1] != 0xD8 || size <= 5) return kStatusNotBaselineJpeg;

    bool baseline = false;
    std::uint64_t pos = 2;
    for (;;) {
        // Each step reads marker and length together at pos, so four bytes must remain.
        if (pos + 4 > size) return kStatusNotBaselineJpeg;
        if ((s = stream_->seek(std::uint32_t(pos))) != kStatusOk) return s;
        if ((s = stream_->read(4, b)) != kStatusOk) return s;
        if (b[0] != 0xFF) return kStatusNotBaselineJpeg;
        if (b[1] == 0xFF) {  // a fill byte
            // A 0xFF 0xFF pair moves on by one byte, so the next 0xFF is retried as the start of a
            // marker.
            ++pos;
            if (pos >= size - 3) return kStatusNotBaselineJpeg;
            continue;
        }
        // SOS ends the walk; its length is not needed.
        if (b[1] == 0xDA) break;
        if (b[1] == 0xC0) baseline = true;
        const unsigned length = unsigned(b[2]) << 8 | b[3];
        if (length < 2) return kStatusNotBaselineJpeg;
        // The length counts its own two bytes but not the marker: a segment FF xx 00 10 moves pos
        // on by 18.
        pos += 2 + length;
        if (pos > size) return kStatusNotBaselineJpeg;
    }
    if (!baseline) return kStatusNotBaselineJpeg;
    // Rewinds past SOI so the caller's first readMarker sees the first segment.
    return stream_->seek(2);
}

Status JpegHeaderParser::parseFrame(std::uint32_t start) {
    std::uint16_t length, height, width;
    std::uint8_t precision, count;
    Status s;
    if ((s = readU16(&length)) != kStatusOk || (s = readU8(&precision)) != kStatusOk ||
        (s = readU16(&height)) != kStatusOk || (s = readU16(&width)) != kStatusOk ||
        (s = readU8(&count)) != kStatusOk)
        return s;
    if (precision != 8 || width == 0 || height == 0) return kStatusBadSegment;
    if (count != 1 && count != 3) return kStatusUnsupported;
    // Each component takes three bytes after the eight fixed ones, so three components need a
    // length of at least 17.
    if (length < 8u + 3u * count) return kStatusBadSegment;
    std::uint8_t maxH = 0, maxV = 0;
    JpegComponent comps[kMaxComponents];
    for (int i = 0; i < count; ++i) {
        std::uint8_t c[3];
        if ((s = stream_->read(3, c)) != kStatusOk) return s;
        const std::uint8_t h = c[1] >> 4, v = c[1] & 15;
        // A sampling byte of 16-79 with v in 1-4 keeps both h and v in 1-4; the table selector is
        // at most 3.
        if (c[1] < 16 || c[1] > 79 || v < 1 || v > 4 || c[2] > 3) return kStatusBadSegment;
        comps[i] = {c[0], h, v, c[2]};
        if (h > maxH) maxH = h;
        if (v > maxV) maxV = v;
    }
    // Members change only after every component has passed its checks, so a refused frame leaves
    // the previous state.
    width_ = width;
    height_ = height;
    componentCount_ = count;
    std::memcpy(components_, comps, sizeof(JpegComponent) * count);
    maxH_ = maxH;
    maxV_ = maxV;
    // start is the offset of the length field, so seeking by the declared length skips any bytes
    // after the components.
    const std::uint64_t next = std::uint64_t(start) + length;
    if (next > 0xFFFFFFFFu) return kStatusBadArgument;
    return stream_->seek(std::uint32_t(next));
}

Status JpegHeaderParser::parseHuffman() {
    std::uint16_t length;
    Status s = readU16(&length);
    if (s != kStatusOk) return s;
    if (length < 2) return kStatusBadSegment;
    std::uint32_t left = length - 2u;
    while (left > 0) {
        // Each table starts with an id byte and 16 counts.
        if (left < 17) return kStatusBadSegment;
        std::uint8_t id;
        ParsedHuffmanTable t;
        if ((s = readU8(&id)) != kStatusOk || (s = stream_->read(16, t.counts)) != kStatusOk) return s;
        const int tableClass = id >> 4, number = id & 15;
        if (tableClass > 1 || number > 1) return kStatusBadSegment;
        unsigned total = 0;
        for (std::uint8_t c : t.counts) total += c;
        // A table cannot hold more than 256 symbols.
        if (total > 256) return kStatusBadSegment;
        left -= 17;
        // The symbols must fit in what the segment has left: a length of 31 leaves 29, room for
        // one table of 12 symbols.
        if (total > left) return kStatusBadSegment;
        if ((s = stream_->read(total, t.symbols)) != kStatusOk) return s;
        left -= total;
        t.symbolCount = std::uint16_t(total);
        t.present = true;
        // A later table with the same class and number replaces the earlier one.
        huffman_[tableClass * 2 + number] = t;
    }
    return kStatusOk;
}

Status JpegHeaderParser::parseQuant() {
    std::uint16_t length;
    Status s = readU16(&length);
    if (s != kStatusOk) return s;
    if (length < 2) return kStatusBadSegment;
    std::uint32_t left = length - 2u;
    while (left > 0) {
        // Each table is an id byte plus 64 one-byte values; a remainder shorter than 65 is
        // refused, while a length of 132 holds exactly two tables.
        if (left < 65) return kStatusBadSegment;
        std::uint8_t id;
        std::uint8_t values[64];
        if ((s = readU8(&id)) != kStatusOk) return s;
        // 8-bit tables only: the precision nibble must be 0.
        if ((id >> 4) != 0 || (id & 15) > 3) return kStatusBadSegment;
        if ((s = stream_->read(64, values)) != kStatusOk) return s;
        // Values stay in file order, widened to 16 bits.
        for (int i = 0; i < 64; ++i) quant_[id][i] = values[i];
        quantPresent_[id] = true;
        left -= 65;
    }
    return kStatusOk;
}

Status JpegHeaderParser::handleSegment(std::uint16_t marker) {
    if ((marker >> 8) != 0xFF) return kStatusBadSegment;
    // tell() is just past the marker, at the length field from which parseFrame and the skip
    // count.
    const std::uint32_t start = stream_->tell();
    switch (marker & 0xFF) {
        case 0xC0:
            return parseFrame(start);
        case 0xC4:
            return parseHuffman();
        case 0xD8:
        case 0xD9:
            return kStatusBadSegment;
        case 0xDA:
            // The offset of the SOS length field; the stream is not moved.
            sosPosition_ = start;
            return kStatusOk;
        case 0xDB:
            return parseQuant();
        case 0xDD: {
            std::uint16_t length, interval;
            Status s = readU16(&length);
            if (s != kStatusOk) return s;
            // DRI carries exactly one two-byte interval, so its length must be 4.
            if (length != 4) return kStatusBadSegment;
            if ((s = readU16(&interval)) != kStatusOk) return s;
            restartInterval_ = interval;
            return kStatusOk;
        }
        default: {
            std::uint16_t length;
            Status s = readU16(&length);
            if (s != kStatusOk) return s;
            if (length < 2) return kStatusBadSegment;
            const std::uint64_t next = std::uint64_t(start) + length;
            // An end beyond 32 bits cannot be sought and is refused.
            if (next > 0xFFFFFFFFu) return kStatusBadArgument;
            return stream_->seek(std::uint32_t(next));
        }
    }
}

Status JpegHeaderParser::checkTables() {
    for (int i = 0; i < componentCount_; ++i)
        if (!quantPresent_[components_[i].quantTable]) return kStatusBadSegment;
    return kStatusOk;
}

}  // namespace rawdev
