/*
 * Writes a client's settings record out as a small TIFF file with one directory, and reads such a
 * file back into the record. attach keeps a pointer to the record, which the class never owns.
 * openForWrite or openForRead then opens a FileStream, and write or read builds a TiffStream and a
 * TagDirectory on it. Both need an attached record and an open stream, or they answer kFailure.
 * The record's count field is the number of 16-bit values when writing and their capacity when
 * reading. The destructor calls close, so an open stream is released with the object.
 */
#include "SettingsFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "TagDirectory.h"
#include "TiffStream.h"

namespace rawdev {

using namespace settings;

namespace {

// Reads a 32-bit field at any byte offset of the record through memcpy, so an unaligned offset is
// never loaded as a u32; the bytes are taken in native order.
std::uint32_t u32At(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

SettingsFile::~SettingsFile() { close(); }

// Only the pointer is kept; the record stays the client's and must outlive every later read or
// write.
Result SettingsFile::attach(void* record) {
    if (!record) return kBadArgument;
    record_ = static_cast<std::uint8_t*>(record);
    return kOk;
}

Result SettingsFile::openWith(const char* path, const char* mode) {
    // Any stream already open is closed first, so one object holds at most one file.
    close();
    file_.reset(new (std::nothrow) FileStream);
    if (!file_) return kNoMemory;
    const Status st = file_->open(path, mode);
    // A failed open drops the stream object, leaving file_ null so that write and read answer
    // kFailure.
    if (st != kStatusOk) {
        file_.reset();
        return st;
    }
    return kOk;
}

Result SettingsFile::close() {
    if (!file_) return kOk;
    const Status st = file_->close();
    file_.reset();
    return st;
}

Result SettingsFile::write() {
    if (!file_ || !record_) return kFailure;
    TiffStream tiff(file_.get());
    // The first directory is placed right after the header.
    if (tiff.writeHeader(0) != kStatusOk || tiff.setFirstIfdOffset(tiff.tell()) != kStatusOk) return kFailure;

    // The text is written with its terminator, at most 256 bytes.
    char text[kTextSize] = {};
    // At most 255 characters are taken, even when the record's text has no terminator; the
    // zero-filled local copy supplies the terminator, so a 10-character text is written with a
    // count of 11.
    const std::size_t length = strnlen(reinterpret_cast<const char*>(record_ + kText), kTextSize - 1);
    std::memcpy(text, record_ + kText, length);
    const std::uint32_t count = u32At(record_ + kCount);

    std::unique_ptr<TagDirectory> dir(new (std::nothrow) TagDirectory(&tiff));
    // The rows end at the first all-zero row; with a count of 0 the fifth row becomes that
    // terminator and only four tags are written.
    std::unique_ptr<TagTemplate[]> rows(new (std::nothrow) TagTemplate[6]);
    if (!dir || !rows) return kNoMemory;
    rows[0] = {kTagText, kTypeAscii, static_cast<std::uint32_t>(length + 1), text};
    rows[1] = {kTagId, kTypeByte, kIdSize, record_ + kId};
    rows[2] = {kTagBytes, kTypeByte, kBytesSize, record_ + kBytes};
    rows[3] = {kTagWords, kTypeLong, kWordCount, record_ + kWords};
    rows[4] = count ? TagTemplate{kTagValues, kTypeShort, count, record_ + kValues} : TagTemplate{0, 0, 0, nullptr};
    rows[5] = {0, 0, 0, nullptr};

    // The directory is written once after its entries are added, and again after setValues has
    // filled them, in that order.
    if (dir->addEntries(rows.get()) != kStatusOk || dir->write() != kStatusOk ||
        dir->setValues(rows.get()) != kStatusOk || dir->write() != kStatusOk)
        return kFailure;
    return kOk;
}

Result SettingsFile::read() {
    if (!file_ || !record_) return kFailure;
    TiffStream tiff(file_.get());
    // A header whose first directory offset is 0 is refused.
    if (tiff.readHeader() != kStatusOk || tiff.firstIfdOffset() == 0) return kFailure;
    std::unique_ptr<TagDirectory> dir(new (std::nothrow) TagDirectory(&tiff));
    if (!dir) return kNoMemory;
    if (dir->read(tiff.firstIfdOffset()) != kStatusOk) return kFailure;
    const std::uint64_t fileSize = tiff.size();

    // The capacity must be taken before the count field is cleared below.
    const std::uint32_t capacity = u32At(record_ + kCount);
    // Defaults for tags the file lacks: empty text, an id of eight '0' characters, zeroed bytes
    // and words, and a count of 0.
    record_[kText] = 0;
    std::memset(record_ + kId, '0', kIdSize);
    std::memset(record_ + kBytes, 0, kBytesSize);
    std::memset(record_ + kWords, 0, kWordCount * 4);
    std::memset(record_ + kCount, 0, 4);
    // The first 16-bit value is the record's only when its capacity holds one.
    if (capacity > 0) std::memset(record_ + kValues, 0, 2);

    Result result = kOk;
    for (std::uint32_t i = 0; i < dir->count(); ++i) {
        const DirectoryEntry* e = dir->entryAt(i);
        std::uint32_t at, room;
        switch (e->tag) {
        case kTagText: at = kText, room = kTextSize; break;
        case kTagId: at = kId, room = kIdSize; break;
        case kTagBytes: at = kBytes, room = kBytesSize; break;
        case kTagWords: at = kWords, room = kWordCount * 4; break;
        case kTagValues:
            // The values tag is ignored entirely when the client gave no room for it.
            if (capacity == 0) continue;
            // 16-bit values only, at most the capacity the client gave.
            if (e->type != kTypeShort && e->type != kTypeSShort) return kFailure;
            at = kValues;
            // The room is the capacity in bytes, two per value, clamped to 32 bits; a capacity of
            // 100 gives 200 bytes.
            room = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(capacity) * 2, 0xFFFFFFFFu));
            break;
        default: continue;
        }
        // The whole value is read, and it must lie inside the file.  Each
        // entry goes into a buffer of its own size: a tag may come more than
        // once, each entry with its own value, and the last one stays.
        const std::uint64_t size = std::uint64_t(typeSize(e->type)) * e->count;
        // A value of more than 4 bytes lies at the entry's offset and must end inside the file:
        // 512 LONGs are 2048 bytes, so the offset may be at most fileSize - 2048. A smaller value
        // sits in the entry itself and needs only a non-zero size.
        if (size == 0 || size > fileSize || (size > 4 && std::uint64_t(e->value) + size > fileSize)) return kFailure;
        std::vector<std::uint8_t> value;
        try {
            value.assign(static_cast<std::size_t>(size), 0);
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        const Status st = dir->getValueAt(i, value.data());
        if (st != kStatusOk) return st == kStatusNoMemory ? Result(kNoMemory) : st;
        // Only what the slot holds is copied: a 300-byte text keeps its first 256 bytes, and its
        // last byte is then forced to 0.
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, room));
        std::memcpy(record_ + at, value.data(), n);
        if (e->tag == kTagText) record_[kText + kTextSize - 1] = 0;
        if (e->tag == kTagValues) {
            // The count becomes the number of values copied: 150 SHORTs against a capacity of 100
            // give n = 200 and a count of 100.
            const std::uint32_t values = n / 2;
            std::memcpy(record_ + kCount, &values, 4);
        }
        result = kOk;
    }
    return result;
}

}  // namespace rawdev
