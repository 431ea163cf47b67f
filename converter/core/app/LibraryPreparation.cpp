// Preparing the development library for a raw file, on the queue worker:
// select and bind it, check its interface, find its colour spaces, settle
// the output colour space (with the output-format dialog when the library
// offers a choice), open it and load its parameters, and drop the queued
// files it cannot take.  Library calls are made under the library call lock;
// dialogs and messages run on the user-interface thread while this thread
// waits, never under the lock.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "ApplicationVexlor.h"
#include "ConverterAlerts.h"
#include "DisplayColour.h"
#include "Edition.h"
#include "Failure.h"
#include "FormatDialog.h"
#include "LibraryCallLock.h"
#include "ModelVexlor.h"
#include "Parameter.h"
#include "PreparationMessages.h"
#include "PartVexlorHist.h"
#include "RawDevelopContext.h"
#include "SettingsRecord.h"
#include "UiThreadCalls.h"
#include "ViewVexlorFolder.h"
#include "WinFile.h"
#include "WinMenu.h"

namespace converter {

namespace {

// The system-menu item of the monitor profile.
constexpr int kMonitorProfileItem = 701;
// Bytes of one parameter-file entry text.
constexpr std::size_t kParameterEntryBytes = 256;
// More entries than any parameter file holds: a larger count is no count.
constexpr std::int32_t kMaxParameterEntries = 1024;
constexpr unsigned kSpaceBit[4] = {0, 1, 2, 4};
// The library whose 8-bit TIFF is its default output for sRGB EX.
constexpr char kEightBitSrgbLibrary[] = "RD0aded2.DLL";

[[noreturn]] void failWith(std::int16_t code) { throw code; }

// Ticks the monitor-profile item of the main window's system menu.
void tickMonitorItem(ModelVexlor* model, bool ticked) {
    if (!model) return;
    onUiThread(model, [model, ticked] {
        HWND window = model->mainWindow();
        HMENU system = window ? GetSystemMenu(window, FALSE) : nullptr;
        if (!system) return;
        try {
            framework::Ref<framework::WinMenu> menu(framework::WinMenu::create(system));
            const int position = menu->positionOf(kMonitorProfileItem);
            if (position >= 0) menu->setChecked(ticked ? 1 : 0, position);
        } catch (int) {
            // A menu that cannot be wrapped keeps its tick.
        }
    });
}

// The colour spaces the parameter-file entries name (bit 0: space 1 ...).
unsigned spacesFromEntries(RawDevelopContext& ctx, ModelVexlor* model) {
    std::int32_t count = 0;
    std::int16_t result;
    {
        LibraryCallLock::Held calls;
        result = ctx.countParameterEntries(&count);
    }
    if (result == 0 && (count < 0 || count > kMaxParameterEntries)) result = -1;
    if (result != 0) failWith(modelMessage(model, result));
    std::vector<char> texts(static_cast<std::size_t>(count) * kParameterEntryBytes + 1, 0);
    {
        LibraryCallLock::Held calls;
        result = ctx.readParameterEntries(texts.data());
    }
    if (result != 0) failWith(modelMessage(model, result));
    unsigned spaces = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const char* text = texts.data() + static_cast<std::size_t>(i) * kParameterEntryBytes;
        const std::string entry(text, strnlen(text, kParameterEntryBytes));
        for (int space = 1; space <= 3; ++space)
            if (entry == RawDevelopContext::colourSpaceText(space)) spaces |= kSpaceBit[space];
    }
    return spaces;
}

// The colour spaces that open, each tried and ended in turn; the first that
// fails ends the preparation silently.
unsigned spacesByOpening(RawDevelopContext& ctx, ModelVexlor* model) {
    unsigned spaces = 0;
    for (int space = 1; space <= 3; ++space) {
        std::int16_t result;
        {
            LibraryCallLock::Held calls;
            result = ctx.selectColourSpace(space);
            if (result == 0) ctx.closeLibrary();
        }
        if (result != 0) failWith(modelMessage(model, 0));
        spaces |= kSpaceBit[space];
    }
    return spaces;
}

}  // namespace

std::int16_t ApplicationVexlor::prepareLibraryWithoutDialog(framework::File* rawFile) {
    const auto road = edition().prepareWithoutDialog;
    if (!road) failWith(-1);
    return road(*this, rawFile);
}

void ApplicationVexlor::storeLibraryParameters() {
    RawDevelopContext* ctx = RawDevelopContext::instance();
    Parameter* parameter = currentParameter();
    const char* library = RawDevelopContext::libraryName();
    if (!ctx || !parameter || !library) return;
    ParameterEntry* entry = parameter->findEntryByName(library);
    if (!entry) return;
    const std::size_t size = RawDevelopContext::settingsRecordSize();
    if (size != sizeof(SettingsRecord)) {
        // An edition without settings records keeps none.
        entry->freeBlock();
        entry->blockSize = 0;
        return;
    }
    // The record is made aside: only settings the open library makes replace
    // the stored ones.  With no library open (a settings file imported, a
    // preparation that failed after binding) the entry keeps its block,
    // which may be the only copy of an import.
    SettingsRecord record;
    if (ctx->makeSettingsRecord(&record) != 0) return;
    entry->blockSize = static_cast<std::int32_t>(size);
    entry->allocateBlock();
    std::memcpy(entry->block.get(), &record, size);
}

int ApplicationVexlor::prepareLibraryForFile(framework::File* rawFile) {
    RawDevelopContext* ctx = RawDevelopContext::instance();
    Parameter* parameter = currentParameter();
    ModelVexlor* model = model_.get();
    if (!ctx || !parameter || !rawFile) framework::fail(framework::kNoMemory);
    const std::string path = pathOf(rawFile) ? pathOf(rawFile) : "";
    const std::string fileName = rawFile->name() ? rawFile->name() : "";
    const auto unsupported = [&]() {
        alertOnUi(model, kMsgUnsupportedFile, fileName);
        failWith(static_cast<std::int16_t>(kMsgUnsupportedFile));
    };

    // 1-3: the previous library's settings are kept, the file's library bound.
    if (!(model && model->settingsFileLoaded()) && RawDevelopContext::libraryName() &&
        RawDevelopContext::isLibraryLoaded()) {
        parameter->setCurrentLibrary(RawDevelopContext::libraryName());
        storeLibraryParameters();
    }
    int selected, bound = 0, compared = 0;
    {
        LibraryCallLock::Held calls;
        ctx->unloadLibrary();
        selected = ctx->selectLibraryForFile(path.c_str());
        if (selected == 0) bound = ctx->bindLibrary();
        if (selected == 0 && bound == 0) {
            compared = ctx->compareLibraryForFile(path.c_str());
            if (compared != 0) ctx->unloadLibrary();
        }
    }
    if (selected != 0 || bound != 0 || compared != 0) unsupported();

    // 4: the interface must be of version 4 at least.
    bool oldInterface = false;
    {
        LibraryCallLock::Held calls;
        if (ctx->selectColourSpace(kSrgbEx) == 0 && ctx->interfaceVersion() < 4) oldInterface = true;
        ctx->closeLibrary();
    }
    if (oldInterface) unsupported();
    const std::string library = RawDevelopContext::libraryName() ? RawDevelopContext::libraryName() : "";

    // 5: settings of another camera's library become invalid.
    if (parameter->currentLibrary()[0] && lstrcmpiA(parameter->currentLibrary(), library.c_str()) != 0)
        alertOnUi(model, kMsgOtherCamera, "");

    // 6: the colour spaces the library supports.
    const unsigned spaces =
        ctx->hasEntryCount() && ctx->hasEntryList() ? spacesFromEntries(*ctx, model) : spacesByOpening(*ctx, model);

    // 7, 8: the library's settings entry, made from the registry when new.
    ParameterEntry* entry = parameter->findEntryByName(library.c_str());
    if (!entry) {
        entry = parameter->addEntry(library.c_str());
        parameter->readEntry(library.c_str());
        entry->mode = entry->outSpace == RawDevelopContext::colourSpaceText(kPelloraRgb) ? 1
                      : entry->outSpace == RawDevelopContext::colourSpaceText(kSrgbEx)  ? 2
                                                                                         : 0;
        entry->savedMode = entry->mode;
    }
    tickMonitorItem(model, entry->enableIcm != 0);

    // 9: the output colour space, asked for when the library offers a choice.
    if (!(spaces & kSpaceBit[kSrgbEx])) {
        ctx->clearLibraryName();
        failWith(-1);
    }
    if (spaces == kSpaceBit[kSrgbEx]) {
        setColourSpace(kSrgbEx);
        entry->mode = 2;
        setFormatChosen(true);
    } else {
        const char* resource = spaces == (kSpaceBit[kAdobeRgb] | kSpaceBit[kSrgbEx])     ? kFormatDialogAdobe
                               : spaces == (kSpaceBit[kPelloraRgb] | kSpaceBit[kSrgbEx]) ? kFormatDialogPellora
                                                                                         : kFormatDialogAll;
        framework::Ref<FormatDialogHandler> handler(
            framework::throwIfNull(new (std::nothrow) FormatDialogHandler(entry->mode, entry->enableIcm ? 1 : 0)));
        const int ended = runFormatDialog(resource, handler.get());
        if (ended != kFormatDialogNotMade) {
            if (ended != kQueueFileButton) {
                ctx->clearLibraryName();
                throw -1;
            }
            setColourSpace(handler->choice + 1);
            setUseMonitorProfile(handler->monitorFlag != 0);
            entry->mode = handler->choice;
            entry->enableIcm = useMonitorProfile() ? 1 : 0;
            tickMonitorItem(model, useMonitorProfile());
            setFormatChosen(true);
        }
    }

    // 10-14: the library opened for the colour space, its parameters loaded.
    entry->outSpace = RawDevelopContext::colourSpaceText(colourSpace());
    entry->outBits = 16;
    std::int16_t opened;
    {
        LibraryCallLock::Held calls;
        opened = ctx->selectColourSpace(colourSpace());
    }
    if (opened != 0) failWith(modelMessage(model, opened));
    if (model) onUiThread(model, [model] { model->placeMainWindow(); });
    int loaded;
    {
        LibraryCallLock::Held calls;
        loaded = ctx->loadLibraryParameters();
    }
    // The binding has shown its message already.
    if (loaded != 0) failWith(static_cast<std::int16_t>(loaded));
    std::string monitorProfile;
    onUiThread(model, [&monitorProfile] {
        char name[MAX_PATH] = {};
        if (HDC screen = GetDC(nullptr)) {
            getMonitorProfileName(screen, name);
            ReleaseDC(nullptr, screen);
        }
        monitorProfile = name;
    });
    ctx->setMonitorProfile(monitorProfile.c_str());

    // 15, 16
    if (isExiting()) {
        LibraryCallLock::Held calls;
        ctx->unloadLibrary();
        return 0;
    }
    const int space = colourSpace();
    if (model)
        onUiThread(model, [model, space] {
            if (ViewVexlorFolder* folder = model->folderView()) folder->showColourSpace(space);
        });

    // 17: the output format belongs to the colour-space choice it was made for.
    DevelopParams& block = ctx->currentParams();
    if (entry->mode != entry->savedMode) {
        block.outputFormat = format::kTiff16WithProfile;
        block.outputFileKind = 0;
        if (space == kSrgbEx && lstrcmpiA(library.c_str(), kEightBitSrgbLibrary) == 0)
            block.outputFormat = format::kTiff8;
        entry->outFormat = block.outputFormat;
    } else {
        block.outputFormat = entry->outFormat;
        block.outputFileKind = format::fileKindOf(entry->outFormat);
    }

    // 18
    if (model)
        onUiThread(model, [model] {
            if (PartVexlorHist* histogram = model->histogramPart()) {
                histogram->updateScaleRange();
                histogram->clear();
            }
        });

    // 19: queued files of other cameras leave, from the last to the second.
    if (model) {
        framework::RefArray<toolkit::Medium> queued;
        model->snapshotQueue(queued);
        for (int i = queued.count() - 1; i >= 1; --i) {
            toolkit::Medium* medium = queued.at(i).get();
            const char* mediumPath = pathOf(medium ? medium->file() : nullptr);
            if (!mediumPath) continue;
            std::int16_t probed;
            {
                LibraryCallLock::Held calls;
                probed = ctx->probeFile(mediumPath);
            }
            if (probed == 0) continue;
            alertOnUi(model, kMsgFileOfOtherCamera, medium->name() ? medium->name() : "");
            model->removeQueuedEntry(medium);
            if (model->entryCount() == 0) {
                LibraryCallLock::Held calls;
                ctx->unloadLibrary();
            }
        }
        model->releaseSnapshot(queued);

        // 20
        onUiThread(model, [model] {
            if (HWND window = model->mainWindow()) InvalidateRect(window, nullptr, TRUE);
        });
    }
    return 1;
}

}  // namespace converter
