// Command 700 of the main window's system menu: the About box, which shows
// the version of the edition's program file (the running program's own when
// the edition names none).
//
// Made by the option controls' set-up and held by the model's command table.
// User-interface thread only.
#pragma once

#include <string>

#include "SimpleCommand.h"

namespace converter {

class AboutCommand : public framework::SimpleCommand {
public:
    static constexpr int kId = 700;
    static constexpr char kDialogName[] = "CCDRAW_VERSIONINFO_DIALOG";
    static constexpr int kVersionControl = 1004;

    // The version is read from the edition's program file in `folder` (with
    // its final backslash); empty: the folder of this program's module.
    explicit AboutCommand(std::string folder = std::string()) : folder_(std::move(folder)) {}

    // Brings the main window up and runs the About box over it.
    int action(framework::Object* argument) override;

    // "major.minor.build.revision" of the file at `path`; empty when it has
    // no version.
    static std::string versionText(const char* path);

private:
    std::string folder_;
};

}  // namespace converter
