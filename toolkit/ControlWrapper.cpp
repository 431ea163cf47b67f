/*
 * Factories and key lookups for the two windowless control items: create allocates without
 * throwing, stores the flag and answers null when allocation fails. Each lookup answers the object
 * itself for its own class key and passes every other key on to ControlItem.
 */
#include "ControlWrapper.h"

#include <new>

namespace toolkit {

namespace {
constexpr char kScrollBarSelf[] = "ScrollBar::self";
constexpr char kControlWrapperSelf[] = "ControlWrapper::self";
}  // namespace

const framework::Key ScrollBar::self(kScrollBarSelf);
const framework::Key ControlWrapper::self(kControlWrapperSelf);

ScrollBar* ScrollBar::create(int, int flag) {
    auto* bar = new (std::nothrow) ScrollBar;
    if (bar) bar->flag_ = flag;
    return bar;
}

void* ScrollBar::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ControlItem::lookup(key);
}

ControlWrapper* ControlWrapper::create(int, int flag) {
    auto* wrapper = new (std::nothrow) ControlWrapper;
    if (wrapper) wrapper->flag_ = flag;
    return wrapper;
}

void* ControlWrapper::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ControlItem::lookup(key);
}

}  // namespace toolkit
