/*
 * Builds the light converter's edition record, filling the hooks and flags the core reads with the
 * light window, preparation, registry, settings-load and worker routines from the other light
 * files. The record is made once, on the first call to lightEdition, and every later call returns
 * that same object. Callers get it by const reference, so nothing can change it after it is built.
 */
#include "LightEdition.h"

#include "ConvertButton.h"
#include "LightMainWindow.h"
#include "LightBinding.h"
#include "LightDevelopParams.h"
#include "LightWorkers.h"
#include "LightConversion.h"

namespace light {

namespace {

converter::EditionRecord makeLightEdition() {
    converter::EditionRecord record;
    record.productName = "DARVENTO LE";

    // Window, resources and the root view.
    record.dropOpensHostList = false;
    record.settingsPanels = false;
    record.refreshControls = refreshConvertButton;
    record.commandHook = performCommand;
    record.clientWidth = 640;
    record.clientHeight = 276;
    // Windows style bits for the maximize box, minimize box and sizing frame, which fit a window
    // kept at the fixed client size above.
    record.clearedWindowStyle = WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME;
    record.statusPartEnds[0] = 340;
    record.statusPartEnds[1] = 150;
    record.statusPartEnds[2] = 0;
    record.statusBarSizeGrip = false;
    record.busyLockString = 1578;
    record.busyMessage = 1526;
    record.aboutProgramFile = nullptr;  // the running program's own version
    // A ".ucp" on the command line is left on disk, never read as a list.
    record.settingsFileDocuments = false;
    record.unprobedQueueFlags = 0x80;  // only after a run
    record.emptyQueueForgetsSettingsFile = false;
    record.showWindowWhileChecking = true;
    record.exitMovesWindowOnScreen = false;
    record.closingKeepsWindowRect = true;
    record.systemMenu = shapeSystemMenu;
    record.windowPlacement = placeWindow;
    record.redrawWindow = redrawWindow;
    // Both sizing hooks use the same routine, so a size change is undone whichever hook reports
    // it.
    record.mainWindowSizing = restoreFixedExtent;
    record.mainWindowSized = restoreFixedExtent;

    // Library binding, preparation and the registry settings.
    record.boundExports = kBoundExports;
    // Counts taken with sizeof, so they follow the arrays when entries are added; this needs
    // kBoundExports and kColourSpaces to be arrays, not pointers.
    record.boundExportCount = sizeof kBoundExports / sizeof kBoundExports[0];
    record.colourSpaces = kColourSpaces;
    record.colourSpaceCount = sizeof kColourSpaces / sizeof kColourSpaces[0];
    record.writesOutputProfile = false;
    record.bindingServesPreview = false;
    record.prepareWithoutDialog = prepareLibraryWithoutDialog;
    record.loadSettingsFile = loadSettingsFile;
    record.shortestEntryName = 5;
    record.readOutputFormat = readOutputFormat;
    record.writeOutputFormat = writeOutputFormat;
    record.displaySourceSpace = logicalColourSpace;

    // Workers and conversion.
    record.copyDevelopSettings = copyDevelopSettings;
    record.markChangedStages = markChangedStages;
    record.previewDevelops = false;
    record.workerRecordsEnd = false;
    record.workerPassesPickRequest = false;
    record.grayPickerMode = 2;
    record.queuePreparesEachEntry = true;
    record.entryMadeCurrent = entryMadeCurrent;
    record.convertQueuedFile = convertQueuedFile;
    record.conversionEnded = conversionEnded;

    return record;
}

}  // namespace

const converter::EditionRecord& lightEdition() {
    // A function-local static: C++ builds it once, even when threads call at the same moment, and
    // keeps it for the rest of the program.
    static const converter::EditionRecord record = makeLightEdition();
    return record;
}

}  // namespace light
