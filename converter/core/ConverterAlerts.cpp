#include "ConverterAlerts.h"

#include <windows.h>

#include <atomic>

#include "Loader.h"

namespace converter {

namespace {

void messageBoxAlert(int stringId) {
    char text[512] = {};
    char title[256] = {};
    if (framework::Loader* loader = framework::Loader::current()) {
        loader->loadString(stringId, text, sizeof text);
    } else {
        LoadStringA(GetModuleHandleA(nullptr), stringId + 1000, text, sizeof text);
    }
    if (!text[0]) return;  // an id without string shows nothing
    GetModuleFileNameA(nullptr, title, sizeof title);
    const char* name = title;
    for (const char* p = title; *p; p = CharNextA(p))
        if (*p == '\\') name = p + 1;
    MessageBoxA(nullptr, text, name, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

std::atomic<AlertByIdFn> g_alert{messageBoxAlert};

}  // namespace

void showAlertById(int stringId) { g_alert.load()(stringId); }

AlertByIdFn setAlertById(AlertByIdFn alert) { return g_alert.exchange(alert ? alert : messageBoxAlert); }

}  // namespace converter
