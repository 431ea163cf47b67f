// Shows both tools' dialogs and About boxes for screenshots.sh, which runs
// this program inside a Wine desktop on Xvfb: for each picture it shows the
// window, writes <name>.ready into the output folder and waits until the
// script has written <name>.png.
//
//   tools_screenshots.exe <output folder> <language tag>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProgramRun.h"

#include "ScratchDir.h"
#include "ToolTestSupport.h"

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool takePicture(const std::string& folder, const std::string& name) {
    const std::string ready = folder + "\\" + name + ".ready";
    std::FILE* f = std::fopen(ready.c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
    const bool taken = tooltest::waitFor([&] { return exists(folder + "\\" + name + ".png"); }, 60000);
    if (!taken) std::fprintf(stderr, "no picture %s\n", name.c_str());
    return taken;
}

bool showTool(const char* program, const char* instanceName, const char* aboutCaption, const std::string& folder,
              const std::string& tag) {
    testkit::ScratchDir dir;
    const std::string a = dir.write("A0001.QVR", tooltest::rawHeader());
    const std::string b = dir.write(std::string(120, 'B') + ".QVR", tooltest::rawHeader());
    testkit::ProgramRun tool;
    if (!tool.start(tooltest::programPath(program), {a, b})) return false;
    const HWND dialog = tool.waitForPropertyWindow(instanceName, 20000);
    bool ok = dialog != nullptr;
    const std::string name = std::string(program).substr(0, std::string(program).find('.')) + "_" + tag;
    ok = ok && takePicture(folder, name);
    if (ok) {
        PostMessageA(dialog, WM_SYSCOMMAND, 16, 0);
        HWND about = nullptr;
        ok = tooltest::waitFor([&] { return (about = tooltest::dialogOf(tool.processId(), aboutCaption, dialog)) != nullptr; });
        ok = ok && takePicture(folder, name + "_about");
        if (about) PostMessageA(about, WM_LBUTTONUP, 0, 0);
    }
    if (dialog) PostMessageA(dialog, WM_CLOSE, 0, 0);
    if (!tool.waitForExit(20000)) ok = false;  // ended on the way out
    if (!ok) std::fprintf(stderr, "%s failed\n", name.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string folder = argv[1], tag = argv[2];
    bool ok = showTool("preskald.exe", "{F413EC23-0C6C-47ed-B437-21635CF03616}", "PRESKALD", folder, tag);
    ok = showTool("mirelda.exe", "{86E9D85C-B575-4dcf-96FB-0E278F78DFC2}", "", folder, tag) && ok;
    return ok ? 0 : 1;
}
