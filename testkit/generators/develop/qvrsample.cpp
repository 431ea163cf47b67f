// qvrsample: writes the develop sample as files.
//
//   qvrsample [--one-plane-set] [--distortion] [--alt-demosaic] [--tables-as-patches]
//             [--profile FILE] [--build NAME] OUTDIR
//
// OUTDIR receives SAMPLE.QVR (the raw file), SAMPLE.QPB (the whole parameter
// block with its table area, as a client would hand it to the develop
// exports), NAME.QCP (the parameter file, one set per output specification)
// and NAME.QCL (a language file without patches for the four languages), NAME
// being the build (RD0ADF36 unless given).  See DevelopSample.h for what they
// hold.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "DevelopSample.h"

int main(int argc, char** argv) {
    devsample::SampleOptions o;
    bool patches = false;
    std::string profilePath, dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--one-plane-set") o.secondPlaneSet = false;
        else if (a == "--distortion") o.distortion = true;
        else if (a == "--alt-demosaic") o.altDemosaic = true;
        else if (a == "--tables-as-patches") patches = true;
        else if (a == "--profile" && i + 1 < argc) profilePath = argv[++i];
        else if (a == "--build" && i + 1 < argc) o.build = argv[++i];
        else if (!a.empty() && a[0] != '-' && dir.empty()) dir = a;
        else {
            std::fprintf(stderr,
                         "usage: qvrsample [--one-plane-set] [--distortion] [--alt-demosaic] "
                         "[--tables-as-patches] [--profile FILE] [--build NAME] OUTDIR\n");
            return 2;
        }
    }
    if (dir.empty()) return 2;
    try {
        paramgen::Bytes profile;
        if (!profilePath.empty()) {
            std::ifstream f(profilePath, std::ios::binary);
            if (!f) throw std::runtime_error("cannot read " + profilePath);
            profile.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        const std::string name = devsample::layoutOf(o).name;
        testkit::QvrBuilder raw(devsample::rawSpec(o));
        raw.writeFile(dir + "/SAMPLE.QVR");
        const bool ok = paramgen::writeFile(dir + "/SAMPLE.QPB", devsample::developBlock(o).bytes) &&
                        paramgen::writeFile(dir + "/" + name + ".QCP",
                                            paramgen::qcpFile(devsample::paramFile(o, patches, profile))) &&
                        paramgen::writeFile(dir + "/" + name + ".QCL",
                                            paramgen::qclFile({{64521, {}}, {195591, {}}, {130060, {}}, {785425, {}}}));
        if (!ok) throw std::runtime_error("cannot write into " + dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvrsample: %s\n", e.what());
        return 1;
    }
    return 0;
}
