// qvrclientsample OUTDIR ICCDIR
//
// Writes the sample the example client develops into OUTDIR:
//   SAMPLE.QVR       the develop sample's raw file, its embedded JPEG with a
//                    camera's Exif block (maker note, Interop, GPS, IFD1);
//   RD0ADF36.QCP     one parameter set per output specification: the sRGB
//                    sets carry ICCDIR/srgb.icc, the Adobe RGB sets
//                    adobergb.icc, the Pellora RGB set large.icc (a profile of
//                    two APP2 chunks); the JPEG quality entries are set;
//                    the development size crops 16 columns and rows from
//                    every side and the tone curve lifts the scene to mid tones;
//   RD0ADF36.QCL     the language file: the option lists' German names;
//   srgb.icc, adobe.icc, pellora.icc   the profiles of those sets;
//   expect.txt       Exif values every output should show ("expect GROUP:TAG VALUE").
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "DevelopSample.h"

namespace {

paramgen::Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return paramgen::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void put32(paramgen::Bytes& b, std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The development settings the Exif block reports, for every index: the
// values a converter's parameter file holds (bit 16 marks them present).
void exifTables(paramgen::Bytes& block) {
    for (std::uint32_t i = 0; i < 36; ++i) {
        if (i < 8) {
            put32(block, 69628 + 4 * i, 0x10000 | 1);      // Contrast: soft
            put32(block, 69660 + 4 * i, 0x10000 | (10 + i));
            put32(block, 69692 + 4 * i, 0x10000 | 1);      // Sharpness: soft
            put32(block, 69724 + 4 * i, 0x10000 | (20 + i));
            put32(block, 69756 + 4 * i, 0x10000 | 2);      // Saturation: high
            put32(block, 69788 + 4 * i, 0x10000 | (30 + i));
        }
        put32(block, 69820 + 4 * i, 0x10000 | 1);          // LightSource: daylight
        put32(block, 69964 + 4 * i, 0x10000 | 0);          // WhiteBalance: auto
        put32(block, 70108 + 4 * i, 0x10000 | (40 + i));
        if (i < 4) put32(block, 70252 + 4 * i, 0x10000 | 0);  // GainControl: none
    }
    // JPEG quality entries (AC and DC scale in 1/1024) of formats 2, 3, 4.
    const std::uint32_t scales[3] = {512, 1024, 2048};
    for (std::uint32_t code = 2; code <= 4; ++code) {
        put32(block, 75212 + 8 * code, scales[code - 2]);
        put32(block, 75212 + 8 * code + 4, scales[code - 2]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvrclientsample OUTDIR ICCDIR\n");
        return 2;
    }
    const std::string dir = argv[1], icc = argv[2];
    try {
        devsample::SampleOptions o;
        o.width = 256;
        o.height = 96;
        o.patchRows = 2;
        // A converter's parameter set crops the edges the stages leave
        // unfinished and brings the scene to mid tones.
        o.cropMargin = 16;
        o.toneCurve = true;
        o.iso = 200;
        o.exposure[0] = 1;
        o.exposure[1] = 125;

        testkit::QvrSpec spec = devsample::rawSpec(o);
        spec.jpeg.cameraExif = true;
        // A camera writes decimal digits into the header's bytes 60-63; the
        // converters refuse a file where they read as zero.
        spec.word60 = 0x3031;
        spec.word62 = 0x3030;
        testkit::QvrBuilder raw(spec);
        raw.writeFile(dir + "/SAMPLE.QVR");

        const paramgen::Bytes srgb = readFile(icc + "/srgb.icc");
        const paramgen::Bytes adobe = readFile(icc + "/adobergb.icc");
        const paramgen::Bytes large = readFile(icc + "/large.icc");
        paramgen::ParamFile file = devsample::paramFile(o, true, srgb);
        for (paramgen::ParamSet& set : file.sets) {
            exifTables(set.block);
            if (set.name.rfind("QUORIVAN Adobe", 0) == 0) set.profile = adobe;
            if (set.name.rfind("QUORIVAN Pellora", 0) == 0) set.profile = large;
        }
        bool ok = paramgen::writeFile(dir + "/RD0ADF36.QCP", paramgen::qcpFile(file)) &&
                  paramgen::writeFile(dir + "/RD0ADF36.QCL",
                                      devsample::languageFile(o)) &&
                  paramgen::writeFile(dir + "/srgb.icc", srgb) && paramgen::writeFile(dir + "/adobe.icc", adobe) &&
                  paramgen::writeFile(dir + "/pellora.icc", large);
        std::FILE* e = std::fopen((dir + "/expect.txt").c_str(), "w");
        ok = ok && e;
        if (e) {
            std::fprintf(e,
                         "expect IFD0:Make QUORIVAN\n"
                         "expect IFD0:Model %s\n"
                         "expect ExifIFD:ISO %u\n"
                         "expect ExifIFD:ExposureTime 0.008\n"
                         "expect ExifIFD:FNumber 5.6\n"
                         "expect ExifIFD:DateTimeOriginal 2004:05:06 07:08:09\n"
                         "expect ExifIFD:Contrast 1\n"
                         "expect ExifIFD:Saturation 2\n"
                         "expect ExifIFD:Sharpness 1\n"
                         "expect ExifIFD:LightSource 1\n"
                         "expect ExifIFD:WhiteBalance 0\n"
                         "expect ExifIFD:CustomRendered 0\n"
                         "expect GPS:GPSLatitudeRef N\n",
                         spec.model.c_str(), o.iso);
            ok = std::fclose(e) == 0 && ok;
        }
        if (!ok) throw std::runtime_error("cannot write into " + dir);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "qvrclientsample: %s\n", ex.what());
        return 1;
    }
    return 0;
}
