/*
 * Copies Exif tags from an ExifJpegFile's directories into the five tag lists by fixed presets,
 * opens and builds the maker-note block, and reads or sets resolution, UserComment and the quality
 * text. Each preset calls copyTags once per list with its own tag array and a strict or lenient
 * flag. copyTags picks the lookup table and source directory by which member list it is handed, so
 * it works only on this object's own lists. The maker-note list is read through a MakerNoteReader,
 * which turns the signature-prefixed block into a little-endian TIFF stream. buildMakerNote writes
 * that same layout back, so the two must change together. Failures are thrown as ints.
 */
#include "ExifEx.h"

#include <cstring>
#include <new>
#include <string>

#include "Ref.h"
#include "codec/ExifJpegFile.h"
#include "codec/TagTables.h"

namespace codec {

namespace {

constexpr std::uint16_t kAny = TagDef::kVariable;
constexpr std::uint16_t kMakerNoteTag = 0x927C;
constexpr std::uint16_t kShutterSpeed = 0x9201;
constexpr std::uint16_t kSubjectArea = 0x9214;
// These are the first eight bytes of every maker-note block read or written here: parse rejects
// any other block, and buildMakerNote writes them over the TIFF header.
constexpr char kSignature[8] = {'Q', 'U', 'O', 'R', 'I', 'V', 'A', 'N'};

// Little-endian whatever the host is, matching how the block stores its IFD offset.
std::uint32_t readLe32(const std::uint8_t* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// Takes the four bytes in host order, as the entry data holds a rational's numerator and
// denominator.
static std::uint32_t readHost32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Rows for the maker-note directory. The end row has count 0, and importMakerNote's loop stops
// there.
const TagDef kMakerNoteTags[] = {
    {0x0000, kUndefined, 4, nullptr},          {0x0010, kAscii | kAny, 1, nullptr},
    {0x1000, kAscii | kAny, 1, nullptr},       {0x1001, kShort, 1, nullptr},
    {0x1002, kShort, 1, nullptr},              {0x1003, kShort, 1, nullptr},
    {0x1004, kShort, 1, nullptr},              {0x1010, kShort, 1, nullptr},
    {0x1011, kSRational, 1, nullptr},          {0x1020, kShort, 1, nullptr},
    {0x1021, kShort, 1, nullptr},              {0x1030, kShort, 1, nullptr},
    {0x1031, kShort, 1, nullptr},              {0x1032, kShort, 1, nullptr},
    {0x1100, kShort, 1, nullptr},              {0x1200, kShort | kAny, 1, nullptr},
    {0x1300, kShort, 1, nullptr},              {0x1301, kShort, 1, nullptr},
    {0x1302, kShort, 1, nullptr},              {0x8000, kAscii | kAny, 1, nullptr},
    {0x8001, kAscii | kAny, 1, nullptr},       {0x8002, kLong, 1, nullptr},
    {0x8003, kShort, 1, nullptr},              {0x8004, kUndefined | kAny, 1, nullptr},
    {0x8005, kUndefined | kAny, 1, nullptr},   {0x0020, kAscii | kAny, 1, nullptr},
    {0x1022, kShort, 1, nullptr},              {0x1023, kShort, 2, nullptr},
    {0x1101, kShort, 1, nullptr},              {0x8020, kShort, 1, nullptr},
    {0x8021, kShort, 1, nullptr},              {0, 0, 0, nullptr},
};

// ---- maker notes

MakerNoteReader* MakerNoteReader::parse(const std::uint8_t* block, std::uint32_t size) {
    // A block needs 8 signature bytes plus a 4-byte IFD offset, so anything under 12 bytes is not
    // one.
    if (size < 12 || std::memcmp(block, kSignature, 8) != 0) return nullptr;
    auto* reader = new (std::nothrow) MakerNoteReader;
    // A failed allocation is thrown as 0, like every other maker-note failure.
    if (!reader) throw 0;
    // `hold` owns the reader while it is parsed, so any throw below releases it.
    framework::Ref<MakerNoteReader> hold(reader);
    std::uint32_t offset = readLe32(block + 8);
    if (reader->stream_.reserve(size) != kOk || reader->stream_.load(size, block) != kOk) throw 0;
    // Replacing the signature with "II", 42, 0 and keeping the four offset bytes turns the first 8
    // bytes into a little-endian TIFF header whose first-IFD offset is the block's own. Offsets
    // inside the block therefore count from its start.
    std::uint8_t head[8] = {'I', 'I', 42, 0, block[8], block[9], block[10], block[11]};
    if (reader->stream_.seek(0) != kOk || reader->stream_.write(8, head) != kOk) throw 0;
    // The header must be read from position 0 before the IFD at `offset` can be read.
    if (reader->stream_.seek(0) != kOk || reader->header_.read() != kOk || reader->ifd_.read(offset) != kOk) throw 0;
    // `hold` drops its reference on return, and this extra one belongs to the caller, who must
    // release it, as copyTags and importMakerNote do.
    addRef(reader);  // the caller's reference
    return reader;
}

MakerNoteReader* MakerNoteReader::fromDirectory(const TiffIfd* ifd) {
    // Only an UNDEFINED MakerNote is considered. A null directory, a missing entry or another type
    // gives null without throwing.
    if (!ifd || !ifd->find(kMakerNoteTag) || ifd->typeOf(kMakerNoteTag) != kUndefined) return nullptr;
    std::uint32_t size = ifd->byteSizeOf(kMakerNoteTag);
    if (size == 0) return nullptr;
    auto* block = new (std::nothrow) std::uint8_t[size];
    if (!block) throw 0;
    MakerNoteReader* reader = nullptr;
    // The temporary block is freed whether parse returns or throws, and the exception is rethrown.
    try {
        if (ifd->getValue(kMakerNoteTag, block) != kOk) throw 0;
        reader = parse(block, size);
    } catch (...) {
        delete[] block;
        throw;
    }
    delete[] block;
    return reader;
}

MakerNoteReader* MakerNoteReader::fromList(const ExifTagList& list) {
    const ExifEntry* e = list.find(kMakerNoteTag);
    // The count serves as the byte size because UNDEFINED items are one byte each.
    if (!e || e->type != kUndefined || !e->data) return nullptr;
    return parse(e->data, e->count);
}

// ---- copying

void ExifEx::copyTags(ExifTagList& list, const std::uint16_t* tags, int n, ExifJpegFile& file, bool strict) {
    const TagDef* table = nullptr;
    const TiffIfd* ifd = nullptr;
    framework::Ref<MakerNoteReader> note;
    // The list is matched by address, so it must be one of this object's members. Any other list
    // leaves ifd null and the method returns without copying.
    if (&list == &ifd0) {
        table = kIfd0Tags;
        ifd = file.ifd0();
    } else if (&list == &exif) {
        table = kExifTags;
        ifd = file.exifIfd();
    } else if (&list == &interop) {
        table = kInteropTags;
        ifd = file.interopIfd();
    } else if (&list == &gps) {
        table = kGpsTags;
        ifd = file.gpsIfd();
    } else if (&list == &makerNote) {
        // Without an Exif directory there is no maker note to read.
        if (!file.exifIfd()) return;
        // A MakerNote already copied into the exif list is preferred over the file's Exif
        // directory.
        MakerNoteReader* reader =
            exif.find(kMakerNoteTag) ? MakerNoteReader::fromList(exif) : MakerNoteReader::fromDirectory(file.exifIfd());
        if (!reader) return;
        note = framework::Ref<MakerNoteReader>(reader);
        // `note` took its own reference, so the one returned by fromList or fromDirectory is
        // dropped. The reader, and the directory pointer taken from it, live as long as `note`.
        framework::releaseObject(reader);  // the Ref holds it now
        table = kMakerNoteTags;
        ifd = note->directory();
    }
    if (!ifd) return;
    for (int i = 0; i < n; ++i) {
        std::uint16_t tag = tags[i];
        try {
            // ShutterSpeedValue goes through importShutterSpeed only for the exif list. For other
            // lists the tag falls through to the table lookup.
            if (tag == kShutterSpeed && &list == &exif) {
                list.importShutterSpeed(ifd);
            } else if (tag == kSubjectArea) {
                // SubjectArea is tried with 2, 3 and 4 SHORTs, each failure swallowed even when
                // strict, so the count the file holds is taken and the other counts never throw.
                for (std::uint32_t count = 2; count <= 4; ++count) {
                    try {
                        list.importTag(TagDef{tag, kShort, count, nullptr}, ifd);
                    } catch (int) {
                    }
                }
            } else if (tag == 0xA40B || tag == 27 || tag == 28) {
                // DeviceSettingDescription, GPSProcessingMethod and GPSAreaInformation are taken
                // as UNDEFINED of any count. Their failures are swallowed even in strict mode.
                try {
                    list.importTag(TagDef{tag, kUndefined | kAny, 1, nullptr}, ifd);
                } catch (int) {
                }
            } else if (const TagDef* row = TagDef::find(table, tag)) {
                list.importTag(*row, ifd);
            }
        } catch (int) {
            // In strict mode the first failure stops the loop and is rethrown, so later tags are
            // not copied.
            if (strict) throw;
        }
    }
}

namespace {

// The element count of a fixed array, so the tag arrays can grow without a hand-kept n.
template <std::size_t N>
int countOf(const std::uint16_t (&)[N]) {
    return static_cast<int>(N);
}

// Inclusive at both ends: range(p, 0, 0x1A) writes 27 values. `last` must stay below 0xFFFF for
// the 16-bit loop to end.
void range(std::uint16_t* out, std::uint16_t first, std::uint16_t last) {
    for (std::uint16_t t = first; t <= last; ++t) *out++ = t;
}

}  // namespace

void ExifEx::importSummary(ExifJpegFile& file) {
    static const std::uint16_t ifd0Tags[] = {0x106, 0x10F, 0x110, 0x11A, 0x11B, 0x128};
    static const std::uint16_t exifTags[] = {0x829A, 0x9201, 0x829D, 0x9202, 0x9003, 0x9102};
    static const std::uint16_t noteTags[] = {0x1000};
    // Every list in this preset is strict. Maker-note tag 0x1000 is the quality text that
    // setQuality writes.
    copyTags(ifd0, ifd0Tags, countOf(ifd0Tags), file, true);
    copyTags(exif, exifTags, countOf(exifTags), file, true);
    copyTags(makerNote, noteTags, countOf(noteTags), file, true);
}

void ExifEx::importFull(ExifJpegFile& file) {
    static const std::uint16_t ifd0Tags[] = {0x106, 0x10E, 0x10F, 0x110, 0x112, 0x11A,
                                             0x11B, 0x128, 0x131, 0x132, 0x13B, 0x8298};
    static const std::uint16_t exifTags[] = {
        0x829A, 0x829D, 0x8822, 0x8824, 0x8827, 0x8828, 0x9003, 0x9004, 0x9102, 0x9201, 0x9202, 0x9203,
        0x9204, 0x9205, 0x9206, 0x9207, 0x9208, 0x9209, 0x920A, 0x927C, 0x9286, 0x9290, 0x9291, 0x9292,
        0xA004, 0xA20B, 0xA20C, 0xA20E, 0xA20F, 0xA210, 0xA214, 0xA215, 0xA217, 0xA300, 0xA301, 0xA302};
    // 14 = 0x9214, plus the 12 tags 0xA401 to 0xA40C, plus 0xA420.
    std::uint16_t exifLenient[14] = {0x9214};
    range(exifLenient + 1, 0xA401, 0xA40C);
    exifLenient[13] = 0xA420;
    static const std::uint16_t interopTags[] = {1};
    // 0x1B = 27 slots for tags 0 to 0x1A inclusive.
    std::uint16_t gpsTags[0x1B];
    range(gpsTags, 0, 0x1A);
    static const std::uint16_t gpsLenient[] = {0x1B, 0x1C, 0x1D, 0x1E};
    copyTags(ifd0, ifd0Tags, countOf(ifd0Tags), file, true);
    copyTags(exif, exifTags, countOf(exifTags), file, true);
    // The lenient lists ignore failures, so a malformed tag among them does not end the import.
    copyTags(exif, exifLenient, countOf(exifLenient), file, false);
    copyTags(interop, interopTags, 1, file, true);
    copyTags(gps, gpsTags, countOf(gpsTags), file, true);
    copyTags(gps, gpsLenient, countOf(gpsLenient), file, false);
    // exifTags includes 0x927C, so the MakerNote is already in the exif list. importMakerNote then
    // moves its rows into makerNote.
    importMakerNote();
}

void ExifEx::importStandard(ExifJpegFile& file) {
    static const std::uint16_t ifd0Tags[] = {0x106, 0x10E, 0x10F, 0x110, 0x11A, 0x11B, 0x128, 0x8298};
    static const std::uint16_t exifTags[] = {0x829A, 0x829D, 0x8827, 0x9003, 0x9102, 0x9201, 0x9202,
                                             0x9207, 0x9208, 0x9209, 0x920A, 0x9286, 0x9204, 0x9000};
    static const std::uint16_t exifLenient[] = {0xA401, 0xA402, 0xA404, 0xA406, 0xA408, 0xA409, 0xA40A};
    static const std::uint16_t interopTags[] = {1};
    static const std::uint16_t gpsTags[] = {0, 1, 2, 3, 4, 6, 7, 8, 0x12};
    static const std::uint16_t noteTags[] = {0x1000, 0x1002, 0x1003, 0x1020, 0x1021, 0x1031, 0x1001, 0x1011};
    static const std::uint16_t noteLenient[] = {0x1004, 0x1030};
    copyTags(ifd0, ifd0Tags, countOf(ifd0Tags), file, true);
    // 0x927C is not copied by this preset, so the makerNote calls below read the block from the
    // file's Exif directory through fromDirectory.
    copyTags(exif, exifTags, countOf(exifTags), file, true);
    copyTags(exif, exifLenient, countOf(exifLenient), file, false);
    copyTags(interop, interopTags, 1, file, true);
    copyTags(gps, gpsTags, countOf(gpsTags), file, true);
    copyTags(makerNote, noteTags, countOf(noteTags), file, true);
    copyTags(makerNote, noteLenient, countOf(noteLenient), file, false);
}

// The exif list's MakerNote is removed on every path: when present, absent, of another kind, or
// when reading throws.
void ExifEx::importMakerNote() {
    MakerNoteReader* reader = nullptr;
    try {
        reader = MakerNoteReader::fromList(exif);
    } catch (...) {
        exif.remove(kMakerNoteTag);
        throw;
    }
    exif.remove(kMakerNoteTag);
    if (!reader) return;
    framework::Ref<MakerNoteReader> note(reader);
    framework::releaseObject(reader);
    // Every row up to the end row is tried, and each failure is ignored.
    for (const TagDef* row = kMakerNoteTags; row->count != 0; ++row) {
        try {
            makerNote.importTag(*row, note->directory());
        } catch (int) {
        }
    }
}

void ExifEx::clear() {
    ifd0.clear();
    exif.clear();
    interop.clear();
    gps.clear();
    makerNote.clear();
}

void ExifEx::addAll(const ExifEx& other) {
    ifd0.addAll(other.ifd0);
    exif.addAll(other.exif);
    interop.addAll(other.interop);
    gps.addAll(other.gps);
    makerNote.addAll(other.makerNote);
}

// ---- resolution

ExifEx::Resolution ExifEx::resolution(bool lenient) const {
    const ExifEntry* xr = ifd0.find(282);
    const ExifEntry* yr = ifd0.find(283);
    const ExifEntry* unitEntry = ifd0.find(296);
    // Not lenient: any of XResolution, YResolution or ResolutionUnit missing throws kExifBadEntry.
    if (!lenient && !(xr && yr && unitEntry)) throw kExifBadEntry;
    // Lenient with none of the three present: {0, 0} means no resolution.
    if (!xr && !yr && !unitEntry) return {0, 0};
    // A missing unit counts as 2 (inch). 3 is centimetre, and any other value throws even when
    // lenient.
    int unit = unitEntry ? ifd0.shortValue(296) : 2;
    if (unit != 2 && unit != 3) throw kExifBadEntry;
    auto axis = [unit](const ExifEntry* e) -> std::uint32_t {
        // A missing or unusable axis, or a zero numerator or denominator, falls back to 72 dpi.
        if (!e || !e->data || e->count < 1 || (e->type != kRational && e->type != kSRational)) return 72;
        std::uint64_t num = readHost32(e->data), den = readHost32(e->data + 4);
        if (num == 0 || den == 0) return 72;
        // Per-centimetre values are scaled by 254/100 and rounded up. For example, 118/1 gives
        // 29972/100, which rounds up to 300 dpi. The 64-bit arithmetic keeps the products from
        // overflowing.
        if (unit == 3) {
            num *= 254;
            den *= 100;
        }
        return static_cast<std::uint32_t>((num + den - 1) / den);
    };
    return {axis(xr), axis(yr)};
}

void ExifEx::setResolution(std::uint32_t x, std::uint32_t y) {
    // Stores x/1 and y/1 per inch, so a non-lenient resolution call reads back x and y for any
    // value of 1 or more.
    std::uint32_t xv[2] = {x, 1}, yv[2] = {y, 1};
    std::uint16_t inch = 2;
    ifd0.set(282, kRational, 1, xv);
    ifd0.set(283, kRational, 1, yv);
    ifd0.set(296, kShort, 1, &inch);
}

// ---- maker-note building

void ExifEx::buildMakerNote(const char* version) {
    // An empty list writes no block and leaves the exif list's MakerNote as it is.
    if (makerNote.count() == 0) return;
    makerNote.set(0, kUndefined, 4, version);
    // An upper estimate of the stream size: 18 bytes of header, entry count, link and reserved
    // space, 12 bytes per entry, and each value over 4 bytes rounded up to even. An 8-byte ASCII
    // value adds 8; a 9-byte value adds 10.
    std::uint64_t size = 18 + 12ull * makerNote.count();
    for (int i = 0; i < makerNote.count(); ++i) {
        const ExifEntry& e = makerNote.at(i);
        // Type 0 is counted as LONG, the same as when the entry is added below.
        std::uint64_t bytes = static_cast<std::uint64_t>(exifTypeSize(e.type ? e.type : std::uint16_t(kLong))) * e.count;
        if (bytes > 4) size += (bytes + 1) & ~1ull;
    }
    // The limit keeps `size` within the 32-bit reserve.
    if (size > 0x7FFFFFFF) throw kExifBadEntry;
    MemoryCodecStream stream;
    if (stream.reserve(static_cast<std::uint32_t>(size)) != kOk) throw -1;
    TiffHeader header(&stream);
    TiffIfd ifd(&header);
    std::uint32_t at = 0;
    auto check = [](CodecStatus status) {
        if (status == kOk) return;
        // A memory failure is thrown as -1; every other failure as kExifBadEntry.
        throw status == kNoMemory ? -1 : kExifBadEntry;
    };
    check(header.begin(kOrderIntel));
    check(header.reserve(4, &at));
    for (int i = 0; i < makerNote.count(); ++i) {
        const ExifEntry& e = makerNote.at(i);
        check(ifd.addEntry(e.tag, e.type ? e.type : std::uint16_t(kLong), e.count));
    }
    // The first write lays the directory out so setValue has places for the values; the second
    // write stores them.
    check(ifd.write());
    for (int i = 0; i < makerNote.count(); ++i) check(ifd.setValue(makerNote.at(i).tag, makerNote.at(i).data));
    check(ifd.write());
    std::uint32_t length = stream.size();
    std::string block(length, '\0');
    check(stream.copyOut(length, &block[0]));
    // The TIFF header is overwritten with the signature and the little-endian IFD offset, which is
    // the layout parse expects.
    std::memcpy(&block[0], kSignature, 8);
    std::uint32_t offset = ifd.position();
    for (int i = 0; i < 4; ++i) block[8 + i] = static_cast<char>(offset >> (8 * i));
    exif.set(kMakerNoteTag, kUndefined, length, block.data());
}

// ---- text tags

int ExifEx::userComment(char* buffer, int size) const {
    const ExifEntry* e = exif.find(0x9286);
    if (!e || !e->data) return 0;
    // The 8-byte character code must fit in the value.
    std::uint32_t bytes = e->count * exifTypeSize(e->type);
    if (bytes < 8) return -1;
    static const std::uint8_t ascii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    // Accepts the ASCII code or any code whose first byte is zero, which is read as undefined.
    if (e->data[0] != 0 && std::memcmp(e->data, ascii, 8) != 0) return -1;
    // With size 0 or below, a valid comment still returns 1 but the buffer is not touched.
    if (size <= 0) return 1;
    std::uint32_t n = bytes - 8;
    // The text is cut to size - 1 bytes. A 20-byte value with size 5 gives 4 text bytes and a NUL.
    if (n > static_cast<std::uint32_t>(size - 1)) n = size - 1;
    std::memcpy(buffer, e->data + 8, n);
    buffer[n] = '\0';
    return 1;
}

void ExifEx::setUserComment(const char* text) {
    if (!text || !*text) {
        exif.remove(0x9286);
        return;
    }
    std::size_t n = std::strlen(text);
    // The cap keeps 8 + n within the 32-bit count.
    if (n > 0x7FFFFF00u) throw kExifBadEntry;
    bool plain = true;
    for (std::size_t i = 0; i < n; ++i) plain &= static_cast<unsigned char>(text[i]) < 0x80;
    std::string block(8, '\0');
    // All bytes below 0x80 give "ASCII" followed by three zeros; otherwise the 8 zeros remain. The
    // text is stored without its NUL.
    if (plain) block.replace(0, 5, "ASCII");
    block.append(text, n);
    exif.set(0x9286, kUndefined, static_cast<std::uint32_t>(block.size()), block.data());
}

void ExifEx::setQuality(int i) {
    // Each text is 8 bytes: up to 7 characters padded with blanks, then a NUL.
    static const char texts[4][8] = {{'B', 'A', 'S', 'I', 'C', ' ', ' ', 0},
                                     {'N', 'O', 'R', 'M', 'A', 'L', ' ', 0},
                                     {'F', 'I', 'N', 'E', ' ', ' ', ' ', 0},
                                     {'H', 'i', ' ', ' ', ' ', ' ', ' ', 0}};
    if (i < 0) return;
    // 0, 1 and 2 give BASIC, NORMAL and FINE; 3 and above give "Hi".
    makerNote.set(0x1000, kAscii, 8, texts[i < 3 ? i : 3]);
}

}  // namespace codec
