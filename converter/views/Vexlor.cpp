// Vexlor.exe, the full converter: the framework's program entry (WinMain,
// linked in from the framework) makes the loader and runs it; this file
// provides what the loader finds at start: the converter's static objects and
// the views that fill the main window.
#include "ConverterViews.h"
#include "core/app/ConverterProgram.h"

namespace {

// The application (the process's application from here on), the library
// binding, the queue worker and the development worker, in this order.
converter::ConverterProgram<> program;

// After the four, still before the entry: the core's window building takes
// the views' root view from now on.
const bool viewsRegistered = (converter::views::registerRootViewMaker(), true);

}  // namespace
