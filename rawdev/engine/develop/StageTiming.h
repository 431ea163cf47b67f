// Timing of the development's stages, for the benchmark: a hook that the
// developing thread calls when a stage begins and when it ends, with the image
// the stage starts from and the one it leaves (null when it failed).  No hook
// is set in a library build; then a timer costs one test per stage.
#pragma once

#include "ImageBuffer.h"

namespace rawdev {

using StageTimingHook = void (*)(const char* stage, bool begin, const ImageBuffer* image);

void setStageTimingHook(StageTimingHook hook);
StageTimingHook stageTimingHook();

class StageTimer {
public:
    StageTimer(const char* stage, const ImageBuffer* input) : stage_(stage) {
        if (StageTimingHook h = stageTimingHook()) h(stage_, true, input);
    }
    // The stage ended with `output`.
    void done(const ImageBuffer* output) {
        if (!stage_) return;
        if (StageTimingHook h = stageTimingHook()) h(stage_, false, output);
        stage_ = nullptr;
    }
    ~StageTimer() { done(nullptr); }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    const char* stage_;
};

}  // namespace rawdev
