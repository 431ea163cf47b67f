// The core's main window built with the views' root: the window shows the
// queue under its header, the preview, the settings panel and the product's
// title.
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
    EXPECT_NE(model->previewView(), nullptr);
    EXPECT_NE(model->previewPart(), nullptr);
    // The settings panel: the model reaches its groups' parts, its controls
    // are the window's.
    ASSERT_NE(root->settingView(), nullptr);
    EXPECT_NE(model->tonePart(), nullptr);
    EXPECT_NE(model->whitePart(), nullptr);
    EXPECT_NE(model->temperaturePart(), nullptr);
    EXPECT_NE(model->dynamicRangeView(), nullptr);
    EXPECT_NE(model->dynamicRangePart(), nullptr);
    for (int id : {1391, 1392, 1393, 1394, 1395, 1401, 1404, 1421, 1441, 1443, 1454, 1462})
        EXPECT_NE(GetDlgItem(window(), id), nullptr) << id;
    char title[64] = {};
    GetWindowTextA(window(), title, sizeof title);
    EXPECT_STREQ(title, "DARVENTO EX");
}

}  // namespace
}  // namespace converter::views::test
