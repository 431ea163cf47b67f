/*
 * Implements the colour-temperature slider, whose scale comes from the binding's temperature table
 * rather than fixed numbers. A sync (`syncEngineHere` or `syncSnapshotHere`) stores or uses the
 * binding in `context_`, sets the active state and calls `loadTable`, which turns the table's
 * first and last entries into the limits and one entry into the shown value. `applyValue` goes the
 * other way: it takes the nearest step's index into the calling thread's snapshot and asks the
 * worker for a preview. `stepValue` lets the base slider map step numbers to Kelvin through the
 * same table.
 */
#include "PartVexlorTemp.h"

#include <new>

#include "GC.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/ThreadPreview.h"

namespace converter::views {

namespace {
constexpr char kSelfText[] = "PartVexlorTemp::self";
}  // namespace

const framework::Key PartVexlorTemp::self(kSelfText);

TemperatureController::TemperatureController(PartVexlorTemp* part) : SliderController(part) {}

PartVexlorTemp* PartVexlorTemp::create(int id, int width, int height, framework::Object* container,
                                       framework::WinHwnd* parent) {
    auto* slider = new (std::nothrow) PartVexlorTemp;
    // A failed nothrow allocation gives null, reported with the class's -1 convention.
    if (!slider) throw -1;
    try {
        slider->makeWindow(id, width, height, container, parent);
        slider->setRange(0, 2500, 9500);
    } catch (...) {
        framework::deleteObject(slider);
        throw;
    }
    return slider;
}

int PartVexlorTemp::stepValue(int i) const {
    // Kelvin of entry `i`; 0 before a binding exists, before the file is prepared, or for an index
    // outside the table.
    if (!context_ || !context_->isFilePrepared()) return 0;
    const std::vector<ColourTemperature>& table = context_->temperatureTable();
    return i >= 0 && static_cast<std::size_t>(i) < table.size() ? table[static_cast<std::size_t>(i)].kelvin() : 0;
}

void PartVexlorTemp::formatLabels() {
    // Integer division truncates to whole hundreds, so a minimum of 2574 prints as "2500K"; `%4ld`
    // pads to at least four characters.
    minimumLabel_.format("%4ldK", static_cast<long>(minimum_ / 100 * 100));
    maximumLabel_.format("%4ldK", static_cast<long>(maximum_ / 100 * 100));
}

SliderController* PartVexlorTemp::makeController() { return new (std::nothrow) TemperatureController(this); }

void PartVexlorTemp::placePointer() {
    const int w = width_;
    // Linear map from value to pixels between the margins, multiplied before dividing. Example:
    // width 200, limits 2500 and 9500, shown 6000: 16 + 3500 * 168 / 7000 = 100. Equal limits (an
    // empty table) put the pointer at 0 and avoid a division by zero.
    if (maximum_ > minimum_)
        pointerX_ = kMargin + (shownValue_ - minimum_) * (w - 2 * kMargin) / (maximum_ - minimum_);
    else
        pointerX_ = 0;
}

void PartVexlorTemp::draw(framework::GC& gc) {
    if (view_) {
        gc.setBackground(framework::Colour(groundColour()));
        gc.eraseRect(framework::Rectangle(0, 0, width_, height_));
    }
    gc.setForeground(framework::Colour::black);
    gc.setLineSize(framework::Point(1, 1));
    const int half = width_ / 2;
    const int left = kMargin;
    const int right = 2 * half - kMargin;
    gc.moveTo(framework::Point(left, 0));
    gc.lineTo(framework::Point(left, 5));
    gc.lineTo(framework::Point(right, 5));
    gc.lineTo(framework::Point(right, 0));
    gc.moveTo(framework::Point(half, 0));
    gc.lineTo(framework::Point(half, 5));
    drawPointer(gc, pointerX_ - 5, 5);
    minimumLabel_.drawFitted(gc, framework::Rectangle(left - 15, 14, left + 20, 24));
    maximumLabel_.drawFitted(gc, framework::Rectangle(right - 15, 14, right + 20, 24));
}

void PartVexlorTemp::applyValue() {
    if (!active_ || !context_) return;
    // `nearestStep` gives -1 when there are no entries to choose from.
    const int index = nearestStep();
    // No table: nothing to write.
    if (index < 0) return;
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    if (!snapshot) return;
    // The white state is saved and the Undo button updated before the index changes.
    context_->saveWhiteState();
    context_->setFineTunePoint(0, 0);
    if (ModelVexlor* model = ModelVexlor::current()) model->updateWhiteUndo(snapshot);
    snapshot->colourTemperatureIndex = static_cast<std::uint16_t>(index);
    worker->requestPreview(snapshot);
    redraw();
}

void PartVexlorTemp::loadTable(std::uint16_t index, DevelopParams* snapshot) {
    // An unprepared file counts as zero entries even if the vector holds some, so the limits and
    // the shown value all become 0.
    const bool prepared = context_->isFilePrepared();
    const std::vector<ColourTemperature>& table = context_->temperatureTable();
    const int n = prepared ? static_cast<int>(table.size()) : 0;
    stepCount_ = n;
    const int minimum = n > 0 ? table.front().kelvin() : 0;
    const int maximum = n > 0 ? table[static_cast<std::size_t>(n - 1)].kelvin() : 0;
    // The index as a signed 16-bit number, negative taken as 0; one at or
    // past the count takes the last entry.
    int i = static_cast<std::int16_t>(index);
    // Example with 10 entries: index 0xFFFF reads as -1 and becomes 0; index 12 becomes 9. With no
    // entries `i` ends at -1 and the shown value is 0.
    if (i < 0) i = 0;
    if (i >= n) i = n - 1;
    const int shown = i >= 0 ? table[static_cast<std::size_t>(i)].kelvin() : 0;
    setRange(shown, minimum, maximum);
    // `snapshot` may be null here when the engine sync found no worker snapshot.
    if (ModelVexlor* model = ModelVexlor::current()) model->updateWhiteUndo(snapshot);
    redraw();
}

void PartVexlorTemp::syncEngineHere(RawDevelopContext* binding) {
    context_ = binding;
    // A null binding leaves the range as it was and only repaints.
    if (!binding) {
        redraw();
        return;
    }
    const DevelopParams& current = binding->currentParams();
    // Active only for white-balance mode 2.
    SettingsSlider::setActive(current.whiteBalanceMode == 2, nullptr);
    ThreadPreview* worker = ThreadPreview::instance();
    loadTable(current.colourTemperatureIndex, worker ? worker->readSnapshot() : nullptr);
}

void PartVexlorTemp::syncSnapshotHere(DevelopParams* snapshot) {
    // Needs a binding from an earlier engine sync.
    if (!snapshot || !context_) return;
    SettingsSlider::setActive(snapshot->whiteBalanceMode == 2, snapshot);
    loadTable(snapshot->colourTemperatureIndex, snapshot);
}

}  // namespace converter::views
