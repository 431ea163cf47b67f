/*
 * Develops previews and runs queued conversions, one at a time, on one worker thread. Other
 * threads hand in work: requestPreview copies a snapshot into request_, counts it in
 * requestSerial_ and wakes the worker through workEvent_; requestConversion first waits for the
 * previous conversion. workerLoop takes a pending conversion before a pending preview;
 * developPreview moves the request into the binding's current parameters under the mutex and
 * develops outside it, and handBack copies the results back and refreshes the pane on the
 * user-interface thread. The manual-reset events previewDone_ and conversionDone_ are reset while
 * work is outstanding and set when it ends; callers wait on them together with quitEvent_.
 */
#include "ThreadPreview.h"


#include <cstring>
#include <new>

#include "ConverterAlerts.h"
#include "ConverterApplication.h"
#include "Cursor.h"
#include "Edition.h"
#include "LibraryCallLock.h"
#include "LockHolds.h"
#include "LibraryMessages.h"
#include "PartVexlorPreview.h"
#include "PartVexlorWhite.h"
#include "Result.h"
#include "RgbImage.h"
#include "UiThreadCalls.h"
#include "WorkerModel.h"

namespace converter {

namespace {

constexpr char kSelfText[] = "ThreadPreview::self";

// The instance made last; the destructor clears it only while it still names that instance.
std::atomic<ThreadPreview*> g_instance{nullptr};

RawDevelopContext* binding() { return RawDevelopContext::instance(); }

void setInterrupt(bool on) {
    if (RawDevelopContext* b = binding()) b->setInterrupt(on);
}

// 0 without a binding; callers read any value above 0 as a stopped development.
int stopState() {
    RawDevelopContext* b = binding();
    return b ? b->stopState() : 0;
}

// A zero-timeout poll; a null event counts as unsignalled.
bool signalled(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

HANDLE newEvent(bool signalledAtFirst) {
    HANDLE event = CreateEventA(nullptr, TRUE, signalledAtFirst ? TRUE : FALSE, nullptr);
    if (!event) framework::fail(framework::kNoMemory);
    return event;
}

// An event made on the first start, set back to its first state on a later one.
void prepareEvent(HANDLE& event, bool signalledAtFirst) {
    // The first start makes the event; later starts reuse the handle and only set or reset it.
    if (!event) {
        event = newEvent(signalledAtFirst);
    } else if (signalledAtFirst) {
        SetEvent(event);
    } else {
        ResetEvent(event);
    }
}

// A full copy (size, pixels, resolution) of an RGB image; null for none, or
// when memory runs out (the pane then shows nothing).
framework::Object* copyImage(framework::Object* source) {
    auto* image = framework::lookupAs<toolkit::RgbImage>(source, toolkit::RgbImage::self);
    if (!image) return nullptr;
    const toolkit::RgbImage::Raster& raster = image->raster();
    toolkit::InlineRgbImage* copy;
    try {
        copy = toolkit::InlineRgbImage::create(framework::Point(raster.width, raster.height));
    } catch (int) {
        return nullptr;
    }
    for (int y = 0; y < raster.height; ++y)
        std::memcpy(copy->row(y), image->row(y), static_cast<std::size_t>(raster.width) * 3);
    copy->setResolution(image->xDpi(), image->yDpi());
    return copy;
}

void clearFlags(DevelopParams& block) {
    // These four flags say which stages the next development must redo; all zero means nothing to
    // redo.
    block.redevelopPlanes = block.reapplySettings = block.redevelopBitmaps = block.rebuildImages = 0;
}

void copyFlags(DevelopParams& to, const DevelopParams& from) {
    to.redevelopPlanes = from.redevelopPlanes;
    to.reapplySettings = from.reapplySettings;
    to.redevelopBitmaps = from.redevelopBitmaps;
    to.rebuildImages = from.rebuildImages;
}

// What a development writes into its block besides the images: the
// rectangles and margins of what it developed and the gray-point results.
void copyResults(DevelopParams& to, const DevelopParams& from) {
    to.regionPreview = from.regionPreview;
    to.zoomedExtent = from.zoomedExtent;
    to.imageRect = from.imageRect;
    to.previewRect = from.previewRect;
    to.regionRect = from.regionRect;
    std::memcpy(to.visibleMargins, from.visibleMargins, sizeof to.visibleMargins);
    std::memcpy(to.viewOrigin, from.viewOrigin, sizeof to.viewOrigin);
    to.pickPreviewX = from.pickPreviewX;
    to.pickPreviewY = from.pickPreviewY;
    to.grayPointSet = from.grayPointSet;
    std::memcpy(to.grayPoints, from.grayPoints, sizeof to.grayPoints);
}

// The pane lets go of the worker's images before they are replaced.
void clearPaneImage(WorkerModel* model, HANDLE stop) {
    if (!model) return;
    // Run on the user-interface thread; the quit event is handed in as the call's stop.
    UiThreadCalls::call(
        [model] {
            if (PartVexlorPreview* pane = model->previewPart()) pane->clearImageFlag();
        },
        stop);
}

}  // namespace

const framework::Key ThreadPreview::self(kSelfText);

ThreadPreview::ThreadPreview() {
    // The critical section guards threadIds_, and the TLS index caches each thread's slot.
    InitializeCriticalSection(&slotGuard_);
    tlsIndex_ = TlsAlloc();
    g_instance.store(this);
    // Every hold the binding takes goes through bindingLock_, that is, through this worker's
    // mutex.
    RawDevelopContext::setWorkerLock(&bindingLock_);
}

ThreadPreview::~ThreadPreview() {
    stop();
    RawDevelopContext::setWorkerLock(nullptr);
    ThreadPreview* self = this;
    // The compare leaves a newer instance registered.
    g_instance.compare_exchange_strong(self, nullptr);
    closeHandles();
    if (tlsIndex_ != TLS_OUT_OF_INDEXES) TlsFree(tlsIndex_);
    DeleteCriticalSection(&slotGuard_);
}

ThreadPreview* ThreadPreview::instance() { return g_instance.load(); }

void* ThreadPreview::lookup(const framework::Key& key) {
    if (key == self) return this;
    return TaskThreaded::lookup(key);
}

void ThreadPreview::closeHandles() {
    // Each handle is closed and nulled, so a later startWorker makes all of them anew.
    for (HANDLE* handle : {&exitedEvent_, &quitEvent_, &workEvent_, &conversionDone_, &previewDone_, &mutex_}) {
        if (*handle) CloseHandle(*handle);
        *handle = nullptr;
    }
}

// The binding's holds of one thread may nest: the outermost one takes the
// mutex through its holder, the inner ones ride on that hold.
namespace {
thread_local HANDLE t_bindingHolder = nullptr;
thread_local unsigned t_bindingDepth = 0;
}  // namespace

void ThreadPreview::BindingLock::lock() {
    if (t_bindingDepth++ == 0) worker->lock(&t_bindingHolder);
}

void ThreadPreview::BindingLock::unlock() {
    // An unlock without a matching lock on this thread is ignored.
    if (t_bindingDepth > 0 && --t_bindingDepth == 0) worker->unlock(&t_bindingHolder);
}

void ThreadPreview::startWorker() {
    // A running worker is left as it is; the mutex is made once and kept across restarts.
    if (thread()) return;
    if (!mutex_) {
        mutex_ = CreateMutexA(nullptr, FALSE, nullptr);
        if (!mutex_) framework::fail(framework::kNoMemory);
    }
    prepareEvent(exitedEvent_, false);
    prepareEvent(workEvent_, false);
    prepareEvent(quitEvent_, false);
    // The done events start signalled: with no work outstanding, waits for them return at once.
    prepareEvent(previewDone_, true);
    prepareEvent(conversionDone_, true);
    {
        Locked l(*this);
        // A previous run's Exit leaves ended_ true and the command possibly kEnded; both are reset
        // here.
        previewPending_ = conversionPending_ = previewRunning_ = conversionRunning_ = false;
        command_.store(kIdle);
        ended_.store(false);
    }
    setRoutine(runWorker);
    // The starting thread takes its snapshot slot before the worker thread takes one.
    threadSlot();
    startThread();
}

int ThreadPreview::stop() {
    // Without a thread the base stop only closes what is left open.
    if (!thread()) return TaskThreaded::stop();
    // The abort first: whatever wakes on the quit event finds it set.
    if (RawDevelopContext* b = binding()) b->setAbort(true);
    if (quitEvent_) SetEvent(quitEvent_);
    return TaskThreaded::stop();
}

void ThreadPreview::lock(HANDLE* holder) {
    // Before the first start there is no mutex: nothing is taken and the holder stays null.
    if (!mutex_) return;
    WaitForSingleObject(mutex_, INFINITE);
    *holder = mutex_;
    LockHolds::taken();
}

bool ThreadPreview::tryLock(HANDLE* holder) {
    if (!mutex_) return true;
    const DWORD taken = WaitForSingleObject(mutex_, 0);
    // Zero timeout; an abandoned mutex is owned by the caller, so it counts as taken.
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return false;
    *holder = mutex_;
    LockHolds::taken();
    return true;
}

void ThreadPreview::unlock(HANDLE* holder) {
    // A null holder means nothing was taken, so unlocking after a no-op lock does nothing.
    if (!*holder) return;
    ReleaseMutex(*holder);
    *holder = nullptr;
    LockHolds::released();
}

int ThreadPreview::threadSlot() {
    // The slot is cached as slot plus 1, because a thread's TLS value starts at 0: slot 0 is kept
    // as 1.
    if (tlsIndex_ != TLS_OUT_OF_INDEXES) {
        const auto kept = reinterpret_cast<std::uintptr_t>(TlsGetValue(tlsIndex_));
        if (kept) return static_cast<int>(kept - 1);
    }
    const DWORD id = GetCurrentThreadId();
    int slot = -1;
    EnterCriticalSection(&slotGuard_);
    // Searched under slotGuard_; a thread found nowhere gets the next free slot, up to
    // kSnapshotSlots.
    for (int i = static_cast<int>(threadIds_.size()) - 1; i >= 0; --i) {
        if (threadIds_[i] == id) {
            slot = i;
            break;
        }
    }
    if (slot < 0 && threadIds_.size() < static_cast<std::size_t>(kSnapshotSlots)) {
        try {
            threadIds_.push_back(id);
        } catch (const std::bad_alloc&) {
            // The guard is released before framework::fail, so it is not left held if fail leaves
            // this function.
            LeaveCriticalSection(&slotGuard_);
            framework::fail(framework::kNoMemory);
        }
        slot = static_cast<int>(threadIds_.size()) - 1;
    }
    LeaveCriticalSection(&slotGuard_);
    if (slot >= 0 && tlsIndex_ != TLS_OUT_OF_INDEXES)
        TlsSetValue(tlsIndex_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot) + 1));
    // -1 once every slot belongs to another thread; snapshot callers then get null.
    return slot;
}

DevelopParams* ThreadPreview::readSnapshot() {
    // Before the thread exists the request itself is every caller's snapshot.
    if (!thread()) return &request_;
    const int slot = threadSlot();
    if (slot < 0) return nullptr;
    Locked l(*this);
    DevelopParams& snapshot = snapshots_[slot];
    // Marked read, so ownSnapshot answers this copy, with the thread's own changes, until the next
    // readSnapshot.
    snapshotRead_[slot] = true;
    copyEditionSettings(snapshot, request_);
    // A snapshot never carries clearPreview back into a request.
    snapshot.clearPreview = 0;
    copyFlags(snapshot, request_);
    snapshot.analysisImage = request_.analysisImage;
    snapshot.displayImage = request_.displayImage;
    return &snapshot;
}

DevelopParams* ThreadPreview::ownSnapshot() {
    if (!thread()) return &request_;
    const int slot = threadSlot();
    if (slot < 0) return nullptr;
    return snapshotRead_[slot] ? &snapshots_[slot] : readSnapshot();
}

bool ThreadPreview::requestPreview(DevelopParams* snapshot) {
    // Refused without a thread, without a snapshot, or once the worker has ended.
    if (!thread() || !snapshot || ended_.load()) return false;
    WorkerModel* model = WorkerModel::current();
    Locked l(*this);
    copyEditionSettings(request_, *snapshot);
    request_.redevelopPlanes = snapshot->redevelopPlanes;
    request_.reapplySettings = snapshot->reapplySettings;
    if (PartVexlorWhite* white = model ? model->whitePart() : nullptr) {
        const PartVexlorWhite::Point point = white->point();
        // A moved white point forces a reapply even when the snapshot asked for none: last
        // (10,20), now (12,20), so reapplySettings becomes 1 in both blocks.
        if (point.x != lastWhitePoint_[0] || point.y != lastWhitePoint_[1]) {
            lastWhitePoint_[0] = point.x;
            lastWhitePoint_[1] = point.y;
            snapshot->reapplySettings = 1;
            request_.reapplySettings = 1;
        }
    }
    request_.redevelopBitmaps = snapshot->redevelopBitmaps;
    request_.rebuildImages = snapshot->rebuildImages;
    // Each accepted request gets the next serial; previewAnswered compares against it.
    ++requestSerial_;
    if (workEvent_) {
        previewPending_ = true;
        // Reset here, so a wait for previewDone_ lasts until this request has been answered.
        ResetEvent(previewDone_);
        // A running preview development stops at its next check; a
        // conversion goes on and the preview follows it.
        if (!conversionRunning_ && !conversionPending_) setInterrupt(true);
        updateCommand();
        SetEvent(workEvent_);
    }
    return true;
}

unsigned ThreadPreview::requestSerial() {
    Locked l(*this);
    return requestSerial_;
}

bool ThreadPreview::previewAnswered(unsigned serial) {
    if (!thread() || ended_.load()) return true;
    // The signed difference survives wrap-around: answered 2 against serial 0xFFFFFFFF gives 3, so
    // it counts as answered.
    return static_cast<int>(answeredSerial_.load() - serial) >= 0;
}

bool ThreadPreview::markChangedStages(DevelopParams& request, const DevelopParams& current) {
    // An edition's own marker takes precedence; otherwise the generic one marks the stages in
    // which the two blocks differ, and any marked flag answers true.
    if (const auto mark = edition().markChangedStages) return mark(request, current);
    converter::markChangedStages(current, request);
    return request.redevelopPlanes || request.reapplySettings || request.redevelopBitmaps || request.rebuildImages;
}

void ThreadPreview::takeCurrentLocked(bool keepNewerRequest) {
    RawDevelopContext* b = binding();
    if (!b) return;
    DevelopParams& current = b->currentParams();
    // A newer request keeps its settings and gains the development's redo flags by OR, so no stage
    // it asked for is dropped.
    if (keepNewerRequest) {
        copyResults(request_, current);
        request_.redevelopPlanes |= current.redevelopPlanes;
        request_.reapplySettings |= current.reapplySettings;
        request_.redevelopBitmaps |= current.redevelopBitmaps;
        request_.rebuildImages |= current.rebuildImages;
    } else {
        copyEditionSettings(request_, current);
        copyFlags(request_, current);
    }
    // In both cases the request holds its own copies of the developed images.
    request_.analysisImage = copyImage(current.analysisImage.get());
    request_.displayImage = copyImage(current.displayImage.get());
}

bool ThreadPreview::takeCurrentBlock(bool waitFirst) {
    if (waitFirst) {
        // Waiting first lets a running preview end before its results are taken.
        waitPreviewDone();
        setInterrupt(false);
    }
    clearPaneImage(WorkerModel::current(), quitEvent_);
    Locked l(*this);
    takeCurrentLocked(false);
    return true;
}

bool ThreadPreview::requestConversion(framework::Object* entry) {
    if (!thread() || ended_.load()) return false;
    // A development that ended in a stopped state refuses the conversion; the done event is set so
    // that no one waits for it.
    if (waitPreviewDone() > 0) {
        setInterrupt(false);
        SetEvent(conversionDone_);
        return false;
    }
    const HANDLE handles[2] = {conversionDone_, quitEvent_};
    // Waits for the previous conversion; on quit the done event is set for any later waiter.
    if (UiThreadCalls::wait(2, handles, INFINITE) != WAIT_OBJECT_0) {
        SetEvent(conversionDone_);
        return false;
    }
    Locked l(*this);
    // Checked again: the worker may have ended during the wait.
    if (ended_.load()) return false;
    if (workEvent_) {
        conversionEntry_ = entry;
        conversionPending_ = true;
        ResetEvent(conversionDone_);
        updateCommand();
        SetEvent(workEvent_);
    }
    return true;
}

int ThreadPreview::waitDone(HANDLE done, bool signalOnQuit, bool painting) {
    // -1 when the worker is not running or quit came first; 0 when done; 1 when done with the
    // library in a stopped state.
    if (!isRunning()) return -1;
    // The worker itself never waits for its own work (it would wait forever).
    if (onOwnThread()) return stopState() > 0 ? 1 : 0;
    const HANDLE handles[2] = {done, quitEvent_};
    const DWORD woken =
        painting ? UiThreadCalls::waitPainting(2, handles, INFINITE) : UiThreadCalls::wait(2, handles, INFINITE);
    if (woken != WAIT_OBJECT_0) {
        // The conversion wait signals its event on quit, so later waits on it also return.
        if (signalOnQuit) SetEvent(done);
        return -1;
    }
    return stopState() > 0 ? 1 : 0;
}

int ThreadPreview::waitPreviewDone() { return waitDone(previewDone_, false); }

int ThreadPreview::waitPreviewDonePainting() { return waitDone(previewDone_, false, true); }

int ThreadPreview::waitConvertDone() { return waitDone(conversionDone_, true); }

void ThreadPreview::setConvertDone() {
    if (conversionDone_) SetEvent(conversionDone_);
}

bool ThreadPreview::isBusy(DWORD milliseconds) {
    if (!thread() || command_.load() == kEnded) return false;
    // One time budget covers both events: with 100 ms, if the preview wait takes 60, the
    // conversion wait gets 40; unsigned tick subtraction survives the counter's wrap.
    const DWORD start = GetTickCount();
    for (HANDLE done : {previewDone_, conversionDone_}) {
        const DWORD spent = GetTickCount() - start;
        const DWORD left = spent >= milliseconds ? 0 : milliseconds - spent;
        if (UiThreadCalls::wait(done, left) != WAIT_OBJECT_0) return true;
    }
    return false;
}

// Outstanding work counts too: a reset done event with the command still idle is reported as
// previewing.
bool ThreadPreview::isPreviewing() { return command_.load() == kPreview || (previewDone_ && !signalled(previewDone_)); }

bool ThreadPreview::isConverting() {
    return command_.load() == kConvert || (conversionDone_ && !signalled(conversionDone_));
}

bool ThreadPreview::shouldStop() {
    if (signalled(quitEvent_)) return true;
    ConverterApplication* application = ConverterApplication::current();
    return application && application->isExiting();
}

void ThreadPreview::setPickRequest(bool on) {
    // Editions without this pass-through leave the pick request as it is.
    if (!edition().workerPassesPickRequest) return;
    Locked l(*this);
    request_.pickRequest = on ? 1 : 0;
    if (RawDevelopContext* b = binding()) b->currentParams().pickRequest = on ? 1 : 0;
}

void ThreadPreview::setRequestedFormat(std::uint32_t format, std::uint16_t fileKind) {
    Locked l(*this);
    request_.outputFormat = format;
    request_.outputFileKind = fileKind;
    if (!thread()) return;  // the request is every thread's snapshot then
    const int slot = threadSlot();
    // An unread snapshot is left; it is filled on its first read.
    if (slot < 0 || !snapshotRead_[slot]) return;
    snapshots_[slot].outputFormat = format;
    snapshots_[slot].outputFileKind = fileKind;
}

bool ThreadPreview::isGrayPickerActive() {
    Locked l(*this);
    return request_.customSettings == 1 && request_.whiteBalanceMode == edition().grayPickerMode;
}

bool ThreadPreview::hasGrayPoint() {
    Locked l(*this);
    return request_.grayPointSet != 0;
}

void ThreadPreview::updateCommand() {
    // After the end the command is left as Exit recorded it.
    if (ended_.load()) return;
    // A conversion, running or pending, takes precedence over a preview.
    if (conversionRunning_ || conversionPending_) {
        command_.store(kConvert);
    } else if (previewRunning_ || previewPending_) {
        command_.store(kPreview);
    } else {
        command_.store(kIdle);
    }
}

void ThreadPreview::previewFinished() {
    // Called with the worker's lock held; a newer pending preview keeps previewDone_ reset and its
    // serial unanswered until that preview ends.
    previewRunning_ = false;
    if (!previewPending_) {
        answeredSerial_.store(requestSerial_);
        SetEvent(previewDone_);
    }
    updateCommand();
}

// ---- the worker's thread ----

int ThreadPreview::runWorker(TaskThreaded* task) {
    auto* worker = static_cast<ThreadPreview*>(task);
    // Every way out leaves the done events signalled (nobody waits for work
    // that will not come) and says that the worker has ended.
    struct Exit {
        ThreadPreview* worker;
        ~Exit() {
            {
                Locked l(*worker);
                worker->previewPending_ = worker->conversionPending_ = false;
                worker->previewRunning_ = worker->conversionRunning_ = false;
                worker->ended_.store(true);
                // An edition that records no end keeps the last command.
                if (edition().workerRecordsEnd) worker->command_.store(kEnded);
            }
            SetEvent(worker->previewDone_);
            SetEvent(worker->conversionDone_);
            SetEvent(worker->exitedEvent_);
        }
    } exit{worker};
    // The worker's message boxes are given up when it is told to end.
    UiThreadCalls::setThreadStop(worker->quitEvent_);
    // Anything the loop throws ends the thread; Exit still signals the done events and marks the
    // end.
    try {
        worker->threadSlot();
        worker->workerLoop();
    } catch (...) {
    }
    return 1;
}

void ThreadPreview::workerLoop() {
    // Starts from the current serial, so only answers given during this loop are reported.
    unsigned told = answeredSerial_.load();
    for (;;) {
        // The model hears of every answered request, also of those that end
        // without a hand-back (nothing to redo, a failure), outside the lock.
        if (answeredSerial_.load() != told) {
            told = answeredSerial_.load();
            if (WorkerModel* model = WorkerModel::current()) model->previewAnswered();
        }
        if (shouldStop()) return;
        int next = kIdle;
        {
            Locked l(*this);
            if (conversionPending_) {
                next = kConvert;
            } else if (previewPending_) {
                next = kPreview;
            } else {
                // Reset in the same locked step that found nothing pending, so a request handed in
                // after it sets the event again and the wait below returns.
                ResetEvent(workEvent_);
            }
        }
        if (next == kIdle) {
            const HANDLE handles[2] = {workEvent_, quitEvent_};
            // Quit, or a failed wait, ends the loop.
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return;
            continue;
        }
        // Either step answering false ends the worker.
        if (!(next == kConvert ? convert() : developPreview())) return;
    }
}

bool ThreadPreview::developPreview() {
    HANDLE holder = nullptr;
    lock(&holder);
    ResetEvent(previewDone_);
    previewPending_ = false;
    previewRunning_ = true;
    updateCommand();
    // handBack compares this serial with requestSerial_ to tell whether a newer request came in
    // during the development.
    const unsigned serial = requestSerial_;
    RawDevelopContext* b = binding();
    PreviewDevelopment* development = development_.load();
    if (!b) {
        previewFinished();
        unlock(&holder);
        return true;
    }
    DevelopParams& current = b->currentParams();
    // A cleared preview drops or adopts the images instead of developing, then hands back at once.
    if (request_.clearPreview) {
        unlock(&holder);
        if (development) {
            development->adoptParameters(current);
        } else {
            current.analysisImage.release();
            current.displayImage.release();
            current.redevelopBitmaps = 1;
        }
        return handBack(serial);
    }
    // Nothing to redo: the request is answered without touching the library.
    if (!markChangedStages(request_, current)) {
        b->setInterrupt(false);
        previewFinished();
        unlock(&holder);
        return true;
    }
    if (!edition().previewDevelops) return takePreviewAsDone(holder, *b, serial);
    // Posted, not waited for: the cursor changes while the development runs.
    UiThreadCalls::post(framework::beginBusyCursor);
    copyEditionSettings(current, request_);
    copyFlags(current, request_);
    // Cleared before the mutex is released, so only a request handed in after this point
    // interrupts the development.
    b->setInterrupt(false);
    unlock(&holder);

    int result;
    try {
        LibraryCallLock::Held calls;  // the library takes one caller at a time
        result = development ? development->developPreview(current) : rawdev::kFailure;
    } catch (...) {
        // A throw out of the development is handled like a cancel.
        result = rawdev::kCancelled;
    }
    UiThreadCalls::post(framework::endBusyCursor);
    WorkerModel* model = WorkerModel::current();
    if (!model) return false;
    if (result == 0) return handBack(serial);
    if (result == rawdev::kCancelled) {
        // A stop state of 2 is treated as an abort; any other cancel came from a newer request and
        // is developed again below.
        const bool aborted = b->stopState() == 2;
        b->setInterrupt(false);
        if (shouldStop()) return false;
        model->setProgress(0);
        if (!aborted) {
            // Stopped for a newer request: develop again with the newest one.
            Locked l(*this);
            previewRunning_ = false;
            previewPending_ = true;
            updateCommand();
            return true;
        }
    } else {
        model->setProgress(0);
    }
    // On a fatal result previewFinished is skipped; Exit signals the done events once the loop
    // returns.
    const bool fatal = toolkit::isFatalMessage(result);
    {
        Locked l(*this);
        if (fatal) {
            previewRunning_ = false;
        } else {
            previewFinished();
        }
    }
    if (fatal) {
        // The development has shown its message: the program closes.
        if (HWND window = model->mainWindow()) PostMessageA(window, WM_CLOSE, 0, 0);
        SetEvent(quitEvent_);
        return false;
    }
    return true;
}

bool ThreadPreview::takePreviewAsDone(HANDLE& holder, RawDevelopContext& b, unsigned takenSerial) {
    DevelopParams& current = b.currentParams();
    copyEditionSettings(current, request_);
    b.setInterrupt(false);
    unlock(&holder);
    // The binding of such an edition answers at once, developing nothing
    // and calling no library export.
    b.developPreview(current);
    Locked l(*this);
    // Nothing is left to redo; the images are left as they are.  A request
    // handed in meanwhile keeps its flags and is taken next.
    clearFlags(current);
    // A request handed in meanwhile has a newer serial: with 7 taken and 8 now current, request_
    // keeps its flags.
    if (requestSerial_ == takenSerial) clearFlags(request_);
    previewFinished();
    return true;
}

bool ThreadPreview::handBack(unsigned developedSerial) {
    WorkerModel* model = WorkerModel::current();
    clearPaneImage(model, quitEvent_);
    RawDevelopContext* b = binding();
    {
        Locked l(*this);
        // A request handed in during the development stays the request: it
        // keeps its settings and only takes the development's results.
        takeCurrentLocked(requestSerial_ != developedSerial);
        // The request still differs from what was developed, so another pass is queued before the
        // pane is told.
        if (markChangedStages(request_, b->currentParams())) {
            previewRunning_ = false;
            previewPending_ = true;
            updateCommand();
            return true;
        }
        // What the pane is about to show answers every request so far, so
        // its refresh of the controls already ends a waiting change.
        answeredSerial_.store(requestSerial_);
    }
    if (!model) return false;
    UiThreadCalls::call(
        [model] {
            PartVexlorPreview* pane = model->previewPart();
            bool newFile = false;
            if (pane && model->temperaturePart()) {
                pane->setTool(pane->tool());
                newFile = model->takeNewFileMark();
                if (newFile) pane->resetForNewFile();
                pane->update();
            }
            if (!newFile) {
                model->setProgress(0);
                return;
            }
            // The new file's library and settings: its destination formats
            // and the panels.  Without every panel (a model without its
            // settings view) the panels are left as they are.
            model->updateFormatList(0, nullptr, false);
            try {
                model->syncPanelsFromEngine(RawDevelopContext::instance());
            } catch (int) {
            }
            // During a check pass or convert-all the status text belongs to the queue.
            if (model->queueFlags() & (queue_flag::kCheckRunning | queue_flag::kConvertAll)) return;
            const int count = model->entryCount();
            const int last = count > 0 ? model->entryState(count - 1) : 0;
            // The last entry's state picks the status: done or failed means the queue has
            // finished.
            const bool finished = last == entry_state::kDone || last == entry_state::kFailed;
            model->setStatusText(finished ? kStatusQueueFinished : kStatusReady);
        },
        quitEvent_);
    if (shouldStop()) return false;
    Locked l(*this);
    // Checked again after the pane's call, during which a newer request may have come in.
    if (markChangedStages(request_, b->currentParams())) previewPending_ = true;
    previewFinished();
    return true;
}

bool ThreadPreview::convert() {
    framework::Object* entry;
    {
        Locked l(*this);
        conversionPending_ = false;
        conversionRunning_ = true;
        // The entry is taken under the lock, together with the pending flag it answers.
        entry = conversionEntry_;
        ResetEvent(conversionDone_);
        updateCommand();
    }
    // 0 while the conversion runs; the stored result is its outcome.
    lastConversionResult_.store(0);
    WorkerModel* model = WorkerModel::current();
    if (!model) return false;
    std::int16_t result;
    try {
        result = model->convertQueuedFile(entry);
    } catch (std::int16_t code) {
        result = code;
    } catch (...) {
        // An unexpected failure is no success: it is reported and ends the
        // program.  The box belongs to the user-interface thread, as every
        // other message of this worker.
        result = 0;
        UiThreadCalls::call([model, &result] { result = static_cast<std::int16_t>(model->showMessage(kMsgProcessAborted)); },
                            quitEvent_);
        if (!result) result = kMsgProcessAborted;
    }
    lastConversionResult_.store(result);
    // A fatal result ends the worker; Exit clears the running flag and signals conversionDone_.
    if (toolkit::isFatalMessage(result)) return false;
    Locked l(*this);
    conversionRunning_ = false;
    updateCommand();
    SetEvent(conversionDone_);
    return true;
}

}  // namespace converter
