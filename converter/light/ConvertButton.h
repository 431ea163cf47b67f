// The light converter's single button, "Convert all", in place of the full
// converter's option controls: `toggleConvertButton` relabels and enables it
// wherever the model refreshes its controls (every change of the queue's flag
// word, a settings load, start-up), and `performCommand` is the model's
// command hook, which knows command 1371 alone.
//
// Threads: toggleConvertButton from any thread (work asked for by a worker
// is handed to the user-interface thread, like the model's display
// operations); performCommand on the user-interface thread.
#pragma once

namespace converter {
class ModelVexlor;
}

namespace light {

// The command and caption of the button, and its caption while a run that
// the button can stop is under way.
constexpr int kConvertAllCommand = 1371;
constexpr int kCancelCaption = 1497;

// Busy = a conversion run or a check is under way (flags 0x70) or the
// development worker converts; ready = the main window is visible and an
// entry is current.  Busy and ready: "Cancel", enabled, once a conversion was
// requested (flags 0x60), else left as it is.  Otherwise "Convert all",
// enabled exactly when ready and not busy.  Nothing without the button.
void toggleConvertButton(converter::ModelVexlor& model);
// The same as the edition record's control refresh (the busy argument of the
// full converter's refresh does not matter here).
void refreshConvertButton(converter::ModelVexlor& model, int settingsBusy);

// Command 1371: while busy it stops the file being converted, otherwise it
// starts converting every entry, as the full converter's "Convert all" does.
// Every other command is left to the command table's own handler.
void performCommand(converter::ModelVexlor& model, int id);

}  // namespace light
