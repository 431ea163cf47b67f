// The converter program's application object: the process-wide marks the
// workers and the model consult (the exit flag, the chosen output colour
// space, the output-format and monitor-profile choices) and the model.
//
// Life cycle: the program makes one as a static object (the first of the
// converter's four); constructing it makes it the process's application.
// The application's own parts reach it through the key
// `ApplicationVexlor::self`, the workers and the model through
// `ConverterApplication::access` (the marks, the model and the preparation
// they need), and the model through `ApplicationVexlor::MODEL`; the model
// lookup answers null once the exit flag is set, so nothing touches the model
// after exit has begun.
//
// Threads: made and changed on the user-interface thread; the marks are
// atomics that the workers read (and the queue worker writes) at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ConverterApplication.h"
#include "DesktopApplication.h"
#include "Key.h"
#include "ModelVexlor.h"
#include "Ref.h"

namespace framework {
class CommandTable;
class File;
}

namespace converter {

class ApplicationVexlor : public framework::DesktopApplication, public ConverterApplication {
public:
    static const framework::Key self;  // "ApplicationVexlor::self"

    // Colour spaces of the output (the binding's numbering).
    enum ColourSpace : int { kNoColourSpace = 0, kAdobeRgb = 1, kPelloraRgb = 2, kSrgbEx = 3 };

    ApplicationVexlor();
    ~ApplicationVexlor() override;

    // The process's application when it is a converter, else null.
    static ApplicationVexlor* current();

    // self: this object; ConverterApplication::access: this object as one;
    // MODEL and DevelopmentDisplay::access: the model (as the display), null
    // without one or once exiting; every other key goes to the desktop
    // application.
    void* lookup(const framework::Key& key) override;

    bool isExiting() const override { return exiting_.load() != 0; }
    // Sets the exit flag; it is never cleared.  The exit waits for the
    // workers: a claim on the library call lock (a save waiting for it, with
    // the exit run inside its wait) no longer keeps one of them waiting.
    void setExiting();
    int colourSpace() const { return colourSpace_.load(); }
    void setColourSpace(int space) { colourSpace_.store(space); }
    // The output format is settled for the bound library.
    bool formatChosen() const override { return formatChosen_.load() != 0; }
    void setFormatChosen(bool chosen) { formatChosen_.store(chosen ? 1 : 0); }
    // The queue became empty: the output format is to be settled again.
    // Only this mark: the exit flag stays.
    void clearStatus() override { formatChosen_.store(0); }
    bool useMonitorProfile() const override { return useMonitorProfile_.load() != 0; }
    void setUseMonitorProfile(bool use) { useMonitorProfile_.store(use ? 1 : 0); }
    // The model's start-up hands its command table over; nothing to add here.
    void attachOptions(framework::CommandTable*) {}

    // ---- the loader's slots ----
    // processArguments: `start`; terminate: `exit`; openFile: `openDocument`.
    int processArguments(int count, char** arguments) override { return start(count, arguments); }
    void terminate() override { exit(); }
    int openFile(framework::File* file) override { return openDocument(file); }
    // Shows the message of a file-system or printer code (1003, 1005, 1013,
    // 1014, 1028, 1039); every other code shows nothing.
    void reportError(int code) override;
    // The program was activated again: the edition's redraw of the main
    // window, when it has one.
    void resume() override;

    // Creates and loads the settings object and the model, starts the model
    // and schedules the window's first showing; answers how many leading
    // arguments the loader skips.  A code thrown on the way is reported
    // (when not 0) and thrown on.
    int start(int count, char** arguments);
    // Stops the workers (unless the main window's closing hook did), stores
    // and saves the settings, shuts the binding down, empties the registry.
    void exit();
    // Opens one document by its extension: ".ucp" settings, ".QVR" queued,
    // ".XML" the host viewer's list, ".tmp" a list of paths; any other file
    // (and ".ucp" in an edition without settings-file documents) is left
    // alone.  Answers 1; throws -6001 when the file is gone after
    // that (a list file always is).
    int openDocument(framework::File* file);
    // The host viewer's XML list: queues its files, deletes it, marks the
    // model's host-list mode.  1, or 0 on a failure; a file that does not
    // read as the host viewer's list (its <filelist> document) is left
    // untouched, and so are the queue and the list read before: 0.
    int openHostFileList(framework::File* file);
    // A list of paths, one a line (CR LF, LF or CR): queues the existing
    // ones, deletes it, marks the model's path-list mode.  1, or 0.
    int openPathListFile(framework::File* file);

    // The registry key the settings object of `start` uses (the program's
    // own unless replaced); answers the previous one.  The text is kept.
    static const char* setSettingsKey(const char* programKey);

    // ---- start-up (ModelVexlorStartUp.cpp) ----
    // The single-instance key (string 1326): the instance mutex's name and
    // the main window's property.
    static std::string instanceKey();
    // The suite's busy lock (the edition's string: 1579 in the full converter),
    // held by a tool program while it works.
    static std::string globalMutexName();
    // The command line as start-up sees it: a first argument that is not a
    // switch ("/...") makes `count` 1, so every argument is opened as a
    // document; a switch leaves 1, or 2 for "/x" and "/d" with a path.
    void processCommandLine(int& count, char** arguments);

    // ---- library preparation (LibraryPreparation.cpp; the queue worker) ----
    // Selects, binds and opens the development library of `rawFile`, settles
    // the output colour space (asking with an output-format dialog when the
    // library offers a choice), loads the library's parameters and drops
    // queued files of other cameras: 1 when the library is ready, 0 when the
    // application began to exit meanwhile.  Throws a 16-bit code (1512: the
    // file cannot be used; -1: the library lacks sRGB EX; 0: a colour space
    // failed silently; a message id already shown) or the integer -1 when
    // the dialog was cancelled (the library name is then forgotten).
    int prepareLibraryForFile(framework::File* rawFile) override;
    // Keeps the bound library's current settings record in its settings entry.
    void storeLibraryParameters();
    // The light edition's preparation of `rawFile`'s library, without a
    // dialog and always for sRGB (the edition's road; converter/light):
    // 0, or a thrown 16-bit code (1512 the file cannot be used, a message
    // id already shown).  The full converter has none and throws -1.
    std::int16_t prepareLibraryWithoutDialog(framework::File* rawFile) override;

    // The model as held, also while exiting (the exit sequence itself).
    // The model itself (the workers see it as their WorkerModel).
    ModelVexlor* model() const override { return model_.get(); }
    void setModel(ModelVexlor* model);

private:
    std::atomic<int> colourSpace_{kNoColourSpace};
    std::atomic<std::uint8_t> formatChosen_{0};
    std::atomic<std::uint8_t> useMonitorProfile_{1};
    std::atomic<std::uint8_t> exiting_{0};
    framework::Ref<ModelVexlor> model_;
};

}  // namespace converter
