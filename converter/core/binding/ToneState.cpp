// The user tone curve's control points and its one-step undo copy.
#include <algorithm>
#include <new>
#include <utility>

#include "RawDevelopContext.h"

namespace converter {

void RawDevelopContext::addCurvePoint(std::int32_t x, std::int32_t y) { curvePoints_.push_back({x, y}); }

bool RawDevelopContext::curvePointAt(unsigned i, CurvePoint* out) const {
    if (i >= curvePoints_.size()) return false;
    if (out) *out = curvePoints_[i];
    return true;
}

void RawDevelopContext::clearCurvePoints() {
    saveToneState();
    curvePoints_.clear();
    settingsInitialised_ = false;
}

void RawDevelopContext::saveToneState(const DevelopParams* block) {
    const DevelopParams& b = block ? *block : current_;
    ToneUndo& u = toneUndo_;
    try {
        u.tables = userCurves_;
        u.points = curvePoints_;
    } catch (const std::bad_alloc&) {
        throw -1;
    }
    u.toneMode = b.toneMode;
    u.toneCurveIndex = b.toneCurveIndex;
    u.rememberedCurve = keptToneCurve_;
    toneUndoKept_ = true;
}

void RawDevelopContext::swapToneState(DevelopParams* block) {
    // Nothing kept since the last reset: there is nothing to go back to.
    if (!toneUndoKept_) return;
    DevelopParams& b = block ? *block : current_;
    ToneUndo& u = toneUndo_;
    std::swap(u.toneMode, b.toneMode);
    std::swap(u.toneCurveIndex, b.toneCurveIndex);
    std::swap(u.rememberedCurve, keptToneCurve_);
    // In place: the tone editor keeps the address of the user-curve table.
    if (u.tables.size() == userCurves_.size())
        std::swap_ranges(u.tables.begin(), u.tables.end(), userCurves_.begin());
    u.points.swap(curvePoints_);
}

}  // namespace converter
