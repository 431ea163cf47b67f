// The shell's folder browser, owned by a dialog: where it starts, what it
// answers when confirmed or cancelled, and the program's windows meanwhile.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "Dialog.h"
#include "DialogDriver.h"
#include "Event.h"
#include "File.h"
#include "FolderBrowser.h"
#include "Ref.h"
#include "ScratchDir.h"
#include "Watchdog.h"
#include "WinDialog.h"
#include "WinFile.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;
using frameworktest::DialogWatchdog;
using frameworktest::WhenDialogShown;

namespace {

// The text of the item selected in the folder browser's tree, or "".
std::string selectedTreeText(HWND browser) {
    HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
    if (!tree) return std::string();
    HTREEITEM item = TreeView_GetSelection(tree);
    if (!item) return std::string();
    char text[MAX_PATH] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data))) return std::string();
    return text;
}

}  // namespace

TEST(FolderBrowser, StartsAtTheFilesFolderOwnedByTheDialogAndAnswersTheChoice) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    WinScreenDesktop* desktop = WinScreenDesktop::create();
    new WinLoader(GetModuleHandleA(nullptr));
    Desktop::install(desktop);
    testkit::ScratchDir scratch;
    const std::string filePath = scratch.path() + "\\picture.qvr";
    CloseHandle(CreateFileA(filePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Ref<File> start(WinFile::create(filePath.c_str()));
    Ref<File> folder(WinFile::create(scratch.path().c_str()));
    const std::string folderName = scratch.path().substr(scratch.path().find_last_of('\\') + 1);

    Ref<Dialog> dialog(openDialogByName("CONTROLSAMPLE"));
    dialog->open();
    HWND owner = lookupAs<WinDialog>(dialog.get(), WinDialog::access)->handle();
    for (int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        HWND ownedBy = nullptr;
        BOOL ownerEnabled = TRUE;
        WhenDialogShown step(
            [&](HWND browser) {
                ownedBy = GetWindow(browser, GW_OWNER);
                ownerEnabled = IsWindowEnabled(owner);
                PostMessageA(browser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(browser, button)));
            },
            owner,
            // The browser moves to the start folder after it shows: wait until
            // its tree has selected it.
            [&](HWND browser) { return selectedTreeText(browser) == folderName; });
        DialogWatchdog watchdog;
        Ref<File> chosen(browseForFolder(start.get(), dialog.get()));
        EXPECT_TRUE(step.ran());
        EXPECT_EQ(ownedBy, owner);
        EXPECT_FALSE(ownerEnabled) << "the owner waits for the browser";
        EXPECT_TRUE(IsWindowEnabled(owner));
        if (button == IDCANCEL) {
            EXPECT_FALSE(chosen);
        } else {
            ASSERT_TRUE(chosen);
            EXPECT_NE(chosen->sameAs(*folder), 0) << lookupAs<WinFile::Spec>(chosen.get(), WinFile::spec)->path();
        }
    }
    dialog->close();
    Event::Dispatcher::current()->removeHooksOf(desktop);
    Desktop::install(nullptr);
    frameworktest::drainQueue();
}
