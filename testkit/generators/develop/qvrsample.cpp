// qvrsample: writes the develop sample as files.
//
//   qvrsample [--one-plane-set] [--distortion] [--alt-demosaic] [--tables-as-patches]
//             [--profile FILE] [--build NAME] [--as-camera] [--raw NAME]
//             [--jpeg FILE] OUTDIR
//
// OUTDIR receives SAMPLE.QVR (the raw file), SAMPLE.QPB (the whole parameter
// block with its table area, as a client would hand it to the develop
// exports), NAME.QCP (the parameter file, one set per output specification)
// and NAME.QCL (the language file: German names of the option lists), NAME
// being the build (RD0ADF36 unless given).  See DevelopSample.h for what they
// hold.  --as-camera writes the raw file as the build's camera writes it (its
// generator profile, a camera's Exif block, KV712101's class-1 records) and
// gives every block its JPEG quality entries;
// --raw names the raw file (SAMPLE.QVR unless given); --jpeg also writes the
// raw file's embedded JPEG on its own.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "DevelopSample.h"

int main(int argc, char** argv) {
    devsample::SampleOptions o;
    bool patches = false, asCamera = false;
    std::string profilePath, dir, rawName = "SAMPLE.QVR", jpegPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--one-plane-set") o.secondPlaneSet = false;
        else if (a == "--distortion") o.distortion = true;
        else if (a == "--alt-demosaic") o.altDemosaic = true;
        else if (a == "--tables-as-patches") patches = true;
        else if (a == "--profile" && i + 1 < argc) profilePath = argv[++i];
        else if (a == "--build" && i + 1 < argc) o.build = argv[++i];
        else if (a == "--as-camera") asCamera = o.jpegQuality = true;
        else if (a == "--raw" && i + 1 < argc) rawName = argv[++i];
        else if (a == "--jpeg" && i + 1 < argc) jpegPath = argv[++i];
        else if (!a.empty() && a[0] != '-' && dir.empty()) dir = a;
        else {
            std::fprintf(stderr,
                         "usage: qvrsample [--one-plane-set] [--distortion] [--alt-demosaic] "
                         "[--tables-as-patches] [--profile FILE] [--build NAME] [--as-camera] "
                         "[--raw NAME] [--jpeg FILE] OUTDIR\n");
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
        testkit::QvrBuilder raw(asCamera ? devsample::cameraRawSpec(o) : devsample::rawSpec(o));
        raw.writeFile(dir + "/" + rawName);
        if (!jpegPath.empty()) testkit::writeBytes(jpegPath, raw.jpeg());
        const bool ok = paramgen::writeFile(dir + "/SAMPLE.QPB", devsample::developBlock(o).bytes) &&
                        paramgen::writeFile(dir + "/" + name + ".QCP",
                                            paramgen::qcpFile(devsample::paramFile(o, patches, profile))) &&
                        paramgen::writeFile(dir + "/" + name + ".QCL",
                                            devsample::languageFile(o));
        if (!ok) throw std::runtime_error("cannot write into " + dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvrsample: %s\n", e.what());
        return 1;
    }
    return 0;
}
