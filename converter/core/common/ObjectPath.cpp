/*
 * Answers the path text of an object's WinFile spec, or null without one.
 */
#include "ObjectPath.h"

#include "WinFile.h"

namespace converter {

const char* pathOf(framework::Object* object) {
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(object, framework::WinFile::spec);
    return spec ? spec->path() : nullptr;
}

}  // namespace converter
