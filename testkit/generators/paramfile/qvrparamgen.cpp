// qvrparamgen DESCRIPTION [OUTBASE]
//   Writes OUTBASE.QCP and OUTBASE.QCL from a text description (Description.cpp);
//   without OUTBASE, NAME.QCP and NAME.QCL of the build the description names.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ParamFileGen.h"

// Exits with 2 for wrong usage, or when the description names no build and no OUTBASE is given. It
// exits with 1 for read, parse or write errors. Relative paths in the description are resolved
// from its directory, the part before the last slash or backslash, or used as given when there is
// none. The QCP file is written before the QCL, so a failure on the second leaves the first on
// disk.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: qvrparamgen DESCRIPTION [OUTBASE]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string base = argv[1];
    const auto slash = base.find_last_of("/\\");
    base = slash == std::string::npos ? std::string() : base.substr(0, slash);

    paramgen::ParamFile file;
    std::vector<paramgen::Language> languages;
    std::string error;
    if (!paramgen::fromDescription(text, base, file, languages, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (argc == 2 && file.build.empty()) {
        std::fprintf(stderr, "%s names no build: give OUTBASE\n", argv[1]);
        return 2;
    }
    const std::string out = argc == 3 ? argv[2] : file.build;
    if (!paramgen::writeFile(out + ".QCP", paramgen::qcpFile(file)) ||
        !paramgen::writeFile(out + ".QCL", paramgen::qclFile(languages))) {
        std::fprintf(stderr, "cannot write %s.QCP/.QCL\n", out.c_str());
        return 1;
    }
    return 0;
}
