/*
 * Runs the output-format dialog and moves the choice between the handler and the dialog's
 * controls. runFormatDialog calls the current runner, by default runDialog, which makes the dialog
 * on the user-interface thread over the main window and takes its ending id; an int thrown while
 * making or running it gives kFormatDialogNotMade.
 */
#include "FormatDialog.h"

#include <windows.h>

#include <atomic>

#include "DialogItem.h"
#include "ModelVexlor.h"
#include "Ref.h"
#include "UiThreadCalls.h"
#include "WinDialog.h"

namespace converter {

namespace {

// Indexed by the handler's choice: 0 Adobe RGB, 1 Pellora RGB, 2 sRGB.
constexpr int kChoiceButtons[3] = {kAdobeRgbButton, kPelloraRgbButton, kSrgbButton};

// Null when there is no dialog or the item is not a state button, so a resource without a space's
// radio button is simply skipped.
framework::StateButtonItem* stateButton(framework::Dialog* dialog, int id) {
    if (!dialog) return nullptr;
    return framework::lookupAs<framework::StateButtonItem>(dialog->item(id), framework::DialogItem::stateButton);
}

// The dialog over the main window, on the user-interface thread.
int runDialog(const char* resource, FormatDialogHandler* handler) {
    ModelVexlor* model = ModelVexlor::current();
    QueueWorker* queue = model ? model->queueWorker() : nullptr;
    int result = 0;  // given up: as cancelled
    UiThreadCalls::call(
        [resource, handler, &result] {
            try {
                framework::Ref<framework::Dialog> dialog(framework::WinDialog::create(resource, handler));
                ModelVexlor* owner = ModelVexlor::current();
                result = dialog->runModal(owner ? owner->window() : nullptr);
            } catch (int) {
                result = kFormatDialogNotMade;
            }
        },
        queue ? queue->stopEvent() : nullptr);
    return result;
}

std::atomic<FormatDialogRunner> g_runner{runDialog};

}  // namespace

void FormatDialogHandler::initDialog() {
    // A choice outside 0-2, such as -1, checks no radio button.
    if (choice >= 0 && choice < 3)
        if (framework::StateButtonItem* button = stateButton(dialog(), kChoiceButtons[choice]))
            button->setState(BST_CHECKED);
    if (framework::StateButtonItem* box = stateButton(dialog(), kMonitorProfileBox))
        box->setState(monitorFlag ? BST_CHECKED : BST_UNCHECKED);
}

void FormatDialogHandler::readDialog() {
    for (int i = 0; i < 3; ++i) {
        framework::StateButtonItem* button = stateButton(dialog(), kChoiceButtons[i]);
        // The first checked button wins; with none checked, choice keeps its value.
        if (button && button->state() == BST_CHECKED) {
            choice = i;
            break;
        }
    }
    framework::StateButtonItem* box = stateButton(dialog(), kMonitorProfileBox);
    // A missing check box reads as unchecked and clears monitorFlag.
    monitorFlag = box && box->state() == BST_CHECKED ? 1 : 0;
}

int runFormatDialog(const char* resource, FormatDialogHandler* handler) { return g_runner.load()(resource, handler); }

FormatDialogRunner setFormatDialogRunner(FormatDialogRunner runner) {
    // Null puts runDialog back, so runFormatDialog always has a runner to call.
    return g_runner.exchange(runner ? runner : runDialog);
}

}  // namespace converter
