/*
 * Routes the preparation's messages to the user-interface thread through UiThreadCalls, passing
 * the queue worker's stop event so a waiting call can be given up.
 */
#include "PreparationMessages.h"

#include "ConverterAlerts.h"
#include "ModelVexlor.h"
#include "UiThreadCalls.h"

namespace converter {

namespace {

HANDLE stopEventOf(ModelVexlor* model) {
    QueueWorker* queue = model ? model->queueWorker() : nullptr;
    return queue ? queue->stopEvent() : nullptr;
}

}  // namespace

void onUiThread(ModelVexlor* model, std::function<void()> work) { UiThreadCalls::call(std::move(work), stopEventOf(model)); }

void alertOnUi(ModelVexlor* model, int id, const std::string& argument) {
    onUiThread(model, [id, argument] { showMessageText(id, 0, argument.c_str()); });
}

std::int16_t modelMessage(ModelVexlor* model, int code) {
    // Code 0 stays 0; any other code starts as the mapped id, which showMessage's result replaces
    // when the lambda runs.
    std::int16_t shown = static_cast<std::int16_t>(code == 0 ? 0 : ModelVexlor::messageFor(code));
    if (model) onUiThread(model, [model, code, &shown] { shown = model->showMessage(code); });
    return shown;
}

}  // namespace converter
