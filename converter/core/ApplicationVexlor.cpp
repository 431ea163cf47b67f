/*
 * Makes the application answer lookups by key: `self` yields the object itself, MODEL the model
 * given to setModel except while exiting (then null), and other keys go to DesktopApplication.
 * current() finds the running instance through `self`.
 */
#include "ApplicationVexlor.h"

#include "ModelVexlor.h"

namespace converter {

namespace {
constexpr char kSelfText[] = "ApplicationVexlor::self";
constexpr char kModelText[] = "ApplicationVexlor::MODEL";
}  // namespace

const framework::Key ApplicationVexlor::self(kSelfText);
const framework::Key ApplicationVexlor::MODEL(kModelText);

ApplicationVexlor::ApplicationVexlor() = default;

ApplicationVexlor::~ApplicationVexlor() = default;

ApplicationVexlor* ApplicationVexlor::current() {
    return framework::lookupAs<ApplicationVexlor>(framework::Application::current(), self);
}

void* ApplicationVexlor::lookup(const framework::Key& key) {
    if (key == self) return this;
    if (key == MODEL) return isExiting() ? nullptr : model_.get();
    return framework::DesktopApplication::lookup(key);
}

void ApplicationVexlor::setModel(ModelVexlor* model) { model_.assign(model); }

}  // namespace converter
