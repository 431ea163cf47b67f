// The converter's model: the views' and panels' links, the display
// operations the workers call (status text, progress gauge, the panels'
// refresh), the new-file mark, the converter's messages, and the operations
// the queue and the conversion of one file fill in as they come.
//
// Life cycle: the application makes it at start and holds it until the
// program ends; `current` answers it through the application, null once the
// application is exiting.  The views attach themselves once built.
//
// Threads: the display operations, `showMessage` and the queries may be
// called on any thread; what touches a window runs on the user-interface
// thread (UiThreadCalls).  The view accessors answer plain pointers that only
// the user-interface thread may use.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DevelopmentDisplay.h"
#include "File.h"
#include "FileList.h"
#include "Key.h"
#include "List.h"
#include "Medium.h"
#include "Model.h"
#include "ModelCommandTable.h"
#include "Point.h"
#include "QueueWorker.h"
#include "Rectangle.h"
#include "Ref.h"
#include "StatusBar.h"
#include "WorkerModel.h"

namespace converter {

class MainWindowVexlor;
class ViewVexlorRoot;
class ViewVexlorList;
class ViewVexlorFolder;
class ViewVexlorPreview;
class ViewVexlorDynamicRange;
class PartVexlorPreview;
class PartVexlorHist;
class PartVexlorTone;
class PartVexlorWhite;
class PartVexlorTemp;
class PartVexlorDynamicRange;
class PartVexlorFolder;
class PartVexlorHeader;
class RawDevelopContext;
struct DevelopParams;

// Whether `name` names a raw file: at least four characters ending in ".qvr"
// in any case.
bool isRawFileName(const char* name);

// The Software text written into every output file.
constexpr int kSoftwareText = 1337;

class ModelVexlor : public framework::ModelObject, public WorkerModel {
public:
    static const framework::Key self;  // "ModelVexlor::self"

    // The views and panels, each null when it does not exist.
    struct Views {
        ViewVexlorRoot* root = nullptr;
        ViewVexlorList* list = nullptr;
        ViewVexlorFolder* folder = nullptr;
        ViewVexlorPreview* preview = nullptr;
        ViewVexlorDynamicRange* dynamicRange = nullptr;
        PartVexlorPreview* previewPart = nullptr;
        PartVexlorHist* histogram = nullptr;
        PartVexlorTone* tone = nullptr;
        PartVexlorWhite* white = nullptr;
        PartVexlorTemp* temperature = nullptr;
        PartVexlorDynamicRange* dynamicRangePart = nullptr;
        PartVexlorFolder* destinationFolder = nullptr;
        PartVexlorHeader* header = nullptr;
    };

    ModelVexlor();
    ~ModelVexlor() override;

    // The application's model: null without a converter application, without
    // a model, or once the application is exiting.
    static ModelVexlor* current();
    void* lookup(const framework::Key& key) override;
    // The application is exiting (or gone).
    bool isClosing() const override;

    // ---- views (user-interface thread) ----
    void attachViews(const Views& views) { views_ = views; }
    void detachViews() { views_ = Views(); }
    ViewVexlorRoot* rootView() const { return views_.root; }
    ViewVexlorList* listView() const override { return views_.list; }
    ViewVexlorFolder* folderView() const { return views_.folder; }
    ViewVexlorPreview* previewView() const { return views_.preview; }
    ViewVexlorDynamicRange* dynamicRangeView() const { return views_.dynamicRange; }
    PartVexlorPreview* previewPart() const override { return views_.previewPart; }
    PartVexlorHist* histogramPart() const { return views_.histogram; }
    PartVexlorTone* tonePart() const override { return views_.tone; }
    PartVexlorWhite* whitePart() const override { return views_.white; }
    PartVexlorTemp* temperaturePart() const override { return views_.temperature; }
    PartVexlorDynamicRange* dynamicRangePart() const { return views_.dynamicRangePart; }
    PartVexlorFolder* destinationFolderPart() const { return views_.folder ? views_.destinationFolder : nullptr; }
    PartVexlorHeader* headerPart() const { return views_.header; }

    // The main window, which fatal results close with WM_CLOSE.
    HWND mainWindow() const override { return mainWindow_.load(); }
    void setMainWindow(HWND window) { mainWindow_.store(window); }
    // The main window's window object, the parent of the option controls.
    framework::Object* window() const { return window_; }
    void setWindow(framework::Object* window) { window_ = window; }

    // Places and shows the main window when it is not shown yet: at the
    // stored rectangle when that is usable, else at the default size
    // (ModelVexlorStartUp.cpp).  User-interface thread.
    void placeMainWindow() override;

    // The option controls and commands by id.
    CommandTable* commandTable() { return commandTable_.get(); }
    // The option control filed under `id`, or null.
    framework::Object* findControl(int id) const;
    void fileControl(int id, framework::Object* control);

    // The status bar of the main window, which the display operations write
    // into; null until the window is built (and after it is gone).
    toolkit::StatusBar* statusBar() const { return statusBar_.load(); }
    void setStatusBar(toolkit::StatusBar* bar) { statusBar_.store(bar); }

    // ---- display operations (any thread) ----
    // The status line shows string `stringId` (0 clears it); its second
    // text is emptied and the gauge set to 0.
    void setStatusText(int stringId) override;
    // The progress gauge at `percent` (0-100); nothing while the binding is
    // stopping or the model closing.
    void setProgress(int percent) override;
    framework::Object* holder() override { return this; }
    // What the status line and the gauge show (user-interface thread).
    int statusText() const { return statusText_; }
    int gauge() const { return gauge_; }

    // ---- queue (ModelVexlorQueue.cpp) ----
    // Every change and copy of the queue, and every change of an entry's
    // count, happens under the queue lock; the lock is never held across a
    // window call, a library call or a wait.  Entries handed out by entryAt
    // stay valid while the caller holds the lock or a counted copy
    // (WorkerModel::QueueLock holds it for a scope).
    void lockQueue() const override;
    void unlockQueue() const override;

    // The queue worker, whose flags and check request the queue uses (null:
    // flags 0, no check asked for).
    void setQueueWorker(QueueWorker* worker) { queueWorker_.store(worker); }
    QueueWorker* queueWorker() const override { return queueWorker_.load(); }

    // Queues raw file `file` with `rotation` (quarter turns, -1 none; 4 and
    // above count as none): finished and refused entries at the head leave
    // first; a file the loaded library refuses is announced (1522) and not
    // queued.  Throws -1 when the entry cannot be made.
    void queueFile(framework::File* file, int rotation);
    // Replaces `copy` by the queue's entries, each counted once more.
    void snapshotQueue(framework::RefArray<toolkit::Medium>& copy) const override;
    // Empties a copy made by snapshotQueue (its counts drop under the lock).
    void releaseSnapshot(framework::RefArray<toolkit::Medium>& copy) const override;
    // Entry i, null outside the queue.
    toolkit::Medium* entryAt(int i) const;
    // The file of entry i, or null.
    framework::File* sourceAt(int i) const;
    // The queue is not empty and every entry's state has a bit of `mask`.
    bool allEntriesIn(int mask) const override;
    // Some entry's state has a bit of `mask`.
    bool anyEntryIn(int mask) const override;
    // Removes entry i (the later ones move up) and tells the list view.
    void removeEntry(int i);
    // Removes `entry` wherever it is now (found and removed under one hold
    // of the lock); false when it is no longer queued.
    bool removeQueuedEntry(const toolkit::Medium* entry) override;

    unsigned queueFlags() const override;
    void setQueueFlags(unsigned set, unsigned clear);

    // Makes `entry` the previewed file (null: the preview is cleared): 0, 1
    // when the preview was stopped, -1 without the folder view, the entry or
    // the destination-folder part.  Called on the queue worker.
    int showEntry(toolkit::Medium* entry) override;
    // The end of a run: an all-finished queue with "Same folder" chosen
    // clears the folder text; the preview's buttons come back.
    void finishRun() override;
    // Forgets the settings-file mark and the output-format choice and
    // resets the preview pane's view.
    void resetPreview() override;
    // The destination choice (the list filed under 1493): 0 "Same folder",
    // 1 "Specified folder", -1 without the list.  User-interface thread.
    int destinationChoice() const;

    // Set when a ".ucp" file was loaded while no library was open.
    bool settingsFileLoaded() const { return settingsFileLoaded_.load() != 0; }
    void setSettingsFileLoaded(bool loaded) { settingsFileLoaded_.store(loaded ? 1 : 0); }

    // Set when a newly prepared file is shown; the development worker takes
    // it with the file's first preview.
    void markNewFile() { newFile_.store(1); }
    bool takeNewFileMark() override { return newFile_.exchange(0) != 0; }
    bool newFileMarked() const { return newFile_.load() != 0; }
    // newFileMarked, cleared when `clear`.
    bool takeNewFileShown(bool clear) { return (clear ? newFile_.exchange(0) : newFile_.load()) != 0; }

    // The queue as the messages and the workers read it.
    int entryCount() const override;
    int entryState(int i) const override;
    virtual std::string entryFileName(int i) const;
    // The edition's entryMadeCurrent and conversionEnded with this model.
    int editionEntryMadeCurrent(toolkit::Medium* entry, bool resetDue) override;
    void editionConversionEnded() override;

    // ---- conversion (ModelVexlorConvert.cpp) ----
    // The "Convert" and "Convert all" commands (user-interface thread): a
    // run under way is asked to stop instead.
    void convertCurrent();
    void convertAll();
    // The user stopped the run under way (a convert command given while it
    // ran).  Kept until the next run starts, so a stop given before the
    // conversion reaches the library still stops it; the binding's interrupt
    // flag, cleared when the preview makes way for the conversion, only
    // reaches a conversion already in the library.
    bool runStopRequested() const override { return runStopRequested_.load() != 0; }
    // Converts one queue entry on the development worker: 0 after success,
    // -11 after a cancellation (the queue worker takes it as a stop), a
    // message id after a failure; a fatal failure is thrown as its 16-bit
    // message id.  Without a prepared file or entry: 0.
    std::int16_t convertQueuedFile(framework::Object* entry) override;
    // A free output name for `path` (a folder, a backslash and the raw
    // file's name) into `out`: 0, or 1525 when none is free or fits.
    std::int16_t makeOutputName(std::string& out, const char* path);
    // Whether a file can be made at `path`: 0 or the message id.  An
    // existing file is never touched.
    std::int16_t testOutputWritable(const char* path);
    // What to tell the user about library result `result` of the conversion
    // of one raw file into `output`.  The results that concern this file
    // alone end its conversion, not the program, and name what failed: a
    // file of another camera 1522; a read or write that failed the
    // destination's message when the destination, tried again, fails
    // (testOutputWritable), else 1512 for the raw file.  Any other result is
    // answered as it is, for showMessage's table.
    int conversionFailure(int result, const char* output);
    // The library's progress callback of a conversion: 0xFFF5 to stop.
    static std::int16_t __cdecl conversionProgress(std::int32_t percent);
    // The status line's texts and gauge for a conversion at `percent`.
    void showConversionProgress(int percent);
    // Hands the written file to the host viewer: in a new list file
    // (host-list mode), or its folder.
    void updateHostList(framework::File* file, int rotation);
    void launchOutput(framework::File* file);
    // The output name formed or tested last.
    std::string lastOutputName() const;
    // The output folder of the entry being converted, where an edition's
    // conversion keeps it ("" until set).  Any thread.
    std::string outputFolder() const;
    void setOutputFolder(const std::string& folder);
    // The light edition's output folder: the folder of `entry`'s file with
    // its final backslash, and 0; -1, changing nothing, without an entry or
    // its file.  Any thread.  (The light edition's queue worker calls it.)
    int setOutputFolderFromEntry(toolkit::Medium* entry);
    // The output file name formed last, as an edition's naming keeps it.
    void setLastOutputName(const std::string& name);
    // Whether any file matches `pattern` (a folder and a wildcard name),
    // through the search seam below.
    static bool fileMatches(const char* pattern);
    // The status line's two progress texts as last shown (user-interface thread).
    const std::string& progressText() const { return progressText_; }
    const std::string& totalText() const { return totalText_; }
    // The queue came from the host viewer's list.
    bool hostListMode() const { return hostListMode_.load() != 0; }
    void setHostListMode(bool on) { hostListMode_.store(on ? 1 : 0); }
    // The host viewer's list the queue came with, made on first use.  Any
    // thread, between lockFileList and unlockFileList (the user-interface
    // thread's load and the conversion's answer never overlap).
    FileList& fileList();
    void lockFileList() const { EnterCriticalSection(&fileListGuard_); }
    void unlockFileList() const { LeaveCriticalSection(&fileListGuard_); }

    // Seams for what a host cannot produce, process-wide; each setter
    // answers the previous call (null restores the system's).
    // Whether any file matches `pattern` (a folder and a wildcard name).
    using FileMatchCall = bool (*)(const char* pattern);
    static FileMatchCall setFileMatchCall(FileMatchCall call);
    // Creates a new file: its handle, or INVALID_HANDLE_VALUE with the
    // system error in `error`.
    using FileCreateCall = HANDLE (*)(const char* path, DWORD* error);
    static FileCreateCall setFileCreateCall(FileCreateCall call);

    // ---- settings files (ModelVexlorSettings.cpp) ----
    // The "Load settings" command (user-interface thread): the open-file
    // dialog of ".UCP" files, then requestSettingsLoad with the chosen path.
    void chooseSettingsFileToLoad();
    // The "Save settings" command (user-interface thread): the save-file
    // dialog; a file of that name is written over only after message 1518
    // is answered OK (Cancel throws 1, which ends the command silently); a
    // save the library refuses shows 1519.
    void chooseSettingsFileToSave();
    // Keeps `path` and asks the queue worker to load it at its next safe
    // point.  A running preview is stopped; a conversion run goes on and the
    // load follows it.  Any thread.
    void requestSettingsLoad(const char* path);
    // The queue worker's load of the kept file (flag 0x100): with a library
    // open, into the worker's snapshot and the panels (1517 for another
    // camera's file, 1516 for a damaged one, 1520 otherwise; the settings
    // stay as they were); with none open, imported into the stored settings
    // of the file's camera, silently on success (1520 on failure).  Answers
    // the message shown, or 0.  An edition with a load of its own
    // (EditionRecord::loadSettingsFile) runs that instead.
    std::int16_t loadSettingsFile() override;
    // The path kept by the last request.
    std::string settingsPath() const;
    // Set by a request until a load into an open library succeeds.
    bool settingsLoadRequested() const { return settingsLoadRequested_.load() != 0; }
    // The request served (the light edition's load, which loads nothing).
    void clearSettingsLoadRequest() { settingsLoadRequested_.store(0); }
    // The four settings panels read their state from `snapshot`
    // (user-interface thread).
    void syncPanelsFromSnapshot(DevelopParams* snapshot);
    // The settings-file dialogs, process-wide: GetSaveFileNameA when `save`,
    // else GetOpenFileNameA, unless replaced (a test answers them); null
    // restores the system's.  Answers the previous call.
    using FileDialogCall = BOOL (*)(OPENFILENAMEA* dialog, bool save);
    static FileDialogCall setFileDialogCall(FileDialogCall call);

    // ---- messages ----
    // Shows message `code` (a message id, or a negative library result
    // turned into its message) and answers its id; 0, showing nothing, for 0
    // or while closing.  withCancel adds a Cancel button (which throws 1).
    std::int16_t showMessage(int code, int withCancel = 0) override;
    // The message of a library result (-11 cancelled ... ) or a message id.
    static int messageFor(int code);

    // ---- start-up and the main window (ModelVexlorStartUp.cpp,
    // ModelVexlorWindow.cpp; user-interface thread) ----
    // The GUI font, the marks and counters, the host viewer's path.
    void setUp();
    // Starts both workers, then refuses a second instance (handing its
    // arguments over; a hand-over throws 1) or a start while a tool holds
    // the suite's busy lock (the edition's message: 1528 in the full
    // converter), each ending through a QuitTask;
    // otherwise checks the Windows version (message 1001, throws 1), starts
    // OLE and builds the hidden main window with its controls.  `argc` and
    // `argv` are the caller's, which the command line's switches rewrite.
    void startUp(int* argc, char*** argv);
    // Queues the task that shows the main window on the loop's first turn
    // unless a queued file is still to be checked.
    void scheduleShowWindow();
    // The hidden main window on the current desktop, following this model;
    // throws 0 when it cannot be completed.
    MainWindowVexlor* createMainWindow();
    // The window's icon, system menu, root view, status bar and texts.
    void buildWindow(CommandTable* table);
    // The window is about to close: stops the workers, empties the queue,
    // tells the root view; answers 1 (it may close).
    int onMainWindowClosing();
    // The sizing rules: the content keeps the preferred extent's shape and
    // never gets smaller; while a conversion runs (or after the window was
    // minimised) a size change is undone.  `windowSize`, when not the zero
    // point, is the frame size to keep.
    void onMainWindowSizing(framework::Point windowSize, framework::Point proposedContent);
    void onMainWindowSized(framework::Point windowSize, framework::Point proposedContent);
    // A rectangle proposed for the window against its current one.
    framework::Rectangle proposeWindowRect(const framework::Rectangle& proposed, const framework::Rectangle& current);
    // The command hook: every command of the table passes here first (the
    // edition's own hook instead of performOption, where it has one).
    void performCommand(framework::CommandTable* table, int id, framework::Object* argument);
    // The option controls' commands by id (the hook's table).
    void performOption(int id);
    // The window's first placement: `stored` when it is at least as wide and
    // as high as `fallback`, moved to 0, 0 when it starts off the screen's
    // top or left; else `fallback`.
    static framework::Rectangle chooseWindowRect(const framework::Rectangle& stored,
                                                 const framework::Rectangle& fallback);
    // Set once the main window was placed and shown, or by the show-window
    // task to whether an entry waits for its check.  Any thread.
    static bool windowShown();
    static void setWindowShown(bool shown);
    // Seams, process-wide; each setter answers the previous call (null
    // restores the system's).  The Windows version as major * 256 + minor.
    using VersionCall = int (*)();
    static VersionCall setWindowsVersionCall(VersionCall call);
    // The main window object (null before it is made).
    MainWindowVexlor* mainWindowObject() const { return mainWindowObject_.get(); }
    HFONT guiFont() const { return guiFont_; }
    // The host viewer's program from its App Paths entry ("" when none).
    const std::string& hostViewerPath() const { return hostViewerPath_; }
    void findHostViewer();
    bool pathListMode() const { return pathListMode_.load() != 0; }
    void setPathListMode(bool on) { pathListMode_.store(on ? 1 : 0); }
    int convertedCount() const { return convertedCount_.load(); }
    void setConvertedCount(int count) { convertedCount_.store(count); }
    // The status line's progress formats (strings 1340 and 1341).
    const std::string& progressFormat() const { return progressFormat_; }
    const std::string& totalProgressFormat() const { return totalProgressFormat_; }
    // Aborts the binding and forgets the host viewer's path.
    void noDependents() override;
    // The option controls' set-up (the system menu's two commands and the
    // controls' dependencies) and refresh (ModelVexlorOptions.cpp).
    virtual void setUpOptionControls();
    virtual void refreshOptionControls();
    // The settings panels' commands, which performOption hands on to their
    // handlers (ModelVexlorOptions.cpp).
    virtual void optionCommand(int id);

    // ---- option controls and the settings panels (ModelVexlorOptions.cpp) ----
    // Every control is filed under the string id of its caption; the
    // settings handlers work on the calling thread's snapshot and end by
    // asking the preview pane for a new preview.  User-interface thread,
    // except updateControls (also the queue worker, through its flags) and
    // updateFormatList and syncPanelsFromEngine (also the development worker
    // after showing a new file).  An edition without the settings panels
    // leaves the format list, the panels' synchronisation from a snapshot,
    // the Undo buttons and the settings commands empty, and an edition with
    // a refresh of its own (the edition record) refreshes its controls that
    // way instead of updateControls' steps.
    //
    // Commands 700 (About) and 701 (monitor profile) in `table`.
    void registerSystemCommands(framework::CommandTable* table);
    // Once the views are built: which control enables which, and the radio
    // groups.
    void setUpOptionDependencies();
    // The enabled state of every control from the queue and the workers;
    // `settingsBusy` (a settings handler's change) marks a change as
    // pending first.  While a change is pending Initialize, Load and Save
    // settings stay disabled.
    void updateControls(int settingsBusy) override;
    // A settings change is pending from its handler until the development
    // worker has answered the request that carries it: the next request
    // handed in after the mark, or a later one.  Any thread.
    void markSettingsChange();
    bool settingsChangePending() const;
    // The worker's word that requests were answered: a change now answered
    // that no refresh has shown yet (its preview ended without a hand-back
    // to the pane) gets the controls refreshed on the user-interface thread.
    void previewAnswered() override;
    // Shows `block` (null: the binding's current block) in the controls;
    // `camera` checks Camera Setting.  `locked`: the caller holds the
    // development worker's lock.  Nothing while the main window is hidden.
    void updateFormatList(int camera, DevelopParams* block, bool locked) override;
    // With a prepared file, the tone, white-balance, colour-temperature and
    // dynamic-range panels read their state from `binding`.  Throws -1 when
    // one of the five panels (with the dynamic-range view) is missing.
    void syncPanelsFromEngine(RawDevelopContext* binding) override;
    // (syncPanelsFromSnapshot: with the settings files above.)
    // The two Undo buttons for `snapshot`.
    void updateToneUndo(DevelopParams* snapshot);
    void updateWhiteUndo(DevelopParams* snapshot);
    // "Initialize": the camera's settings into the snapshot and the controls.
    void initialiseSettings();
    // (performOption, the option controls' dispatcher: with the command hook
    // above; the settings handlers below are reached through optionCommand.)
    void onSettingMode();
    void onToneCustom();
    void onToneMode();
    void onToneUndo();
    void onWhiteCustom();
    void onLightSourceMode();
    void onGrayPickerMode();
    void onTemperatureMode();
    void onWhiteUndo();
    void onSharpnessCustom();
    void onColourCustom();
    void onSensitizationCustom();
    void onListSelection();

private:
    // The preview's gray-picker tool, taken away by Camera Setting and given
    // back by Custom setting.
    bool grayPickerSetAside_ = false;
    // The pending settings change: marked once, the request number that
    // answers it, and the number a refresh has last shown answered.
    std::atomic<bool> changeMarked_{false};
    std::atomic<unsigned> changeSerial_{0};
    std::atomic<unsigned> changeToldSerial_{0};

private:
    // The convert commands: run `bit` (0x20 or 0x40), or stop the run under
    // way.
    void requestRun(unsigned bit);
    // Removes entry i under the lock; the caller tells the list view.
    void removeLocked(int i);
    void tellRowsRemoved(const std::vector<int>& rows);

    Views views_;
    std::atomic<HWND> mainWindow_{nullptr};
    framework::Object* window_ = nullptr;  // not counted: the window outlives the views
    mutable CRITICAL_SECTION queueGuard_;
    framework::RefArray<toolkit::Medium> queue_;
    std::atomic<QueueWorker*> queueWorker_{nullptr};
    std::atomic<std::uint8_t> settingsFileLoaded_{0};
    // The settings-file request: the path under its own lock, and the mark.
    class PathGuard {
    public:
        PathGuard() { InitializeCriticalSection(&section_); }
        ~PathGuard() { DeleteCriticalSection(&section_); }
        PathGuard(const PathGuard&) = delete;
        PathGuard& operator=(const PathGuard&) = delete;
        void enter() { EnterCriticalSection(&section_); }
        void leave() { LeaveCriticalSection(&section_); }

    private:
        CRITICAL_SECTION section_;
    };
    mutable PathGuard settingsPathGuard_;
    std::string settingsPath_;
    std::atomic<std::uint8_t> settingsLoadRequested_{0};
    std::atomic<toolkit::StatusBar*> statusBar_{nullptr};
    std::atomic<std::uint8_t> newFile_{0};
    int statusText_ = 0;
    int gauge_ = 0;
    std::string progressText_;
    std::string totalText_;
    mutable CRITICAL_SECTION outputNameGuard_;
    std::string lastOutputName_;
    std::string outputFolder_;  // under outputNameGuard_
    std::atomic<std::uint8_t> hostListMode_{0};
    std::atomic<std::uint8_t> runStopRequested_{0};
    mutable CRITICAL_SECTION fileListGuard_;
    std::unique_ptr<FileList> fileList_;
    framework::Ref<CommandTable> commandTable_;

    // Start-up and the main window.
    HFONT guiFont_ = nullptr;
    framework::Ref<MainWindowVexlor> mainWindowObject_;
    framework::Ref<framework::Object> rootComponent_;  // the root view's object
    framework::Ref<framework::Object> statusBarHolder_;
    std::atomic<std::uint8_t> pathListMode_{0};
    std::atomic<int> convertedCount_{0};
    std::string progressFormat_;
    std::string totalProgressFormat_;
    std::string hostViewerPath_;
    bool closingDone_ = false;
    HANDLE instanceMutex_ = nullptr;  // both open for the model's life
    HANDLE busyMutex_ = nullptr;
};

// Files an option control under its id in the model's table (with its
// command, when given, in the command table), so that the model finds it.
// User-interface thread; nothing without a model.
void registerOptionControl(int id, framework::Object* command, framework::Object* control);

}  // namespace converter
