/*
 * Builds a synthetic raw file in memory: a fixed header of text fields and big-endian 32-bit
 * words, then an embedded Exif JPEG, then one or two record sections, then one or two sample-data
 * sections placed byte by byte by a block layout. QvrBuilder builds once, on the first call to
 * bytes(), jpeg() or headerWord(), and caches the file, the JPEG and the computed words in bytes_,
 * jpeg_ and words_. The words hold the offset and length of each part as the body grows. After
 * assembly, header-word overrides, pokes and truncation are applied in that order, so a spec can
 * describe a damaged file on purpose.
 */
#include "QvrBuilder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testkit {

namespace {

// Header words in file order from byte 64; index i lives at 64 + 4 * i, which is where header-word
// overrides are written.
const char* const kWordNames[21] = {
    "word64",         "word68",          "word72",       "word76",       "word80",         "jpeg_offset",
    "jpeg_length",    "records1_offset", "records1_length", "data1_offset", "data1_length", "encoding1",
    "block1",         "stride1",         "records2_offset", "records2_length", "data2_offset", "data2_length",
    "encoding2",      "block2",          "stride2",
};

void putBe16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    putBe16(out, v >> 16);
    putBe16(out, v & 0xFFFF);
}

// Overwrites four existing bytes in place, big-endian; the caller keeps at + 3 inside the vector.
void setBe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Always writes exactly width bytes: longer text is cut, shorter text is NUL padded, so "02" with
// width 4 gives '0', '2', 0, 0.
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// The short (11-word) header is chosen only when the version has at least four characters and
// characters 2 and 3 are "00": "0200" is short, "0210" and "02" are long.
bool longHeader(const std::string& version) { return version.size() < 4 || version.substr(2, 2) != "00"; }

ExifField numbers(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    ExifField f;
    f.tag = tag;
    f.type = type;
    f.values = std::move(values);
    return f;
}

ExifField ascii(std::uint16_t tag, const std::string& text) {
    ExifField f;
    f.tag = tag;
    f.type = kExifAscii;
    f.text = text;
    return f;
}

ExifField undefinedBytes(std::uint16_t tag, const std::string& bytes) {
    ExifField f;
    f.tag = tag;
    f.type = kExifUndefined;
    for (char c : bytes) f.values.push_back(static_cast<std::uint8_t>(c));
    return f;
}

// Adds the fields whose tags the list does not hold yet.
void addMissing(std::vector<ExifField>& into, const std::vector<ExifField>& fields) {
    // Because into grows inside the loop, a tag repeated within fields is added once, the first
    // copy winning; entries already present are never changed.
    for (const ExifField& f : fields) {
        bool present = false;
        for (const ExifField& g : into) present = present || g.tag == f.tag;
        if (!present) into.push_back(f);
    }
}

// Works on a copy of the JPEG spec, so the camera defaults never alter spec_; they are added
// before the present check and before fileBytes, which is returned untouched with no Exif applied.
std::vector<std::uint8_t> makeJpeg(const QvrSpec& spec) {
    QvrJpegSpec j = spec.jpeg;
    if (j.cameraExif) addCameraExif(j);
    if (!j.present) return {};
    if (!j.fileBytes.empty()) return j.fileBytes;
    std::vector<std::uint8_t> tiff;
    if (j.exif) {
        std::vector<ExifField> ifd0, exif;
        ExifField make;
        make.tag = 0x010F;
        make.type = kExifAscii;
        make.text = "QUORIVAN";
        ifd0.push_back(make);
        ExifField model = make;
        model.tag = 0x0110;
        model.text = spec.model;
        ifd0.push_back(model);
        // Each of the three fields can be dropped by name through omit; the ISO and flash fields
        // keep ExifField's default SHORT type.
        if (!j.omit.count("exposure")) {
            ExifField f;
            f.tag = 33434;
            f.type = kExifRational;
            f.values = {j.exposure[0], j.exposure[1]};
            exif.push_back(f);
        }
        if (!j.omit.count("iso")) {
            ExifField f;
            f.tag = 34855;
            f.values = {j.iso};
            exif.push_back(f);
        }
        if (!j.omit.count("flash")) {
            ExifField f;
            f.tag = 37385;
            f.values = {j.flash};
            exif.push_back(f);
        }
        // Unlike addMissing, an extra field removes every entry with its tag and is appended, so
        // given fields win over the defaults built above.
        auto merge = [](std::vector<ExifField>& into, const std::vector<ExifField>& extra) {
            for (const ExifField& f : extra) {
                into.erase(std::remove_if(into.begin(), into.end(), [&](const ExifField& g) { return g.tag == f.tag; }),
                           into.end());
                into.push_back(f);
            }
        };
        // The maker note is added before the merge, so a j.exifIfd entry with the same tag
        // replaces it.
        if (!j.makerNote.empty()) {
            ExifField note;
            note.tag = 37500;
            note.type = kExifUndefined;
            for (std::uint8_t b : buildMakerNote(j.makerNote, j.makerNoteSignature)) note.values.push_back(b);
            exif.push_back(note);
        }
        merge(ifd0, j.ifd0);
        merge(exif, j.exifIfd);
        ExifBlockSpec t;
        t.ifd0 = ifd0;
        t.exifIfd = exif;
        t.gps = j.gps;
        t.interop = j.interop;
        t.ifd1 = j.ifd1;
        t.bigEndian = j.exifBigEndian;
        t.thumbnail = j.thumbnail;
        // Only a JPEG thumbnail needs ready bytes; the strip kinds are described to buildExifTiff
        // by the size, strip count and unit fields copied below.
        if (j.thumbnail == ExifThumbnail::Jpeg) t.jpegThumbnail = thumbnailBytes(j);
        t.stripWidth = j.thumbnailWidth;
        t.stripHeight = j.thumbnailHeight;
        t.strips = j.thumbnailStrips;
        t.yccH = j.thumbnailYccH;
        t.yccV = j.thumbnailYccV;
        t.positioning = j.thumbnailPositioning;
        tiff = buildExifTiff(t);
    }
    // When exif is off, tiff stays empty and the encoder writes no APP1 segment.
    JpegImageSpec image = j.image;
    image.jfif = j.jfif;
    image.commentBytes = j.commentBytes;
    return encodeBaselineJpeg(image, tiff);
}

// With autoTags the records are: size (height then width, 16-bit big-endian), the 32-bit pattern,
// and for plane set 2 only an extra record holding 1.
std::vector<CfaRecord> recordsOf(const QvrPlaneSetSpec& set, int number) {
    std::vector<CfaRecord> records;
    if (set.autoTags) {
        CfaRecord size{0x100, {}};
        putBe16(size.data, set.height);
        putBe16(size.data, set.width);
        records.push_back(size);
        CfaRecord pattern{0x130, {}};
        putBe32(pattern.data, set.pattern);
        records.push_back(pattern);
        if (number == 2) {
            CfaRecord second{0x1010, {}};
            putBe32(second.data, 1);
            records.push_back(second);
        }
    }
    // A record given for an automatic tag takes its place; every other one
    // (repeated tags too) follows in the order given.
    const std::size_t automatic = records.size();
    // Example: automatic tags plus given tags 0x130, 0x500, 0x500 give 0x100, the given 0x130 in
    // the pattern's slot, then 0x500 twice.
    for (const CfaRecord& r : set.tags) {
        // Recomputed on each pass because push_back may reallocate records and invalidate an
        // earlier iterator.
        auto end = records.begin() + static_cast<std::ptrdiff_t>(automatic);
        auto same = std::find_if(records.begin(), end, [&](const CfaRecord& x) { return x.tag == r.tag; });
        if (same != end)
            *same = r;
        else
            records.push_back(r);
    }
    return records;
}

std::vector<std::uint8_t> recordSection(const QvrPlaneSetSpec& set, int number) {
    const std::vector<CfaRecord> records = recordsOf(set, number);
    std::vector<std::uint8_t> out;
    // A given recordCount is written as is, so the count can disagree with the records that
    // follow; each record is a 16-bit tag, a 16-bit length and its data.
    putBe32(out, set.recordCount ? *set.recordCount : static_cast<std::uint32_t>(records.size()));
    for (const CfaRecord& r : records) {
        // The length field is 16 bits wide, so a longer record cannot be described.
        if (r.data.size() > 0xFFFF) throw std::runtime_error("CFA header record larger than 65535 bytes");
        putBe16(out, r.tag);
        putBe16(out, static_cast<unsigned>(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

// One value per pixel, row by row; the modulus is sampleMax + 1 computed in 64 bits. Ramp example
// for plane set 1, sampleMax 4095, x 2, y 1: 74 + 101 + 13 = 188.
std::vector<std::uint16_t> sampleValues(const QvrPlaneSetSpec& set, int number) {
    std::vector<std::uint16_t> v(static_cast<std::size_t>(set.width) * set.height);
    // The xorshift state must not be zero or every value would be zero, so a zero fillValue falls
    // back to a fixed seed.
    std::uint32_t state = set.fillValue ? set.fillValue : 0x9E3779B9u;
    const std::uint64_t modulus = static_cast<std::uint64_t>(set.sampleMax) + 1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A zero width leaves v empty, so this division never runs with a zero divisor.
        const std::uint64_t x = i % set.width, y = i / set.width;
        switch (set.fill) {
        case SampleFill::Ramp: v[i] = static_cast<std::uint16_t>((x * 37 + y * 101 + number * 13) % modulus); break;
        // Constant ignores sampleMax and keeps only fillValue's low 16 bits.
        case SampleFill::Constant: v[i] = static_cast<std::uint16_t>(set.fillValue); break;
        case SampleFill::Random:
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v[i] = static_cast<std::uint16_t>(state % modulus);
            break;
        case SampleFill::Values:
            if (set.values.empty()) throw std::runtime_error("samples = values needs at least one value");
            v[i] = set.values[i % set.values.size()];
            break;
        }
    }
    return v;
}

// The data section's bytes as they follow each other, before any block layout.
std::vector<std::uint8_t> sectionData(const QvrPlaneSetSpec& set, int number) {
    // Two bytes per sample in the requested byte order, before any compression.
    std::vector<std::uint8_t> raw;
    for (std::uint16_t s : sampleValues(set, number)) {
        if (set.samplesBigEndian) {
            raw.push_back(static_cast<std::uint8_t>(s >> 8));
            raw.push_back(static_cast<std::uint8_t>(s));
        } else {
            raw.push_back(static_cast<std::uint8_t>(s));
            raw.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    std::vector<std::uint8_t> data;
    if (!set.compressed) {
        data = raw;
    } else {
        // bzip2's output bound (input plus 1% plus 600 bytes); packedSize goes in as the buffer
        // size and comes back as the stream length.
        unsigned int packedSize = static_cast<unsigned>(raw.size() + raw.size() / 100 + 600);
        std::vector<std::uint8_t> packed(packedSize);
        // Block size 9 (900 k), no verbosity, default work factor.
        const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packedSize,
                                                reinterpret_cast<char*>(raw.data()),
                                                static_cast<unsigned>(raw.size()), 9, 0, 0);
        if (rc != BZ_OK) throw std::runtime_error("bzip2 compression failed");
        packed.resize(packedSize);
        if (set.bzip2Damage == "corrupt") {
            // Past the stream header, inside the first block: the block CRC no longer matches.
            for (std::size_t i = 14; i < packed.size() && i < 30; ++i) packed[i] ^= 0x5A;
        } else if (set.bzip2Damage == "short") {
            // Halving leaves the stream without its end, so a decoder runs out of input.
            packed.resize(packed.size() / 2);
        } else if (!set.bzip2Damage.empty()) {
            throw std::runtime_error("bzip2 damage must be corrupt or short");
        }
        // The 4-byte prefix defaults to the uncompressed byte count, for example 6144 for 64 x 48
        // samples, and precedes the stream.
        const std::uint32_t prefix = set.prefix ? *set.prefix : static_cast<std::uint32_t>(raw.size());
        if (set.prefixLittleEndian) {
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(prefix >> (8 * i)));
        } else {
            putBe32(data, prefix);
        }
        data.insert(data.end(), packed.begin(), packed.end());
    }
    // sectionBytes can only shorten; for compressed data the prefix counts within the kept length.
    if (set.sectionBytes) {
        if (*set.sectionBytes > data.size()) throw std::runtime_error("section_bytes is longer than the section");
        data.resize(*set.sectionBytes);
    }
    return data;
}

// File position (relative to the section start) of each section byte.
std::vector<std::uint64_t> placeSection(const QvrPlaneSetSpec& set, std::size_t length) {
    // A zero block means one block of the whole section.
    std::vector<std::uint64_t> at(length);
    const std::uint64_t block = set.block ? set.block : length;
    switch (set.layout) {
    case SectionLayout::Contiguous:
        for (std::size_t i = 0; i < length; ++i) at[i] = i;
        break;
    case SectionLayout::Strided:
    case SectionLayout::Paired:
        if (set.block == 0 || set.stride < set.block) throw std::runtime_error("strided layout needs stride >= block > 0");
        // Example with block 4 and stride 10: bytes 0-3 go to 0-3, bytes 4-7 to 10-13; stride
        // equal to block is the same as contiguous.
        for (std::size_t i = 0; i < length; ++i) at[i] = set.stride * (i / block) + i % block;
        break;
    case SectionLayout::Interleaved: {
        // Blocks are dealt in turn to `groups` strips that lie stride apart;
        // within a strip they follow each other.
        if (set.block == 0 || set.stride < set.block) throw std::runtime_error("interleaved layout needs stride >= block > 0");
        // Strips is rounded down. Example with length 16, block 4, stride 8: two strips, blocks
        // 0-3 go to 0, 8, 4 and 12; positions that collide are rejected later in build.
        const std::uint64_t strips = length / set.stride;
        if (strips == 0) throw std::runtime_error("interleaved layout needs a section of at least one stride");
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t k = i / block;
            at[i] = set.stride * (k % strips) + block * (k / strips) + i % block;
        }
        break;
    }
    }
    return at;
}

}  // namespace

// Fills IFD0 and Exif defaults only for tags not already given, while the maker note, Interop and
// GPS defaults are used only when the whole list is empty. The image size entries take j.image's
// width and height at call time, and a JPEG thumbnail with its IFD1 fields is chosen only when
// neither a thumbnail nor IFD1 fields were asked for.
void addCameraExif(QvrJpegSpec& j) {
    addMissing(j.ifd0, {
        numbers(0x0112, kExifShort, {1}),
        numbers(0x011A, kExifRational, {72, 1}),
        numbers(0x011B, kExifRational, {72, 1}),
        numbers(0x0128, kExifShort, {2}),
        ascii(0x0131, "QV-7125 Ver1.00"),
        ascii(0x0132, "2004:05:06 07:08:09"),
        numbers(0x0213, kExifShort, {2}),
    });
    addMissing(j.exifIfd, {
        numbers(33437, kExifRational, {56, 10}),
        numbers(34850, kExifShort, {2}),
        undefinedBytes(36864, "0220"),
        ascii(36867, "2004:05:06 07:08:09"),
        ascii(36868, "2004:05:06 07:08:09"),
        undefinedBytes(37121, std::string("\1\2\3\0", 4)),
        numbers(37122, kExifRational, {2, 1}),
        numbers(37384, kExifShort, {0}),
        numbers(37386, kExifRational, {72, 10}),
        undefinedBytes(40960, "0100"),
        numbers(40961, kExifShort, {1}),
        numbers(40962, kExifShort, {j.image.width}),
        numbers(40963, kExifShort, {j.image.height}),
        numbers(41985, kExifShort, {0}),
        numbers(41986, kExifShort, {0}),
        numbers(41987, kExifShort, {0}),
        numbers(41990, kExifShort, {0}),
        numbers(41991, kExifShort, {0}),
        numbers(41992, kExifShort, {0}),
        numbers(41993, kExifShort, {0}),
        numbers(41994, kExifShort, {0}),
    });
    if (j.makerNote.empty()) {
        j.makerNote = {
            undefinedBytes(0x0000, "0120"),
            ascii(0x1000, "FINE   "),
            numbers(0x1001, kExifShort, {0}),
            numbers(0x1002, kExifShort, {0}),
            numbers(0x1003, kExifShort, {0}),
            numbers(0x1004, kExifShort, {0}),
            numbers(0x1005, kExifShort, {0}),
            ascii(0x1020, "QV-7125"),
            numbers(0x1030, kExifRational, {1, 3, 2, 3}),
            numbers(0x1210, kExifShort, {0}),
            numbers(0x1400, kExifShort, {1}),
        };
    }
    if (j.interop.empty()) j.interop = {ascii(0x0001, "R98"), undefinedBytes(0x0002, "0100")};
    if (j.gps.empty()) {
        j.gps = {numbers(0x0000, kExifByte, {2, 2, 0, 0}), ascii(0x0001, "N"),
                 numbers(0x0002, kExifRational, {35, 1, 40, 1, 0, 1})};
    }
    if (j.thumbnail == ExifThumbnail::None && j.ifd1.empty()) {
        j.thumbnail = ExifThumbnail::Jpeg;
        j.ifd1 = {numbers(0x011A, kExifRational, {72, 1}), numbers(0x011B, kExifRational, {72, 1}),
                  numbers(0x0128, kExifShort, {2})};
    }
}

// Jpeg encodes a default JpegImageSpec at the thumbnail size with no Exif; Strips gives the RGB
// bytes and YccStrips the YCbCr units, both from an ExifBlockSpec carrying only the thumbnail
// fields; None gives nothing.
std::vector<std::uint8_t> thumbnailBytes(const QvrJpegSpec& j) {
    if (j.thumbnail == ExifThumbnail::Jpeg) {
        JpegImageSpec t;
        t.width = j.thumbnailWidth;
        t.height = j.thumbnailHeight;
        t.commentBytes = j.thumbnailCommentBytes;
        return encodeBaselineJpeg(t, {});
    }
    if (j.thumbnail == ExifThumbnail::Strips || j.thumbnail == ExifThumbnail::YccStrips) {
        ExifBlockSpec t;
        t.stripWidth = j.thumbnailWidth;
        t.stripHeight = j.thumbnailHeight;
        if (j.thumbnail == ExifThumbnail::Strips) return stripThumbnailPixels(t);
        t.yccH = j.thumbnailYccH;
        t.yccV = j.thumbnailYccV;
        t.positioning = j.thumbnailPositioning;
        return yccThumbnailUnits(t);
    }
    return {};
}

// Linear search over the names; -1 for an unknown name, which build turns into an error.
int qvrHeaderWordIndex(const std::string& name) {
    for (int i = 0; i < 21; ++i)
        if (name == kWordNames[i]) return i;
    return -1;
}

QvrBuilder::QvrBuilder(QvrSpec spec) : spec_(std::move(spec)) {}

// If build throws, built_ stays false and the next accessor tries again.
const std::vector<std::uint8_t>& QvrBuilder::bytes() {
    build();
    return bytes_;
}

const std::vector<std::uint8_t>& QvrBuilder::jpeg() {
    build();
    return jpeg_;
}

std::uint32_t QvrBuilder::headerWord(unsigned index) {
    build();
    // An out-of-range index gives 0; all 21 words are computed even when the short header writes
    // only 11, and header-word overrides are not reflected here.
    return index < 21 ? words_[index] : 0;
}

// Does not build: it recomputes from the spec using a 1-based plane set number, giving values
// before byte order, compression and sectionBytes, and an empty vector for an unknown set.
std::vector<std::uint16_t> QvrBuilder::samples(int planeSet) const {
    if (planeSet < 1 || planeSet > static_cast<int>(spec_.planeSets.size())) return {};
    return sampleValues(spec_.planeSets[planeSet - 1], planeSet);
}

void QvrBuilder::writeFile(const std::string& path) { writeBytes(path, bytes()); }

void QvrBuilder::build() {
    if (built_) return;
    const QvrSpec& s = spec_;
    // Validation comes first, so no part of a rejected spec is built.
    if (s.planeSets.empty() || s.planeSets.size() > 2) throw std::runtime_error("a raw file has one or two plane sets");
    const bool full = longHeader(s.version);
    if (!full) {
        if (s.planeSets.size() != 1) throw std::runtime_error("a version 02.00 file has one plane set");
        const QvrPlaneSetSpec& p = s.planeSets[0];
        if (p.compressed || p.layout != SectionLayout::Contiguous)
            throw std::runtime_error("a version 02.00 file holds its samples plain and contiguous");
    }
    // 60 bytes of text and two 16-bit words reach offset 64, then 21 or 11 words of 4 bytes: 148
    // or 108.
    const std::size_t headerSize = full ? 148 : 108;

    jpeg_ = makeJpeg(s);
    std::vector<std::uint8_t> body;  // everything after the header
    // File offset of the next body byte, since the header precedes the body.
    auto here = [&] { return static_cast<std::uint32_t>(headerSize + body.size()); };

    // Words are zeroed so those of an absent second plane set read 0.
    std::fill(std::begin(words_), std::end(words_), 0u);
    for (int i = 0; i < 5; ++i) words_[i] = s.words64[i];
    words_[5] = here();
    words_[6] = static_cast<std::uint32_t>(jpeg_.size());
    body.insert(body.end(), jpeg_.begin(), jpeg_.end());

    // Every record section is written before any data section, so sample data starts only after
    // them.
    const int sets = static_cast<int>(s.planeSets.size());
    for (int n = 1; n <= sets; ++n) {
        const std::vector<std::uint8_t> records = recordSection(s.planeSets[n - 1], n);
        words_[n == 1 ? 7 : 14] = here();
        words_[n == 1 ? 8 : 15] = static_cast<std::uint32_t>(records.size());
        body.insert(body.end(), records.begin(), records.end());
    }
    // One occupancy map covers both plane sets, so the second set overlapping the first is
    // rejected as well.
    std::vector<bool> used;  // body bytes taken by section data
    std::size_t set1Start = 0;
    for (int n = 1; n <= sets; ++n) {
        const QvrPlaneSetSpec& p = s.planeSets[n - 1];
        const std::vector<std::uint8_t> data = sectionData(p, n);
        const std::vector<std::uint64_t> at = placeSection(p, data.size());
        std::uint64_t footprint = 0;
        // Footprint is the highest position plus one; bytes the layout skips keep gapFill.
        for (std::uint64_t a : at) footprint = std::max(footprint, a + 1);
        std::size_t start = body.size();
        if (p.layout == SectionLayout::Paired) {
            const QvrPlaneSetSpec& first = s.planeSets[0];
            if (n != 2 || first.layout != SectionLayout::Strided || first.stride != p.stride ||
                static_cast<std::uint64_t>(first.block) + p.block > p.stride)
                throw std::runtime_error("a paired plane set 2 needs a strided plane set 1 of the same stride, "
                                         "with both blocks fitting in it");
            // Set 2 starts right after set 1's first block so its blocks fill set 1's gaps.
            // Example: set 1 block 4 and stride 10, set 2 block 6: set 2 bytes land at +4 to +9,
            // then +14 to +19.
            start = set1Start + first.block;
        }
        if (n == 1) set1Start = start;
        // Only grows; a paired set may lie inside set 1's footprint and add nothing.
        if (body.size() < start + footprint) body.resize(start + footprint, p.gapFill);
        used.resize(body.size(), false);
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (used[start + at[i]]) throw std::runtime_error("section layout puts two bytes at one place");
            used[start + at[i]] = true;
            body[start + at[i]] = data[i];
        }
        // Five words per set: file offset, length, 1 when compressed, block, stride (9-13 for set
        // 1, 16-20 for set 2).
        const int base = n == 1 ? 9 : 16;
        words_[base] = static_cast<std::uint32_t>(headerSize + start);
        words_[base + 1] = static_cast<std::uint32_t>(data.size());
        words_[base + 2] = p.compressed ? 1 : 0;
        // With blockWordIsLength, a compressed set with no block records the section length as its
        // block word.
        words_[base + 3] = p.compressed && p.block == 0 && p.blockWordIsLength
                               ? static_cast<std::uint32_t>(data.size())
                               : p.block;
        words_[base + 4] = p.stride;
    }
    // Trailing zeros change the room left after the sections, which the layout check below
    // measures.
    body.resize(body.size() + s.trailing, 0);

    std::vector<std::uint8_t> out;
    putText(out, s.magic, 8);
    putText(out, s.format, 8);
    putText(out, s.version, 4);
    putText(out, s.camera, 8);
    putText(out, s.model, 32);
    putBe16(out, s.word60);
    putBe16(out, s.word62);
    // The short header stops after data1_length, so encoding, block and stride words are not
    // written.
    for (int i = 0; i < (full ? 21 : 11); ++i) putBe32(out, words_[i]);
    out.insert(out.end(), body.begin(), body.end());

    // A reader decides between the two block layouts by the room the file
    // leaves after the section; make sure it will see the one asked for.
    for (int n = 1; n <= sets; ++n) {
        const QvrPlaneSetSpec& p = s.planeSets[n - 1];
        if (p.layout == SectionLayout::Contiguous) continue;
        const int base = n == 1 ? 9 : 16;
        const std::uint64_t offset = words_[base], length = words_[base + 1];
        const std::uint64_t block = p.block ? p.block : length;
        // Strides that fit from the section's offset to the end of file, plus one, are compared
        // with the section's blocks. Example: offset 148, file size 200, stride 8 gives 52 / 8 + 1
        // = 7, and 16 bytes in blocks of 4 give 4 blocks, so 7 < 4 is false and the strided layout
        // is taken.
        const bool groups = (out.size() - offset) / p.stride + 1 < length / block;
        if (groups != (p.layout == SectionLayout::Interleaved))
            throw std::runtime_error("plane set " + std::to_string(n) + ": a reader would not take the " +
                                     (groups ? "strided" : "interleaved") + " layout from this file; change the " +
                                     "block, stride or what follows the section");
    }

    // Overrides come after the layout check and are written only into the file, so headerWord
    // still returns the computed values.
    for (const auto& [name, value] : s.headerWords) {
        const int i = qvrHeaderWordIndex(name);
        if (i < 0) throw std::runtime_error("unknown header word " + name);
        setBe32(out, 64 + 4 * i, value);
    }
    // Pokes come after the overrides and may overwrite them; each must fit inside the file as
    // built so far.
    for (const auto& [offset, poke] : s.pokes) {
        if (offset + poke.size() > out.size()) throw std::runtime_error("poke past the end of the file");
        std::copy(poke.begin(), poke.end(), out.begin() + offset);
    }
    // Truncation is applied last, so it can also cut away poked bytes.
    if (s.truncate) {
        if (*s.truncate > out.size()) throw std::runtime_error("truncate is longer than the file");
        out.resize(*s.truncate);
    }
    bytes_ = std::move(out);
    built_ = true;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode, so the bytes are written unchanged on every platform.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, because buffered bytes can fail to reach the file only when it is
    // closed; a partly written file may remain after an error.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace testkit
