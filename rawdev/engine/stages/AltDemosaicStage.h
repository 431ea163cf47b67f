// Edge-directed demosaic of the compact development mosaic.
//
// The stage works in two phases.  On the compact mosaic (W x H, two sensor rows
// interleaved per row) it interpolates red, green and blue with edge-directed
// blends, converts them to chroma, optionally low-passes the chroma and mixes
// filtered and unfiltered chroma by strength, and rebuilds a luma value at
// every sample.  It then expands luma and chroma to the checkerboard (W x 2H),
// fills the chroma blanks (mean or 13-tap filter), fills the luma blanks by
// direction, smooths the luma at red and blue sites and optionally applies a
// 9 x 9 luma filter.  The result is a kind-6 image (Y, Cr, Cb).
//
// Unlike every other stage this one frees its input mosaic itself (the status
// byte stays 0); the caller always takes back whatever image the node holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AngleRecord.h"
#include "ImageBuffer.h"
#include "ProcessNode.h"

namespace rawdev {

// The 268-byte entry of the parameter block.  Three sets of some fields exist:
// [0] normal, [1] for +45 degrees, [2] for -45 degrees.
struct AltDemosaicEntry {
    std::uint16_t key;          // ISO speed of the entry (read by the context)
    std::int16_t t[3][4];       // colour mix thresholds
    std::uint8_t unused26[8];
    std::uint16_t w[3][4];      // colour mix weights
    std::uint8_t unused58[8];
    std::int16_t chromaFilter;  // non-zero: low-pass and mix the chroma
    std::uint16_t mixType;      // 0-3: chroma scale 2048 << type
    std::uint16_t mixStrength;  // in sixteenths
    std::int16_t e[4];          // luma smoothing thresholds
    std::int16_t b[2];          // blank interpolation thresholds
    std::uint8_t unused84[20];
    std::uint16_t f[4];         // luma smoothing weights
    std::uint16_t g[2];         // blank interpolation weights
    std::uint8_t unused116[20];
    std::int16_t d[3][4];       // diagonal correction thresholds
    std::uint8_t unused160[8];
    std::uint16_t h[3][4];      // diagonal correction weights
    std::uint8_t unused192[8];
    std::int16_t lumaFilter;    // non-zero: final 9 x 9 luma filter
    std::int16_t k[15];         // luma filter weights by offset class
    std::uint8_t unused232[2];
    std::int16_t chromaMode;    // 0: mean of the chroma blanks; other: 13-tap filter
    std::int16_t c[7];          // chroma filter taps, c[0] centre
    std::uint8_t unused250[18];
};
static_assert(sizeof(AltDemosaicEntry) == 268, "alternative demosaic entry layout");
static_assert(offsetof(AltDemosaicEntry, t) == 2 && offsetof(AltDemosaicEntry, w) == 34, "entry layout");
static_assert(offsetof(AltDemosaicEntry, chromaFilter) == 66 && offsetof(AltDemosaicEntry, mixType) == 68 &&
                  offsetof(AltDemosaicEntry, mixStrength) == 70,
              "entry layout");
static_assert(offsetof(AltDemosaicEntry, e) == 72 && offsetof(AltDemosaicEntry, b) == 80 &&
                  offsetof(AltDemosaicEntry, f) == 104 && offsetof(AltDemosaicEntry, g) == 112,
              "entry layout");
static_assert(offsetof(AltDemosaicEntry, d) == 136 && offsetof(AltDemosaicEntry, h) == 168 &&
                  offsetof(AltDemosaicEntry, lumaFilter) == 200 && offsetof(AltDemosaicEntry, k) == 202,
              "entry layout");
static_assert(offsetof(AltDemosaicEntry, chromaMode) == 234 && offsetof(AltDemosaicEntry, c) == 236,
              "entry layout");

// The parameter handed to setup: the entry and the four angle records of the
// image information (which may be null).
struct AltDemosaicParams {
    using Angle = AngleRecord;
    static constexpr unsigned kAngleCount = 4;

    const AltDemosaicEntry* entry;
    const Angle* angles;
};
static_assert(sizeof(void*) != 4 || (offsetof(AltDemosaicParams, angles) == 4 && sizeof(AltDemosaicParams) == 8),
              "alternative demosaic parameter layout");

class AltDemosaicStage : public ProcessNode {
public:
    // The entry's fields the run reads, with the angle set already chosen.
    struct Working {
        std::int16_t t[4];
        std::uint16_t w[4];
        std::int16_t d[4];
        std::uint16_t h[4];
        std::int16_t chromaFilter;
        std::uint16_t mixType;
        std::uint16_t mixStrength;
        std::int16_t e[4];
        std::int16_t b[2];
        std::uint16_t f[4];
        std::uint16_t g[2];
        std::int16_t lumaFilter;
        std::int16_t k[15];
        std::int16_t chromaMode;
        std::int16_t c[7];
    };

    AltDemosaicStage();
    ~AltDemosaicStage() override;

    // Stages constructed in this process so far: a build without the stage
    // must never make one, which no result of a development shows.
    static long constructions();

    // `parameters`: an AltDemosaicParams.  kFailure for a null record or entry,
    // kNoMemory when the working record cannot be made.
    Result setup(const void* parameters) override;
    Result run() override;
    virtual Result checkInput();

    // The angle set setup chose: 0 normal, 1 for +45, 2 for -45.  Without
    // angle records the build's default angle chooses (0 in the engine).
    static unsigned chooseAngleSet(const AltDemosaicParams::Angle* angles);

private:
    // The numbered steps of run; each answers 0 or a failure code.
    Result interpolateColours();
    Result convertToChroma();
    Result filterChroma();
    Result rebuildLuma();
    Result expandPlanes();
    Result interpolateChroma();
    Result interpolateLuma();
    Result filterLuma();

    void freeWorkPlanes();
    void freeMosaic();
    void freeOutput();

    std::uint16_t** input_ = nullptr;  // mosaic row table
    Working* working_ = nullptr;
    Rgb16* output_ = nullptr;
    ScratchPlane16* crA_ = nullptr;
    ScratchPlane16* cbA_ = nullptr;
    ScratchPlane16* crB_ = nullptr;
    ScratchPlane16* cbB_ = nullptr;
    WorkPlane16* luma_ = nullptr;
};

}  // namespace rawdev
