/*
 * Links models to dependents through a list of uncounted pointers held by the model, which
 * Dependent::setModel joins and leaves. changed and updateAll walk that list. releaseDependents
 * calls each dependent's release before emptying the list, and noDependents follows whenever the
 * list becomes empty.
 */
#include "Model.h"

namespace framework {

int Model::addDependent(Dependent* d) {
    // Null answers -1; a dependent already listed answers its existing index, so none is listed
    // twice.
    if (!d) return -1;
    const int at = dependents_.indexOf(d);
    if (at < dependents_.count()) return at;
    return dependents_.append(d);
}

void Model::removeDependent(Dependent* d) {
    if (!d) return;
    // For an absent d, indexOf answers the count, which removeAtMovingLast ignores.
    dependents_.removeAtMovingLast(dependents_.indexOf(d));
    if (dependents_.count() == 0) noDependents();
}

Model::~Model() { releaseDependents(); }

void Model::noDependents() {}

void Model::updateAll() {
    dependents_.forEachEntry([](Dependent* d) { d->update(); });
}

void Model::changed(const Key& aspect) {
    dependents_.forEachEntry([&](Dependent* d) { d->changed(aspect); });
}

void Model::releaseDependents() {
    if (dependents_.count() == 0) return;
    dependents_.forEachEntry([this](Dependent* d) { d->release(this); });
    dependents_.clear();
    noDependents();
}

void ModelObject::deleteSelf() {
    releaseDependents();
    Object::deleteSelf();
}

Dependent::Dependent(const Dependent& other) { setModel(other.model_); }

Dependent& Dependent::operator=(const Dependent& other) {
    setModel(other.model_);
    return *this;
}

void Dependent::update() {}

void Dependent::changed(const Key&) {}

void Dependent::release(Model* m) {
    if (m != model_) return;
    model_ = nullptr;
    modelGone();
}

Dependent::~Dependent() { setModel(nullptr); }

void Dependent::modelGone() { update(); }

void Dependent::setModel(Model* m) {
    if (m == model_) return;
    if (model_) model_->removeDependent(this);
    model_ = m;
    if (m) {
        // The old model has already been left, so a failed join leaves the dependent with no
        // model.
        try {
            m->addDependent(this);
        } catch (...) {
            model_ = nullptr;
            throw;
        }
    }
    update();
}

}  // namespace framework
