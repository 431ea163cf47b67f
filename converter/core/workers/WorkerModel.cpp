/*
 * Finds the workers' model through the converter application, answering null without an
 * application or once it is exiting.
 */
#include "WorkerModel.h"

#include "ConverterApplication.h"

namespace converter {

WorkerModel* WorkerModel::current() {
    ConverterApplication* application = ConverterApplication::current();
    return application && !application->isExiting() ? application->model() : nullptr;
}

}  // namespace converter
