#include "UiHandOff.h"

#include <atomic>
#include <new>

#include "List.h"
#include "Ref.h"
#include "core/workers/UiThreadCalls.h"

namespace converter::views {

struct UiHandOff::State {
    std::atomic<bool> released{false};
    // Counted on the user-interface thread only.
    framework::RefArray<framework::Object> kept;
};

namespace {

void runGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        // A view's refresh that fails (the model gone while the program
        // exits) leaves the view as it was.
    }
}

}  // namespace

UiHandOff::UiHandOff() : state_(std::make_shared<State>()) {}

void UiHandOff::keep(framework::Object* view) {
    if (view && !state_->released.load()) state_->kept.append(framework::Ref<framework::Object>(view));
}

void UiHandOff::hand(std::function<void()> work) const {
    if (state_->released.load()) return;
    if (UiThreadCalls::isUiThread()) {
        runGuarded(work);
        return;
    }
    std::shared_ptr<State> state = state_;
    UiThreadCalls::post([state, work = std::move(work)] {
        // Checked on the user-interface thread, where release runs: work
        // that passes has its views alive until it returns.
        if (!state->released.load()) runGuarded(work);
    });
}

void UiHandOff::release() {
    state_->released.store(true);
    state_->kept.clear();
}

bool UiHandOff::released() const { return state_->released.load(); }

}  // namespace converter::views
