// The hand-off to the user-interface thread: work from several threads runs
// there in each thread's order, what it throws stays inside it, and nothing
// handed over runs once the root let its children go.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "ViewsFixture.h"
#include "views/UiHandOff.h"

namespace converter::views::test {
namespace {

class UiHandOff : public ViewsTest {};

// A counted object that notes its end.
class Kept : public virtual framework::Object {
public:
    explicit Kept(bool& gone) : gone_(gone) {}
    ~Kept() override { gone_ = true; }

private:
    bool& gone_;
};

// Runs `body` on a thread of its own and waits for it (handing calls through
// meanwhile when `pump`).
void onThread(std::function<void()> body, bool pump) {
    HANDLE thread = workertest::startThread(body);
    ASSERT_NE(thread, nullptr);
    if (pump)
        UiThreadCalls::wait(thread, INFINITE);
    else
        WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace

TEST_F(UiHandOff, WorkFromThreeThreadsRunsHereInEachThreadsOrder) {
    converter::views::UiHandOff handOff;
    const DWORD here = GetCurrentThreadId();
    std::vector<std::pair<int, int>> ran;  // touched on this thread only
    bool elsewhere = false;
    constexpr int kEach = 300;
    std::function<void()> bodies[3];
    HANDLE threads[3];
    for (int t = 0; t < 3; ++t) {
        bodies[t] = [&, t] {
            for (int i = 0; i < kEach; ++i)
                handOff.hand([&, t, i] {
                    if (GetCurrentThreadId() != here) elsewhere = true;
                    ran.emplace_back(t, i);
                    if (i == 7) throw -1;  // ends this piece of work only
                });
        };
        threads[t] = workertest::startThread(bodies[t]);
        ASSERT_NE(threads[t], nullptr);
    }
    // Each thread's end in turn, running what is handed over meanwhile; then
    // what the last ones handed over.
    for (HANDLE thread : threads) {
        EXPECT_EQ(UiThreadCalls::wait(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    UiThreadCalls::runPending();
    EXPECT_EQ(ran.size(), 3u * kEach);
    EXPECT_FALSE(elsewhere);
    int next[3] = {0, 0, 0};
    for (const auto& [t, i] : ran) EXPECT_EQ(i, next[t]++) << "thread " << t;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(next[t], kEach);
}

TEST_F(UiHandOff, NothingHandedOverRunsOnceReleasedAndTheKeptViewsGo) {
    converter::views::UiHandOff handOff;
    bool gone = false;
    framework::Ref<Kept> view(new Kept(gone));
    handOff.keep(view.get());
    Kept* seen = view.get();
    view.release();
    EXPECT_FALSE(gone) << "kept by the hand-off";

    int ran = 0;
    // Handed over before the release, not yet run: dropped.
    onThread([&] { handOff.hand([&] { ++ran; }); }, false);
    handOff.release();
    EXPECT_TRUE(gone);
    UiThreadCalls::runPending();
    EXPECT_EQ(ran, 0);
    // Handed over after it, from another thread or from here: never runs.
    onThread([&] { handOff.hand([&] { ++ran; }); }, true);
    handOff.hand([&] { ++ran; });
    UiThreadCalls::runPending();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(handOff.released());
    (void)seen;
}

TEST_F(UiHandOff, OnTheUserInterfaceThreadWorkRunsAtOnce) {
    converter::views::UiHandOff handOff;
    int ran = 0;
    handOff.hand([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    handOff.hand([] { throw 5; });
    handOff.hand([&] { ++ran; });
    EXPECT_EQ(ran, 2);
}

}  // namespace converter::views::test
