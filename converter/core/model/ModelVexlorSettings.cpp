// The settings-file commands: the open and save dialogs of ".UCP" files, the
// request to load one, and the load itself, which the queue worker runs at a
// safe point.  With a library open the file's settings go into the worker's
// snapshot and the panels; with none open the file is imported into the
// stored settings of its camera's library, which the next file of that
// camera starts with.
//
// Library calls are made under the library call lock, inside the development
// worker's mutex where the binding's settings change.  Messages are shown on
// the user-interface thread after both are released: a message box lets the
// window paint, and painting takes the worker's mutex.
#include <windows.h>
#include <commdlg.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "ConverterAlerts.h"
#include "Edition.h"
#include "LibraryCallLock.h"
#include "Edition.h"
#include "ModelVexlor.h"
#include "Parameter.h"
#include "PartVexlorDynamicRange.h"
#include "PartVexlorPreview.h"
#include "PartVexlorTemp.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "RawDevelopContext.h"
#include "SettingsRecord.h"
#include "TextLabel.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"

namespace converter {

namespace {

// The program string of the dialogs' filter text: "Setting file (*.UCP) ".
constexpr int kSettingsFilterText = 1491;
constexpr char kSettingsPattern[] = "*.UCP";
constexpr char kSettingsExtension[] = "UCP";
// The library that reads a settings file while no library is open; any
// camera's file reads through it.
constexpr char kImportLibrary[] = "RD0ADDA5.dll";
// The colour space the import library is opened for.
constexpr int kImportColourSpace = 3;
// The library's answers that have messages of their own.
constexpr std::int16_t kOtherCameraFile = -10;  // kBadOutputSpec: the file is another camera's
constexpr std::int16_t kDamagedFile = -8;       // kBadArgument: the library finds the file damaged

BOOL systemFileDialog(OPENFILENAMEA* dialog, bool save) {
    return save ? GetSaveFileNameA(dialog) : GetOpenFileNameA(dialog);
}

std::atomic<ModelVexlor::FileDialogCall> g_fileDialog{systemFileDialog};

// The settings-file dialog owned by `owner`: true with the chosen path.
bool chooseSettingsFile(HWND owner, bool save, std::string& path) {
    // The filter text and the pattern, each ended by a zero, the list by a
    // second zero (the buffer is zeroed).
    char filter[toolkit::TextLabel::kStringBuffer + sizeof kSettingsPattern + 1] = {};
    toolkit::TextLabel::loadStringInto(kSettingsFilterText, filter, toolkit::TextLabel::kStringBuffer);
    std::memcpy(filter + std::strlen(filter) + 1, kSettingsPattern, sizeof kSettingsPattern);
    char file[MAX_PATH + 1] = {};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = kSettingsExtension;
    dialog.Flags = OFN_HIDEREADONLY;
    if (!g_fileDialog.load()(&dialog, save)) return false;
    path = file;
    return !path.empty();
}


HANDLE queueStopEvent(const ModelVexlor& model) {
    QueueWorker* queue = model.queueWorker();
    return queue ? queue->stopEvent() : nullptr;
}

// Message `id` from the user-interface thread; answers it.
std::int16_t showOnUi(ModelVexlor& model, std::int16_t id) {
    UiThreadCalls::call([&model, id] { model.showMessage(id); }, queueStopEvent(model));
    return id;
}

// The value of the leading decimal digits of a field (0 when there are none).
unsigned long decimalValue(const char* text, std::size_t n) {
    unsigned long v = 0;
    for (std::size_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

// The library of the record's camera: "RD%06x.DLL" of the digits after the
// identifier's two letters, as a raw file's header names it.
std::string cameraLibraryName(const SettingsRecord& record) {
    char name[16];
    std::snprintf(name, sizeof name, "RD%06lx.DLL", decimalValue(record.cameraId + 2, sizeof record.cameraId - 2));
    return name;
}

// The output-format choice of a colour-space text: the index (3, 2, 1 tried
// in that order) whose text it is in any case, less 1; 0 when none is.
std::int32_t modeOfText(const std::string& text) {
    for (int index = 3; index >= 1; --index)
        if (lstrcmpiA(RawDevelopContext::colourSpaceText(index), text.c_str()) == 0) return index - 1;
    return 0;
}

// Puts the record into the stored settings of its camera's library, which
// becomes the current library of the settings: 0, or the message id.
std::int16_t storeImported(const SettingsRecord& record) {
    Parameter* parameter = currentParameter();
    if (!parameter) return static_cast<std::int16_t>(kMsgCannotReadSetting);
    const std::string library = cameraLibraryName(record);
    try {
        ParameterEntry* entry = parameter->findEntryByName(library.c_str());
        if (!entry) {
            entry = parameter->addEntry(library.c_str());
            parameter->readEntry(library.c_str());
            // The stored format belongs to the stored colour space, as when
            // the library is prepared: only another space resets it.
            entry->savedMode = modeOfText(entry->outSpace);
        }
        parameter->setCurrentLibrary(library.c_str());
        entry->blockSize = static_cast<std::int32_t>(sizeof record);
        entry->allocateBlock();
        std::memcpy(entry->block.get(), &record, sizeof record);
        entry->outSpace.assign(record.openingText, strnlen(record.openingText, sizeof record.openingText));
        entry->mode = modeOfText(entry->outSpace);
    } catch (int) {
        return static_cast<std::int16_t>(kMsgCannotReadSetting);
    }
    return 0;
}

// Reads the file through the import library and stores it: 0, or the
// message id.  The library is closed and unloaded on every path, so that no
// half-made import is left behind.  Under the worker's mutex and the call lock.
std::int16_t importLocked(RawDevelopContext& binding, const std::string& path) {
    // A library that a failed preparation left loaded would answer in place
    // of the import library.
    binding.unloadLibrary();
    std::int16_t message = static_cast<std::int16_t>(kMsgCannotReadSetting);
    if (binding.setLibraryName(kImportLibrary) == 0 && binding.selectColourSpace(kImportColourSpace) == 0) {
        SettingsRecord record;
        std::memset(&record, 0, sizeof record);
        if (binding.readSettingsFile(path.c_str(), &record) == 0) message = storeImported(record);
    }
    binding.closeLibrary();
    binding.unloadLibrary();
    return message;
}

// Saves the binding's settings into `path` once no worker is inside the
// library: the library's answer.  A worker's call (a preview's development,
// a check of a queued file) is no reason to refuse; the save follows it, and
// goes next: the claim keeps a worker that would take the lock again at
// once waiting until the save is done.  This thread never blocks on that
// call: it holds nothing while it waits for a preview under way and for the
// lock's release, and runs the workers' calls meanwhile, which the holder
// may be waiting for, and paints the windows; it takes no input, so no
// second command starts.  An exit that runs inside these waits (the
// session's end, a close sent from outside or dispatched by a message box)
// ends the claim, as it waits for the workers; the save then follows them.
std::int16_t saveWhenLibraryFree(RawDevelopContext& binding, const std::string& path) {
    ThreadPreview* worker = ThreadPreview::instance();
    const HANDLE released = LibraryCallLock::releasedEvent();
    LibraryCallLock::Claim first;
    for (;;) {
        // The record is made from the settings the preview shows: a preview
        // under way ends first, its development let through the claim.
        if (worker) {
            first.letPass(worker->threadId());
            worker->waitPreviewDonePainting();
            first.letPass(0);
        }
        {
            WorkerHold hold(worker);
            LibraryCallLock::Tried calls;
            if (calls.taken()) return binding.saveSettingsFile(path.c_str());
        }
        if (!released || UiThreadCalls::waitPainting(released, INFINITE) != WAIT_OBJECT_0) return -1;
    }
}

}  // namespace

ModelVexlor::FileDialogCall ModelVexlor::setFileDialogCall(FileDialogCall call) {
    return g_fileDialog.exchange(call ? call : systemFileDialog);
}

std::string ModelVexlor::settingsPath() const {
    settingsPathGuard_.enter();
    std::string path = settingsPath_;
    settingsPathGuard_.leave();
    return path;
}

void ModelVexlor::chooseSettingsFileToLoad() {
    std::string path;
    if (chooseSettingsFile(mainWindow(), false, path)) requestSettingsLoad(path.c_str());
}

void ModelVexlor::chooseSettingsFileToSave() {
    std::string path;
    if (!chooseSettingsFile(mainWindow(), true, path)) return;
    // Cancel throws 1: the command ends and the file keeps its bytes.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) showMessage(kMsgSettingFileExists, 1);
    RawDevelopContext* binding = RawDevelopContext::instance();
    const std::int16_t result = binding ? saveWhenLibraryFree(*binding, path) : -1;
    if (result != 0) showMessage(kMsgCannotSaveSetting);
}

void ModelVexlor::requestSettingsLoad(const char* path) {
    settingsPathGuard_.enter();
    settingsPath_ = path ? path : "";
    settingsPathGuard_.leave();
    settingsLoadRequested_.store(1);
    // The abort stops a preview under way.  A conversion run is left to
    // finish: the worker serves the load when the run is over.
    ThreadPreview* worker = ThreadPreview::instance();
    const bool converting = (queueFlags() & queue_flag::kRunning) || (worker && worker->isConverting());
    if (RawDevelopContext* binding = RawDevelopContext::instance())
        if (!converting) binding->setAbort(true);
    setQueueFlags(queue_flag::kSettingsLoad, 0);
}

void ModelVexlor::syncPanelsFromSnapshot(DevelopParams* snapshot) {
    if (!edition().settingsPanels) return;
    if (PartVexlorTone* tone = tonePart()) tone->syncFromSnapshot(snapshot);
    if (PartVexlorWhite* white = whitePart()) white->syncFromSnapshot(snapshot);
    if (PartVexlorTemp* temperature = temperaturePart()) temperature->syncFromSnapshot(snapshot);
    if (PartVexlorDynamicRange* dynamicRange = dynamicRangePart()) dynamicRange->syncFromSnapshot(snapshot);
}

std::int16_t ModelVexlor::loadSettingsFile() {
    if (const auto road = edition().loadSettingsFile) return road(*this);
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!binding) return 0;
    ThreadPreview* worker = ThreadPreview::instance();
    const std::string path = settingsPath();
    // The abort of the request has done its work once no preview runs.
    if (worker) worker->waitPreviewDone();
    binding->setInterrupt(false);

    if (!RawDevelopContext::libraryOpen()) {
        std::int16_t message;
        {
            WorkerHold hold(worker);
            LibraryCallLock::Held calls;
            message = importLocked(*binding, path);
        }
        if (message != 0) return showOnUi(*this, message);
        setSettingsFileLoaded(true);
        return 0;
    }
    // A library is open: only a request loads into it.
    if (!settingsLoadRequested()) return 0;

    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    if (!snapshot) return showOnUi(*this, static_cast<std::int16_t>(kMsgCannotReadSetting));
    std::int16_t result;
    {
        WorkerHold hold(worker);
        LibraryCallLock::Held calls;
        result = binding->loadSettingsFile(path.c_str(), snapshot, true);
    }
    if (result != 0) {
        const int message = result == kOtherCameraFile ? kMsgSettingFileOtherCamera
                            : result == kDamagedFile   ? kMsgSettingFileCorrupted
                                                       : kMsgCannotReadSetting;
        return showOnUi(*this, static_cast<std::int16_t>(message));
    }

    if (Parameter* parameter = currentParameter()) parameter->setCurrentLibrary(RawDevelopContext::libraryName());
    UiThreadCalls::call(
        [this, worker, snapshot] {
            PartVexlorPreview* pane = previewPart();
            if (pane && pane->tool() == PartVexlorPreview::kToolGrayPicker) pane->setTool(PartVexlorPreview::kToolNone);
            updateFormatList(0, snapshot, false);
            {
                WorkerHold hold(worker);
                syncPanelsFromSnapshot(snapshot);
                updateControls(1);
                snapshot->reapplySettings = 1;
            }
            if (pane) pane->requestUpdate(snapshot, false);
        },
        queueStopEvent(*this));
    settingsLoadRequested_.store(0);
    return 0;
}

}  // namespace converter
