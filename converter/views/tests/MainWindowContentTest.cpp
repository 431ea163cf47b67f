// The core's main window built with the views' root: the window shows the
// queue under its header and the product's title.
#include <gtest/gtest.h>

#include "views/ConverterViews.h"
#include "StartUpFixture.h"
#include "views/ViewVexlorList.h"
#include "views/ViewVexlorRoot.h"

namespace converter::views::test {
namespace {

using MainWindowContent = startuptest::StartUpTest;

TEST_F(MainWindowContent, TheWindowIsBuiltAroundTheViewsRoot) {
    registerRootViewMaker();  // the fixture puts its own maker back
    startUp();
    auto* root = dynamic_cast<ViewVexlorRoot*>(model->rootView());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->listView(), nullptr);
    EXPECT_NE(root->header(), nullptr);
    EXPECT_EQ(model->listView(), static_cast<converter::ViewVexlorList*>(root->listView()));
    char title[64] = {};
    GetWindowTextA(window(), title, sizeof title);
    EXPECT_STREQ(title, "DARVENTO EX");
}

}  // namespace
}  // namespace converter::views::test
