/*
 * Two polling loops, one per worker kind, each asking the binding to abort again every round until
 * the worker rests. A null binding only skips the abort request, and any exception silently ends
 * the wait.
 */
#include "WorkerStop.h"

#include <windows.h>

#include "QueueWorkerThread.h"
#include "RawDevelopContext.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"

namespace converter {

namespace {
constexpr DWORD kStopRound = 50;
}  // namespace

void waitForPreviewRest(ThreadPreview* worker, RawDevelopContext* binding) {
    if (!worker) return;
    try {
        while (worker->isBusy(0)) {
            if (binding) binding->setAbort(true);
            worker->isBusy(kStopRound);
        }
    } catch (...) {
    }
}

void waitForQueueRest(QueueWorkerThread* queue, RawDevelopContext* binding) {
    if (!queue) return;
    try {
        HANDLE idle = queue->idleEvent();
        if (!idle) return;
        // A zero-timeout wait only tests the idle event, so the loop ends once the queue has
        // stopped running or is idle.
        while (queue->isRunning(0) && WaitForSingleObject(idle, 0) != WAIT_OBJECT_0) {
            if (binding) binding->setAbort(true);
            UiThreadCalls::wait(idle, kStopRound);
        }
    } catch (...) {
    }
}

}  // namespace converter
