// Test material for the output writers: a camera-like embedded JPEG with a
// full Exif block (IFD0, Exif IFD with maker note, Interop, GPS, IFD1), a
// developed picture as three 16-bit planes, an output descriptor and an Exif
// information block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaselineJpeg.h"
#include "ImageWriter.h"

namespace writertest {

using testkit::ExifField;

inline ExifField field(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    ExifField f;
    f.tag = tag;
    f.type = type;
    f.values = std::move(values);
    return f;
}

inline ExifField text(std::uint16_t tag, const std::string& t) {
    ExifField f;
    f.tag = tag;
    f.type = testkit::kExifAscii;
    f.text = t;
    return f;
}

inline ExifField bytes(std::uint16_t tag, const std::string& b) {
    ExifField f;
    f.tag = tag;
    f.type = testkit::kExifUndefined;
    for (char c : b) f.values.push_back(static_cast<std::uint8_t>(c));
    return f;
}

// The maker note of the camera: version, quality, the development words, and
// an odd-sized text so that the rebuilt note needs padding.
inline std::vector<ExifField> cameraMakerNote() {
    using namespace testkit;
    return {
        bytes(0x0000, "0120"),
        text(0x1000, "FINE   "),
        field(0x1001, kExifShort, {1}),
        field(0x1002, kExifShort, {2}),
        field(0x1003, kExifShort, {3}),
        field(0x1004, kExifShort, {4}),
        field(0x1005, kExifShort, {5}),
        text(0x1020, "odd"),              // 4 bytes, inline
        text(0x1021, "seven!"),           // 7 bytes: a padding byte follows
        field(0x1030, kExifRational, {1, 3, 2, 3}),
        field(0x1210, kExifShort, {8}),
        field(0x1400, kExifShort, {1}),
    };
}

inline testkit::ExifBlockSpec cameraExif() {
    using namespace testkit;
    ExifBlockSpec s;
    s.bigEndian = true;
    s.ifd0 = {
        text(0x010F, "QUORIVAN"),
        text(0x0110, "QV-7125"),
        field(0x0112, kExifShort, {1}),
        field(0x011A, kExifRational, {72, 1}),
        field(0x011B, kExifRational, {72, 1}),
        field(0x0128, kExifShort, {2}),
        text(0x0131, "Camera firmware 1.00"),
        text(0x0132, "2004:05:06 07:08:09"),
        field(0x0213, kExifShort, {2}),
    };
    s.exifIfd = {
        field(33434, kExifRational, {1, 125}),
        field(33437, kExifRational, {56, 10}),
        field(34850, kExifShort, {2}),
        field(34855, kExifShort, {200}),
        bytes(36864, "0220"),
        text(36867, "2004:05:06 07:08:09"),
        bytes(37121, std::string("\1\2\3\0", 4)),
        field(37122, kExifRational, {2, 1}),
        field(37384, kExifShort, {0}),
        field(37385, kExifShort, {16}),
        field(37386, kExifRational, {72, 10}),
        bytes(40960, "0100"),
        field(40961, kExifShort, {1}),
        field(40962, kExifShort, {64}),
        field(40963, kExifShort, {48}),
        field(41985, kExifShort, {0}),
        field(41987, kExifShort, {0}),
        field(41991, kExifShort, {0}),
        field(41992, kExifShort, {0}),
        field(41993, kExifShort, {0}),
        field(41994, kExifShort, {0}),
    };
    ExifField note;
    note.tag = 37500;
    note.type = kExifUndefined;
    for (std::uint8_t b : buildMakerNote(cameraMakerNote())) note.values.push_back(b);
    s.exifIfd.push_back(note);
    s.interop = {text(0x0001, "R98"), bytes(0x0002, "0100")};
    s.gps = {field(0x0000, kExifByte, {2, 2, 0, 0}), text(0x0001, "N"),
             field(0x0002, kExifRational, {35, 1, 40, 1, 0, 1})};
    s.ifd1 = {
        field(0x0103, kExifShort, {6}),
        field(0x011A, kExifRational, {72, 1}),
        field(0x011B, kExifRational, {72, 1}),
        field(0x0128, kExifShort, {2}),
        field(0x0201, kExifLong, {0}),
        field(0x0202, kExifLong, {0}),
    };
    return s;
}

inline std::vector<std::uint8_t> sourceJpeg(const testkit::ExifBlockSpec& exif) {
    testkit::JpegImageSpec image;
    return testkit::encodeBaselineJpeg(image, testkit::buildExifTiff(exif));
}

// Three planes of 16-bit samples with a distinct pattern per plane.
struct Planes {
    std::uint32_t width, height;
    std::vector<std::vector<std::uint16_t>> samples[3];
    std::vector<std::uint16_t*> rows[3];
    std::uint16_t** table[3];

    Planes(std::uint32_t w, std::uint32_t h) : width(w), height(h) {
        for (int c = 0; c < 3; ++c) {
            samples[c].assign(h, std::vector<std::uint16_t>(w));
            for (std::uint32_t y = 0; y < h; ++y) {
                for (std::uint32_t x = 0; x < w; ++x)
                    samples[c][y][x] = static_cast<std::uint16_t>((x * 977 + y * 613 + c * 20011) * 7 + c);
                rows[c].push_back(samples[c][y].data());
            }
            table[c] = rows[c].data();
        }
    }
    // The row tables, as the TIFF writers take them.
    std::uint16_t** const* image() const { return table; }
    // Low bytes replaced by the high bytes, as the 8-bit output driver does.
    void reduceTo8Bit() {
        for (auto& plane : samples)
            for (auto& row : plane)
                for (auto& v : row) v = static_cast<std::uint16_t>(v >> 8);
    }
    std::vector<std::uint8_t> packed24() const {
        std::vector<std::uint8_t> out;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(samples[c][y][x] >> 8));
        return out;
    }
};

// An output descriptor: 292 bytes in the 32-bit product, whose path pointer
// takes 4 of them; a 64-bit build's pointer moves the rest by 4.
inline std::vector<std::uint8_t> descriptorBytes(const char* software, std::uint32_t xDen = 1,
                                                 std::uint32_t xNum = 300, std::uint32_t yDen = 1,
                                                 std::uint32_t yNum = 300) {
    const std::size_t p = sizeof(void*) - 4;
    std::vector<std::uint8_t> d(292 + p, 0);
    std::strncpy(reinterpret_cast<char*>(&d[4 + p]), software, 255);
    std::memcpy(&d[260 + p], &xDen, 4);
    std::memcpy(&d[264 + p], &xNum, 4);
    std::memcpy(&d[268 + p], &yDen, 4);
    std::memcpy(&d[272 + p], &yNum, 4);
    return d;
}

// The Exif information block with every override word present.
inline std::vector<std::uint8_t> exifInformation() {
    std::vector<std::uint8_t> b(rawdev::exifinfo::kBlockSize, 0);
    auto word = [&](std::uint32_t at, std::uint32_t v) {
        v |= rawdev::exifinfo::kPresent;
        std::memcpy(&b[at], &v, 4);
    };
    word(0, 0);       // CustomRendered
    word(4, 1);       // WhiteBalance
    word(8, 2);       // GainControl
    word(12, 1);      // Contrast
    word(16, 2);      // Saturation
    word(20, 1);      // Sharpness
    word(24, 21);     // LightSource
    word(1024, 101);
    word(1028, 102);
    word(1032, 103);
    word(1036, 104);
    word(1040, 5500);
    word(1044, 48);
    word(1052, 1);
    return b;
}

}  // namespace writertest
