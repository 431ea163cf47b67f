/*
 * Keeps the stage timing hook in an atomic, so setting it races no reading thread.
 */
#include "StageTiming.h"

#include <atomic>

namespace rawdev {

namespace {
std::atomic<StageTimingHook> g_hook{nullptr};
}  // namespace

void setStageTimingHook(StageTimingHook hook) { g_hook.store(hook); }
StageTimingHook stageTimingHook() { return g_hook.load(std::memory_order_relaxed); }

}  // namespace rawdev
