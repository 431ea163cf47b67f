// Crop and resize: the last step of a development.  The three-plane image is
// cut to the crop window, optionally through a 5 x 5 filter, and resized to
// the output size by bilinear interpolation.  The band version does the same
// for one band of a banded development.
//
// Geometry and filter come from the development record, which starts with a
// DevelopSize: crop window (words 2-5), output size (words 6, 7), band row
// mode (byte 34), crop mode (byte 35), resize phase (bytes 36, 38), filter
// divisor and coefficients (bytes 40-58).
#pragma once

#include <cstdint>

#include "DevelopSize.h"
#include "ProcessNode.h"

namespace rawdev {

class RecycledRows;

class CropResizeStage : public ColourStage {
public:
    CropResizeStage() = default;
    // Stores the record; a null record is refused by run.
    Result setup(const void* parameters) override;
    // Crop, then resize when the output size is set (the build's run where
    // its record names one).  After a run, whatever its result, the caller
    // adopts image(): the input, the crop, the resized picture, or nothing
    // when the input was released because an output could not be made.
    Result run() override;
    Result status() const override { return kFailure; }

    // The crop of a run: the filter crop for crop mode 1, the plain one for 0,
    // kBadArgument for another mode or without a record; the input's answer
    // when it is not a three-plane image with rows.
    Result crop();
    const DevelopSize* record() const { return record_; }

    // Plain crop that leaves the input image alone; no resize follows.
    Result cropOnly();
    // 0 when record, image, rows and size are all present; else kFailure.
    Result isReady() const;

    virtual Result filterCrop();
    virtual Result plainCrop();
    virtual Result resize();

    // The filter crop's 5 x 5 filter on one plane of W x H: rows [first, end)
    // of `out`, whose sample (i, j) is the filtered input at (top + i,
    // left + j), neighbours outside the plane taken from its edge.  `lanes`
    // lets columns go eight at a time with SSE2 where the sums provably fit
    // 32 bits; without it every sample takes the plain path, the reference.
    static void filterPlane(const std::uint16_t* const* in, std::uint32_t W, std::uint32_t H, const std::int16_t* k,
                            std::uint32_t D, std::uint32_t left, std::uint32_t top, std::uint32_t w,
                            std::uint16_t* const* out, std::uint32_t first, std::uint32_t end, bool lanes = true);

protected:
    // Creates a kind-7 output of w x h; null with `code` set on failure.
    static Rgb16* makeOutput(std::uint32_t w, std::uint32_t h, Result& code);
    // The input is replaced by `output` (released first unless kept).
    void adopt(Rgb16* output);
    // The input is given up after a failure to make the output: released, or
    // only forgotten when it belongs to the caller.
    void dropInput();
    // Rows [first, end) of a window w samples wide whose output sample (0, 0)
    // stands for input (top, left), filtered into `out`; neighbours outside
    // the image are taken from its edge.
    void filterWindow(std::uint16_t** const* out, std::uint32_t left, std::uint32_t top, std::uint32_t w,
                      std::uint32_t first, std::uint32_t end) const;
    // The filtered w x h window as a kind-7 image that replaces the input,
    // made a wave of rows at a time from the input rows it no longer reads
    // (RecycledRows) unless the input is kept.  Out of memory: the input is
    // given up.
    Result filterToOutput(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h);
    // A kind-7 image of the made rows replaces the input.
    Result adoptMade(RecycledRows& made, std::uint32_t w, std::uint32_t h);
    // dropInput, answering `code`.
    Result giveUp(Result code);
    // Two source lines and the weight of the second.
    struct Tap {
        std::uint32_t i0, i1;
        double frac;
    };
    // The taps of position p (not negative) among n lines, beyond the last
    // line the last one.
    static Tap tapAt(double p, std::uint32_t n);
    // Bilinear resize of the current image into OW x OH rows that `made`
    // makes a wave at a time, with the row taps given for every output row
    // (unread[i]: the lowest input row rows i and below read) and the columns
    // at phase + j / sx.  kNoMemory when its work memory cannot be had.
    Result resample(RecycledRows& made, std::uint32_t OW, std::uint32_t OH, const Tap* rows,
                    const std::uint32_t* unread, double phase, double sx) const;
    // Resamples into a kind-7 OW x OH image that replaces the input, made
    // from the input rows it no longer reads where they hold an output row;
    // out of memory: the input is given up, as when no output can be made.
    Result resampleInto(std::uint32_t OW, std::uint32_t OH, const Tap* rows, double phase, double sx);
    // The resize phase numerator / denominator (the denominator is not 0).
    double phase() const;

    const DevelopSize* record_ = nullptr;
    std::uint8_t keepInput_ = 0;
};

class BandCropResizeStage : public CropResizeStage {
public:
    BandCropResizeStage() = default;
    void setRowShift(std::uint32_t s) { rowShift_ = s; }
    void setRowOffset(std::uint32_t t) { rowOffset_ = t; }
    void setVerticalScale(const double* v) { verticalScale_ = v ? *v : 0.0; }

    Result filterCrop() override;
    Result plainCrop() override;
    Result resize() override;

private:
    // Rows the band keeps; 0 when none can be kept.
    std::uint32_t rowsKept() const;
    std::uint32_t rowsAvailable(std::uint32_t kept) const;
    // False when the rows kept depend on a phase whose denominator is 0.
    bool phaseUsable() const;

    std::uint32_t rowShift_ = 0;   // s: input rows the band starts below its crop
    std::uint32_t rowOffset_ = 0;  // t: output rows above the band
    double verticalScale_ = 0.0;   // V: output height / crop height of the picture
};

}  // namespace rawdev
