// The output-format dialogs: the user chooses the output colour space among
// those the development library offers, and whether the display is colour
// matched through the monitor's profile.  Three dialog resources, by the
// colour spaces offered; each has the radio buttons of its spaces, check box
// 1569 and the push buttons 1 (queue the file) and 2 (cancel).
//
// Life cycle: the library preparation makes a handler with the stored choice
// and runs one dialog with it; the dialog holds it while it runs.
//
// Threads: the dialog runs on the user-interface thread, owned by the main
// window, while the queue worker that asked waits for its answer.
#pragma once

#include "Dialog.h"

namespace converter {

// The dialog resources: all three colour spaces; Adobe RGB (1998) and sRGB
// EX; Pellora RGB 1.8 and sRGB EX.
constexpr char kFormatDialogAll[] = "CCDRAW_FORMAT_DIALOG";
constexpr char kFormatDialogAdobe[] = "CCDRAW_FORMAT_DIALOG1";
constexpr char kFormatDialogPellora[] = "CCDRAW_FORMAT_DIALOG2";

// Control ids: the radio buttons of choices 0-2 and the monitor check box.
constexpr int kAdobeRgbButton = 1566;
constexpr int kPelloraRgbButton = 1567;
constexpr int kSrgbButton = 1568;
constexpr int kMonitorProfileBox = 1569;
// The button that accepts the choice.
constexpr int kQueueFileButton = 1;

class FormatDialogHandler : public framework::DialogController {
public:
    FormatDialogHandler(int initialChoice, int initialMonitorFlag)
        : choice(initialChoice), monitorFlag(initialMonitorFlag) {}

    void opened() override { initDialog(); }
    void closed() override { readDialog(); }

    // Selects the radio button of `choice` (when the dialog has it) and sets
    // the check box from `monitorFlag`.
    void initDialog();
    // `choice`: the first selected radio button (unchanged when none is);
    // `monitorFlag`: the check box.
    void readDialog();

    int choice;       // 0 Adobe RGB (1998), 1 Pellora RGB 1.8, 2 sRGB
    int monitorFlag;  // 1: colour match the display
};

// What a format-dialog run answers when the dialog could not be made.
constexpr int kFormatDialogNotMade = -0x7FFF;

// Runs dialog `resource` with `handler` modally and answers the id that
// ended it (kFormatDialogNotMade when it could not be made).  Any thread: the
// dialog itself runs on the user-interface thread.
using FormatDialogRunner = int (*)(const char* resource, FormatDialogHandler* handler);
int runFormatDialog(const char* resource, FormatDialogHandler* handler);
// Replaces the runner (null restores the dialog); answers the previous one.
FormatDialogRunner setFormatDialogRunner(FormatDialogRunner runner);

}  // namespace converter
