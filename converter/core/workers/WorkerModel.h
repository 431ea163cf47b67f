// The model as the two workers use it: the queue under its lock, the
// entries' states, the display operations (status text, gauge, messages),
// the panes the workers refresh, the new-file mark and the steps of a run.
// ModelVexlor implements it; `current` finds it through the converter
// application, so the workers need nothing of the model's class.
//
// Threads: as ModelVexlor says of each operation; the pane accessors answer
// plain pointers that only the user-interface thread may use.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DevelopmentDisplay.h"
#include "Medium.h"
#include "QueueWorker.h"
#include "Ref.h"

namespace converter {

class ViewVexlorList;
class PartVexlorPreview;
class PartVexlorTone;
class PartVexlorWhite;
class PartVexlorTemp;
class RawDevelopContext;
struct DevelopParams;

// Queue-entry states.
namespace entry_state {
constexpr int kQueued = 1;
constexpr int kCurrent = 2;
constexpr int kDone = 4;
constexpr int kFailed = 8;  // or skipped
}  // namespace entry_state

// Status-line texts after a new file's first preview.
constexpr int kStatusQueueFinished = 1347;
constexpr int kStatusReady = 1348;
// Status-line text at the end of a run: "Completed."
constexpr int kStatusCompleted = 1349;

class WorkerModel : public DevelopmentDisplay {
public:
    // The application's model: null without a converter application, without
    // a model, or once the application is exiting.
    static WorkerModel* current();

    // ---- panes and the main window ----
    virtual ViewVexlorList* listView() const = 0;
    virtual PartVexlorPreview* previewPart() const = 0;
    virtual PartVexlorTone* tonePart() const = 0;
    virtual PartVexlorWhite* whitePart() const = 0;
    virtual PartVexlorTemp* temperaturePart() const = 0;
    // The main window, which fatal results close with WM_CLOSE.
    virtual HWND mainWindow() const = 0;
    // Places and shows the main window when it is not shown yet.
    virtual void placeMainWindow() = 0;
    virtual void updateControls(int settingsBusy) = 0;
    // The development worker has ended the preview work for every request
    // handed in so far (called on the worker, holding no lock).
    virtual void previewAnswered() = 0;
    virtual void updateFormatList(int camera, DevelopParams* block, bool locked) = 0;
    virtual void syncPanelsFromEngine(RawDevelopContext* binding) = 0;

    // ---- display operations ----
    virtual void setStatusText(int stringId) = 0;
    // Message `code` (a message id or a library result); answers its id.
    virtual std::int16_t showMessage(int code, int withCancel = 0) = 0;

    // ---- queue ----
    // Every change and copy of the queue happens under its lock, never held
    // across a window call, a library call or a wait.
    class QueueLock {
    public:
        explicit QueueLock(const WorkerModel& model) : model_(model) { model_.lockQueue(); }
        ~QueueLock() { model_.unlockQueue(); }
        QueueLock(const QueueLock&) = delete;
        QueueLock& operator=(const QueueLock&) = delete;

    private:
        const WorkerModel& model_;
    };
    virtual void lockQueue() const = 0;
    virtual void unlockQueue() const = 0;
    virtual QueueWorker* queueWorker() const = 0;
    // A counted copy of the queue, and its release under the lock.
    virtual void snapshotQueue(framework::RefArray<toolkit::Medium>& copy) const = 0;
    virtual void releaseSnapshot(framework::RefArray<toolkit::Medium>& copy) const = 0;
    virtual bool removeQueuedEntry(const toolkit::Medium* entry) = 0;
    virtual bool allEntriesIn(int mask) const = 0;
    virtual bool anyEntryIn(int mask) const = 0;
    virtual int entryCount() const = 0;
    virtual int entryState(int i) const = 0;
    virtual unsigned queueFlags() const = 0;

    // ---- the steps of a run ----
    virtual int showEntry(toolkit::Medium* entry) = 0;
    virtual void finishRun() = 0;
    virtual void resetPreview() = 0;
    virtual std::int16_t loadSettingsFile() = 0;
    virtual bool takeNewFileMark() = 0;
    virtual bool runStopRequested() const = 0;
    virtual std::int16_t convertQueuedFile(framework::Object* entry) = 0;
    // The edition's own steps for an entry made current and after a
    // conversion, with this model (only where the edition has them).
    virtual int editionEntryMadeCurrent(toolkit::Medium* entry, bool resetDue) = 0;
    virtual void editionConversionEnded() = 0;

protected:
    ~WorkerModel() = default;
};

}  // namespace converter
