// Writes Exif JPEG files for the checks with independent tools
// (check_exif_jpeg.sh): for each case a source picture as a binary PPM, the
// JPEG written by ExifOutputFile, and a line in cases.txt:
//   name width height byteOrder acScale dcScale widthMode app2Length
//
// Usage: exif_jpeg_files <output folder>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ExifImageFile.h"
#include "FormatStream.h"
#include "RgbRaster.h"
#include "TagDirectory.h"

using namespace rawdev;

namespace {

// One picture to write; kCases lists them and the manifest line repeats these fields in this
// order.
struct Case {
    const char* name;
    int width, height;
    std::uint16_t byteOrder;
    std::int32_t acScale, dcScale;
    std::uint16_t widthMode;
    std::uint32_t app2Length;
};

const Case kCases[] = {
    {"pixel", 1, 1, 0, 1024, 1024, 1, 0},
    {"small", 17, 9, 0, 1024, 1024, 1, 0},
    {"small_mm", 17, 9, kOrderMotorola, 1024, 1024, 1, 0},
    {"large", 3000, 1999, 0, 1024, 1024, 1, 0},
    {"fine", 640, 480, 0, 512, 512, 1, 0},
    {"dcscale", 640, 480, kOrderMotorola, 1024, 2048, 1, 0},
    {"restarts", 250, 70, 0, 1024, 1024, 2, 1000},
};

// A picture with smooth areas, texture and hard edges, the same every run.
void fillPicture(std::vector<std::uint8_t>& rgb, int w, int h) {
    std::uint32_t seed = 2024;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A linear congruential step per pixel, so the picture is identical on every run; bits
            // 24 to 27 give 0..15, and subtracting 8 makes the noise -8..7.
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) & 15) - 8;
            // A picture one pixel wide or high would divide by zero here, so that axis takes the
            // middle value 0.5 instead (the "pixel" case is 1 x 1).
            const double fx = w > 1 ? double(x) / (w - 1) : 0.5, fy = h > 1 ? double(y) / (h - 1) : 0.5;
            int r = static_cast<int>(40 + 180 * fx) + noise;
            int g = static_cast<int>(200 - 150 * fy) + noise / 2;
            int b = static_cast<int>(90 + 100 * fx * fy);
            // Cells of 37 x 23 pixels, where the sum of the cell column and row is a multiple of
            // 5, get a different red and blue.
            if (((x / 37) + (y / 23)) % 5 == 0) {  // blocks of another colour
                r = 230 - r / 3;
                b = 30;
            }
            if ((x * 7 + y * 3) % 97 < 2) g = 20;   // thin diagonal lines
            std::uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Each channel is clamped to 0..255 before it is narrowed to a byte.
            p[0] = static_cast<std::uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
            p[1] = static_cast<std::uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
            p[2] = static_cast<std::uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
        }
    }
}

bool writePpm(const std::string& path, const std::vector<std::uint8_t>& rgb, int w, int h) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A binary PPM header: P6, width and height, then a maximum of 255. The rows follow as packed
    // RGB with no padding.
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // A short write or a failing fclose both make the result false.
    return std::fclose(f) == 0 && ok;
}

// A 160 x 120 thumbnail by nearest pixels, the picture fitted and centred on black.
std::vector<std::uint8_t> thumbnailOf(const std::vector<std::uint8_t>& rgb, int w, int h) {
    std::vector<std::uint8_t> t(160 * 120 * 3, 0);
    // The larger ratio fits the whole picture inside 160 x 120. For "large", 3000 x 1999 gives
    // scale 18.75, tw 160, th 106 and y0 7, which leaves black bands of 7 rows above and below.
    const double scale = std::max(double(w) / 160, double(h) / 120);
    const int tw = std::max(1, std::min(160, int(w / scale))), th = std::max(1, std::min(120, int(h / scale)));
    const int x0 = (160 - tw) / 2, y0 = (120 - th) / 2;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            // The source index is clamped to the last column and row, so rounding in x * scale
            // cannot step past the picture.
            const int sx = std::min(w - 1, int(x * scale)), sy = std::min(h - 1, int(y * scale));
            std::memcpy(&t[((y0 + y) * 160 + x0 + x) * 3], &rgb[(static_cast<size_t>(sy) * w + sx) * 3], 3);
        }
    return t;
}

// Always returns 1, so the results of writeCase add up to the number of failed cases; steps that
// have no Status pass -1.
int fail(const char* what, const Case& c, Status s) {
    std::fprintf(stderr, "%s: %s failed with %d\n", c.name, what, s);
    return 1;
}

int writeCase(const std::string& folder, const Case& c, std::FILE* manifest) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(c.width) * c.height * 3);
    fillPicture(rgb, c.width, c.height);
    if (!writePpm(folder + "/" + c.name + ".ppm", rgb, c.width, c.height)) return fail("the PPM", c, -1);

    // A payload that is the same on every run; when it has room, its first 8 bytes are the marker
    // text and its terminating zero.
    std::vector<std::uint8_t> app2(c.app2Length);
    for (std::uint32_t i = 0; i < c.app2Length; ++i) app2[i] = static_cast<std::uint8_t>(i * 13 + 1);
    if (c.app2Length >= 8) std::memcpy(app2.data(), "QVRTEST", 8);

    FileStream out;
    const std::string path = folder + "/" + c.name + ".jpg";
    if (out.open(path.c_str(), "wb") != 0) return fail("open", c, -1);
    // The manifest writes "II" for any byte order other than kOrderMotorola, 0 included.
    ExifOutputFile file(&out, c.byteOrder);
    Status s = file.begin();
    if (s) return fail("begin", c, s);
    // The assignment sits inside the condition, so addApp2 runs only for cases with an APP2
    // length.
    if (c.app2Length && (s = file.addApp2(app2.data(), c.app2Length))) return fail("addApp2", c, s);
    // Width mode 1 is left to the file's own setting; only "restarts" asks for mode 2.
    if (c.widthMode != 1 && (s = file.setWidthMode(c.widthMode))) return fail("setWidthMode", c, s);
    // A few IFD0 entries as the JPEG writer would carry them over.
    const char software[] = "qvr toolcheck";
    // sizeof includes the terminating zero, so the ASCII count is 14.
    if ((s = file.ifd0()->addEntry(305, kTypeAscii, sizeof software)) || (s = file.ifd0()->setValue(305, software)))
        return fail("Software", c, s);
    // ColorSpace comes from the JPEG writer's Exif IFD, not from the file's template.
    const std::uint16_t srgb = 1;
    if ((s = file.exifIfd()->addEntry(40961, kTypeShort, 1)) || (s = file.exifIfd()->setValue(40961, &srgb)))
        return fail("ColorSpace", c, s);
    // The IFD0 and Exif entries are all in place before prepareExif, and the scales and the
    // thumbnail follow it.
    if ((s = file.prepareExif())) return fail("prepareExif", c, s);
    if ((s = file.setScales(c.acScale, c.dcScale))) return fail("setScales", c, s);

    std::vector<std::uint8_t> thumb = thumbnailOf(rgb, c.width, c.height);
    RgbRaster thumbRaster;
    thumbRaster.attach(thumb.data(), 160, 120, RgbRaster::kPacked3);
    if ((s = file.writeThumbnail(&thumbRaster, ExifImageFile::kThumbnailJpeg21))) return fail("thumbnail", c, s);
    RgbRaster raster;
    raster.attach(rgb.data(), c.width, c.height, RgbRaster::kPacked3);
    if ((s = file.writePicture(&raster))) return fail("picture", c, s);
    if ((s = file.end())) return fail("end", c, s);
    if (out.close() != 0) return fail("close", c, -1);
    // Written only once every step has succeeded, so cases.txt lists only the JPEGs that were
    // completed.
    std::fprintf(manifest, "%s %d %d %s %d %d %d %u\n", c.name, c.width, c.height,
                 c.byteOrder == kOrderMotorola ? "MM" : "II", c.acScale, c.dcScale, c.widthMode, c.app2Length);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: exif_jpeg_files <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The result is not checked, and a folder that already exists is fine; a folder that cannot be
    // used shows up when cases.txt fails to open.
    CreateDirectoryA(folder.c_str(), nullptr);
    std::FILE* manifest = std::fopen((folder + "/cases.txt").c_str(), "w");
    if (!manifest) {
        std::fprintf(stderr, "cannot write %s/cases.txt\n", folder.c_str());
        return 1;
    }
    int failures = 0;
    // A failed case does not stop the others.
    for (const Case& c : kCases) failures += writeCase(folder, c, manifest);
    std::fclose(manifest);
    // The written count is the number of entries in kCases minus the failures.
    std::printf("%d cases written to %s, %d failed\n", int(sizeof kCases / sizeof kCases[0]) - failures,
                folder.c_str(), failures);
    return failures ? 1 : 0;
}
