/*
 * Holds the seven tag directories of one TIFF/Exif structure and moves them between stream and
 * memory. read parses the header and IFD0, requires a LONG Exif pointer in IFD0, then reads the
 * Exif IFD, its Interop IFD, IFD1 (through IFD0's next offset), GPS, and the thumbnail's Exif and
 * GPS. Any failure releases everything. For writing, createDirectories makes all seven empty. The
 * prepare, write and link steps add pointer rows valued 0 and later store each child's written
 * position into its parent. The pointer tag IFD0 uses comes from exifPointerTag_, kept in step
 * with exifPointerTemplate_.
 */
#include "ExifDirectorySet.h"

#include <initializer_list>
#include <new>

namespace rawdev {

const Rational kResolution72 = {720000, 10000};
const std::uint16_t kInches = 2;

namespace {

const std::uint16_t kSrgb = 1;
// Pointer rows carry 0 until storePointer writes the child's real position.
const std::uint32_t kZeroOffset = 0;

// Template tables end at the all-zero row.
const TagTemplate kGpsPointer[] = {
    {kTagGpsIfdPointer, kTypeLong, 1, &kZeroOffset},
    {0, 0, 0, nullptr},
};
const TagTemplate kInteropPointer[] = {
    {kTagInteropIfdPointer, kTypeLong, 1, &kZeroOffset},
    {0, 0, 0, nullptr},
};
const TagTemplate kExifVersion0221 = {kTagExifVersion, kTypeUndefined, 4, "0221"};

// Reads a directory pointer: the tag must be a LONG of count 1.
Status readPointer(const TagDirectory& directory, std::uint16_t tag, std::uint32_t* offset) {
    // The row has no value; it only supplies the tag, LONG type and count 1 that getFrom checks
    // against.
    const TagTemplate row = {tag, kTypeLong, 1, nullptr};
    return row.getFrom(directory, offset);
}

Status storePointer(TagDirectory& directory, std::uint16_t tag, std::uint32_t offset) {
    const TagTemplate row = {tag, kTypeLong, 1, nullptr};
    return row.setIn(directory, &offset);
}

// A null directory and an empty one both count as absent, so neither is written or pointed to.
bool hasEntries(const TagDirectory* d) { return d && !d->isEmpty(); }

}  // namespace

const TagTemplate kResolutionTemplate[] = {
    {kTagXResolution, kTypeRational, 1, &kResolution72},
    {kTagYResolution, kTypeRational, 1, &kResolution72},
    {kTagResolutionUnit, kTypeShort, 1, &kInches},
    {0, 0, 0, nullptr},
};

// ExifVersion has no value here; writeExif sets it through kExifVersion0221 when the entry exists.
const TagTemplate kExifTemplate[] = {
    {kTagExifVersion, kTypeUndefined, 4, nullptr},
    {kTagFlashpixVersion, kTypeUndefined, 4, "0100"},
    {kTagColorSpace, kTypeShort, 1, &kSrgb},
    {0, 0, 0, nullptr},
};

const TagTemplate kJpegExifTemplate[] = {
    {kTagExifVersion, kTypeUndefined, 4, nullptr},
    {kTagFlashpixVersion, kTypeUndefined, 4, "0100"},
    {0, 0, 0, nullptr},
};

const TagTemplate* ExifDirectorySet::gpsPointerTemplate() { return kGpsPointer; }
const TagTemplate* ExifDirectorySet::interopPointerTemplate() { return kInteropPointer; }

ExifDirectorySet::ExifDirectorySet(FormatStream* stream)
    : stream_(stream), resolutionTemplate_(kResolutionTemplate), exifTemplate_(kExifTemplate) {
    // exifPointerTemplate_ is not initialised anywhere else, so this call must run before the
    // table is used.
    setExifPointerTag(kTagExifIfdPointer);
}

ExifDirectorySet::~ExifDirectorySet() { release(); }

// Call before prepareIfd0, so that the entry added there and the pointer stored by writeExif both
// use the new tag.
void ExifDirectorySet::setExifPointerTag(std::uint16_t tag) {
    exifPointerTag_ = tag;
    exifPointerTemplate_[0] = {tag, kTypeLong, 1, &kZeroOffset};
    exifPointerTemplate_[1] = {0, 0, 0, nullptr};
}

// Returns null when allocation fails; callers map that to kStatusNoMemory, or to kStatusNoExif in
// readLinked.
TagDirectory* ExifDirectorySet::newDirectory(TiffStream* tiff) { return new (std::nothrow) TagDirectory(tiff); }

void ExifDirectorySet::deleteDirectory(TagDirectory* directory) { delete directory; }

// Each pointer is nulled after deletion, so calling release again, as the destructor does after a
// failed read, deletes nothing twice.
void ExifDirectorySet::release() {
    for (TagDirectory** d : {&ifd0_, &ifd1_, &exif_, &gps_, &thumbExif_, &thumbGps_, &interop_}) {
        if (*d) deleteDirectory(*d);
        *d = nullptr;
    }
}

// Reads the sub-directory that `tag` of `parent` points to, when the pointer is
// there; allocation and read failures are answered as the reader expects.
Status ExifDirectorySet::readLinked(TiffStream& tiff, const TagDirectory* parent, std::uint16_t tag,
                                    TagDirectory** out) {
    std::uint32_t offset;
    // A null parent (IFD1 when IFD0 has no next offset) or a missing or malformed pointer is not
    // an error: *out stays untouched.
    if (!parent || readPointer(*parent, tag, &offset) != kStatusOk) return kStatusOk;
    *out = newDirectory(&tiff);
    if (!*out) return kStatusNoExif;
    // *out is already set, so a failed read leaves the directory for read() to release.
    Status s = (*out)->read(offset);
    if (s != kStatusOk) return s == kStatusNoMemory ? kStatusNoMemory : kStatusNoExif;
    return kStatusOk;
}

Status ExifDirectorySet::read(TiffStream& tiff) {
    // Release first, so a second read replaces the old set instead of leaking it.
    release();
    Status s = tiff.readHeader();
    if (s != kStatusOk) return s;

    ifd0_ = newDirectory(&tiff);
    if (!ifd0_) return kStatusNoMemory;
    if ((s = ifd0_->read(tiff.firstIfdOffset())) != kStatusOk) {
        release();
        return s;
    }
    // The Exif IFD is required, and its pointer must be a LONG of count 1.
    std::uint32_t offset;
    if (readPointer(*ifd0_, exifPointerTag_, &offset) != kStatusOk) {
        release();
        return kStatusNoExif;
    }
    exif_ = newDirectory(&tiff);
    if (!exif_) {
        release();
        return kStatusNoMemory;
    }
    if ((s = exif_->read(offset)) != kStatusOk) {
        release();
        return s == kStatusNoMemory ? kStatusNoMemory : kStatusNoExif;
    }
    if ((s = readLinked(tiff, exif_, kTagInteropIfdPointer, &interop_)) != kStatusOk) {
        release();
        return s;
    }
    if (ifd0_->nextOffset() != 0) {
        ifd1_ = newDirectory(&tiff);
        if (!ifd1_) {
            release();
            return kStatusNoMemory;
        }
        if ((s = ifd1_->read(ifd0_->nextOffset())) != kStatusOk) {
            release();
            return s;
        }
    }
    // Evaluation stops at the first failure, and the later directories are not read.
    if ((s = readLinked(tiff, ifd0_, kTagGpsIfdPointer, &gps_)) != kStatusOk ||
        (s = readLinked(tiff, ifd1_, kTagExifIfdPointer, &thumbExif_)) != kStatusOk ||
        (s = readLinked(tiff, ifd1_, kTagGpsIfdPointer, &thumbGps_)) != kStatusOk) {
        release();
        return s;
    }
    return kStatusOk;
}

Status ExifDirectorySet::createDirectories(TiffStream& tiff) {
    release();
    for (TagDirectory** d : {&ifd0_, &ifd1_, &exif_, &gps_, &thumbExif_, &thumbGps_, &interop_}) {
        *d = newDirectory(&tiff);
        if (!*d) {
            release();
            return kStatusNoMemory;
        }
    }
    return kStatusOk;
}

Status ExifDirectorySet::prepareIfd0() {
    // Entries are added in order: the Exif pointer, then the GPS pointer only when GPS has
    // entries, then the resolution rows when a template is set. The first failing step ends the
    // chain.
    if (!ifd0_) return kStatusBadState;
    Status s = ifd0_->addEntries(exifPointerTemplate_);
    if (s == kStatusOk && hasEntries(gps_)) s = ifd0_->addEntries(kGpsPointer);
    if (s == kStatusOk && resolutionTemplate_) s = ifd0_->addEntries(resolutionTemplate_);
    return s;
}

Status ExifDirectorySet::finishIfd0(TiffStream& tiff) {
    if (!ifd0_) return kStatusBadState;
    Status s = kStatusOk;
    if (resolutionTemplate_) s = ifd0_->setValues(resolutionTemplate_);
    if (s == kStatusOk) s = ifd0_->setValues(exifPointerTemplate_);
    if (s == kStatusOk && hasEntries(gps_)) s = ifd0_->setValues(kGpsPointer);
    if (s == kStatusOk) s = tiff.setFirstIfdOffset(ifd0_->position());
    return s;
}

Status ExifDirectorySet::writeExif() {
    if (!ifd0_ || !exif_) return kStatusBadState;
    // Decided once, so the pointer row added before the Exif IFD is written and the Interop write
    // after it agree.
    const bool withInterop = hasEntries(interop_);
    Status s = kStatusOk;
    if (withInterop) s = exif_->addEntries(kInteropPointer);
    if (s == kStatusOk && exifTemplate_) s = exif_->addEntriesWithValues(exifTemplate_);
    if (s == kStatusOk) s = exif_->write();
    // The Interop IFD is written after the Exif IFD, and its position then fills the pointer slot
    // reserved there.
    if (s == kStatusOk && withInterop) {
        s = interop_->write();
        if (s == kStatusOk) s = storePointer(*exif_, kTagInteropIfdPointer, interop_->position());
    }
    if (s == kStatusOk && exif_->findEntry(kTagExifVersion)) s = kExifVersion0221.setIn(*exif_, "0221");
    if (s == kStatusOk) s = storePointer(*ifd0_, exifPointerTag_, exif_->position());
    if (s == kStatusOk && hasEntries(gps_)) s = writeGps();
    return s;
}

Status ExifDirectorySet::writeGps() {
    if (!ifd0_ || !gps_) return kStatusBadState;
    if (gps_->isEmpty()) return kStatusOk;  // an empty GPS directory is neither written nor referenced
    Status s = kStatusOk;
    // The GPS template rows are added with values before the write, and their values are set again
    // after it.
    if (gpsTemplate_) s = gps_->addEntriesWithValues(gpsTemplate_);
    if (s == kStatusOk) s = gps_->write();
    if (s == kStatusOk && gpsTemplate_) s = gps_->setValues(gpsTemplate_);
    if (s == kStatusOk) s = storePointer(*ifd0_, kTagGpsIfdPointer, gps_->position());
    return s;
}

// Writes a child with entries, then stores its position under `tag` in the parent; a null or empty
// child changes nothing.
static Status linkInto(TagDirectory* child, TagDirectory& parent, std::uint16_t tag) {
    if (!hasEntries(child)) return kStatusOk;
    Status s = child->write();
    if (s == kStatusOk) s = storePointer(parent, tag, child->position());
    return s;
}

Status ExifDirectorySet::linkThumbnailExif() {
    if (!ifd0_ || !ifd1_) return kStatusBadState;
    return linkInto(thumbExif_, *ifd1_, kTagExifIfdPointer);
}

Status ExifDirectorySet::linkThumbnailGps() {
    if (!ifd0_ || !ifd1_) return kStatusBadState;
    return linkInto(thumbGps_, *ifd1_, kTagGpsIfdPointer);
}

Status ExifDirectorySet::rewriteAll() {
    for (TagDirectory* d : {ifd0_, exif_, ifd1_, gps_, thumbExif_, thumbGps_, interop_}) {
        // Null, unplaced and empty directories are skipped. The loop returns at the first failed
        // write, leaving the later ones unwritten.
        if (!d || !d->isPlaced() || d->isEmpty()) continue;
        Status s = d->write();
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

}  // namespace rawdev
