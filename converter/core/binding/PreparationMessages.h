// What a library preparation shows, and how it finds a file's path.  The
// preparation runs on a worker (or on the user-interface thread); its
// messages run on the user-interface thread while it waits (UiThreadCalls).
#pragma once

#include <cstdint>
#include <string>

namespace framework {
class Object;
}

namespace converter {

class ModelVexlor;

// Message `id` with `argument` for its %s, from the user-interface thread.
void alertOnUi(ModelVexlor* model, int id, const std::string& argument);
// The model's message for a library result, from the user-interface thread:
// the 16-bit code to throw (without a model: the message's id, nothing shown).
std::int16_t modelMessage(ModelVexlor* model, int code);
// The path of a file object, or null.
const char* pathOf(framework::Object* object);

}  // namespace converter
