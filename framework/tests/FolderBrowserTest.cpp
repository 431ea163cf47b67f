// The shell's folder browser, owned by a dialog: where it starts, what it
// answers when confirmed or cancelled, and the program's windows meanwhile.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "Dialog.h"
#include "DialogDriver.h"
#include "Event.h"
#include "Failure.h"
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

// The folder the program asks the browser to select (BFFM_SETSELECTIONA sent
// to it on this thread), recorded the first time.
std::string g_requestedStart;
LRESULT CALLBACK recordStartRequest(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == BFFM_SETSELECTIONA && call->wParam && call->lParam &&
        g_requestedStart.empty())
        g_requestedStart = reinterpret_cast<const char*>(call->lParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A screen desktop, this program's loader and an open dialog to own the
// browser, for one test.
struct BrowserOwner {
    BrowserOwner() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&controls);
        new WinLoader(GetModuleHandleA(nullptr));
        Desktop::install(desktop);
        dialog = Ref<Dialog>(openDialogByName("CONTROLSAMPLE"));
        dialog->open();
        owner = lookupAs<WinDialog>(dialog.get(), WinDialog::access)->handle();
    }
    ~BrowserOwner() {
        dialog->close();
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    WinScreenDesktop* desktop = WinScreenDesktop::create();
    Ref<Dialog> dialog;
    HWND owner = nullptr;
};

}  // namespace

TEST(FolderBrowser, StartsAtTheFilesFolderOwnedByTheDialogAndAnswersTheChoice) {
    BrowserOwner browserOwner;
    Ref<Dialog>& dialog = browserOwner.dialog;
    HWND owner = browserOwner.owner;
    testkit::ScratchDir scratch(testkit::quietRoot());
    const std::string filePath = scratch.path() + "\\picture.qvr";
    CloseHandle(CreateFileA(filePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Ref<File> start(WinFile::create(filePath.c_str()));
    Ref<File> folder(WinFile::create(scratch.path().c_str()));
    const std::string folderName = scratch.path().substr(scratch.path().find_last_of('\\') + 1);

    for (int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        HWND ownedBy = nullptr;
        int polls = 0;
        bool reached = false;
        g_requestedStart.clear();
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, recordStartRequest, nullptr, GetCurrentThreadId());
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
            // its tree has selected it.  It may not have filled its tree when it
            // was told the start, so it is told again now and then (the hook
            // keeps the program's own request).
            [&](HWND browser) {
                reached = selectedTreeText(browser) == folderName;
                if (!reached && ++polls % 100 == 0)
                    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(scratch.path().c_str()));
                return reached;
            });
        DialogWatchdog watchdog;
        Ref<File> chosen(browseForFolder(start.get(), dialog.get()));
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(g_requestedStart, scratch.path()) << "the browser starts at the file's folder";
        EXPECT_TRUE(step.ran());
        EXPECT_EQ(ownedBy, owner);
        EXPECT_FALSE(ownerEnabled) << "the owner waits for the browser";
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_TRUE(reached) << "the browser's tree never showed the start folder";
        if (button == IDCANCEL) {
            EXPECT_FALSE(chosen);
        } else {
            ASSERT_TRUE(chosen);
            EXPECT_NE(chosen->sameAs(*folder), 0) << lookupAs<WinFile::Spec>(chosen.get(), WinFile::spec)->path();
        }
    }
}

// A folder that went away while the browser showed it cannot be a file
// object any more: the choice ends with kCleanedUp, which the main loop
// reports to nobody, so no message shows and the caller keeps its folder.
TEST(FolderBrowser, AChosenFolderThatWentAwayEndsTheChoiceWithoutAMessage) {
    BrowserOwner browserOwner;
    testkit::ScratchDir scratch(testkit::quietRoot());
    const std::string card = scratch.path() + "\\DCIM", folder = card + "\\100ABCDE",
                      picture = folder + "\\ABCD0001.QVR";
    ASSERT_TRUE(CreateDirectoryA(card.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    CloseHandle(CreateFileA(picture.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Ref<File> start(WinFile::create(picture.c_str()));

    const DWORD began = GetTickCount();
    bool reached = false;
    int polls = 0;
    WhenDialogShown step(
        [&](HWND browser) {
            DeleteFileA(picture.c_str());
            RemoveDirectoryA(folder.c_str());
            RemoveDirectoryA(card.c_str());
            PostMessageA(browser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(browser, IDOK)));
        },
        browserOwner.owner,
        [&](HWND browser) {
            // The user picks the folder: the browser may not have filled its
            // tree when it was told the start, so it is told again until its
            // tree shows the folder selected.
            reached = selectedTreeText(browser) == "100ABCDE";
            if (!reached && ++polls % 50 == 0)
                SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
            return reached || GetTickCount() - began > 40000;
        });
    DialogWatchdog watchdog;
    int code = 1;
    Ref<File> chosen;
    try {
        chosen = Ref<File>(browseForFolder(start.get(), browserOwner.dialog.get()));
    } catch (int thrown) {
        code = thrown;
    }
    EXPECT_TRUE(step.ran());
    ASSERT_TRUE(reached) << "the browser's tree never showed the folder";
    EXPECT_EQ(code, kCleanedUp);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(IsWindowEnabled(browserOwner.owner));
}
