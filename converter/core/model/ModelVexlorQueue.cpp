// The model's queue of raw files: queuing, the queries the workers and views
// use, the previewed entry and the small display operations around a run.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "ControlItem.h"
#include "ConverterAlerts.h"
#include "ConverterApplication.h"
#include "Edition.h"
#include "Failure.h"
#include "LibraryCallLock.h"
#include "ModelVexlor.h"
#include "ObjectPath.h"
#include "PartVexlorFolder.h"
#include "PartVexlorPreview.h"
#include "RawDevelopContext.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"
#include "ViewVexlorFolder.h"
#include "ViewVexlorList.h"
#include "ViewVexlorPreview.h"
#include "VisualComponent.h"
#include "WinFile.h"

namespace converter {

namespace {

// The option control of the destination choice.
constexpr int kDestinationChoiceId = 1493;
// Combo-box index of the destination choice that makes showEntry show the typed destination
// folder, when that text is not empty.
constexpr int kSpecifiedFolder = 1;
// Combo-box index that lets finishRun clear the folder text once every entry is done or failed.
constexpr int kSameFolder = 0;
// The preview view's buttons: rotate, zoom out and in, the hand.
constexpr int kAllPreviewButtons = 1 | 2 | 4;

// The folder part of `path` with its final backslash ("" without one).
std::string folderOf(const char* path) {
    // A null path gives the empty string, as a path with no backslash does.
    if (!path) return std::string();
    const int cut = toolkit::findLastAnsi(path, '\\');
    // The cut index counts the backslash itself, so "C:\a\b.qvr" with cut 4 keeps the first five
    // characters, "C:\a\".
    return cut < 0 ? std::string() : std::string(path, static_cast<std::size_t>(cut) + 1);
}

}  // namespace

// Compares the last four characters with ".qvr", ignoring case, so "IMG.QVR" passes; a null name,
// or one shorter than four characters, fails.
bool isRawFileName(const char* name) {
    if (!name) return false;
    const std::size_t length = std::strlen(name);
    return length >= 4 && lstrcmpiA(name + length - 4, ".qvr") == 0;
}

// ---- the lock ----

void ModelVexlor::lockQueue() const { EnterCriticalSection(&queueGuard_); }

void ModelVexlor::unlockQueue() const { LeaveCriticalSection(&queueGuard_); }

// ---- queuing ----

unsigned ModelVexlor::queueFlags() const {
    // Without a queue worker every flag reads as clear.
    QueueWorker* worker = queueWorker();
    return worker ? worker->flags() : 0;
}

void ModelVexlor::setQueueFlags(unsigned set, unsigned clear) {
    // Without a queue worker the change is dropped.
    if (QueueWorker* worker = queueWorker()) worker->setFlags(set, clear);
}

// The caller holds the queue lock; the list view is not told, so callers collect the rows and call
// tellRowsRemoved after the lock is released.
void ModelVexlor::removeLocked(int i) { queue_.removeAt(i); }

// The rows are removed in order, each one against the list as the previous removal left it, so {0,
// 0} takes the first two rows. The vector is copied into the posted call; an empty one posts
// nothing.
void ModelVexlor::tellRowsRemoved(const std::vector<int>& rows) {
    if (rows.empty()) return;
    UiThreadCalls::post([this, rows] {
        if (ViewVexlorList* list = listView())
            for (int row : rows) list->removeRow(row);
    });
}

void ModelVexlor::queueFile(framework::File* file, int rotation) {
    // Null files, names other than ".qvr" and files whose parent is not a directory are ignored
    // without a message.
    if (!file || !isRawFileName(file->name())) return;
    framework::Ref<framework::File> folder(file->parent());
    auto* directory = framework::lookupAs<framework::File::Directory>(folder.get(), framework::File::directory);
    if (!directory) return;

    // Entries of the last run and refused ones at the head leave first.
    std::vector<int> removed;
    // Set only when the second loop takes the last entry.
    bool emptied = false;
    {
        QueueLock hold(*this);
        // The starting count bounds both loops.
        const int n = queue_.count();
        // After a finished run, head entries leave up to the first still-queued one: Done, Failed,
        // Queued removes two and records {0, 0}.
        if (queueFlags() & queue_flag::kRunFinished) {
            for (int k = 0; k < n && queue_.count() > 0; ++k) {
                if (queue_.at(0)->state() == entry_state::kQueued) break;
                removeLocked(0);
                removed.push_back(0);
            }
        }
        // Head entries that are refused, or not of the raw kind, leave until an accepted raw entry
        // is at the head; refused entries behind it stay.
        for (int k = 0; k < n && queue_.count() > 0; ++k) {
            toolkit::Medium* head = queue_.at(0).get();
            if (head->checkStatus() != toolkit::Medium::kRefused && head->kind() == toolkit::Medium::kRawKind) break;
            removeLocked(0);
            removed.push_back(0);
            if (queue_.count() == 0) emptied = true;
        }
    }
    // The view is told only after the lock is released.
    tellRowsRemoved(removed);
    if (emptied) resetPreview();

    // Another camera's file is refused at once, while the library is free:
    // the user-interface thread never waits for a worker's library call, so
    // a file it cannot probe now is queued untested and checked by the
    // queue worker's check pass.
    RawDevelopContext* binding = RawDevelopContext::instance();
    // A probe is tried only when no flag in the edition's unprobed set is up and a library is both
    // loaded and open.
    if (!(queueFlags() & edition().unprobedQueueFlags) && binding &&
        RawDevelopContext::isLibraryLoaded() && RawDevelopContext::libraryOpen()) {
        const char* path = pathOf(file);
        std::int16_t probed = 0;
        {
            LibraryCallLock::Tried calls;
            if (calls.taken() && path) probed = binding->probeFile(path);
        }
        // Any nonzero probe answer refuses the file with the other-camera message; the name is
        // copied so the call holds its own text.
        if (probed != 0) {
            const std::string name = file->name() ? file->name() : "";
            UiThreadCalls::call([name] { showMessageText(kMsgFileOfOtherCamera, 0, name.c_str()); }, nullptr);
            return;
        }
    }

    // Made and set up on this thread alone; it becomes shared only once queued.
    framework::Ref<toolkit::Medium> entry(framework::throwIfNull(toolkit::Medium::createFor(file->name(), *directory)));
    // Rotations outside 0 to 3 are stored as -1, which showEntry reads as no rotation to keep; 4
    // becomes -1.
    entry->setRotation(rotation >= 0 && rotation < 4 ? rotation : -1);
    entry->setSourceObject(framework::throwIfNull(file->clone()));
    entry->setState(entry_state::kQueued);
    {
        QueueLock hold(*this);
        queue_.append(entry);
        entry.release();  // the queue's count is the only one, changed under the lock from now on
    }
    // The list adds rows for the new entry; then the queue worker is asked to run its check pass.
    UiThreadCalls::post([this] {
        if (ViewVexlorList* list = listView()) list->addNewRows();
    });
    if (QueueWorker* worker = queueWorker()) worker->requestCheck();
}

// ---- queries ----

void ModelVexlor::snapshotQueue(framework::RefArray<toolkit::Medium>& copy) const {
    // The copy is cleared and filled under the lock, so it matches a single state of the queue.
    QueueLock hold(*this);
    copy.clear();
    for (int i = 0; i < queue_.count(); ++i) copy.append(queue_.at(i));
}

void ModelVexlor::releaseSnapshot(framework::RefArray<toolkit::Medium>& copy) const {
    // The copy's references are dropped under the queue lock, as the queue's own are.
    QueueLock hold(*this);
    copy.clear();
}

toolkit::Medium* ModelVexlor::entryAt(int i) const {
    QueueLock hold(*this);
    // Null for an index out of range.
    return i >= 0 && i < queue_.count() ? queue_.at(i).get() : nullptr;
}

framework::File* ModelVexlor::sourceAt(int i) const {
    QueueLock hold(*this);
    return i >= 0 && i < queue_.count() && queue_.at(i) ? queue_.at(i)->file() : nullptr;
}

// An empty queue answers false, as does any null entry. With mask kDone | kFailed, entries Done
// and Failed give true; a Queued one makes it false.
bool ModelVexlor::allEntriesIn(int mask) const {
    QueueLock hold(*this);
    if (queue_.count() == 0) return false;
    for (int i = 0; i < queue_.count(); ++i)
        if (!queue_.at(i) || !(queue_.at(i)->state() & mask)) return false;
    return true;
}

// Null entries are skipped; an empty queue answers false.
bool ModelVexlor::anyEntryIn(int mask) const {
    QueueLock hold(*this);
    for (int i = 0; i < queue_.count(); ++i)
        if (queue_.at(i) && (queue_.at(i)->state() & mask)) return true;
    return false;
}

int ModelVexlor::entryCount() const {
    QueueLock hold(*this);
    return queue_.count();
}

int ModelVexlor::entryState(int i) const {
    QueueLock hold(*this);
    // 0 for an index out of range or a null entry.
    return i >= 0 && i < queue_.count() && queue_.at(i) ? queue_.at(i)->state() : 0;
}

std::string ModelVexlor::entryFileName(int i) const {
    QueueLock hold(*this);
    // Empty for an index out of range, a null entry or an entry without a name.
    if (i < 0 || i >= queue_.count() || !queue_.at(i) || !queue_.at(i)->name()) return std::string();
    return queue_.at(i)->name();
}

void ModelVexlor::removeEntry(int i) {
    {
        QueueLock hold(*this);
        // An index out of range is ignored and no row is removed.
        if (i < 0 || i >= queue_.count()) return;
        removeLocked(i);
    }
    tellRowsRemoved({i});
}

// Finds the entry by pointer, taking the first match; false when it is not queued.
bool ModelVexlor::removeQueuedEntry(const toolkit::Medium* entry) {
    int at = -1;
    {
        QueueLock hold(*this);
        for (int i = 0; i < queue_.count() && at < 0; ++i)
            if (queue_.at(i).get() == entry) at = i;
        if (at < 0) return false;
        removeLocked(at);
    }
    tellRowsRemoved({at});
    return true;
}

// ---- the previewed entry and the run ----

int ModelVexlor::destinationChoice() const {
    auto* list = framework::lookupAs<toolkit::ControlItem>(findControl(kDestinationChoiceId), toolkit::ControlItem::self);
    // -1 when the control or its window is missing; otherwise CB_GETCURSEL also gives -1 when
    // nothing is selected.
    if (!list || !list->handle()) return -1;
    return static_cast<int>(SendMessageA(list->handle(), CB_GETCURSEL, 0, 0));
}

int ModelVexlor::editionEntryMadeCurrent(toolkit::Medium* entry, bool resetDue) {
    const auto step = edition().entryMadeCurrent;
    // Both edition steps are optional; without this one the answer is 0.
    return step ? step(*this, entry, resetDue) : 0;
}

void ModelVexlor::editionConversionEnded() {
    if (const auto step = edition().conversionEnded) step(*this);
}

// Answers 1 when the preview wait answers a positive value, -1 for a null entry, a missing folder
// view or destination part, or a user-interface call that did not run, and 0 otherwise.
int ModelVexlor::showEntry(toolkit::Medium* entry) {
    QueueWorker* queue = queueWorker();
    const HANDLE stop = queue ? queue->stopEvent() : nullptr;
    ThreadPreview* worker = ThreadPreview::instance();
    if (previewPart() && worker) {
        DevelopParams* snapshot = worker->readSnapshot();
        if (snapshot) {
            // The next preview starts unzoomed, with the planes developed again.
            snapshot->zoom = 0.0;
            snapshot->redevelopPlanes = 1;
            const bool keepRotation = entry && entry->rotation() >= 0;
            if (keepRotation) snapshot->rotation = entry->rotation();
            // A null entry asks the preview to clear itself.
            snapshot->clearPreview = entry ? 0 : 1;
            ConverterApplication* application = ConverterApplication::current();
            snapshot->displayColourManaged = application && application->useMonitorProfile() ? 1 : 0;
            markNewFile();
            UiThreadCalls::call(
                [this, snapshot, keepRotation] {
                    if (PartVexlorPreview* pane = previewPart()) pane->requestUpdate(snapshot, keepRotation);
                },
                stop);
            // A positive answer clears the interrupt and returns 1, leaving out the redraw and the
            // folder text.
            if (worker->waitPreviewDone() > 0) {
                if (RawDevelopContext* binding = RawDevelopContext::instance()) binding->setInterrupt(false);
                return 1;
            }
            UiThreadCalls::call(
                [this] {
                    if (HWND window = mainWindow())
                        RedrawWindow(window, nullptr, nullptr,
                                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
                },
                stop);
        }
    }
    // A null entry ends here with -1, after the preview has been cleared.
    if (!entry) return -1;
    // The entry stays alive for the call: the caller holds it.
    const std::string sourceFolder = folderOf(pathOf(entry->sourceObject()));
    int answer = 0;
    const bool ran = UiThreadCalls::call(
        [this, worker, &sourceFolder, &answer] {
            ViewVexlorFolder* folder = folderView();
            PartVexlorFolder* destination = destinationFolderPart();
            if (!folder || !destination) {
                answer = -1;
                return;
            }
            // The folder the conversion will write to, shown as the view's text.
            HANDLE holder = nullptr;
            // The preview worker's lock is held around reading the destination text and setting
            // the folder text.
            if (worker) worker->lock(&holder);
            const std::string chosen = destination->text();
            // Choice 1 with an empty destination still shows the source folder.
            const bool specified = destinationChoice() == kSpecifiedFolder && !chosen.empty();
            folder->setFolderText(specified ? chosen.c_str() : sourceFolder.c_str());
            if (worker) worker->unlock(&holder);
        },
        stop);
    // A call that did not run counts as -1.
    return ran ? answer : -1;
}

void ModelVexlor::finishRun() {
    // Worked out before posting; an empty queue gives false, so the folder text stays.
    const bool allFinished = allEntriesIn(entry_state::kDone | entry_state::kFailed);
    UiThreadCalls::post([this, allFinished] {
        // The folder text is cleared only when every entry ended and the choice is the source's
        // own folder.
        if (allFinished && destinationChoice() == kSameFolder)
            if (ViewVexlorFolder* folder = folderView()) folder->setFolderText("");
        if (ViewVexlorPreview* preview = previewView()) {
            // All three preview buttons, mask 7.
            preview->updateButtons(kAllPreviewButtons);
            if (framework::VisualComponent* wrapper = preview->previewWrapper())
                wrapper->invalidateRect(wrapper->bounds());
        }
    });
}

void ModelVexlor::resetPreview() {
    // Editions that set this flag forget the loaded settings file when the queue empties.
    if (edition().emptyQueueForgetsSettingsFile) setSettingsFileLoaded(false);
    if (ConverterApplication* application = ConverterApplication::current()) application->clearStatus();
    UiThreadCalls::post([this] {
        if (PartVexlorPreview* pane = previewPart()) pane->resetView();
        if (ViewVexlorPreview* preview = previewView())
            if (framework::VisualComponent* wrapper = preview->previewWrapper())
                wrapper->invalidateRect(wrapper->bounds());
    });
}

}  // namespace converter
