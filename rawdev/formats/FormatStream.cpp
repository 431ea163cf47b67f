#include "FormatStream.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace rawdev {

// ---- FormatStream ----------------------------------------------------------

Status FormatStream::copyTo(FormatStream* destination, std::uint32_t n) {
    if (n == 0) return kStatusOk;
    std::unique_ptr<unsigned char[]> heap;
    std::uint32_t chunk = 0;
    for (std::uint32_t want = 16384; want >= 1024 && !heap; want /= 2) {
        heap.reset(new (std::nothrow) unsigned char[want]);
        if (heap) chunk = want;
    }
    unsigned char local[512];
    unsigned char* buffer = heap ? heap.get() : local;
    if (!heap) chunk = sizeof local;
    for (std::uint32_t left = n; left > 0;) {
        const std::uint32_t k = left < chunk ? left : chunk;
        Status s = read(k, buffer);
        if (s != kStatusOk) return s;
        if ((s = destination->write(k, buffer)) != kStatusOk) return s;
        left -= k;
    }
    return kStatusOk;
}

Status FormatStream::copyRestTo(FormatStream* destination) {
    const std::uint32_t end = size(), here = tell();
    return copyTo(destination, end > here ? end - here : 0);
}

// ---- MemoryStream ----------------------------------------------------------

Status MemoryStream::allocate(std::uint32_t capacity) {
    freeData();
    position_ = size_ = 0;
    void* block = std::malloc(capacity ? capacity : 1);
    if (!block) return kStatusNoMemory;
    buffer_ = static_cast<unsigned char*>(block);
    capacity_ = capacity;
    owned_ = true;
    return kStatusOk;
}

void MemoryStream::freeData() {
    if (owned_) std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = position_ = size_ = 0;
    owned_ = false;
}

Status MemoryStream::assign(std::uint32_t n, const void* source) {
    if (n > capacity_) return kStatusNoMemory;
    if (n) std::memcpy(buffer_, source, n);
    size_ = position_ = n;
    return kStatusOk;
}

Status MemoryStream::copyOut(std::uint32_t n, void* destination) const {
    if (n > size_) return kStatusBadArgument;
    if (n) std::memcpy(destination, buffer_, n);
    return kStatusOk;
}

void MemoryStream::attach(void* block, std::uint32_t length) {
    freeData();
    buffer_ = static_cast<unsigned char*>(block);
    capacity_ = size_ = block ? length : 0;
    position_ = 0;
    owned_ = false;
}

void MemoryStream::detach() {
    if (!owned_) {
        buffer_ = nullptr;
        capacity_ = position_ = size_ = 0;
    }
}

Status MemoryStream::truncate(std::uint32_t n) {
    if (n > size_) return kStatusBadArgument;
    size_ = n;
    if (position_ > n) position_ = n;
    return kStatusOk;
}

Status MemoryStream::read(std::uint32_t n, void* buffer) {
    if (std::uint64_t(position_) + n > size_) return kStatusBadArgument;
    if (n) std::memcpy(buffer, buffer_ + position_, n);
    position_ += n;
    return kStatusOk;
}

Status MemoryStream::write(std::uint32_t n, const void* buffer) {
    if (std::uint64_t(position_) + n > capacity_) return kStatusNoMemory;
    // A write behind the data (after a seek past its end) zeroes the gap, so
    // the stream never hands out bytes nobody wrote.
    if (n && position_ > size_) std::memset(buffer_ + size_, 0, position_ - size_);
    if (n) std::memcpy(buffer_ + position_, buffer, n);
    position_ += n;
    if (position_ > size_) size_ = position_;
    return kStatusOk;
}

Status MemoryStream::seek(std::uint32_t position) {
    // Any place is accepted: a read there fails and a write there is bounded
    // by the capacity, as at any other position.
    position_ = position;
    return kStatusOk;
}

// ---- FileStream ------------------------------------------------------------

namespace {

// The runtime's positions in 64 bits: its 32-bit ftell fails (or, on some
// runtimes, wraps) past 2 GB, while the offsets of a TIFF file reach to 4 GB.
std::int64_t position64(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return ftello(f);
#endif
}

int seek64(std::FILE* f, std::int64_t at, int whence) {
#ifdef _WIN32
    return _fseeki64(f, at, whence);
#else
    return fseeko(f, static_cast<off_t>(at), whence);
#endif
}

}  // namespace

Status FileStream::open(const char* path, const char* mode) {
    if (file_ || !path || !mode) return -1;
    file_ = std::fopen(path, mode);
    return file_ ? kStatusOk : Status(-1);
}

Status FileStream::close() {
    if (!file_) return kStatusOk;
    std::FILE* f = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    const bool closed = std::fclose(f) == 0;
    return flushed && closed ? kStatusOk : Status(-1);
}

static Status errorBit(std::FILE* f) {
    const int e = std::ferror(f);
    return e ? Status(e & 0x7FFF ? e & 0x7FFF : 1) : Status(-1);
}

Status FileStream::read(std::uint32_t n, void* buffer) {
    if (!file_) return kStatusBadState;
    if (n == 0) return kStatusOk;
    std::clearerr(file_);
    const std::int64_t start = position64(file_);
    const std::size_t got = std::fread(buffer, 1, n, file_);
    if (got == n) return kStatusOk;
    if (std::ferror(file_)) return errorBit(file_);
    // The end of the file came first: the caller's buffer holds fewer bytes
    // than asked, so the read is refused and the position restored.
    if (start >= 0) seek64(file_, start, SEEK_SET);
    std::clearerr(file_);
    return kStatusBadArgument;
}

Status FileStream::write(std::uint32_t n, const void* buffer) {
    if (!file_) return kStatusBadState;
    if (n == 0) return kStatusOk;
    std::clearerr(file_);
    const std::size_t put = std::fwrite(buffer, 1, n, file_);
    if (put == n) return kStatusOk;
    return errorBit(file_);
}

std::uint32_t FileStream::tell() {
    if (!file_) return kNoPosition;
    const std::int64_t p = position64(file_);
    // A failure must not pass for position 0 (nor a place past 4 GB for its
    // low 32 bits): it would be recorded as an offset into the file.
    if (p < 0 || p >= std::int64_t(kNoPosition)) return kNoPosition;
    return std::uint32_t(p);
}

Status FileStream::seek(std::uint32_t position) {
    if (!file_) return kStatusBadState;
    if (position > size()) return kStatusBadArgument;
    return seek64(file_, position, SEEK_SET) == 0 ? kStatusOk : Status(-1);
}

std::uint32_t FileStream::size() {
    if (!file_) return 0;
    const std::int64_t here = position64(file_);
    if (here < 0 || seek64(file_, 0, SEEK_END) != 0) return 0;
    const std::int64_t end = position64(file_);
    seek64(file_, here, SEEK_SET);
    return end < 0 ? 0 : end >= std::int64_t(kNoPosition) ? kNoPosition : std::uint32_t(end);
}

Status FileStream::seekEnd() {
    if (!file_) return kStatusBadState;
    return seek64(file_, 0, SEEK_END) == 0 ? kStatusOk : Status(-1);
}

}  // namespace rawdev
