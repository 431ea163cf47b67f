// Models and their dependents: the framework's observer.
//
// A model keeps a list of plain (uncounted) pointers to its dependents and
// tells them when it changed, wholesale (`updateAll`) or for one aspect named by
// a key (`changed`).  A dependent follows at most one model.  Whichever of the
// two goes first tells the other: a dependent leaves its model when destroyed;
// a dying model hands every dependent `Dependent::release`, which clears the
// dependent's model and calls its `modelGone`.
//
// Notification walks read the count again after each call: a dependent that
// leaves during a walk moves the last dependent into its place, and that one is
// skipped in this walk.  User-interface thread only.
#pragma once

#include "Key.h"
#include "List.h"
#include "Object.h"

namespace framework {

class Dependent;

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Registers `d` (null is ignored) and answers its index; a dependent
    // already registered keeps its entry.  Throws kNoMemory when the list
    // cannot grow.
    virtual int addDependent(Dependent* d);
    // Unregisters `d` by moving the last entry into its place.  When the list
    // is empty afterwards (whether or not `d` was found), noDependents runs.
    virtual void removeDependent(Dependent* d);
    // Releases the dependents first.
    virtual ~Model();
    // Called when the last dependent has left.
    virtual void noDependents();

    void updateAll();
    void changed(const Key& aspect);
    // Every dependent gets `Dependent::release` with this model; then the list
    // is emptied and noDependents runs.
    void releaseDependents();

    int dependentCount() const { return dependents_.count(); }
    Dependent* dependentAt(int i) const { return dependents_.at(i); }

private:
    List<Dependent*> dependents_;
};

// A counted object that is a model.  Its dependents are released before any
// of its destructors runs, so they never see a half-destroyed model.
class ModelObject : public Model, public virtual Object {
public:
    void deleteSelf() override;
};

class Dependent {
public:
    Dependent() = default;
    // The copy follows the same model.
    Dependent(const Dependent& other);
    Dependent& operator=(const Dependent& other);

    virtual void update();
    virtual void changed(const Key& aspect);
    // When `m` is this dependent's model: the model is forgotten, then modelGone runs.
    virtual void release(Model* m);
    // Leaves the model.
    virtual ~Dependent();
    // Default: update.
    virtual void modelGone();

    // Leaves the current model, joins `m` and runs update (also for a null m).
    // Nothing happens when `m` is the current model.  When `m` cannot take the
    // dependent (kNoMemory), it follows no model and the code is thrown.
    void setModel(Model* m);
    Model* model() const { return model_; }

private:
    Model* model_ = nullptr;
};

}  // namespace framework
