/*
 * The queue worker's step for a newly current entry: resetting the binding's current block to
 * camera settings while holding the development worker, then setting the output folder and the
 * status line.
 */
#include "LightWorkers.h"

#include "core/binding/RawDevelopContext.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/ThreadPreview.h"

namespace light {

int entryMadeCurrent(converter::ModelVexlor& model, toolkit::Medium* entry, bool resetDue) {
    converter::RawDevelopContext* binding = converter::RawDevelopContext::instance();
    // Without a binding the reset is skipped, but the folder and the status are still set.
    if (resetDue && binding) {
        // The current block is shared with the development worker.
        converter::WorkerHold hold(converter::ThreadPreview::instance());
        binding->resetToCameraSettings();
    }
    model.setOutputFolderFromEntry(entry);
    model.setStatusText(model.anyEntryIn(converter::entry_state::kCurrent) ? converter::kStatusReady
                                                                         : converter::kStatusQueueFinished);
    return 0;
}

}  // namespace light
