// Files dragged over and dropped on the main window, through the handler the
// framework's drop target finds by the model's root view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DCFObject.h"
#include "ViewsFixture.h"
#include "views/ViewVexlorList.h"
#include "views/ViewVexlorRoot.h"
#include "views/ViewVexlorRootDropTarget.h"

namespace converter::views::test {
namespace {

using Names = std::vector<std::string>;

// The documents handed on, as "<kind> <name>".
std::vector<std::string>& handedOn() {
    // The function-local static exists before `recordDocument` first runs and lasts across
    // fixtures, which is why the constructor clears it.
    static std::vector<std::string> documents;
    return documents;
}
// Installed as the document call, so settings and list files are recorded as "<kind> <name>"
// instead of being opened.
void recordDocument(ModelVexlor&, framework::File& file, DroppedDocument kind) {
    handedOn().push_back(std::string(kind == DroppedDocument::kSettingsFile ? "settings " : "list ") + file.name());
}

class FileDrop : public ViewsTest {
public:
    // The hook is installed in the member initializer before the body builds the root, and the
    // previous call is kept so the destructor can put it back for other tests.
    FileDrop() : previous_(setDocumentCall(recordDocument)) {
        handedOn().clear();
        // The window must be set before `build`, because the root's views make their native
        // controls under it.
        model->setWindow(frame.window.get());  // the settings panel's controls
        root = ViewVexlorRoot::create(nullptr, model);
        root->build();
    }
    ~FileDrop() override {
        setDocumentCall(previous_);
        root.release();
        model->setWindow(nullptr);
    }
    // Files of the scratch folder (made when `exists`) as drop items.
    void items(framework::RefArray<framework::Object>& list, const Names& names, bool exists = true) {
        for (const std::string& name : names) {
            const std::string path = exists ? files.write(name, std::vector<std::uint8_t>()) : files.file(name);
            list.append(framework::Ref<framework::Object>(framework::WinFile::create(path.c_str())));
        }
    }
    void drop(framework::RefArray<framework::Object>& list) {
        framework::DropTarget* handler = rootDropHandler();
        ASSERT_NE(handler, nullptr);
        handler->drop(framework::DropTarget::kCopy, list);
        // Pending user-interface calls are run so that queued files are visible to the assertions.
        UiThreadCalls::runPending();
    }

    FrameWindow frame;  // the parent of the list's native window
    framework::Ref<ViewVexlorRoot> root;

private:
    DocumentCall previous_;
};

TEST_F(FileDrop, TheHandlerIsTheRootsControllerWhileTheModelAnswers) {
    framework::DropTarget* handler = rootDropHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler, static_cast<framework::DropTarget*>(root->dropTarget()));
    // Dragging over the root answers 0 in this setup.
    EXPECT_EQ(handler->over(Point(5, 5), 1), 0);
    app.setExiting();
    EXPECT_EQ(rootDropHandler(), nullptr) << "no model once the application exits";
}

TEST_F(FileDrop, EnterAcceptsADragHoldingAFileTheConverterOpens) {
    constexpr int kAccept = 0x8002, kRefuse = 0x8000;
    const std::string folder = files.file("");
    auto file = [&](const char* name) {
        return framework::Ref<framework::Object>(framework::WinFile::create((folder + name).c_str()));
    };
    auto group = [&](const char* name) {
        framework::Ref<framework::File> main(framework::WinFile::create((folder + name).c_str()));
        return framework::Ref<framework::Object>(framework::DCFObject::forFile(main.get()));
    };
    // Kind 0 and kind 2 are refused even with a raw file; kind 1 or 3 is accepted when an item has
    // an accepted extension, in any case, and with no list at all.
    const struct {
        const char* what;
        int kind;
        std::vector<framework::Ref<framework::Object>> list;
        bool noList;
        int answer;
    } cases[] = {
        {"raw files", 1, {file("a.QVR")}, false, kAccept},
        {"only folders", 2, {file("a.QVR")}, false, kRefuse},
        {"a mixture", 3, {file("notes.txt"), file("b.jpg")}, false, kAccept},
        {"nothing usable", 0, {file("a.QVR")}, false, kRefuse},
        {"no list", 1, {}, true, kAccept},
        {"no list, folders", 2, {}, true, kRefuse},
        {"upper case settings file", 1, {file("MINE.UCP")}, false, kAccept},
        {"every accepted kind", 1, {file("x.tif"), file("x.bmp"), file("x.fpx"), file("x.avi"), file("x.mov"),
                                    file("x.mpg"), file("x.asf"), file("x.wmv"), file("x.wav"), file("x.xml")},
         false, kAccept},
        {"a camera-card picture", 1, {group("DSCF0001.JPG")}, false, kAccept},
        {"a camera-card object of another kind", 1, {group("DSCF0001.DOC")}, false, kRefuse},
        {"only foreign extensions", 1, {file("a.doc"), file("b.exe"), file("qvr"), file(".QVR")}, false, kRefuse},
    };
    ViewVexlorRootDropTarget* target = root->dropTarget();
    for (const auto& c : cases) {
        framework::RefArray<framework::Object> list;
        for (const auto& item : c.list) list.append(item);
        EXPECT_EQ(target->enterItems(c.kind, c.noList ? nullptr : &list), c.answer) << c.what;
    }
    // Through the drop target's own entry, with files.
    framework::RefArray<framework::File> dragged;
    // A mixed-case extension through `enter` with a file array gets the same acceptance as
    // `enterItems`.
    dragged.append(framework::Ref<framework::File>(framework::WinFile::create((folder + "z.Qvr").c_str())));
    EXPECT_EQ(target->enter(1, dragged), kAccept);
}

// Files before the settings file are queued, the settings file is handed on, and "c.QVR" after it
// is neither.
TEST_F(FileDrop, ASettingsFileEndsTheDropAfterTheFilesBeforeIt) {
    framework::RefArray<framework::Object> list;
    items(list, {"a.QVR", "b.ucp", "c.QVR"});
    drop(list);
    EXPECT_EQ(queued(), Names({"a.QVR"}));
    EXPECT_EQ(handedOn(), Names({"settings b.ucp"}));
    ASSERT_NE(root->listView(), nullptr);
    EXPECT_EQ(root->listView()->rowCount(), 1) << "the list shows the queued file";
}

// The XML file is handed on as a list, and the raw file after it is not queued.
TEST_F(FileDrop, AHostListInUpperCaseIsOpenedAsTheList) {
    framework::RefArray<framework::Object> list;
    items(list, {"X.XML", "d.QVR"});
    drop(list);
    EXPECT_EQ(handedOn(), Names({"list X.XML"}));
    EXPECT_TRUE(queued().empty());
}

TEST_F(FileDrop, AnotherCamerasFileIsRefusedAndTheNextOneQueued) {
    ASSERT_TRUE(program.placeFake("Kudagombe = -15 0\n"));
    ASSERT_EQ(0, program.context().setLibraryName(converter::test::kFakeName));
    ASSERT_EQ(0, program.context().selectColourSpace(3));
    framework::RefArray<framework::Object> list;
    items(list, {"other.QVR", "mine.QVR"});
    // The refused file raises one message box naming it, and the drop continues to queue the next
    // file.
    drop(list);
    EXPECT_EQ(queued(), Names({"mine.QVR"}));
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("other.QVR"), std::string::npos);
    EXPECT_NE(shown[0].find("another type of camera"), std::string::npos);
}

TEST_F(FileDrop, AFileThatIsGoneEndsTheDropWithTheFilesBeforeItQueued) {
    framework::RefArray<framework::Object> list;
    items(list, {"first.QVR"});
    framework::RefArray<framework::Object> gone;
    items(gone, {"gone.QVR"}, false);
    framework::RefArray<framework::Object> rest;
    items(rest, {"third.QVR"});
    list.append(gone.at(0));
    list.append(rest.at(0));
    // The missing file throws -6001 out of `drop`, skipping the `runPending` inside it, so pending
    // calls are run again after the catch.
    try {
        drop(list);
        FAIL() << "a file that is gone is reported";
    } catch (int code) {
        EXPECT_EQ(code, -6001);
    }
    UiThreadCalls::runPending();
    // Only the file before the missing one is queued; "third.QVR" is never reached.
    EXPECT_EQ(queued(), Names({"first.QVR"}));
}

TEST_F(FileDrop, ShortNamesAreQueuedWithoutLookingBeforeTheirStart) {
    framework::RefArray<framework::Object> list;
    // The names "ab" and "c" have no extension, so they are neither handed on nor kept by the
    // queue.
    items(list, {"ab", "c", "e.QVR"});
    drop(list);
    EXPECT_TRUE(handedOn().empty());
    EXPECT_EQ(queued(), Names({"e.QVR"})) << "the queue itself refuses what is no raw file";
    EXPECT_TRUE(isAcceptedDragName("a.JPG"));
    // A name needs a stem before the extension to be accepted; "JPG" and the empty name are not.
    EXPECT_FALSE(isAcceptedDragName("JPG"));
    EXPECT_FALSE(isAcceptedDragName(""));
}

}  // namespace
}  // namespace converter::views::test
