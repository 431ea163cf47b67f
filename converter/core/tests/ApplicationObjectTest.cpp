// The converter's application object: its start, the documents it opens by
// extension, also dropped on the main window (suite DocumentOpening), its
// error report, its exit and the command-line switches (suite
// ApplicationObject).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "AppPathsEntry.h"
#include "ApplLauncher.h"
#include "ConverterAlerts.h"
#include "DragSource.h"
#include "DropTarget.h"
#include "Failure.h"
#include "FileListText.h"
#include "LibraryCallLock.h"
#include "ProgramRun.h"
#include "RawDevelopContext.h"
#include "RegistryRoot.h"
#include "ShellTestTree.h"
#include "StartUpFixture.h"
#include "WinDropTarget.h"
#include "WinFile.h"

namespace startuptest {
namespace {


// The message ids the error report showed, appended by recordAlert. The hook is a plain function,
// so the ids live in a function-local static and each fixture clears it.
std::vector<int>& alerts() {
    static std::vector<int> ids;
    return ids;
}
void recordAlert(int id) { alerts().push_back(id); }

// The path of a WinFile, or an empty string when the file has no WinFile spec or the spec has no
// path.
std::string pathOf(framework::File* file) {
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(file, framework::WinFile::spec);
    return spec && spec->path() ? spec->path() : "";
}

// The folder of the running test program: its module path up to, and not including, the last
// backslash.
std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of('\\'));
}

// The start of the application object itself, with its own settings key,
// the error report's alerts recorded, and the loader's walk over the
// documents.
class ApplicationTest : public StartUpTest {
public:
    ApplicationTest() {
        // Points the application at the fixture registry's key and records alerts instead of
        // showing them; the destructor puts both earlier values back.
        previousKey = converter::ApplicationVexlor::setSettingsKey(registry.programKey());
        previousAlert = converter::setAlertById(recordAlert);
        alerts().clear();
        model = nullptr;  // start makes its own
    }
    ~ApplicationTest() override {
        converter::ApplicationVexlor::setSettingsKey(previousKey);
        converter::setAlertById(previousAlert);
    }

    // start with `arguments`, then the loader's opening of what it leaves:
    // the code that ended the walk (0 when every document opened).
    int start(const std::vector<std::string>& arguments) {
        // The strings are kept in a member so the char pointers in argumentList stay valid while
        // start and the loader use them; the program path is added as the first argument.
        kept = arguments;
        kept.insert(kept.begin(), "C:\\Program Files\\Vexlor.exe");
        argumentList.clear();
        for (std::string& a : kept) argumentList.push_back(&a[0]);
        // A null pointer ends the list, as it ends a real argument vector.
        argumentList.push_back(nullptr);
        argc = static_cast<int>(kept.size());
        const int skipped = app.start(argc, argumentList.data());
        // When start has consumed every argument, no document is left to open.
        if (skipped >= argc) return 0;
        try {
            // Opens argumentList[1] up to argumentList[argc - skipped]: with argc 4 and skipped 1,
            // indexes 1, 2 and 3.
            for (int i = 1; i <= argc - skipped; ++i) {
                framework::Ref<framework::File> file(framework::WinFile::create(argumentList[i]));
                // A refusal without a throw ends the walk with 0.
                if (!app.openDocument(file.get())) return 0;
            }
        } catch (int code) {
            return code;
        }
        return 0;
    }
    converter::ModelVexlor* made() const { return app.model(); }
    std::vector<std::string> queued() const {
        std::vector<std::string> paths;
        converter::ModelVexlor* m = made();
        // Reads entries until sourceAt answers null.
        for (int i = 0; m && m->sourceAt(i); ++i) paths.push_back(pathOf(m->sourceAt(i)));
        return paths;
    }
    // Opens one document: the code it threw, or 0.
    int open(const std::string& path) {
        framework::Ref<framework::File> file(framework::WinFile::create(path.c_str()));
        try {
            app.openDocument(file.get());
        } catch (int code) {
            return code;
        }
        return 0;
    }

    // A settings key of the test's own, so the test never touches the user's settings.
    converter::test::RegistryRoot registry;
    frameworktest::Tree tree;
    const char* previousKey = nullptr;
    converter::AlertByIdFn previousAlert = nullptr;
};

// Any file or folder counts as present.
bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using DocumentOpening = ApplicationTest;

TEST_F(DocumentOpening, RawPathsQueueInCommandLineOrderAfterTheStart) {
    // Made as A, b, C and passed as b, A, C: the queue follows the command line's order, not the
    // names' order.
    const std::string a = tree.make("A.QVR"), b = tree.make("b.qvr"), c = tree.make("C.QVR");
    EXPECT_EQ(start({b, a, c}), 0);
    ASSERT_NE(made(), nullptr);
    ASSERT_NE(made()->mainWindowObject(), nullptr) << "the model started before the documents";
    EXPECT_EQ(queued(), (std::vector<std::string>{b, a, c}));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(DocumentOpening, EachKindOfDocument) {
    ASSERT_EQ(start({}), 0);
    const std::string x = tree.make("x.QVR"), z = tree.make("z.QVR");
    // Never made, so each list names one file that does not exist.
    const std::string missing = tree.root() + "\\y.QVR";
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> queued;  // after the document
        int thrown;
        bool kept;
    } cases[] = {
        {"crlf.tmp", x + "\r\n" + missing + "\r\n" + z + "\r\n", {x, z}, -6001, false},
        {"lf.tmp", x + "\n" + missing + "\n" + z + "\n", {x, z}, -6001, false},
        {"cr.tmp", x + "\r" + z, {x, z}, -6001, false},
        {"nobreak.tmp", x + "\r\n\r\n" + z, {x, z}, -6001, false},
        {"only.tmp", z, {z}, -6001, false},
        // Lines that cannot name a file here are skipped like missing files.
        {"badnames.tmp", x + "\r\n" + tree.root() + "\\gone\\y.QVR\r\nC:\r\nq*.QVR\r\n" + z, {x, z}, -6001, false},
        {"photo.jpg", x + "\r\n", {}, 0, true},
        {"notes.txt", x + "\r\n", {}, 0, true},
        {"host.XML",
         std::string(testkit::kFileListHead) + "<filelist>\r\n<guid>{G}</guid>\r\n<mypath>C:\\V.exe</mypath>\r\n" +
             "<filename rot=\"1\">\r\n" + z + "\r\n</filename>\r\n<filename>\r\n" + x + "\r\n</filename>\r\n</filelist>\r\n",
         {z, x}, -6001, false},
        // Other programs' XML files: only a <filelist> document is a host list.
        {"sidecar.XML", "<?xml version=\"1.0\"?>\r\n<catalog>\r\n<filename>\r\n" + z + "\r\n</filename>\r\n</catalog>\r\n",
         {}, 0, true},
        {"export.xml", "<export><filelist><mypath>C:\\V.exe</mypath><filename>" + z + "</filename></filelist></export>",
         {}, 0, true},
        {"paths.XML", z + "\r\n", {}, 0, true},
        {"empty.XML", "", {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // i stays 0, so entry 0 is removed repeatedly until nothing is queued.
        for (int i = 0; made()->sourceAt(0); ) made()->removeEntry(i);
        // Both modes are reset so each case shows only what its own file switched on.
        made()->setPathListMode(false);
        made()->setHostListMode(false);
        const std::string path = tree.make(c.name, c.content);
        EXPECT_EQ(open(path), c.thrown);
        EXPECT_EQ(queued(), c.queued);
        EXPECT_EQ(fileExists(path), c.kept);
        // find is case sensitive, so "export.xml" counts as neither a .tmp nor an .XML name, and
        // it is expected to be kept.
        EXPECT_EQ(made()->pathListMode(), std::string(c.name).find(".tmp") != std::string::npos);
        EXPECT_EQ(made()->hostListMode(), std::string(c.name).find(".XML") != std::string::npos && !c.kept);
        if (c.kept) {
            // Reads back at most 511 bytes; every kept case's content is shorter than that.
            HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            char text[512] = {};
            DWORD got = 0;
            ReadFile(h, text, sizeof text - 1, &got, nullptr);
            CloseHandle(h);
            EXPECT_EQ(std::string(text, got), c.content) << "left as it was";
        }
        EXPECT_TRUE(alerts().empty()) << "no message for a list or a foreign file";
    }
}

TEST_F(DocumentOpening, ASettingsFileIsHandedToTheQueueWorker) {
    ASSERT_EQ(start({}), 0);
    const std::string settings = tree.make("look.ucp");
    // A settings file throws nothing and is only recorded for the queue worker.
    EXPECT_EQ(open(settings), 0);
    EXPECT_EQ(made()->settingsPath(), settings);
    EXPECT_TRUE(made()->queueFlags() & 0x100) << "the load is requested";
}

TEST_F(DocumentOpening, AMissingDocumentEndsTheWalkWithMinus6001AndNoMessage) {
    const std::string a = tree.make("A.QVR"), b = tree.make("B.QVR");
    // The walk ends at the missing second document, so B after it is never opened or queued.
    EXPECT_EQ(start({a, tree.root() + "\\gone.QVR", b}), framework::kFileNotFound);
    EXPECT_EQ(queued(), std::vector<std::string>{a}) << "the loader stops at the refusal";
    EXPECT_TRUE(alerts().empty());
}

// A root view whose drop handler opens every dropped file as a document,
// in the order dropped, noting the code each one ended with.
class DroppingRoot : public FakeRoot, public framework::DropTarget {
public:
    DroppingRoot(CallLog& log, converter::ApplicationVexlor& app) : FakeRoot(log), app_(app) {}
    // Answers its own drop-target interface so the framework can find the drop handler through the
    // root view.
    void* lookup(const framework::Key& key) override {
        if (key == framework::DropTarget::access) return static_cast<framework::DropTarget*>(this);
        return FakeRoot::lookup(key);
    }
    // Accepts every drag as a copy.
    int enter(int, framework::RefArray<framework::File>&) override { return kAcceptCopy | kFinal; }
    // Opens each dropped file separately and records "path code", so one refusal does not stop the
    // files after it.
    void drop(int, framework::RefArray<framework::Object>& items) override {
        for (int i = 0; i < items.count(); ++i) {
            auto* file = framework::lookupAs<framework::File>(items.at(i).get(), framework::File::self);
            int code = 0;
            try {
                app_.openFile(file);
            } catch (int thrown) {
                code = thrown;
            }
            opened.push_back(pathOf(file) + " " + std::to_string(code));
        }
    }
    std::vector<std::string> opened;

private:
    converter::ApplicationVexlor& app_;
};

// The root view maker is a lambda without captures, so the test reaches the root it made through
// this static pointer.
DroppingRoot*& droppingRoot() {
    static DroppingRoot* root = nullptr;
    return root;
}

TEST_F(DocumentOpening, FilesDroppedOnTheWindowReachTheDocumentsInTheirOrder) {
    converter::setRootViewMaker([](converter::ModelVexlor&) -> converter::ViewVexlorRoot* {
        // The maker runs during start, which is why it uses the current application and the
        // fixture's log.
        return droppingRoot() = new DroppingRoot(*logFor(), *converter::ApplicationVexlor::current());
    });
    ASSERT_EQ(start({}), 0);
    ASSERT_NE(droppingRoot(), nullptr);
    EXPECT_EQ(framework::currentDropHandler(), static_cast<framework::DropTarget*>(droppingRoot()))
        << "the start hands the model's root view to the framework";

    // The main window's own drop target, fed as a drag source writes.
    framework::WinDropTarget* target = nullptr;
    framework::Window* window = made()->mainWindowObject();
    // Searches the main window's items for its drop target; the last one found is used.
    for (int i = 0; window && i < window->itemCount(); ++i)
        if (auto* t = dynamic_cast<framework::WinDropTarget*>(window->itemAt(i))) target = t;
    ASSERT_NE(target, nullptr);
    const std::string b = tree.make("b.qvr"), a = tree.make("A.QVR"), gone = tree.root() + "\\gone.QVR";
    framework::List<framework::Ref<framework::Object>> objects;
    // The missing file sits between two real ones to show that the files after a refusal are still
    // opened.
    for (const std::string& path : {b, gone, a})
        objects.append(framework::Ref<framework::Object>(frameworktest::fileAt(path).get()));
    framework::Ref<framework::WinDataObject> data(framework::objectDragData(objects));
    DWORD effect = DROPEFFECT_COPY;
    // The drop target must accept the drag as a copy before the drop.
    ASSERT_EQ(target->DragEnter(data.get(), 0, POINTL{10, 10}, &effect), S_OK);
    ASSERT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    ASSERT_EQ(target->Drop(data.get(), 0, POINTL{10, 10}, &effect), S_OK);

    // The missing file throws -6001 while the files on either side open with 0, and only those two
    // are queued.
    EXPECT_EQ(droppingRoot()->opened, (std::vector<std::string>{b + " 0", gone + " -6001", a + " 0"}));
    EXPECT_EQ(queued(), (std::vector<std::string>{b, a}));
    EXPECT_TRUE(alerts().empty());
    // Cleared so the static does not point at this test's root in later tests.
    droppingRoot() = nullptr;
}

// The host viewer's App Paths entry, restored afterwards.
struct HostViewerEntry : converter::test::AppPathsEntry {
    // Registers the program as the host viewer for this test's scope; AppPathsEntry puts the
    // earlier entry back afterwards.
    explicit HostViewerEntry(const std::string& program) : AppPathsEntry("PelloraViewer.EXE", program) {}
};

TEST_F(DocumentOpening, TheListsProgramIsTheLauncherOnlyWhenItIsTheRegisteredViewer) {
    // Both programs must sit beside the test program; one is registered as the viewer and the
    // other is only named in a list.
    const std::string viewer = programFolder() + "\\qvrhoststandin.exe";
    const std::string other = programFolder() + "\\core_version_sample.exe";
    ASSERT_TRUE(fileExists(viewer));
    ASSERT_TRUE(fileExists(other));
    HostViewerEntry entry(viewer);
    ASSERT_EQ(start({}), 0);
    for (const std::string& myPath : {viewer, other}) {
        SCOPED_TRACE(myPath);
        // The launcher from the previous round is unregistered so each list opening makes a fresh
        // one.
        app.unregisterEntity(app.findEntity(framework::ApplLauncher::self));
        const std::string list = tree.make("list.XML", std::string(testkit::kFileListHead) +
                                                            "<filelist>\r\n<guid>{G}</guid>\r\n<mypath>" + myPath +
                                                            "</mypath>\r\n</filelist>\r\n");
        // A host list naming no files throws kFileNotFound after it has been taken as the host's
        // list.
        EXPECT_EQ(open(list), framework::kFileNotFound);
        auto* launcher = framework::lookupAs<framework::ApplLauncher>(app.findEntity(framework::ApplLauncher::self),
                                                                      framework::ApplLauncher::self);
        ASSERT_NE(launcher, nullptr);
        framework::Ref<framework::File> target(launcher->program()->target());
        framework::Ref<framework::File> expected(framework::WinFile::create(viewer.c_str()));
        ASSERT_NE(target.get(), nullptr);
        // Whichever program the list's <mypath> names, the launcher's target is the viewer from
        // App Paths.
        EXPECT_TRUE(target->sameAs(*expected)) << "always the registered viewer, never the named program";
    }
}

// A host viewer's list naming the program `myPath` and the raw file `raw`.
std::string hostList(const std::string& myPath, const std::string& raw) {
    // A <filelist> document with one <filename> entry marked rot="1".
    return std::string(testkit::kFileListHead) + "<filelist>\r\n<guid>{G}</guid>\r\n<mypath>" + myPath +
           "</mypath>\r\n<filename rot=\"1\">\r\n" + raw + "\r\n</filename>\r\n</filelist>\r\n";
}

// Reads the model's file list text under its lock.
std::string heldListText(converter::ModelVexlor& model) {
    model.lockFileList();
    const std::string text = model.fileList().text();
    model.unlockFileList();
    return text;
}

TEST_F(DocumentOpening, AListThatCannotBeReadIsLeftWhereItIs) {
    ASSERT_EQ(start({}), 0);
    const std::string z = tree.make("z.QVR");
    const std::string path = tree.make("held.XML", hostList("C:\\V.exe", z));
    // Another program has it open and lets no one read it, though it may be deleted.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // An unreadable list throws nothing, is not deleted, queues nothing and does not switch host
    // list mode.
    EXPECT_EQ(open(path), 0);
    CloseHandle(held);
    EXPECT_TRUE(fileExists(path));
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(made()->hostListMode());

    // Once it can be read it is the host viewer's list.
    EXPECT_EQ(open(path), framework::kFileNotFound);
    EXPECT_EQ(queued(), std::vector<std::string>{z});
    EXPECT_TRUE(made()->hostListMode());
}

TEST_F(DocumentOpening, AnotherProgramsXmlFileLeavesTheLauncherAndTheHostListAlone) {
    const std::string viewer = programFolder() + "\\qvrhoststandin.exe";
    ASSERT_TRUE(fileExists(viewer));
    HostViewerEntry entry(viewer);
    ASSERT_EQ(start({}), 0);
    const std::string z = tree.make("z.QVR");
    const std::string foreign = "<?xml version=\"1.0\"?>\r\n<catalog>\r\n<mypath>" + viewer +
                                "</mypath>\r\n<filename>\r\n" + z + "\r\n</filename>\r\n</catalog>\r\n";

    // An XML file of another kind that names the viewer still registers no launcher.
    EXPECT_EQ(open(tree.make("first.XML", foreign)), 0);
    EXPECT_EQ(app.findEntity(framework::ApplLauncher::self), nullptr) << "no host viewer to hand results to";

    EXPECT_EQ(open(tree.make("list.XML", hostList(viewer, z))), framework::kFileNotFound);
    EXPECT_NE(app.findEntity(framework::ApplLauncher::self), nullptr);
    const std::string answered = heldListText(*made());
    ASSERT_NE(answered.find("<filelist>"), std::string::npos);
    // A later foreign XML file must neither throw nor replace the list text taken from the host's
    // list.
    EXPECT_EQ(open(tree.make("second.XML", foreign)), 0);
    EXPECT_EQ(heldListText(*made()), answered) << "results still go back into the viewer's list";
    EXPECT_EQ(queued(), std::vector<std::string>{z});
}

using ApplicationObject = ApplicationTest;

TEST_F(ApplicationObject, ReportErrorShowsTheFileSystemAndPrinterMessages) {
    const struct {
        long code;
        int message;  // 0: nothing shown
    } cases[] = {
        {-6000, 1003}, {-6001, 0},    {-6002, 1005}, {-6003, 1003}, {-6004, 1013}, {-6005, 0},
        {-6006, 1005}, {-6007, 1003}, {-6008, 1013}, {-6009, 1003}, {-6010, 1003}, {-6011, 0},
        {-6012, 1003}, {-6013, 1014}, {-6014, 1028}, {-6015, 1003}, {-6016, 0},    {-6017, 0},
        {-7000, 1039}, {-1, 0},       {1, 0},        {0, 0},        {-5000, 0},    {-6018, 0},
        {static_cast<long>(0x8007000EL), 0}, {static_cast<long>(0x80004005L), 0},
    };
    for (const auto& c : cases) {
        alerts().clear();
        // Each code is reported by itself, with the recorded ids cleared first, so every case sees
        // only its own message.
        app.reportError(static_cast<int>(c.code));
        EXPECT_EQ(alerts(), c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.code;
    }
    char text[256] = {};
    // The loaded text holds fields separated by '%', as the expected string shows.
    ASSERT_TRUE(converter::loadMessageText(1028, text, sizeof text));
    EXPECT_STREQ(text, "0%Error%The file or the folder with the same name already exists.");
}

TEST_F(ApplicationObject, ExitStopsTheWorkersAndWritesTheSettings) {
    ASSERT_EQ(start({}), 0);
    ASSERT_TRUE(worker->isRunning(0));
    converter::Parameter* settings = converter::currentParameter();
    ASSERT_NE(settings, nullptr);
    // Stored as 0, 0, 908, 680: the width 900 - (-8) = 908 and the height 700 - 20 = 680 are kept,
    // with the top-left corner at 0, 0.
    settings->windowRect = framework::Rectangle(-8, 20, 900, 700);
    ASSERT_NE(framework::lookupAs<converter::ModelVexlor>(&app, converter::ApplicationVexlor::MODEL), nullptr);
    app.exit();
    EXPECT_TRUE(app.isExiting());
    // After exit the application no longer answers the model key.
    EXPECT_EQ(framework::lookupAs<converter::ModelVexlor>(&app, converter::ApplicationVexlor::MODEL), nullptr);
    EXPECT_FALSE(worker->isRunning(0));
    EXPECT_FALSE(queueTask->isRunning(0));
    EXPECT_EQ(queueTask->flags(), 0u);
    EXPECT_EQ(app.findEntity(converter::Parameter::self), nullptr) << "the registry is emptied";
    // An empty key name reads the value from the fixture's program key itself.
    const auto stored = registry.value("", "WINDOWRECT");
    ASSERT_EQ(stored.bytes.size(), 16u);
    const auto* rect = reinterpret_cast<const std::int32_t*>(stored.bytes.data());
    EXPECT_EQ(std::vector<std::int32_t>(rect, rect + 4), (std::vector<std::int32_t>{0, 0, 908, 680}));
}

TEST_F(ApplicationObject, ExitAfterTheClosingHookOnlySavesAndShutsDown) {
    ASSERT_EQ(start({}), 0);
    // The main window's closing hook already starts the exit and stops the workers before exit is
    // called.
    made()->onMainWindowClosing();
    ASSERT_TRUE(app.isExiting());
    ASSERT_FALSE(worker->isRunning(0));
    // A request left in the queue worker's word shows whether exit clears
    // it again.
    queueTask->clearFlags(~0u);
    queueTask->setFlags(0x2, 0);
    app.exit();
    EXPECT_EQ(queueTask->flags(), 0x2u) << "the closing hook stopped the workers already";
    EXPECT_EQ(registry.value("", "WINDOWRECT").bytes.size(), 16u) << "the settings are saved";
    EXPECT_EQ(app.findEntity(converter::Parameter::self), nullptr);
}

std::string& savePathAnswer() {
    static std::string path;
    return path;
}
// Copies the prepared path into the dialog's buffer, cut to nMaxFile characters, and answers TRUE
// as if the user chose it.
BOOL answerSaveDialog(OPENFILENAMEA* dialog, bool) {
    lstrcpynA(dialog->lpstrFile, savePathAnswer().c_str(), static_cast<int>(dialog->nMaxFile));
    return TRUE;
}

// Save settings waits for a library call under way and keeps the queue
// worker, whose check asks for the library meanwhile, waiting for its turn.
// An exit that another program sends runs inside that wait: it ends the
// claim, so the queue worker goes on and the exit's wait for it ends.
class ExitDuringASave : public ApplicationTest {
public:
    // Starts the program, holds the library, presses Save settings and,
    // once the queue worker waits for the save's turn, sends `message` to
    // the main window from another thread; answers when the save is over.
    void saveAndSend(UINT message, WPARAM wParam) {
        ASSERT_EQ(start({}), 0);
        converter::ModelVexlor* model = made();
        ASSERT_NE(model, nullptr);
        window = model->mainWindow();
        ASSERT_NE(window, nullptr);
        // One scheduler turn is needed before the main window becomes visible.
        framework::Task::Scheduler::current()->step();  // the first turn shows the window
        ASSERT_TRUE(IsWindowVisible(window));
        const std::string raw = tree.make("A.QVR");
        savePathAnswer() = tree.root() + "\\SAVED.UCP";
        const converter::ModelVexlor::FileDialogCall previousDialog =
            converter::ModelVexlor::setFileDialogCall(answerSaveDialog);

        workertest::Event holding(true);
        // The library call under way: it ends once an exit has begun.
        std::function<void()> call = [&] {
            // Holds the library call lock for the rest of this thread's function, so the save has
            // to wait for it.
            converter::LibraryCallLock::Held calls;
            // Queued from inside the save's wait, where the claim is in force.
            converter::UiThreadCalls::post([model, raw] {
                framework::Ref<framework::File> file(framework::WinFile::create(raw.c_str()));
                model->queueFile(file.get(), -1);
            });
            // Tells the test thread that the lock is held, so the sender and the save start only
            // after that.
            holding.set();
            // Keeps the lock for up to 20000 ms, or until an exit has begun, and releases it as
            // the function returns.
            testkit::waitUntil([&] { return app.isExiting(); }, 20000);
        };
        std::function<void()> sender = [&] {
            // Waits until some thread waits on the claim, then sends the message. SendMessageA
            // returns only after the window has handled it.
            barred = testkit::waitUntil([] { return converter::LibraryCallLock::waitingOnClaim() > 0; }, 20000);
            SendMessageA(window, message, wParam, 0);
            sent = true;
        };
        HANDLE threads[2] = {workertest::startThread(call), nullptr};
        ASSERT_NE(threads[0], nullptr);
        // The sender starts only after the lock is held, so the save that follows must wait for
        // it.
        ASSERT_TRUE(holding.wait());
        threads[1] = workertest::startThread(sender);
        ASSERT_NE(threads[1], nullptr);
        // Runs on this thread and returns when the save is over, while the sent message is handled
        // inside its wait.
        model->chooseSettingsFileToSave();
        for (HANDLE thread : threads) {
            // Each helper thread must end within kWaitLimit.
            EXPECT_EQ(converter::UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
            CloseHandle(thread);
        }
        converter::ModelVexlor::setFileDialogCall(previousDialog);
        EXPECT_TRUE(barred.load()) << "the queue worker never waited for the save's turn";
        EXPECT_TRUE(sent.load());
        EXPECT_TRUE(app.isExiting());
        EXPECT_FALSE(queueTask->isRunning(0));
        EXPECT_FALSE(worker->isRunning(0));
    }
    // The settings count as written when the program key holds a 16-byte "WINDOWRECT".
    bool settingsWritten() const { return registry.value("", "WINDOWRECT").bytes.size() == 16u; }

    HWND window = nullptr;
    std::atomic<bool> barred{false}, sent{false};
};

TEST_F(ExitDuringASave, ACloseSentFromOutsideEndsTheProgramAndItWritesTheSettings) {
    ASSERT_NO_FATAL_FAILURE(saveAndSend(WM_CLOSE, 0));
    // The window no longer exists: the sent close was carried out.
    EXPECT_FALSE(IsWindow(window)) << "the close was refused";
    // The closing hook ran exactly once.
    EXPECT_EQ(log.count("closing"), 1);
    app.exit();  // the loader's terminate, once the main loop has ended
    EXPECT_TRUE(settingsWritten());
}

TEST_F(ExitDuringASave, TheSessionsEndWritesTheSettings) {
    ASSERT_NO_FATAL_FAILURE(saveAndSend(WM_ENDSESSION, TRUE));
    EXPECT_TRUE(settingsWritten());
}

// A folder below the tree's root with its write time.
void touch(const std::string& folder, int minutes) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder, so its time can be set.
    HANDLE h = CreateFileA(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ULARGE_INTEGER value;
    // FILETIME counts 100 ns ticks, so 600000000 ticks is one minute on top of a fixed base: 9
    // minutes adds 5400000000.
    value.QuadPart = 130000000000000000ULL + static_cast<unsigned long long>(minutes) * 600000000ULL;
    FILETIME time{value.LowPart, value.HighPart};
    // Only the last write time is set; creation and access times are left alone.
    SetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
}

// The folder found last among equally old ones in `parent`.
std::string lastFound(const std::string& parent, const std::vector<std::string>& names) {
    // Keeps the last of `names` in the order the search returns the folders. 101AAAAA and 102AAAAA
    // have the same time, so the expected pick is taken from that order rather than fixed.
    std::string last;
    WIN32_FIND_DATAA found{};
    // parent ends in a backslash, so appending "*" lists its entries.
    HANDLE search = FindFirstFileA((parent + "*").c_str(), &found);
    do {
        for (const std::string& n : names)
            if (n == found.cFileName) last = parent + n;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return last;
}

TEST_F(ApplicationObject, ProcessCommandLineSwitches) {
    const std::string card = tree.make("card\\") + "\\", dcim = tree.make("card\\DCIM\\") + "\\";
    for (const char* name : {"100AAAAA\\", "101AAAAA\\", "102AAAAA\\", ".hidden\\"}) tree.make(std::string("card\\DCIM\\") + name);
    const std::string raw = tree.make("card\\DCIM\\100AAAAA\\A.QVR");  // before the times are set
    // .hidden is the newest folder at 20 minutes, yet "/d" on the card expects 101AAAAA or
    // 102AAAAA at 9.
    touch(dcim + "100AAAAA", 5);
    touch(dcim + "101AAAAA", 9);
    touch(dcim + "102AAAAA", 9);
    touch(dcim + ".hidden", 20);
    const std::string newestDcim = lastFound(dcim, {"101AAAAA", "102AAAAA"});
    const std::string im = tree.make("im\\") + "\\";
    // IM12A, at 3 minutes, is expected although IMXY9 and IMFIDX01 are newer at 30 and 40.
    for (const char* name : {"IM12A\\", "IM34B\\", "IMXY9\\", "IMFIDX01\\"}) tree.make(std::string("im\\") + name);
    touch(im + "IM12A", 3);
    touch(im + "IM34B", 1);
    touch(im + "IMXY9", 30);
    touch(im + "IMFIDX01", 40);
    const std::string idx = tree.make("idx\\") + "\\";
    tree.make("idx\\IMFIDX01\\");
    tree.make("idx\\IMFIDX02\\");
    // Here the newer IMFIDX01, at 8 minutes against 2, is the one expected.
    touch(idx + "IMFIDX01", 8);
    touch(idx + "IMFIDX02", 2);
    const std::string bare = tree.make("bare\\") + "\\";

    const struct {
        std::vector<std::string> arguments;
        int count;
        std::string second;  // the argument after the switch as rewritten ("" none)
    } cases[] = {
        {{}, 1, ""},
        {{raw}, 1, ""},
        {{raw, "/x"}, 1, ""},
        {{"/x"}, 1, ""},
        {{"/x", raw}, 2, dcim + "100AAAAA"},
        // A path that names no file here leaves the program starting with the
        // path as given.
        {{"/x", bare + "gone\\A.QVR"}, 2, bare + "gone\\A.QVR"},
        {{"/x", "A.QVR"}, 2, "A.QVR"},
        {{"/X", raw}, 1, raw},
        {{"/q", raw}, 1, raw},
        {{"/d", card}, 2, newestDcim},
        {{"/d", im}, 2, im + "IM12A"},
        {{"/d", idx}, 2, idx + "IMFIDX01"},
        {{"/d", bare}, 2, bare},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.arguments;
        words.insert(words.begin(), "Vexlor.exe");
        std::vector<char*> list;
        for (std::string& w : words) list.push_back(&w[0]);
        list.push_back(nullptr);
        int count = static_cast<int>(words.size());
        // count is passed by reference, and the list's entries may be replaced in place, so both
        // are checked afterwards.
        app.processCommandLine(count, list.data());
        SCOPED_TRACE(words.size() > 1 ? words[1] + " " + (words.size() > 2 ? words[2] : "") : "none");
        EXPECT_EQ(count, c.count);
        // The second argument is checked only where the case expects one.
        if (!c.second.empty()) {
            EXPECT_EQ(std::string(list[2]), c.second);
        }
    }
}

}  // namespace
}  // namespace startuptest
