// An editable list of Exif entries: tag, field type, count and the values in
// host byte order (ASCII and UNDEFINED as stored).  Entries keep insertion
// order and a tag occurs at most once; the array always has exactly `count`
// elements (none when empty).  The list owns the value blocks.
//
// Failures are thrown as ints: -1 when memory runs out, -5001 for an entry
// that does not match its definition row or a directory read that fails.
#pragma once

#include <cstdint>

#include "codec/TagDef.h"
#include "rawdev/formats/TagDirectory.h"

namespace codec {

class TiffIfd;

struct ExifEntry {
    std::uint16_t tag;
    std::uint16_t type;  // 1-12; 0 counts as LONG
    std::uint32_t count;
    std::uint8_t* data;  // count x size (type) bytes
};

// Bytes of one value of `type` (0 for a type above 12).
std::uint32_t exifTypeSize(std::uint16_t type);

inline constexpr int kExifBadEntry = -5001;

class ExifTagList {
public:
    ExifTagList() = default;
    ~ExifTagList() { clear(); }
    ExifTagList(const ExifTagList&) = delete;
    ExifTagList& operator=(const ExifTagList&) = delete;

    int count() const { return count_; }
    const ExifEntry* entries() const { return entries_; }
    const ExifEntry& at(int i) const { return entries_[i]; }

    ExifEntry* find(std::uint16_t tag) const;
    const std::uint8_t* value(std::uint16_t tag) const;

    // Creates or replaces the tag's entry with count values of `type` copied
    // from `data`.  A replaced entry keeps its block when it is large enough.
    ExifEntry* set(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* data);
    // The present entry, else set.
    ExifEntry* setIfAbsent(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* data);
    // Null when absent; else remove and set (the entry moves to the end).
    ExifEntry* replaceIfPresent(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* data);
    void remove(std::uint16_t tag);
    void clear();

    // Imports the tag of `row` from `ifd` (may be null): a present entry is
    // answered when it has the row's type (null otherwise) and the directory
    // is not read; null when the directory lacks the tag or its count is 0;
    // -5001 when the count differs from a fixed-count row or the read fails.
    ExifEntry* importTag(const TagDef& row, const TiffIfd* ifd);
    // ShutterSpeedValue (one RATIONAL or SRATIONAL) as one SRATIONAL: 0 when
    // absent, 1 when imported; -5001 for another type or count.
    int importShutterSpeed(const TiffIfd* ifd);
    // Imports a tag in its stored type and count (unless present).
    ExifEntry* importAsStored(std::uint16_t tag, const TiffIfd* ifd);

    // The n-th NUL-separated string of an ASCII entry (imported from `ifd`
    // first when given), or null.
    const char* asciiValue(std::uint16_t tag, int n, const TiffIfd* ifd = nullptr);
    // First value of a SHORT entry; -1 when absent or of another type.
    int shortValue(std::uint16_t tag) const;

    // Sets every entry of `other`.
    void addAll(const ExifTagList& other);
    // Sets the entry of `tag` from `other`: 0 when absent there, else 1.
    int copyEntry(std::uint16_t tag, const ExifTagList& other);
    // Replaces the n-th string of an ASCII entry (absent: empty), adding
    // empty strings before it where missing.
    void setAsciiValue(std::uint16_t tag, const char* text, int n);

    // Adds every entry's tag, type (0 as LONG) and count to a directory being
    // built; a tag it already holds must have the same type and count.
    // Entries without values are left out.  -5001 on a mismatch or a failed
    // addition.
    void declareIn(rawdev::TagDirectory& ifd) const;
    // Stores every entry's values in the directory, which must hold each tag
    // with the entry's type and count (-5001 otherwise or when a write fails).
    void writeInto(rawdev::TagDirectory& ifd) const;

private:
    int count_ = 0;
    ExifEntry* entries_ = nullptr;
};

}  // namespace codec
