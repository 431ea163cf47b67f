// Raw-file reading of the 4.0.0.46 builds: their own reader of a plane set's
// CFA data section and of the embedded JPEG, over stream results that are
// byte counts.
//
// The engine's stream classes keep their result codes (the compression library
// links them too); `readCount` below is the one place that turns a stream read
// into the count these readers work with.  File positions are computed in 64
// bits and refused beyond what a stream can seek to.
#include "RawFile40.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "RawFile.h"
#include "SectionReader.h"

namespace rawdev {

namespace {

constexpr std::uint64_t kMaxPosition = 0x7FFFFFFF;

// The bytes a read moved, or -1 when the stream failed.
std::int32_t readCount(IoStream& stream, void* buffer, std::uint32_t count) {
    if (count > kMaxPosition) return -1;
    std::uint32_t moved = count;
    if (stream.read(buffer, &moved) != kOk || moved > count) return -1;
    return static_cast<std::int32_t>(moved);
}

// A read that must move all `count` bytes; a stream yielding fewer fails.
bool readAll(IoStream& stream, void* buffer, std::uint32_t count) {
    return readCount(stream, buffer, count) == static_cast<std::int32_t>(count);
}

bool seekTo(IoStream& stream, std::uint64_t position) {
    if (position > kMaxPosition) return false;
    return stream.seek(static_cast<std::int32_t>(position), kSeekStart) == static_cast<std::int32_t>(position);
}

// Frees a malloc'ed buffer on every way out.
struct HeapBuffer {
    std::uint8_t* data = nullptr;
    ~HeapBuffer() { std::free(data); }
};

Result readCfaData40(RawFile& file, int planeSet, Plane16& image);

}  // namespace

Result loadPlaneSet40(RawFile& file, int planeSet) {
    IoStream* stream = file.stream();
    if (!stream || file.isClosed()) return kFailure;
    if (file.ensureHeader() != kOk) return kFailure;
    Result r = file.readTagDirectory(planeSet);
    if (r != kOk) return r;

    const PlaneInfo& info = file.planeInfo(planeSet);
    const std::uint16_t width = info.u16(planeinfo::kWidth);
    const std::uint16_t height = info.u16(planeinfo::kHeight);
    if (width == 0 || height == 0) return kFailure;

    // The set's plane is out of the raw file while it loads: it goes back
    // only with every sample read.
    Plane16* image = file.takePlaneBuffer(planeSet);
    if (image && !(image->rows() && image->width() == width && image->height() == height)) {
        delete image;
        image = nullptr;
    }
    if (!image) {
        image = new (std::nothrow) Plane16;
        if (!image) return kNoMemory;
        if (image->create(width, height) != kOk) {
            delete image;
            image = nullptr;
            return kNoMemory;
        }
    }

    r = readCfaData40(file, planeSet, *image);
    // Every way out leaves the stream at 0, also after a failed allocation.
    const bool rewound = stream->seek(0, kSeekStart) == 0;
    if (r == kOk && !rewound) r = kFailure;
    if (r != kOk) {
        // The plane set is left without a plane; the next load makes a new one.
        delete image;
        return r == kNoMemory ? kNoMemory : kFailure;
    }
    file.keepPlaneBuffer(planeSet, image);
    return kOk;
}

namespace {

Result readCfaData40(RawFile& file, int planeSet, Plane16& image) {
    IoStream& stream = *file.stream();
    const QvrHeaderInfo& header = file.header();
    const SectionWords& w = kSectionWords[planeSet - 1];
    const std::uint32_t offset = header.words[w.offset];
    const std::uint32_t length = header.words[w.length];
    const std::uint32_t compressed = header.words[w.encoding];
    const std::uint32_t blockSize = header.words[w.blockLength];
    const std::uint32_t stride = header.words[w.stride];
    const std::uint32_t rowBytes = image.width() * 2u;
    const std::uint64_t planeBytes = static_cast<std::uint64_t>(rowBytes) * image.height();

    if (!seekTo(stream, offset)) return kFailure;

    if (compressed == 0) {
        // A section shorter than the plane cannot fill it.
        if (length < planeBytes) return kFailure;
        if (blockSize == 0 || blockSize == length) {
            for (std::uint32_t y = 0; y < image.height(); ++y)
                if (!readAll(stream, image.row(y), rowBytes)) return kFailure;
            return kOk;
        }
        // Blocked storage: the rows run on from block to block, a block's end
        // may fall inside a row.
        std::uint64_t blockStart = offset;
        std::uint32_t leftInBlock = blockSize;
        for (std::uint32_t y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<std::uint8_t*>(image.row(y));
            std::uint32_t leftInRow = rowBytes;
            while (leftInRow > 0) {
                if (leftInBlock == 0) {
                    blockStart += stride;
                    if (!seekTo(stream, blockStart)) return kFailure;
                    leftInBlock = blockSize;
                }
                const std::uint32_t n = leftInBlock < leftInRow ? leftInBlock : leftInRow;
                if (!readAll(stream, row + (rowBytes - leftInRow), n)) return kFailure;
                leftInBlock -= n;
                leftInRow -= n;
            }
        }
        return kOk;
    }

    if (compressed != 1 || blockSize == 0) return kFailure;
    if (length < 4 || length > file.size()) return kFailure;  // no size word, or more than the file holds

    HeapBuffer section;
    section.data = static_cast<std::uint8_t*>(std::malloc(length));
    if (!section.data) return kNoMemory;
    std::uint64_t blockStart = offset;
    for (std::uint32_t done = 0; done < length;) {
        if (done > 0) {
            blockStart += stride;
            if (!seekTo(stream, blockStart)) return kFailure;
        }
        const std::uint32_t n = length - done < blockSize ? length - done : blockSize;
        if (!readAll(stream, section.data + done, n)) return kFailure;
        done += n;
    }

    // The rows take the plane's bytes and nothing more, whatever the size
    // word announces.
    const std::uint32_t used = planeBytes < 0xFFFFFFFFu ? static_cast<std::uint32_t>(planeBytes) : 0xFFFFFFFFu;
    HeapBuffer samples;
    std::uint32_t sampleBytes = 0;
    const Result r = RawFile::decompressPlaneData(section.data, length, used, &samples.data, &sampleBytes,
                                                  file.bigEndianPrefix());
    std::free(section.data);
    section.data = nullptr;
    if (r != kOk) return kFailure;
    // Decompressed data that cannot fill every row is refused.
    if (sampleBytes < planeBytes) return kFailure;
    for (std::uint32_t y = 0; y < image.height(); ++y)
        std::memcpy(image.row(y), samples.data + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    return kOk;
}

}  // namespace

Result readJpegBlock40(RawFile& file, void* buffer) {
    if (!file.stream()) return kFailure;
    IoStream& stream = *file.stream();
    const QvrHeaderInfo& header = file.header();
    const std::uint32_t length = header.words[kWordJpegLength];
    bool ok = seekTo(stream, header.words[kWordJpegOffset]);
    // A stream yielding less than the header's length is a failure too.
    if (ok && length > 0) ok = readAll(stream, buffer, length);
    if (stream.seek(0, kSeekStart) != 0) ok = false;
    return ok ? kOk : kFailure;
}

}  // namespace rawdev
