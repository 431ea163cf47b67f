// The tables and component settings of one baseline JPEG stream, and the
// writing of its marker segments (SOI, DQT, DHT, SOF0, DRI, SOS, EOI).
//
// Calling order of one JPEG: writeSOI; application segments; writeDQT;
// writeDHT; writeSOF0; writeDRI; writeSOS; the scan (encodeImage, or a
// JpegEncoder set up with setupCoders and fed strip by strip); writeEOI.
// The writer does not own the tables it points to; writeEOI resets it.
#pragma once

#include <cstdint>

#include "FormatStream.h"
#include "JpegEncoder.h"

namespace rawdev {

class YccImage;

class JpegMarkerWriter {
public:
    explicit JpegMarkerWriter(FormatStream* stream);

    // Restart interval 0, components {0x11, 0, 0}, no tables.
    void reset();

    // Quantisation tables: 64 values (1-255) in zig-zag order; index modulo 4.
    void setQuantTable(std::uint32_t index, const std::uint16_t* table) { quant_[index & 3] = table; }
    const std::uint16_t* quantTable(std::uint32_t index) const { return quant_[index & 3]; }
    // Huffman specifications (DHT payloads) by identifier: class in bit 4
    // (0 DC, 1 AC), table number in bit 0.
    void setHuffmanSpec(std::uint32_t id, const std::uint8_t* spec) { huffman_[slot(id)] = spec; }
    const std::uint8_t* huffmanSpec(std::uint32_t id) const { return huffman_[slot(id)]; }
    void setQuantSelectors(std::uint8_t s1, std::uint8_t s2, std::uint8_t s3);
    void setHuffmanSelectors(std::uint8_t s1, std::uint8_t s2, std::uint8_t s3);
    Status setRestartInterval(std::uint16_t n) {
        restartInterval_ = n;
        return kStatusOk;
    }
    std::uint16_t restartInterval() const { return restartInterval_; }

    Status writeSOI();
    Status writeDQT();
    Status writeDHT();
    // Frame header; width and height 1-65535, h and v 1 or 2.
    Status writeSOF0(std::uint32_t width, std::uint32_t height, std::uint16_t h, std::uint16_t v);
    Status writeFrameHeader(const JpegFrame* frame);
    Status writeDRI();
    Status writeSOS();
    Status writeEOI();

    // Gives the encoder three component coders from the current selectors and tables.
    Status setupCoders(JpegEncoder& encoder) const;
    // The whole scan of an image (width and height multiples of 8).
    Status encodeImage(const YccImage* image);
    // The scan from DCT coefficients laid out MCU by MCU.
    Status encodeCoefficients(const std::int16_t* coefficients, const JpegFrame* frame);

    std::uint8_t samplingByte(int component) const { return components_[component % 3].sampling; }
    std::uint32_t codedBytes(int component) const { return codedBytes_[component % 3]; }
    FormatStream* stream() const { return stream_; }

private:
    static std::uint32_t slot(std::uint32_t id) { return 2 * (id & 1) + ((id >> 4) & 1); }
    Status put(const std::uint8_t* bytes, std::uint32_t n);

    struct Component {
        std::uint8_t sampling;
        std::uint8_t quantSelector;
        std::uint8_t huffmanSelector;
    };

    FormatStream* stream_;
    Component components_[3];
    const std::uint16_t* quant_[4];
    const std::uint8_t* huffman_[4];
    std::uint16_t restartInterval_ = 0;
    std::uint32_t codedBytes_[3] = {0, 0, 0};
};

}  // namespace rawdev
