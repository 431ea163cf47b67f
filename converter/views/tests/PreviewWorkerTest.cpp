// The preview pane beside a running development worker: a settings
// handler's change reaches the development, zoom and rotation
// (and the preview view's five commands) stand still while a conversion
// runs, and a thousand previews handed back while the pane is painted and
// scrolled arrive whole, in order, without a hang.  The worker's development is scripted (the core's worker bench); the
// pane, its scrollers and the histogram are the real ones.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>

#include "ViewsFixture.h"
#include "WorkerFixture.h"
#include "views/PartVexlorHist.h"
#include "views/PartVexlorPreview.h"
#include "views/ViewVexlorPreview.h"
#include "PseudoButton.h"

namespace converter::views::test {
namespace {

using frameworktest::DibCanvas;
using workertest::Event;
using workertest::kWaitLimit;

constexpr std::uint32_t kGreen = 0x00FF00;  // what a paint leaves untouched
constexpr std::uint32_t kGrey = 0x808080;   // the pane's ground

// A development whose display image is the developed area itself, every
// byte the block's mark: in partial mode 200 x 150 pixels of the zoomed
// canvas around the block's centre (unturned), else the whole canvas.
class AreaDevelopment : public workertest::FakeDevelopment {
public:

    int developPreview(DevelopParams& block) override {
        const int result = FakeDevelopment::developPreview(block);
        if (result != 0) return result;
        const RectI32 canvas = block.zoomedExtent;
        if (block.regionPreview) {
            const int W = canvas.right - canvas.left, H = canvas.bottom - canvas.top;
            const int left = std::clamp(static_cast<int>(block.centreX * W) - 100, 0, std::max(W - 200, 0));
            const int top = std::clamp(static_cast<int>(block.centreY * H) - 75, 0, std::max(H - 150, 0));
            block.regionRect = RectI32{left, top, std::min(left + 200, W), std::min(top + 150, H)};
        }
        const RectI32& area = block.regionPreview ? block.regionRect : canvas;
        const int w = area.right - area.left, h = area.bottom - area.top;
        toolkit::InlineRgbImage* image = toolkit::InlineRgbImage::create(Point(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3 * w; ++x) image->row(y)[x] = static_cast<std::uint8_t>(block.sharpnessIndex);
        block.displayImage = framework::Ref<framework::Object>(image);
        return 0;
    }
};

class PreviewPaneWorker : public workertest::WorkerTest {
public:
    PreviewPaneWorker() : canvas(100, 60, kGreen), place(Point(100, 60), canvas.dc()), realPane(new PartVexlorPreview) {
        PartVexlorPreview::shared() = PartVexlorPreview::Shared();
        hist->setContainer(&histPlace);
        realPane->setContainer(&place);
        realPane->layout(Rect(0, 0, 100, 60), 0);
        ModelVexlor::Views views;
        views.previewPart = realPane.get();
        views.histogram = hist.get();
        views.temperature = &temp;
        views.white = &white;
        model->attachViews(views);
        worker.setDevelopment(&areas);
    }
    ~PreviewPaneWorker() override {
        worker.stop();
        model->detachViews();
    }

    // Paints the pane on the canvas as a paint message would.
    void paint() {
        canvas.clear(kGreen);
        FixedFontGC gc(canvas.dc());
        gc.save();
        realPane->drawBackground(gc);
        realPane->draw(gc);
        gc.restore();
    }
    // The one image colour the last paint showed: -1 for none (ground or
    // untouched only), -2 when two images were mixed.
    int paintedMark() {
        int mark = -1;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const std::uint32_t p = canvas.pixel(x, y);
                if (p == kGreen || p == kGrey) continue;
                const int m = static_cast<int>(p & 0xFF);
                if (p != static_cast<std::uint32_t>(m * 0x010101) || (mark >= 0 && m != mark)) return -2;
                mark = m;
            }
        return mark;
    }

    AreaDevelopment areas;
    DibCanvas canvas;
    ScreenContainer place;
    DibCanvas histCanvas{170, 60};
    ScreenContainer histPlace{Point(170, 60), histCanvas.dc()};
    framework::Ref<PartVexlorHist> hist{new PartVexlorHist};
    framework::Ref<PartVexlorPreview> realPane;
};

// A settings handler changes its thread's snapshot, refreshes the controls
// (which read the panels' state from the snapshot) and has the pane request
// it: the change is what the development gets.
TEST_F(PreviewPaneWorker, AHandlersChangeReachesTheDevelopmentPastTheControlsRefresh) {
    worker.startWorker();
    ASSERT_TRUE(requestMark(9));
    ASSERT_TRUE(previewDone());

    DevelopParams* snapshot = worker.readSnapshot();
    ASSERT_NE(snapshot, nullptr);
    snapshot->sharpnessIndex = 21;
    model->updateControls(1);
    EXPECT_EQ(worker.ownSnapshot(), snapshot);
    EXPECT_EQ(snapshot->sharpnessIndex, 21) << "the refresh kept the handler's change";
    realPane->requestUpdate(snapshot, false);
    ASSERT_TRUE(previewDone());
    const auto developed = areas.developed();
    ASSERT_FALSE(developed.empty());
    EXPECT_EQ(developed.back().mark, 21);
    EXPECT_EQ(worker.readSnapshot()->sharpnessIndex, 21);
}

TEST_F(PreviewPaneWorker, ZoomAndRotationDoNothingDuringAConversion) {
    worker.startWorker();
    ASSERT_TRUE(requestMark(9));
    ASSERT_TRUE(previewDone());
    realPane->zoomBy(-1);
    ASSERT_TRUE(previewDone());
    ASSERT_DOUBLE_EQ(realPane->zoom(), 1.0 / 20);

    Event converting, release;
    model->conversion = [&](framework::Object*) -> std::int16_t {
        converting.set();
        release.wait();
        return 0;
    };
    framework::RefObject entry;
    ASSERT_TRUE(worker.requestConversion(&entry));
    ASSERT_TRUE(converting.waitOnUi());
    ASSERT_TRUE(worker.isConverting());

    PartVexlorPreview& pane = *realPane;
    const struct {
        const char* name;
        std::function<void()> command;
    } commands[] = {
        {"zoom in", [&] { pane.zoomBy(-1); }},
        {"zoom out", [&] { pane.zoomBy(+1); }},
        {"rotate right", [&] { pane.rotateBy(1); }},
        {"rotate left", [&] { pane.rotateBy(-1); }},
        {"set rotation", [&] { pane.setRotation(2); }},
        {"zoom update", [&] { pane.requestZoomUpdate(); }},
    };
    const int requests = pane.requests();
    for (const auto& c : commands) {
        c.command();
        EXPECT_DOUBLE_EQ(pane.zoom(), 1.0 / 20) << c.name;
        EXPECT_EQ(pane.rotation(), 0) << c.name;
        EXPECT_EQ(pane.requests(), requests) << c.name;
    }
    release.set();
    ASSERT_EQ(converter::UiThreadCalls::wait(worker.conversionDoneEvent(), kWaitLimit), WAIT_OBJECT_0);
    ASSERT_TRUE(previewDone());

    // Once it has ended the same commands act again.
    pane.zoomBy(-1);
    EXPECT_DOUBLE_EQ(pane.zoom(), 1.0 / 16);
    pane.rotateBy(1);
    EXPECT_EQ(pane.rotation(), 1);
    EXPECT_EQ(pane.requests(), requests + 2);
    ASSERT_TRUE(previewDone());
}

TEST_F(PreviewPaneWorker, ThePreviewViewsCommandsDoNothingDuringAConversion) {
    new framework::WinLoader(GetModuleHandleA(nullptr));  // the view's pictures and texts
    FrameWindow frame;  // the desktop the view's parts are made on
    framework::Ref<ViewVexlorPreview> view(ViewVexlorPreview::create(nullptr, model));
    view->build();
    PartVexlorPreview& pane = *view->previewPart();
    framework::CommandTable* table = model->commandTable();
    // The hand command turns the hand on: the table reaches the view's pane.
    table->perform(ViewVexlorPreview::kHand, view->button(ViewVexlorPreview::kHand));
    ASSERT_EQ(pane.tool(), PartVexlorPreview::kToolHand);
    worker.startWorker();

    Event converting, release;
    model->conversion = [&](framework::Object*) -> std::int16_t {
        converting.set();
        release.wait();
        return 0;
    };
    framework::RefObject entry;
    ASSERT_TRUE(worker.requestConversion(&entry));
    ASSERT_TRUE(converting.waitOnUi());
    for (int id : {168, 169, 166, 170, 167}) {
        table->perform(id, view->button(id));
        EXPECT_EQ(pane.tool(), PartVexlorPreview::kToolHand) << id;
        EXPECT_EQ(pane.rotation(), 0) << id;
        EXPECT_EQ(pane.zoom(), 0.0) << id;
    }
    release.set();
    ASSERT_EQ(converter::UiThreadCalls::wait(worker.conversionDoneEvent(), kWaitLimit), WAIT_OBJECT_0);
    table->perform(ViewVexlorPreview::kHand, view->button(ViewVexlorPreview::kHand));
    EXPECT_EQ(pane.tool(), PartVexlorPreview::kToolNone) << "once it has ended";
}

TEST_F(PreviewPaneWorker, AThousandPreviewsArriveWholeWhileThePaneIsPaintedAndScrolled) {
    constexpr int kPreviews = 1000;
    worker.startWorker();
    // Partial previews of a 2000 x 1500 canvas: the pane's scrolls leave
    // the developed area now and then and ask for developments of their own.
    const auto partial = [](int mark) {
        return [mark](DevelopParams& s) {
            s.sharpnessIndex = static_cast<std::uint16_t>(mark & 0xFF);
            s.zoom = 0.5;
            s.regionPreview = 1;
            s.zoomedExtent = RectI32{0, 0, 2000, 1500};
            s.imageRect = RectI32{0, 0, 4000, 3000};
            for (int& m : s.visibleMargins) m = 20;
        };
    };
    ASSERT_TRUE(request(partial(0)));
    ASSERT_TRUE(previewDone());
    ASSERT_TRUE(realPane->hasImage());
    std::function<void()> editing = [&] {
        for (int i = 1; i <= kPreviews; ++i) {
            watchdog.kick();
            request(partial(i));
            if (i % 50 == 0) worker.waitPreviewDone();
        }
    };
    HANDLE editor = workertest::startThread(editing);
    ASSERT_NE(editor, nullptr);

    auto* hrz = framework::lookupAs<framework::Scroller>(realPane.get(), framework::VisualComponent::hrzScroller);
    auto* ver = framework::lookupAs<framework::Scroller>(realPane.get(), framework::VisualComponent::verScroller);
    ASSERT_NE(hrz, nullptr);
    ASSERT_NE(ver, nullptr);
    // A failed check ends the painting, never the test before the editor.
    int paints = 0, shown = 0;
    while (WaitForSingleObject(editor, 0) == WAIT_TIMEOUT) {
        converter::UiThreadCalls::runPending();
        paint();
        const int mark = paintedMark();
        if (mark == -2) {
            ADD_FAILURE() << "paint " << paints << " mixed two previews";
            break;
        }
        if (mark >= 0) ++shown;
        const Point at = realPane->position();
        switch (paints++ % 6) {
            case 0: hrz->thumbTrack(at.x + 15); break;
            case 1: hrz->thumbPosition(at.x + 15); break;
            case 2: ver->lineBy(1); break;
            case 3: ver->lineBy(-1); break;
            case 4: hrz->pageBy(-1); break;
            default: ver->thumbPosition(at.y + 25); break;
        }
        const Point range = realPane->range(), now = realPane->position();
        if (now.x < 0 || now.y < 0 || now.x > std::max(range.x, 0) || now.y > std::max(range.y, 0)) {
            ADD_FAILURE() << now.x << ", " << now.y << " outside " << range.x << ", " << range.y;
            break;
        }
    }
    const DWORD joined = converter::UiThreadCalls::wait(editor, kWaitLimit);
    CloseHandle(editor);
    ASSERT_EQ(joined, WAIT_OBJECT_0);
    ASSERT_TRUE(previewDone());
    converter::UiThreadCalls::runPending();
    EXPECT_GT(shown, 0);

    // The pane ends on the last development asked for.
    ASSERT_TRUE(realPane->hasImage());
    paint();
    const int last = worker.readSnapshot()->sharpnessIndex;
    EXPECT_EQ(paintedMark(), last);
    EXPECT_EQ(areas.developed().back().mark, last);
}

}  // namespace
}  // namespace converter::views::test
