/*
 * Toggles monitor-profile colour matching in the library's settings entry, or in state_ when there
 * is no entry, then sets the system-menu tick and flags the preview snapshot for a rebuild.
 */
#include "MonitorProfileCommand.h"

#include <windows.h>

#include "ModelVexlor.h"
#include "Parameter.h"
#include "PartVexlorPreview.h"
#include "RawDevelopContext.h"
#include "ThreadPreview.h"

namespace converter {

int MonitorProfileCommand::action(framework::Object*) {
    Parameter* parameter = currentParameter();
    ParameterEntry* entry = parameter ? parameter->findEntryByName(RawDevelopContext::libraryName()) : nullptr;
    // Inverts the entry's flag when there is an entry, otherwise state_: for example, enableIcm 1
    // gives false.
    const bool now = !(entry ? entry->enableIcm != 0 : state_);
    state_ = now;
    if (entry) entry->enableIcm = now ? 1 : 0;

    ModelVexlor* model = ModelVexlor::current();
    if (HWND window = model ? model->mainWindow() : nullptr)
        if (HMENU system = GetSystemMenu(window, FALSE))
            CheckMenuItem(system, kId, MF_BYCOMMAND | (now ? MF_CHECKED : MF_UNCHECKED));

    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    if (!snapshot) return 1;
    snapshot->displayColourManaged = now ? 1 : 0;
    snapshot->rebuildImages = 1;
    // An update is requested now only for a displayed image or a running preview.
    if (snapshot->displayImage || worker->isPreviewing())
        if (PartVexlorPreview* part = model ? model->previewPart() : nullptr) part->requestUpdate(snapshot, false);
    return 1;
}

}  // namespace converter
