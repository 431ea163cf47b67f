/*
 * Keeps Exif entries in a malloc'd array that grows by one element per new tag and shrinks on
 * remove. The set method is the one writer: the import, copy and ASCII-editing paths all end in
 * it. Imports read values from a TiffIfd, check the byte size against a 31-bit cap, and force a
 * final NUL on ASCII values. Errors leave through fail as thrown ints, and set allocates before it
 * changes anything.
 */
#include "ExifTagList.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/TiffIfd.h"

namespace codec {

namespace {

constexpr std::uint32_t kSizes[13] = {4, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// The 31-bit cap keeps the later casts of a block size to size_t, int32 and std::string lengths
// exact.
constexpr std::uint64_t kMaxBlock = 0x7FFFFFFF;

[[noreturn]] void fail(int code) { throw code; }

// A codec read status as a thrown code: 0 passes, 1 and below go as they are.
void checkRead(CodecStatus status) {
    if (status == 0) return;
    // Statuses of 1 or below are rethrown unchanged; any other status, for example 2, becomes
    // kExifBadEntry.
    if (static_cast<int>(status) <= 1) fail(static_cast<int>(status));
    fail(kExifBadEntry);
}

std::uint64_t blockSize(std::uint16_t type, std::uint32_t count) {
    // The product is taken in 64 bits, so a count near 2^32 times 8 bytes cannot wrap; a type
    // above 12 gives 0.
    return static_cast<std::uint64_t>(exifTypeSize(type)) * count;
}

}  // namespace

std::uint32_t exifTypeSize(std::uint16_t type) { return type < 13 ? kSizes[type] : 0; }

ExifEntry* ExifTagList::find(std::uint16_t tag) const {
    for (int i = 0; i < count_; ++i)
        if (entries_[i].tag == tag) return &entries_[i];
    return nullptr;
}

const std::uint8_t* ExifTagList::value(std::uint16_t tag) const {
    const ExifEntry* e = find(tag);
    return e ? e->data : nullptr;
}

ExifEntry* ExifTagList::set(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* data) {
    std::uint64_t needed = blockSize(type, count);
    if (type > 12 || needed > kMaxBlock) fail(kExifBadEntry);
    ExifEntry* entry = nullptr;
    for (int i = count_ - 1; i >= 0; --i)
        if (entries_[i].tag == tag) {
            entry = &entries_[i];
            break;
        }
    // The new block first, so that a failure leaves the list as it was.
    std::uint8_t* block = nullptr;
    // A new block is needed when the tag is new, the old block has no data, or the old block is
    // too small. For example, four SHORTs (8 bytes) rewritten as two LONGs (8 bytes) reuse the old
    // block.
    bool fresh = !entry || blockSize(entry->type, entry->count) < needed || !entry->data;
    if (fresh) {
        // A zero count still gets a 1-byte block, so the entry's data is never null after set;
        // other readers treat null data as no value.
        block = static_cast<std::uint8_t*>(std::malloc(needed ? needed : 1));
        if (!block) fail(-1);
        // Copied now: the caller's data may be the block being replaced.
        if (needed) std::memcpy(block, data, static_cast<std::size_t>(needed));
    }
    if (!entry) {
        // The array grows by exactly one element: copy, free the old array, then append.
        auto* grown = static_cast<ExifEntry*>(std::malloc(sizeof(ExifEntry) * (count_ + 1)));
        if (!grown) {
            std::free(block);
            fail(-1);
        }
        if (count_) std::memcpy(grown, entries_, sizeof(ExifEntry) * count_);
        std::free(entries_);
        entries_ = grown;
        entry = &entries_[count_++];
        *entry = ExifEntry{tag, type, 0, nullptr};
    }
    if (fresh) {
        // The old block is freed only after every allocation has succeeded, so a throw above
        // leaves the list unchanged.
        std::free(entry->data);
        entry->data = block;
    } else if (needed) {
        // memmove is used because the data may overlap the block being reused.
        std::memmove(entry->data, data, static_cast<std::size_t>(needed));
    }
    entry->type = type;
    entry->count = count;
    return entry;
}

ExifEntry* ExifTagList::setIfAbsent(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* data) {
    if (ExifEntry* e = find(tag)) return e;
    return set(tag, type, count, data);
}

ExifEntry* ExifTagList::replaceIfPresent(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                         const void* data) {
    ExifEntry* e = find(tag);
    if (!e) return nullptr;
    // The caller's data may be the entry's own block: keep a copy across remove.
    std::uint64_t n = blockSize(type, count);
    if (n > kMaxBlock) fail(kExifBadEntry);
    std::string copy(static_cast<const char*>(data), static_cast<std::size_t>(n));
    // After the removal, set appends the entry again, so the tag moves to the end of the list.
    remove(tag);
    return set(tag, type, count, copy.data());
}

void ExifTagList::remove(std::uint16_t tag) {
    int i = 0;
    while (i < count_ && entries_[i].tag != tag) ++i;
    if (i == count_) return;
    std::free(entries_[i].data);
    // Later entries shift down one place, which keeps the insertion order.
    std::memmove(&entries_[i], &entries_[i + 1], sizeof(ExifEntry) * (count_ - i - 1));
    --count_;
    if (count_ == 0) {
        std::free(entries_);
        entries_ = nullptr;
        return;
    }
    // Shrinking: a failed reallocation keeps the larger array.
    if (auto* shrunk = static_cast<ExifEntry*>(std::realloc(entries_, sizeof(ExifEntry) * count_))) entries_ = shrunk;
}

void ExifTagList::clear() {
    for (int i = 0; i < count_; ++i) std::free(entries_[i].data);
    std::free(entries_);
    entries_ = nullptr;
    count_ = 0;
}

ExifEntry* ExifTagList::importTag(const TagDef& row, const TiffIfd* ifd) {
    std::uint16_t type = row.type();
    if (type == 0) type = kLong;
    // A present entry of another type gives null rather than being overwritten from the directory.
    if (ExifEntry* present = find(row.tag)) return present->type == type && present->data ? present : nullptr;
    if (!ifd || !ifd->find(row.tag)) return nullptr;
    std::uint32_t count = ifd->countOf(row.tag);
    if (!row.variable() && count != row.count) fail(kExifBadEntry);
    if (count == 0) return nullptr;
    std::uint64_t size = blockSize(type, count);
    // The byte size is also bounded by the whole TIFF's size, so a bad count cannot demand more
    // than the file holds.
    if (size == 0 || size > kMaxBlock || size > ifd->tiff()->size()) fail(kExifBadEntry);
    std::string buffer(static_cast<std::size_t>(size), '\0');
    // The row is marked variable with the directory's own count, so getVariable reads however many
    // values are stored.
    TagDef reading{row.tag, static_cast<std::uint16_t>(row.type() | TagDef::kVariable), count, nullptr};
    checkRead(reading.getVariable(&buffer[0], count, *ifd));
    // The last byte is forced to NUL, so an ASCII value ends in NUL even when the file's copy does
    // not.
    if (type == kAscii) buffer[buffer.size() - 1] = '\0';
    return set(row.tag, type, count, buffer.data());
}

int ExifTagList::importShutterSpeed(const TiffIfd* ifd) {
    constexpr std::uint16_t kShutter = 0x9201;
    if (!ifd || !ifd->find(kShutter)) return 0;
    std::uint16_t type = ifd->typeOf(kShutter);
    // Type and count are checked before getValue writes one rational into the two words.
    if (ifd->countOf(kShutter) != 1 || (type != kRational && type != kSRational)) fail(kExifBadEntry);
    std::uint32_t words[2];
    checkRead(ifd->getValue(kShutter, words));
    set(kShutter, kSRational, 1, words);
    return 1;
}

ExifEntry* ExifTagList::importAsStored(std::uint16_t tag, const TiffIfd* ifd) {
    if (ExifEntry* present = find(tag)) return present;
    if (!ifd || !ifd->find(tag)) return nullptr;
    std::uint16_t type = ifd->typeOf(tag);
    std::uint32_t count = ifd->countOf(tag);
    if (count == 0) return nullptr;
    std::uint64_t size = blockSize(type, count);
    // The computed size must equal the directory's stored byte size; an unknown type gives 0 and
    // is refused too.
    if (size == 0 || size > kMaxBlock || size != ifd->byteSizeOf(tag)) fail(kExifBadEntry);
    std::string buffer(static_cast<std::size_t>(size), '\0');
    checkRead(ifd->getValue(tag, &buffer[0]));
    if (type == kAscii) buffer[buffer.size() - 1] = '\0';
    return set(tag, type, count, buffer.data());
}

const char* ExifTagList::asciiValue(std::uint16_t tag, int n, const TiffIfd* ifd) {
    // The count is 0 and the row is variable, so importTag accepts an ASCII entry of any length.
    TagDef row{tag, static_cast<std::uint16_t>(kAscii | TagDef::kVariable), 0, nullptr};
    ExifEntry* e = importTag(row, ifd);
    if (!e || e->type != kAscii || n < 0) return nullptr;
    const char* p = reinterpret_cast<const char*>(e->data);
    const char* end = p + e->count;
    // Skips n NUL-ended strings; for data "ab\0cd\0" and n = 1, p ends at "cd".
    for (; n > 0; --n) {
        const char* nul = static_cast<const char*>(std::memchr(p, 0, end - p));
        if (!nul) return nullptr;
        p = nul + 1;
    }
    // The chosen string must start inside the data and have its own NUL before the end.
    if (p >= end || !std::memchr(p, 0, end - p)) return nullptr;
    return p;
}

int ExifTagList::shortValue(std::uint16_t tag) const {
    const ExifEntry* e = find(tag);
    if (!e || e->type != kShort || e->count == 0) return -1;
    std::uint16_t v;
    // The value is copied out, because the block's alignment is not known.
    std::memcpy(&v, e->data, 2);
    return v;
}

void ExifTagList::addAll(const ExifTagList& other) {
    // Each entry goes through set, so tags already present here are replaced and new ones are
    // appended.
    for (int i = 0; i < other.count_; ++i) {
        const ExifEntry& e = other.entries_[i];
        set(e.tag, e.type, e.count, e.data);
    }
}

int ExifTagList::copyEntry(std::uint16_t tag, const ExifTagList& other) {
    const ExifEntry* e = other.find(tag);
    if (!e) return 0;
    set(e->tag, e->type, e->count, e->data);
    return 1;
}

void ExifTagList::setAsciiValue(std::uint16_t tag, const char* text, int n) {
    // The entry's strings, each ended by NUL.
    std::string all;
    if (const ExifEntry* e = find(tag); e && e->type == kAscii && e->count)
        all.assign(reinterpret_cast<const char*>(e->data), e->count);
    // An unterminated last string gets a NUL, so the loop below finds an end for every string.
    if (!all.empty() && all.back() != '\0') all.push_back('\0');
    std::string out;
    std::size_t pos = 0;
    int index = 0;
    bool placed = false;
    while (pos < all.size()) {
        std::size_t nul = all.find('\0', pos);
        // Only the string at index n is swapped for text; the others are copied unchanged.
        out += index == n ? std::string(text ? text : "") : all.substr(pos, nul - pos);
        out.push_back('\0');
        placed |= index == n;
        pos = nul + 1;
        ++index;
    }
    // Pads with empty strings until index n exists; for the entry "a\0" with n = 2 and text "x",
    // the result is "a\0\0x\0".
    for (; !placed && index <= n; ++index) {
        if (index == n) out += text ? text : "";
        out.push_back('\0');
    }
    set(tag, kAscii, static_cast<std::uint32_t>(out.size()), out.data());
}

}  // namespace codec
