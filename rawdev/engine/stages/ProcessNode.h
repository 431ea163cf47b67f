// The node every processing step derives from, and the two stage bases.
//
// Calling protocol of every caller of a stage: construct; setImage; setup with
// the stage's parameter block; optionally setProgress; run; when status()
// answers -1, adopt image(); delete the stage.  A node never owns its image
// implicitly: whoever holds the pointer when a development ends frees it.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"
#include "Result.h"

namespace rawdev {

class ProgressMeter;

class ProcessNode {
public:
    ProcessNode() = default;
    virtual ~ProcessNode() = default;

    ProcessNode(const ProcessNode&) = delete;
    ProcessNode& operator=(const ProcessNode&) = delete;

    virtual Result setup(const void* parameters) { return kOk; }
    virtual Result run() { return kFailure; }
    virtual void reset() {}
    virtual Result status() const { return status_; }

    // Stores the pointer (never frees the previous image) and takes its size.
    void setImage(ImageBuffer* image);
    ImageBuffer* image() const { return image_; }
    // Answers the image and forgets it; the size stays.
    ImageBuffer* takeImage();
    // Frees the image held, clears the size and marks the node as having
    // released its input (status -1).
    void releaseImage();

    void setProgress(ProgressMeter* meter) { progress_ = meter; }
    ProgressMeter* progress() const { return progress_; }
    void setPassMode(std::uint8_t mode) { passMode_ = mode; }
    std::uint8_t passMode() const { return passMode_; }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // 0 without a meter; the meter's step otherwise: its answer, a client
    // cancel (0xFFFF) as kCancelled.  A non-zero answer ends the stage's run.
    // The exports' and drivers' own steps stop on 0xFFFF alone
    // (topLevelStep).
    Result progressStep();

protected:
    ImageBuffer* image_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    ProgressMeter* progress_ = nullptr;
    std::int8_t status_ = 0;
    std::uint8_t passMode_ = 1;
};

// Base of the stages that work on a one-plane 16-bit mosaic.
class MosaicStage : public ProcessNode {
protected:
    // kBadArgument unless a kind-1 image of non-zero size is held; kFailure
    // without rows.
    Result acquireInput();
    std::uint16_t** rows_ = nullptr;
};

// Base of the stages that work on a three-plane image (kind 6 or 7).
class ColourStage : public ProcessNode {
protected:
    // kBadArgument unless a kind-6 or kind-7 image of non-zero size is held;
    // kFailure without rows.
    Result acquireInput();
    std::uint16_t*** planes_ = nullptr;
};

}  // namespace rawdev
