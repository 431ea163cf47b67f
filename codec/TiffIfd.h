// One image file directory (IFD) of a TIFF structure.
//
// An IFD is either being built (no offset yet: entries may be added, search
// is linear) or placed (offset set by `read` or `write`: entries sorted by
// tag, none may be added, search stops at the first larger tag).  Building a
// new one: addEntry (or the table forms), a first `write` places it at the
// even end of the stream and reserves zeroed areas for the values longer than
// 4 bytes, setValue writes those at once and keeps the short ones in the
// entry, a second `write` rewrites the IFD in place with every value.
//
// Every count x type size is taken in 64 bits: a read entry whose value could
// not lie in the stream is dropped, and byteSizeOf (tag) is exactly what
// getValue writes.  The header and its stream outlive the IFD.  One thread.
#pragma once

#include <cstdint>

#include "CodecStatus.h"
#include "TagDef.h"
#include "TiffHeader.h"
#include "rawdev/formats/TagDirectory.h"

namespace codec {

// TIFF field types (0, SHORT or LONG, only in definition rows).
enum FieldType : std::uint16_t {
    kShortOrLong = 0,
    kByte = rawdev::kTypeByte,
    kAscii = rawdev::kTypeAscii,
    kShort = rawdev::kTypeShort,
    kLong = rawdev::kTypeLong,
    kRational = rawdev::kTypeRational,
    kSByte = rawdev::kTypeSByte,
    kUndefined = rawdev::kTypeUndefined,
    kSShort = rawdev::kTypeSShort,
    kSLong = rawdev::kTypeSLong,
    kSRational = rawdev::kTypeSRational,
    kFloat = rawdev::kTypeFloat,
    kDouble = rawdev::kTypeDouble,
};

// u16 tag, u16 type, u32 count, u32 value: a value of at most 4 bytes in host
// order (16-bit values as two 16-bit words, other short values as their bytes
// in file order), otherwise the value's offset (0 while it has no place).
using TiffEntry = rawdev::DirectoryEntry;

class TiffIfd : public rawdev::TagDirectory {
public:
    static constexpr std::uint16_t kMaxEntries = rawdev::TagDirectory::kMaxEntries;  // 2048

    explicit TiffIfd(TiffHeader* header) : rawdev::TagDirectory(header) {}

    // read (offset): loads the IFD; kBadState when it has entries or the order
    // is unset; kBadTiff when it lies outside the stream or announces more than
    // 2048 entries; entries of an undefined type are dropped.  A failure
    // leaves the IFD empty.
    // addEntry (tag, type, count): kBadState once placed, kTagExists, kTypeMismatch
    // for type 0 or above 12, kCountMismatch for count 0, kNoMemory past 2048.
    // setValue (tag, data), getValue (tag, out), write (), entryAt (index),
    // addMissingFrom (source), copyValuesFrom (source) as the names say.

    // The entry for `tag`, or null.
    const TiffEntry* find(std::uint16_t tag) const { return findEntry(tag); }
    // 0 when the tag is absent.
    std::uint16_t typeOf(std::uint16_t tag) const { return entryType(tag); }
    std::uint32_t countOf(std::uint16_t tag) const { return entryCount(tag); }
    // count x type size; 0 when absent or of an undefined type.
    std::uint32_t byteSizeOf(std::uint16_t tag) const { return valueSize(tag); }
    // A SHORT or LONG value as count 32-bit values; kTagMissing, or
    // kTypeMismatch for another type.
    CodecStatus getIntegers(std::uint16_t tag, std::uint32_t* out) const { return getLongs(tag, out); }
    // Stores the next-IFD link; a placed IFD also writes it into the stream.
    CodecStatus setNext(std::uint32_t offset) { return setNextOffset(offset); }

    // For each row whose tag this IFD lacks and `source` has, adds an entry of
    // the source's type and count: kTypeMismatch when that type is not the
    // row's (type 0 takes SHORT or LONG), kCountMismatch when the count is not
    // the row's (unless variable).  Without a table, addMissingFrom (source).
    CodecStatus addFromTable(const TiffIfd& source, const TagDef* table);
    // addFromTable, write, copyValuesFrom: the source's values copied into a
    // new IFD of the table's tags.  The first failure ends it.
    CodecStatus writeMerged(const TiffIfd& source, const TagDef* table);
    // Adds an entry of the row's type and count for every row whose tag is missing.
    CodecStatus addRowsOf(const TagDef* table);
    // For every row with a default: kTagMissing when the tag is absent; the
    // value is set when the entry's type and count are the row's.
    CodecStatus writeRowValues(const TagDef* table);
    // Fills each slot from this IFD when it holds the tag with the slot's type
    // (type 0: SHORT or LONG as 32-bit values) and at most `room` values, else
    // from the first row of `fallback` for the tag with a default that fits,
    // else leaves it empty (count 0).  Never writes more than a slot's room;
    // stream failures are answered as they come.
    CodecStatus resolveRows(TagSlot* slots, const TagDef* fallback) const;
};

}  // namespace codec
