// TIFF image file directories (IFDs) and tag template tables.
//
// A directory is either read from a stream, or built entry by entry, placed at
// the end of the stream by its first `write`, filled with values and written
// again in place.  Offsets are byte positions of the TiffStream's stream.
#pragma once

#include <cstdint>

#include "FormatStatus.h"
#include "TiffStream.h"

namespace rawdev {

// TIFF 6.0 field types.
enum FieldType : std::uint16_t {
    kTypeByte = 1,
    kTypeAscii = 2,
    kTypeShort = 3,
    kTypeLong = 4,
    kTypeRational = 5,
    kTypeSByte = 6,
    kTypeUndefined = 7,
    kTypeSShort = 8,
    kTypeSLong = 9,
    kTypeSRational = 10,
    kTypeFloat = 11,
    kTypeDouble = 12,
};

// Byte size of one value of each type, indexed by type (0 for invalid types).
extern const std::uint8_t typeSizes[13];

// The size of one value of `type`, 0 for type 0 and types above 12.
inline std::uint32_t typeSize(std::uint16_t type) { return type <= 12 ? typeSizes[type] : 0; }

// One 12-byte directory entry.  `value` holds the value itself when it takes 4
// bytes or less (16-bit types as two host 16-bit words, 32-bit types as one
// host word, other types as bytes in file order), else the value's offset in
// the stream (0 while no place is reserved).
struct DirectoryEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
};
static_assert(sizeof(DirectoryEntry) == 12, "entries are 12 bytes");

struct TagTemplate;

class TagDirectory {
public:
    static constexpr std::uint16_t kMaxEntries = 2048;

    explicit TagDirectory(TiffStream* tiff);
    ~TagDirectory();
    TagDirectory(const TagDirectory&) = delete;
    TagDirectory& operator=(const TagDirectory&) = delete;

    // Loads the directory at `offset`.  1001 when it already has entries; 1200
    // when it lies outside the stream or has more than 2048 entries.  Entries
    // of an invalid type, or whose value is larger than the whole stream, are
    // dropped.  A failure leaves the directory empty.
    Status read(std::uint32_t offset);

    // Adds an entry with value 0.  1001 once placed; 1204 tag present; 1205
    // invalid type; 1206 count 0 or a value size beyond 32 bits; 1002 beyond
    // 2048 entries or when memory fails.
    Status addEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count);
    // Adds an entry for every template row whose tag is missing; stops at the
    // first failure.
    Status addEntries(const TagTemplate* table);
    // The same, setting each added entry's value from its row (rows without a
    // value get the entry only).
    Status addEntriesWithValues(const TagTemplate* table);
    // Adds, without values, every entry of `other` whose tag is missing here.
    Status addMissingFrom(const TagDirectory& other);
    // For every template row whose tag is missing here and present in
    // `source`, adds an entry of the source's type and count: 1205 when the
    // type is not the row's (a row of type 0 takes SHORT or LONG), 1206 when
    // the count differs from a row that does not take any count.
    Status addFromSource(const TagDirectory& source, const TagTemplate* table);
    // addFromSource, then write, then copyValuesFrom `source`.
    Status copyFrom(const TagDirectory& source, const TagTemplate* table);

    // Places the directory at the even end of the stream (first call) and
    // writes it; reserves zeroed areas for its values larger than 4 bytes.
    Status write();

    // Stores a tag's value from the valueSize(tag) bytes at `data`.
    Status setValue(std::uint16_t tag, const void* data);
    // For every row with a value: the tag must exist (1203); its value is set
    // when the entry's type and count match the row's.
    Status setValues(const TagTemplate* table);
    // Copies the value of every entry of `other` whose tag is here with the
    // same type and count.
    Status copyValuesFrom(const TagDirectory& other);

    // Reads a tag's value into a buffer of valueSize(tag) bytes, in host order.
    Status getValue(std::uint16_t tag, void* buffer) const;
    // Reads the value of the entry at `index` (as entryAt), in host order,
    // into a buffer of that entry's byte size: one of several entries with
    // the same tag is read as itself.  1203 past the last entry.
    Status getValueAt(std::uint32_t index, void* buffer) const;
    // Reads a SHORT or LONG entry as count 32-bit values (4 x count bytes).
    Status getLongs(std::uint16_t tag, std::uint32_t* buffer) const;

    const DirectoryEntry* findEntry(std::uint16_t tag) const;
    const DirectoryEntry* entryAt(std::uint32_t index) const;
    std::uint16_t entryType(std::uint16_t tag) const;
    std::uint32_t entryCount(std::uint16_t tag) const;
    // The value's byte size; 0 when the tag is absent or its type invalid.
    std::uint32_t valueSize(std::uint16_t tag) const;

    // Sets the next-IFD offset; a placed directory also rewrites it in the stream.
    Status setNextOffset(std::uint32_t offset);

    TiffStream* tiff() const { return tiff_; }
    std::uint32_t position() const { return position_; }
    std::uint16_t count() const { return count_; }
    std::uint32_t nextOffset() const { return nextOffset_; }
    bool isPlaced() const { return position_ != 0; }
    bool isEmpty() const { return count_ == 0; }

private:
    DirectoryEntry* find(std::uint16_t tag) const;
    void sortEntries();
    void clear();
    Status readEntryValue(const DirectoryEntry& e, void* buffer) const;
    Status writeEntries();

    TiffStream* tiff_;
    std::uint32_t position_ = 0;
    std::uint16_t count_ = 0;
    std::uint16_t capacity_ = 0;
    DirectoryEntry* entries_ = nullptr;
    std::uint32_t nextOffset_ = 0;
};

// One row of a tag template table.  The low 14 bits of `type` are the field
// type (0 = SHORT or LONG, read as 32-bit values); bit 14 lets the count differ
// when a value is written.  A table ends with a row whose count is 0.
struct TagTemplate {
    static constexpr std::uint16_t kTypeMask = 0x3FFF;
    static constexpr std::uint16_t kFreeCount = 0x4000;

    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    const void* value;  // default value of that type and count, or null

    std::uint16_t fieldType() const { return type & kTypeMask; }

    // Adds the row's entry when the tag is missing.
    Status addTo(TagDirectory& directory) const;
    // Reads the tag's value into `destination`, or the row's default when the
    // tag is absent (1203 without one).  A null destination only checks.
    Status getFrom(const TagDirectory& directory, void* destination) const;
    // Stores `source` as the tag's value, checking type and count against the row.
    Status setIn(TagDirectory& directory, const void* source) const;
};
static_assert(sizeof(void*) != 4 || sizeof(TagTemplate) == 12, "rows are 12 bytes on the target");

// Apply the row operation of the first row that has `tag`; 1000 when no row has it.
Status addTemplateEntry(const TagTemplate* table, std::uint16_t tag, TagDirectory& directory);
Status getTemplateValue(const TagTemplate* table, std::uint16_t tag, void* destination,
                        const TagDirectory& directory);
Status setTemplateValue(const TagTemplate* table, std::uint16_t tag, const void* source,
                        TagDirectory& directory);

}  // namespace rawdev
