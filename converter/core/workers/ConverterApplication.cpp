/*
 * Defines the two lookup keys and finds the converter application by asking the process's
 * application object for the access key.
 */
#include "ConverterApplication.h"

#include "Application.h"

namespace converter {

const framework::Key ConverterApplication::access("ConverterApplication::access");
const framework::Key ConverterApplication::MODEL("ApplicationVexlor::MODEL");

ConverterApplication* ConverterApplication::current() {
    return framework::lookupAs<ConverterApplication>(framework::Application::current(), access);
}

}  // namespace converter
