#include "ConverterAlerts.h"

#include <windows.h>

#include <atomic>

#include "Alert.h"
#include "Loader.h"

namespace converter {

namespace {

// The framework's alert of message `stringId`: the number is taken modulo
// 1000 and the loader adds 1000 again.  A message without text shows nothing.
void messageBoxAlert(int stringId) {
    const int id = stringId % 1000;
    char text[256] = {};
    if (framework::Loader* loader = framework::Loader::current()) {
        loader->loadString(id, text, sizeof text);
    } else {
        LoadStringA(GetModuleHandleA(nullptr), id + 1000, text, sizeof text);
    }
    if (text[0]) framework::alert(text, 0);
}

std::atomic<AlertByIdFn> g_alert{messageBoxAlert};

}  // namespace

void showAlertById(int stringId) { g_alert.load()(stringId); }

AlertByIdFn setAlertById(AlertByIdFn alert) { return g_alert.exchange(alert ? alert : messageBoxAlert); }

}  // namespace converter
