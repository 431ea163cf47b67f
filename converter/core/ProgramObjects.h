// The converter program's four static objects, in the order they must be
// made: the application (which becomes the process's application), the
// library binding, the queue worker and the development worker.  A program
// defines one `ProgramObjects` at namespace scope; members are made in the
// order they are declared and destroyed in reverse at process exit.
//
// `Application` is ApplicationVexlor or a class derived from it (a test
// program logs its documents through one).
#pragma once

#include "ApplicationVexlor.h"
#include "FileQueueTask.h"
#include "RawDevelopContext.h"
#include "ThreadPreview.h"

namespace converter {

template <class Application = ApplicationVexlor>
struct ProgramObjects {
    Application application;
    RawDevelopContext binding;
    FileQueueTask queueTask;
    ThreadPreview worker;
};

}  // namespace converter
