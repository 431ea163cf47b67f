// The light edition's answer to a settings file's load request (a ".ucp"
// dropped on the window), run by the queue worker.  The light binding reads
// no settings files, so nothing is loaded: with a session open the request
// is served like a load that changed nothing; without one, the library that
// reads every camera's settings is bound and opened for sRGB, as the full
// converter does before it imports a file.
#include "LightBinding.h"
#include "core/binding/LibraryCallLock.h"
#include "core/binding/RawDevelopContext.h"
#include "core/common/ConverterAlerts.h"
#include "core/model/ModelVexlor.h"
#include "core/model/PreparationMessages.h"
#include "core/settings/Parameter.h"
#include "core/workers/ThreadPreview.h"
#include "core/workers/UiThreadCalls.h"

namespace light {

namespace {

using converter::RawDevelopContext;
using converter::ThreadPreview;
using converter::WorkerHold;

// The library a settings request without a session binds.
constexpr char kSettingsLibrary[] = "RD0ADDA5.DLL";

// The controls refreshed on the user-interface thread (the light window's
// single button), the format list first.
void refreshControls(converter::ModelVexlor& model, converter::DevelopParams* snapshot) {
    converter::QueueWorker* queue = model.queueWorker();
    converter::UiThreadCalls::call(
        [&model, snapshot] {
            if (snapshot) model.updateFormatList(0, snapshot, false);
            model.updateControls(1);
        },
        queue ? queue->stopEvent() : nullptr);
}

// No session: the settings library bound and opened for sRGB, under the
// worker's mutex.  A failure says so (1520) and leaves no library behind: a
// module held with exports missing would pass the next bind as bound.
std::int16_t openSettingsLibrary(converter::ModelVexlor& model, RawDevelopContext& binding,
                                 ThreadPreview* worker) {
    bool opened = false;
    {
        WorkerHold hold(worker);
        converter::LibraryCallLock::Held calls;
        // Another library left loaded without a session (a failed
        // preparation) would answer in its place.
        binding.unloadLibrary();
        if (binding.setLibraryName(kSettingsLibrary) == 0) {
            opened = binding.selectColourSpace(kSrgbSpace) == 0;
            if (!opened) binding.endSession();
        }
        if (!opened) binding.unloadLibrary();
    }
    if (!opened) return converter::modelMessage(&model, converter::kMsgCannotReadSetting);
    model.setSettingsFileLoaded(true);
    return 0;
}

}  // namespace

std::int16_t loadSettingsFile(converter::ModelVexlor& model) {
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!binding) return 0;
    const bool open = RawDevelopContext::libraryOpen();
    if (open && !model.settingsLoadRequested()) return 0;

    ThreadPreview* worker = ThreadPreview::instance();
    // The request's abort has done its work once no preview runs.
    if (worker) worker->waitPreviewDone();
    binding->setInterrupt(false);
    if (!open) return openSettingsLibrary(model, *binding, worker);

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
