// The queue list: its ground, grid and divider, the texts of each state, the
// scrolling that follows a conversion, and rows changed from another thread
// while it is painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "views/PartVexlorHeader.h"
#include "views/ViewVexlorList.h"

namespace converter::views::test {
namespace {

using frameworktest::DibCanvas;
constexpr int kRow = 16;  // the fixed font's 13 pixels and 3

class QueueList : public ViewsTest {
public:
    // A list 300 pixels wide and `rows` rows high, with a header whose first
    // column is 100 pixels wide.
    void show(int rows, bool layOut = true) {
        // Each call builds a new canvas and container, so a test calls show once, before queueing.
        canvas = std::make_unique<DibCanvas>(300, rows * kRow);
        place = std::make_unique<ScreenContainer>(Point(300, rows * kRow), canvas->dc());
        header = PartVexlorHeader::create(model);
        header->setColumnWidth(0, 100);
        list = ViewVexlorList::create(model);
        list->setContainer(place.get());
        ModelVexlor::Views views;
        views.list = list.get();
        views.header = header.get();
        model->attachViews(views);
        // With layOut false the list is never laid out, the case the first-layout test checks.
        if (layOut) list->layout(Rect(0, 0, 300, rows * kRow), 1);
    }
    // Draws the list into the canvas; answers the texts drawn.
    std::vector<std::string> paint() {
        // Green ground shows which pixels the list left unpainted.
        canvas->clear(0x00FF00);
        FixedFontGC gc(canvas->dc());
        list->draw(gc);
        return gc.lines;
    }
    void queueFiles(int n) {
        for (int i = 0; i < n; ++i) queue("F" + std::to_string(i) + ".QVR");
    }
    // The first visible row: an origin of 48 pixels gives row 3.
    int top() const { return list->origin().y / kRow; }

    std::unique_ptr<DibCanvas> canvas;
    std::unique_ptr<ScreenContainer> place;
    framework::Ref<PartVexlorHeader> header;
    framework::Ref<ViewVexlorList> list;
};

TEST_F(QueueList, AnEmptyQueueShowsWhiteGridAndTheDividerAtTheFirstColumn) {
    show(4);
    EXPECT_EQ(list->rowHeight(), kRow);
    EXPECT_TRUE(paint().empty());
    for (int y = 0; y < 4 * kRow; ++y) {
        // The grid line is each row's last pixel: y = 15, 31, 47, 63.
        const bool grid = (y + 1) % kRow == 0;
        EXPECT_EQ(canvas->pixel(50, y), grid ? 0x000000u : 0xFFFFFFu) << y;
        EXPECT_EQ(canvas->pixel(100, y), 0x000000u) << "divider at " << y;
        EXPECT_EQ(canvas->pixel(250, y), grid ? 0x000000u : 0xFFFFFFu) << y;
    }
}

TEST_F(QueueList, OnlyADoneEntryShowsItsOutputAndAFailedOneShowsError) {
    show(6);
    queueFiles(4);
    // From the run test: 1 is waiting, 2 converting, 4 done; 8 is the failed state that shows
    // ERROR.
    const int states[] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i) model->entryAt(i)->setState(states[i]);
    auto* output = framework::lookupAs<framework::File>(model->entryAt(2)->sourceObject(), framework::File::self);
    ASSERT_NE(output, nullptr);
    output->setName("F2.JPG");
    list->refresh();
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(std::string(list->rowAt(2).output.text()), "F2.JPG");
    const std::vector<std::string> drawn = paint();
    // Four file texts, then the done entry's output and the failed entry's mark.
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "F2.JPG"), 1);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "ERROR"), 1);
    EXPECT_EQ(drawn[3], "F2.JPG");
    EXPECT_EQ(drawn[5], "ERROR");
    // The first column's texts are the long paths, elided to the cell.
    toolkit::StringBuffer file, out;
    ASSERT_TRUE(list->rowText(file, out, 0));
    EXPECT_EQ(std::string(file.text()).substr(0, 10), drawn[0].substr(0, 10));
    // Only rows 0 to 3 exist, so row 4 answers false.
    EXPECT_FALSE(list->rowText(file, out, 4));
}

TEST_F(QueueList, ARunKeepsTheConvertedEntryThirdUnlessTheEndIsInView) {
    show(4);
    queueFiles(10);
    queueWorker.set(queue_flag::kConvertAll);
    const struct {
        int converting, top;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {5, 3}, {7, 5}, {8, 6}, {9, 6}};
    for (const auto& c : cases) {
        for (int i = 0; i < 10; ++i)
            model->entryAt(i)->setState(i < c.converting ? 4 : i == c.converting ? 2 : 1);
        list->refresh();
        EXPECT_EQ(top(), c.top) << "converting " << c.converting;
    }
    // Without a run the list stays where it is.
    queueWorker.set(0);
    list->scrollTo(Point(0, 2 * kRow));
    list->refresh();
    EXPECT_EQ(top(), 2);
}

TEST_F(QueueList, RemovingRowsPullsTheOriginBack) {
    show(4);
    queueFiles(10);
    list->scrollTo(Point(0, 6 * kRow));
    EXPECT_EQ(top(), 6);
    // With five rows left in a four-row view the largest top is 1; the checks come after the
    // pending UI-thread calls have run.
    for (int i = 0; i < 5; ++i) model->removeEntry(0);
    UiThreadCalls::runPending();
    ASSERT_EQ(list->rowCount(), 5);
    EXPECT_LE(list->origin().y, list->rowCount() * kRow);
    EXPECT_EQ(top(), 1) << "five rows in a view four rows high";
    // Three rows fit in the view, so both the origin and the range fall to 0.
    model->removeEntry(0);
    model->removeEntry(0);
    UiThreadCalls::runPending();
    EXPECT_EQ(list->origin().y, 0);
    EXPECT_EQ(list->range().y, 0);
}

TEST_F(QueueList, LineStepsMoveByWholeRowsWithinTheRange) {
    show(4);
    queueFiles(10);
    const struct {
        int lines, top;
    } steps[] = {{1, 1}, {2, 3}, {-1, 2}, {-9, 0}, {100, 6}};
    for (const auto& s : steps) {
        list->lineScroll(Point(0, s.lines));
        EXPECT_EQ(list->origin().y, s.top * kRow) << s.lines;
    }
}

TEST_F(QueueList, LongPathsKeepTheirFirstTenCharactersAndTheirTail) {
    show(2);
    FixedFontGC gc(canvas->dc());
    const std::string path = "C:\\Pictures\\2026\\December\\Holiday\\Morning\\DSCF0001.QVR";
    // A cell 30 characters of the 7-pixel fixed font wide, starting 4 pixels in.
    list->drawCell(gc, Rect(4, 0, 4 + 30 * 7, kRow), path.c_str());
    ASSERT_EQ(gc.lines.size(), 1u);
    const std::string shown = gc.lines[0];
    EXPECT_EQ(shown.substr(0, 16), path.substr(0, 10) + "......");
    EXPECT_EQ(shown.size(), 30u);
    // The 14 characters after the ten and the six dots are the path's last 14.
    EXPECT_EQ(path.substr(path.size() - (shown.size() - 16)), shown.substr(16));
}

TEST_F(QueueList, BeforeItsFirstLayoutTheListHasNoRangeAndDrawsItsGroundOnly) {
    show(4, false);
    queueFiles(3);
    list->refresh();
    // No row height before layout, so no row can be placed or drawn.
    EXPECT_EQ(list->rowHeight(), 0);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->origin().y, 0);
    EXPECT_EQ(list->range().y, 0);
    EXPECT_TRUE(paint().empty());
    // The first column is white throughout, and the divider at x = 100 is still drawn.
    EXPECT_EQ(canvas->countOther(0, 0, 100, 4 * kRow, 0xFFFFFF), 0);
    EXPECT_EQ(canvas->pixel(100, 10), 0x000000u);
}

TEST_F(QueueList, RefreshesFromAnotherThreadRunHereWhileTheListIsPainted) {
    show(4);
    queueFiles(6);
    std::atomic<bool> finished{false};
    // 10,000 refreshes from a second thread while this thread keeps painting.
    std::function<void()> worker = [&] {
        for (int i = 0; i < 10000; ++i) list->refresh();
        finished.store(true);
    };
    HANDLE thread = workertest::startThread(worker);
    ASSERT_NE(thread, nullptr);
    int paints = 0;
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        UiThreadCalls::wait(thread, 5);
        paint();
        ++paints;
    }
    CloseHandle(thread);
    // Drains every call still queued for this thread before checking the final state.
    while (UiThreadCalls::runPending() > 0) {
    }
    EXPECT_TRUE(finished.load());
    EXPECT_GT(paints, 0);
    EXPECT_EQ(list->rowCount(), 6);
    // All six entries are waiting and draw only their file text, so only the four rows in view
    // show.
    EXPECT_EQ(paint().size(), 4u) << "four rows in view";
}

}  // namespace
}  // namespace converter::views::test
