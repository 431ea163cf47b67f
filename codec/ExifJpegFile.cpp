/*
 * Reads a JPEG file's Exif block and thumbnail through a stream it does not own. `parse` builds a
 * `Reader`, the format layer's segment reader made to create `TiffIfd` directories on a
 * `TiffHeader`, and keeps it in `reader_`. Every getter and thumbnail operation reads from that
 * reader's directories and answers "not loaded" values while `reader_` is null, so `parse` must
 * come first. The thumbnail operations share one path: `loadThumbnail` chooses between strips and
 * a JPEG stream, then each caller moves, resamples or converts the result into its own form.
 */
#include "ExifJpegFile.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "CodecConverter.h"
#include "RgbStripReader.h"
#include "StripReader.h"
#include "TagDef.h"
#include "TagTables.h"
#include "YccStripReader.h"
#include "rawdev/formats/JpegSegmentReader.h"
#include "rawdev/support/RowMemory.h"

namespace codec {

// The format layer's segment reader, keeping the codec's classes: every
// directory it loads is a TiffIfd on a TiffHeader.
class ExifJpegFile::Reader : public rawdev::JpegSegmentReader {
public:
    explicit Reader(CodecStream* stream) : rawdev::JpegSegmentReader(stream) {}
    // Clearing here rather than in the base destructor keeps this class's delete overrides
    // reachable for any virtual calls `clear` makes, since inside a base destructor virtual calls
    // dispatch to the base versions.
    ~Reader() override { clear(); }

protected:
    // The structure passed in is always one newTiffStream made.
    rawdev::TagDirectory* newDirectory(rawdev::TiffStream* tiff) override {
        // The nothrow allocation turns a failure into a null return instead of an exception,
        // keeping the codec's rule that nothing throws.
        return new (std::nothrow) TiffIfd(static_cast<TiffHeader*>(tiff));
    }
    // Deleting through the derived type runs the `TiffIfd` destructor, whether or not the base
    // destructor is virtual.
    void deleteDirectory(rawdev::TagDirectory* directory) override { delete static_cast<TiffIfd*>(directory); }
    rawdev::TiffStream* newTiffStream(rawdev::FormatStream* view) override { return new (std::nothrow) TiffHeader(view); }
    void deleteTiffStream(rawdev::TiffStream* tiff) override { delete static_cast<TiffHeader*>(tiff); }
};

namespace {

constexpr std::uint16_t kTagOrientation = 274;
constexpr std::uint16_t kTagPhotometric = 262;
constexpr std::uint16_t kTagJpegOffset = 513;
constexpr std::uint16_t kTagJpegLength = 514;
constexpr std::uint16_t kTagPixelX = 40962;
constexpr std::uint16_t kTagPixelY = 40963;
// The largest JPEG thumbnail length accepted; a longer one gives kThumbnailTooLarge.
constexpr std::uint32_t kMaxJpegThumbnail = 65535;

// These defaults are used by `checkYcbcr` when YCbCrCoefficients is absent, and they are also
// forced onto every YCbCr thumbnail before conversion.
const Rational kDefaultCoefficients[3] = {{299, 1000}, {587, 1000}, {114, 1000}};
const Rational kDefaultBlackWhite[6] = {{0, 1}, {255, 1}, {128, 1}, {255, 1}, {128, 1}, {255, 1}};
// The default value for ResolutionUnit, used by the row in `checkYcbcr`.
const std::uint16_t kInches[] = {2};

// These are bit flags: kShortOrLongValue is both bits, so `accepts & kShortOnly` and `accepts &
// kLongOnly` each hold for it.
enum Accepts { kShortOnly = 1, kLongOnly = 2, kShortOrLongValue = 3 };

// The tag's value when the IFD holds it as one SHORT or LONG (as `accepts` says).
bool oneInteger(const TiffIfd* ifd, std::uint16_t tag, int accepts, std::uint32_t* value) {
    // A null directory gives false, so the getters fall back to their defaults when that directory
    // was not loaded. Example: an Orientation stored as a LONG, asked for with kShortOnly, also
    // gives false.
    const TiffEntry* e = ifd ? ifd->find(tag) : nullptr;
    if (!e || e->count != 1) return false;
    const bool fits = (e->type == kShort && (accepts & kShortOnly)) || (e->type == kLong && (accepts & kLongOnly));
    return fits && ifd->getIntegers(tag, value) == kOk;
}

bool zeroDenominator(const Rational* r, int n) {
    for (int i = 0; i < n; ++i)
        if (r[i].denominator == 0) return true;
    return false;
}

}  // namespace

ExifJpegFile::ExifJpegFile(CodecStream* stream) : stream_(stream) {}

ExifJpegFile::~ExifJpegFile() = default;

// `close` runs first so that a second parse starts empty. The reader is dropped on failure, so
// every getter afterwards sees nothing loaded.
CodecStatus ExifJpegFile::parse() {
    close();
    reader_.reset(new (std::nothrow) Reader(stream_));
    if (!reader_) return kNoMemory;
    // The format layer's signed status carries the same numbers as CodecStatus, as CodecStatus.h
    // asserts.
    const CodecStatus s = CodecStatus(reader_->parse());
    if (s != kOk) reader_.reset();
    return s;
}

void ExifJpegFile::close() {
    reader_.reset();
    frameSizeFirst_ = 0;
}

// --- the loaded structure -------------------------------------------------------

TiffIfd* ExifJpegFile::ifd0() const { return reader_ ? static_cast<TiffIfd*>(reader_->ifd0()) : nullptr; }
// Each accessor answers null without a reader. The casts hold because `Reader::newDirectory` only
// ever makes `TiffIfd` objects.
TiffIfd* ExifJpegFile::ifd1() const { return reader_ ? static_cast<TiffIfd*>(reader_->ifd1()) : nullptr; }
TiffIfd* ExifJpegFile::exifIfd() const { return reader_ ? static_cast<TiffIfd*>(reader_->exifIfd()) : nullptr; }
TiffIfd* ExifJpegFile::gpsIfd() const { return reader_ ? static_cast<TiffIfd*>(reader_->gps()) : nullptr; }
TiffIfd* ExifJpegFile::ifd1ExifIfd() const {
    return reader_ ? static_cast<TiffIfd*>(reader_->thumbnailExif()) : nullptr;
}
TiffIfd* ExifJpegFile::ifd1GpsIfd() const {
    return reader_ ? static_cast<TiffIfd*>(reader_->thumbnailGps()) : nullptr;
}
TiffIfd* ExifJpegFile::interopIfd() const { return reader_ ? static_cast<TiffIfd*>(reader_->interop()) : nullptr; }
TiffHeader* ExifJpegFile::exifHeader() const {
    return reader_ ? static_cast<TiffHeader*>(reader_->exifTiffStream()) : nullptr;
}
OffsetCodecStream* ExifJpegFile::exifStream() const { return reader_ ? reader_->exifView() : nullptr; }

// --- APP2 segments --------------------------------------------------------------

int ExifJpegFile::app2Count() const { return reader_ ? reader_->app2Count() : 0; }

std::uint16_t ExifJpegFile::app2Length(int index) const {
    // `app2Count` answers 0 without a reader, so this index check also keeps `reader_` from being
    // dereferenced while it is null.
    if (index < 0 || index >= app2Count()) return 0;
    return std::uint16_t(reader_->app2Segment(index).length);
}

CodecStatus ExifJpegFile::readApp2(int index, std::uint8_t* buffer, std::uint32_t room) {
    if (index < 0 || index >= app2Count()) return kBadArgument;
    const rawdev::App2Segment& segment = reader_->app2Segment(index);
    if (segment.length > room || (segment.length != 0 && !buffer)) return kBadArgument;
    // An empty segment returns before the stream is touched, so a null buffer is accepted when the
    // room is 0.
    if (segment.length == 0) return kOk;
    // The position is restored even when the seek or the read fails. The first failure wins, and
    // otherwise the status of the seek back is returned.
    const std::uint32_t kept = stream_->tell();
    CodecStatus s = CodecStatus(stream_->seek(segment.offset));
    if (s == kOk) s = CodecStatus(stream_->read(segment.length, buffer));
    const CodecStatus back = CodecStatus(stream_->seek(kept));
    return s != kOk ? s : back;
}

// --- attributes -----------------------------------------------------------------

std::int32_t ExifJpegFile::orientation() const {
    // kNotLoaded (1001) tells "not parsed" apart from Orientation being absent or not one SHORT,
    // which both give 1.
    if (!ifd0()) return kNotLoaded;
    std::uint32_t v;
    return oneInteger(ifd0(), kTagOrientation, kShortOnly, &v) ? std::int32_t(v) : 1;
}

// `oneInteger` handles a null IFD1, so this also answers 1 when there is no thumbnail directory.
std::int32_t ExifJpegFile::thumbnailOrientation() const {
    std::uint32_t v;
    return oneInteger(ifd1(), kTagOrientation, kShortOnly, &v) ? std::int32_t(v) : 1;
}

std::int32_t ExifJpegFile::pixelXDimension() const {
    std::uint32_t v;
    return oneInteger(exifIfd(), kTagPixelX, kShortOrLongValue, &v) ? std::int32_t(v) : -1;
}

std::int32_t ExifJpegFile::pixelYDimension() const {
    std::uint32_t v;
    return oneInteger(exifIfd(), kTagPixelY, kShortOrLongValue, &v) ? std::int32_t(v) : -1;
}

std::int32_t ExifJpegFile::frameWidth() const { return reader_ ? reader_->headerParser().frameWidth() : 0; }

std::int32_t ExifJpegFile::frameHeight() const { return reader_ ? reader_->headerParser().frameHeight() : 0; }

std::int32_t ExifJpegFile::width() const {
    if (!exifIfd()) return kNotLoaded;
    std::uint32_t x, y;
    // Both Exif dimensions must be valid even when only the width is wanted. Example: PixelX 4000,
    // PixelY 3000 on a 4032x3024 frame gives 4000. PixelX 5000 gives the frame's 4032, and so does
    // setting frameSizeFirst to 1.
    if (frameSizeFirst_ != 1 && oneInteger(exifIfd(), kTagPixelX, kShortOrLongValue, &x) &&
        oneInteger(exifIfd(), kTagPixelY, kShortOrLongValue, &y) && x <= std::uint32_t(frameWidth()) &&
        y <= std::uint32_t(frameHeight()))
        return std::int32_t(x);
    return frameWidth();
}

std::int32_t ExifJpegFile::height() const {
    if (!exifIfd()) return kNotLoaded;
    std::uint32_t x, y;
    if (frameSizeFirst_ != 1 && oneInteger(exifIfd(), kTagPixelX, kShortOrLongValue, &x) &&
        oneInteger(exifIfd(), kTagPixelY, kShortOrLongValue, &y) && x <= std::uint32_t(frameWidth()) &&
        y <= std::uint32_t(frameHeight()))
        return std::int32_t(y);
    return frameHeight();
}

CodecStatus ExifJpegFile::checkYcbcr(std::uint8_t order[3], Rational coefficients[3], std::uint16_t* positioning) const {
    const TiffIfd* main = ifd0();
    const TiffIfd* exif = exifIfd();
    if (!main || !exif) return kBadState;
    CodecStatus s;
    // Only the resolution tags that are present are checked; the row's `get` reports a type or
    // count mismatch, and no value is kept.
    for (std::uint16_t tag : {282, 283}) {
        const TagDef resolution = {tag, kRational, 1, nullptr};
        if (main->find(tag) && (s = resolution.get(nullptr, *main)) != kOk) return s;
    }
    std::uint16_t unit = 0, siting = 0;
    const TagDef unitRow = {296, kShort, 1, kInches};
    if ((s = unitRow.get(&unit, *main)) != kOk) return s;
    if (unit < 1 || unit > 3) return kBadTagValue;
    // This row has no default, so an absent YCbCrPositioning fails here.
    const TagDef sitingRow = {531, kShort, 1, nullptr};
    if ((s = sitingRow.get(&siting, *main)) != kOk) return s;
    if (siting != 1 && siting != 2) return kBadTagValue;
    Rational c[3], blackWhite[6];
    const TagDef coefficientRow = {529, kRational, 3, kDefaultCoefficients};
    if ((s = coefficientRow.get(c, *main)) != kOk) return s;
    if (zeroDenominator(c, 3)) return kBadTagValue;
    const TagDef blackWhiteRow = {532, kRational, 6, kDefaultBlackWhite};
    if ((s = blackWhiteRow.get(blackWhite, *main)) != kOk) return s;
    if (zeroDenominator(blackWhite, 6)) return kBadTagValue;
    std::uint8_t components[4];
    // The four bytes are read from the Exif IFD, not IFD0, and this row has no default.
    const TagDef componentsRow = {37121, kUndefined, 4, nullptr};
    if ((s = componentsRow.get(components, *exif)) != kOk) return s;
    // Each byte must be 0-3 and appear only once. Example: 1, 2, 3, 0 passes and gives order 0, 1,
    // 2. The sequence 1, 1, 3, 0 gives kUnsupported.
    bool seen[4] = {};
    for (std::uint8_t b : components) {
        if (b > 3 || seen[b]) return kUnsupported;
        seen[b] = true;
    }
    if (components[3] != 0) return kUnsupported;
    // The outputs are written only after every check has passed, so a failure leaves the caller's
    // arrays untouched. Each output pointer may be null.
    for (int i = 0; i < 3; ++i) {
        if (order) order[i] = std::uint8_t(components[i] - 1);
        if (coefficients) coefficients[i] = c[i];
    }
    if (positioning) *positioning = siting;
    return kOk;
}

// --- the thumbnail --------------------------------------------------------------

CodecStatus ExifJpegFile::readThumbnailBytes(std::uint8_t* buffer, std::uint32_t room) {
    const TiffIfd* ifd = ifd1();
    if (!ifd) return kBadState;
    std::uint32_t length = 0, offset = 0;
    if (!ifd->find(kTagJpegLength)) return kTagMissing;
    if (!oneInteger(ifd, kTagJpegLength, kLongOnly, &length)) return kBadTagValue;
    // Length 0 returns before the buffer check, so a null buffer is accepted in that case.
    if (length == 0) return kOk;
    if (length > kMaxJpegThumbnail) return kThumbnailTooLarge;
    if (room < length || !buffer) return kBadArgument;
    // A length without a place is a broken directory, not an empty thumbnail:
    // the caller's buffer would keep whatever it held.
    if (!ifd->find(kTagJpegOffset)) return kTagMissing;
    if (!oneInteger(ifd, kTagJpegOffset, kLongOnly, &offset)) return kBadTagValue;
    if (offset == 0) return kUnsupported;
    // Through the Exif view: the thumbnail lies inside its APP1 segment.
    OffsetCodecStream* view = exifStream();
    CodecStatus s = CodecStatus(view->seek(offset));
    if (s == kOk) s = CodecStatus(view->read(length, buffer));
    return s;
}

ExifJpegFile::Thumbnail::~Thumbnail() {
    // The planes go first so that their pages are idle when the row memory is handed back.
    rgb.reset();
    ycc.reset();
    rawdev::releaseIdleRowMemory();
}

CodecStatus ExifJpegFile::openJpeg(MemoryCodecStream& bytes, JpegDecoder& decoder) {
    const TiffIfd* ifd = ifd1();
    if (!ifd) return kBadState;
    std::uint32_t offset = 0, length = 0;
    // An absent tag leaves its value at 0, which the check below refuses with kUnsupported. A tag
    // that is present but is not one LONG gives kBadTagValue instead.
    if (ifd->find(kTagJpegOffset) && !oneInteger(ifd, kTagJpegOffset, kLongOnly, &offset)) return kBadTagValue;
    if (ifd->find(kTagJpegLength) && !oneInteger(ifd, kTagJpegLength, kLongOnly, &length)) return kBadTagValue;
    if (length > kMaxJpegThumbnail) return kThumbnailTooLarge;
    if (offset == 0 || length < 4) return kUnsupported;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[length]);
    if (!buffer) return kNoMemory;
    // The bytes are read through `readThumbnailBytes`, which applies its own tag checks once more,
    // and only then copied into the memory stream.
    CodecStatus s = readThumbnailBytes(buffer.get(), length);
    if (s != kOk) return s;
    if (bytes.reserve(length) != kOk || bytes.load(length, buffer.get()) != kOk) return kNoMemory;
    // The decoder is built by the caller over `bytes`, so it reads from the start once the stream
    // is rewound.
    if ((s = CodecStatus(bytes.seek(0))) != kOk) return s;
    return decoder.readHeader();
}

CodecStatus ExifJpegFile::loadJpeg(Thumbnail& t) {
    MemoryCodecStream bytes;
    JpegDecoder decoder(&bytes);
    CodecStatus s = openJpeg(bytes, decoder);
    if (s == kOk) s = decoder.decodeAll(t.ycc);
    if (s != kOk) return s;
    // Exif thumbnails are co-sited, with the standard luma weights.
    t.ycc->siting = YccImage::kCosited;
    for (int i = 0; i < 3; ++i) t.ycc->coefficients[i] = kDefaultCoefficients[i];
    t.width = decoder.width();
    t.height = decoder.height();
    return kOk;
}

CodecStatus ExifJpegFile::loadStrips(Thumbnail& t) {
    TiffIfd* ifd = ifd1();
    RgbStripReader rgb(ifd);
    CodecStatus s = rgb.open();
    // RGB is tried first. Only kWrongPhotometric from it leads on to the YCbCr reader; any other
    // failure is returned as it is. Example: PhotometricInterpretation 6 goes to the YCbCr path.
    if (s == kOk) {
        if ((s = rgb.readAll(t.rgb)) != kOk) return s;
        t.width = rgb.width;
        t.height = rgb.height;
        return kOk;
    }
    if (s != kWrongPhotometric) return s;
    YccStripReader ycc(ifd);
    if ((s = ycc.open(kStripRequiredTags, kYccTiffTags)) != kOk || (s = ycc.readAll(t.ycc)) != kOk) return s;
    t.width = ycc.width;
    t.height = ycc.height;
    return kOk;
}

CodecStatus ExifJpegFile::loadThumbnail(Thumbnail& t) {
    const TiffIfd* ifd = ifd1();
    // With no IFD1 the result is kOk and both images stay empty; callers check for that.
    if (!ifd) return kOk;
    if (ifd->find(kTagPhotometric)) {
        std::uint16_t photometric = 0;
        const TagDef row = {kTagPhotometric, kShort, 1, nullptr};
        CodecStatus s = row.get(&photometric, *ifd);
        if (s != kOk) return s;
        if (photometric != 2 && photometric != 6) return kUnsupported;
        return loadStrips(t);
    }
    // Without PhotometricInterpretation the thumbnail must be a JPEG stream, located by
    // JPEGInterchangeFormat.
    if (!ifd->find(kTagJpegOffset)) return kBadTagValue;
    return loadJpeg(t);
}

namespace {

// Converts a YCbCr thumbnail into the region (0, 0, width, height) of a
// raster of the given layout; the image may be larger (rounded up to its
// factors).
CodecStatus convertInto(const YccImage& image, RgbRaster& target, std::int32_t layout) {
    // The layout chooses the converter: packed RGB, DIB order, or 0, R, G, B.
    std::unique_ptr<CodecConverter> converter(layout == RgbRaster::kPacked3    ? makeRgbConverter(image.coefficients)
                                              : layout == RgbRaster::kAligned3 ? makeDibConverter(image.coefficients)
                                                                               : makeXrgbConverter(image.coefficients));
    if (!converter) return kNoMemory;
    // The region is the target's size, which may be smaller than the image. Example: a 161x121
    // thumbnail sampled 2x2 has 162x122 planes, and only 161x121 is converted.
    CodecStatus s = converter->setTarget(&target, 0, 0, target.width, target.height);
    if (s == kOk) s = converter->convert(&image, 0, 0);
    // Padding is cleared only for the layouts that have it; layout 0 is packed.
    if (s == kOk && layout != RgbRaster::kPacked3) s = target.clearPadding();
    return s;
}

// Copies a layout-0 raster into a DIB (bottom-up B, G, R) or 0, R, G, B target.
void copyInto(const RgbRaster& source, RgbRaster& target, std::int32_t layout) {
    for (std::int32_t y = 0; y < source.height; ++y) {
        const std::uint8_t* from = source.data + std::size_t(y) * std::size_t(source.stride);
        // DIB rows are stored bottom-up. Example: with height 120, source row 0 goes to target row
        // 119.
        const std::int32_t row = layout == RgbRaster::kAligned3 ? target.height - 1 - y : y;
        std::uint8_t* to = target.data + std::size_t(row) * std::size_t(target.stride);
        for (std::int32_t x = 0; x < source.width; ++x, from += 3) {
            if (layout == RgbRaster::kAligned3) {
                *to++ = from[2];
                *to++ = from[1];
                *to++ = from[0];
            } else {
                *to++ = 0;
                *to++ = from[0];
                *to++ = from[1];
                *to++ = from[2];
            }
        }
    }
}

}  // namespace

CodecStatus ExifJpegFile::fillRaster(Thumbnail& t, RgbRaster& target, std::int32_t layout) {
    // An RGB thumbnail is copied as it is. The target must already have the thumbnail's size.
    if (t.rgb) {
        copyInto(*t.rgb, target, layout);
        return target.clearPadding();
    }
    // The caller's pictures are converted with co-sited chroma and the
    // standard weights, whatever the thumbnail's directory says.
    t.ycc->siting = YccImage::kCosited;
    for (int i = 0; i < 3; ++i) t.ycc->coefficients[i] = kDefaultCoefficients[i];
    return convertInto(*t.ycc, target, layout);
}

CodecStatus ExifJpegFile::readThumbnail(RgbRasterPtr& out) {
    out.reset();
    Thumbnail t;
    CodecStatus s = loadThumbnail(t);
    // A missing IFD1 returns kOk with `out` left null.
    if (s != kOk || (!t.rgb && !t.ycc)) return s;
    if (t.rgb) {
        out = std::move(t.rgb);
        return kOk;
    }
    // A raster of the thumbnail's own size: a JPEG's planes are rounded up to
    // whole sampling cells.
    RgbRasterPtr raster(new (std::nothrow) RgbRaster);
    if (!raster || raster->allocate(t.width, t.height, RgbRaster::kPacked3) != kOk) return kNoMemory;
    // Any conversion failure is reported as kNoMemory.
    if (convertInto(*t.ycc, *raster, RgbRaster::kPacked3) != kOk) return kNoMemory;
    out = std::move(raster);
    return kOk;
}

CodecStatus ExifJpegFile::thumbnailAsYcc(YccImagePtr& out, std::uint16_t v) {
    out.reset();
    if (v != 1 && v != 2) return kBadArgument;
    Thumbnail t;
    CodecStatus s = loadThumbnail(t);
    if (s != kOk || (!t.rgb && !t.ycc)) return s;
    // A YCbCr image that is already sampled 2 x v is handed over without a copy.
    if (t.ycc && t.ycc->hFactor == 2 && t.ycc->vFactor == v) {
        out = std::move(t.ycc);
        return kOk;
    }
    if (t.ycc && t.ycc->hFactor == 2) {
        out = t.ycc->toVerticalSampling(v);
    } else {
        // Samplings the resampling does not take (1 x 1, 1 x 2) go through RGB.
        if (!t.rgb) t.rgb = t.ycc->toRgbRaster();
        if (t.rgb) out = t.rgb->toYcc(2, v);
    }
    // A null result can only come from a failed step, and it is reported as kNoMemory.
    return out ? kOk : kNoMemory;
}

CodecStatus ExifJpegFile::thumbnailAsDib(std::uint8_t* buffer, std::uint32_t room) {
    if (!ifd1()) return kBadState;
    Thumbnail t;
    CodecStatus s = loadThumbnail(t);
    if (s != kOk) return s;
    // The sums are done in 64 bits so they cannot overflow. Example: width 161 gives 483 bytes,
    // rounded up to 486 per row.
    const std::uint64_t stride = (3 * std::uint64_t(t.width) + 3) / 4 * 4;
    if (!buffer || 40 + stride * std::uint64_t(t.height) > room) return kBadArgument;
    // Zeroing the header first leaves every field that is not written explicitly at 0, including
    // the high bytes of the two 16-bit fields.
    std::memset(buffer, 0, 40);
    // This writes a little-endian 32-bit value into the header.
    auto put32 = [&](int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) buffer[at + i] = std::uint8_t(value >> (8 * i));
    };
    put32(0, 40);
    put32(4, std::uint32_t(t.width));
    put32(8, std::uint32_t(t.height));
    // The two 16-bit header fields, planes and bit count, sit at offsets 12 and 14.
    buffer[12] = 1;
    buffer[14] = 24;
    RgbRaster target;
    // The raster is laid over the caller's buffer just after the 40-byte header, and it is reset
    // before it goes out of scope.
    s = target.attach(buffer + 40, t.width, t.height, RgbRaster::kAligned3);
    if (s == kOk) s = fillRaster(t, target, RgbRaster::kAligned3);
    target.reset();
    return s;
}

CodecStatus ExifJpegFile::thumbnailAs32(const PixelFormat32* format, std::uint8_t* buffer, std::uint32_t size) {
    // The format is checked before anything is loaded.
    if (!format || !buffer || format->bitsPerPixel != 32) return kBadArgument;
    if (!ifd1()) return kBadState;
    Thumbnail t;
    CodecStatus s = loadThumbnail(t);
    if (s != kOk) return s;
    // Example: width 160 needs a stride of at least 640, and the stride can be no more than 0x3FFF
    // (16383).
    if (format->stride < 4 * std::int64_t(t.width) || format->stride > 0x3FFF) return kBadArgument;
    // The product is taken in 64 bits so that a large height cannot wrap around.
    if (std::uint64_t(format->stride) * std::uint64_t(t.height) > size) return kBadArgument;
    RgbRaster target;
    s = target.attach(buffer, t.width, t.height, RgbRaster::kPadded4);
    if (s == kOk) s = target.setStride(format->stride);
    if (s == kOk) s = fillRaster(t, target, RgbRaster::kPadded4);
    target.reset();
    return s;
}

// `tag` is 256 (ImageWidth) or 257 (ImageLength).
std::int32_t ExifJpegFile::thumbnailSize(std::uint16_t tag) {
    const TiffIfd* ifd = ifd1();
    if (!ifd) return 0;
    std::uint32_t v;
    // A tag value above 31 bits answers 0 and does not fall back to the JPEG stream.
    if (oneInteger(ifd, tag, kShortOrLongValue, &v)) return v <= 0x7FFFFFFFu ? std::int32_t(v) : 0;
    MemoryCodecStream bytes;
    JpegDecoder decoder(&bytes);
    // Only the frame header is read; any failure here answers 0.
    if (openJpeg(bytes, decoder) != kOk) return 0;
    return tag == 256 ? decoder.width() : decoder.height();
}

std::int32_t ExifJpegFile::thumbnailWidth() { return thumbnailSize(256); }

std::int32_t ExifJpegFile::thumbnailHeight() { return thumbnailSize(257); }

}  // namespace codec
