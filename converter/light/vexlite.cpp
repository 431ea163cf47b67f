// vexlite: the light converter.  The core and the views are the full
// converter's; what differs is read from the light edition's record, which
// is installed before any of the converter's objects is made.  The program
// entry is the framework's.
#include "LightEdition.h"
#include "ViewVexlorRoot.h"
#include "core/app/ConverterProgram.h"

namespace {

// First of this program's static objects: the record is in force before
// the application, the binding and the workers are made.
const bool lightEditionInstalled = (converter::setEdition(&light::lightEdition()), true);

}  // namespace

converter::ConverterProgram<> program;

namespace {

// The main window's content is the light main view.
const bool lightViewRegistered = (light::registerRootViewMaker(), true);

}  // namespace
