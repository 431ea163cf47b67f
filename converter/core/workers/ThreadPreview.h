// The development worker: the one thread that develops raw data.  Command 1
// develops the preview from the requested parameter block and hands the
// result to the preview pane; command 2 converts one queued file through the
// model.  Every other thread edits its own snapshot of the block and hands it
// in with `requestPreview`; the worker marks which stages changed, develops
// outside its lock and repeats while the request keeps changing.
//
// Life cycle: the program makes one as a static object (after the binding
// and the queue worker); `instance` answers the one made last.  `startWorker`
// (the task's step, on the user-interface thread at start-up) makes the lock
// and the events and starts the thread; `stop` ends it and waits; the
// destructor stops and closes everything.
//
// Threads: the lock (a recursive mutex) guards the request, its flags and
// images, the snapshots, the pending commands and the binding's current block
// while they are copied.  The worker touches no window: the preview pane's
// and panels' calls and the display operations run on the user-interface
// thread (UiThreadCalls); the worker waits for those it needs without holding
// the lock.  The stop bytes, the command and the exit flag are atomics.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "DevelopParams.h"
#include "Key.h"
#include "PreviewDevelopment.h"
#include "RawDevelopContext.h"
#include "TaskThreaded.h"

namespace converter {

class ThreadPreview : public TaskThreaded {
public:
    static const framework::Key self;  // "ThreadPreview::self"

    // Commands (the `command` word).
    enum Command : int { kIdle = 0, kPreview = 1, kConvert = 2, kEnded = 4 };
    // Thread slots: one snapshot each; the program uses three (the
    // user-interface thread, the worker, the queue worker).
    static constexpr int kSnapshotSlots = 4;

    ThreadPreview();
    ~ThreadPreview() override;

    // The worker made last, or null once it is gone.
    static ThreadPreview* instance();

    void* lookup(const framework::Key& key) override;
    void step() override { startWorker(); }

    // Makes the lock and the five events, takes the calling thread's slot
    // and starts the thread.  Nothing when the thread runs already.
    void startWorker();
    // Tells the worker to end (its quit event, the binding's abort), waits
    // until the thread has ended and closes it.
    int stop() override;

    // The recursive lock, through a holder that names the taken lock.  The
    // holds are the thread's LockHolds: what waits for them runs after the
    // last one.
    void lock(HANDLE* holder);
    // Takes the lock when no other thread holds it: false when one does
    // (true, with nothing to hold, before the lock is made).
    bool tryLock(HANDLE* holder);
    void unlock(HANDLE* holder);
    // Holds the lock for a scope.
    class Locked {
    public:
        explicit Locked(ThreadPreview& worker) : worker_(worker) { worker_.lock(&holder_); }
        ~Locked() { worker_.unlock(&holder_); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        ThreadPreview& worker_;
        HANDLE holder_ = nullptr;
    };

    // The calling thread's slot: its position in the thread table, taken on
    // first use; -1 for a thread beyond the snapshots.  Throws -1 when the
    // table cannot grow.
    int threadSlot();
    // The calling thread's snapshot refreshed from the request (its
    // clearPreview mark cleared); the request itself while no thread runs;
    // null for a thread without a slot.  The caller edits it without the lock.
    DevelopParams* readSnapshot();
    // The calling thread's snapshot as it stands: what its last readSnapshot
    // handed out with the thread's changes since (read first when the thread
    // has read none).  For what runs inside a change of the snapshot and
    // needs its values: a refresh there would drop the change before it is
    // requested.
    DevelopParams* ownSnapshot();
    // Hands `snapshot` in as the new request and wakes the worker: false
    // while no thread runs (also once the worker has ended) or without a
    // snapshot.  A request during a
    // conversion stays pending and is developed after it.
    bool requestPreview(DevelopParams* snapshot);
    // The number of the request handed in last (each requestPreview that
    // reaches a running worker counts one).
    unsigned requestSerial();
    // Whether the preview work for request number `serial` has ended: its
    // preview was handed to the pane, found to change nothing, or failed,
    // and no newer request waits.  True without a running worker, which
    // would never develop it.  Any thread.
    bool previewAnswered(unsigned serial);
    // Copies the binding's current block, flags and (copies of the) images
    // back into the request; with waitFirst after the running preview ended.
    bool takeCurrentBlock(bool waitFirst);
    // Marks in `request`'s flags what changed against `current`: whether a
    // stage is to be redone.
    static bool markChangedStages(DevelopParams& request, const DevelopParams& current);
    // Posts the conversion of `entry` once the previous one has ended: false
    // when the preview was stopped meanwhile or the worker is ending.
    bool requestConversion(framework::Object* entry);
    // -1 when no thread runs or the worker ends meanwhile; else, after the
    // preview is done, 1 when the binding was told to stop, 0 otherwise.  On
    // the worker's own thread it answers at once.
    int waitPreviewDone();
    // The same, and on the user-interface thread its windows are painted and
    // its timers run meanwhile (UiThreadCalls::waitPainting): no input is
    // taken, so no command starts.
    int waitPreviewDonePainting();
    // The same for the conversion.
    int waitConvertDone();
    void setConvertDone();
    // A preview or a conversion has not ended within `milliseconds` (false
    // without a thread or once its end is recorded; at the end both done
    // events are signalled).
    bool isBusy(DWORD milliseconds);
    bool isPreviewing();
    bool isConverting();
    // The worker is told to end (its quit event or the application's exit flag).
    bool shouldStop();
    // Sets the pick request of the request and of the binding's current block.
    void setPickRequest(bool on);
    // Sets the output format and file kind of the request and of the calling
    // thread's snapshot, so that the next preview does not copy an older
    // format into the binding's block that the conversion writes.
    void setRequestedFormat(std::uint32_t format, std::uint16_t fileKind);
    // The request has custom settings and the edition's gray-picker mode of
    // white balance.
    bool isGrayPickerActive();
    bool hasGrayPoint();
    std::int16_t lastConversionResult() const { return lastConversionResult_.load(); }
    // The command word: kEnded once the thread has ended, where the edition
    // records the end; otherwise the last command stays.
    int command() const { return command_.load(); }

    // The binding's development of the preview (null: nothing to develop).
    void setDevelopment(PreviewDevelopment* development) { development_.store(development); }

    HANDLE previewDoneEvent() const { return previewDone_; }
    HANDLE conversionDoneEvent() const { return conversionDone_; }
    HANDLE exitedEvent() const { return exitedEvent_; }
    HANDLE quitEvent() const { return quitEvent_; }

private:
    static int runWorker(TaskThreaded* task);
    void workerLoop();
    // One preview development with its hand-back: false when the worker is to end.
    bool developPreview();
    bool handBack(unsigned developedSerial);
    // The preview command of an edition whose binding develops nothing:
    // the request (number `takenSerial`) goes to the binding, which answers
    // at once, and the command is finished.  Called with the lock in
    // `holder`, released.
    bool takePreviewAsDone(HANDLE& holder, RawDevelopContext& b, unsigned takenSerial);
    // One conversion: false when the worker is to end.
    bool convert();
    // Copies the binding's block into the request: everything, or with a
    // newer request only the development's results.
    void takeCurrentLocked(bool keepNewerRequest);
    // The command word from the pending and running work (under the lock).
    void updateCommand();
    // Finishes the preview when nothing is pending (under the lock).
    void previewFinished();
    int waitDone(HANDLE done, bool signalOnQuit, bool painting = false);
    void closeHandles();

    // The binding's lock hook: initialiseSettings takes the worker's lock.
    struct BindingLock : WorkerLock {
        ThreadPreview* worker;
        explicit BindingLock(ThreadPreview* w) : worker(w) {}
        void lock() override;
        void unlock() override;
    } bindingLock_{this};

    DWORD tlsIndex_ = TLS_OUT_OF_INDEXES;
    HANDLE mutex_ = nullptr;
    HANDLE previewDone_ = nullptr;
    HANDLE conversionDone_ = nullptr;
    HANDLE workEvent_ = nullptr;
    HANDLE quitEvent_ = nullptr;
    HANDLE exitedEvent_ = nullptr;
    framework::Object* conversionEntry_ = nullptr;  // not counted
    std::atomic<int> command_{kIdle};
    std::atomic<bool> ended_{false};  // the thread has ended (whatever the command word says)
    DevelopParams request_;  // with the request's flags and images
    DevelopParams snapshots_[kSnapshotSlots];
    bool snapshotRead_[kSnapshotSlots] = {};  // each slot's thread has read it once
    std::int32_t lastWhitePoint_[2] = {};
    std::atomic<std::int16_t> lastConversionResult_{0};
    std::atomic<PreviewDevelopment*> development_{nullptr};

    // Under the lock: what is asked for and what runs.
    bool previewPending_ = false;
    bool conversionPending_ = false;
    bool previewRunning_ = false;
    bool conversionRunning_ = false;
    unsigned requestSerial_ = 0;  // counts the requests handed in
    // The newest request whose preview work has ended; written under the
    // lock, read without it.
    std::atomic<unsigned> answeredSerial_{0};

    CRITICAL_SECTION slotGuard_;
    std::vector<DWORD> threadIds_;
};

// The development worker's mutex for a scope; nothing without a worker.
class WorkerHold {
public:
    explicit WorkerHold(ThreadPreview* worker) : worker_(worker) {
        if (worker_) worker_->lock(&holder_);
    }
    ~WorkerHold() {
        if (worker_) worker_->unlock(&holder_);
    }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

private:
    ThreadPreview* worker_;
    HANDLE holder_ = nullptr;
};

}  // namespace converter
