// What tells the two converter programs apart.  The core and the views are
// built once and linked into both; wherever the light program's behaviour
// differs, shared code reads the linked edition's record (ids, extents,
// hooks) instead of being compiled twice.
//
// The full converter's record is in force unless a program installs another
// before start-up (vexlite does so first thing in its entry point; tests of
// the light edition do it in their fixtures).  The record is read from any
// thread once installed and never changes while the program runs.
#pragma once

#include <windows.h>

#include <cstdint>

namespace framework {
class File;
class Object;
struct Point;
struct Rectangle;
}  // namespace framework

namespace toolkit {
class Medium;
}  // namespace toolkit

namespace converter {

class ApplicationVexlor;
struct DevelopParams;
class ModelVexlor;
class ParameterEntry;
struct BoundExport;

// The full converter's output colour spaces by index (0: no text, the
// library opens for information only).
extern const char* const kFullColourSpaces[4];

// Every field's initialiser is the full converter's value; the light
// edition's record starts from these and sets what differs.
struct EditionRecord {
    // The product's short name, as the About box shows it.
    const char* productName = "DARVENTO EX";

    // Window, resources and the root view.
    //
    // The main window's client extent: the full converter's window never
    // goes below it, the light one keeps it.
    int clientWidth = 904;
    int clientHeight = 679;
    // Style bits taken from the main window once it is made.
    DWORD clearedWindowStyle = WS_MAXIMIZEBOX;
    // The status bar's three parts end at the bar's width minus these.
    int statusPartEnds[3] = {486, 296, 16};
    // The status bar draws a size grip (the light window has no sizing
    // border, so no grip either).
    bool statusBarSizeGrip = true;
    // The suite's busy lock: the string holding its name, and the message
    // shown when a tool holds it.
    int busyLockString = 1579;
    int busyMessage = 1528;
    // The About box shows the version of this program file, looked for
    // beside the running program; null: the running program's own file.
    const char* aboutProgramFile = "Vexlor.EXE";
    // A ".ucp" document (command line, hand-over) loads settings; when
    // false it is left alone like any file of an unknown kind (dropped
    // settings files take the root view's way, not this one).
    bool settingsFileDocuments = true;
    // A new file is queued without probing it through the loaded library
    // while the queue's flag word has any of these bits.
    unsigned unprobedQueueFlags = 0x82;  // a check pass asked for, a run ended
    // Emptying the queue also forgets that a settings file was loaded
    // before any library (else only the application's status marks).
    bool emptyQueueForgetsSettingsFile = true;
    // The start-up task shows the window while a queued file still waits
    // for its check (else the library preparation shows it).
    bool showWindowWhileChecking = false;
    // At exit a stored window rectangle beyond the screen's top or left
    // edge is moved to 0, 0 before it is saved.
    bool exitMovesWindowOnScreen = true;
    // When the main window closes, its rectangle becomes the kept one (the
    // full converter keeps it after every size change instead).
    bool closingKeepsWindowRect = false;
    // Hooks; null takes the full converter's own way.  All run on the
    // user-interface thread.
    //   systemMenu: shapes the main window's system menu (full: the
    //     maximise item goes, the monitor-profile switch and the About box
    //     come after separators).
    void (*systemMenu)(HWND window) = nullptr;
    //   windowPlacement: the first placement of the main window from the
    //     stored rectangle and the present frame with the preferred extent
    //     (full: ModelVexlor::chooseWindowRect).
    framework::Rectangle (*windowPlacement)(const framework::Rectangle& stored,
                                            const framework::Rectangle& present) = nullptr;
    //   redrawWindow: the program was activated again (Desktop::resume),
    //     and the main window was shown for the first time (full: nothing).
    void (*redrawWindow)(HWND window) = nullptr;
    //   mainWindowSizing, mainWindowSized: the sizing rules (full: the
    //     content keeps its shape and never shrinks; see ModelVexlor).
    void (*mainWindowSizing)(ModelVexlor& model, framework::Point windowSize,
                             framework::Point proposedContent) = nullptr;
    void (*mainWindowSized)(ModelVexlor& model, framework::Point windowSize,
                            framework::Point proposedContent) = nullptr;

    // A dropped host viewer's list (".xml") opens as the list; otherwise it
    // is handed to the queue like any other file.
    bool dropOpensHostList = true;
    // The settings panels exist: the format and size lists, the panels'
    // synchronisation from a snapshot, the two Undo buttons and the settings
    // commands act on them.  Without them those operations do nothing.
    bool settingsPanels = true;
    // Takes the place of the refresh of every option control
    // (ModelVexlor::updateControls, also after every change of the queue's
    // flag word) when set.  Any thread.
    void (*refreshControls)(ModelVexlor& model, int settingsBusy) = nullptr;
    // Takes the place of the option controls' dispatcher in the model's
    // command hook when set (ModelVexlor::performCommand).  User-interface
    // thread.
    void (*commandHook)(ModelVexlor& model, int id) = nullptr;

    // Library binding, preparation and the registry settings.
    //
    // The exports the binding looks up, in this order, each with whether a
    // library must have it; null: all 51, KVQvrAnchor and KVQvrEntry optional.
    const BoundExport* boundExports = nullptr;
    unsigned boundExportCount = 0;
    // The output colour spaces by index, and how many there are.
    const char* const* colourSpaces = kFullColourSpaces;
    int colourSpaceCount = 4;
    // Opening the library writes its colour space's output profile into the
    // temporary folder.
    bool writesOutputProfile = true;
    // The binding reads the library's option lists and serves the preview,
    // the file probe and the settings files.  Without, those operations
    // answer 0, a file opens without its image information and the
    // library's parameters are its block and version alone.
    bool bindingServesPreview = true;
    // ApplicationVexlor::prepareLibraryWithoutDialog; the full converter
    // prepares with the output-format dialog and has none.
    std::int16_t (*prepareWithoutDialog)(ApplicationVexlor& application, framework::File* rawFile) = nullptr;
    // ModelVexlor::loadSettingsFile; null: the full converter's load.
    std::int16_t (*loadSettingsFile)(ModelVexlor& model) = nullptr;
    // Parameter::readEntry refuses library names shorter than this (a name
    // of four characters or fewer would name the program key itself).
    unsigned shortestEntryName = 0;
    // The per-library "OutFormat" value; null: the entry's format word as
    // REG_DWORD.  The reader is handed the entry's open key, the writer the
    // key being written.
    void (*readOutputFormat)(HKEY key, ParameterEntry& entry) = nullptr;
    void (*writeOutputFormat)(HKEY key, const ParameterEntry& entry) = nullptr;
    // The source colour space of the display transform for the bitmap at
    // `dib` (a block of `blockBytes`), `intent` -1 for the edition's
    // default: false when there is none.  A temporary profile made for it
    // is named in `profileToDelete` (MAX_PATH bytes, "" for none), which the
    // caller deletes after the transform.  Null: the output profile or sRGB
    // (sourceColourSpace).
    bool (*displaySourceSpace)(const void* dib, std::uint64_t blockBytes, int intent, LOGCOLORSPACEA* space,
                               char* profileToDelete) = nullptr;

    // Workers and conversion.
    //
    // The development parameter block as the edition knows it.  The shared
    // block carries every field; an edition whose block is smaller copies
    // only its own settings part between the development worker's request,
    // its snapshots and the binding's current block (null: every data
    // field), and marks the stages to redo by its own fields (null: the
    // full converter's rule, markChangedStages in DevelopParams.h; answers
    // whether a stage is marked).  Called under the worker's lock.
    void (*copyDevelopSettings)(DevelopParams& to, const DevelopParams& from) = nullptr;
    bool (*markChangedStages)(DevelopParams& request, const DevelopParams& current) = nullptr;
    // The binding develops the preview.  Without, the development worker's
    // preview command finishes as soon as the binding has answered: nothing
    // is left to redo and the images stay as they are.
    bool previewDevelops = true;
    // The development worker's command word reads 4 (ended) once its thread
    // has ended; else it keeps its last value.
    bool workerRecordsEnd = true;
    // The development worker passes a gray-point pick request on to its
    // request and the binding's current block (else the request does
    // nothing).
    bool workerPassesPickRequest = true;
    // The white-balance mode in which, with custom settings, the gray
    // picker is active (ThreadPreview::isGrayPickerActive).
    std::int32_t grayPickerMode = 3;
    // The queue worker prepares each entry's library without the
    // output-format dialog (ApplicationVexlor::prepareLibraryWithoutDialog):
    // its check request prepares the entries in turn, and before an entry's
    // check it prepares the entry's own library when the loaded one does
    // not serve the file or no session is open.  An entry whose preparation
    // fails stays queued as failed (else it leaves the queue).
    bool queuePreparesEachEntry = false;
    //   entryMadeCurrent: the queue worker's step once its check has made
    //     an entry current, with the entry it holds (null for none);
    //     `resetDue` the first time since the start or the last finished
    //     run.  Answers above 0 when the preview was stopped.
    //     Null: the full converter's preparation of the file with the
    //     library's stored settings, and ModelVexlor::showEntry.  Queue
    //     worker's thread.
    int (*entryMadeCurrent)(ModelVexlor& model, toolkit::Medium* entry, bool resetDue) = nullptr;
    // ModelVexlor::convertQueuedFile, on the development worker; null: the
    // full converter's conversion through the development record.
    std::int16_t (*convertQueuedFile)(ModelVexlor& model, framework::Object* entry) = nullptr;
    // The queue worker's step after a conversion that was not stopped, on
    // the queue worker; null: the raw file is closed, the development
    // buffers are freed and the preview is cleared (ModelVexlor::showEntry
    // with no entry).
    void (*conversionEnded)(ModelVexlor& model) = nullptr;
};

// The full converter's record.
const EditionRecord& fullEdition();
// The record in force.
const EditionRecord& edition();
// Installs `record` (null: the full converter's); answers the one it
// replaces.  Call before start-up, on the thread that starts the program.
const EditionRecord* setEdition(const EditionRecord* record);

}  // namespace converter
