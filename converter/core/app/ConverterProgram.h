// The static objects every converter program is made of, for the program's
// one source file that defines them (the framework's program entry does the
// rest):
//
//   converter::ConverterProgram<> program;                  // Vexlor
//   converter::ConverterProgram<LoggingApplication> program; // a test program
//
// The members are constructed in the order the start-up needs and the
// language guarantees for members: the application (which becomes the
// process's application), the library binding, the queue worker, the
// development worker.  No thread and no window exists yet; the binding is
// made the development worker's preview development.  At process exit
// they go in the reverse order, so the application outlives the other three
// and the binding's destructor, which unloads the development library, runs
// after both workers are gone.
//
// `Application` is `ApplicationVexlor` or a class derived from it.
#pragma once

#include <type_traits>

#include "ApplicationVexlor.h"
#include "FileQueueTask.h"
#include "RawDevelopContext.h"
#include "ThreadPreview.h"

namespace converter {

template <class Application = ApplicationVexlor>
class ConverterProgram {
    static_assert(std::is_base_of<ApplicationVexlor, Application>::value,
                  "a converter program's application is a converter application");

public:
    ConverterProgram() { worker.setDevelopment(&binding); }
    ConverterProgram(const ConverterProgram&) = delete;
    ConverterProgram& operator=(const ConverterProgram&) = delete;

    Application application;
    RawDevelopContext binding;
    FileQueueTask queueTask;
    ThreadPreview worker;
};

}  // namespace converter
