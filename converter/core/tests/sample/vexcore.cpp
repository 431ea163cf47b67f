// vexcore: the converter core as a program, with a plain grey root view in
// place of the views and the converter's own resources, for tests that need
// whole processes (the hand-over between two starts, the busy lock, a start
// with documents, a conversion).  The grey root also stands for the
// destination-folder view, so a conversion writes beside its raw file.
//
//   VEXCORE_LOG=path        appended, one line each: "document <path> <code>"
//                           (0 opened, else the code thrown), "queue
//                           <path>|<path>..." after each document, "box
//                           <text>" for every message box (answered OK),
//                           "status <text>" for every text of the status
//                           line, "error <code>" for every report, "closing" at
//                           the end of the main window's closing hook, "exit" and
//                           "exited" around the application's exit
//   VEXCORE_SETTINGS=key    the settings' registry key below the current
//                           user (with its final backslash)
#include <windows.h>

#include <cstdio>
#include <string>

#include "Alert.h"
#include "ApplicationVexlor.h"
#include "ConverterProgram.h"
#include "FileQueueTask.h"
#include "ModelCommandTable.h"
#include "ModelVexlor.h"
#include "PartVexlorFolder.h"
#include "RawDevelopContext.h"
#include "RootViewMaker.h"
#include "StatusBar.h"
#include "ThreadPreview.h"
#include "ViewVexlorFolder.h"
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

// The root, and the folder view with its destination part: it shows the
// folder the model gives it (no folder is chosen).
class GreyRoot : public framework::VisualComponent,
                 public converter::ViewVexlorRoot,
                 public converter::ViewVexlorFolder,
                 public converter::PartVexlorFolder {
public:
    void build() override {}
    void updateTitle() override {}
    void windowResized() override {}
    void closing() override { logLine("closing"); }
    void onDestroy() override {}
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }

    void setFolderText(const char* text) override { folder_ = text ? text : ""; }
    std::string folderText() override { return folder_; }
    void showColourSpace(int) override {}
    std::string text() override { return ""; }

private:
    std::string folder_;
};

converter::ViewVexlorRoot* makeRoot(converter::ModelVexlor& model) {
    auto* root = new GreyRoot;
    converter::ModelVexlor::Views views;
    views.folder = root;
    views.destinationFolder = root;
    model.attachViews(views);
    // "Convert" and "Convert all" without their buttons: served ids, so
    // the main window takes their commands and the model's hook runs them.
    model.commandTable()->addControl(1370, nullptr, nullptr);
    model.commandTable()->addControl(1371, nullptr, nullptr);
    return root;
}

// The status line as the main window's bar shows it, each text logged.
class LoggingStatusBar : public toolkit::StatusBar {
public:
    void wrap(toolkit::StatusBar* bar) { bar_ = bar; }
    void setText(const char* text) override {
        logLine(std::string("status ") + (text ? text : ""));
        if (bar_) bar_->setText(text);
    }
    void setSubText(const char* text) override {
        if (bar_) bar_->setSubText(text);
    }
    void setProgress(int permille) override {
        if (bar_) bar_->setProgress(permille);
    }

private:
    toolkit::StatusBar* bar_ = nullptr;
};

int logBox(HWND, const char* text, const char*, UINT) {
    logLine(std::string("box ") + (text ? text : ""));
    return IDOK;
}

// The application with its documents, reports and exit logged.
class LoggingApplication : public converter::ApplicationVexlor {
public:
    // The start, then the status line logged (the model keeps its own bar,
    // which outlives the logging one's calls: it goes with the model).
    int processArguments(int count, char** arguments) override {
        const int skipped = start(count, arguments);
        if (converter::ModelVexlor* m = model()) {
            status_.wrap(m->statusBar());
            m->setStatusBar(&status_);
        }
        return skipped;
    }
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

private:
    LoggingStatusBar status_;
};

bool installSeams() {
    static const std::string settings = environment("VEXCORE_SETTINGS");
    if (!settings.empty()) converter::ApplicationVexlor::setSettingsKey(settings.c_str());
    converter::setRootViewMaker(makeRoot);
    framework::setMessageBoxCall(logBox);
    return true;
}

}  // namespace

// The converter's four static objects, with the logging application.
converter::ConverterProgram<LoggingApplication> program;

namespace {
const bool seamsInstalled = installSeams();
}
