// Tag-definition rows: which tag an IFD of some kind carries, with which field
// type and count, and the value to assume when it is absent.  A table is an
// array of rows ended by a row whose count is 0 (TagTables.h holds the
// codec's tables).
//
// The low 14 bits of `typeAndFlags` are the field type, 0 meaning SHORT or
// LONG (read as 32-bit values); kVariable lets the entry's count differ from
// the row's nominal one.  A default holds count values of the row's type (4
// bytes each for type 0), padded with zero bytes where the text is shorter.
#pragma once

#include <cstdint>

#include "CodecStatus.h"

namespace rawdev {
struct TagTemplate;
}

namespace codec {

class TiffIfd;

struct TagDef {
    static constexpr std::uint16_t kTypeMask = 0x3FFF;
    static constexpr std::uint16_t kVariable = 0x4000;

    std::uint16_t tag;
    std::uint16_t typeAndFlags;
    std::uint32_t count;
    const void* defaultValue;  // or null: no default

    std::uint16_t type() const { return typeAndFlags & kTypeMask; }
    bool variable() const { return (typeAndFlags & kVariable) != 0; }

    // The tag's value into `out` (count values of the row's type; 32-bit
    // values for type 0), or the default when the IFD lacks the tag.
    // kBadArgument for a row type above 12; kCountMismatch when the entry's
    // count is not the row's; kTypeMismatch when its type is not the row's (a
    // row of type 0 takes SHORT and LONG); kTagMissing when absent without a
    // default.  A null out only checks.
    CodecStatus get(void* out, const TiffIfd& ifd) const;
    // The same for a value of any count up to `room` values: a larger entry,
    // or a default longer than room, gives kCountMismatch.  The count read is
    // the IFD's countOf (tag), or the row's count for the default.
    CodecStatus getVariable(void* out, std::uint32_t room, const TiffIfd& ifd) const;
    // Sets the tag's value: kTagMissing when absent, kTypeMismatch when the
    // entry's type is not the row's, kCountMismatch when its count is not the
    // row's (unless variable).
    CodecStatus set(const void* data, TiffIfd& ifd) const;
    // Adds the row's entry (type and count, value 0) unless the tag is there.
    CodecStatus addTo(TiffIfd& ifd) const;

    // The same on the first row of `table` for `tag`; kBadArgument when the
    // table does not list the tag.
    static CodecStatus getFrom(const TagDef* table, std::uint16_t tag, void* out, const TiffIfd& ifd);
    static CodecStatus getVariableFrom(const TagDef* table, std::uint16_t tag, void* out, std::uint32_t room,
                                       const TiffIfd& ifd);
    static CodecStatus setFrom(const TagDef* table, std::uint16_t tag, const void* data, TiffIfd& ifd);
    static CodecStatus addFrom(const TagDef* table, std::uint16_t tag, TiffIfd& ifd);

    // The first row for `tag`, or null.
    static const TagDef* find(const TagDef* table, std::uint16_t tag);

    // The row in the format layer's form, which the shared directory code takes.
    rawdev::TagTemplate layerRow() const;
    rawdev::TagTemplate layerRow(std::uint32_t withCount) const;
};
static_assert(sizeof(void*) != 4 || sizeof(TagDef) == 12, "rows are 12 bytes on the target");

// A value area that TiffIfd::resolveRows fills: the tag and field type to
// look for (kVariable not used), the room in values, and on return the count
// filled (0: empty).  An array of slots ends with one whose room is 0.
struct TagSlot {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t room;
    void* value;
    std::uint32_t count;
};

}  // namespace codec
