// The colour-temperature slider of the white-balance view: Kelvin from the
// first to the last entry of the file's temperature table, margin 16, the
// pointer hanging under a downward-open bracket with a centre tick and the
// end labels ("%4ldK", cut to whole hundreds) under the scale.
//
// Applying keeps the white-balance state for Undo, puts the binding's
// fine-tune point back in the centre and writes the nearest table entry's
// index into the calling thread's snapshot.  An index outside the table (a
// settings file may hold one) shows the last entry; without entries the
// slider shows 0 K and applies nothing.
//
// Threads: as SettingsSlider.
#pragma once

#include "Key.h"
#include "SettingsSlider.h"
#include "core/viewapi/PartVexlorTemp.h"

namespace converter::views {

class PartVexlorTemp;

class TemperatureController : public SliderController {
public:
    explicit TemperatureController(PartVexlorTemp* part);
};

class PartVexlorTemp : public SettingsSlider, public converter::PartVexlorTemp {
public:
    static const framework::Key self;  // "PartVexlorTemp::self"
    static constexpr int kMargin = 16;

    // A slider under `parent` (else the container's window) with `id` and the
    // size, showing 2500 to 9500 K with the pointer at 3500 K.  Fresh
    // (count 0); throws -1.
    static PartVexlorTemp* create(int id, int width, int height, framework::Object* container,
                                  framework::WinHwnd* parent);

    void placePointer() override;
    void draw(framework::GC& gc) override;

    // Only while active with a binding and a table: the nearest entry's index
    // (the lower on a tie) into the snapshot, after the Undo copy and the
    // fine-tune point's reset; then a preview request and a redraw.
    void applyValue();
    void apply() override { applyValue(); }

    // converter::PartVexlorTemp: the process's binding.
    void syncFromEngine() override { SettingsSlider::syncFromEngine(RawDevelopContext::instance()); }
    using SettingsSlider::syncFromEngine;
    void syncFromSnapshot(DevelopParams* snapshot) override { SettingsSlider::syncFromSnapshot(snapshot); }
    void setActive(bool flag, DevelopParams* snapshot) override { SettingsSlider::setActive(flag, snapshot); }

protected:
    PartVexlorTemp() = default;
    int margin() const override { return kMargin; }
    const framework::Key& ownKey() const override { return self; }
    int stepValue(int i) const override;
    void formatLabels() override;
    SliderController* makeController() override;
    void syncEngineHere(RawDevelopContext* binding) override;
    void syncSnapshotHere(DevelopParams* snapshot) override;

private:
    // Steps 3-5 of a sync: the limits and the shown value of entry `index`,
    // then the white-balance Undo button for `snapshot`.
    void loadTable(std::uint16_t index, DevelopParams* snapshot);
};

}  // namespace converter::views
