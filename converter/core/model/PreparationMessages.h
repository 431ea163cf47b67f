// What a library preparation shows, and how it finds a file's path.  The
// preparation runs on the queue worker (or on the user-interface thread);
// its messages and the window work it needs run on the user-interface
// thread while it waits (UiThreadCalls), never under the library call lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ObjectPath.h"

namespace converter {

class ModelVexlor;

// Runs `work` on the user-interface thread while the calling thread waits;
// given up when the model's queue worker is told to stop.
void onUiThread(ModelVexlor* model, std::function<void()> work);
// Message `id` with `argument` for its %s, from the user-interface thread.
void alertOnUi(ModelVexlor* model, int id, const std::string& argument);
// The model's message for a library result, from the user-interface thread:
// the 16-bit code to throw (without a model: the message's id, nothing shown).
std::int16_t modelMessage(ModelVexlor* model, int code);

}  // namespace converter
