// Writes synthetic QVR raw files for tests, from a specification built in
// code or read from a readable text description (see README.md beside this
// file).  Written from the file format alone; it shares no code with the
// library's reader, so that a fault in one cannot hide in the other.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BaselineJpeg.h"

namespace testkit {

struct QvrJpegSpec {
    bool present = true;
    JpegImageSpec image;
    bool exif = true;             // write the APP1 Exif segment
    bool exifBigEndian = true;
    std::uint16_t iso = 100;                 // Exif 34855
    std::uint32_t exposure[2] = {1, 125};    // Exif 33434
    std::uint16_t flash = 0;                 // Exif 37385
    std::set<std::string> omit;              // "iso", "exposure", "flash"
    std::vector<ExifField> ifd0;             // added, or replacing a field of the same tag
    std::vector<ExifField> exifIfd;
    std::vector<ExifField> ifd1;             // IFD1 (written when it has fields)
    std::vector<ExifField> gps;              // GPS directory (written when it has fields)
    std::vector<ExifField> interop;          // Interop directory (written when it has fields)
    std::vector<ExifField> makerNote;        // maker-note directory (MakerNote written when it has fields)
    std::string makerNoteSignature = "QUORIVAN";
    bool cameraExif = false;                 // addCameraExif before the block is built
    std::vector<std::uint8_t> fileBytes;     // when not empty: embedded as they are
    bool jfif = false;                       // a JFIF APP0 segment before the Exif APP1
    unsigned commentBytes = 0;               // COM segments after the APP1
    ExifThumbnail thumbnail = ExifThumbnail::None;
    unsigned thumbnailWidth = 16;
    unsigned thumbnailHeight = 12;
    unsigned thumbnailStrips = 2;            // ExifThumbnail::Strips and YccStrips
    unsigned thumbnailYccH = 2;              // ExifThumbnail::YccStrips: the data unit
    unsigned thumbnailYccV = 1;
    unsigned thumbnailPositioning = 2;       // ExifThumbnail::YccStrips: 1 centred, 2 co-sited
    unsigned thumbnailCommentBytes = 0;      // ExifThumbnail::Jpeg: COM bytes inside the thumbnail
};

// The thumbnail's bytes in the Exif block: the JPEG, or the strips' RGB or YCbCr bytes.
std::vector<std::uint8_t> thumbnailBytes(const QvrJpegSpec& spec);

struct CfaRecord {
    std::uint16_t tag = 0;
    std::vector<std::uint8_t> data;  // as stored (big-endian numbers)

    // A record of big-endian 16-bit values.
    static CfaRecord of16(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
        CfaRecord r;
        r.tag = tag;
        for (std::uint16_t v : values) {
            r.data.push_back(static_cast<std::uint8_t>(v >> 8));
            r.data.push_back(static_cast<std::uint8_t>(v));
        }
        return r;
    }
};

// Paired (plane set 2 only): its blocks fill the gaps between plane set 1's
// strided blocks, one stride apart, starting right after set 1's first block.
enum class SectionLayout { Contiguous, Strided, Interleaved, Paired };
enum class SampleFill { Ramp, Constant, Random, Values };

struct QvrPlaneSetSpec {
    unsigned width = 16;
    unsigned height = 8;
    std::uint32_t pattern = 0x80818283;
    bool autoTags = true;              // 0x100 size, 0x130 pattern, 0x1010 = 1 in plane set 2
    std::vector<CfaRecord> tags;       // written after the automatic ones; same tag replaces
    SampleFill fill = SampleFill::Ramp;
    std::uint32_t fillValue = 0;       // constant value, or random seed
    std::vector<std::uint16_t> values; // SampleFill::Values, repeated
    std::uint32_t sampleMax = 4095;    // ramp and random values lie in 0..sampleMax
    bool samplesBigEndian = false;
    bool compressed = false;           // bzip2 with a 4-byte uncompressed-size prefix
    bool prefixLittleEndian = false;
    SectionLayout layout = SectionLayout::Contiguous;
    std::uint32_t block = 0;           // block length word (0: the whole section)
    bool blockWordIsLength = false;    // a compressed section's block word 0 written as its length
    std::uint32_t stride = 0;          // block stride word
    std::uint8_t gapFill = 0xA5;       // bytes between strided blocks

    // Broken variants.
    std::optional<std::uint32_t> prefix;        // uncompressed-size word as written
    std::string bzip2Damage;                    // "corrupt" or "short"
    std::optional<std::uint32_t> sectionBytes;  // cut the section's data to this many bytes
    std::optional<std::uint32_t> recordCount;   // record count as written
};

struct QvrSpec {
    std::string magic = "QUORIVAN";
    std::string format = "CCD-RAW ";
    std::string version = "0201";  // "0200": short header
    std::string camera = "KV712502";
    std::string model = "QV-7125";
    std::uint16_t word60 = 0;       // written big-endian; the reader keeps the bytes as stored
    std::uint16_t word62 = 0;
    std::uint32_t words64[5] = {0, 0, 0, 0, 0};
    QvrJpegSpec jpeg;
    std::vector<QvrPlaneSetSpec> planeSets = {QvrPlaneSetSpec{}};

    // Broken variants, applied after the file is laid out.
    std::map<std::string, std::uint32_t> headerWords;  // by name, e.g. "jpeg_length"
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> pokes;
    std::uint32_t trailing = 0;                         // extra bytes at the end
    std::optional<std::uint32_t> truncate;              // cut the file to this size
};

// Makes the embedded JPEG's Exif block look like a camera's: Software, dates,
// resolution, exposure fields and the development fields of the Exif IFD, a
// maker note of the camera maker, an Interop directory, a GPS directory and
// a JPEG thumbnail in IFD1.  Fields the description already gives are kept.
void addCameraExif(QvrJpegSpec& jpeg);

// Parses a description; throws std::runtime_error naming the line at fault.
QvrSpec parseQvrDescription(const std::string& text);

// What camera `camera`'s files hold in a plane set (the description's
// `profile`); throws std::runtime_error naming `line` for a camera without one.
void applyProfile(const std::string& camera, QvrPlaneSetSpec& p, int line = 0);

// Names of the header words from byte 64 on ("jpeg_offset" is word 5, at byte 84).
int qvrHeaderWordIndex(const std::string& name);

class QvrBuilder {
public:
    explicit QvrBuilder(QvrSpec spec);
    static QvrBuilder fromDescription(const std::string& text) { return QvrBuilder(parseQvrDescription(text)); }

    const QvrSpec& spec() const { return spec_; }
    // The whole file.  Throws std::runtime_error for a specification that
    // cannot be laid out as asked.
    const std::vector<std::uint8_t>& bytes();
    // The embedded JPEG as written.
    const std::vector<std::uint8_t>& jpeg();
    // Plane set 1 or 2: width x height sample values, row after row.
    std::vector<std::uint16_t> samples(int planeSet) const;
    // Header word i (byte 64 + 4i) as written before broken variants apply.
    std::uint32_t headerWord(unsigned index);

    void writeFile(const std::string& path);

private:
    void build();

    QvrSpec spec_;
    bool built_ = false;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> jpeg_;
    std::uint32_t words_[21] = {};
};

// Writes `bytes` to `path`; throws std::runtime_error on failure.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testkit
