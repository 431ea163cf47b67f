// vexcore: the converter core as a program, with a plain grey root view in
// place of the views and the converter's own resources, for tests that need
// whole processes (the hand-over between two starts, the busy lock, a start
// with documents).
//
//   VEXCORE_LOG=path        appended, one line each: "document <path> <code>"
//                           (0 opened, else the code thrown), "queue
//                           <path>|<path>..." after each document, "box
//                           <text>" for every message box (answered OK),
//                           "error <code>" for every report, "closing" at
//                           the end of the main window's closing hook, "exit" and
//                           "exited" around the application's exit
//   VEXCORE_SETTINGS=key    the settings' registry key below the current
//                           user (with its final backslash)
#include <windows.h>

#include <cstdio>
#include <string>

#include "Alert.h"
#include "ApplicationVexlor.h"
#include "FileQueueTask.h"
#include "ModelVexlor.h"
#include "RawDevelopContext.h"
#include "RootViewMaker.h"
#include "ThreadPreview.h"
#include "ViewVexlorRoot.h"
#include "VisualComponent.h"
#include "WinFile.h"

namespace {

std::string environment(const char* name) {
    char text[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    return n > 0 && n < sizeof text ? std::string(text) : std::string();
}

void logLine(const std::string& line) {
    static const std::string path = environment("VEXCORE_LOG");
    if (path.empty()) return;
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string pathOf(framework::File* file) {
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(file, framework::WinFile::spec);
    return spec && spec->path() ? spec->path() : "";
}

class GreyRoot : public framework::VisualComponent, public converter::ViewVexlorRoot {
public:
    void build() override {}
    void updateTitle() override {}
    void windowResized() override {}
    void closing() override { logLine("closing"); }
    void onDestroy() override {}
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
};

converter::ViewVexlorRoot* makeRoot(converter::ModelVexlor&) { return new GreyRoot; }

int logBox(HWND, const char* text, const char*, UINT) {
    logLine(std::string("box ") + (text ? text : ""));
    return IDOK;
}

// The application with its documents, reports and exit logged.
class LoggingApplication : public converter::ApplicationVexlor {
public:
    int openFile(framework::File* file) override {
        int code = 0;
        try {
            openDocument(file);
        } catch (int thrown) {
            code = thrown;
        }
        logLine("document " + pathOf(file) + " " + std::to_string(code));
        std::string queue = "queue ";
        if (converter::ModelVexlor* m = model())
            for (int i = 0; m->sourceAt(i); ++i) queue += (i ? "|" : "") + pathOf(m->sourceAt(i));
        logLine(queue);
        if (code) throw code;
        return 1;
    }
    void reportError(int code) override {
        logLine("error " + std::to_string(code));
        converter::ApplicationVexlor::reportError(code);
    }
    void terminate() override {
        logLine("exit");
        converter::ApplicationVexlor::terminate();
        logLine("exited");
    }
};

bool installSeams() {
    static const std::string settings = environment("VEXCORE_SETTINGS");
    if (!settings.empty()) converter::ApplicationVexlor::setSettingsKey(settings.c_str());
    converter::setRootViewMaker(makeRoot);
    framework::setMessageBoxCall(logBox);
    return true;
}

}  // namespace

// The converter's four static objects, in their order: the application
// (which becomes the process's application), the library binding, the
// queue worker, the development worker.
LoggingApplication application;
converter::RawDevelopContext binding;
converter::FileQueueTask queueTask;
converter::ThreadPreview worker;

namespace {
const bool seamsInstalled = installSeams();
}
