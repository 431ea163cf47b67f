/*
 * Holds the checks and strip bookkeeping shared by the strip readers. openImage closes any earlier
 * state and validates the photometric interpretation, the required tags, the sizes and the sample
 * format. openStrips then loads the offset and byte-count arrays and rowsPerStrip, and
 * checkStripsFit checks them against the stream before a subclass sizes any buffer. readAt seeks
 * and reads the stream for the subclasses. close returns every field to the nothing-open state
 * that width 0 marks.
 */
#include "StripReader.h"

#include <new>

namespace codec {

namespace {

const std::uint16_t kOne[] = {1};
const std::uint16_t kTwo[] = {2};
// The largest 32-bit value as the RowsPerStrip default; openStrips clamps it to the height, giving
// one strip a plane.
const std::uint32_t kAllRows[] = {4294967295u};

}  // namespace

// Casts the type expression to 16 bits and fills a TagDef in member order: tag, typeAndFlags,
// count, defaultValue.
#define ROW(tag, type, count, value) {tag, static_cast<std::uint16_t>(type), count, value}

// Ends with a count-0 row, which is where TagDef::find stops. When a reader passes
// kStripRequiredTags, the defaults of the tags on that list are never used, because an absent one
// has already failed with kTagMissing.
const TagDef kStripTags[] = {
    ROW(256, kShortOrLong, 1, nullptr),   // ImageWidth
    ROW(257, kShortOrLong, 1, nullptr),   // ImageLength
    ROW(277, kShort, 1, kOne),            // SamplesPerPixel
    ROW(259, kShort, 1, kOne),            // Compression
    ROW(262, kShort, 1, nullptr),         // PhotometricInterpretation
    ROW(273, kShortOrLong, 1, nullptr),   // StripOffsets
    ROW(278, kShortOrLong, 1, kAllRows),  // RowsPerStrip
    ROW(279, kShortOrLong, 1, nullptr),   // StripByteCounts
    ROW(282, kRational, 1, nullptr),      // XResolution
    ROW(283, kRational, 1, nullptr),      // YResolution
    ROW(284, kShort, 1, kOne),            // PlanarConfiguration
    ROW(296, kShort, 1, kTwo),            // ResolutionUnit
    {0, 0, 0, nullptr},
};

const std::uint16_t kStripRequiredTags[] = {258, 259, 277, 278, 296, 0};

// Also called at the start of openImage and by the destructor, so a reopen starts from a clean
// state.
void StripReader::close() {
    stripOffsets_.reset();
    stripByteCounts_.reset();
    stripBuffer_.reset();
    stripBufferSize_ = 0;
    width = height = rowWidth = 0;
    rowsPerStrip = stripCount = rowsDone = 0;
    planar_ = 1;
}

CodecStatus StripReader::openImage(std::uint16_t photometric, const std::uint16_t* required, bool planarAllowed) {
    close();
    std::uint16_t p = 0;
    // Photometric is read first, so an image of another kind reports kWrongPhotometric before any
    // missing tag.
    CodecStatus s = TagDef::getFrom(kStripTags, 262, &p, *ifd_);
    if (s != kOk) return s;
    if (p != photometric) return kWrongPhotometric;
    // A null list skips the required-tag check.
    for (const std::uint16_t* t = required; t && *t; ++t)
        if (!ifd_->find(*t)) return kTagMissing;

    std::uint32_t w = 0, h = 0;
    std::uint16_t compression = 0, planar = 0, unit = 0, samples = 0;
    Rational resolution;
    if ((s = TagDef::getFrom(kStripTags, 256, &w, *ifd_)) != kOk) return s;
    if ((s = TagDef::getFrom(kStripTags, 257, &h, *ifd_)) != kOk) return s;
    if ((s = TagDef::getFrom(kStripTags, 259, &compression, *ifd_)) != kOk) return s;
    // Both resolutions are read into the same variable only to check their presence and type; with
    // no default, an absent one gives kTagMissing.
    if ((s = TagDef::getFrom(kStripTags, 282, &resolution, *ifd_)) != kOk) return s;
    if ((s = TagDef::getFrom(kStripTags, 283, &resolution, *ifd_)) != kOk) return s;
    if ((s = TagDef::getFrom(kStripTags, 284, &planar, *ifd_)) != kOk) return s;
    if ((s = TagDef::getFrom(kStripTags, 296, &unit, *ifd_)) != kOk) return s;
    if (w == 0 || h == 0 || (planar != 1 && planar != 2) || unit < 1 || unit > 3) return kBadTagValue;
    // Sizes are signed 32-bit in the rasters and images.
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return kNoMemory;
    if ((s = TagDef::getFrom(kStripTags, 277, &samples, *ifd_)) != kOk) return s;
    if (samples != 3) return kUnsupported;
    std::uint16_t bits[3] = {};
    // kStripTags has no BitsPerSample row, so a local row asks for exactly 3 SHORT values.
    const TagDef bitsRow = {258, kShort, 3, nullptr};
    if ((s = bitsRow.get(bits, *ifd_)) != kOk) return s;
    if (compression != 1 || bits[0] != 8 || bits[1] != 8 || bits[2] != 8) return kUnsupported;
    if (planar == 2 && !planarAllowed) return kUnsupported;
    width = rowWidth = std::int32_t(w);
    height = std::int32_t(h);
    planar_ = planar;
    return kOk;
}

CodecStatus StripReader::openStrips() {
    const TiffEntry* offsets = ifd_->find(273);
    const TiffEntry* counts = ifd_->find(279);
    if (!offsets || !counts) return kTagMissing;
    // Every strip needs one offset and one byte count.
    if (offsets->count != counts->count) return kCountMismatch;
    const std::uint32_t n = offsets->count;
    // Both arrays are sized from the entries' own count; a count of 0 gives empty arrays, and
    // stripCount 0.
    stripOffsets_.reset(new (std::nothrow) std::uint32_t[n]);
    stripByteCounts_.reset(new (std::nothrow) std::uint32_t[n]);
    if (!stripOffsets_ || !stripByteCounts_) return kNoMemory;
    CodecStatus s = ifd_->getIntegers(273, stripOffsets_.get());
    if (s == kOk) s = ifd_->getIntegers(279, stripByteCounts_.get());
    if (s != kOk) return s;
    std::uint32_t rps = 0;
    if ((s = TagDef::getFrom(kStripTags, 278, &rps, *ifd_)) != kOk) return s;
    // Refused because rowsPerStrip later divides row numbers.
    if (rps == 0) return kBadTagValue;
    // Clamped to the height: 4294967295 with height 100 gives 100.
    rowsPerStrip = rps < std::uint32_t(height) ? rps : std::uint32_t(height);
    stripCount = n;
    return kOk;
}

CodecStatus StripReader::checkStripsFit(std::uint64_t dataBytes) const {
    const std::uint64_t size = ifd_->tiff()->size();
    for (std::uint32_t i = 0; i < stripCount; ++i)
        if (std::uint64_t(stripOffsets_[i]) + stripByteCounts_[i] > size) return kBadArgument;
    // Example: 1000 x 1000 RGB takes 3,000,000 bytes, so a shorter stream cannot carry it.
    return dataBytes > size ? kBadTagValue : kOk;
}

CodecStatus StripReader::readAt(std::uint32_t offset, std::uint32_t n, std::uint8_t* out) {
    rawdev::TiffStream* tiff = ifd_->tiff();
    // The read runs only when the seek succeeds; the first failing status is returned.
    CodecStatus s = tiff->seek(offset);
    if (s == kOk) s = tiff->readBytes(n, out);
    return s;
}

}  // namespace codec
