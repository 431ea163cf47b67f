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
            owner);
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
