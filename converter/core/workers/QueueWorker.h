// What the model needs of the queue worker: its flag word, its check request
// and the event that tells it to stop.  The queue worker implements it; the
// program's start-up hands it to the model (ModelVexlor::setQueueWorker).
// Any thread.
#pragma once

#include <windows.h>

namespace converter {

// The queue worker's flag bits.
namespace queue_flag {
constexpr unsigned kStarted = 0x01;         // nothing asked for yet
constexpr unsigned kCheckRequest = 0x02;    // a check pass is asked for or runs
constexpr unsigned kReady = 0x04;           // the library is prepared; waiting for a command
constexpr unsigned kSelect = 0x08;          // choose and prepare the current entry
constexpr unsigned kNext = 0x10;            // the same while converting all, then convert it
constexpr unsigned kCheckWhileBusy = 0x08;
constexpr unsigned kCheckRunning = 0x10;
constexpr unsigned kConvertCurrent = 0x20;
constexpr unsigned kConvertAll = 0x40;
constexpr unsigned kRunFinished = 0x80;     // a conversion run has ended
constexpr unsigned kSettingsLoad = 0x100;
// A conversion run is under way.
constexpr unsigned kRunning = kNext | kConvertCurrent | kConvertAll;
}  // namespace queue_flag

class QueueWorker {
public:
    virtual unsigned flags() = 0;
    // The word becomes `set` OR (word AND NOT `clear`); the worker wakes.
    virtual void setFlags(unsigned set, unsigned clear) = 0;
    // Asks for a check pass over the queue.
    virtual void requestCheck() = 0;
    // Signalled when the worker is to end; null while it has none.
    virtual HANDLE stopEvent() = 0;

protected:
    ~QueueWorker() = default;
};

}  // namespace converter
