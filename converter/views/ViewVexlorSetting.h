// The settings panel of the main window: the choice between the camera's
// settings and custom ones (1391, 1392), the tone group, the white-balance
// group, the option grid (sharpness, colour, sensitization, each a titled
// frame with its "Custom setting " box and its list, and the dynamic-range
// group) and the buttons that initialise the settings or load and save them
// as settings files (1393, 1394, 1395).  Every control is filed with the
// model under its id; the model performs the commands, fills the lists and
// enables the controls.  The view places them and lends the model its
// groups' parts.
//
// Life cycle: the root view makes it once (`create`, which builds it at
// once) and holds it as long as the main window.  User-interface thread.
#pragma once

#include "Ref.h"
#include "ViewVexlor.h"

namespace framework {
class WinHwnd;
}

namespace converter::views {

class PartVexlorDynamicRange;
class PartVexlorTemp;
class PartVexlorTone;
class PartVexlorWhite;
class ViewVexlorDynamicRange;
class ViewVexlorTone;
class ViewVexlorWhite;

class ViewVexlorSetting : public ViewVexlor {
public:
    static const framework::Key self;  // "ViewVexlorSetting::self"

    enum : int {
        kCameraSetting = 1391,
        kCustomSetting = 1392,
        kInitialize = 1393,
        kLoadSettings = 1394,
        kSaveSettings = 1395,
        kToneFrame = 1400,
        kWhiteFrame = 1420,
        kSharpnessFrame = 1440,
        kSharpnessCustom = 1441,
        kSharpnessList = 1443,
        kColourFrame = 1450,
        kColourCustom = 1451,
        kColourList = 1452,
        kSensitizationFrame = 1460,
        kSensitizationCustom = 1461,
        kSensitizationList = 1462,
    };
    // The size the root gives the panel.
    static constexpr int kWidth = 440, kHeight = 563;

    // The panel of `owner` (not counted; no parent panel: its colour is its
    // own) following `model`, in the system's button-face colour, built.
    // The native controls are made under `parent` when given, else under the
    // model's main window (else `window`).  Fresh (count 0); throws -1 when
    // it cannot be allocated, 0 when it could not be built.
    static ViewVexlorSetting* create(framework::Object* owner, ModelVexlor* model,
                                     framework::Object* window = nullptr, framework::WinHwnd* parent = nullptr);
    // Composes the panel; an int thrown empties cell 0 and is thrown on.
    void build(framework::Object* window = nullptr, framework::WinHwnd* parent = nullptr);

    // The tone and white-balance groups paint their own grounds, the
    // panel's colour fills the rest; true.
    bool drawBackground(framework::GC& gc) override;
    void* lookup(const framework::Key& key) override;

    framework::Object* owner() const { return owner_; }
    ViewVexlorTone* toneView() const { return tone_.get(); }
    ViewVexlorWhite* whiteView() const { return white_.get(); }
    ViewVexlorDynamicRange* dynamicRangeView() const { return dynamicRange_.get(); }
    // The groups' parts, null while their group does not exist.
    PartVexlorTone* tonePart() const;
    PartVexlorWhite* whitePart() const;
    PartVexlorTemp* temperaturePart() const;
    PartVexlorDynamicRange* dynamicRangePart() const;

private:
    // Where `child` (a component somewhere inside this view) lies in the
    // coordinates of this view's bounds.
    framework::Rectangle inView(framework::VisualComponent* child);

    framework::Object* owner_ = nullptr;  // not counted
    framework::Ref<ViewVexlorTone> tone_;
    framework::Ref<ViewVexlorWhite> white_;
    framework::Ref<ViewVexlorDynamicRange> dynamicRange_;
};

}  // namespace converter::views
