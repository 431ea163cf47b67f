// The tool's main dialog (template 302): the queue of raw files in a
// two-column list, Convert and Cancel, and a status bar with the state text,
// the total progress text and a progress bar.  Raw files arrive from the
// command line, from a second start (kHandOverMessage) and from files
// dropped on the dialog; each is checked before it joins the queue.
//
// Construct, run and destroy on one thread, which owns the window; that
// thread runs every handler.  During a run the tool's worker thread calls
// the operations under "the worker's side"; the messages they send to the
// controls are handled by the dialog's thread.  The queue (paths, rotations,
// counters), the produced files and the output list's texts are shared under
// one lock, which is never held while a message is sent.
#pragma once

#include "ToolFileList.h"
#include "ToolKind.h"
#include "ToolPlatform.h"
#include "ToolWorker.h"
#include "winui/WinControls.h"
#include "winui/WinDialog.h"
#include "winui/WinSync.h"

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tools {

class ToolDialog;

// What the dialog hands to its worker thread at each start.
struct WorkerParams {
    ToolDialog* dialog = nullptr;
    winui::WinEvent idle;    // manual reset: set whenever no worker runs
    winui::WinEvent cancel;  // manual reset: set to stop the running worker
    std::uint32_t spare = 0;
    std::atomic<bool> fatal{false};  // the worker failed for good: the timer closes the dialog
};

enum DialogState : int { kStateEmpty = 0, kStateReady = 1, kStateRunning = 2, kStateCompleted = 3 };

class ToolDialog : public winui::WinDialog {
public:
    // `worker` may be null: Convert then does nothing.
    ToolDialog(ToolKind kind, ToolPlatform& platform, HINSTANCE resources, ToolWorker* worker = nullptr);
    ~ToolDialog() override;

    // Queues the paths of a command line (quoted or space-separated); before
    // the dialog is initialised the text is only kept until then.
    void processCommandLine(const std::string& text);
    // Takes a raw file by its extension; only arguments that came from the
    // user (`mayBeList`) may be an XML or ".tmp" list, never a list's entries.
    void addSourceFile(const std::string& path, std::uint32_t rotation, bool mayBeList = true);
    void setHandBackMode(int mode);
    void readHostPath();

    void setDialogState(int state);
    // Status bar part 1 and the progress bar; a negative percent shows the label alone.
    void showTotalProgress(int percent);
    void scrollToRow(int row);
    void showToolError(int code);
    // The same with the file E002 names.
    void showToolError(int code, const std::string& fileName);
    void closeDialog();

    bool isQvrFile(const std::string& path) const;
    bool canWriteFolder(const std::string& path) const;

    int state() const { return state_; }
    ToolKind kind() const { return kind_; }
    ToolPlatform& platform() const { return platform_; }

    // ---- the worker's side ----
    // Next index and queue count, read together.
    void queuePosition(int& next, int& count) const;
    // Queue entry `index`; false when there is none.
    bool queueEntry(int index, std::string& path, std::uint32_t& rotation) const;
    void setNextIndex(int index);
    void updateProgress();
    void setPerFilePercent(int percent) { perFilePercent_ = percent; }
    void setRowText(int row, const std::string& text);
    void setOutput(const std::string& path, const std::string& folder, const std::string& display);
    std::string outputPath() const;
    std::string outputDisplay() const;
    void addProducedFile(const std::string& path, std::uint32_t rotation);
    bool fromXml() const { return fromXml_; }
    // Hands the produced files to the host viewer in a list of their own.
    void handFilesToHost();
    // Called when the worker finds no queued file left.  The answer comes
    // from the dialog's thread, where files are queued: false when a file
    // was queued meanwhile (the run goes on with it); else the run is over:
    // the host viewer is started on the folder in hand-back mode 1, the
    // state is "completed", and a file queued from now on finds Convert
    // enabled.
    bool finishRun();

    // The text shown for `path` in a row whose label is `labelWidth` pixels
    // wide, measured by `width`: the path, or its head, "......" and tail.
    template <typename Measure>
    static std::string rowText(const std::string& path, int labelWidth, Measure width);

protected:
    bool onInitDialog() override;
    bool preTranslateMessage(MSG& message) override;
    void onCancel() override { closeDialog(); }

private:
    void onDropFiles(HDROP drop);
    void startRun();
    static unsigned __stdcall workerEntry(void* params);
    void waitForWorker();
    void startHost(const std::string& commandLine);
    void requestCancel();
    void onTimer(UINT_PTR id);
    void onPaint();
    void receiveHandOver();
    bool endRunIfQueueDone();
    // Starts the host viewer on the output folder of the last file processed.
    void launchHostOnFolder();
    void clearQueue();
    void measureRows();
    void layoutStatusBar();

    ToolKind kind_;
    ToolPlatform& platform_;
    HINSTANCE resources_;
    ToolWorker* worker_;
    mutable std::mutex queueLock_;  // the queue, its counters, the produced files, the output fields and list
    HANDLE workerThread_ = nullptr;
    bool runRequested_ = false;  // Convert was pressed while the last run's thread was still returning
    bool closing_ = false;

    winui::WinButton convertButton_;
    winui::WinButton cancelButton_;
    winui::WinListView list_;
    std::string currentFileName_;  // file part of the raw file last offered to the queue
    std::string outputPath_;
    std::string outputFolder_;
    std::string outputDisplay_;
    winui::WinFont listFont_;
    std::atomic<int> state_{kStateEmpty};
    winui::WinProgressBar progress_;
    winui::WinStatusBar status_;
    int queueCount_ = 0;
    int nextIndex_ = 0;      // first queued file not yet processed
    std::atomic<int> handBackMode_{0};
    std::vector<std::string> sourcePaths_;
    std::vector<std::uint32_t> rotations_;  // quarter turns 0 to 3 per queued file
    std::vector<std::string> producedPaths_;
    std::vector<std::uint32_t> producedRotations_;
    int rowCount_ = 0;
    bool initialised_ = false;
    std::string pendingCommandLine_;
    int rowHeight_ = 0;
    int labelWidth_ = 0;
    WorkerParams workerParams_;
    std::string hostPath_;
    std::atomic<bool> fromXml_{false};
    ToolFileList inputList_;
    ToolFileList outputList_;  // the texts every handed-back list carries; its files are the produced ones
    HANDLE busyLock_ = nullptr;
    bool holdsBusyLock_ = false;
    std::atomic<int> perFilePercent_{100};
    HICON icon_ = nullptr;
};

template <typename Measure>
std::string ToolDialog::rowText(const std::string& path, int labelWidth, Measure width) {
    if (width(path) <= labelWidth) return path;
    const size_t head = path.size() < 10 ? path.size() : 10;
    const size_t rest = path.size() - head;
    size_t tail = path.size() > 17 ? path.size() - 17 : 0;
    if (tail > rest) tail = rest;
    std::string text;
    for (;; --tail) {
        text = path.substr(0, head) + "......" + path.substr(path.size() - tail);
        if (width(text) <= labelWidth || tail == 0) break;
    }
    return text;
}

}  // namespace tools
