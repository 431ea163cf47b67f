#include "SharpenStage.h"

#include <cstring>
#include <vector>

#include "RowPieces.h"
#include "RowSteps.h"
#include "SharpenRows.h"

// The stage: its run, and the one pass that measures, cores and enhances
// row by row.  The steps are in the files named after them.

namespace rawdev {

using namespace sharpen;

SharpenStage::~SharpenStage() { freePlanes(); }

void SharpenStage::freePlanes() {
    delete level_;
    level_ = nullptr;
    delete detail_;
    detail_ = nullptr;
}

Result SharpenStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    const auto* params = static_cast<const SharpenParams*>(parameters);
    if (!params->entry || !params->gains || params->gains[0] == 0) return kFailure;
    const double g0 = params->gains[0];
    k_[0] = 64;
    for (int i = 1; i < 5; ++i) {
        const double k = 64.0 * params->gains[i] / g0 + 0.5;
        k_[i] = k >= double(kI32Max) ? std::int32_t(kI32Max) : static_cast<std::int32_t>(k);
    }
    entry_ = params->entry;
    return kOk;
}

Result SharpenStage::run() {
    if (!entry_) return kBadArgument;
    Result r = acquireInput();
    if (r != kOk) return r;
    // Divisors of the parameter block are checked before anything changes.
    const SharpenEntry& e = *entry_;
    if (e.weightA + e.weightB == 0 || e.levelGainDivisor == 0 || e.globalDivisor == 0 ||
        e.globalSecondDivisor() == 0)
        return kFailure;

    // The steps measure, core and enhance go in one pass without the detail
    // plane; in impulse mode 3 that pass reads the luma from the level plane
    // instead of a copy of it in plane 0, which is made only when the run
    // stops before the pass.
    const bool copyDeferred = e.impulseMode == 3;
    r = filterImpulses(!copyDeferred);
    bool copied = !copyDeferred || r != kOk;  // stopped at or before its own step: nothing to copy
    if (r == kOk) r = progressStep();
    if (r == kOk) {
        // The measure's step is due when half the pass's rows are done, the
        // last step once the pass is over.
        RowSteps steps(height_, 2, [this] { return progressStep(); });
        r = sharpenLuma(copyDeferred, steps);
        copied = true;
        if (r == kOk) r = steps.reportThrough(2);
    }
    if (!copied) copyLevelToLuma();
    freePlanes();
    return r;
}

// Measuring, coring and enhancing in one pass, row by row, without the
// detail plane; the luma before comes from the level plane (impulse mode 3
// before its copy) or from plane 0.
Result SharpenStage::sharpenLuma(bool fromLevel, RowSteps& steps) {
    CoreEnhance ce;
    const Result r = prepareCoreEnhance(true, true, ce);
    if (r != kOk) {
        if (fromLevel) copyLevelToLuma();
        return r;
    }
    const DetailRows rows(*entry_, level_->rowTable(), width_, height_);
    const std::uint16_t* const* level = level_->rowTable();
    std::uint16_t** luma = planes_[0];
    const std::uint16_t* const* from = fromLevel ? level : luma;
    const std::uint32_t w = width_;
    const Result pass = parallelPieces(
        0, height_, 16, [&] { return RowVector<std::int32_t>(w); },
        [&](RowVector<std::int32_t>& detail, std::uint32_t i0, std::uint32_t i1) {
            if (steps.stopped()) {
                // Plane 0 holds the filtered luma where the pass stops.
                if (fromLevel)
                    for (std::uint32_t i = i0; i < i1; ++i) std::memcpy(luma[i], level[i], std::size_t(w) * 2);
                return;
            }
            for (std::uint32_t i = i0; i < i1; ++i) {
                rows.row(i, detail.data());
                ce.apply(detail.data(), level[i], from[i], luma[i], w);
            }
            steps.done(i1 - i0);
        });
    return pass != kOk ? pass : steps.result();
}

}  // namespace rawdev
