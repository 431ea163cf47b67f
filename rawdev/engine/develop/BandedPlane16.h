// The mosaic of a banded development, cut into horizontal bands that overlap.
//
// The expanded mosaic is split into `bandCount` band images whose row buffers
// are taken over from the mosaic by pointer; only rows that two bands share
// are copied.  Each band is developed on its own and its output rows are
// moved into one three-plane output image.
//
// Row arithmetic (DevelopSize words: 1 mosaic height before the expansion, 3
// crop top, 5 crop height, 7 output height; H = 2 x word 1 expanded rows):
// every band has firstRow (a multiple of 4), upperRows above its own rows,
// bandRows of its own, and lowerRows below them; no count ever goes below
// zero and no band reaches past the mosaic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DevelopSize.h"
#include "ImageBuffer.h"

namespace rawdev {

struct BandRecord {
    std::uint32_t firstRow;        // first row of the band in the expanded mosaic
    std::uint32_t upperRows;       // rows above the band's own rows
    std::uint32_t bandRows;        // the band's own rows
    std::uint32_t lowerRows;       // rows below them
    std::uint32_t width;           // DevelopSize word 0
    std::uint32_t nominalStart;    // crop top + band x rows per band
    std::uint32_t bandRowsCopy;
    std::uint32_t cropWidth;       // word 4
    std::uint32_t outputFirstRow;  // band x output rows per band
    std::uint32_t zero9;
    std::uint32_t outputRows;
    std::uint32_t zero11;
    std::uint32_t outputWidth;     // word 6
};
static_assert(sizeof(BandRecord) == 52, "band record layout");

class BandedPlane16 : public Plane16 {
public:
    BandedPlane16() = default;
    // Frees the records, the band images still held and the rows.
    ~BandedPlane16() override;

    // Takes over the row table, size and kind of a one-plane 16-bit image; the
    // image is left without rows.
    void adoptRows(ImageBuffer& image);

    // kFailure without size record or with a count of 0; kNoMemory when the
    // records cannot be allocated; then the layout's answer.
    Result setupBands(const DevelopSize* size, std::uint8_t count, std::uint32_t overlap);
    // Fills the band records; kFailure without count, records or size.  A
    // build whose record names its own layout lays the bands out by that
    // rule, which also sets the row ratio.
    Result layoutBands();
    // Output rows per crop row (word 7 / word 5) of the last layout that set
    // it; 1.0 before one.
    double rowRatio() const { return rowRatio_; }
    // Creates the band images from the plane's rows; the plane keeps no rows.
    Result splitRows();
    // The development size of one band; kFailure for a null record or an index
    // not below the count.
    Result bandSize(DevelopSize* out, unsigned band) const;
    // 0 without records or for an index not below the count.
    std::uint32_t bandFirstRow(unsigned band) const;
    Plane16* bandImage(unsigned band) const;
    // Ignored for an index not below the count.
    void setBandImage(unsigned band, Plane16* image);
    // A new output image of words 6 x 7 whose row tables are allocated and
    // zeroed, its rows not; null when anything cannot be allocated.
    Rgb16* makeOutput() const;
    // Moves the band's output rows into `output` and deletes the band image
    // (in every case).  kFailure for missing records, output or band image, an
    // index not below the count, a band image that is not three-plane, narrower
    // or shorter than the band's output rows, or rows outside the output.
    Result collectBand(Rgb16* output, ImageBuffer* bandImage, unsigned band);

    std::uint8_t bandCount() const { return bandCount_; }
    std::uint32_t overlap() const { return overlap_; }
    const BandRecord* record(unsigned band) const { return bands_ && band < bandCount_ ? &bands_[band] : nullptr; }

private:
    void deleteBandImages();

    std::uint8_t bandCount_ = 1;
    std::uint32_t overlap_ = 20;
    double rowRatio_ = 1.0;
    const DevelopSize* size_ = nullptr;
    BandRecord* bands_ = nullptr;
    Plane16** bandImages_ = nullptr;
};

}  // namespace rawdev
