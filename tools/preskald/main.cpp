// Program entry of preskald: the tool skeleton with preskald's resources and
// its compression worker.
#include "CompressWorker.h"
#include "ToolApp.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tools::ToolPlatform platform;
    tools::CompressWorker worker;
    tools::ToolApp app(tools::ToolKind::preskald, platform, &worker);
    app.initInstance();
    return 0;
}
