// Shrinks the development mosaic by an integer step c in both directions,
// keeping its colour structure: every output sample is a weighted sum of
// same-colour input samples around the position it stands for, with one of
// five low-pass kernels (kernel 0 is plain point sampling).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProcessNode.h"

namespace rawdev {

// Reduce parameter block (stage 0).
struct ReduceParams {
    std::uint8_t kernel;         // 0-4
    std::uint16_t step;          // reduction step c
    std::uint32_t outputWidth;   // must equal input width / c
    std::uint32_t outputHeight;  // must equal input height / c
};

static_assert(offsetof(ReduceParams, step) == 2, "reduce block layout");
static_assert(offsetof(ReduceParams, outputWidth) == 4, "reduce block layout");
static_assert(offsetof(ReduceParams, outputHeight) == 8, "reduce block layout");
static_assert(sizeof(ReduceParams) == 12, "reduce block layout");

constexpr unsigned kReduceKernels = 5;
constexpr unsigned kReduceClasses = 25;

// Weights by kernel and distance class; each kernel sums to 16384 over its 145
// points.  Both passes use the same values.
extern const std::int32_t kReduceWeights[kReduceKernels][kReduceClasses];

class ReduceStage : public MosaicStage {
public:
    ReduceStage() = default;

    // Copies the block (null: kFailure).
    Result setup(const void* parameters) override;
    // A new mosaic of the output size replaces the input.  kFailure when the
    // input check fails or the step is 0; kBadArgument when the output size is
    // not input / c or the kernel is above 4; the create code when the output
    // cannot be made (the input then stays with the stage).
    Result run() override;
    Result status() const override { return -1; }

private:
    ReduceParams params_{};
};

}  // namespace rawdev
