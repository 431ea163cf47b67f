#include "ConverterAlerts.h"

#include <windows.h>

#include <atomic>

#include "Alert.h"
#include "Loader.h"

namespace converter {

namespace {

// The framework's alert of message `stringId`: the number is taken modulo
// 1000 and the loader adds 1000 again.  A message without text shows nothing.
void messageBoxAlert(int stringId) { showMessageText(stringId, 0, nullptr); }

std::atomic<AlertByIdFn> g_alert{messageBoxAlert};

}  // namespace

bool loadMessageText(int stringId, char* text, int size) {
    const int id = stringId % 1000;
    text[0] = 0;
    if (framework::Loader* loader = framework::Loader::current()) {
        loader->loadString(id, text, size);
    } else {
        LoadStringA(GetModuleHandleA(nullptr), id + 1000, text, size);
    }
    return text[0] != 0;
}

void showMessageText(int stringId, int withCancel, const char* argument) {
    char text[256] = {};
    if (loadMessageText(stringId, text, sizeof text)) framework::alert(text, withCancel, argument ? argument : "");
}

void showAlertById(int stringId) { g_alert.load()(stringId); }

AlertByIdFn setAlertById(AlertByIdFn alert) { return g_alert.exchange(alert ? alert : messageBoxAlert); }

}  // namespace converter
