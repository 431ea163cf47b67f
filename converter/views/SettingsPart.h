// What every settings part of the settings panel offers the model and the
// views: the tone editor, the white-balance fine-tune control and the two
// sliders (colour temperature, dynamic range).
//
// - syncFromEngine (binding): binds the part to the binding and loads its
//   state from the binding's current block and file lists; the part's limits
//   come from the binding from then on.  Null: only a redraw.
// - syncFromSnapshot (snapshot): loads the part's state from `snapshot`;
//   nothing before the first syncFromEngine or without a snapshot.
// - setActive (flag, snapshot or null): the part is active when `flag` is
//   set and custom settings are chosen in `snapshot`, or in the binding's
//   current block without one (activeFor); inactive when neither exists.
// - apply: only while active, the part's value goes into the calling
//   thread's snapshot, a preview is requested and the part redrawn (the
//   sliders' applyValue, the white control's applyPoint, the tone editor's
//   applyCurve).
//
// Threads: the parts are windows' components and change on the
// user-interface thread.  A worker's syncFromEngine and syncFromSnapshot are
// handed over there (UiHandOff): what the part reads of the worker's snapshot
// (and what it writes into it) is taken on the worker's thread before the
// hand-off, so the worker may change its snapshot right after the call.
#pragma once

#include "core/binding/DevelopParams.h"
#include "core/binding/RawDevelopContext.h"

namespace converter::views {

class SettingsPart {
public:
    virtual void syncFromEngine(RawDevelopContext* binding) = 0;
    virtual void syncFromSnapshot(DevelopParams* snapshot) = 0;
    virtual void setActive(bool flag, DevelopParams* snapshot) = 0;
    virtual void apply() = 0;
    virtual bool isActive() const = 0;

    // `flag` and custom settings chosen in `snapshot`, else in the binding's
    // current block; false without either.
    static bool activeFor(bool flag, const DevelopParams* snapshot, RawDevelopContext* binding) {
        if (!flag) return false;
        if (snapshot) return snapshot->customSettings != 0;
        return binding && binding->currentParams().customSettings != 0;
    }

protected:
    ~SettingsPart() = default;
};

}  // namespace converter::views
