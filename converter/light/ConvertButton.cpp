#include "ConvertButton.h"

#include <windows.h>

#include <atomic>

#include "Buttons.h"
#include "ViewVexlorRoot.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/QueueWorker.h"
#include "core/workers/ThreadPreview.h"
#include "core/workers/UiThreadCalls.h"

namespace light {

namespace {

using converter::ModelVexlor;

// The running requests of a conversion: convert the current entry, convert
// all.
constexpr unsigned kConversionRequested = converter::queue_flag::kConvertCurrent | converter::queue_flag::kConvertAll;

void toggleHere(ModelVexlor& model) {
    const unsigned flags = model.queueFlags();
    converter::ThreadPreview* worker = converter::ThreadPreview::instance();
    const bool busy = (flags & converter::queue_flag::kRunning) || (worker && worker->isConverting());
    const HWND window = model.mainWindow();
    const bool ready = window && IsWindowVisible(window) && model.anyEntryIn(converter::entry_state::kCurrent);
    ViewVexlorRoot* root = ViewVexlorRoot::of(&model);
    toolkit::PushButton* button = root ? root->convertButton() : nullptr;
    if (!button) return;
    if (busy && ready) {
        if (flags & kConversionRequested) {
            button->setCaption(kCancelCaption);
            button->setEnabled(1, 1);
        }
        return;
    }
    button->setCaption(kConvertAllCommand);
    button->setEnabled(ready && !busy ? 1 : 0, 1);
}

}  // namespace

void toggleConvertButton(ModelVexlor& model) {
    // A program on its way out has no button to turn, and its workers must
    // not reach for a window the user-interface thread may be waiting with.
    if (model.isClosing()) return;
    if (converter::UiThreadCalls::isUiThread()) {
        toggleHere(model);
        return;
    }
    // One refresh waiting is enough: it reads the state as it is when it
    // runs.  The model may be gone by then, so it is asked for again.
    static std::atomic<bool> pending{false};
    if (pending.exchange(true)) return;
    try {
        converter::UiThreadCalls::post([] {
            pending.store(false);
            if (ModelVexlor* current = ModelVexlor::current()) toggleHere(*current);
        });
    } catch (int) {
        pending.store(false);  // not queued: the next change refreshes
    }
}

void refreshConvertButton(ModelVexlor& model, int) { toggleConvertButton(model); }

void performCommand(ModelVexlor& model, int id) {
    // convertAll stops a run under way (the interrupt flag) and otherwise
    // clears the status line and asks for every entry under the development
    // worker's lock.
    if (id == kConvertAllCommand) model.convertAll();
}

}  // namespace light
