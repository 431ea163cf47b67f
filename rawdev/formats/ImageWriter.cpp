/*
 * Builds the Exif and TIFF directories of output files from a parsed source JPEG and two caller
 * blocks, and renders thumbnails. setOutputInfo keeps pointers to the output descriptor and the
 * Exif information, and loadSourceJpeg copies the source JPEG into sourceCopy_ and parses it with
 * parser_; each directory build answers -1 until that parser exists. Each build walks one source
 * directory through carryDirectory, where skipsTag drops entries and carryEntry copies the rest or
 * replaces them with values from the descriptor, the Exif information or colourSpace_; a
 * completing step then adds what the source lacked. A maker note is parsed as a small Intel-order
 * TIFF and rewritten entry by entry. Thumbnails are sampled nearest-neighbour into a centred
 * placement computed by fitRect.
 */
#include "ImageWriter.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ExifDirectorySet.h"
#include "JpegSegmentReader.h"
#include "TiffStream.h"

namespace rawdev {

namespace {

// Shared by every writer in the process: while it is null, createStream makes a plain FileStream,
// and setStreamFactory replaces it for all later openOutput calls.
OutputStreamFactory g_streamFactory = nullptr;

struct ColourSpaceName {
    const char* name;
    std::int32_t code;
};
// Searched in order by colourSpaceCode, which compares only each name's own length, so a text that
// merely begins with a listed name matches it; the first hit wins.
const ColourSpaceName kColourSpaceNames[] = {
    {"sRGB IEC61966-2.1", kColourSpaceSrgb},
    {"QUORIVAN Adobe RGB (1998)", kColourSpaceAdobe},
    {"QUORIVAN Pellora RGB 1.8", kColourSpacePellora},
    {"sRGB EX", kColourSpaceSrgbEx},
};

// Listed with the standard directory pointers in isDirectoryPointer, so an entry with this tag is
// never carried into IFD0 or IFD1.
constexpr std::uint16_t kTagTiff16ExifPointerTag = 50425;

// Tags of IFD0 and IFD1 that describe the stored picture itself.  The output
// files write their own; a carried-over copy would describe the embedded JPEG
// (and could set the strip count of a TIFF output).
bool isImageStructureTag(std::uint16_t tag) {
    switch (tag) {
    case 256: case 257: case 258: case 259: case 262: case 266:  // size, bits, compression, photometric, fill order
    case 273: case 277: case 278: case 279: case 284:            // strips, samples, planar configuration
    case 317: case 322: case 323: case 324: case 325:            // predictor, tiles
    case 330: case 338: case 339:                                // sub-IFDs, extra samples, sample format
    case 513: case 514:                                          // the JPEG thumbnail's place
    case 34675:                                                  // the source picture's ICC profile
        return true;
    default:
        return false;
    }
}

// Pointers to other directories: the output files write their own, and only
// for directories they write.
bool isDirectoryPointer(std::uint16_t tag) {
    return tag == kTagExifIfdPointer || tag == kTagGpsIfdPointer || tag == kTagInteropIfdPointer ||
           tag == kTagTiff16ExifPointerTag;
}

// Types whose values take one byte per counted item; putText writes into an existing entry of any
// of them, and rebuildMakerNote keeps a 4-byte version entry of such a type.
bool isByteLike(std::uint16_t type) { return type == kTypeByte || type == kTypeAscii || type == kTypeUndefined; }

}  // namespace

// Matches by prefix against kColourSpaceNames; a null text or no match answers
// kColourSpaceUnknown.
std::int32_t colourSpaceCode(const char* text) {
    if (!text) return kColourSpaceUnknown;
    for (const ColourSpaceName& n : kColourSpaceNames)
        if (std::strncmp(text, n.name, std::strlen(n.name)) == 0) return n.code;
    return kColourSpaceUnknown;
}

void ImageWriter::setStreamFactory(OutputStreamFactory factory) { g_streamFactory = factory; }

// The writer owns the returned stream whether it came from the factory or from new: openOutput
// deletes it on a failed open, and the destructor deletes it otherwise.
FileStream* ImageWriter::createStream() const {
    if (g_streamFactory) return g_streamFactory();
    return new (std::nothrow) FileStream();
}

// Answers -2 when no stream could be made, and -1 when the path is null or the open in binary
// write mode fails; after either failure output_ is null.
std::int16_t ImageWriter::openOutput(const char* path) {
    output_ = createStream();
    if (!output_) return -2;
    if (!path || output_->open(path, "wb") != kStatusOk) {
        delete output_;
        output_ = nullptr;
        return -1;
    }
    return 0;
}

// The parser goes before the stream is deleted; deleting a FileStream closes its file and the
// close result is lost.
ImageWriter::~ImageWriter() {
    releaseSourceJpeg();
    delete output_;
}

// Only the pointers are kept, so both blocks must stay alive and unchanged while directories are
// built; a null Exif information block is accepted, after which exifWord and exifByte answer 0 and
// completeExifIfd answers -1.
std::int16_t ImageWriter::setOutputInfo(const void* outputDescriptor, const void* exifInformation) {
    if (!outputDescriptor) return -1;
    descriptor_ = static_cast<const std::uint8_t*>(outputDescriptor);
    exifInfo_ = static_cast<const std::uint8_t*>(exifInformation);
    return 0;
}

// Pointer and size are stored as given, without checking or copying; a null profile is accepted.
std::int16_t ImageWriter::setIccProfile(const std::uint8_t* profile, std::uint32_t size) {
    icc_ = profile;
    iccSize_ = size;
    return 0;
}

// A null text leaves the previous colour space in place; any other text sets it, to
// kColourSpaceUnknown when no name matches.
void ImageWriter::setColourSpace(const char* text) {
    if (text) colourSpace_ = colourSpaceCode(text);
}

// Reads four bytes at the offset in the machine's byte order; with no block the answer is 0, whose
// kPresent bit is clear, so every override and addition keyed on that word is skipped.
std::uint32_t ImageWriter::exifWord(std::uint32_t offset) const {
    std::uint32_t v = 0;
    if (exifInfo_) std::memcpy(&v, exifInfo_ + offset, 4);
    return v;
}

std::uint8_t ImageWriter::exifByte(std::uint32_t offset) const { return exifInfo_ ? exifInfo_[offset] : 0; }

// ---- the source JPEG ----------------------------------------------------------------

std::int16_t ImageWriter::loadSourceJpeg() {
    // An earlier parser and copy are released first, so calling this again replaces the previous
    // parse.
    releaseSourceJpeg();
    if (!sourceData_ || sourceSize_ == 0) return -2;
    // The JPEG is copied into an owned buffer so the parser reads its own bytes; -2 for a missing
    // source or when the copy cannot be made.
    if (sourceCopy_.allocate(sourceSize_) != kStatusOk) return -2;
    if (sourceCopy_.assign(sourceSize_, sourceData_) != kStatusOk) return -2;
    // assign leaves the position at the end of the data; parsing starts from byte 0.
    sourceCopy_.seek(0);
    // The parser holds a pointer to sourceCopy_, so the copy must outlive it.
    parser_ = new (std::nothrow) JpegSegmentReader(&sourceCopy_);
    if (!parser_) return -1;
    // The parse result is not returned: without a readable Exif block the
    // parser holds no directories and every build answers -1.
    parser_->parse();
    return 0;
}

std::int16_t ImageWriter::releaseSourceJpeg() {
    // The parser is cleared and deleted before the buffer it reads is freed.
    if (parser_) {
        parser_->clear();
        delete parser_;
        parser_ = nullptr;
    }
    sourceCopy_.freeData();
    return 0;
}

// ---- small helpers ----------------------------------------------------------------

std::int16_t ImageWriter::putShort(TagDirectory& directory, std::uint16_t tag, std::uint16_t value) {
    // A new entry is added as a single Short; an existing entry of another type or count is
    // refused because setValue writes with the entry's own size.
    const DirectoryEntry* e = directory.findEntry(tag);
    if (!e) {
        if (directory.addEntry(tag, kTypeShort, 1) != kStatusOk) return -1;
    } else if (e->type != kTypeShort || e->count != 1) {
        return -1;
    }
    return directory.setValue(tag, &value) == kStatusOk ? 0 : -1;
}

// A new entry gets `count`; an existing byte-like entry keeps its own count, so the text is cut or
// zero-padded to fit it. For example "R98" with count 4 gives three letters and a zero byte, while
// an existing entry of count 2 gets only "R9".
std::int16_t ImageWriter::putText(TagDirectory& directory, std::uint16_t tag, const char* text, std::uint32_t count) {
    const DirectoryEntry* e = directory.findEntry(tag);
    if (!e) {
        if (directory.addEntry(tag, kTypeAscii, count) != kStatusOk) return -1;
        e = directory.findEntry(tag);
    } else if (!isByteLike(e->type)) {
        return -1;
    }
    if (!e) return -1;
    // The value takes exactly the entry's count of bytes.
    std::unique_ptr<char[]> value(new (std::nothrow) char[e->count]);
    if (!value) return -2;
    std::memset(value.get(), 0, e->count);
    // At most count bytes are copied; a shorter text gets its terminating zeros from the memset
    // above.
    const std::size_t n = std::min<std::size_t>(std::strlen(text), e->count);
    std::memcpy(value.get(), text, n);
    return directory.setValue(tag, value.get()) == kStatusOk ? 0 : -1;
}

std::int16_t ImageWriter::setRational(TagDirectory* directory, std::uint16_t tag, std::uint32_t count,
                                      const Rational* values) {
    if (!directory || !values || count == 0) return -1;
    const DirectoryEntry* e = directory->findEntry(tag);
    if (!e) {
        if (directory->addEntry(tag, kTypeRational, count) != kStatusOk) return -1;
    } else if (e->type != kTypeRational || e->count != count) {
        // The values are written with the entry's own size: another shape
        // would read past them.
        return -1;
    }
    return directory->setValue(tag, values) == kStatusOk ? 0 : -1;
}

// The word carries a flag in kPresent and the value in its low 16 bits; the Short is added only
// when the flag is set and the tag is absent, so a value already in the directory wins. A word
// without the flag answers 0, not an error.
std::int16_t ImageWriter::addShortIfMissing(TagDirectory* directory, std::uint16_t tag, std::uint32_t word) {
    if (!directory) return -1;
    if (!(word & exifinfo::kPresent) || directory->findEntry(tag)) return 0;
    return putShort(*directory, tag, static_cast<std::uint16_t>(word));
}

std::int16_t ImageWriter::copyValue(const TagDirectory& source, const DirectoryEntry& entry,
                                    TagDirectory& destination) {
    // Computed in 64 bits so a large count cannot wrap; three values of an 8-byte type make 24
    // bytes.
    const std::uint64_t size = std::uint64_t(typeSize(entry.type)) * entry.count;
    // A value of no bytes adds no entry at all.
    if (size == 0) return 0;
    if (size > 0xFFFFFFFFu) return -1;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::size_t(size)]);
    if (!buffer) return -2;
    // A source value that cannot be read (its offset lies outside the Exif
    // block) is left out rather than failing the whole output.
    if (source.getValue(entry.tag, buffer.get()) != kStatusOk) return 0;
    // The entry is added only after the value was read, so an unreadable source value leaves no
    // empty entry behind.
    Status s = destination.addEntry(entry.tag, entry.type, entry.count);
    if (s != kStatusOk) return failureCode(s);
    return destination.setValue(entry.tag, buffer.get()) == kStatusOk ? 0 : -1;
}

std::int16_t ImageWriter::overrideOrCopy(const TagDirectory& source, const DirectoryEntry& entry,
                                         TagDirectory& destination, std::uint32_t word) {
    // With the flag set, the Exif information's value replaces the source's as a single Short,
    // whatever type and count the source entry had.
    if (word & exifinfo::kPresent) return putShort(destination, entry.tag, static_cast<std::uint16_t>(word));
    return copyValue(source, entry, destination);
}

// Answers -1 for tags removed from every kind of directory, 0 otherwise; skipsTag tests it before
// its per-directory rules.
std::int16_t ImageWriter::dropsTag(std::uint16_t tag) const {
    switch (tag) {
    case 513: case 514: case 529: case 530: case 531:
    case 37121: case 37122: case 40962: case 40963: case 40965:
        return -1;
    default:
        return 0;
    }
}

// true makes carryDirectory pass over the entry entirely, so neither a copy nor an override is
// made for it.
bool ImageWriter::skipsTag(Directory kind, std::uint16_t tag) const {
    if (dropsTag(tag) != 0) return true;
    switch (kind) {
    case Directory::Ifd0:
    case Directory::Ifd1:
        return isDirectoryPointer(tag) || isImageStructureTag(tag);
    case Directory::Exif:
        // Set by the writer or by the output file, with their own type and count.
        return tag == kTagColorSpace || tag == tags::kGamma || tag == tags::kCompressedBitsPerPixel ||
               tag == kTagExifVersion || tag == kTagInteropIfdPointer;
    case Directory::Interop:
        return false;
    }
    return false;
}

// ---- directory builds -------------------------------------------------------------

std::int16_t ImageWriter::carryEntry(Directory kind, const TagDirectory& source, const DirectoryEntry& entry,
                                     TagDirectory& destination) {
    const std::uint16_t tag = entry.tag;
    if (kind == Directory::Ifd0 || kind == Directory::Ifd1) {
        switch (tag) {
        case tags::kSoftware: {
            if (kind == Directory::Ifd1) return 0;  // not carried into the thumbnail's directory
            // The descriptor's Software field may fill all kSoftwareSize bytes, so the extra
            // zeroed byte guarantees a terminator; the count is the text length plus that
            // terminator.
            char software[descriptor::kSoftwareSize + 1] = {};
            std::memcpy(software, descriptor_ + descriptor::kSoftware, descriptor::kSoftwareSize);
            return putText(destination, tag, software, static_cast<std::uint32_t>(std::strlen(software) + 1));
        }
        case kTagXResolution:
        case kTagYResolution: {
            // Numerator and denominator come from the descriptor, four bytes each in the machine's
            // byte order, replacing the source's values.
            const bool x = tag == kTagXResolution;
            Rational r;
            std::memcpy(&r.numerator, descriptor_ + (x ? descriptor::kXNumerator : descriptor::kYNumerator), 4);
            std::memcpy(&r.denominator, descriptor_ + (x ? descriptor::kXDenominator : descriptor::kYDenominator), 4);
            return setRational(&destination, tag, 1, &r);
        }
        case kTagResolutionUnit:
            // 2 is the TIFF code for inches.
            return putShort(destination, tag, 2);
        case tags::kDateTime:
            if (kind == Directory::Ifd0) {
                // formatDateTime writes YYYY:MM:DD HH:MM:SS, 19 characters plus a terminator,
                // hence the count of 20.
                char now[20];
                formatDateTime(now);
                return putText(destination, tag, now, 20);
            }
            // DateTime in IFD1 falls through to a plain copy.
            break;
        case tags::kOrientation:
            // In IFD0 the source orientation is copied as it is; only the thumbnail's directory is
            // reset to 1.
            if (kind == Directory::Ifd1) return putShort(destination, tag, 1);
            break;
        default:
            break;
        }
        return copyValue(source, entry, destination);
    }

    if (kind == Directory::Interop) {
        if (tag == tags::kInteropIndex)
            return putText(destination, tag, colourSpace_ == kColourSpaceAdobe ? "R03" : "R98", 4);
        return copyValue(source, entry, destination);
    }

    // The Exif IFD.
    switch (tag) {
    // Each of these seven takes the Exif information's word when its kPresent flag is set and
    // otherwise copies the source entry; completeExifIfd later adds the same tags when the source
    // had none.
    case tags::kLightSource: return overrideOrCopy(source, entry, destination, exifWord(exifinfo::kLightSource));
    case tags::kCustomRendered: return overrideOrCopy(source, entry, destination, exifWord(exifinfo::kCustomRendered));
    case tags::kWhiteBalance: return overrideOrCopy(source, entry, destination, exifWord(exifinfo::kWhiteBalance));
    case tags::kGainControl: return overrideOrCopy(source, entry, destination, exifWord(exifinfo::kGainControl));
    case tags::kContrast: return overrideOrCopy(source, entry, destination, exifWord(exifinfo::kContrast));
    case tags::kSaturation: return overrideOrCopy(source, entry, destination, exifWord(exifinfo::kSaturation));
    case tags::kSharpness: return overrideOrCopy(source, entry, destination, exifWord(exifinfo::kSharpness));
    case tags::kImageUniqueId:
        // A flag byte of 1 replaces the source's unique id with kUniqueIdSize bytes from the Exif
        // information; the extra zeroed byte only ends the text for strlen in putText.
        if (exifByte(exifinfo::kWriteUniqueId) == 1) {
            char text[exifinfo::kUniqueIdSize + 1] = {};
            std::memcpy(text, exifInfo_ + exifinfo::kUniqueId, exifinfo::kUniqueIdSize);
            return putText(destination, tag, text, exifinfo::kUniqueIdSize);
        }
        return copyValue(source, entry, destination);
    case tags::kMakerNote: {
        // Unlike copyValue, an empty, oversized or unreadable maker note fails the whole Exif
        // build.
        const std::uint64_t size = std::uint64_t(typeSize(entry.type)) * entry.count;
        if (size == 0 || size > 0xFFFFFFFFu) return -1;
        std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[std::size_t(size)]);
        if (!bytes) return -2;
        if (source.getValue(tag, bytes.get()) != kStatusOk) return -1;
        // rebuildMakerNote adds the rebuilt note to the destination itself.
        return rebuildMakerNote(bytes.get(), std::uint32_t(size), &destination);
    }
    default:
        return copyValue(source, entry, destination);
    }
}

std::int16_t ImageWriter::carryDirectory(Directory kind, const TagDirectory* source, TagDirectory* destination) {
    // A source without entries answers -1, so a missing directory fails its build.
    if (!source || source->isEmpty() || !destination) return -1;
    for (std::uint32_t i = 0; i < source->count(); ++i) {
        const DirectoryEntry& e = *source->entryAt(i);
        if (skipsTag(kind, e.tag)) continue;
        // A tag that appears twice in the source is taken once, the first time.
        if (destination->findEntry(e.tag)) continue;
        // The first non-zero answer stops the walk; entries already added stay in the destination.
        const std::int16_t r = carryEntry(kind, *source, e, *destination);
        if (r != 0) return r;
    }
    return 0;
}

std::int16_t ImageWriter::buildIfd0(TagDirectory* directory) {
    if (!parser_ || !descriptor_) return -1;
    // Needs the descriptor as well as the parse, since carryEntry reads Software and the
    // resolutions from it.
    std::int16_t r = carryDirectory(Directory::Ifd0, parser_->ifd0(), directory);
    if (r != 0) return r;
    if (!wantsPlanarConfiguration()) return completeIfd0(directory);
    return putShort(*directory, tags::kPlanarConfiguration, 1);
}

std::int16_t ImageWriter::buildIfd1(TagDirectory* directory) {
    if (!parser_ || !descriptor_) return -1;
    std::int16_t r = carryDirectory(Directory::Ifd1, parser_->ifd1(), directory);
    // Orientation is set after the walk so the thumbnail's directory holds it even when the source
    // IFD1 had none.
    if (r == 0) r = putShort(*directory, tags::kOrientation, 1);
    if (r != 0) return r;
    return completeIfd0(directory);
}

std::int16_t ImageWriter::buildExifIfd(TagDirectory* directory) {
    if (!parser_) return -1;
    // Only the parser is checked here; the Exif information is checked by completeExifIfd after
    // the source entries are carried.
    const std::int16_t r = carryDirectory(Directory::Exif, parser_->exifIfd(), directory);
    if (r != 0) return r;
    return completeExifIfd(directory);
}

std::int16_t ImageWriter::completeExifIfd(TagDirectory* d) {
    if (!exifInfo_ || !d) return -1;
    // setCompressedBits runs first; any failing step answers -1 and leaves what was already added.
    if (setCompressedBits(d) != 0) return -1;
    static const struct {
        std::uint16_t tag;
        std::uint32_t offset;
    } kShorts[] = {
        {tags::kGainControl, exifinfo::kGainControl},   {tags::kLightSource, exifinfo::kLightSource},
        {tags::kCustomRendered, exifinfo::kCustomRendered}, {tags::kWhiteBalance, exifinfo::kWhiteBalance},
        {tags::kContrast, exifinfo::kContrast},         {tags::kSaturation, exifinfo::kSaturation},
        {tags::kSharpness, exifinfo::kSharpness},
    };
    // Adds each flagged value the source directory lacked; those it had were already overridden in
    // carryEntry.
    for (const auto& s : kShorts)
        if (addShortIfMissing(d, s.tag, exifWord(s.offset)) != 0) return -1;
    if (!d->findEntry(kTagColorSpace)) {
        // 1 for both sRGB codes, else 0xFFFF, which Exif defines as uncalibrated.
        const bool srgb = colourSpace_ == kColourSpaceSrgb || colourSpace_ == kColourSpaceSrgbEx;
        if (putShort(*d, kTagColorSpace, srgb ? 1 : 0xFFFF) != 0) return -1;
    }
    if (exifByte(exifinfo::kWriteUniqueId) == 1 && !d->findEntry(tags::kImageUniqueId)) {
        char text[exifinfo::kUniqueIdSize + 1] = {};
        std::memcpy(text, exifInfo_ + exifinfo::kUniqueId, exifinfo::kUniqueIdSize);
        if (putText(*d, tags::kImageUniqueId, text, exifinfo::kUniqueIdSize) != 0) return -1;
    }
    // setGamma ends the build; a non-zero answer from it becomes -1.
    return setGamma(d) == 0 ? 0 : -1;
}

std::int16_t ImageWriter::addExifPointer(TagDirectory* directory) {
    if (!directory) return -1;
    // Adds only the Long entry with a count of 1, with no value set here; an existing entry is
    // left untouched, so repeated calls add it once.
    if (directory->findEntry(kTagExifIfdPointer)) return 0;
    return directory->addEntry(kTagExifIfdPointer, kTypeLong, 1) == kStatusOk ? 0 : -1;
}

std::int16_t ImageWriter::carryGps(TagDirectory* gps) {
    if (!parser_ || !gps) return -1;
    const TagDirectory* source = parser_->gps();
    // A source without GPS entries is not an error: 0, and the destination stays as it was.
    if (!source || source->isEmpty()) return 0;
    Status s = gps->addMissingFrom(*source);
    if (s == kStatusOk) s = gps->copyValuesFrom(*source);
    return failureCode(s);
}

// ---- maker note -------------------------------------------------------------------

std::int16_t ImageWriter::qualityText(char* buffer) const {
    if (!buffer) return -1;
    // Seven characters and the terminator, the 8 bytes the 0x1000 entry is written with.
    std::memcpy(buffer, "Hi     ", 8);
    return 0;
}

std::int16_t ImageWriter::completeMakerNote(TagDirectory* d) {
    char quality[8];
    if (qualityText(quality) != 0) return -1;
    if (!exifInfo_ || !d) return -1;
    // Fills in what the note still lacks after the copy: the version with a count of 5 (four
    // characters and a terminator), the quality text, and the Exif-information words for the tags
    // makerNoteHolds accepts.
    if (!d->findEntry(0) && putText(*d, 0, "0130", 5) != 0) return -1;
    if (!d->findEntry(0x1000) && putText(*d, 0x1000, quality, 8) != 0) return -1;
    static const struct {
        std::uint16_t tag;
        std::uint32_t offset;
    } kWords[] = {
        {0x1001, exifinfo::kMaker1001}, {0x1002, exifinfo::kMaker1002}, {0x1003, exifinfo::kMaker1003},
        {0x1004, exifinfo::kMaker1004}, {0x1005, exifinfo::kMaker1005}, {0x1210, exifinfo::kMaker1210},
        {0x1400, exifinfo::kMaker1400},
    };
    for (const auto& w : kWords)
        if (makerNoteHolds(w.tag) && addShortIfMissing(d, w.tag, exifWord(w.offset)) != 0) return -1;
    return 0;
}

std::int16_t ImageWriter::rebuildMakerNote(const std::uint8_t* data, std::uint32_t size, TagDirectory* exif) {
    // The directory offset read below sits in bytes 8 to 11 as a little-endian 32-bit value; a
    // null input or missing Exif information answers -1.
    if (!data || !exif || !exifInfo_) return -1;
    // Signature, directory offset, and at least an entry count.
    if (size < 14 || std::memcmp(data, "QUORIVAN", 8) != 0) return -1;

    MemoryStream sourceStream;
    if (sourceStream.allocate(size) != kStatusOk || sourceStream.assign(size, data) != kStatusOk) return -2;
    TiffStream sourceTiff(&sourceStream);
    sourceTiff.setByteOrder(kOrderIntel);
    // Assembled byte by byte so the offset reads alike on any machine; bytes 0C 00 00 00 give 12.
    std::uint32_t offset = std::uint32_t(data[8]) | std::uint32_t(data[9]) << 8 | std::uint32_t(data[10]) << 16 |
                           std::uint32_t(data[11]) << 24;
    TagDirectory source(&sourceTiff);
    // The directory is read at that offset within the note's own bytes, in Intel byte order.
    if (source.read(offset) != kStatusOk) return -1;

    // The new maker note: copied values never take more room than in the
    // source (plus a padding byte each), and the entries this writer sets
    // itself take a few hundred bytes at most.
    if (size > (0xFFFFFFFFu - 4096) / 2) return -1;
    MemoryStream out;
    if (out.allocate(2 * size + 4096) != kStatusOk) return -2;
    TiffStream outTiff(&out);
    // Header and zero word fill the first 12 bytes; they are overwritten afterwards with the
    // source's signature and the new directory offset, so the written bytes take the same 12-byte
    // layout as the source note.
    if (outTiff.writeHeader(kOrderIntel) != kStatusOk) return -1;
    const std::uint32_t zero = 0;
    if (outTiff.writeLongs(1, &zero) != kStatusOk) return -1;  // 12 bytes before any value
    TagDirectory note(&outTiff);

    char quality[8];
    if (qualityText(quality) != 0) return -1;
    static const struct {
        std::uint16_t tag;
        std::uint32_t offset;
    } kWords[] = {
        {0x1001, exifinfo::kMaker1001}, {0x1002, exifinfo::kMaker1002}, {0x1003, exifinfo::kMaker1003},
        {0x1004, exifinfo::kMaker1004}, {0x1005, exifinfo::kMaker1005}, {0x1210, exifinfo::kMaker1210},
        {0x1400, exifinfo::kMaker1400},
    };
    // Walks the source entries in order; a tag that makerNoteHolds rejects is dropped.
    for (std::uint32_t i = 0; i < source.count(); ++i) {
        const DirectoryEntry& e = *source.entryAt(i);
        if (note.findEntry(e.tag)) continue;  // a repeated tag is taken once
        if (!makerNoteHolds(e.tag)) continue;
        std::int16_t r;
        if (e.tag == 0) {
            // The version keeps a 4-byte form when the source has one.
            if (isByteLike(e.type) && e.count == 4) {
                r = note.addEntry(0, e.type, 4) == kStatusOk && note.setValue(0, "0130") == kStatusOk ? 0 : -1;
            } else {
                r = putText(note, 0, "0130", 5);
            }
        } else if (e.tag == 0x1000) {
            r = putText(note, 0x1000, quality, 8);
        } else {
            // -3 marks a tag outside kWords, which is then copied unchanged; tags in kWords are
            // overridden when the Exif information flags a value.
            r = -3;
            for (const auto& w : kWords)
                if (w.tag == e.tag) r = overrideOrCopy(source, e, note, exifWord(w.offset));
            if (r == -3) r = copyValue(source, e, note);
        }
        // An allocation failure keeps -2; every other failure becomes -1.
        if (r != 0) return r == -2 ? r : -1;
    }
    // Missing entries are added before the directory is written after the values.
    if (completeMakerNote(&note) != 0) return -1;
    if (note.write() != kStatusOk) return -1;

    // The directory's place is where it was written (at an even offset), and
    // the length covers every byte written, the padding included.
    const std::uint32_t directoryOffset = note.position();
    const std::uint32_t n = out.size();
    if (n < 12) return -1;
    std::unique_ptr<std::uint8_t[]> value(new (std::nothrow) std::uint8_t[n]);
    if (!value) return -2;
    std::memcpy(value.get(), out.data(), n);
    // The source's signature replaces the header and the new offset follows in little-endian
    // order; a directory at 300 gives 2C 01 00 00.
    std::memcpy(value.get(), data, 8);
    for (int i = 0; i < 4; ++i) value[8 + i] = static_cast<std::uint8_t>(directoryOffset >> (8 * i));
    // carryDirectory has already checked that the Exif directory holds no maker note, so the entry
    // is new here, Undefined with n bytes.
    if (exif->addEntry(tags::kMakerNote, kTypeUndefined, n) != kStatusOk) return -1;
    return exif->setValue(tags::kMakerNote, value.get()) == kStatusOk ? 0 : -1;
}

// Counts 12 bytes per entry plus the value's bytes when they exceed four: a Short of count 1 adds
// 12, an 8-byte value adds 20, ASCII of 20 adds 32. The entry count and next-directory link are
// not included; -1 above 0x7FFFFFFF.
std::int32_t ImageWriter::directorySize(const TagDirectory* directory) {
    if (!directory) return -1;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < directory->count(); ++i) {
        const DirectoryEntry& e = *directory->entryAt(i);
        const std::uint64_t size = std::uint64_t(typeSize(e.type)) * e.count;
        total += 12 + (size >= 5 ? size : 0);
    }
    return total > 0x7FFFFFFF ? -1 : std::int32_t(total);
}

// Uses the local clock; the buffer must hold 20 bytes.
void ImageWriter::formatDateTime(char* buffer) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::snprintf(buffer, 20, "%04d:%02d:%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
}

// ---- thumbnails -------------------------------------------------------------------

void ImageWriter::fitRect(std::uint32_t sw, std::uint32_t sh, std::uint32_t tw, std::uint32_t th, Rect* placement,
                          double* scale) {
    // s is source pixels per target pixel, taken from the limiting dimension so the whole source
    // fits with its aspect kept. Source 3000×6000 into 160×120: 160/120 ≥ 3000/6000, so s =
    // 6000/120 = 50, w = 60 and h = 120, and the placement runs from x 50 to 110 and y 0 to 120.
    const double s = double(tw) / th >= double(sw) / sh ? double(sh) / th : double(sw) / tw;
    const std::uint32_t w = std::min<std::uint32_t>(tw, static_cast<std::uint32_t>(std::floor(sw / s)));
    const std::uint32_t h = std::min<std::uint32_t>(th, static_cast<std::uint32_t>(std::floor(sh / s)));
    // The shift halves the spare room, centring the picture; an odd spare pixel falls to the right
    // or bottom.
    placement->x0 = static_cast<std::int32_t>((tw - w) >> 1);
    placement->y0 = static_cast<std::int32_t>((th - h) >> 1);
    placement->x1 = static_cast<std::int32_t>(std::min<std::uint32_t>(tw, placement->x0 + w));
    placement->y1 = static_cast<std::int32_t>(std::min<std::uint32_t>(th, placement->y0 + h));
    *scale = s;
}

namespace {

// Calls pixel(row, column, out) for every target pixel inside the placement.
template <class Pixel>
std::int16_t fillThumbnail(std::uint32_t sw, std::uint32_t sh, std::uint8_t* buffer, std::uint32_t tw,
                           std::uint32_t th, Pixel pixel) {
    // The whole target is zeroed first, so pixels outside the placement stay black.
    std::memset(buffer, 0, std::size_t(tw) * th * 3);
    ImageWriter::Rect r;
    double scale;
    ImageWriter::fitRect(sw, sh, tw, th, &r, &scale);
    for (std::int32_t y = r.y0; y < r.y1; ++y) {
        // Nearest-neighbour: target row y reads source row (y - y0) × scale, clamped to the last
        // row; in the example at fitRect, y = 119 reads row 5950 and x = 109 reads column 2950.
        const std::uint32_t row = std::min<std::uint32_t>(sh - 1, static_cast<std::uint32_t>((y - r.y0) * scale));
        for (std::int32_t x = r.x0; x < r.x1; ++x) {
            const std::uint32_t column =
                std::min<std::uint32_t>(sw - 1, static_cast<std::uint32_t>((x - r.x0) * scale));
            pixel(row, column, buffer + (std::size_t(y) * tw + x) * 3);
        }
    }
    return 0;
}

}  // namespace

// Each plane is an array of row pointers to 16-bit samples, one plane per channel; shift brings
// them to 8 bits, e.g. 0x1234 >> 8 = 0x12. Null inputs and zero sizes are refused before fitRect
// divides by them.
std::int16_t ImageWriter::thumbnailFromPlanes(std::uint16_t** const* planes, std::uint32_t sw, std::uint32_t sh,
                                              std::uint8_t* buffer, std::uint32_t tw, std::uint32_t th, int shift) {
    if (!planes || !planes[0] || !planes[1] || !planes[2] || !buffer || !sw || !sh || !tw || !th) return -1;
    return fillThumbnail(sw, sh, buffer, tw, th, [&](std::uint32_t row, std::uint32_t column, std::uint8_t* out) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(planes[c][row][column] >> shift);
    });
}

// The source is packed 3 bytes per pixel, each row exactly sw × 3 bytes.
std::int16_t ImageWriter::thumbnailFrom24(const std::uint8_t* source, std::uint32_t sw, std::uint32_t sh,
                                          std::uint8_t* buffer, std::uint32_t tw, std::uint32_t th, int shift) {
    if (!source || !buffer || !sw || !sh || !tw || !th) return -1;
    return fillThumbnail(sw, sh, buffer, tw, th, [&](std::uint32_t row, std::uint32_t column, std::uint8_t* out) {
        const std::uint8_t* p = source + (std::size_t(row) * sw + column) * 3;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(p[c] >> shift);
    });
}

}  // namespace rawdev
