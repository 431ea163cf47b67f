/*
 * Rebuilds a JPEG's Exif APP1 segment into the output stream `out_`. begin copies every source
 * byte before the TIFF header, then builds an OffsetStream view starting at the new header, with a
 * TiffStream and directory set on top of it. The directories are then copied from the source
 * through the tag templates, with their pointers patched, and thumbnail data is appended at the
 * view's end. closeApp1 writes the segment length eight bytes before the header. finish appends
 * the rest of the source after its APP1, and end rewrites the directories and frees everything. A
 * non-null `reader_` marks a rewrite under way, and later steps need the earlier ones done in
 * order.
 */
#include "ExifRewriter.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "ExifTagTemplates.h"

namespace qvrcmp {

using namespace rawdev;

namespace {

constexpr std::uint16_t kTagStripOffsets = 273;
constexpr std::uint16_t kTagStripByteCounts = 279;
constexpr std::uint16_t kTagThumbnailOffset = 513;
constexpr std::uint16_t kTagThumbnailLength = 514;
// The APP1 length field is 16 bits and counts itself, the six-byte identifier and the TIFF data,
// hence the `+ 8` added to view sizes below.
constexpr std::uint32_t kMaxApp1Length = 0xFFFF;
// Caps the strip count taken from the source before two vectors of that size are allocated.
constexpr std::uint32_t kMaxStrips = 0xFFFF;

bool hasEntries(const TagDirectory* d) { return d && !d->isEmpty(); }

// Adds a pointer entry unless it is there already.
Status addPointer(TagDirectory& d, std::uint16_t tag) {
    // An entry the caller declared already, or one added earlier, is kept, so no tag appears
    // twice.
    if (d.findEntry(tag)) return kStatusOk;
    return d.addEntry(tag, kTypeLong, 1);
}

Status storePointer(TagDirectory& parent, std::uint16_t tag, std::uint32_t offset) {
    return parent.setValue(tag, &offset);
}

// Writes a sub-directory and stores its position in its parent's pointer: a
// copy of the source's through `table` when the source's has entries;
// otherwise the new one, when it has entries or the parent points to it (so
// that no pointer is left with the source's stale offset).
Status linkChild(TagDirectory& parent, std::uint16_t tag, TagDirectory* child, const TagDirectory* source,
                 const TagTemplate* table) {
    if (!child) return kStatusOk;
    Status s = kStatusOk;
    if (hasEntries(source))
        s = child->copyFrom(*source, table);
    else if (hasEntries(child) || parent.findEntry(tag))
        s = child->write();
    if (s != kStatusOk) return s;
    // The child is linked only once it is placed and the parent holds the pointer entry; otherwise
    // the child's position is not recorded anywhere.
    if (child->isPlaced() && parent.findEntry(tag)) s = storePointer(parent, tag, child->position());
    return s;
}

Status readBe16At(MemoryStream* s, std::uint32_t at, std::uint16_t* value) {
    unsigned char b[2];
    Status st = s->seek(at);
    if (st == kStatusOk) st = s->read(2, b);
    // Segment lengths in a JPEG are big-endian, high byte first.
    if (st == kStatusOk) *value = std::uint16_t(b[0] << 8 | b[1]);
    return st;
}

}  // namespace

void NewExifDirectories::dropThumbnail() {
    // Each pointer is nulled after deletion, so a second call deletes nothing twice.
    for (TagDirectory** d : {&ifd1_, &thumbExif_, &thumbGps_}) {
        delete *d;
        *d = nullptr;
    }
}

Status copyStream(FormatStream* from, FormatStream* to, std::uint32_t n) {
    unsigned char local[512];
    unsigned char* buffer = nullptr;
    std::uint32_t chunk = 0;
    // Tries 16384, 8192, 4096, 2048 and then 1024 bytes, stopping at the first allocation that
    // succeeds.
    for (std::uint32_t want = 16384; want >= 1024 && !buffer; want /= 2) {
        buffer = static_cast<unsigned char*>(std::malloc(want));
        if (buffer) chunk = want;
    }
    const bool own = buffer != nullptr;
    // If every allocation fails, the 512-byte stack buffer is used, so the copy still runs, only
    // more slowly.
    if (!own) {
        buffer = local;
        chunk = sizeof local;
    }
    Status s = kStatusOk;
    // When n is 0 nothing is read or written and the call returns OK; the first failing read or
    // write ends the loop.
    for (std::uint32_t left = n; left > 0 && s == kStatusOk;) {
        const std::uint32_t k = left < chunk ? left : chunk;
        s = from->read(k, buffer);
        if (s == kStatusOk) s = to->write(k, buffer);
        left -= k;
    }
    if (own) std::free(buffer);
    return s;
}

// The directories and TIFF stream were built on `view_`, so they are deleted first; nulling
// `reader_` makes every step except begin return the bad-state code.
void ExifRewriter::release() {
    delete dirs_;
    dirs_ = nullptr;
    delete tiff_;
    tiff_ = nullptr;
    delete view_;
    view_ = nullptr;
    reader_ = nullptr;
    src_ = nullptr;
}

Status ExifRewriter::begin(JpegSegmentReader* reader, MemoryStream* source) {
    if (reader_) return kStatusBadState;
    if (!reader || !source || !out_ || !reader->hasExif() || !reader->exifView()) return kStatusBadArgument;
    // The TIFF header's real place: whatever segments come before the APP1.
    const std::uint32_t sourceTiff = reader->exifView()->base();
    // Below 10 there is no room for the APP1 marker, the length field and the identifier that
    // precede the header; finish reads the length at `sourceTiff - 8`.
    if (sourceTiff < 10 || sourceTiff > source->size()) return kStatusBadArgument;

    Status s = out_->seek(0);
    if (s == kStatusOk) s = source->seek(0);
    // The copy includes the source's APP1 marker, its length field (patched in closeApp1) and its
    // identifier.
    if (s == kStatusOk) s = copyStream(source, out_, sourceTiff);
    if (s != kStatusOk) return s;
    tiffPos_ = out_->tell();

    view_ = new (std::nothrow) OffsetStream(out_, tiffPos_);
    if (view_) tiff_ = new (std::nothrow) TiffStream(view_);
    if (tiff_) dirs_ = new (std::nothrow) NewExifDirectories(view_);
    // A failed allocation and a failed createDirectories are both reported as no memory, after
    // everything made so far is released.
    if (!dirs_ || dirs_->createDirectories(*tiff_) != kStatusOk) {
        release();
        return kStatusNoMemory;
    }
    reader_ = reader;
    src_ = source;
    s = dirs_->exifIfd()->addEntry(kTagExifVersion, kTypeUndefined, 4);
    // The new header keeps the source's byte order.
    if (s == kStatusOk) s = tiff_->writeHeader(reader->exifTiffStream()->fileOrder());
    return s;
}

Status ExifRewriter::writeMainDirectories() {
    if (!reader_) return kStatusBadState;
    TagDirectory& ifd0 = *dirs_->ifd0();
    TagDirectory& exif = *dirs_->exifIfd();
    const TagDirectory* srcIfd0 = reader_->ifd0();
    const TagDirectory* srcExif = reader_->exifIfd();
    if (!srcIfd0 || !srcExif) return kStatusNoExif;

    // The pointer entries are added before copyFrom places IFD0, so the directory is laid out with
    // them. The Exif pointer is always added, while the interop and GPS pointers are added only
    // when either the new or the source directory has entries.
    Status s = addPointer(ifd0, kTagExifIfdPointer);
    if (s == kStatusOk && (hasEntries(dirs_->interop()) || hasEntries(reader_->interop())))
        s = addPointer(exif, kTagInteropIfdPointer);
    if (s == kStatusOk && (hasEntries(dirs_->gps()) || hasEntries(reader_->gps())))
        s = addPointer(ifd0, kTagGpsIfdPointer);

    if (s == kStatusOk) s = ifd0.copyFrom(*srcIfd0, kIfd0Template);
    // IFD0's position exists only after copyFrom has placed it.
    if (s == kStatusOk) s = tiff_->setFirstIfdOffset(ifd0.position());
    if (s == kStatusOk) s = exif.copyFrom(*srcExif, kExifIfdTemplate);
    if (s == kStatusOk) s = storePointer(ifd0, kTagExifIfdPointer, exif.position());
    if (s == kStatusOk) s = linkChild(exif, kTagInteropIfdPointer, dirs_->interop(), reader_->interop(), kInteropIfdTemplate);
    if (s == kStatusOk) s = linkChild(ifd0, kTagGpsIfdPointer, dirs_->gps(), reader_->gps(), kGpsIfdTemplate);
    return s;
}

Status ExifRewriter::writeThumbnailDirectory() {
    if (!reader_) return kStatusBadState;
    const TagDirectory* srcIfd1 = reader_->ifd1();
    // If the source has no IFD1, the new IFD1 is never placed, and closeApp1 drops it.
    if (!srcIfd1) return kStatusOk;
    TagDirectory& ifd1 = *dirs_->ifd1();

    Status s = kStatusOk;
    if (hasEntries(reader_->thumbnailExif())) s = addPointer(ifd1, kTagExifIfdPointer);
    if (s == kStatusOk && hasEntries(reader_->thumbnailGps())) s = addPointer(ifd1, kTagGpsIfdPointer);
    if (s != kStatusOk) return s;

    // When both are present, strips take precedence over a JPEG thumbnail.
    if (srcIfd1->findEntry(kTagStripOffsets) && srcIfd1->findEntry(kTagStripByteCounts)) {
        s = ifd1.copyFrom(*srcIfd1, kStripThumbnailTemplate);
        if (s == kStatusOk) s = relocateStrips();
    } else if (srcIfd1->findEntry(kTagThumbnailOffset) && srcIfd1->findEntry(kTagThumbnailLength)) {
        s = copyJpegThumbnail();
    } else {
        return kStatusOk;  // nothing to carry: IFD1 stays unwritten and is dropped
    }
    // IFD1 is linked as IFD0's next directory only after it has been written.
    if (s == kStatusOk) s = dirs_->ifd0()->setNextOffset(ifd1.position());
    if (s == kStatusOk)
        s = linkChild(ifd1, kTagExifIfdPointer, dirs_->thumbnailExif(), reader_->thumbnailExif(), kExifIfdTemplate);
    if (s == kStatusOk)
        s = linkChild(ifd1, kTagGpsIfdPointer, dirs_->thumbnailGps(), reader_->thumbnailGps(), kGpsIfdTemplate);
    return s;
}

Status ExifRewriter::relocateStrips() {
    const TagDirectory& srcIfd1 = *reader_->ifd1();
    TagDirectory& ifd1 = *dirs_->ifd1();
    const std::uint32_t n = srcIfd1.entryCount(kTagStripOffsets);
    // Offsets and byte counts must pair up, one of each per strip.
    if (n == 0 || n > kMaxStrips || srcIfd1.entryCount(kTagStripByteCounts) != n) return kStatusBadCount;
    std::vector<std::uint32_t> offsets(n), counts(n);
    Status s = srcIfd1.getLongs(kTagStripOffsets, offsets.data());
    if (s == kStatusOk) s = srcIfd1.getLongs(kTagStripByteCounts, counts.data());
    if (s != kStatusOk) return s;

    OffsetStream* srcView = reader_->exifView();
    for (std::uint32_t i = 0; i < n && s == kStatusOk; ++i) {
        // Each strip is appended at the view's current end. `at` is taken before the source seek,
        // and its value replaces the old offset, so the new offsets count from the new TIFF
        // header.
        s = view_->seekEnd();
        const std::uint32_t at = view_->tell();
        if (s == kStatusOk) s = srcView->seek(offsets[i]);
        if (s == kStatusOk) s = copyStream(srcView, view_, counts[i]);
        offsets[i] = at;
    }
    if (s != kStatusOk) return s;

    // The values go back in the entries' own types.
    for (std::uint16_t tag : {kTagStripOffsets, kTagStripByteCounts}) {
        const std::vector<std::uint32_t>& values = tag == kTagStripOffsets ? offsets : counts;
        const DirectoryEntry* e = ifd1.findEntry(tag);
        if (!e) return kStatusTagAbsent;
        // SHORT entries keep their type, so every value must be at most 65535; for example, a
        // strip moved to 70000 fails the whole step.
        if (e->type == kTypeShort) {
            std::vector<std::uint16_t> shorts(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                if (values[i] > 0xFFFF) return 1202;
                shorts[i] = static_cast<std::uint16_t>(values[i]);
            }
            s = ifd1.setValue(tag, shorts.data());
        } else {
            s = ifd1.setValue(tag, values.data());
        }
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

Status ExifRewriter::copyJpegThumbnail() {
    const TagDirectory& srcIfd1 = *reader_->ifd1();
    TagDirectory& ifd1 = *dirs_->ifd1();
    const DirectoryEntry* offsetEntry = srcIfd1.findEntry(kTagThumbnailOffset);
    const DirectoryEntry* lengthEntry = srcIfd1.findEntry(kTagThumbnailLength);
    // Both entries must be a single LONG, so that the `value` field holds the number itself.
    for (const DirectoryEntry* e : {offsetEntry, lengthEntry})
        if (e->type != kTypeLong || e->count != 1) return 1202;
    const std::uint32_t offset = offsetEntry->value;
    const std::uint32_t length = lengthEntry->value;
    if (offset == 0) return kStatusUnsupported;
    // A thumbnail longer than 65535 bytes could never fit within a 16-bit APP1 length.
    if (length > 0xFFFF) return kStatusThumbnailTooLarge;

    Status s = ifd1.copyFrom(srcIfd1, kJpegThumbnailTemplate);
    // Offsets count from the TIFF header, in the source as in the output.
    if (s == kStatusOk) s = view_->seekEnd();
    const std::uint32_t at = view_->tell();
    OffsetStream* srcView = reader_->exifView();
    if (s == kStatusOk) s = srcView->seek(offset);
    if (s == kStatusOk) s = copyStream(srcView, view_, length);
    // Only the offset changes, because the length copied through the template is still correct.
    if (s == kStatusOk) s = ifd1.setValue(kTagThumbnailOffset, &at);
    return s;
}

Status ExifRewriter::closeApp1() {
    TagDirectory* ifd1 = dirs_->ifd1();
    if (!ifd1) return kStatusBadState;
    if (!ifd1->isPlaced()) {
        dirs_->dropThumbnail();
        ifd1 = nullptr;
    }
    // For example, a view of 70000 bytes gives 70008, which is over the limit, so the thumbnail is
    // cut.
    std::uint64_t length = std::uint64_t(view_->size()) + 8;
    if (length > kMaxApp1Length && ifd1) {
        // The thumbnail and everything after it go; the main directories stay.
        const std::uint32_t cut = ifd1->position();
        Status s = dirs_->ifd0()->setNextOffset(0);
        // Everything from IFD1's position onward was written by writeThumbnailDirectory, so
        // truncating there keeps the main directories whole. For example, a cut at 30000 gives a
        // length of 30008.
        if (s == kStatusOk) s = out_->truncate(tiffPos_ + cut);
        if (s != kStatusOk) return s;
        dirs_->dropThumbnail();
        length = std::uint64_t(cut) + 8;
    }
    // If the segment is still too long without the thumbnail, the Exif block cannot be written at
    // all.
    if (length > kMaxApp1Length) return kStatusNoExif;
    const unsigned char field[2] = {static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    // The length field sits eight bytes before the header. Afterwards the stream returns to its
    // end, where finish appends the rest of the source.
    Status s = out_->seek(tiffPos_ - 8);
    if (s == kStatusOk) s = out_->write(2, field);
    if (s == kStatusOk) s = out_->seekEnd();
    return s;
}

Status ExifRewriter::finish() {
    if (!reader_) return kStatusBadState;
    Status s = closeApp1();
    if (s != kStatusOk) return s;
    // The rest of the source after its APP1: later segments and the image data.
    const std::uint32_t sourceTiff = reader_->exifView()->base();
    std::uint16_t app1Length = 0;
    s = readBe16At(src_, sourceTiff - 8, &app1Length);
    if (s != kStatusOk) return s;
    // The length counts from the length field itself. For example, a header at 20 with a length of
    // 5000 gives 5012, the first byte after the source's APP1.
    const std::uint64_t rest = std::uint64_t(sourceTiff) - 8 + app1Length;
    if (rest > src_->size()) return kStatusBadArgument;
    s = src_->seek(static_cast<std::uint32_t>(rest));
    if (s == kStatusOk) s = copyStream(src_, out_, src_->size() - static_cast<std::uint32_t>(rest));
    return s;
}

Status ExifRewriter::end() {
    if (!reader_) return kStatusBadState;
    // The caller's values, set after finish, reach the output here. The rewriter is released even
    // on failure, so it can begin again.
    const Status s = dirs_->rewriteAll();
    release();
    return s;
}

}  // namespace qvrcmp
