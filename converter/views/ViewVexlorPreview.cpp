/*
 * Builds and drives the preview view: a caption bar with a zoom label, five drawn buttons, and the
 * preview pane in a native scrolling wrapper inside a grey frame. Panels around the pane clear the
 * histogram and tone-curve markers on pointer moves. A button press goes through its controller to
 * the model's command table; the filed PreviewCommand then calls the static performCommand.
 * performCommand finds the pane from the sender's container and rotates it, zooms it or toggles
 * the hand tool. Zoom text and button updates from other threads are handed to the user-interface
 * thread through the hand-off, which the pane shares.
 */
#include "ViewVexlorPreview.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Application.h"
#include "Colour.h"
#include "CommandTable.h"
#include "EdgeWidgetWrapper.h"
#include "Event.h"
#include "FilledMarginWrapper.h"
#include "GC.h"
#include "MultiLineLabel.h"
#include "PartVexlorHist.h"
#include "PartVexlorPreview.h"
#include "PartVexlorTone.h"
#include "PercentText.h"
#include "PseudoButton.h"
#include "WinEdgeWidgetWrapper.h"
#include "Wrapper.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/ThreadPreview.h"
#include "core/workers/UiThreadCalls.h"

namespace converter::views {

namespace {

// A zoom text is padded with blanks to this width.
constexpr int kTextWidth = 15;
// This blank text has one more blank than formatZoom pads to; showNoPicture compares the label
// with it to avoid setting the blank again.
constexpr char kBlankZoom[] = "                ";  // 16 blanks

// The zoom label beside the caption: 8 pixels after the caption's
// preferred width, 4 from the top, 150 wide, down to the group's bottom.
class ZoomLabelLayout : public framework::Layout {
public:
    explicit ZoomLabelLayout(framework::ComponentInterface* caption) : caption_(caption) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& r) override {
        // Example: a caption 60 pixels wide in a group starting at 0 gives the span 68 to 218 from
        // y 4. The bottom is at least top + 4, so the height is never negative.
        const int left = r.left + (caption_ ? caption_->preferredSize().x : 0) + 8;
        out = framework::Rectangle(left, r.top + 4, left + 150, std::max(r.bottom, r.top + 4));
    }

private:
    framework::Ref<framework::ComponentInterface> caption_;
};

// The framed pane in the main group: at (2, 29), 46 pixels narrower and
// lower than the group, plus a scroll bar's width and height (the bars lie
// inside the frame).
class PaneFrameLayout : public framework::Layout {
public:
    PaneFrameLayout(int v, int h) : v_(v), h_(h) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& r) override {
        // Example: a 400 by 400 group with 17-pixel bars gives a pane from (2, 29) that is 371
        // wide and 371 high.
        const int left = r.left + 2, top = r.top + 29;
        out = framework::Rectangle(left, top, left + r.width() - 46 + v_, top + r.height() - 46 + h_);
    }

private:
    int v_, h_;
};

// False when no preview worker exists.
bool converting() {
    ThreadPreview* worker = ThreadPreview::instance();
    return worker && worker->isConverting();
}

// Code 0 means no error, and nothing is reported without a current application.
void reportCode(int code) {
    if (!code) return;
    if (framework::Application* application = framework::Application::current()) application->reportError(code);
}

// Allocation failure throws -1, as view creation does.
framework::Event* newEvent(framework::VisualComponent* component) {
    auto* event = new (std::nothrow) framework::Event(component);
    if (!event) throw -1;
    return event;
}

}  // namespace

const framework::Key PartVexlorCheckPreviewArea::self("PartVexlorCheckPreviewArea::self");
const framework::Key ViewVexlorPreview::self("ViewVexlorPreview::self");
const framework::Key ViewVexlorPreview::partPreview("ViewVexlorPreview::partPreview");

// ---- the area around the pane ----

void PartVexlorCheckPreviewArea::setController(PreviewAreaController* controller) { controller_ = controller; }

void* PartVexlorCheckPreviewArea::lookup(const framework::Key& key) {
    // Hands out the panel's controller as the waiting controller, cast to the Controller base.
    if (key == framework::VisualComponent::waitingController)
        return static_cast<framework::Controller*>(controller_.get());
    if (key == self) return this;
    return framework::CompositeComponent::lookup(key);
}

void PreviewAreaController::mouseMove(framework::Point p) {
    if (ModelVexlor* model = ModelVexlor::current()) {
        if (auto* tone = dynamic_cast<PartVexlorTone*>(model->tonePart())) tone->clearMarker();
        if (auto* hist = dynamic_cast<PartVexlorHist*>(model->histogramPart())) hist->clearLevelMarker();
    }
    // Markers are cleared first, then the base handling runs.
    framework::Controller::mouseMove(p);
}

// ---- the buttons ----

PreviewButtonController::PreviewButtonController(toolkit::PseudoButton* button, ViewVexlorPreview* view)
    : Controller(newEvent(button)), button_(button), view_(view) {}

void PreviewButtonController::perform() {
    int code = 0;
    // Only int throws are caught. The code is stored instead of reported, so the caller can
    // release the buttons before any error shows.
    try {
        ModelVexlor* model = view_ ? view_->model() : nullptr;
        framework::CommandTable* table = model ? model->commandTable() : nullptr;
        if (table) table->perform(button_->commandId(), button_);
    } catch (int thrown) {
        code = thrown;
    }
    pendingCode_ = code;
}

void PreviewButtonController::mouseDown(framework::Point p) {
    if (!button_) return;
    // The count keeps the button alive through tracking and the command, which may change the
    // view.
    framework::Ref<framework::Object> held(button_);
    int state = button_->getState();
    // A state with bit value 4 set makes the press do nothing.
    if (state & 4) return;
    state ^= 1;
    // Bit 0 is toggled and then forced on when the press is inside the button.
    if (button_->contains(p)) state |= 1;
    pressState_ = state;
    button_->setState(state);
    track();
    // pressState_ is read again after track(); without bit 0 no command runs and the button keeps
    // its state.
    if (!(pressState_ & 1)) return;
    perform();
    button_->setState(0);
    // After the command the pressed button and the hand button are both drawn released.
    if (toolkit::PseudoButton* hand = view_ ? view_->button(ViewVexlorPreview::kHand) : nullptr) hand->setState(0);
    const int code = pendingCode_;
    pendingCode_ = 0;
    reportCode(code);
}

void HandButtonController::mouseDown(framework::Point) {
    if (!button_) return;
    framework::Ref<framework::Object> held(button_);
    const int state = button_->getState();
    if (state & 4) return;
    // Unlike a push button, the toggled state stays shown and the command always runs after
    // tracking.
    pressState_ = state ^ 1;
    button_->setState(pressState_);
    track();
    perform();
    const int code = pendingCode_;
    pendingCode_ = 0;
    reportCode(code);
}

// ---- the commands ----

int PreviewCommand::action(framework::Object* sender) {
    // Always reports 1, whatever the command did.
    ViewVexlorPreview::performCommand(id_, sender);
    return 1;
}

// ---- the view ----

ViewVexlorPreview* ViewVexlorPreview::create(toolkit::LayoutPanel* parent, ModelVexlor* model) {
    // The setup runs on the new view before it is returned.
    return makeView<ViewVexlorPreview>([parent, model](ViewVexlorPreview& view) {
        view.setParentPanel(parent);
        view.setModel(model);
    });
}

// The queued lambdas capture `this`; releasing the hand-off first keeps them from running on a
// destroyed view.
ViewVexlorPreview::~ViewVexlorPreview() { handOff_.release(); }

toolkit::PseudoButton* ViewVexlorPreview::button(int id) const {
    switch (id) {
        case kRotateRight: return rotateRight_.get();
        case kRotateLeft: return rotateLeft_.get();
        case kZoomIn: return zoomIn_.get();
        case kZoomOut: return zoomOut_.get();
        case kHand: return hand_.get();
        default: return nullptr;
    }
}

void ViewVexlorPreview::build() {
    buildGuarded([this] {
        setCellCount(1, 1);
        const std::uint32_t colour = resolvedColour();
        ModelVexlor* m = model();
        framework::Object* window = controlWindow(nullptr);
        // System scroll-bar sizes, so the frame and buttons leave room for the native bars.
        const int v = GetSystemMetrics(SM_CXVSCROLL), h = GetSystemMetrics(SM_CYHSCROLL);

        auto wrap = [colour](framework::ComponentInterface* c) { return groundWrapper(c, colour); };
        auto add = addHeld;
        // Each area panel gets the view's ground colour and its own marker-clearing controller.
        auto area = [colour](framework::Ref<PartVexlorCheckPreviewArea>& field) {
            field = framework::Ref<PartVexlorCheckPreviewArea>(made(new (std::nothrow) PartVexlorCheckPreviewArea));
            field->setBackgroundColour(colour);
            framework::Ref<PreviewAreaController> controller(
                made(new (std::nothrow) PreviewAreaController(newEvent(field.get()))));
            field->setController(controller.get());
        };

        // The main group and the caption bar over its top.
        area(main_);
        framework::Ref<framework::MarginWrapper> mainWrapped(wrap(main_.get()));
        area(caption_);
        framework::Ref<toolkit::MultiLineLabel> captionLabel(toolkit::MultiLineLabel::create(kCaption, 0));
        captionLabel->setBackgroundColour(colour);
        add(caption_.get(), wrap(captionLabel.get()), anchored(4, 4, 0, 0));
        zoomLabel_ = framework::Ref<toolkit::MultiLineLabel>(toolkit::MultiLineLabel::create(kZoomLabel, 0));
        zoomLabel_->setBackgroundColour(colour);
        add(caption_.get(), zoomLabel_.get(), made(new (std::nothrow) ZoomLabelLayout(captionLabel.get())));
        add(main_.get(), toolkit::FixedSizeWrapper::create(caption_.get(), framework::Point(0, 0)),
            anchored(0, 0, 0, kCaptionHeight));

        // The buttons, right to left from v + 40 before the right edge.
        const struct {
            int id;
            framework::Ref<toolkit::PseudoButton>* field;
            int fromRight;
        } buttons[] = {{kRotateRight, &rotateRight_, 142},
                       {kRotateLeft, &rotateLeft_, 118},
                       {kZoomIn, &zoomIn_, 88},
                       {kZoomOut, &zoomOut_, 64},
                       {kHand, &hand_, 40}};
        // Example: with 17-pixel bars the hand button starts 57 pixels before the right edge and
        // rotate right 159 before it. Each button is 24 square.
        for (const auto& b : buttons) {
            toolkit::PseudoButton* button = made(toolkit::PseudoButton::create(b.id, nullptr, window, nullptr));
            *b.field = framework::Ref<toolkit::PseudoButton>(button);
            button->setEnabled(0, 1);
            framework::Ref<PreviewButtonController> controller(
                b.id == kHand ? made(new (std::nothrow) HandButtonController(button, this))
                              : made(new (std::nothrow) PreviewButtonController(button, this)));
            button->setController(controller.get());
            add(main_.get(), wrap(button), anchored(-(v + b.fromRight), 0, 24, 24));
        }

        // The pane in its native window with both bars, in a grey frame.
        pane_ = framework::Ref<PartVexlorPreview>(made(new (std::nothrow) PartVexlorPreview));
        // The pane reports to this view and shares its hand-off, so its cross-thread calls arrive
        // in the same order.
        pane_->attachController(this);
        pane_->setHandOff(handOff_);
        framework::WinEdgeWidgetWrapper* native = framework::createNativeWrapper(pane_.get());
        wrapper_ = framework::Ref<framework::EdgeWidgetWrapper>(native);
        wrapper_->setScrollBars(0, 0);
        pane_->setScrollWrapper(wrapper_.get());
        framework::GreyFrameWrapper* frame = made(framework::createGreyFrameWrapper(wrapper_.get()));
        frame->setBackgroundColor(framework::Colour(colour));
        add(main_.get(), frame, made(new (std::nothrow) PaneFrameLayout(v, h)));

        setCell(0, mainWrapped.get(), 4);
        // Commands are filed only when the model looks up as a ModelVexlor.
        if (m && framework::lookupAs<ModelVexlor>(m, ModelVexlor::self)) registerCommands(m->commandTable());
        setZoomText(0);
    });
}

void ViewVexlorPreview::registerCommands(framework::CommandTable* table) {
    if (!table) return;
    for (int id : {kRotateLeft, kRotateRight, kZoomIn, kZoomOut, kHand}) {
        framework::Ref<PreviewCommand> command(made(new (std::nothrow) PreviewCommand(id)));
        // A fresh command per id; the table is handed the command while the Ref still counts it.
        table->add(id, command.get());
    }
}

PartVexlorPreview* ViewVexlorPreview::previewPartFor(framework::Object* sender) {
    // Each link (control item, container, view, pane) may be missing, and any gap yields null.
    auto* control = framework::lookupAs<toolkit::ControlItem>(sender, toolkit::ControlItem::self);
    framework::Container* outer = control ? control->container() : nullptr;
    auto* view = outer ? static_cast<ViewVexlorPreview*>(outer->lookup(self)) : nullptr;
    return view ? framework::lookupAs<PartVexlorPreview>(view, partPreview) : nullptr;
}

void ViewVexlorPreview::performCommand(int id, framework::Object* sender) {
    // Commands are ignored while the worker converts.
    if (converting()) return;
    PartVexlorPreview* pane = previewPartFor(sender);
    if (!pane) return;
    framework::Ref<framework::Object> held(pane);
    switch (id) {
        case kRotateLeft:
        case kRotateRight:
        case kZoomIn:
        case kZoomOut:
            // Rotating and zooming first drop any tool.
            pane->setTool(PartVexlorPreview::kToolNone);
            if (id == kRotateLeft || id == kRotateRight)
                pane->rotateBy(id == kRotateLeft ? -1 : +1);
            else
                pane->zoomBy(id == kZoomIn ? -1 : +1);
            return;
        case kHand: {
            const int tool = pane->tool();
            // Both hand states count as on, so a press while dragging also turns the hand off.
            const bool hand = tool == PartVexlorPreview::kToolHand || tool == PartVexlorPreview::kToolHandPressed;
            pane->setTool(hand ? PartVexlorPreview::kToolNone : PartVexlorPreview::kToolHand);
            return;
        }
        default:
            return;
    }
}

void ViewVexlorPreview::formatZoom(char (&text)[32], double zoom) {
    // Only an exact zero gives the blank text.
    if (zoom == 0.0) {
        std::snprintf(text, sizeof text, "%s", kBlankZoom);
        return;
    }
    char percent[24];
    toolkit::formatPercent(percent, zoom);
    std::snprintf(text, sizeof text, "( %s )", percent);
    // Each step writes a blank and a new terminator. Example: a percent text "50%" gives "( 50%
    // )", 7 characters, padded with 8 blanks to 15.
    for (std::size_t n = std::strlen(text); n < static_cast<std::size_t>(kTextWidth); ++n) {
        text[n] = ' ';
        text[n + 1] = 0;
    }
}

void ViewVexlorPreview::setZoomText(double zoom) {
    if (UiThreadCalls::isUiThread()) {
        zoomTextHere(zoom);
        return;
    }
    // The zoom is captured by value, so it outlives the caller.
    handOff_.hand([this, zoom] { zoomTextHere(zoom); });
}

void ViewVexlorPreview::zoomTextHere(double zoom) {
    if (!zoomLabel_) return;
    char text[32];
    formatZoom(text, zoom);
    zoomLabel_->setText(text);
    // Repainted only when the label is placed in a container.
    if (zoomLabel_->container()) zoomLabel_->invalidateRect(zoomLabel_->bounds());
}

void ViewVexlorPreview::updateButtons(int mask) {
    if (UiThreadCalls::isUiThread()) {
        buttonsHere(mask);
        return;
    }
    handOff_.hand([this, mask] { buttonsHere(mask); });
}

void ViewVexlorPreview::buttonsHere(int mask) {
    if (!pane_) return;
    // The count keeps the pane alive while its state is read.
    framework::Ref<PartVexlorPreview> pane(pane_);
    const bool image = pane->hasImage();
    auto enable = [](const framework::Ref<toolkit::PseudoButton>& button, bool flag) {
        if (button) button->setEnabled(flag ? 1 : 0, 1);
    };
    // Rotating needs bit 0 and a picture; zooming needs bit 1 and the pane's permission for that
    // direction.
    enable(rotateRight_, (mask & 1) && image);
    enable(rotateLeft_, (mask & 1) && image);
    enable(zoomIn_, (mask & 2) && pane->canZoomIn());
    enable(zoomOut_, (mask & 2) && pane->canZoomOut());
    const bool hand = (mask & 4) && pane->canScroll();
    enable(hand_, hand);
    // A pane without a picture shows neither a zoom nor a histogram: the end
    // of a conversion takes the picture away without a development that
    // would say so.
    if (!image) showNoPicture();

    auto* wrapper = framework::lookupAs<framework::EdgeWidgetWrapper>(wrapper_.get(), framework::EdgeWidgetWrapper::access);
    // The scroll bars are changed only when the wrapper is a native window with a handle.
    auto* native = dynamic_cast<framework::WinHwnd*>(wrapper);
    HWND window = native ? native->handle() : nullptr;
    if (!window) return;
    const framework::Point range = pane->range();
    // A bar is enabled only while the hand is allowed and the pane can scroll along that axis.
    EnableScrollBar(window, SB_HORZ, hand && range.x != 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    EnableScrollBar(window, SB_VERT, hand && range.y != 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}

void ViewVexlorPreview::showNoPicture() {
    // The zoom text is reset only when it is not blank already.
    if (zoomLabel_ && std::strcmp(zoomLabel_->textLabel().text(), kBlankZoom) != 0) zoomTextHere(0);
    ModelVexlor* m = model();
    auto* hist = m ? dynamic_cast<PartVexlorHist*>(m->histogramPart()) : nullptr;
    // The histogram is cleared only in histogram mode.
    if (hist && hist->mode() == PartVexlorHist::kHistogram) hist->clear();
}

framework::VisualComponent* ViewVexlorPreview::previewWrapper() { return wrapper_.get(); }

bool ViewVexlorPreview::drawBackground(framework::GC& gc) {
    // The ground is erased in the view's colour.
    return eraseGround(gc);
}

void ViewVexlorPreview::layout(const framework::Rectangle& rect, int final) {
    if (!final) return;
    // Example: a 500 by 300 area lays out a 500 by 500 square at its top-left corner. Layouts that
    // are not final are ignored.
    const int side = std::max({rect.width(), rect.height(), kMinimumSide});
    const framework::Rectangle square(rect.left, rect.top, rect.left + side, rect.top + side);
    toolkit::LayoutPanel::layout(square, final);
    // The square is recorded after the base layout, so framedRect is the last final square.
    framedRect_ = square;
}

void* ViewVexlorPreview::lookup(const framework::Key& key) {
    if (key == self) return this;
    // The pane and the hand button are found by key, which performCommand uses through
    // previewPartFor.
    if (key == partPreview) return pane_.get();
    if (key == handButton) return hand_.get();
    return toolkit::LayoutPanel::lookup(key);
}

void* ViewVexlorPreview::lookupDelegate(const framework::Key& key) {
    // Answers its own key as a delegate; other keys go to the base panel.
    if (key == self) return this;
    return toolkit::LayoutPanel::lookupDelegate(key);
}

}  // namespace converter::views
