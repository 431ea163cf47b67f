// A scratch program folder for the library binding: a development library
// (a stand-in from <bin>/standins or a real build from <bin>) copied in
// under a chosen name, the script beside it, and the binding's program path
// pointing into the folder.  The binding is made after the folder and goes
// before it, so the library is unloaded before its folder is removed.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ConverterAlerts.h"
#include "RawDevelopContext.h"
#include "ScratchDir.h"

namespace converter::test {

// The fake library's name: camera KV999999, which no real build serves.
constexpr char kFakeCamera[] = "KV999999";
constexpr char kFakeName[] = "RD0f423f.DLL";

inline std::string readWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Captures the binding's alerts for the object's life.
class Alerts {
public:
    Alerts() : previous_(setAlertById(record)) { shownList().clear(); }
    ~Alerts() { setAlertById(previous_); }
    const std::vector<int>& shown() const { return shownList(); }

private:
    static std::vector<int>& shownList() {
        static std::vector<int> shown;
        return shown;
    }
    static void record(int id) { shownList().push_back(id); }
    AlertByIdFn previous_;
};

// How often `what` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ProgramFolder {
public:
    ProgramFolder() { context_ = std::make_unique<RawDevelopContext>(); context_->setProgramPath(dir_.file("Vexlor.exe")); }
    ~ProgramFolder() { context_.reset(); }

    RawDevelopContext& context() { return *context_; }
    const testkit::ScratchDir& dir() const { return dir_; }

    // Copies <bin>/<from> into the folder as `as`.
    bool place(const std::string& from, const std::string& as) const {
        return CopyFileA(from.c_str(), dir_.file(as).c_str(), FALSE) != 0;
    }
    // The fake (or one of its variants) under the fake camera's name, with
    // its script.
    bool placeFake(const std::string& script = "", const std::string& variant = "FakeDevLibrary") const {
        if (!script.empty()) {
            std::ofstream(dir_.file("RD0f423f.script"), std::ios::binary) << script;
        }
        return place("standins\\" + variant + ".DLL", kFakeName);
    }
    // RD0ADF36 with the client sample's parameter files beside it.
    bool placeRealLibrary() const {
        if (!place("RD0ADF36.DLL", "RD0ADF36.DLL")) return false;
        for (const char* file : {"RD0ADF36.QCP", "RD0ADF36.QCL"})
            if (!place(std::string("testdata\\converter-sample\\") + file, file)) return false;
        return true;
    }
    // The fake's call log so far.
    std::string log() const { return readWhole(dir_.file("RD0f423f.log")); }

private:
    testkit::ScratchDir dir_;
    std::unique_ptr<RawDevelopContext> context_;
};

}  // namespace converter::test
