// A framework program for the tests: it logs what the loader asks of its
// application, one line per call, to the file named by FWSAMPLE_LOG.
//
//   fwsample /quit n      the main loop ends with n (a WM_QUIT posted before it)
//   FWSAMPLE_ANSWER=n     processArguments answers n (default: the count)
//   FWSAMPLE_REFUSE=name  openFile answers 0 for that document
//   FWSAMPLE_THROW=where:code   processArguments or run throws the int code
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Application.h"
#include "Task.h"

using namespace framework;

namespace {

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void log(const std::string& line) {
    const std::string path = setting("FWSAMPLE_LOG");
    if (path.empty()) return;
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void throwIfAsked(const char* where) {
    const std::string spec = setting("FWSAMPLE_THROW");
    const std::size_t colon = spec.find(':');
    if (colon != std::string::npos && spec.compare(0, colon, where) == 0) throw std::atoi(spec.c_str() + colon + 1);
}

class SampleApplication : public Application {
public:
    int processArguments(int count, char** arguments) override {
        log("processArguments " + std::to_string(count));
        throwIfAsked("processArguments");
        if (count >= 3 && std::strcmp(arguments[1], "/quit") == 0) {
            quitCode_ = std::atoi(arguments[2]);
            return count;
        }
        const std::string answer = setting("FWSAMPLE_ANSWER");
        return answer.empty() ? count : std::atoi(answer.c_str());
    }
    int openFile(File* file) override {
        const std::string name = file->name() ? file->name() : "";
        log("openFile " + name);
        return name == setting("FWSAMPLE_REFUSE") ? 0 : 1;
    }
    int run() override {
        log("run");
        throwIfAsked("run");
        if (quitCode_ < 0) return 0;
        PostQuitMessage(quitCode_);
        return Task::Scheduler::current()->run();
    }
    void terminate() override {
        log("terminate");
        Application::terminate();
    }

private:
    int quitCode_ = -1;
};

SampleApplication application;

}  // namespace
