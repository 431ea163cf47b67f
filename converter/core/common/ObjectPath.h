// The path text of a framework object that stands for a file or folder.
// Pure lookup: any thread that holds a reference to the object.
#pragma once

namespace framework {
class Object;
}

namespace converter {

// The path of `object` (its "WinFile::spec"), or null when it has none.
const char* pathOf(framework::Object* object);

}  // namespace converter
