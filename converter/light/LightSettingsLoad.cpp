// The light edition's answer to a settings file's load request (a ".ucp"
// dropped on the window), run by the queue worker.  The light binding reads
// no settings files, so nothing is loaded: with a session open the request
// is served like a load that changed nothing; without one it is dropped, no
// library being bound for a file that would not be read.
#include "LightBinding.h"
#include "core/binding/LibraryCallLock.h"
#include "core/binding/RawDevelopContext.h"
#include "core/model/ModelVexlor.h"
#include "core/settings/Parameter.h"
#include "core/workers/ThreadPreview.h"
#include "core/workers/UiThreadCalls.h"

namespace light {

namespace {

using converter::ThreadPreview;
using converter::WorkerHold;

// The controls refreshed on the user-interface thread (the light window's
// single button): with `snapshot`, the format list first.
void refreshControls(converter::ModelVexlor& model, converter::DevelopParams* snapshot) {
    converter::QueueWorker* queue = model.queueWorker();
    converter::UiThreadCalls::call(
        [&model, snapshot] {
            if (snapshot) model.updateFormatList(0, snapshot, false);
            model.updateControls(1);
        },
        queue ? queue->stopEvent() : nullptr);
}

}  // namespace

std::int16_t loadSettingsFile(converter::ModelVexlor& model) {
    using converter::RawDevelopContext;
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!binding || !RawDevelopContext::libraryOpen()) {
        model.clearSettingsLoadRequest();
        refreshControls(model, nullptr);
        return 0;
    }
    if (!model.settingsLoadRequested()) return 0;

    ThreadPreview* worker = ThreadPreview::instance();
    // The request's abort has done its work once no preview runs.
    if (worker) worker->waitPreviewDone();
    binding->setInterrupt(false);
    converter::DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    const std::string path = model.settingsPath();
    {
        WorkerHold hold(worker);
        converter::LibraryCallLock::Held calls;
        binding->loadSettingsFile(path.c_str(), snapshot, true);  // loads nothing
    }
    if (converter::Parameter* parameter = converter::currentParameter())
        parameter->setCurrentLibrary(RawDevelopContext::libraryName());
    refreshControls(model, snapshot);
    if (snapshot) {
        WorkerHold hold(worker);
        snapshot->reapplySettings = 1;
    }
    model.clearSettingsLoadRequest();
    return 0;
}

}  // namespace light
