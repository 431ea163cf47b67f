// The option controls: their dependencies, their enabled states, a
// parameter block shown in them, and what each one does to the calling
// thread's snapshot.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "AboutCommand.h"
#include "Buttons.h"
#include "ControlItem.h"
#include "DevelopParams.h"
#include "Edition.h"
#include "Failure.h"
#include "ModelVexlor.h"
#include "MonitorProfileCommand.h"
#include "Parameter.h"
#include "PartVexlorDynamicRange.h"
#include "PartVexlorPreview.h"
#include "PartVexlorTemp.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "RawDevelopContext.h"
#include "SelectionList.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"
#include "ViewVexlorDynamicRange.h"

namespace converter {

namespace {

// Control ids: each is also the string id of the control's caption.
enum ControlId : int {
    // The gray-picker tool control, which depends on the gray-picker radio button in
    // setUpOptionDependencies.
    kGrayPickerTool = 149,
    kOutputSizeList = 1366,
    kConvert = 1370,
    kConvertAll = 1371,
    kFormatList = 1379,
    kCameraSetting = 1391,
    kCustomSetting = 1392,
    kInitialize = 1393,
    kLoadSettings = 1394,
    kSaveSettings = 1395,
    kToneCustom = 1401,
    kStandardCurve = 1402,
    kManualCurve = 1403,
    kToneCurveList = 1404,
    kToneUndo = 1407,
    kWhiteCustom = 1421,
    kLightSource = 1422,
    kGrayPicker = 1423,
    kTemperature = 1424,
    kWhiteUndo = 1425,
    kLightSourceList = 1427,
    kSharpnessCustom = 1441,
    kSharpnessList = 1443,
    kColourCustom = 1451,
    kColourList = 1452,
    kDynamicRangeCustom = 1454,
    kSensitizationCustom = 1461,
    kSensitizationList = 1462,
    // Its value is read through destinationChoice(); only value 1 enables kChooseFolder.
    kDestinationChoice = 1493,
    kChooseFolder = 1495,
    // Never looked up as a control: it serves only as the caption text that the running convert
    // button shows.
    kCancelText = 1497,
};

// The white-balance modes of a block.
enum WhiteMode : std::int32_t { kWhiteCamera = 0, kWhiteLightSource = 1, kWhiteTemperature = 2, kWhiteGrayPoint = 3 };


// The destination formats of one output-format choice, in list order.
struct FormatItem {
    // `text` is the list's caption and `word` the output-format word stored in the parameters;
    // format::fileKindOf derives the file kind from the word.
    const char* text;
    std::uint32_t word;
};
constexpr FormatItem kTiff16{"16bit TIFF", format::kTiff16WithProfile};
constexpr FormatItem kTiff8{"8bit Exif-TIFF", format::kTiff8};
constexpr FormatItem kJpegFine{"8bit Exif-JPEG (FINE)", format::kJpegFine};
constexpr FormatItem kJpegNormal{"8bit Exif-JPEG (NORMAL)", format::kJpegNormal};
constexpr FormatItem kJpegBasic{"8bit Exif-JPEG (BASIC)", format::kJpegBasic};
// The one library whose sRGB opening writes no 16-bit TIFF.
constexpr char kEightBitSrgbLibrary[] = "RD0aded2.DLL";

// Maps an output-choice mode to its format list. Mode 0 gives four formats, mode 1 only 16-bit
// TIFF, and mode 2 five, or four without 16-bit TIFF for the one eight-bit library. Any other
// mode, including -1 when there is no parameter entry, gives none.
std::vector<FormatItem> formatsFor(std::int32_t mode, bool eightBitLibrary) {
    switch (mode) {
    case 0: return {kTiff16, kJpegFine, kJpegNormal, kJpegBasic};
    case 1: return {kTiff16};
    case 2:
        if (eightBitLibrary) return {kTiff8, kJpegFine, kJpegNormal, kJpegBasic};
        return {kTiff16, kTiff8, kJpegFine, kJpegNormal, kJpegBasic};
    default: return {};
    }
}

// The controls as the model files them; every accessor is null-safe, so a
// window without some control simply skips it.
toolkit::ControlItem* itemOf(const ModelVexlor& model, int id) {
    // Null when the window has no control with this id or the control is not of the asked type;
    // the helpers below then do nothing or report unchecked.
    return framework::lookupAs<toolkit::ControlItem>(model.findControl(id), toolkit::ControlItem::self);
}
toolkit::StateButton* buttonOf(const ModelVexlor& model, int id) {
    return framework::lookupAs<toolkit::StateButton>(model.findControl(id), toolkit::StateButton::self);
}
toolkit::RadioButton* radioOf(const ModelVexlor& model, int id) {
    return framework::lookupAs<toolkit::RadioButton>(model.findControl(id), toolkit::RadioButton::self);
}
toolkit::SelectionList* listOf(const ModelVexlor& model, int id) {
    return framework::lookupAs<toolkit::SelectionList>(model.findControl(id), toolkit::SelectionList::self);
}
bool checked(const ModelVexlor& model, int id) {
    toolkit::StateButton* button = buttonOf(model, id);
    return button && button->getState() != 0;
}
void setChecked(const ModelVexlor& model, int id, bool on) {
    if (toolkit::StateButton* button = buttonOf(model, id)) button->setState(on ? 1 : 0, 1);
}
void enable(const ModelVexlor& model, int id, bool on) {
    if (toolkit::ControlItem* item = itemOf(model, id)) item->setEnabled(on ? 1 : 0, 1);
}
void caption(const ModelVexlor& model, int id, int text) {
    if (toolkit::ControlItem* item = itemOf(model, id)) item->setCaption(text);
}

// The list's entries are the library's option records; the name each shows
// is the text at the record's start (at most the record's size).  An empty
// or repeated name gets the entry's number, so that every record keeps its
// position in the list.
template <class Entry>
void fillNames(toolkit::SelectionList* list, const std::vector<Entry>& entries, std::uint16_t selected) {
    // Without options the list holds one empty line with that line selected, so it is never left
    // empty.
    if (!list) return;
    list->clear();
    if (entries.empty()) {
        list->addString("");  // the placeholder without options
        list->select(0);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const char* bytes = reinterpret_cast<const char*>(&entries[i]);
        // strnlen is bounded by the record's size less one, so a record without a terminating zero
        // is never read past its end.
        std::string name(bytes, strnlen(bytes, sizeof(Entry) - 1));
        const int before = list->count();
        if (!name.empty()) list->addString(name.c_str());
        // An empty name is never added, so its count stays unchanged, as it does for a name that
        // addString did not add. The number is then 1-based: an empty third record shows " (3)".
        if (list->count() == before) {
            char numbered[300];
            std::snprintf(numbered, sizeof numbered, "%s (%u)", name.c_str(), static_cast<unsigned>(i + 1));
            list->addString(numbered);
        }
    }
    // `selected` is passed on as given and is not checked against the list's count.
    list->select(selected);
}

// The worker's lock unless the caller holds it.
class MaybeLocked {
public:
    // With `held` set, or without a worker, no lock is taken, so a handler that already holds the
    // worker's lock can call updateFormatList without locking it twice.
    MaybeLocked(ThreadPreview* worker, bool held) : worker_(held ? nullptr : worker) {
        if (worker_) worker_->lock(&holder_);
    }
    ~MaybeLocked() {
        if (worker_) worker_->unlock(&holder_);
    }
    MaybeLocked(const MaybeLocked&) = delete;
    MaybeLocked& operator=(const MaybeLocked&) = delete;

private:
    ThreadPreview* worker_;
    // The same holder value goes to lock and to unlock.
    HANDLE holder_ = nullptr;
};

// updateControls and updateFormatList ask this first: with the main window hidden or missing, no
// file counts as current and the format list is left untouched.
bool mainWindowVisible(const ModelVexlor& model) {
    HWND window = model.mainWindow();
    return window && IsWindowVisible(window);
}

}  // namespace

void ModelVexlor::registerSystemCommands(framework::CommandTable* table) {
    if (!table) return;
    // A failed allocation throws through throwIfNull. The references keep both commands alive
    // while the table adds them.
    framework::Ref<framework::Object> about(framework::throwIfNull(new (std::nothrow) AboutCommand));
    framework::Ref<framework::Object> monitor(framework::throwIfNull(new (std::nothrow) MonitorProfileCommand));
    table->add(AboutCommand::kId, about.get());
    table->add(MonitorProfileCommand::kId, monitor.get());
}

void ModelVexlor::setUpOptionControls() {
    // The system commands are registered before the dependencies are wired, and both run before
    // any refresh.
    registerSystemCommands(commandTable());
    setUpOptionDependencies();
}

void ModelVexlor::refreshOptionControls() { updateControls(0); }

void ModelVexlor::setUpOptionDependencies() {
    auto item = [this](int id) { return itemOf(*this, id); };
    // A missing lead control skips all of its dependents, and each missing dependent is skipped
    // alone.
    auto depend = [&](int owner, std::initializer_list<int> dependents) {
        toolkit::ControlItem* lead = item(owner);
        if (!lead) return;
        for (int id : dependents)
            if (toolkit::ControlItem* dependent = item(id)) lead->addDependent(dependent, 1);
    };
    // Each button of a group clears the others when it is checked.
    auto group = [&](std::initializer_list<int> buttons) {
        for (int id : buttons) {
            toolkit::RadioButton* button = radioOf(*this, id);
            if (!button) continue;
            for (int other : buttons)
                if (other != id)
                    if (toolkit::ControlItem* member = item(other)) button->addGroupMember(member, 0);
        }
    };
    // "Custom" leads the six panel boxes; each box in turn leads its mode buttons or its list, so
    // unchecking "Custom" reaches every level below it.
    group({kCameraSetting, kCustomSetting});
    depend(kCustomSetting, {kToneCustom, kWhiteCustom, kSharpnessCustom, kSensitizationCustom, kColourCustom,
                            kDynamicRangeCustom});
    depend(kToneCustom, {kStandardCurve, kManualCurve});
    group({kStandardCurve, kManualCurve});
    depend(kStandardCurve, {kToneCurveList});
    depend(kWhiteCustom, {kLightSource, kGrayPicker, kTemperature});
    group({kLightSource, kGrayPicker, kTemperature});
    depend(kLightSource, {kLightSourceList});
    depend(kGrayPicker, {kGrayPickerTool});
    depend(kSharpnessCustom, {kSharpnessList});
    depend(kSensitizationCustom, {kSensitizationList});
    depend(kColourCustom, {kColourList});
}

void ModelVexlor::updateControls(int settingsBusy) {
    // An edition's refresh replaces everything below, including the change mark for
    // `settingsBusy`.
    if (const auto refresh = edition().refreshControls) {
        refresh(*this, settingsBusy);
        return;
    }
    // The change is marked before settingsChangePending is read below, so a handler's own refresh
    // already disables the settings buttons.
    if (settingsBusy) markSettingsChange();
    ThreadPreview* worker = ThreadPreview::instance();
    RawDevelopContext* binding = RawDevelopContext::instance();
    const unsigned flags = queueFlags();
    // Busy when any of the queue bits 0x70 is set or the worker is converting.
    const bool busy = (flags & 0x70) != 0 || (worker && worker->isConverting());
    const bool current = mainWindowVisible(*this) && anyEntryIn(entry_state::kCurrent);
    PartVexlorPreview* pane = previewPart();
    // Ready needs a visible window, a current entry, no run under way and an image in the preview
    // pane; almost every control below follows it.
    const bool ready = current && !busy && pane && pane->hasImage();

    // 2.
    enable(*this, kFormatList, ready);
    enable(*this, kOutputSizeList, ready);
    const bool changePending = settingsChangePending();
    // This refresh shows an answered change: the worker need not ask for one.
    if (!changePending) changeToldSerial_.store(changeSerial_.load());
    // Initialising and loading settings wait until the preview has answered the last change.
    const bool settingsFree = ready && !settingsBusy && !changePending;
    enable(*this, kInitialize, settingsFree);
    enable(*this, kLoadSettings, settingsFree);
    // A gray-point balance can be saved only once its point is measured.
    const bool pointMissing = worker && worker->isGrayPickerActive() && !worker->hasGrayPoint();
    enable(*this, kSaveSettings, settingsFree && !pointMissing);

    // 3.
    const bool custom = checked(*this, kCustomSetting);
    // Each undo button needs custom settings, its own panel box checked and a kept undo state in
    // the binding.
    enable(*this, kToneUndo, ready && custom && checked(*this, kToneCustom) && binding && binding->toneUndoKept());
    enable(*this, kWhiteUndo, ready && custom && checked(*this, kWhiteCustom) && binding && binding->whiteUndoKept());

    // 4.
    if (busy && current) {
        // The bit masks 0x20 and 0x50 pick one layout. When bit 0x20 is set and neither bit of
        // 0x50, "Convert" shows the cancel caption and alone stays enabled; otherwise "Convert
        // All" does. The folder controls stay disabled throughout the run.
        const bool single = (flags & 0x20) && !(flags & 0x50);
        caption(*this, kConvert, single ? kCancelText : kConvert);
        caption(*this, kConvertAll, single ? kConvertAll : kCancelText);
        enable(*this, kConvert, single);
        enable(*this, kConvertAll, !single);
        enable(*this, kChooseFolder, false);
        enable(*this, kDestinationChoice, false);
    } else {
        caption(*this, kConvert, kConvert);
        caption(*this, kConvertAll, kConvertAll);
        enable(*this, kConvert, ready);
        enable(*this, kConvertAll, ready);
        enable(*this, kDestinationChoice, ready);
        // "Set" follows "Specified folder" alone, also without a current file.
        enable(*this, kChooseFolder, destinationChoice() == 1);
    }

    // 5.
    enable(*this, kCameraSetting, ready);
    enable(*this, kCustomSetting, ready);
    if (HWND window = mainWindow())
        if (HMENU menu = GetSystemMenu(window, FALSE))
            // Found by its command: the system's own items before it differ
            // from one system to another.
            EnableMenuItem(menu, MonitorProfileCommand::kId, MF_BYCOMMAND | (busy ? MF_GRAYED : MF_ENABLED));

    // 6.
    const bool whiteCustom = ready && custom && checked(*this, kWhiteCustom);
    // A handler calls this between changing its snapshot and requesting it.
    DevelopParams* snapshot = worker ? worker->ownSnapshot() : nullptr;
    if (PartVexlorTone* tone = tonePart()) {
        // The tone curve is shown whenever manual custom tone is chosen, but it can be edited only
        // while `ready`.
        const bool shown = custom && checked(*this, kToneCustom) && checked(*this, kManualCurve);
        tone->setEditable(ready && shown, shown);
    }
    if (PartVexlorWhite* white = whitePart()) white->setActiveAndRedraw(whiteCustom, snapshot);
    if (PartVexlorTemp* temperature = temperaturePart())
        temperature->setActive(whiteCustom && checked(*this, kTemperature), snapshot);
    // The dynamic-range panel is active only with a current image and both custom boxes checked.
    if (PartVexlorDynamicRange* range = dynamicRangePart())
        range->setActive(ready && custom && checked(*this, kDynamicRangeCustom));
}

void ModelVexlor::markSettingsChange() {
    ThreadPreview* worker = ThreadPreview::instance();
    // The change goes out with the next request; a later one carries it too.
    changeSerial_.store(worker ? worker->requestSerial() + 1 : 0);
    changeMarked_.store(true);
}

bool ModelVexlor::settingsChangePending() const {
    // With nothing marked, or without a worker, no change is pending.
    if (!changeMarked_.load()) return false;
    ThreadPreview* worker = ThreadPreview::instance();
    return worker && !worker->previewAnswered(changeSerial_.load());
}

void ModelVexlor::previewAnswered() {
    // Nothing is done while no change is marked or while its preview is still outstanding.
    if (!changeMarked_.load() || settingsChangePending()) return;
    // Only a change whose answer no refresh has shown yet: the pane's
    // refresh after a hand-back has shown it already.
    const unsigned serial = changeSerial_.load();
    // The exchange lets only one caller post the refresh for a given serial; updateControls sets
    // this same value when it shows the answer itself.
    if (changeToldSerial_.exchange(serial) == serial) return;
    try {
        UiThreadCalls::post([] {
            if (ModelVexlor* model = current()) model->updateControls(0);
        });
    } catch (int) {
        // Not queued: the next refresh (any preview, any queue change)
        // enables the buttons.
    }
}

void ModelVexlor::updateFormatList(int camera, DevelopParams* block, bool locked) {
    // Editions without settings panels keep none of these controls.
    if (!edition().settingsPanels) return;
    // 1.
    if (!mainWindowVisible(*this)) return;
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!binding) return;
    // The lock stays held until the function returns.
    MaybeLocked hold(ThreadPreview::instance(), locked);
    DevelopParams& current = binding->currentParams();
    // The controls show the given block, or the binding's current parameters when no block is
    // given.
    const DevelopParams& shown = block ? *block : current;
    const bool open = RawDevelopContext::libraryOpen();

    // 2. The destination formats of the bound library's output choice.
    const char* library = RawDevelopContext::libraryName();
    Parameter* parameter = currentParameter();
    ParameterEntry* entry = parameter && library ? parameter->findEntryByName(library) : nullptr;
    if (toolkit::SelectionList* list = listOf(*this, kFormatList)) {
        list->clear();
        const std::int32_t mode = entry ? entry->mode : -1;
        // The eight-bit rule applies only to the named library, compared without case, and only in
        // mode 2.
        const bool eightBit = library && _stricmp(library, kEightBitSrgbLibrary) == 0 && mode == 2;
        const std::vector<FormatItem> items = formatsFor(mode, eightBit);
        for (const FormatItem& item : items) list->addString(item.text);
        // For modes 0 to 2 this fallback is always the word of the list's first format, so a
        // change of output choice shows and writes the same format.
        const std::uint32_t fallback = eightBit ? format::kTiff8 : format::kTiff16WithProfile;
        // The all-ones word means that no format was chosen; its file kind is 0.
        std::uint32_t word = 0xFFFFFFFFu;
        // A mode that differs from the saved one is a new output choice: it is saved, so later
        // refreshes keep the user's selection.
        if (entry && entry->mode != entry->savedMode) {
            // Another output choice: its first format, written as TIFF.
            list->select(0);
            entry->savedMode = entry->mode;
            word = fallback;
        } else if (!items.empty()) {
            // The wanted format comes from the given block, then from the entry's stored format,
            // then from the fallback.
            const std::uint32_t wanted = block ? block->outputFormat : entry ? entry->outFormat : fallback;
            int index = -1;
            // The last matching item wins; a word not in the list leaves the index at -1.
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].word == wanted) index = static_cast<int>(i);
            // Mode 1 offers only the 16-bit TIFF, so the first item is always selected.
            if (mode == 1) index = 0;
            if (index < 0) index = 0;  // a word not offered: the first format
            list->select(index);
            word = items[static_cast<std::size_t>(index)].word;
        }
        const std::uint16_t kind = word == 0xFFFFFFFFu ? 0 : format::fileKindOf(word);
        if (block && word != 0xFFFFFFFFu) {
            block->outputFormat = word;
            block->outputFileKind = kind;
        }
        // The binding's parameters always receive the word, the all-ones word included.
        current.outputFormat = word;
        current.outputFileKind = kind;
        // The binding's block alone would take the request's older format
        // back at the next preview, and the conversion would write a format
        // the list does not show.  A block given goes out with its request.
        if (!block)
            if (ThreadPreview* worker = ThreadPreview::instance()) worker->setRequestedFormat(word, kind);
        // The entry keeps the word, so the next refresh finds its format again.
        if (entry) entry->outFormat = word;
    }

    // 3. Output sizes.
    if (toolkit::SelectionList* sizes = listOf(*this, kOutputSizeList)) {
        // The binding's output sizes are listed only while the library is open.
        const std::vector<OutputSize>& list = binding->optionLists().outputSizes;
        sizes->clear();
        if (open && !list.empty()) {
            for (const OutputSize& size : list) {
                char text[64];
                // The space flag puts a blank before a non-negative width, so the text reads "
                // 4288 x 2848".
                std::snprintf(text, sizeof text, "% d x %d", static_cast<int>(size.width), static_cast<int>(size.height));
                sizes->addString(text);
            }
            sizes->select(shown.outputSizeIndex);
            // The selection is read back, so the binding stores what the list accepted; a negative
            // selection is stored as 0.
            const int chosen = sizes->selection();
            binding->setOutputSizeIndex(static_cast<std::uint16_t>(chosen < 0 ? 0 : chosen));
        } else {
            // A closed library, or one without sizes, leaves a single empty line selected.
            sizes->addString("");
            sizes->select(0);
        }
    }

    // 4. Camera or custom settings.
    const bool customOn = open && shown.customSettings == 1;
    // A non-zero `camera` forces the camera setting and unchecks custom; with the library closed,
    // neither button is checked.
    setChecked(*this, kCameraSetting, camera || (open && shown.customSettings == 0));
    setChecked(*this, kCustomSetting, customOn && !camera);

    // 5. Tone.
    const OptionLists& lists = binding->optionLists();
    setChecked(*this, kToneCustom, open && shown.toneMode != 0);
    fillNames(listOf(*this, kToneCurveList), lists.toneCurves, shown.toneCurveIndex);
    const bool manual = open && shown.toneMode == 2;
    // Only one curve button is checked here; the radio group clears the other.
    if (open && shown.toneMode != 0) setChecked(*this, manual ? kManualCurve : kStandardCurve, true);
    if (PartVexlorTone* tone = tonePart()) {
        // `manual` already includes `open`, so a closed library keeps the curve read-only.
        const bool editable = shown.customSettings && manual;
        tone->setEditable(editable, editable);
    }
    // The undo buttons here ignore `ready` and the checked boxes; updateControls narrows them
    // again on its next run.
    enable(*this, kToneUndo, shown.toneMode != 0 && open && binding->toneUndoKept());

    // 6. White balance; with the camera's balance the radio buttons keep
    // their states.
    const std::int32_t white = shown.whiteBalanceMode;
    setChecked(*this, kWhiteCustom, open && white != kWhiteCamera);
    fillNames(listOf(*this, kLightSourceList), lists.lightSources, shown.lightSourceIndex);
    // Any other mode, kWhiteCamera included, leaves the three radio buttons as they are.
    if (white == kWhiteGrayPoint) setChecked(*this, kGrayPicker, true);
    else if (white == kWhiteTemperature) setChecked(*this, kTemperature, true);
    else if (white == kWhiteLightSource) setChecked(*this, kLightSource, true);
    enable(*this, kWhiteUndo, white != kWhiteCamera && open && binding->whiteUndoKept());

    // 7. The other panels.
    setChecked(*this, kSharpnessCustom, open && shown.sharpnessCustom);
    setChecked(*this, kSensitizationCustom, open && shown.sensitizationCustom);
    setChecked(*this, kColourCustom, open && shown.colourCustom);
    fillNames(listOf(*this, kSharpnessList), lists.sharpness, shown.sharpnessIndex);
    fillNames(listOf(*this, kSensitizationList), lists.sensitizations, shown.sensitizationIndex);
    fillNames(listOf(*this, kColourList), lists.colours, shown.colourIndex);
    // The binding decides the dynamic-range box from the given block, or from its own state when
    // the block is null.
    setChecked(*this, kDynamicRangeCustom, binding->isDynamicRangeCustom(block));
    // 8: the lock goes with `hold`.
}

void ModelVexlor::syncPanelsFromEngine(RawDevelopContext* binding) {
    PartVexlorTone* tone = tonePart();
    PartVexlorWhite* white = whitePart();
    PartVexlorTemp* temperature = temperaturePart();
    PartVexlorDynamicRange* range = dynamicRangePart();
    ViewVexlorDynamicRange* rangeView = dynamicRangeView();
    // Any missing panel or view throws -1, even before a prepared file is asked for.
    if (!tone || !white || !temperature || !range || !rangeView) throw -1;
    // Without a prepared file the panels keep what they show.
    if (!binding || !binding->isFilePrepared()) return;
    tone->syncFromEngine();
    white->syncFromEngine();
    temperature->syncFromEngine();
    range->syncFromEngine();
    // Bit value 2 of the capability word: the file supports dynamic range.
    rangeView->setSupported((binding->capabilityFlags() & 2) != 0);
}

void ModelVexlor::updateToneUndo(DevelopParams* snapshot) {
    if (!edition().settingsPanels) return;
    RawDevelopContext* binding = RawDevelopContext::instance();
    // The snapshot's custom setting and tone mode must agree with the checked box; a null snapshot
    // disables the button.
    enable(*this, kToneUndo,
           snapshot && checked(*this, kToneCustom) && snapshot->customSettings == 1 && snapshot->toneMode != 0 &&
               RawDevelopContext::libraryOpen() && binding && binding->toneUndoKept());
}

void ModelVexlor::updateWhiteUndo(DevelopParams* snapshot) {
    if (!edition().settingsPanels) return;
    RawDevelopContext* binding = RawDevelopContext::instance();
    // A camera white balance leaves nothing to undo, so the button stays disabled.
    enable(*this, kWhiteUndo,
           snapshot && checked(*this, kWhiteCustom) && snapshot->customSettings == 1 &&
               snapshot->whiteBalanceMode != kWhiteCamera && RawDevelopContext::libraryOpen() && binding &&
               binding->whiteUndoKept());
}

// ---- the handlers ----

namespace {

// What every handler shares: the worker, the binding and the calling
// thread's snapshot.
struct HandlerContext {
    // The members initialise in declaration order, so the worker exists before the snapshot is
    // read from it.
    ThreadPreview* worker = ThreadPreview::instance();
    RawDevelopContext* binding = RawDevelopContext::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    // Every handler returns without change unless the worker, the binding and the snapshot all
    // exist.
    bool usable() const { return worker && binding && snapshot; }
};

// Every handler's change waits for its preview, also where the handler does
// not refresh the controls itself.
void requestPreview(ModelVexlor& model, DevelopParams* snapshot) {
    // The mark is set before the request goes out, so its serial, requestSerial() + 1, is the
    // serial of this very request.
    model.markSettingsChange();
    if (PartVexlorPreview* pane = model.previewPart()) pane->requestUpdate(snapshot, false);
}

// The gray picker leaves the preview's pointer.
bool clearGrayPickerTool(ModelVexlor& model) {
    PartVexlorPreview* pane = model.previewPart();
    // True only when the tool was changed, which lets onSettingMode remember that it set the
    // picker aside.
    if (!pane || pane->tool() != PartVexlorPreview::kToolGrayPicker) return false;
    pane->setTool(PartVexlorPreview::kToolNone);
    return true;
}

}  // namespace

void ModelVexlor::optionCommand(int id) {
    // Editions without settings panels ignore every option command.
    if (!edition().settingsPanels) return;
    switch (id) {
    case kCameraSetting:
    case kCustomSetting: onSettingMode(); return;
    case kInitialize: initialiseSettings(); return;
    case kToneCustom: onToneCustom(); return;
    case kStandardCurve:
    case kManualCurve: onToneMode(); return;
    case kToneUndo: onToneUndo(); return;
    case kWhiteCustom: onWhiteCustom(); return;
    case kLightSource: onLightSourceMode(); return;
    case kGrayPicker: onGrayPickerMode(); return;
    case kTemperature: onTemperatureMode(); return;
    case kWhiteUndo: onWhiteUndo(); return;
    case kSharpnessCustom: onSharpnessCustom(); return;
    case kColourCustom: onColourCustom(); return;
    case kSensitizationCustom: onSensitizationCustom(); return;
    case kToneCurveList:
    case kLightSourceList:  // performOption keeps the balance for Undo first
    case kSharpnessList:
    case kColourList:
    case kSensitizationList: onListSelection(); return;
    default: return;
    }
}

void ModelVexlor::onSettingMode() {
    HandlerContext h;
    if (!h.usable()) return;
    DevelopParams* s = h.snapshot;
    // Checking the camera setting writes 0; anything else writes 1, the custom setting.
    s->customSettings = checked(*this, kCameraSetting) ? 0 : 1;
    // With argument 1 the refresh marks the change, so the settings buttons stay disabled until
    // the preview answers.
    updateControls(1);
    PartVexlorTone* tone = tonePart();
    PartVexlorWhite* white = whitePart();
    PartVexlorTemp* temperature = temperaturePart();
    PartVexlorDynamicRange* range = dynamicRangePart();
    if (s->customSettings) {
        if (tone) tone->setEditable(s->toneMode == 2, true);
        if (white) white->setActiveAndRedraw(s->whiteBalanceMode != kWhiteCamera, s);
        if (temperature) temperature->setActive(s->whiteBalanceMode == kWhiteTemperature, s);
        if (range) range->setActive(s->dynamicRangeCustom != 0);
        // A gray picker that the camera setting set aside returns with the custom setting.
        if (grayPickerSetAside_) {
            grayPickerSetAside_ = false;
            if (PartVexlorPreview* pane = previewPart()) pane->setTool(PartVexlorPreview::kToolGrayPicker);
        }
    } else {
        if (tone) tone->setEditable(false, false);
        {
            ThreadPreview::Locked hold(*h.worker);
            // The fine-tune point and the gray point are cleared under the worker's lock, so a
            // preview never reads half of the reset.
            h.binding->setFineTunePoint(0, 0);
            if (white) white->resetPoint(false, s);
            s->pickRequest = 0;
            s->grayPointSet = 0;
        }
        h.worker->setPickRequest(false);
        // The flag is set only when a gray-picker tool was actually in use.
        if (clearGrayPickerTool(*this)) grayPickerSetAside_ = true;
        if (white) white->setActiveAndRedraw(false, s);
        if (temperature) temperature->setActive(false, s);
        if (range) range->setActive(false);
    }
    updateToneUndo(s);
    updateWhiteUndo(s);
    requestPreview(*this, s);
}

void ModelVexlor::onToneCustom() {
    HandlerContext h;
    if (!h.usable()) return;
    DevelopParams* s = h.snapshot;
    std::int32_t mode = 0;
    if (checked(*this, kToneCustom))
        mode = checked(*this, kManualCurve) && !h.binding->settingsInitialised() ? 2 : 1;
    if (PartVexlorTone* tone = tonePart()) tone->setEditable(mode == 2, false);
    {
        ThreadPreview::Locked hold(*h.worker);
        // The old tone state is kept before the mode changes, so Undo can bring it back.
        h.binding->saveToneState(s);
        s->toneMode = mode;
    }
    if (PartVexlorTone* tone = tonePart()) tone->syncFromSnapshot(s);
    updateControls(1);
    updateToneUndo(s);
    requestPreview(*this, s);
}

void ModelVexlor::onToneMode() {
    HandlerContext h;
    if (!h.usable()) return;
    DevelopParams* s = h.snapshot;
    const bool manual = checked(*this, kManualCurve);
    if (PartVexlorTone* tone = tonePart()) tone->setEditable(manual, false);
    {
        ThreadPreview::Locked hold(*h.worker);
        h.binding->saveToneState(s);
        // Checking "Manual" selects mode 2 and checking "Standard" selects mode 1; the tone panel
        // is updated after the lock is released.
        s->toneMode = manual ? 2 : 1;
    }
    if (PartVexlorTone* tone = tonePart()) tone->syncFromSnapshot(s);
    updateToneUndo(s);
    requestPreview(*this, s);
}

void ModelVexlor::onToneUndo() {
    HandlerContext h;
    if (!h.usable() || !RawDevelopContext::libraryOpen() || !h.binding->toneUndoKept()) return;
    DevelopParams* s = h.snapshot;
    {
        ThreadPreview::Locked hold(*h.worker);
        h.binding->swapToneState(s);
        // The whole swap runs under the lock, so updateFormatList is told the lock is held and
        // does not take it again.
        updateFormatList(0, s, true);
        if (PartVexlorTone* tone = tonePart()) tone->syncFromSnapshot(s);
        updateControls(1);
        updateToneUndo(s);
        updateWhiteUndo(s);
        // This flag, set last, marks the swapped snapshot for the request that follows.
        s->reapplySettings = 1;
    }
    requestPreview(*this, s);
}

void ModelVexlor::onWhiteCustom() {
    HandlerContext h;
    if (!h.usable()) return;
    DevelopParams* s = h.snapshot;
    PartVexlorWhite* white = whitePart();
    PartVexlorTemp* temperature = temperaturePart();
    {
        ThreadPreview::Locked hold(*h.worker);
        std::int32_t mode = kWhiteCamera;
        if (checked(*this, kWhiteCustom)) {
            // A just-initialised panel always takes the light source; otherwise the first checked
            // button decides, and the light source is the default when none is checked.
            if (checked(*this, kLightSource) || h.binding->settingsInitialisedForPanel()) mode = kWhiteLightSource;
            else if (checked(*this, kGrayPicker)) mode = kWhiteGrayPoint;
            else if (checked(*this, kTemperature)) mode = kWhiteTemperature;
            else mode = kWhiteLightSource;
        }
        clearGrayPickerTool(*this);
        // Light source and temperature end any pending gray-point pick.
        if (mode == kWhiteLightSource || mode == kWhiteTemperature) {
            h.worker->setPickRequest(false);
            s->pickRequest = 0;
            if (temperature) temperature->setActive(mode == kWhiteTemperature, s);
            if (white) white->setActiveAndRedraw(true, s);
        } else if (mode == kWhiteGrayPoint) {
            if (temperature) temperature->setActive(false, s);
        } else {
            h.worker->setPickRequest(false);
            s->pickRequest = 0;
            if (temperature) temperature->setActive(false, s);
            if (white) {
                white->setActiveAndRedraw(false, s);
                white->resetPoint(false, s);
            }
            s->grayPointSet = 0;
        }
        // The white state is kept for Undo only when no pick is pending; a pending pick keeps its
        // fine-tune point as well.
        if (!s->pickRequest) {
            h.binding->saveWhiteState(s);
            h.binding->setFineTunePoint(0, 0);
        }
        h.binding->clearSettingsInitialised();
        s->whiteBalanceMode = mode;
        if (white) white->syncFromSnapshot(s);
        if (temperature) temperature->syncFromSnapshot(s);
        updateControls(1);
        updateWhiteUndo(s);
    }
    requestPreview(*this, s);
}

namespace {

// Radio buttons 1422 and 1424 (checked) and 1423: the white-balance mode
// `mode`; the light source and the temperature end a gray-point pick.
void chooseWhiteMode(ModelVexlor& model, std::int32_t mode) {
    HandlerContext h;
    if (!h.usable()) return;
    DevelopParams* s = h.snapshot;
    PartVexlorWhite* white = model.whitePart();
    PartVexlorTemp* temperature = model.temperaturePart();
    {
        ThreadPreview::Locked hold(*h.worker);
        if (temperature) temperature->setActive(mode == kWhiteTemperature, s);
        // The same rule as onWhiteCustom: a pending pick keeps both the saved state and the
        // fine-tune point.
        if (!s->pickRequest) {
            h.binding->saveWhiteState(s);
            h.binding->setFineTunePoint(0, 0);
        }
        s->whiteBalanceMode = mode;
        // Every mode but the gray point ends the pick and drops the picker tool.
        if (mode != kWhiteGrayPoint) {
            s->pickRequest = 0;
            clearGrayPickerTool(model);
            h.worker->setPickRequest(false);
        }
        if (white) white->syncFromSnapshot(s);
        if (temperature) temperature->syncFromSnapshot(s);
        model.updateControls(1);
        model.updateWhiteUndo(s);
    }
    requestPreview(model, s);
}

}  // namespace

void ModelVexlor::onLightSourceMode() {
    // Only a checked button changes the mode; the command of an unchecked button does nothing
    // here.
    if (checked(*this, kLightSource)) chooseWhiteMode(*this, kWhiteLightSource);
}

void ModelVexlor::onGrayPickerMode() {
    if (checked(*this, kGrayPicker)) chooseWhiteMode(*this, kWhiteGrayPoint);
}

void ModelVexlor::onTemperatureMode() {
    // An unchecked temperature button only deactivates the temperature panel; the mode and the
    // snapshot stay as they are.
    if (checked(*this, kTemperature)) {
        chooseWhiteMode(*this, kWhiteTemperature);
        return;
    }
    HandlerContext h;
    if (!h.usable()) return;
    ThreadPreview::Locked hold(*h.worker);
    if (PartVexlorTemp* temperature = temperaturePart()) temperature->setActive(false, h.snapshot);
}

void ModelVexlor::onWhiteUndo() {
    HandlerContext h;
    if (!h.usable() || !RawDevelopContext::libraryOpen() || !h.binding->whiteUndoKept()) return;
    DevelopParams* s = h.snapshot;
    {
        ThreadPreview::Locked hold(*h.worker);
        // The swap and every refresh run under the worker's lock; updateFormatList is told the
        // lock is held.
        h.binding->swapWhiteState(s);
        updateFormatList(0, s, true);
        if (PartVexlorWhite* white = whitePart()) white->syncFromSnapshot(s);
        if (PartVexlorTemp* temperature = temperaturePart()) temperature->syncFromSnapshot(s);
        updateControls(1);
        updateWhiteUndo(s);
        updateToneUndo(s);
        s->reapplySettings = 1;
    }
    requestPreview(*this, s);
}

namespace {
// Writes 1 or 0 into the snapshot field that `field` points to. For example, a checked sharpness
// box sets sharpnessCustom to 1.
void setCustom(ModelVexlor& model, int box, std::int32_t DevelopParams::*field) {
    HandlerContext h;
    if (!h.usable()) return;
    h.snapshot->*field = checked(model, box) ? 1 : 0;
    model.updateControls(1);
    requestPreview(model, h.snapshot);
}
}  // namespace

void ModelVexlor::onSharpnessCustom() { setCustom(*this, kSharpnessCustom, &DevelopParams::sharpnessCustom); }
void ModelVexlor::onColourCustom() { setCustom(*this, kColourCustom, &DevelopParams::colourCustom); }
void ModelVexlor::onSensitizationCustom() {
    setCustom(*this, kSensitizationCustom, &DevelopParams::sensitizationCustom);
}

void ModelVexlor::onListSelection() {
    HandlerContext h;
    if (!h.usable()) return;
    DevelopParams* s = h.snapshot;
    // A missing list, or one without a selection, keeps the snapshot's current index.
    auto selected = [this](int id, std::uint16_t keep) {
        toolkit::SelectionList* list = listOf(*this, id);
        const int index = list ? list->selection() : -1;
        return index < 0 ? keep : static_cast<std::uint16_t>(index);
    };
    {
        ThreadPreview::Locked hold(*h.worker);
        const std::uint16_t curve = selected(kToneCurveList, s->toneCurveIndex);
        // The tone state is kept only when the curve really changed, so Undo never restores the
        // same curve.
        if (curve != s->toneCurveIndex) {
            h.binding->saveToneState(s);
            s->toneCurveIndex = curve;
        }
        // The command hook kept the white balance for a new light source
        // before it reset the fine-tune point; kept again here, Undo would
        // bring the old light source back with the point in the middle.
        s->lightSourceIndex = selected(kLightSourceList, s->lightSourceIndex);
        s->sharpnessIndex = selected(kSharpnessList, s->sharpnessIndex);
        s->colourIndex = selected(kColourList, s->colourIndex);
        s->sensitizationIndex = selected(kSensitizationList, s->sensitizationIndex);
        syncPanelsFromSnapshot(s);
        updateToneUndo(s);
        updateWhiteUndo(s);
    }
    requestPreview(*this, s);
}

void ModelVexlor::initialiseSettings() {
    HandlerContext h;
    if (!h.usable()) return;
    DevelopParams* s = h.snapshot;
    {
        ThreadPreview::Locked hold(*h.worker);
        // The radio buttons are checked before the binding initialises the snapshot, so the panels
        // and the refresh see both together.
        setChecked(*this, kStandardCurve, true);
        setChecked(*this, kLightSource, true);
        h.binding->initialiseSettings(s);
        updateFormatList(0, s, true);
        syncPanelsFromSnapshot(s);
        updateControls(1);
    }
    requestPreview(*this, s);
}

}  // namespace converter
