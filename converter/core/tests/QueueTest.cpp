// The queue of raw files: which names are raw files, which entries leave the
// queue when another is queued, the probe against the loaded library, the
// previewed entry's folder and the end of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Edition.h"
#include "LibraryCallLock.h"
#include "QueueFixture.h"

namespace converter::test {
namespace {

using Queue = QueueTest;
using Names = std::vector<std::string>;

// The table pairs each name with what isRawFileName answers: only a name that ends in a dot
// followed by qvr, in any letter case, counts. So ".qvr" passes while "qvr", "AQVR" and
// "A.QVR.txt" fail, and the empty name and a null pointer both answer false.
TEST(QueueNames, RawFileNamesEndInQvrInAnyCase) {
    const struct {
        const char* name;
        bool raw;
    } cases[] = {
        {"A.QVR", true}, {"b.qvr", true}, {"Mixed.QvR", true}, {".qvr", true},
        {"qvr", false},  {"A.QV", false}, {"A.QVR.txt", false}, {"AQVR", false}, {"A.JPG", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isRawFileName(c.name), c.raw) << c.name;
    EXPECT_FALSE(isRawFileName(nullptr));
}

TEST_F(Queue, AnEntryStartsQueuedWithItsRotationAndACopyOfTheFile) {
    attachViews();
    // Worked through the table: rotations 0 and 3 are kept as given, while 4, 9 and -1 all come
    // back as -1. Within these cases only 0 and 3 survive unchanged.
    const struct {
        int given, kept;
    } cases[] = {{0, 0}, {3, 3}, {4, -1}, {-1, -1}, {9, -1}};
    int n = 0;
    for (const auto& c : cases) {
        // Each name carries its loop index, so the entry at position n is the one just queued.
        // queue() also runs the pending user-interface calls, so the list's addNewRows is logged
        // before the checks below.
        queue("R" + std::to_string(n) + ".QVR", c.given);
        toolkit::Medium* entry = model->entryAt(n++);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->rotation(), c.kept) << c.given;
    }
    toolkit::Medium* first = model->entryAt(0);
    // A fresh entry has state 1 and check status 0. Its source object is a separate File for the
    // same path, and sourceAt answers the entry's own file. It answers nullptr one past the end
    // (n), and entryAt answers nullptr at -1.
    EXPECT_EQ(first->state(), 1);
    EXPECT_EQ(first->checkStatus(), 0);
    auto* source = framework::lookupAs<framework::File>(first->sourceObject(), framework::File::self);
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source, first->file()) << "a copy of its own";
    EXPECT_TRUE(source->sameAs(*first->file()));
    EXPECT_EQ(model->sourceAt(0), first->file());
    EXPECT_EQ(model->sourceAt(n), nullptr);
    EXPECT_EQ(model->entryAt(-1), nullptr);
    // Five files were queued, so the fake worker's check counter and the addNewRows count both
    // read 5: one check request and one new row for each accepted file.
    EXPECT_EQ(queueWorker.checks.load(), n) << "every queued file asks for a check";
    EXPECT_EQ(log.count("addNewRows"), n);

    // Not raw files, or no folder: nothing at all.
    framework::Ref<framework::File> text = file("notes.txt");
    // The .txt name is refused outright. The second file has a raw name, but its folder is created
    // and removed again first, so it points into a folder that no longer exists. Neither call adds
    // an entry or asks for a check, so both counts stay at 5.
    model->queueFile(text.get(), 0);
    const std::string gone = files.file("gone");
    ASSERT_TRUE(CreateDirectoryA(gone.c_str(), nullptr));
    framework::Ref<framework::File> nowhere(framework::WinFile::create((gone + "\\X.QVR").c_str()));
    RemoveDirectoryA(gone.c_str());
    model->queueFile(nowhere.get(), 0);
    EXPECT_EQ(model->entryCount(), n);
    EXPECT_EQ(queueWorker.checks.load(), n);
}

TEST_F(Queue, AfterAFinishedRunTheFinishedEntriesBeforeTheFirstQueuedOneLeave) {
    attachViews();
    for (const char* name : {"A.QVR", "B.QVR", "C.QVR", "D.QVR"}) queue(name);
    // The entries start as A Done, B Failed, C Queued and D Done.
    const int states[] = {entry_state::kDone, entry_state::kFailed, entry_state::kQueued, entry_state::kDone};
    for (int i = 0; i < 4; ++i) model->entryAt(i)->setState(states[i]);

    queue("E.QVR");  // no run has finished: everything stays
    EXPECT_EQ(queued(), Names({"A.QVR", "B.QVR", "C.QVR", "D.QVR", "E.QVR"}));

    // With the run-finished flag set, queueing F drops the finished entries ahead of the first
    // queued one. A and B go, but D stays because it sits behind C. Each removal takes row 0 of
    // the list, so the log shows two "removeRow 0" before the new row. Entries remain, so the view
    // is not reset.
    queueWorker.set(queue_flag::kRunFinished);
    log.clear();
    queue("F.QVR");
    EXPECT_EQ(queued(), Names({"C.QVR", "D.QVR", "E.QVR", "F.QVR"}));
    EXPECT_EQ(log.calls(), Names({"removeRow 0", "removeRow 0", "addNewRows"}));
    EXPECT_EQ(log.count("resetView"), 0);
}

TEST_F(Queue, RefusedEntriesAtTheHeadLeaveAndAnEmptiedQueueResetsThePreview) {
    attachViews();
    queue("A.QVR");
    queue("B.QVR");
    // A refused entry at the head leaves the queue when the next file is queued.
    model->entryAt(0)->setCheckStatus(toolkit::Medium::kRefused);
    queue("C.QVR");
    EXPECT_EQ(queued(), Names({"B.QVR", "C.QVR"}));
    EXPECT_EQ(log.count("resetView"), 0);

    // Here the head is usable and the refused entry is second, so nothing is removed.
    model->entryAt(0)->setCheckStatus(toolkit::Medium::kUsable);
    model->entryAt(1)->setCheckStatus(toolkit::Medium::kRefused);
    queue("D.QVR");
    EXPECT_EQ(queued(), Names({"B.QVR", "C.QVR", "D.QVR"})) << "only the head is looked at";

    // Emptied by the drop: the output-format choice and the settings-file mark go.
    model->removeEntry(2);
    // After both removals B is the only entry. Marking it refused lets the next queue call empty
    // the queue before E is added. That emptying resets the view once and clears the format choice
    // and the settings-file mark set just before.
    model->removeEntry(0);
    model->entryAt(0)->setCheckStatus(toolkit::Medium::kRefused);
    app.setFormatChosen(true);
    model->setSettingsFileLoaded(true);
    queue("E.QVR");
    EXPECT_EQ(queued(), Names({"E.QVR"}));
    EXPECT_EQ(log.count("resetView"), 1);
    EXPECT_FALSE(app.formatChosen());
    EXPECT_FALSE(model->settingsFileLoaded());
}

TEST_F(Queue, TheLoadedLibraryProbesTheFileOnlyWhenFreeAndNotChecking) {
    attachViews();
    // The fake library's Kudagombe answers -15. As the free case below shows, a probe then refuses
    // the file with a box. Each probe is counted through the KVQvrKudagombe entries in the
    // binding's log.
    ASSERT_TRUE(program.placeFake("Kudagombe = -15\n"));
    ASSERT_EQ(0, program.context().setLibraryName(kFakeName));
    ASSERT_EQ(0, program.context().selectColourSpace(3));

    const struct {
        const char* what;
        unsigned flags;
        bool lockedElsewhere;
        bool queued;
    } cases[] = {
        {"a check runs", queue_flag::kCheckRequest, false, true},
        {"a run has finished", queue_flag::kRunFinished, false, true},
        {"a worker calls the library", 0, true, true},
        {"the library is free", 0, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The fake worker's flags are set directly for each case. Probes and boxes are counted
        // beforehand, and the file counts as queued only if it ends up last in the queue.
        queueWorker.set(c.flags);
        const std::string name = "P" + std::to_string(n++) + ".QVR";
        const int probesBefore = occurrences(program.log(), "KVQvrKudagombe");
        const std::size_t boxesBefore = boxes.shown().size();
        if (c.lockedElsewhere) {
            // The helper thread takes the library call lock and holds it until released. Waiting
            // on `taken` makes sure the lock is already held when queue() runs on this thread.
            workertest::Event taken(true), release(true);
            std::function<void()> holder = [&] {
                LibraryCallLock::Held calls;
                taken.set();
                release.wait();
            };
            HANDLE thread = workertest::startThread(holder);
            ASSERT_TRUE(taken.wait());
            queue(name);
            release.set();
            WaitForSingleObject(thread, workertest::kWaitLimit);
            CloseHandle(thread);
        } else {
            queue(name);
        }
        const bool isQueued = !queued().empty() && queued().back() == name;
        EXPECT_EQ(isQueued, c.queued) << c.what;
        // Only the free case probes, exactly once, and then refuses the file with the exact box
        // text. In the other three cases the probe is skipped, the file is queued and no box
        // appears.
        EXPECT_EQ(occurrences(program.log(), "KVQvrKudagombe") - probesBefore, c.queued ? 0 : 1) << c.what;
        if (!c.queued) {
            ASSERT_EQ(boxes.shown().size(), boxesBefore + 1) << c.what;
            EXPECT_EQ(boxes.shown().back(),
                      name + " is a CCD-RAW file shot by another type of camera.\nQueuing of this CCD-RAW file is skipped.");
        } else {
            EXPECT_EQ(boxes.shown().size(), boxesBefore) << c.what;
        }
    }
}

// The flags that skip the probe are the edition's: the full converter skips
// it while a check is asked for or after a run, the light one only after a
// run (its record, copied here onto the full binding, whose probe refuses).
TEST_F(Queue, TheEditionsFlagMaskDecidesWhenTheProbeIsSkipped) {
    attachViews();
    ASSERT_TRUE(program.placeFake("Kudagombe = -15\n"));
    ASSERT_EQ(0, program.context().setLibraryName(kFakeName));
    ASSERT_EQ(0, program.context().selectColourSpace(3));
    EditionRecord runOnly = fullEdition();
    // runOnly copies the full edition's record but skips the probe only for the run-finished flag.
    runOnly.unprobedQueueFlags = queue_flag::kRunFinished;
    struct Installed {
        // Installed puts a record in place for one loop pass and restores the previous record when
        // the pass ends, so each case sees only its own record.
        explicit Installed(const EditionRecord* record) : previous(setEdition(record)) {}
        ~Installed() { setEdition(previous); }
        const EditionRecord* previous;
    };

    const unsigned check = queue_flag::kCheckRequest, ended = queue_flag::kRunFinished;
    // Worked through: with the full record, kCheckRequest alone already skips the probe. With
    // runOnly the same flag still probes, and only the flag words holding kRunFinished skip it.
    const struct {
        const EditionRecord* record;
        unsigned flags;
        bool probed;
    } cases[] = {
        {&fullEdition(), 0, true},        {&fullEdition(), check, false}, {&fullEdition(), ended, false},
        {&fullEdition(), check | ended, false},
        {&runOnly, 0, true},              {&runOnly, check, true},        {&runOnly, ended, false},
        {&runOnly, check | ended, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.record == &runOnly ? "run-only mask" : "full mask") + ", flags " + std::to_string(c.flags);
        Installed installed(c.record);
        queueWorker.set(c.flags);
        const std::string name = "M" + std::to_string(n++) + ".QVR";
        const int probesBefore = occurrences(program.log(), "KVQvrKudagombe");
        queue(name);
        const bool isQueued = !queued().empty() && queued().back() == name;
        EXPECT_EQ(occurrences(program.log(), "KVQvrKudagombe") - probesBefore, c.probed ? 1 : 0) << what;
        // The probe refuses every file here, so a file ends up queued exactly when no probe ran.
        EXPECT_EQ(isQueued, !c.probed) << what << ": the probe refuses every file here";
    }
}

TEST_F(Queue, QueriesOverTheEntriesStates) {
    // On an empty queue, allEntriesIn and anyEntryIn both answer false, even for the mask 0xF.
    EXPECT_FALSE(model->allEntriesIn(0xF)) << "empty";
    EXPECT_FALSE(model->anyEntryIn(0xF)) << "empty";
    for (const char* name : {"A.QVR", "B.QVR"}) queue(name);
    model->entryAt(0)->setState(entry_state::kDone);
    // With A Done and B still queued, not all entries are in Done|Failed, but one is in Done and
    // none is current.
    EXPECT_FALSE(model->allEntriesIn(entry_state::kDone | entry_state::kFailed));
    EXPECT_TRUE(model->anyEntryIn(entry_state::kDone));
    EXPECT_FALSE(model->anyEntryIn(entry_state::kCurrent));
    model->entryAt(1)->setState(entry_state::kFailed);
    EXPECT_TRUE(model->allEntriesIn(entry_state::kDone | entry_state::kFailed));

    framework::RefArray<toolkit::Medium> copy;
    // The snapshot holds its own reference to each entry. The count reads 2 while the queue also
    // holds the entry, and 1 after removeEntry, so the copy keeps the removed entry alive until
    // releaseSnapshot empties it.
    model->snapshotQueue(copy);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.at(0)->referenceCount(), 2) << "the queue's and the copy's";
    model->removeEntry(0);
    EXPECT_EQ(copy.at(0)->referenceCount(), 1) << "the copy keeps the removed entry";
    EXPECT_EQ(model->entryCount(), 1);
    model->removeEntry(5);  // outside: nothing
    EXPECT_EQ(model->entryCount(), 1);
    model->releaseSnapshot(copy);
    EXPECT_EQ(copy.count(), 0);
}

TEST_F(Queue, ShowingNoEntryClearsThePreviewAndAnswersMinusOne) {
    attachViews();
    // With no entry, showEntry answers -1 and asks the pane for a cleared preview with zoom 0 and
    // redevelop 1. It also marks a new file and leaves the folder text at "unset".
    EXPECT_EQ(model->showEntry(nullptr), -1);
    EXPECT_EQ(pane.clearPreview, 1);
    EXPECT_EQ(pane.zoom, 0.0);
    EXPECT_EQ(pane.redevelop, 1);
    EXPECT_TRUE(model->newFileMarked());
    EXPECT_EQ(folderView.text, "unset");

    // The entry is queued with rotation 3, so showing it passes that rotation and asks the pane to
    // keep it.
    queue("A.QVR", 3);
    EXPECT_EQ(model->showEntry(model->entryAt(0)), 0);
    EXPECT_EQ(pane.clearPreview, 0);
    EXPECT_EQ(pane.rotation, 3);
    EXPECT_TRUE(pane.keepRotation);
    // The first call reports the new-file flag as true; the second call answers false.
    EXPECT_TRUE(model->takeNewFileShown(true));
    EXPECT_FALSE(model->takeNewFileShown(false));

    model->detachViews();  // no folder view: the preview is still asked for
    EXPECT_EQ(model->showEntry(model->entryAt(0)), -1);
}

TEST_F(Queue, TheShownFolderIsTheChosenOneOnlyForASpecifiedFolder) {
    attachViews(false);
    ChoiceList choice;
    // The choice list is filed under 1493, and the model reads the destination selection from it.
    model->fileControl(1493, choice.control());
    queue("A.QVR");
    const std::string rawFolder = files.file("");  // the scratch folder with a final backslash
    const struct {
        int selected;
        const char* chosen;
        std::string shown;
    } cases[] = {
        {1, "D:\\Out\\", "D:\\Out\\"},
        {1, "", rawFolder},
        {0, "D:\\Out\\", rawFolder},
    };
    for (const auto& c : cases) {
        choice.select(c.selected);
        destination.chosen = c.chosen;
        folderView.text = "unset";
        EXPECT_EQ(model->showEntry(model->entryAt(0)), 0);
        EXPECT_EQ(folderView.text, c.shown) << c.selected << " " << c.chosen;
    }
}

TEST_F(Queue, TheEndOfARunClearsTheFolderOnlyForTheSameFolder) {
    attachViews();
    ChoiceList choice;
    model->fileControl(1493, choice.control());
    for (const char* name : {"A.QVR", "B.QVR"}) queue(name);
    const struct {
        int second;  // the second entry's state
        int selected;
        bool cleared;
    } cases[] = {
        {entry_state::kFailed, 0, true},
        {entry_state::kFailed, 1, false},
        {entry_state::kQueued, 0, false},
    };
    // The first entry stays Done throughout; the cases vary only the second entry and the
    // selection.
    model->entryAt(0)->setState(entry_state::kDone);
    for (const auto& c : cases) {
        model->entryAt(1)->setState(c.second);
        choice.select(c.selected);
        folderView.text = "D:\\Out\\";
        log.clear();
        // finishRun clears the folder text only when the second entry has ended (Failed) and
        // selection 0 is made. A still-queued entry, or selection 1, leaves the text as it was. In
        // every case the preview view's buttons are updated once, with 7.
        model->finishRun();
        UiThreadCalls::runPending();
        EXPECT_EQ(folderView.text, c.cleared ? "" : "D:\\Out\\") << c.second << " " << c.selected;
        EXPECT_EQ(log.count("updateButtons 7"), 1);
    }
}

}  // namespace
}  // namespace converter::test
