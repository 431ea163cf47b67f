// Program entry of mirelda: the tool skeleton with mirelda's resources and
// its extraction worker.
#include "ExtractWorker.h"
#include "ToolApp.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tools::ToolPlatform platform;
    tools::ExtractWorker worker;
    tools::ToolApp app(tools::ToolKind::mirelda, platform, &worker);
    app.initInstance();
    return 0;
}
