// The demosaic: interpolates the checkerboard mosaic (kind 1) into a
// luma/chroma image (kind 6).  Red, green and blue are filled by
// edge-directed interpolation and converted to luma and chroma; the chroma is
// low-passed; the luma is rebuilt from a base plane filtered twice with the
// camera's filter sets and blended by chroma strength.
//
// Mosaic layout: samples stand where row + column is even; green where row
// and column are odd; red at (0, 0) and (2, 2) and blue at (0, 2) and (2, 0)
// (row and column mod 4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "AngleRecord.h"
#include "ImageBuffer.h"
#include "ProcessNode.h"

namespace rawdev {

// One filter set with its smoothing: 40 bytes of the demosaic entry.
struct DemosaicFilterSet {
    std::uint16_t divisor;      // d
    std::int16_t coeff[7];      // c0 (outermost) ... c6 (centre)
    std::uint8_t unused[18];
    std::int16_t smoothMode;    // 0, 1, 2
    std::uint16_t smoothEdge;
    std::uint16_t smoothFlat;
};

// The demosaic parameter entry of the parameter block (150 bytes).
struct DemosaicEntry {
    std::uint16_t key;          // ISO speed the entry belongs to
    std::int16_t t1, t2;        // direction thresholds
    std::int16_t t3, t4;        // refinement thresholds (contrast, sum)
    std::int16_t diag[3][4];    // D1-D4: normal set, angle +45, angle -45
    std::uint16_t k1, k2;       // multipliers paired with T1, T2
    std::uint16_t k3, k4;       // multipliers paired with D1/D2, D3/D4
    std::uint8_t unused42[24];
    DemosaicFilterSet set1;
    DemosaicFilterSet set2;
    std::uint16_t blendLevel;   // k of the luma rebuild
    std::int16_t chromaFilter;  // 0, 1, 2
};

static_assert(sizeof(DemosaicFilterSet) == 40, "demosaic filter set layout");
static_assert(offsetof(DemosaicFilterSet, smoothMode) == 34, "demosaic filter set layout");
static_assert(offsetof(DemosaicEntry, diag) == 10, "demosaic entry layout");
static_assert(offsetof(DemosaicEntry, k1) == 34, "demosaic entry layout");
static_assert(offsetof(DemosaicEntry, set1) == 66, "demosaic entry layout");
static_assert(offsetof(DemosaicEntry, set1) + offsetof(DemosaicFilterSet, smoothMode) == 100, "demosaic entry layout");
static_assert(offsetof(DemosaicEntry, set2) == 106, "demosaic entry layout");
static_assert(offsetof(DemosaicEntry, set2) + offsetof(DemosaicFilterSet, smoothFlat) == 144, "demosaic entry layout");
static_assert(offsetof(DemosaicEntry, blendLevel) == 146, "demosaic entry layout");
static_assert(sizeof(DemosaicEntry) == 150, "demosaic entry layout");


// The parameter record handed to setup: the entry, then the four angle
// records (null when the image has none).
struct DemosaicParams {
    const DemosaicEntry* entry;
    const AngleRecord* angles;
};

class RowSteps;

class DemosaicStage : public ProcessNode {
public:
    DemosaicStage() = default;
    ~DemosaicStage() override;

    // kFailure for a null record; keeps the entry and angle pointers.
    Result setup(const void* parameters) override;
    // 0 with the new kind-6 image held (status then answers -1); kBadArgument
    // for a missing entry or image, a wrong kind, an empty size, a zero divisor
    // or blend level, an unknown smoothing mode or chroma filter; kNoMemory
    // when memory runs out; kCancelled when the progress callback cancels.
    Result run() override;

    // Blend of two estimates X and Y by their gradients dX and dY.
    static std::int64_t blendEstimates(std::int64_t X, std::int64_t Y, std::int64_t dX, std::int64_t dY);

    // Single steps over whole planes, open to tests: both passes of a filter
    // set from a base plane; the fills of the sample sites of the three
    // colour planes (blanks 0).
    static void filterPlane(const DemosaicFilterSet& set, const std::uint16_t* const* base, std::uint16_t** out,
                            std::uint32_t w, std::uint32_t h);
    static void fillSampleSites(const std::uint16_t* const* mosaic, std::uint16_t*** out, std::uint32_t w,
                                std::uint32_t h);

protected:
    static constexpr unsigned kSteps = 16;           // progress steps of a run
    static constexpr unsigned kStepLumaChroma = 13;  // the step after which the mosaic is no longer read

    Result runSteps();
    // Every step of the stage over the whole picture into the output planes,
    // counting the rows done for the progress steps; stops when a step does.
    Result develop(std::uint16_t*** out, RowSteps& steps);
    const std::int16_t* diagonalThresholds() const;

    std::uint32_t w_ = 0;  // mosaic size, kept after the mosaic is freed
    std::uint32_t h_ = 0;
    Rgb16* output_ = nullptr;
    std::uint16_t** mosaic_ = nullptr;
    const DemosaicEntry* entry_ = nullptr;
    const AngleRecord* angles_ = nullptr;
};

}  // namespace rawdev
