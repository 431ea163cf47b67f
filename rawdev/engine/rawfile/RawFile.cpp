/*
 * Reads a QVR raw file through stream_. The header is read once and cached, together with a sticky
 * failure; each of the two plane sets' tag directories is decoded into a PlaneInfo once; and
 * sample planes are loaded from plain or bzip2-compressed sections into Plane16 buffers that the
 * object owns until they are taken. The public calls go through ensureHeader, directly or via
 * readTagDirectory, so the header and camera check come first. Most calls that read the stream
 * rewind it afterwards. buildConfig() selects per-build behaviour: replacement readers, the
 * pattern decoder, and the byte orders of samples and of the compressed size word.
 */
#include "RawFile.h"

#include <windows.h>

#include <bzlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "BuildConfig.h"
#include "DynamicRange.h"
#include "SectionReader.h"

namespace rawdev {

namespace {

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Least significant byte first: the bytes 01 00 00 00 give 1.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

constexpr std::uint16_t kCfaTagPattern = 0x130;

// loadCompressedPlane rejects longer sections, so a section length fits the int32 count handed to
// transfer.
constexpr std::uint32_t kMaxTransfer = 0x7FFFFFFFu;

// Where decompressed bytes go: one span after another.
struct OutputSpan {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;  // 0: no more spans
};

// Runs the bzip2 stream `in` to its end marker.  Its output fills the spans
// that `nextSpan` hands out in turn; once they are full, the rest is only
// decompressed and counted, so that no buffer ever follows a size read from
// the file.  kOk with `*produced` the stream's whole output; kFailure when
// the stream is damaged, ends before its end marker, or yields more than
// `limit` bytes.
template <typename NextSpan>
Result inflateSection(const std::uint8_t* in, std::uint32_t inLength, std::uint32_t limit, NextSpan nextSpan,
                      std::uint64_t* produced) {
    // Zero-initialising leaves bzalloc and bzfree null, so bzip2 uses its default allocator.
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return kFailure;
    // Ends the decompressor on every return once init has succeeded.
    struct End {
        bz_stream* z;
        ~End() { BZ2_bzDecompressEnd(z); }
    } end{&z};
    z.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    z.avail_in = inLength;

    char discard[8192];
    std::uint64_t total = 0;
    // The first span is fetched before the loop; an empty first span sends all output to discard,
    // where it is only counted.
    OutputSpan span = nextSpan();
    for (;;) {
        const bool keeping = span.size != 0;
        std::uint64_t room = keeping ? span.size : sizeof discard;
        // One byte past the limit is enough to see the stream overrun it.
        if (room > limit - total + 1) room = limit - total + 1;
        z.next_out = keeping ? reinterpret_cast<char*>(span.data) : discard;
        z.avail_out = static_cast<unsigned int>(room);
        const int rc = BZ2_bzDecompress(&z);
        const std::uint32_t got = static_cast<std::uint32_t>(room - z.avail_out);
        total += got;
        if (total > limit) return kFailure;
        // The end marker is tested after the limit, so a stream that ends while overrunning the
        // limit still fails.
        if (rc == BZ_STREAM_END) break;
        if (rc != BZ_OK) return kFailure;
        // No output and no input left means the data ended inside the stream.
        if (got == 0 && z.avail_in == 0) return kFailure;  // the data ended inside the stream
        if (keeping) {
            span.data += got;
            span.size -= got;
            // The span shrinks as it fills; once it is full the next span is fetched, and an empty
            // one switches to discard.
            if (span.size == 0) span = nextSpan();
        }
    }
    *produced = total;
    return kOk;
}

}  // namespace

// Both records start cleared, so the 0x1800 field reads 1 before any directory is read.
RawFile::RawFile() {
    planeInfo_[0].clear();
    planeInfo_[1].clear();
}

RawFile::~RawFile() {
    // Planes that were taken or forgotten are already null here and are not deleted.
    for (Plane16*& plane : planes_) {
        delete plane;
        plane = nullptr;
    }
}

void RawFile::rewind() {
    if (stream_) stream_->seek(0, kSeekStart);
}

Result RawFile::ensureHeader() {
    // The sticky failure is checked first, so a foreign-camera file fails every later call without
    // another read.
    if (headerFailure_ != kOk) return headerFailure_;
    if (headerRead_) return kOk;
    // The 4.0.0.46 builds read their own header, whatever a derived reader does.
    if (buildConfig().rawReading == Release::V40) return RawFile::readHeader();
    return readHeader();
}

Result RawFile::readHeader() {
    if (!stream_ || closed_) return kFailure;
    if (headerFailure_ != kOk) return headerFailure_;
    if (headerRead_) return kOk;

    QvrHeader raw;
    const Result r = readAt(0, &raw, sizeof raw);
    // Rewinds even when the read failed.
    rewind();
    if (r != kOk) return kBadFile;
    QvrHeaderInfo decoded;
    if (decodeQvrHeader(raw, &decoded) != kOk) return kBadFile;
    header_ = decoded;
    const QvrHeaderInfo& h = header_;
    // Marked read before the camera check, so a foreign file keeps its decoded header while
    // headerFailure_ makes ensureHeader return kForeignCamera from then on.
    headerRead_ = 1;

    if (std::memcmp(h.cameraId, buildConfig().cameraId, sizeof h.cameraId) != 0) {
        headerFailure_ = kForeignCamera;
        return kForeignCamera;
    }
    return kOk;
}

Result RawFile::getHeaderInfo(QvrHeaderInfo* record) {
    if (!record) return kFailure;
    const Result r = ensureHeader();
    if (r != kOk) return r;
    *record = header_;
    return kOk;
}

Result RawFile::getRawInfo(QvrRawInfo* record) {
    if (!record) return kFailure;
    Result r = ensureHeader();
    if (r == kOk) r = readTagDirectory(1);
    // Reading both directories is required; an absent second set (offset 0) still succeeds.
    if (r == kOk) r = readTagDirectory(2);
    if (r != kOk) return r;

    QvrRawInfo info{};
    std::memcpy(info.model, header_.model, sizeof info.model);
    info.word60 = header_.word60;
    info.word62 = header_.word62;
    for (unsigned i = 0; i < 5; ++i) info.words64[i] = header_.words[i];
    info.jpegLength = header_.words[kWordJpegLength];
    info.cfaLength = header_.words[kWordData1Length];

    const PlaneInfo& p = planeInfo_[0];
    const std::uint16_t third = p.u16(planeinfo::kDynamicRange + 4);
    const std::uint16_t fourth = p.u16(planeinfo::kDynamicRange + 6);
    info.dynamicRange4 = fourth;
    info.dynamicRange3 = third;
    // Ratio of the third to the fourth dynamic-range value: 400 and 100 give 4.0; a zero divisor
    // gives 100.0.
    const double value = fourth == 0 ? 100.0 : static_cast<double>(third) / fourth;
    const std::int16_t index = dynamicRangeStepIndex(value);
    info.dynamicRangeIndex = static_cast<std::uint32_t>(index);
    info.dynamicRangePercent = static_cast<std::int32_t>(dynamicRangeStepValue(index));
    *record = info;
    return kOk;
}

Result RawFile::readJpegBlock(void* buffer) {
    if (!buffer) return kFailure;
    const Result r = ensureHeader();
    if (r != kOk) return r;
    // A build-provided reader replaces the default path entirely, including the rewind.
    if (const JpegBlockReader read = buildConfig().jpegBlockReader) return read(*this, buffer);
    // The buffer must hold the jpegLength bytes that the header word gives.
    const Result read = readAt(header_.words[kWordJpegOffset], buffer, header_.words[kWordJpegLength]);
    rewind();
    return read;
}

Result RawFile::readTagDirectory(int planeSet) {
    Result r = ensureHeader();
    if (r != kOk) return r;
    if (!stream_ || (planeSet != 1 && planeSet != 2)) return kFailure;
    const unsigned set = static_cast<unsigned>(planeSet - 1);
    // The per-set flag is set only on success, so a failed directory is read again on the next
    // call.
    if (planeSetRead_[set]) return kOk;

    PlaneInfo& info = planeInfo_[set];
    // Cleared first, so a retry starts from the initial record.
    info.clear();
    const std::uint32_t offset = header_.words[planeSet == 1 ? kWordRecords1Offset : kWordRecords2Offset];
    if (offset == 0) {
        // The first plane set is required; the second may be absent and is then an all-zero
        // record, which, unlike clear(), leaves the 0x1800 field at 0.
        if (planeSet == 1) return kFailure;
        std::memset(info.bytes, 0, sizeof info.bytes);  // no second plane set
        planeSetRead_[set] = 1;
        return kOk;
    }

    std::uint8_t head[4];
    r = readAt(offset, head, sizeof head);
    std::uint32_t position = offset + 4;  // inside the file: checked by the read
    // Directory head: 4 bytes with the big-endian entry count in bytes 2-3; a failed read gives
    // count 0 and leaves the failure in r.
    const unsigned count = r == kOk ? be16(head + 2) : 0;
    std::uint8_t data[kCfaTagDataMax];
    for (unsigned i = 0; i < count && r == kOk; ++i) {
        std::uint8_t entry[4];
        r = readAt(position, entry, sizeof entry);
        if (r != kOk) break;
        position += 4;
        const std::uint16_t tag = be16(entry);
        // Each entry is a big-endian tag and data size, followed directly by the data.
        const std::uint16_t size = be16(entry + 2);
        // Data larger than the buffer aborts the whole directory.
        if (size > kCfaTagDataMax) {
            r = kFailure;
            break;
        }
        // Zero-size entries are skipped: no decode and no presence byte.
        if (size == 0) continue;
        // Bytes the record does not carry read as zeros, never as an earlier record's.
        std::memset(data, 0, sizeof data);
        r = readAt(position, data, size);
        if (r != kOk) break;
        position += size;
        // In FourPatterns builds, tag 0x130 goes to decodeFourPatternTag, and a failure there ends
        // the directory; decodeCfaTag's result is ignored, so unknown tags and unlisted patterns
        // are simply skipped.
        if (tag == kCfaTagPattern && buildConfig().patternTag == PatternTag::FourPatterns)
            r = decodeFourPatternTag(info, data);
        else
            decodeCfaTag(info, tag, data);
    }
    if (r == kOk) planeSetRead_[set] = 1;
    rewind();
    return r;
}

Result RawFile::copyPlaneInfo1(void* destination) {
    if (!destination) return kFailure;
    const Result r = readTagDirectory(1);
    if (r != kOk) return r;
    // The destination must hold kPlaneInfoSize bytes.
    std::memcpy(destination, planeInfo_[0].bytes, kPlaneInfoSize);
    return kOk;
}

Result RawFile::copyPlaneInfo2(void* destination) {
    if (!destination) return kFailure;
    const Result r = readTagDirectory(2);
    if (r != kOk) return r;
    std::memcpy(destination, planeInfo_[1].bytes, kPlaneInfoSize);
    return kOk;
}

Result RawFile::loadPlaneSet(int planeSet) {
    if (planeSet != 1 && planeSet != 2) return kFailure;
    // The build-provided reader runs after the range check but before any header check.
    if (const PlaneSetReader read = buildConfig().planeSetReader) return read(*this, planeSet);
    if (ensureHeader() != kOk) return kFailure;
    Result r = readTagDirectory(planeSet);
    if (r != kOk) return r;

    const PlaneInfo& info = planeInfo_[planeSet - 1];
    const std::uint16_t width = info.u16(planeinfo::kWidth);
    const std::uint16_t height = info.u16(planeinfo::kHeight);
    // A plane set without a 0x100 record, such as an absent second set, fails here.
    if (width == 0 || height == 0) return kFailure;

    Plane16*& image = planes_[planeSet - 1];
    // An existing buffer is reused only if its rows exist and its size matches; otherwise it is
    // replaced.
    if (!(image && image->rows() && image->width() == width && image->height() == height)) {
        delete image;
        image = new (std::nothrow) Plane16;
        if (!image) return kNoMemory;
        if (image->create(width, height) != kOk) {
            delete image;
            image = nullptr;
            return kNoMemory;
        }
    }

    // The section is set up from the header words for this plane set; its encoding word picks the
    // decoder, and a version 02.00 header's zero encoding means plain.
    SectionReader reader(stream_, size());
    r = reader.setup(header_.words, planeSet, kSectionRead);
    if (r == kOk)
        r = reader.encoding() == kEncodingCompressed ? loadCompressedPlane(reader, *image)
                                                     : loadPlainPlane(reader, *image);
    rewind();
    if (r != kOk) {
        // No half-loaded samples are ever handed out.
        delete image;
        image = nullptr;
        return r;
    }
    setPlaneByteOrderFlag(planeSet);
    return kOk;
}

// Takes ownership of image: an invalid set deletes it at once, and a pointer already held is not
// deleted.
void RawFile::keepPlaneBuffer(int planeSet, Plane16* image) {
    if (planeSet != 1 && planeSet != 2) {
        delete image;
        return;
    }
    Plane16*& held = planes_[planeSet - 1];
    if (held != image) delete held;
    held = image;
    setPlaneByteOrderFlag(planeSet);
}

void RawFile::setPlaneByteOrderFlag(int planeSet) {
    Plane16* image = planes_[planeSet - 1];
    if (!image) return;
    const bool own = std::memcmp(header_.cameraId, buildConfig().cameraId, sizeof header_.cameraId) == 0;
    // The build's own files in the default byte order hold samples in the
    // camera's order (little-endian as this host reads them, or big-endian);
    // anything else the opposite.
    const bool cameraOrder = own && byteOrder_ == kByteOrderIntel;
    const bool cameraBigEndian = buildConfig().sampleOrder == SampleOrder::BigEndian;
    // With a big-endian camera setting, the build's own file in Intel order gives 1 and a foreign
    // file gives 0; with a little-endian setting these results swap.
    image->setBigEndian(cameraOrder == cameraBigEndian ? 1 : 0);
}

Result RawFile::loadPlainPlane(SectionReader& reader, Plane16& image) {
    const std::uint32_t rowBytes = image.width() * 2u;
    for (std::uint32_t y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(image.row(y));
        // Example: rowBytes 200 with 350 bytes left gives row 0 in full, row 1 with 150 bytes plus
        // 50 zeros, and all later rows zeroed.
        const std::uint32_t left = reader.length() - reader.moved();
        const std::uint32_t n = left < rowBytes ? left : rowBytes;
        if (n > 0) {
            std::int32_t count = static_cast<std::int32_t>(n);
            const Result r = reader.transfer(row, &count);
            if (r != kOk) return r;
        }
        // Rows the section does not reach hold zeros.
        if (n < rowBytes) std::memset(row + n, 0, rowBytes - n);
    }
    return kOk;
}

Result RawFile::loadCompressedPlane(SectionReader& reader, Plane16& image) {
    const std::uint32_t length = reader.length();
    if (length == 0) return kFailure;
    if (length < 4) return kFailure;  // not even its size word: nothing to decompress
    // A section longer than the whole file cannot be read.
    if (length > size()) return kShortIo;
    if (length > kMaxTransfer) return kNoMemory;

    auto* data = static_cast<std::uint8_t*>(std::malloc(length));
    if (!data) return kNoMemory;
    std::int32_t count = static_cast<std::int32_t>(length);
    Result r = reader.transfer(data, &count);
    // The size word bounds the stream's output, whatever the plane holds: the
    // rows take what the data has, as they do from a plain section.
    const std::uint32_t rowBytes = image.width() * 2u;
    std::uint32_t y = 0;
    // Hands out the rows in order; after the last row it returns an empty span, so any further
    // output is only counted.
    auto nextRow = [&]() -> OutputSpan {
        if (y >= image.height()) return {};
        return {reinterpret_cast<std::uint8_t*>(image.row(y++)), rowBytes};
    };
    std::uint64_t produced = 0;
    if (r == kOk) {
        // The first 4 section bytes are the size word, in the order bigEndianPrefix() selects; the
        // stream follows it.
        const std::uint32_t sizeWord = bigEndianPrefix() ? be32(data) : le32(data);
        r = inflateSection(data + 4, length - 4, sizeWord, nextRow, &produced);
    }
    // Freed on both the success and failure paths.
    std::free(data);
    if (r != kOk) return r;

    // Rows the data does not reach hold zeros, from the first byte it left.
    for (y = 0; y < image.height(); ++y) {
        const std::uint64_t start = static_cast<std::uint64_t>(y) * rowBytes;
        // Example: rowBytes 200 and 450 bytes produced leave rows 0 and 1 as they are, zero the
        // last 150 bytes of row 2, and zero row 3 and every later row in full.
        if (produced >= start + rowBytes) continue;
        const std::uint32_t filled = produced > start ? static_cast<std::uint32_t>(produced - start) : 0u;
        std::memset(reinterpret_cast<std::uint8_t*>(image.row(y)) + filled, 0, rowBytes - filled);
    }
    return kOk;
}

bool RawFile::bigEndianPrefix() const {
    // In LittleEndian-prefix builds the prefix is big-endian only for Motorola files; in other
    // builds it is big-endian only for Intel files.
    if (buildConfig().prefixOrder == PrefixOrder::LittleEndian) return byteOrder_ == kByteOrderMotorola;
    return byteOrder_ == kByteOrderIntel;
}

Result RawFile::decompressPlaneData(const std::uint8_t* data, std::uint32_t length, std::uint32_t limit,
                                    std::uint8_t** out, std::uint32_t* outSize, bool bigEndianPrefix) {
    if (!data || !out || !outSize || length < 4) return kFailure;
    const std::uint32_t sizeWord = bigEndianPrefix ? be32(data) : le32(data);
    // The size word only bounds what the stream may hold: the buffer is no
    // larger than the caller uses, and the rest of the stream is only counted.
    const std::uint32_t size = sizeWord < limit ? sizeWord : limit;
    // Allocating 1 byte for a zero size still returns a non-null buffer; the caller owns it and
    // releases it with free().
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    if (!buffer) return kFailure;
    bool given = false;
    auto whole = [&]() -> OutputSpan {
        if (given) return {};
        given = true;
        return {buffer, size};
    };
    std::uint64_t produced = 0;
    const Result r = inflateSection(data + 4, length - 4, sizeWord, whole, &produced);
    if (r != kOk) {
        std::free(buffer);
        return r;
    }
    *out = buffer;
    *outSize = static_cast<std::uint32_t>(produced < size ? produced : size);
    return kOk;
}

Plane16* RawFile::takePlaneBuffer(int planeSet) {
    if (planeSet != 1 && planeSet != 2) return nullptr;
    // Ownership passes to the caller, and the destructor will no longer delete this plane.
    Plane16* image = planes_[planeSet - 1];
    planes_[planeSet - 1] = nullptr;
    return image;
}

void RawFile::forgetPlaneBuffer(int planeSet) {
    // Drops the pointer without deleting it, so the plane must be owned elsewhere.
    if (planeSet == 1 || planeSet == 2) planes_[planeSet - 1] = nullptr;
}

Result checkRawExtension(const char* path) {
    if (!path) return kFailure;
    const char* dot = std::strrchr(path, '.');
    // The extension, dot included, may have at most 4 characters: "x.qvr" gives ".qvr", while
    // "dir.d/file" gives ".d/file", which is rejected.
    if (!dot || std::strlen(dot) > 4) return kWrongExtension;
    char ext[5] = {};
    std::memcpy(ext, dot, std::strlen(dot));
    // Uppercases in place, so ".qvr" and ".Qvr" both match.
    CharUpperA(ext);
    return std::strcmp(ext, ".QVR") == 0 ? kOk : kWrongExtension;
}

}  // namespace rawdev
