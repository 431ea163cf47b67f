#include "JpegSection.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ExifRewriter.h"
#include "JpegSegmentReader.h"
#include "QvrHeader.h"
#include "QvrSourceFile.h"
#include "TagDirectory.h"

namespace qvrcmp {

using namespace rawdev;

namespace {

enum Directory { kInIfd0, kInExif };

// The six tags that the client may replace, in the order they are processed.
struct TextTag {
    std::uint16_t tag;
    Directory directory;
    std::uint16_t type;
    std::uint32_t fieldSize;  // bytes of the field in CompressOutput: the longest value it can give
    const void* (*field)(const CompressOutput&);
};

const TextTag kTextTags[] = {
    {305, kInIfd0, kTypeAscii, 256, [](const CompressOutput& o) -> const void* { return o.software; }},
    {33432, kInIfd0, kTypeAscii, 512, [](const CompressOutput& o) -> const void* { return o.copyright; }},
    {37510, kInExif, kTypeUndefined, 256, [](const CompressOutput& o) -> const void* { return o.userComment; }},
    {306, kInIfd0, kTypeAscii, 20, [](const CompressOutput& o) -> const void* { return o.dateTime; }},
    {36867, kInExif, kTypeAscii, 20, [](const CompressOutput& o) -> const void* { return o.dateTimeOriginal; }},
    {36868, kInExif, kTypeAscii, 20, [](const CompressOutput& o) -> const void* { return o.dateTimeDigitized; }},
};

// The value's byte count when the client gave one (a text: its length + 1,
// which may pass the field when it is not terminated), else 0.
std::uint32_t presentSize(const TextTag& t, const CompressOutput& o) {
    const auto* bytes = static_cast<const std::uint8_t*>(t.field(o));
    if (t.type == kTypeUndefined) return bytes[0] != 0 || bytes[8] != 0 ? t.fieldSize : 0;
    if (bytes[0] == 0) return 0;
    const void* nul = std::memchr(bytes, 0, t.fieldSize);
    const std::uint32_t length = nul ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - bytes)
                                     : t.fieldSize;
    return length + 1;
}

// The value when it is given and fits its field with its terminator; else 0.
std::uint32_t usableSize(const TextTag& t, const CompressOutput& o) {
    const std::uint32_t n = presentSize(t, o);
    return n <= t.fieldSize ? n : 0;
}

TagDirectory* directoryOf(const ExifDirectorySet& set, Directory d) {
    return d == kInIfd0 ? set.ifd0() : set.exifIfd();
}

// Pass 0 declares the entries in the new directories, pass 1 sets their values.
Result applyTags(int pass, const CompressOutput& o, const ExifDirectorySet& set) {
    for (const TextTag& t : kTextTags) {
        const std::uint32_t n = usableSize(t, o);
        if (n == 0) continue;
        TagDirectory* d = directoryOf(set, t.directory);
        if (!d) continue;
        if (pass == 1 && !d->findEntry(t.tag)) return kFailure;
        const Status s = pass == 0 ? d->addEntry(t.tag, t.type, n) : d->setValue(t.tag, t.field(o));
        if (s != kStatusOk) return failureCode(s);
    }
    return kOk;
}

// What the new Exif block may need beyond the source's, for the texts given.
std::int64_t textGrowth(const CompressOutput& o, const JpegSegmentReader& reader) {
    std::int64_t growth = 0;
    for (const TextTag& t : kTextTags) {
        const std::uint32_t n = presentSize(t, o);
        if (n == 0) continue;
        growth += 12 + (n > 4 ? n : 0);
        const TagDirectory* source = directoryOf(reader, t.directory);
        if (!source) {
            growth += 8;
        } else if (source->findEntry(t.tag)) {
            const std::uint32_t old = source->valueSize(t.tag);
            growth -= 12 + (old > 4 ? old : 0);
        }
    }
    return growth;
}

}  // namespace

Result JpegSection::load(const std::uint32_t* headerWords, QvrSourceFile& source) {
    if (!headerWords) return kFailure;
    const std::uint32_t offset = headerWords[kWordJpegOffset];
    const std::uint32_t length = headerWords[kWordJpegLength];
    IoStream* stream = source.stream();
    if (!stream) return kFailure;
    // A JPEG that runs past the end of the file cannot be read in full.
    if (std::uint64_t(offset) + length > source.size() || offset > 0x7FFFFFFFu) return kFailure;
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t moved = length;
    Result r = stream->seek(static_cast<std::int32_t>(offset), kSeekStart) == static_cast<std::int32_t>(offset)
                   ? kOk
                   : kFailure;
    if (r == kOk && length > 0) r = stream->read(bytes.data(), &moved);
    stream->seek(0, kSeekStart);
    if (r != kOk) return r;
    if (moved != length) return kFailure;
    auto* jpeg = new (std::nothrow) MemoryStream;
    if (!jpeg || jpeg->allocate(length) != kStatusOk) {
        delete jpeg;
        return kNoMemory;
    }
    jpeg->assign(length, bytes.data());
    delete jpeg_;
    jpeg_ = jpeg;
    return kOk;
}

Result JpegSection::applyExifEdits(const CompressOutput& output) {
    if (!jpeg_) return kOk;
    JpegSegmentReader reader(jpeg_);
    Status parsed = jpeg_->seek(0);
    if (parsed == kStatusOk) parsed = reader.parse();
    if (parsed != kStatusOk) return failureCode(parsed);

    const std::int64_t capacity = std::int64_t(jpeg_->size()) + textGrowth(output, reader) + 4096;
    if (capacity > 0xFFFFFFFFll) return kNoMemory;  // no stream holds that much
    auto* rebuilt = new (std::nothrow) MemoryStream;
    if (!rebuilt || rebuilt->allocate(static_cast<std::uint32_t>(std::max<std::int64_t>(capacity, 0))) != kStatusOk) {
        delete rebuilt;
        return kNoMemory;
    }

    // A step that runs out of memory (or out of the new stream's room) is
    // -2, any other failing step -1.
    Result r = kOk;
    {
        ExifRewriter rewriter(rebuilt);
        r = failureCode(rewriter.begin(&reader, jpeg_));
        if (r == kOk) r = applyTags(0, output, *rewriter.directories());
        if (r == kOk) r = failureCode(rewriter.writeMainDirectories());
        if (r == kOk) r = failureCode(rewriter.writeThumbnailDirectory());
        if (r == kOk) r = failureCode(rewriter.finish());
        if (r == kOk) r = applyTags(1, output, *rewriter.directories());
        if (r == kOk) r = failureCode(rewriter.end());
    }
    if (r != kOk) {
        delete rebuilt;
        return r;
    }
    delete jpeg_;
    jpeg_ = rebuilt;
    return kOk;
}

Result JpegSection::writeTo(std::uint32_t offset, IoStream* output) const {
    if (!jpeg_ || !output || offset > 0x7FFFFFFFu) return kFailure;
    if (output->seek(static_cast<std::int32_t>(offset), kSeekStart) != static_cast<std::int32_t>(offset))
        return kShortIo;
    const std::uint32_t n = jpeg_->size();
    if (n == 0) return kOk;
    const std::int32_t written = output->writeExact(jpeg_->data(), n);
    if (written < 0) return static_cast<Result>(written);
    return static_cast<std::uint32_t>(written) == n ? Result(kOk) : Result(kFailure);
}

}  // namespace qvrcmp
