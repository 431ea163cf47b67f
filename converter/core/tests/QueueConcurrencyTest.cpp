// The queue under two threads: the user-interface thread queues files while
// a worker snapshots the queue and removes entries, and while a worker calls
// the library, the user-interface thread's probes never run beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "LibraryCallLock.h"
#include "QueueFixture.h"

namespace converter::test {
namespace {

using QueueConcurrency = QueueTest;

std::string numbered(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.QVR", i);
    return name;
}

TEST_F(QueueConcurrency, EntriesAreNeitherLostNorDoubledWhileAWorkerRemovesThem) {
    constexpr int kFiles = 2000;
    std::vector<framework::Ref<framework::File>> made;
    for (int i = 0; i < kFiles; ++i) made.push_back(file(numbered(i)));
    watchdog.kick();  // the limit is the queuing's, not the making of the files
    attachViews();

    // The worker removes the odd-numbered entries it finds in its copies.
    std::atomic<bool> queuing{true};
    std::vector<std::string> removed;
    std::function<void()> body = [&] {
        framework::RefArray<toolkit::Medium> copy;
        for (bool last = false; !last;) {
            last = !queuing.load();
            model->snapshotQueue(copy);
            bool removedAny = false;
            for (int i = 0; i < copy.count(); ++i) {
                toolkit::Medium* entry = copy.at(i).get();
                const std::string name = entry->name();
                if ((std::stoi(name.substr(1, 4)) & 1) == 0) continue;
                if (!model->removeQueuedEntry(entry)) continue;
                removed.push_back(name);
                removedAny = true;
            }
            model->releaseSnapshot(copy);
            if (!removedAny) SwitchToThread();  // nothing new yet: let the queuing run
        }
    };
    HANDLE worker = workertest::startThread(body);
    ASSERT_NE(worker, nullptr);
    for (int i = 0; i < kFiles; ++i) {
        model->queueFile(made[i].get(), -1);
        if (i % 100 == 0) {
            UiThreadCalls::runPending();
            watchdog.kick();  // the limit catches a stall, not a slow host: each 100 files have all of it
        }
    }
    queuing.store(false);
    ASSERT_EQ(UiThreadCalls::wait(worker, workertest::kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(worker);
    UiThreadCalls::runPending();

    std::vector<std::string> remaining = queued();
    std::vector<std::string> odd, even;
    for (int i = 0; i < kFiles; ++i) (i & 1 ? odd : even).push_back(numbered(i));
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(remaining, even) << "the even ones stay, in their order";
    EXPECT_EQ(removed, odd) << "each odd one removed exactly once";
    EXPECT_EQ(log.count("addNewRows"), kFiles);
    int rowsRemoved = 0;
    for (const std::string& call : log.calls()) rowsRemoved += call.rfind("removeRow", 0) == 0;
    EXPECT_EQ(rowsRemoved, kFiles / 2);
}

// The fake's developments, one after another on a worker under the call lock.
KVQvrProgressFn noCancel = [](std::int32_t) -> std::int16_t { return 0; };

TEST_F(QueueConcurrency, ProbesNeverRunBesideAWorkersLibraryCall) {
    constexpr int kFiles = 300;
    std::vector<framework::Ref<framework::File>> made;
    for (int i = 0; i < kFiles; ++i) made.push_back(file(numbered(i)));
    attachViews();
    ASSERT_TRUE(program.placeFake("progress = 10 40 70 100\ndelay = 1\n"));
    RawDevelopContext& binding = program.context();
    ASSERT_EQ(0, binding.setLibraryName(kFakeName));
    ASSERT_EQ(0, binding.selectColourSpace(3));

    // The worker holds the lock until the first file is queued, so that one
    // finds the library busy; it then calls the library again and again while
    // most of the rest are queued, and has ended before the last third, which
    // finds the library free.
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE firstQueued = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(holding && firstQueued);
    std::atomic<bool> queuing{true};
    std::atomic<int> developments{0};
    std::function<void()> body = [&] {
        {
            LibraryCallLock::Held calls;
            binding.convertInOneCall(nullptr, noCancel);
            developments.fetch_add(1);
            SetEvent(holding);
            WaitForSingleObject(firstQueued, workertest::kWaitLimit);
        }
        while (queuing.load()) {
            LibraryCallLock::Held calls;
            binding.convertInOneCall(nullptr, noCancel);
            developments.fetch_add(1);
        }
    };
    HANDLE worker = workertest::startThread(body);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(WaitForSingleObject(holding, workertest::kWaitLimit), WAIT_OBJECT_0);
    model->queueFile(made[0].get(), -1);
    SetEvent(firstQueued);
    constexpr int kBeside = kFiles * 2 / 3;
    for (int i = 1; i < kBeside; ++i) model->queueFile(made[i].get(), -1);
    queuing.store(false);
    ASSERT_EQ(UiThreadCalls::wait(worker, workertest::kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(firstQueued);
    CloseHandle(holding);
    for (int i = kBeside; i < kFiles; ++i) model->queueFile(made[i].get(), -1);

    const std::string calls = program.log();
    EXPECT_EQ(occurrences(calls, "overlap"), 0);
    EXPECT_GT(developments.load(), 0);
    EXPECT_EQ(model->entryCount(), kFiles) << "probed or not, every file is queued";
    EXPECT_GT(occurrences(calls, "KVQvrKudagombe"), 0) << "the free library was probed";
    EXPECT_LT(occurrences(calls, "KVQvrKudagombe"), kFiles) << "a busy library was not";
}

}  // namespace
}  // namespace converter::test
