#include "FileQueueTask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ConverterAlerts.h"
#include "ConverterApplication.h"
#include "Cursor.h"
#include "Edition.h"
#include "Failure.h"
#include "LibraryCallLock.h"
#include "LibraryMessages.h"
#include "ObjectPath.h"
#include "codec/MemoryCodecStream.h"
#include "Parameter.h"
#include "PartVexlorPreview.h"
#include "PartVexlorTone.h"
#include "RawDevelopContext.h"
#include "Result.h"
#include "SettingsRecord.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"
#include "ViewVexlorList.h"
#include "WorkerModel.h"

namespace converter {

namespace {

constexpr char kSelfText[] = "FileQueueTask::self";
std::atomic<FileQueueTask*> g_instance{nullptr};

using namespace queue_flag;

// The model as the application holds it, also while exiting: the entries'
// counts change under its queue lock.
WorkerModel* heldModel() {
    ConverterApplication* application = ConverterApplication::current();
    return application ? application->model() : nullptr;
}

// The busy cursor, shown once around a preparation or a conversion.
class BusyCursor {
public:
    void show() {
        if (shown_) return;
        shown_ = true;
        UiThreadCalls::post(framework::beginBusyCursor);
    }
    void restore() {
        if (!shown_) return;
        shown_ = false;
        UiThreadCalls::post(framework::endBusyCursor);
    }
    ~BusyCursor() { restore(); }

private:
    bool shown_ = false;
};

}  // namespace

const framework::Key FileQueueTask::self(kSelfText);

FileQueueTask::FileQueueTask() {
    InitializeCriticalSection(&entryGuard_);
    g_instance.store(this);
}

FileQueueTask::~FileQueueTask() {
    stop();
    for (HANDLE* event : {&idleEvent_, &wakeEvent_, &exitedEvent_}) {
        if (*event) CloseHandle(*event);
        *event = nullptr;
    }
    FileQueueTask* me = this;
    g_instance.compare_exchange_strong(me, nullptr);
    DeleteCriticalSection(&entryGuard_);
}

FileQueueTask* FileQueueTask::instance() { return g_instance.load(); }

QueueWorkerThread* QueueWorkerThread::made() { return g_instance.load(); }

void* FileQueueTask::lookup(const framework::Key& key) {
    if (key == self) return this;
    return TaskThreaded::lookup(key);
}

void FileQueueTask::createEvents() {
    if (isRunning(0)) return;
    if (!stopEvent_) stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!wakeEvent_) wakeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!idleEvent_) idleEvent_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (!exitedEvent_) exitedEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent_ || !wakeEvent_ || !idleEvent_ || !exitedEvent_) return;
    ResetEvent(stopEvent_);
    ResetEvent(exitedEvent_);
    setRoutine(queueWorker);
    startThread();
}

void FileQueueTask::setFlags(unsigned set, unsigned clear) {
    if (!lock()) return;
    unsigned word = queueFlags_.load();
    while (!queueFlags_.compare_exchange_weak(word, set | (word & ~clear))) {
    }
    unlock();
    // The commands follow the new word.  The controls belong to the
    // user-interface thread: from a worker the refresh is posted, and the
    // model is looked up again when it runs (none once exiting).
    if (WorkerModel::current())
        UiThreadCalls::post([] {
            if (WorkerModel* model = WorkerModel::current()) model->updateControls(0);
        });
    if (wakeEvent_) SetEvent(wakeEvent_);
}

void FileQueueTask::clearFlags(unsigned mask) { queueFlags_.fetch_and(~mask); }

void FileQueueTask::requestCheck() {
    ConverterApplication* application = ConverterApplication::current();
    queueFlags_.fetch_or(application && application->formatChosen() ? kSelect : kCheckRequest);
    if (wakeEvent_) SetEvent(wakeEvent_);
}

void FileQueueTask::holdEntry(toolkit::Medium* entry) {
    framework::Ref<toolkit::Medium> previous;
    WorkerModel* model = heldModel();
    if (model) model->lockQueue();
    EnterCriticalSection(&entryGuard_);
    previous = heldEntry_;
    heldEntry_.assign(entry);
    previous.release();
    LeaveCriticalSection(&entryGuard_);
    if (model) model->unlockQueue();
}

framework::Ref<toolkit::Medium> FileQueueTask::heldEntry() {
    WorkerModel* model = heldModel();
    if (model) model->lockQueue();
    EnterCriticalSection(&entryGuard_);
    framework::Ref<toolkit::Medium> copy(heldEntry_);
    LeaveCriticalSection(&entryGuard_);
    if (model) model->unlockQueue();
    return copy;
}

bool FileQueueTask::shouldStop() {
    if (stopEvent_ && WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0) return true;
    ConverterApplication* application = ConverterApplication::current();
    return application && application->isExiting();
}

int FileQueueTask::stop() {
    // The event is closed only once the thread that waits on it has ended.
    if (stopEvent_) SetEvent(stopEvent_);
    const int result = TaskThreaded::stop();
    if (stopEvent_) CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
    holdEntry(nullptr);
    return result;
}

// The routine's state across passes.
class FileQueueTask::Walker {
public:
    explicit Walker(FileQueueTask& task) : task_(task) {}

    void run(std::int16_t& lastCode);

private:
    enum class Next { kPass, kExit };

    Next checkPass();
    Next waitForRequest();
    Next selectPass();
    Next ready();
    Next conversion();
    // The end of a run: after a conversion, or from a select pass that finds
    // every entry finished.  `stopped` when the conversion was stopped.
    Next endOfRun(bool stopped, BusyCursor& cursor);
    // Waits without limit for a wake or the stop: false for the stop.
    bool waitForWake();
    void loadSettingsFile();
    void signalIdle() { SetEvent(task_.idleEvent_); }
    // Prepares the held entry's file and, the first time after a run, applies
    // the library's stored settings.  False when the library cannot prepare
    // the file: the file is named in a message, the entry has failed and is
    // held no more.  A lack of memory is thrown on as its fatal message.
    bool prepareHeldEntry(toolkit::Medium* entry);
    // The library of one entry's file, prepared without the dialog: false
    // when the preparation failed (its message shown); a fatal code is
    // thrown on.
    bool prepareEntryLibrary(toolkit::Medium* entry);
    // The same before the entry's check, only when the loaded library does
    // not serve its file or no session is open.
    bool ensureEntryLibrary(toolkit::Medium* entry);
    // An entry whose library could not be prepared: failed, and the list
    // shows it.
    void failEntry(toolkit::Medium* entry);

    FileQueueTask& task_;
    ConverterApplication* application_ = nullptr;
    WorkerModel* model_ = nullptr;
    framework::RefArray<toolkit::Medium> queue_;
    int queueSize_ = 0;
    bool needLibrarySettings_ = true;
    bool entryPrepared_ = false;
    int lastQueueSize_ = 0;
    std::int16_t lastCode_ = 0;
};

int FileQueueTask::queueWorker(TaskThreaded* task) {
    auto* queue = static_cast<FileQueueTask*>(task);
    // The worker's message boxes are given up when it is told to end.
    UiThreadCalls::setThreadStop(queue->stopEvent_);
    std::int16_t lastCode = 0;
    try {
        Walker(*queue).run(lastCode);
    } catch (...) {
    }
    // The close is posted before the end is told, so that whoever waits for
    // the end finds it queued.
    if (toolkit::isFatalMessage(lastCode))
        if (WorkerModel* model = heldModel())
            if (HWND window = model->mainWindow()) PostMessageA(window, WM_CLOSE, 0, 0);
    SetEvent(queue->idleEvent_);
    SetEvent(queue->exitedEvent_);
    return 1;
}

void FileQueueTask::Walker::run(std::int16_t& lastCode) {
    struct Release {
        Walker& routine;
        std::int16_t& lastCode;
        ~Release() {
            if (WorkerModel* model = heldModel()) model->releaseSnapshot(routine.queue_);
            lastCode = routine.lastCode_;
        }
    } release{*this, lastCode};
    if (ThreadPreview* worker = ThreadPreview::instance()) worker->threadSlot();
    for (;;) {
        application_ = ConverterApplication::current();
        model_ = WorkerModel::current();
        if (!application_ || !model_ || task_.shouldStop()) return;
        // The word is read before the queue is copied: a file queued before
        // its check request is then in the copy.
        ResetEvent(task_.wakeEvent_);
        ResetEvent(task_.idleEvent_);
        const unsigned flags = task_.flags();
        model_->snapshotQueue(queue_);
        queueSize_ = queue_.count();
        Next next = Next::kPass;
        try {
            if (flags & kCheckRequest) {
                next = checkPass();
            } else if (flags & (kStarted | kRunFinished)) {
                next = waitForRequest();
            } else if (flags & (kSelect | kNext)) {
                next = selectPass();
            } else if (flags & kReady) {
                next = ready();
            } else if (flags & (kConvertCurrent | kConvertAll)) {
                next = conversion();
            } else {
                // No bit the worker knows: wait for the next request.
                next = waitForWake() ? Next::kPass : Next::kExit;
            }
        } catch (std::int16_t code) {
            lastCode_ = code;
            if (toolkit::isFatalMessage(code)) next = Next::kExit;
        } catch (...) {
        }
        if (next == Next::kExit) return;
    }
}

bool FileQueueTask::Walker::waitForWake() {
    // Waiting is being idle: other threads may rely on the worker's rest.
    signalIdle();
    const HANDLE events[2] = {task_.wakeEvent_, task_.stopEvent_};
    return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void FileQueueTask::Walker::loadSettingsFile() { model_->loadSettingsFile(); }

FileQueueTask::Walker::Next FileQueueTask::Walker::checkPass() {
    BusyCursor cursor;
    cursor.show();
    model_->setStatusText(0);
    const bool eachEntry = edition().queuePreparesEachEntry;
    for (int i = 0; i < queue_.count() && !application_->formatChosen();) {
        framework::Ref<toolkit::Medium> entry(queue_.at(i));
        if (eachEntry) {
            // Finished entries are not prepared again; a failed one stays
            // queued as failed.
            if (entry && !(entry->state() & (entry_state::kDone | entry_state::kFailed)) &&
                !prepareEntryLibrary(entry.get()))
                failEntry(entry.get());
            ++i;
            if (toolkit::isFatalMessage(lastCode_) || application_->isExiting()) break;
            continue;
        }
        try {
            application_->prepareLibraryForFile(entry ? entry->file() : nullptr);
            ++i;
            continue;
        } catch (std::int16_t code) {
            lastCode_ = code;
        } catch (...) {
        }
        // The preparation has shown its message: the file leaves the queue.
        model_->resetPreview();
        model_->removeQueuedEntry(entry.get());
        {
            WorkerModel::QueueLock hold(*model_);
            entry.release();
        }
        model_->snapshotQueue(queue_);
        if (toolkit::isFatalMessage(lastCode_) || application_->isExiting()) break;
    }
    if (toolkit::isFatalMessage(lastCode_) || application_->isExiting()) return Next::kExit;
    if (queue_.count() == 0) {
        WorkerModel* model = model_;
        UiThreadCalls::call([model] { model->placeMainWindow(); }, task_.stopEvent_);
    }
    cursor.restore();
    if (application_->formatChosen()) {
        task_.setFlags(kSelect, kCheckRequest);
    } else {
        model_->setStatusText(kStatusQueueFinished);
        task_.setFlags(kReady, kCheckRequest);
    }
    signalIdle();
    return Next::kPass;
}

FileQueueTask::Walker::Next FileQueueTask::Walker::waitForRequest() {
    // A request made before this pass began (a file queued while the worker
    // was starting) is served without waiting for another wake.
    if (!(task_.flags() & (kCheckRequest | kSelect | kSettingsLoad)) && !waitForWake()) return Next::kExit;
    ResetEvent(task_.wakeEvent_);
    if (task_.flags() & kSettingsLoad) {
        loadSettingsFile();
        task_.clearFlags(kSettingsLoad);
    }
    task_.setFlags(kCheckRequest, kStarted | kRunFinished);
    return Next::kPass;
}

bool FileQueueTask::Walker::prepareEntryLibrary(toolkit::Medium* entry) {
    try {
        application_->prepareLibraryWithoutDialog(entry->file());
        return true;
    } catch (std::int16_t code) {
        lastCode_ = code;
        if (toolkit::isFatalMessage(code)) throw;
    } catch (...) {
    }
    return false;
}

bool FileQueueTask::Walker::ensureEntryLibrary(toolkit::Medium* entry) {
    RawDevelopContext* binding = RawDevelopContext::instance();
    const char* path = entry->file() ? pathOf(entry->file()) : nullptr;
    if (binding && path) {
        LibraryCallLock::Held calls;
        if (RawDevelopContext::libraryOpen() && binding->compareLibraryForFile(path) == 0) return true;
    }
    return prepareEntryLibrary(entry);
}

void FileQueueTask::Walker::failEntry(toolkit::Medium* entry) {
    entry->setState(entry_state::kFailed);
    WorkerModel* model = model_;
    UiThreadCalls::post([model] {
        if (ViewVexlorList* list = model->listView()) list->refresh();
    });
}

bool FileQueueTask::Walker::prepareHeldEntry(toolkit::Medium* entry) {
    RawDevelopContext* binding = RawDevelopContext::instance();
    ThreadPreview* worker = ThreadPreview::instance();
    if (!binding || !entry) return false;
    codec::MemoryCodecStream stream;
    int failure = 0;
    {
        LibraryCallLock::Held calls;
        try {
            failure = binding->prepareFile(stream);
        } catch (int code) {
            failure = code;
        }
        // A file the library could not prepare is of no further use here.
        if (failure != 0) binding->freeBuffers();
    }
    if (failure != 0) {
        WorkerModel* model = model_;
        if (failure == framework::kNoMemory) {
            UiThreadCalls::call([model] { model->showMessage(kMsgInsufficientMemory); }, task_.stopEvent_);
            throw static_cast<std::int16_t>(kMsgInsufficientMemory);
        }
        // The file opened but cannot be developed: said with its name before
        // it fails, so that the walk goes on with the next file.
        const std::string name = entry->name() ? entry->name() : "";
        QueueWorker* queue = model->queueWorker();
        UiThreadCalls::call([name] { showMessageText(kMsgUnsupportedFile, 0, name.c_str()); },
                            queue ? queue->stopEvent() : nullptr);
        failEntry(entry);
        task_.holdEntry(nullptr);
        return false;
    }
    if (!needLibrarySettings_) return true;
    Parameter* parameter = currentParameter();
    ParameterEntry* settings = parameter ? parameter->findEntryByName(RawDevelopContext::libraryName()) : nullptr;
    bool applied = false;
    if (settings && settings->block && settings->blockSize == static_cast<std::int32_t>(sizeof(SettingsRecord))) {
        const int rotation = settings->rotation & 3;
        binding->currentParams().rotation = rotation;
        SettingsRecord record;
        std::memcpy(&record, settings->block.get(), sizeof record);
        std::int16_t result;
        {
            LibraryCallLock::Held calls;
            result = binding->applySettingsRecord(record);
        }
        applied = result == 0;
        if (applied) {
            WorkerModel* model = model_;
            UiThreadCalls::call(
                [model, binding, rotation] {
                    if (PartVexlorPreview* pane = model->previewPart()) pane->setRotation(rotation);
                    if (PartVexlorTone* tone = model->tonePart()) tone->normalizeEnginePoints(binding);
                },
                task_.stopEvent_);
        }
    }
    if (!applied) {
        {
            LibraryCallLock::Held calls;
            binding->resetParameters();
        }
        WorkerModel* model = model_;
        UiThreadCalls::call(
            [model] {
                if (PartVexlorPreview* pane = model->previewPart()) pane->resetView();
            },
            task_.stopEvent_);
    }
    if (worker) worker->takeCurrentBlock(true);
    needLibrarySettings_ = false;
    return true;
}

FileQueueTask::Walker::Next FileQueueTask::Walker::selectPass() {
    bool becameCurrent = false;
    bool walkToReady = false;
    const bool eachEntry = edition().queuePreparesEachEntry;
    // Entries whose library this walk prepared, each once (by identity
    // only; the queue's copy keeps them).
    std::vector<const toolkit::Medium*> prepared;
    for (int i = 0; i < queue_.count(); ++i) {
        toolkit::Medium* entry = queue_.at(i).get();
        if (!entry) continue;
        const int state = entry->state();
        if (state & (entry_state::kDone | entry_state::kFailed)) continue;
        if (state == entry_state::kCurrent) {
            task_.holdEntry(entry);
            walkToReady = true;
            break;
        }
        if (state != entry_state::kQueued) continue;
        if (eachEntry && std::find(prepared.begin(), prepared.end(), entry) == prepared.end()) {
            // The file is opened with whatever library is loaded: a queue of
            // several cameras needs the entry's own first.
            prepared.push_back(entry);
            if (!ensureEntryLibrary(entry)) {
                failEntry(entry);
                continue;
            }
            // A preparation drops queued files no library serves: the walk
            // starts again on the queue as it is now.
            model_->snapshotQueue(queue_);
            queueSize_ = queue_.count();
            i = -1;
            continue;
        }
        int checked;
        {
            BusyCursor cursor;
            cursor.show();
            LibraryCallLock::Held calls;
            checked = entry->check(&task_);
        }
        if (toolkit::isFatalMessage(checked)) throw static_cast<std::int16_t>(checked);
        if (entry->checkStatus() == toolkit::Medium::kRefused || entry->kind() != toolkit::Medium::kRawKind) {
            entry->setState(entry_state::kFailed);
            continue;
        }
        if (entry->checkStatus() == toolkit::Medium::kUsable) {
            entry->setState(entry_state::kCurrent);
            task_.holdEntry(entry);
            becameCurrent = true;
            break;
        }
    }
    {
        // The walk may have changed entries' states.
        WorkerModel* model = model_;
        UiThreadCalls::post([model] {
            if (ViewVexlorList* list = model->listView()) list->refresh();
        });
    }
    if (!walkToReady) {
        if (becameCurrent != entryPrepared_) {
            BusyCursor cursor;
            cursor.show();
            framework::Ref<toolkit::Medium> held = task_.heldEntry();
            int shown;
            if (edition().entryMadeCurrent) {
                shown = model_->editionEntryMadeCurrent(held.get(), needLibrarySettings_);
                needLibrarySettings_ = false;
                entryPrepared_ = true;
            } else {
                // A file that cannot be prepared has failed: the next walk
                // goes on with the entries after it.
                if (!prepareHeldEntry(held.get())) return Next::kPass;
                entryPrepared_ = true;
                shown = model_->showEntry(held.get());
            }
            if (shown > 0) {
                // The preview was stopped: only a stop of the worker ends it.
                if (task_.shouldStop() || model_->isClosing()) return Next::kExit;
            }
            if ((task_.flags() & kNext) && queueSize_ != lastQueueSize_) {
                lastQueueSize_ = queueSize_;
                cursor.restore();
                signalIdle();
                task_.setFlags(kConvertAll, kSelect | kNext);
                return Next::kPass;
            }
        }
        signalIdle();
        if (model_->allEntriesIn(entry_state::kDone | entry_state::kFailed)) {
            // The walk's request is served; left set, the finished run would
            // be walked again and again.  A file queued from here on asks
            // anew, one queued just before is found by the second look.
            task_.clearFlags(kSelect | kNext);
            if (!model_->allEntriesIn(entry_state::kDone | entry_state::kFailed)) {
                task_.setFlags(kSelect, 0);
                return Next::kPass;
            }
            BusyCursor none;
            return endOfRun(false, none);
        }
        const unsigned flags = task_.flags();
        if (flags & kNext) {
            task_.setFlags(kConvertAll, kNext);
            return Next::kPass;
        }
        if (!(flags & kSelect)) return Next::kPass;
    }
    signalIdle();
    if (task_.flags() & kSettingsLoad) {
        loadSettingsFile();
        task_.setFlags(kReady, kSelect | kNext | kSettingsLoad);
    } else {
        task_.setFlags(kReady, kSelect | kNext);
    }
    return Next::kPass;
}

FileQueueTask::Walker::Next FileQueueTask::Walker::ready() {
    if (model_->anyEntryIn(entry_state::kCurrent)) model_->setStatusText(kStatusReady);
    // A convert command given while the pass that made the entry current
    // still ran found no 0x4 to clear, and its wake was spent by that pass:
    // it is served now, as if it had come here.
    if (task_.flags() & (kConvertCurrent | kConvertAll)) {
        task_.clearFlags(kReady | kSelect);
        lastQueueSize_ = model_->entryCount();
        return Next::kPass;
    }
    // A settings load asked for since this pass began has had its wake.
    if (!(task_.flags() & kSettingsLoad) && !waitForWake()) return Next::kExit;
    ResetEvent(task_.wakeEvent_);
    if (task_.flags() & kSettingsLoad) {
        loadSettingsFile();
        task_.clearFlags(kSettingsLoad);
    }
    task_.clearFlags(kSelect);
    lastQueueSize_ = model_->entryCount();
    return Next::kPass;
}

FileQueueTask::Walker::Next FileQueueTask::Walker::conversion() {
    ResetEvent(task_.wakeEvent_);
    entryPrepared_ = false;
    framework::Ref<toolkit::Medium> held = task_.heldEntry();
    if (!held) {
        signalIdle();
        task_.setFlags(kSelect, kConvertCurrent | kConvertAll);
        return Next::kPass;
    }
    BusyCursor cursor;
    cursor.show();
    ThreadPreview* worker = ThreadPreview::instance();
    bool stopped = false;
    if (!worker || !worker->requestConversion(held.get())) {
        // Refused because the preview was stopped: like a stopped conversion.
        // A worker that is ending takes this one with it.
        if (!worker || !worker->isRunning(0) || worker->shouldStop()) {
            cursor.restore();
            SetEvent(task_.stopEvent_);
            return Next::kPass;
        }
        stopped = true;
        // The user's stop, given before the conversion began, is told as a
        // stopped conversion tells it.
        if (model_->runStopRequested()) {
            WorkerModel* model = model_;
            UiThreadCalls::call([model] { model->showMessage(rawdev::kCancelled); }, task_.stopEvent_);
        }
    } else if (worker->waitConvertDone() < 0) {
        // The development worker ended: after a fatal result the program closes.
        cursor.restore();
        SetEvent(task_.stopEvent_);
        const std::int16_t result = worker->lastConversionResult();
        if (toolkit::isFatalMessage(result)) throw result;
        return Next::kPass;
    } else {
        stopped = worker->lastConversionResult() == rawdev::kCancelled;
    }
    {
        WorkerModel::QueueLock hold(*model_);
        held.release();
    }
    return endOfRun(stopped, cursor);
}

FileQueueTask::Walker::Next FileQueueTask::Walker::endOfRun(bool stopped, BusyCursor& cursor) {
    ResetEvent(task_.wakeEvent_);
    WorkerModel* model = model_;
    UiThreadCalls::post([model] {
        if (ViewVexlorList* list = model->listView()) list->refresh();
    });
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (stopped || (binding && binding->stopState() > 0)) {
        if (binding) binding->setInterrupt(false);
        model_->finishRun();
        model_->setStatusText(0);
        cursor.restore();
        signalIdle();
        task_.setFlags(kReady, kConvertCurrent | kConvertAll);
        return Next::kPass;
    }
    task_.holdEntry(nullptr);
    if (edition().conversionEnded) {
        model_->editionConversionEnded();
    } else {
        if (binding) {
            LibraryCallLock::Held calls;
            binding->closeFile();
            binding->freeBuffers();
        }
        model_->showEntry(nullptr);
    }
    cursor.restore();
    ThreadPreview* worker = ThreadPreview::instance();
    const std::int16_t result = worker ? worker->lastConversionResult() : 0;
    if (toolkit::isFatalMessage(result)) throw result;

    if (model_->allEntriesIn(entry_state::kDone | entry_state::kFailed)) {
        model_->finishRun();
        model_->setStatusText(kStatusCompleted);
        needLibrarySettings_ = true;
        model_->resetPreview();
        signalIdle();
        task_.setFlags(kRunFinished, kRunning);
    } else if (task_.flags() & kConvertAll) {
        if (result != 0) {
            model_->finishRun();
            model_->setStatusText(0);
            signalIdle();
            task_.setFlags(kSelect, kConvertCurrent | kConvertAll);
        } else {
            signalIdle();
            task_.setFlags(kNext, kConvertAll);
        }
    } else {
        model_->finishRun();
        signalIdle();
        task_.setFlags(kSelect, kConvertCurrent);
    }
    return Next::kPass;
}

}  // namespace converter
