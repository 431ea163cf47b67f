#include "Controller.h"

#include <new>

#include "BusyScope.h"
#include "Cursor.h"
#include "Failure.h"
#include "PollPause.h"

namespace framework {

namespace {
// The pause between two polls of the live input: long enough to leave the
// processor to others, short enough that a drag follows the pointer.
constexpr unsigned long kPollPause = 10;
}  // namespace

Controller::~Controller() = default;

Controller* Controller::create() {
    Fresh<Controller> controller(throwIfNull(new (std::nothrow) Controller));
    controller->setEvent(throwIfNull(new (std::nothrow) Event(nullptr)));
    return controller.release();
}

void Controller::mouseDown(Point) {}
void Controller::rightMouseDown(Point) {}
void Controller::mouseMove(Point) {}
void Controller::mouseExit(Point) {}
void Controller::keyDown(int) {}

void Controller::setCursor(Cursor* cursor) {
    if (event_) event_->setCursor(cursor);
}

int Controller::waitDoubleClick(unsigned long time, const Rectangle& area) {
    const long limit = static_cast<long>(event_->doubleClickTime());
    // Signed differences: a tick count that wrapped still compares right.
    auto elapsed = [&] { return static_cast<long>(event_->tickCount() - time); };
    if (elapsed() >= limit) return 0;
    bool expectDown = false;  // the first click's button must be released first
    while (elapsed() < limit) {
        if (!area.contains(event_->cursorPosition())) return 0;
        const bool down = event_->leftButton() != 0;
        if (!down && !expectDown) {
            expectDown = true;
        } else if (down && expectDown) {
            event_->flushInput();
            return 1;
        }
        waitForInputOrTimeout(kPollPause);
    }
    return 0;
}

int Controller::waitDoubleClickAt(unsigned long time, Point p) {
    return waitDoubleClick(time, Rectangle(p.x - 4, p.y - 4, p.x + 4, p.y + 4));
}

int Controller::detectDoubleClick() {
    const unsigned long now = event_->tickCount();
    return waitDoubleClickAt(now, event_->cursorPosition());
}

int Controller::isTracking() { return event_ ? event_->leftButton() : 0; }

void Controller::trackBegin() {}
void Controller::trackMove() {}
int Controller::trackEnd() { return 0; }

int Controller::track() {
    // The scope's release drains the input queued during the drag, restores
    // the priority class and releases the capture, also when a step throws.
    Ref<BusyScope> scope(BusyScope::createHigh());
    scope->pumpWithoutInput();
    trackBegin();
    scope->pumpWithoutInput();
    while (isTracking()) {
        trackMove();
        scope->pumpWithoutInput();
        waitForInputOrTimeout(kPollPause);
    }
    return trackEnd();
}

}  // namespace framework
