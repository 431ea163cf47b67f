// Waiting for the workers to come to rest when the program ends, whichever
// of the application's exit and the main window's closing comes first.
// Each round asks the library to abort again, since a development may have
// started after the last ask.  Called on the user-interface thread; a
// failure while waiting ends the wait.
#pragma once

namespace converter {

class QueueWorkerThread;
class RawDevelopContext;
class ThreadPreview;

// Until the preview worker has no development under way (nothing for null).
void waitForPreviewRest(ThreadPreview* worker, RawDevelopContext* binding);
// Until the queue worker waits for work or has ended (nothing for null or
// before its events exist); calls to the user-interface thread are served
// meanwhile.
void waitForQueueRest(QueueWorkerThread* queue, RawDevelopContext* binding);

}  // namespace converter
