// Writes output files with the three writers for the checks with independent
// tools (check_outputs.sh), and a manifest that names what each file should
// show:
//   tiff8 FILE SIXTEEN      8-bit TIFF; its pixels are SIXTEEN's high bytes
//   tiff16 FILE ICC|-       16-bit TIFF with that profile (a file of the ICC
//                           folder), or none
//   jpeg FILE QUALITY SPACE ICC|-
//   expect GROUP:TAG VALUE  an Exif value every file carries (exiftool -n)
//
// Usage: output_writer_files <output folder> <folder of the ICC profiles>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "JpegWriter.h"
#include "TiffWriters.h"
#include "WriterSupport.h"

using namespace rawdev;
using namespace writertest;

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that is missing or unreadable gives an empty vector, which main treats as a missing
    // profile.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Inputs shared by every output file. The writers get pointers into these vectors, and the object
// o keeps the vectors alive for all of its writes.
struct Output {
    std::vector<std::uint8_t> source = sourceJpeg(cameraExif());
    // The text that the manifest expects as IFD0:Software.
    std::vector<std::uint8_t> descriptor = descriptorBytes("Vexlor 1.0");
    std::vector<std::uint8_t> info = exifInformation();

    int write(ImageWriter& w, std::uint32_t width, std::uint32_t height, const void* image, const char* space,
              const std::vector<std::uint8_t>* profile, const std::string& path) {
        w.setSourceJpegSize(static_cast<std::uint32_t>(source.size()));
        w.setSourceJpegData(source.data());
        w.setWidth(width);
        w.setHeight(height);
        w.setImage(image);
        w.setOutputInfo(descriptor.data(), info.data());
        w.setColourSpace(space);
        // With no profile, setIccProfile is not called at all.
        if (profile) w.setIccProfile(profile->data(), static_cast<std::uint32_t>(profile->size()));
        // Each step runs only while the previous one returned 0.
        int r = w.loadSourceJpeg();
        if (r == 0) r = w.openFile(path.c_str());
        if (r == 0) {
            r = w.write();
            // closeFile runs whenever openFile succeeded, even if write failed; the error from
            // write wins over the one from closing.
            const int closed = w.closeFile();
            if (r == 0) r = closed;
        }
        // Called on every path, including a failed loadSourceJpeg.
        w.releaseSourceJpeg();
        if (r != 0) std::fprintf(stderr, "%s: result %d\n", path.c_str(), r);
        return r;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: output_writer_files <folder> <icc folder>\n");
        return 2;
    }
    const std::string out = argv[1], icc = argv[2];
    CreateDirectoryA(out.c_str(), nullptr);
    const std::vector<std::uint8_t> adobe = readFile(icc + "/adobergb.icc");
    const std::vector<std::uint8_t> large = readFile(icc + "/large.icc");
    // large.icc must be longer than JpegWriter::kChunkBytes, so that it cannot fit into a single
    // chunk.
    if (adobe.empty() || large.size() <= JpegWriter::kChunkBytes) {
        std::fprintf(stderr, "missing ICC profiles in %s\n", icc.c_str());
        return 1;
    }

    Output o;
    int failures = 0;
    const std::uint32_t w = 1000, h = 37;  // rows of 3000 bytes: 13 strips of 3 rows and one of 1
    Planes planes(w, h);
    // The temporary writer from make_unique lives to the end of the full expression, so it
    // outlives the call to write.
    failures += o.write(*std::make_unique<Tiff16Writer>(), w, h, planes.image(), "QUORIVAN Adobe RGB (1998)/16/",
                        &adobe, out + "/writer16.tif") != 0;
    failures += o.write(*std::make_unique<Tiff16Writer>(), w, h, planes.image(), "QUORIVAN Adobe RGB (1998)/16/",
                        nullptr, out + "/writer16-noicc.tif") != 0;
    // The 24-bit packed image comes from the 16-bit planes and feeds every JPEG. A separate Planes
    // object is reduced for the 8-bit TIFF.
    const std::vector<std::uint8_t> packed = planes.packed24();
    Planes reduced(w, h);
    reduced.reduceTo8Bit();
    failures += o.write(*std::make_unique<Tiff8Writer>(), w, h, reduced.image(), "sRGB IEC61966-2.1/8/", nullptr,
                        out + "/writer8.tif") != 0;

    // Row j.quality of this table goes to setQuality together with the quality index 0, 1 or 2.
    const std::int32_t entries[3][2] = {{512, 512}, {1024, 1024}, {2048, 2048}};
    const struct {
        const char* name;
        int quality;
        const char* space;
        const std::vector<std::uint8_t>* profile;
        const char* profileFile;
    } jpegs[] = {
        {"writer-fine.jpg", 0, "sRGB IEC61966-2.1/8/", nullptr, "-"},
        {"writer-normal.jpg", 1, "QUORIVAN Adobe RGB (1998)/8/", &adobe, "adobergb.icc"},
        {"writer-basic.jpg", 2, "sRGB EX/8/", &large, "large.icc"},
    };
    for (const auto& j : jpegs) {
        // Each JPEG gets a new writer, so no setting carries over from the previous file.
        JpegWriter writer;
        writer.setQuality(entries[j.quality], j.quality);
        failures += o.write(writer, w, h, packed.data(), j.space, j.profile, out + "/" + j.name) != 0;
    }

    std::FILE* m = std::fopen((out + "/manifest.txt").c_str(), "w");
    // A manifest that cannot be opened fails the run even when every file was written.
    if (!m) return 1;
    std::fprintf(m, "tiff16 writer16.tif adobergb.icc\n");
    std::fprintf(m, "tiff16 writer16-noicc.tif -\n");
    // The 8-bit TIFF is checked against the high bytes of writer16.tif.
    std::fprintf(m, "tiff8 writer8.tif writer16.tif\n");
    const char* names[3] = {"FINE", "NORMAL", "BASIC"};
    const char* spaces[3] = {"srgb", "adobe", "srgb"};
    // names[i] and spaces[i] follow the order of jpegs; "sRGB EX" is expected to read as srgb.
    for (int i = 0; i < 3; ++i)
        std::fprintf(m, "jpeg %s %s %s %s\n", jpegs[i].name, names[i], spaces[i],
                     jpegs[i].profileFile);
    // Values carried from the embedded JPEG, and the ones development sets.
    std::fprintf(m, "expect IFD0:Make QUORIVAN\n");
    std::fprintf(m, "expect IFD0:Model QV-7125\n");
    std::fprintf(m, "expect IFD0:Software Vexlor 1.0\n");
    std::fprintf(m, "expect ExifIFD:ExposureTime 0.008\n");
    std::fprintf(m, "expect ExifIFD:FNumber 5.6\n");
    std::fprintf(m, "expect ExifIFD:ISO 200\n");
    std::fprintf(m, "expect ExifIFD:DateTimeOriginal 2004:05:06 07:08:09\n");
    std::fprintf(m, "expect ExifIFD:WhiteBalance 1\n");
    std::fprintf(m, "expect ExifIFD:LightSource 21\n");
    std::fprintf(m, "expect GPS:GPSLatitudeRef N\n");
    std::fclose(m);
    // Any failed file gives exit code 1; the usage error alone gives 2.
    return failures == 0 ? 0 : 1;
}
