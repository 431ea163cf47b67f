// The strings the light program's code loads, found by running it with a
// loader that notes every string asked for: the light window's root view,
// the panels the program links (built here, although the light window never
// builds them), the message of every library result and of every failure the
// application reports, the conversion's progress texts, the system menu's
// list, the instance key and the busy lock's name and message.  Each of
// them must be in vexlite.exe's tables in every language but where the
// language leaves it out.
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <set>
#include <string>

#include "OptionControlsFixture.h"
#include "ProgramStrings.h"
#include "ViewsFixture.h"
#include "WinLoader.h"
#include "core/common/Edition.h"
#include "light/ConvertButton.h"
#include "light/LightEdition.h"
#include "light/LightMainWindow.h"
#include "light/ViewVexlorRoot.h"
#include "views/ViewVexlorFolder.h"
#include "views/ViewVexlorPreview.h"
#include "views/ViewVexlorSetting.h"

namespace light::test {
namespace {

using converter::views::test::FrameWindow;
using converter::views::test::ViewsTest;

// The program's loader, noting the id of every string it is asked for.
class NotingLoader : public framework::WinLoader {
public:
    NotingLoader() : WinLoader(GetModuleHandleA(nullptr)) {}
    char* loadResourceString(int id, char* buffer, int size) override {
        {
            std::lock_guard<std::mutex> hold(guard_);
            asked_.insert(id);
        }
        return WinLoader::loadResourceString(id, buffer, size);
    }
    std::set<int> asked() {
        std::lock_guard<std::mutex> hold(guard_);
        return asked_;
    }

private:
    std::mutex guard_;
    std::set<int> asked_;
};

class LightShownStrings : public ViewsTest {
public:
    LightShownStrings() : previous_(converter::setEdition(&lightEdition())) {
        loader = new NotingLoader;  // the current loader holds it
        model->setWindow(frame.window.get());
    }
    ~LightShownStrings() override {
        model->setWindow(nullptr);
        converter::setEdition(previous_);
    }

    FrameWindow frame;
    NotingLoader* loader = nullptr;

private:
    const converter::EditionRecord* previous_;
};

TEST_F(LightShownStrings, EveryStringTheCodeLoadsIsInEachLanguage) {
    // The panels the program links, each built with its controls in the
    // test's window, and the light window's own root.
    namespace views = converter::views;
    framework::Ref<views::ViewVexlorFolder> folder(views::ViewVexlorFolder::create(nullptr, model));
    folder->build(frame.window.get());
    framework::Ref<views::ViewVexlorPreview> preview(views::ViewVexlorPreview::create(nullptr, model));
    preview->build();
    framework::Ref<views::ViewVexlorSetting> settings(
        views::ViewVexlorSetting::create(nullptr, model, frame.window.get()));
    ASSERT_NE(settings->dynamicRangeView(), nullptr);
    framework::Ref<ViewVexlorRoot> root(ViewVexlorRoot::create(frame.window.get(), model));
    root->build();
    root->updateTitle();
    shapeSystemMenu(frame.handle);

    // The messages: every library result, every failure code the
    // application's error report knows (the framework's and the program's
    // codes all lie above -10000), the busy lock's.
    for (int result = -32; result < 0; ++result) model->showMessage(result);
    for (int code = -10000; code < 0; ++code) app.reportError(code);
    model->showMessage(converter::edition().busyMessage);
    converter::ApplicationVexlor::instanceKey();
    converter::ApplicationVexlor::globalMutexName();
    queue("A.QVR");
    model->showConversionProgress(0);
    converter::UiThreadCalls::runPending();

    ProgramStrings program;
    ASSERT_NE(program.module(), nullptr);
    const Table& english = program.of(kEnglish);
    const std::set<int> asked = loader->asked();
    std::set<int> held;
    for (int id : asked) {
        if (english.count(id)) {
            held.insert(id);
            continue;
        }
        // A text label asks for its id + 1000 first and takes the id itself
        // when that is empty.
        EXPECT_TRUE(id > 1000 && asked.count(id - 1000) && english.count(id - 1000)) << "nothing holds " << id;
    }
    // One string of each road above, so that a road no longer taken shows.
    for (int id : {1065, 1320, 1326, 1340, 1354, 1370, 1390, 1391, 1476, 1511, 1578, 1003, 1526})
        EXPECT_EQ(held.count(id), 1u) << id << " was not asked for";
    for (WORD language : kLanguages) {
        for (int id : held) {
            if (!leftOut(language, id)) {
                EXPECT_EQ(program.of(language).count(id), 1u) << "language " << language << " lacks " << id;
            }
        }
    }
}

}  // namespace
}  // namespace light::test
