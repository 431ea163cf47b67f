// A picture as three 8-bit planes: full-size luma, and Cb and Cr subsampled by
// 1 or 2 in each direction, with the luma coefficients and the chroma siting
// (Exif YCbCrPositioning) that describe it.
#pragma once

#include <cstdint>

#include "FormatStream.h"
#include "Rational.h"

namespace rawdev {

class RgbRaster;

class YccImage {
public:
    enum Siting : std::uint16_t { kCentred = 1, kCosited = 2 };

    // Padding values for samples outside a picture.
    static constexpr std::uint8_t kPadLuma = 0xA5;
    static constexpr std::uint8_t kPadChroma = 0x80;

    // A factor of 0 becomes 1.  Co-sited, default coefficients, no planes.
    YccImage(std::uint16_t hFactor, std::uint16_t vFactor);
    ~YccImage() { release(); }
    YccImage(const YccImage&) = delete;
    YccImage& operator=(const YccImage&) = delete;

    Status allocate(std::int32_t width, std::int32_t height);
    void release();
    // Copies Kr, Kg, Kb in order; a zero denominator stops with 1004 at that one.
    Status setCoefficients(const Rational coefficients[3]);

    // Fills this image (a strip of the same sampling) from the source's rows
    // starting at firstRow; the rest gets the padding values.
    Status copyStrip(const YccImage* source, std::int32_t firstRow);
    // A new 2 x v image from this one (v = 1: from 2 x 2; v = 2: from 2 x 1),
    // owned by the caller; null when this image does not fit or memory is short.
    YccImage* resampleChroma(std::uint16_t h, std::uint16_t v) const;

    // The whole raster, or its centre part of this image's size, converted into
    // this allocated image, centred in it (3-byte R,G,B / 4-byte x,R,G,B /
    // bottom-up 3-byte B,G,R pixels).
    Status importRgb(const RgbRaster* raster);
    Status importXrgb(const RgbRaster* raster);
    Status importBgr(const RgbRaster* raster);
    // A new layout-0 raster of this image in R,G,B, owned by the caller; null
    // without planes or on any failure.
    RgbRaster* toRgbRaster() const;

    std::int32_t chromaHeight() const { return vFactor ? (height + vFactor - 1) / vFactor : 0; }
    bool hasPlanes() const { return luma != nullptr; }

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t hFactor;
    std::uint16_t vFactor;
    std::int32_t chromaWidth = 0;
    std::uint16_t siting = kCosited;
    Rational coefficients[3];
    std::uint8_t* luma = nullptr;
    std::uint8_t* cb = nullptr;
    std::uint8_t* cr = nullptr;

private:
    Status import(const RgbRaster* raster, int kind);
};

// The default luma coefficients 299/1000, 587/1000, 114/1000.
extern const Rational kDefaultYccCoefficients[3];

}  // namespace rawdev
