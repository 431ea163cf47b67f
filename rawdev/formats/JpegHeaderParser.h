// Reads the frame header, quantisation and Huffman tables and restart interval
// of a baseline JPEG, segment by segment, for JpegSegmentReader.
#pragma once

#include <cstdint>

#include "FormatStream.h"

namespace rawdev {

inline constexpr std::uint16_t kMarkerSof0 = 0xFFC0;
inline constexpr std::uint16_t kMarkerDht = 0xFFC4;
inline constexpr std::uint16_t kMarkerSoi = 0xFFD8;
inline constexpr std::uint16_t kMarkerEoi = 0xFFD9;
inline constexpr std::uint16_t kMarkerSos = 0xFFDA;
inline constexpr std::uint16_t kMarkerDqt = 0xFFDB;
inline constexpr std::uint16_t kMarkerDri = 0xFFDD;
inline constexpr std::uint16_t kMarkerApp1 = 0xFFE1;
inline constexpr std::uint16_t kMarkerApp2 = 0xFFE2;
inline constexpr std::uint16_t kMarkerFill = 0xFFFF;

struct JpegComponent {
    std::uint8_t id;
    std::uint8_t hSampling;
    std::uint8_t vSampling;
    std::uint8_t quantTable;
};

// A Huffman table as read from a DHT segment (the encoder's code table is
// JpegHuffmanTable, JpegEncoder.h).
struct ParsedHuffmanTable {
    bool present;
    std::uint8_t counts[16];     // number of codes of each length 1..16
    std::uint8_t symbols[256];
    std::uint16_t symbolCount;   // sum of the counts
};

class JpegHeaderParser {
public:
    static constexpr int kMaxComponents = 3;

    explicit JpegHeaderParser(FormatStream* stream);
    JpegHeaderParser(const JpegHeaderParser&) = delete;
    JpegHeaderParser& operator=(const JpegHeaderParser&) = delete;

    // Frame size and restart interval 0.
    void reset();
    // The stream must start with SOI and hold a baseline frame header (SOF0)
    // before the first SOS; 1300 otherwise.  Leaves the stream just after SOI.
    Status checkFrame();
    // Reads 2 bytes as a big-endian value.
    Status readMarker(std::uint16_t* marker);
    // Handles the segment of `marker`, the stream standing at its length field:
    // SOF0, DHT, DQT and DRI are parsed, SOS records the position without
    // moving, SOI and EOI are refused (1301), other segments are skipped.
    Status handleSegment(std::uint16_t marker);
    // Every frame component's quantisation table must be present (1301).
    Status checkTables();
    // Frame size 0; all tables dropped.
    void releaseTables();

    std::uint16_t frameWidth() const { return width_; }
    std::uint16_t frameHeight() const { return height_; }
    int componentCount() const { return componentCount_; }
    const JpegComponent& component(int i) const { return components_[i]; }
    std::uint8_t maxHSampling() const { return maxH_; }
    std::uint8_t maxVSampling() const { return maxV_; }
    // The 64 values of quantisation table n (0-3) in file order, or null.
    const std::uint16_t* quantTable(int n) const;
    // Table `number` (0, 1) of class 0 (DC) or 1 (AC), or null.
    const ParsedHuffmanTable* huffmanTable(int tableClass, int number) const;
    std::uint32_t sosPosition() const { return sosPosition_; }
    std::uint16_t restartInterval() const { return restartInterval_; }

private:
    Status readU8(std::uint8_t* v);
    Status readU16(std::uint16_t* v);
    Status parseFrame(std::uint32_t start);
    Status parseHuffman();
    Status parseQuant();

    FormatStream* stream_;
    int componentCount_ = 0;
    JpegComponent components_[kMaxComponents] = {};
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    std::uint8_t maxH_ = 0;
    std::uint8_t maxV_ = 0;
    bool quantPresent_[4] = {};
    std::uint16_t quant_[4][64] = {};
    ParsedHuffmanTable huffman_[4] = {};
    std::uint32_t sosPosition_ = 0;
    std::uint16_t restartInterval_ = 0;
};

}  // namespace rawdev
