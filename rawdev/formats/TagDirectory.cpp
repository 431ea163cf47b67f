/*
 * Keeps a TIFF directory as an array of 12-byte entries and moves it between memory and a
 * TiffStream. read decodes a directory through Codec in the stream's byte order and sorts it by
 * tag. A built directory grows through addEntry and the template helpers, and its first write
 * gives it a place at the stream's end, then reserves zeroed areas there for values over 4 bytes.
 * setValue keeps small values in the entry and writes large ones at their reserved offset at once.
 * position_ stays 0 until a directory is read or placed; it decides whether entries may still be
 * added and whether find may stop early on the sorted order.
 */
#include "TagDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rawdev {

// Indexed by field type: BYTE, ASCII, SBYTE and UNDEFINED take 1 byte; SHORT and SSHORT 2; LONG,
// SLONG and FLOAT 4; RATIONAL, SRATIONAL and DOUBLE 8. Index 0 stands for no type.
const std::uint8_t typeSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

namespace {

bool validType(std::uint16_t type) { return type >= 1 && type <= 12; }
bool is16(std::uint16_t type) { return type == kTypeShort || type == kTypeSShort; }
bool is32(std::uint16_t type) { return type == kTypeLong || type == kTypeSLong; }
bool isRational(std::uint16_t type) { return type == kTypeRational || type == kTypeSRational; }

// Computed in 64 bits so a large count cannot wrap: a count of 0x20000000 RATIONALs gives exactly
// 2^32 bytes, which later checks can then reject.
std::uint64_t byteSize(const DirectoryEntry& e) { return std::uint64_t(typeSize(e.type)) * e.count; }

// Encoding and decoding of the 12-byte file form, in the structure's order.
struct Codec {
    // With swap set, fields are read and written most significant byte first; otherwise least
    // significant byte first. The host's own byte order plays no part.
    bool swap;
    std::uint16_t get16(const unsigned char* p) const {
        return swap ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
    }
    std::uint32_t get32(const unsigned char* p) const {
        return swap ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                    : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
    void put16(unsigned char* p, std::uint16_t v) const {
        if (swap) { p[0] = std::uint8_t(v >> 8); p[1] = std::uint8_t(v); }
        else { p[0] = std::uint8_t(v); p[1] = std::uint8_t(v >> 8); }
    }
    void put32(unsigned char* p, std::uint32_t v) const {
        if (swap) { put16(p, std::uint16_t(v >> 16)); put16(p + 2, std::uint16_t(v)); }
        else { put16(p, std::uint16_t(v)); put16(p + 2, std::uint16_t(v >> 16)); }
    }
    // The value field: an offset, two 16-bit words, one 32-bit word or 4 bytes.
    std::uint32_t getField(const unsigned char* p, std::uint16_t type, std::uint64_t size) const {
        std::uint32_t v;
        if (size > 4 || is32(type)) return get32(p);
        if (is16(type)) {
            const std::uint16_t w[2] = {get16(p), get16(p + 2)};
            std::memcpy(&v, w, 4);
        } else {
            std::memcpy(&v, p, 4);
        }
        return v;
    }
    // Mirrors getField case by case, so a value decoded by read and left untouched is written back
    // as the same 4 bytes.
    void putField(unsigned char* p, const DirectoryEntry& e) const {
        const std::uint64_t size = byteSize(e);
        if (size > 4 || is32(e.type)) {
            put32(p, e.value);
        } else if (is16(e.type)) {
            std::uint16_t w[2];
            std::memcpy(w, &e.value, 4);
            put16(p, w[0]);
            put16(p + 2, w[1]);
        } else {
            std::memcpy(p, &e.value, 4);
        }
    }
};

}  // namespace

TagDirectory::TagDirectory(TiffStream* tiff) : tiff_(tiff) {}

TagDirectory::~TagDirectory() { std::free(entries_); }

// Returns the directory to the unplaced, empty state, which addEntry needs and which read builds
// on.
void TagDirectory::clear() {
    std::free(entries_);
    entries_ = nullptr;
    position_ = 0;
    count_ = capacity_ = 0;
    nextOffset_ = 0;
}

// stable_sort keeps entries with equal tags in their previous order, so find returns the first of
// several duplicates as they stood before sorting.
void TagDirectory::sortEntries() {
    std::stable_sort(entries_, entries_ + count_,
                     [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.tag < b.tag; });
}

Status TagDirectory::read(std::uint32_t offset) {
    if (count_ != 0) return kStatusBadState;
    if (tiff_->fileOrder() == 0) return kStatusBadState;
    clear();  // a directory read before whose entries were all dropped still holds its array
    const std::uint64_t size = tiff_->size();
    // An IFD cannot start inside the 8-byte header, and its 2-byte entry count must lie inside the
    // stream.
    if (offset < 8 || std::uint64_t(offset) + 2 > size) return kStatusNotTiff;
    Status s = tiff_->seek(offset);
    if (s != kStatusOk) return s;
    std::uint16_t n;
    if ((s = tiff_->readShorts(1, &n)) != kStatusOk) return s;
    if (n > kMaxEntries) return kStatusNotTiff;
    // For n = 3 at offset 8, the stream must hold 8 + 2 + 36 + 4 = 50 bytes. The check runs in 64
    // bits and before any allocation.
    if (std::uint64_t(offset) + 2 + 12u * std::uint64_t(n) + 4 > size) return kStatusNotTiff;

    // One read fetches all entries plus the 4-byte next-IFD offset. With n = 0 only those 4 bytes
    // are allocated and no entry array is made.
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(12u * n + 4));
    if (!raw) return kStatusNoMemory;
    if (n) {
        entries_ = static_cast<DirectoryEntry*>(std::malloc(sizeof(DirectoryEntry) * n));
        if (!entries_) {
            std::free(raw);
            return kStatusNoMemory;
        }
    }
    s = tiff_->readBytes(12u * n + 4, raw);
    // Dropping the entry array on a failed read keeps the directory empty, so read can be called
    // again.
    if (s != kStatusOk) {
        std::free(raw);
        clear();
        return s;
    }
    const Codec codec{tiff_->swaps()};
    // capacity_ is the file's entry count, while count_ counts only the entries kept, so dropped
    // entries leave unused slots at the end of the array.
    capacity_ = n;
    count_ = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const unsigned char* r = raw + 12 * i;
        DirectoryEntry e;
        e.tag = codec.get16(r);
        e.type = codec.get16(r + 2);
        e.count = codec.get32(r + 4);
        // Entries of an unknown type, and values that cannot fit in the stream
        // at all, are dropped.
        if (!validType(e.type) || byteSize(e) > size) continue;
        // getField receives the size already checked: two SHORTs (4 bytes) are decoded as two
        // inline words, while three SHORTs (6 bytes) are decoded as an offset.
        e.value = codec.getField(r + 8, e.type, byteSize(e));
        entries_[count_++] = e;
    }
    nextOffset_ = codec.get32(raw + 12u * n);
    std::free(raw);
    // A non-zero position_ marks the directory as placed: addEntry refuses from now on, and write
    // rewrites the directory at this offset.
    position_ = offset;
    // The file's tag order is not checked, so the entries are sorted here; find relies on that
    // order to stop early in a placed directory.
    sortEntries();
    return kStatusOk;
}

// The scan stops at the first larger tag only once the directory is placed, because both read and
// the first write sort it. Entries added before placing are unsorted, so that scan runs to the
// end.
DirectoryEntry* TagDirectory::find(std::uint16_t tag) const {
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (entries_[i].tag == tag) return &entries_[i];
        if (position_ != 0 && entries_[i].tag > tag) break;
    }
    return nullptr;
}

const DirectoryEntry* TagDirectory::findEntry(std::uint16_t tag) const { return find(tag); }

const DirectoryEntry* TagDirectory::entryAt(std::uint32_t index) const {
    return index < count_ ? &entries_[index] : nullptr;
}

std::uint16_t TagDirectory::entryType(std::uint16_t tag) const {
    const DirectoryEntry* e = find(tag);
    return e ? e->type : 0;
}

std::uint32_t TagDirectory::entryCount(std::uint16_t tag) const {
    const DirectoryEntry* e = find(tag);
    return e ? e->count : 0;
}

// A byte size beyond 32 bits is reported as 0, the same as for an absent tag.
std::uint32_t TagDirectory::valueSize(std::uint16_t tag) const {
    const DirectoryEntry* e = find(tag);
    if (!e || !validType(e->type)) return 0;
    const std::uint64_t size = byteSize(*e);
    return size > 0xFFFFFFFFu ? 0 : std::uint32_t(size);
}

// New entries are appended unsorted; write sorts them before placing. value starts at 0, which
// means an inline zero value, or no reserved area yet for a value over 4 bytes.
Status TagDirectory::addEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count) {
    if (position_ != 0) return kStatusBadState;
    if (find(tag)) return kStatusTagPresent;
    if (!validType(type)) return kStatusBadType;
    if (count == 0 || std::uint64_t(typeSize(type)) * count > 0xFFFFFFFFu) return kStatusBadCount;
    if (count_ == capacity_) {
        // The array grows 64 slots at a time, starting from realloc of a null pointer, and may
        // reach kMaxEntries (2048) after 32 growths.
        const std::uint32_t grown = std::uint32_t(capacity_) + 64;
        if (grown > kMaxEntries) return kStatusNoMemory;
        void* p = std::realloc(entries_, sizeof(DirectoryEntry) * grown);
        if (!p) return kStatusNoMemory;
        entries_ = static_cast<DirectoryEntry*>(p);
        capacity_ = std::uint16_t(grown);
    }
    entries_[count_++] = DirectoryEntry{tag, type, count, 0};
    return kStatusOk;
}

// Rows whose tag is already present are skipped, so the same table can be applied more than once
// without error.
Status TagDirectory::addEntries(const TagTemplate* table) {
    for (const TagTemplate* row = table; row && row->count != 0; ++row) {
        if (find(row->tag)) continue;
        Status s = addEntry(row->tag, row->fieldType(), row->count);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

Status TagDirectory::addEntriesWithValues(const TagTemplate* table) {
    for (const TagTemplate* row = table; row && row->count != 0; ++row) {
        if (find(row->tag)) continue;
        Status s = addEntry(row->tag, row->fieldType(), row->count);
        // For a value over 4 bytes, setValue on this still unplaced entry appends a zeroed area at
        // the stream's end and writes the value there at once.
        if (s == kStatusOk && row->value) s = setValue(row->tag, row->value);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

Status TagDirectory::addMissingFrom(const TagDirectory& other) {
    for (std::uint32_t i = 0; i < other.count_; ++i) {
        const DirectoryEntry& e = other.entries_[i];
        if (find(e.tag)) continue;
        Status s = addEntry(e.tag, e.type, e.count);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

// Serialises the entry count, the entries and the next offset into one buffer. It is written at
// the stream's current position, which the caller must have set.
Status TagDirectory::writeEntries() {
    const std::uint32_t bytes = 2 + 12u * count_ + 4;
    unsigned char* out = static_cast<unsigned char*>(std::malloc(bytes));
    if (!out) return kStatusNoMemory;
    const Codec codec{tiff_->swaps()};
    codec.put16(out, count_);
    for (std::uint32_t i = 0; i < count_; ++i) {
        const DirectoryEntry& e = entries_[i];
        unsigned char* r = out + 2 + 12 * i;
        codec.put16(r, e.tag);
        codec.put16(r + 2, e.type);
        codec.put32(r + 4, e.count);
        codec.putField(r + 8, e);
    }
    codec.put32(out + 2 + 12u * count_, nextOffset_);
    Status s = tiff_->writeBytes(bytes, out);
    std::free(out);
    return s;
}

Status TagDirectory::write() {
    if (tiff_->fileOrder() == 0) return kStatusBadState;
    std::uint32_t place = position_;
    Status s;
    // An unplaced directory is sorted first, then appendZeros reserves 2 bytes at the stream's end
    // and reports where they start. The full directory is then written from that place, over and
    // past those bytes.
    if (place == 0) {
        sortEntries();
        if ((s = tiff_->appendZeros(2, &place)) != kStatusOk) return s;
    }
    if ((s = tiff_->seek(place)) != kStatusOk) return s;
    if ((s = writeEntries()) != kStatusOk) return s;
    position_ = place;
    // Areas for large values still at offset 0 are reserved only after the directory is written,
    // so they follow it in the stream. Their new offsets exist only in memory until the next write
    // puts them in the stream.
    for (std::uint32_t i = 0; i < count_; ++i) {
        DirectoryEntry& e = entries_[i];
        if (e.value != 0 || !validType(e.type) || byteSize(e) <= 4) continue;
        std::uint32_t offset;
        if ((s = tiff_->appendZeros(std::uint32_t(byteSize(e)), &offset)) != kStatusOk) return s;
        e.value = offset;
    }
    return kStatusOk;
}

// A value of up to 4 bytes goes into the entry alone and reaches the stream at the next write; one
// SHORT 5 copies 2 bytes and leaves the other 2 bytes zero. A larger value is written straight to
// its area, reserving one first if none exists.
Status TagDirectory::setValue(std::uint16_t tag, const void* data) {
    DirectoryEntry* e = find(tag);
    if (!e) return kStatusTagAbsent;
    if (!validType(e->type)) return kStatusBadType;
    if (!data) return kStatusBadArgument;
    const std::uint64_t size = byteSize(*e);
    if (size <= 4) {
        e->value = 0;
        std::memcpy(&e->value, data, std::size_t(size));
        return kStatusOk;
    }
    Status s;
    if (e->value == 0) {
        std::uint32_t offset;
        if ((s = tiff_->appendZeros(std::uint32_t(size), &offset)) != kStatusOk) return s;
        e->value = offset;
    }
    if ((s = tiff_->seek(e->value)) != kStatusOk) return s;
    // The typed writers take values in host order; any other type is written as raw bytes.
    if (is16(e->type)) return tiff_->writeShorts(e->count, static_cast<const std::uint16_t*>(data));
    if (is32(e->type)) return tiff_->writeLongs(e->count, static_cast<const std::uint32_t*>(data));
    if (isRational(e->type)) return tiff_->writeRationals(e->count, static_cast<const Rational*>(data));
    return tiff_->writeBytes(std::uint32_t(size), data);
}

// A missing tag fails the call, while a type or count that differs from the row only skips that
// row.
Status TagDirectory::setValues(const TagTemplate* table) {
    for (const TagTemplate* row = table; row && row->count != 0; ++row) {
        if (!row->value) continue;
        const DirectoryEntry* e = find(row->tag);
        if (!e) return kStatusTagAbsent;
        if (e->type != row->fieldType() || e->count != row->count) continue;
        Status s = setValue(row->tag, row->value);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

Status TagDirectory::readEntryValue(const DirectoryEntry& e, void* buffer) const {
    if (!validType(e.type)) return kStatusBadType;
    const std::uint64_t size = byteSize(e);
    // Inline values are copied out of value in the layout getField gave them; two SHORTs fill a
    // 4-byte buffer as two host words.
    if (size <= 4) {
        std::memcpy(buffer, &e.value, std::size_t(size));
        return kStatusOk;
    }
    // Guards the 32-bit cast in the byte read below.
    if (size > 0xFFFFFFFFu) return kStatusBadArgument;
    Status s = tiff_->seek(e.value);
    if (s != kStatusOk) return s;
    if (is16(e.type)) return tiff_->readShorts(e.count, static_cast<std::uint16_t*>(buffer));
    if (is32(e.type)) return tiff_->readLongs(e.count, static_cast<std::uint32_t*>(buffer));
    if (isRational(e.type)) return tiff_->readRationals(e.count, static_cast<Rational*>(buffer));
    return tiff_->readBytes(std::uint32_t(size), buffer);
}

Status TagDirectory::getValue(std::uint16_t tag, void* buffer) const {
    const DirectoryEntry* e = find(tag);
    if (!e) return kStatusTagAbsent;
    if (!validType(e->type)) return kStatusBadType;
    if (!buffer) return kStatusBadArgument;
    return readEntryValue(*e, buffer);
}

Status TagDirectory::getValueAt(std::uint32_t index, void* buffer) const {
    if (index >= count_) return kStatusTagAbsent;
    if (!buffer) return kStatusBadArgument;
    return readEntryValue(entries_[index], buffer);
}

// SHORT values are read into the first half of the buffer, then each is widened to 32 bits from
// the last to the first. Writing value i at byte 4i never overwrites a SHORT not yet read: for
// count 3, the SHORTs at bytes 4, 2 and 0 move to 8, 4 and 0, in that order.
Status TagDirectory::getLongs(std::uint16_t tag, std::uint32_t* buffer) const {
    const DirectoryEntry* e = find(tag);
    if (!e) return kStatusTagAbsent;
    if (e->type == kTypeLong) return getValue(tag, buffer);
    if (e->type != kTypeShort) return kStatusBadType;
    Status s = getValue(tag, buffer);
    if (s != kStatusOk) return s;
    // Widen in place from the last value to the first.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);
    for (std::uint32_t i = e->count; i-- > 0;) {
        std::uint16_t v;
        std::memcpy(&v, bytes + 2 * std::size_t(i), 2);
        const std::uint32_t w = v;
        std::memcpy(bytes + 4 * std::size_t(i), &w, 4);
    }
    return kStatusOk;
}

// One scratch buffer, replaced whenever a larger value appears, carries each value from other's
// stream into this directory. The 4-byte dummy serves only while no scratch buffer exists, which
// happens only for a value of zero size.
Status TagDirectory::copyValuesFrom(const TagDirectory& other) {
    void* scratch = nullptr;
    std::uint32_t scratchSize = 0;
    Status s = kStatusOk;
    // The loop stops at the first failing read or write; entries skipped for a missing tag or a
    // type or count mismatch do not fail the call.
    for (std::uint32_t i = 0; i < other.count_ && s == kStatusOk; ++i) {
        const DirectoryEntry& src = other.entries_[i];
        if (!validType(src.type)) continue;
        const DirectoryEntry* dst = find(src.tag);
        if (!dst || dst->type != src.type || dst->count != src.count) continue;
        const std::uint64_t size = byteSize(src);
        if (size > 0xFFFFFFFFu) {
            s = kStatusBadArgument;
            break;
        }
        if (size > scratchSize) {
            void* p = std::malloc(std::size_t(size));
            if (!p) {
                s = kStatusNoMemory;
                break;
            }
            std::free(scratch);
            scratch = p;
            scratchSize = std::uint32_t(size);
        }
        unsigned char dummy[4];
        void* buf = scratch ? scratch : dummy;
        s = other.readEntryValue(src, buf);
        if (s == kStatusOk) s = setValue(src.tag, buf);
    }
    std::free(scratch);
    return s;
}

// The next offset sits right after the entries: a directory placed at 8 with 3 entries has it
// rewritten at 8 + 2 + 36 = 46.
Status TagDirectory::setNextOffset(std::uint32_t offset) {
    nextOffset_ = offset;
    if (position_ == 0) return kStatusOk;
    const std::uint64_t at = std::uint64_t(position_) + 2 + 12u * std::uint64_t(count_);
    if (at > 0xFFFFFFFFu) return kStatusBadArgument;
    Status s = tiff_->seek(std::uint32_t(at));
    if (s != kStatusOk) return s;
    return tiff_->writeLongs(1, &offset);
}

// ---- template rows ---------------------------------------------------------

Status TagTemplate::addTo(TagDirectory& directory) const {
    if (directory.findEntry(tag)) return kStatusOk;
    return directory.addEntry(tag, fieldType(), count);
}

Status TagTemplate::getFrom(const TagDirectory& directory, void* destination) const {
    const std::uint16_t t = fieldType();
    // Types above 12 lie outside typeSizes and are refused.
    if (t > 12) return kStatusBadArgument;
    if (const DirectoryEntry* e = directory.findEntry(tag)) {
        if (e->count != count) return kStatusBadCount;
        // A type-0 row accepts SHORT or LONG entries and always fills 4 bytes per value through
        // getLongs, so a count-2 row reading a SHORT entry writes 8 bytes.
        if (t == 0) {
            if (e->type != kTypeShort && e->type != kTypeLong) return kStatusBadType;
            return destination ? directory.getLongs(tag, static_cast<std::uint32_t*>(destination)) : kStatusOk;
        }
        if (e->type != t) return kStatusBadType;
        return destination ? directory.getValue(tag, destination) : kStatusOk;
    }
    if (!value) return kStatusTagAbsent;
    if (destination) {
        // The row's default is copied at 4 bytes per value for type 0, or at the type's size
        // otherwise.
        const std::uint64_t size = std::uint64_t(t == 0 ? 4 : typeSize(t)) * count;
        std::memcpy(destination, value, std::size_t(size));
    }
    return kStatusOk;
}

Status TagTemplate::setIn(TagDirectory& directory, const void* source) const {
    const std::uint16_t t = fieldType();
    if (t > 12) return kStatusBadArgument;
    const DirectoryEntry* e = directory.findEntry(tag);
    if (!e) return kStatusTagAbsent;
    if (e->type != t) return kStatusBadType;
    // With kFreeCount the entry's own count stands; setValue then reads the entry's full byte size
    // from source.
    if (!(type & kFreeCount) && e->count != count) return kStatusBadCount;
    return directory.setValue(tag, source);
}

// The table ends at its first row with count 0, and a null table finds nothing.
static const TagTemplate* findRow(const TagTemplate* table, std::uint16_t tag) {
    for (const TagTemplate* row = table; row && row->count != 0; ++row)
        if (row->tag == tag) return row;
    return nullptr;
}

Status addTemplateEntry(const TagTemplate* table, std::uint16_t tag, TagDirectory& directory) {
    const TagTemplate* row = findRow(table, tag);
    return row ? row->addTo(directory) : kStatusBadArgument;
}

Status getTemplateValue(const TagTemplate* table, std::uint16_t tag, void* destination,
                        const TagDirectory& directory) {
    const TagTemplate* row = findRow(table, tag);
    return row ? row->getFrom(directory, destination) : kStatusBadArgument;
}

Status setTemplateValue(const TagTemplate* table, std::uint16_t tag, const void* source,
                        TagDirectory& directory) {
    const TagTemplate* row = findRow(table, tag);
    return row ? row->setIn(directory, source) : kStatusBadArgument;
}

}  // namespace rawdev
