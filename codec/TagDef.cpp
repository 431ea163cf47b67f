/*
 * Converts TagDef rows into rawdev::TagTemplate and hands reads, writes and additions to that
 * form; the static variants first look up the tag's row in a table. Only getVariable adds logic of
 * its own, choosing the count before the read.
 */
#include "TagDef.h"

#include <cstring>

#include "TiffIfd.h"

namespace codec {

rawdev::TagTemplate TagDef::layerRow() const { return {tag, typeAndFlags, count, defaultValue}; }

rawdev::TagTemplate TagDef::layerRow(std::uint32_t withCount) const {
    return {tag, typeAndFlags, withCount, defaultValue};
}

CodecStatus TagDef::get(void* out, const TiffIfd& ifd) const { return layerRow().getFrom(ifd, out); }

CodecStatus TagDef::getVariable(void* out, std::uint32_t room, const TiffIfd& ifd) const {
    if (type() > 12) return kBadArgument;
    // The row is read as if its count were the entry's (or its own, for the
    // default), once that count is known to fit the room.
    const TiffEntry* e = ifd.find(tag);
    // Example: an entry of 20 values with room 64 is read as 20; an absent tag uses the row's
    // count with its default.
    const std::uint32_t n = e ? e->count : count;
    // Checked here, before anything is written, so out never receives more than room values.
    if (n > room) return kCountMismatch;
    return layerRow(n).getFrom(ifd, out);
}

CodecStatus TagDef::set(const void* data, TiffIfd& ifd) const { return layerRow().setIn(ifd, data); }

CodecStatus TagDef::addTo(TiffIfd& ifd) const { return layerRow().addTo(ifd); }

const TagDef* TagDef::find(const TagDef* table, std::uint16_t tag) {
    // A linear scan that stops at the first count-0 row or on a null table; the first matching row
    // wins.
    for (const TagDef* row = table; row && row->count != 0; ++row)
        if (row->tag == tag) return row;
    return nullptr;
}

CodecStatus TagDef::getFrom(const TagDef* table, std::uint16_t tag, void* out, const TiffIfd& ifd) {
    const TagDef* row = find(table, tag);
    // Each static variant returns kBadArgument when the table lacks the tag.
    return row ? row->get(out, ifd) : kBadArgument;
}

CodecStatus TagDef::getVariableFrom(const TagDef* table, std::uint16_t tag, void* out, std::uint32_t room,
                                    const TiffIfd& ifd) {
    const TagDef* row = find(table, tag);
    return row ? row->getVariable(out, room, ifd) : kBadArgument;
}

CodecStatus TagDef::setFrom(const TagDef* table, std::uint16_t tag, const void* data, TiffIfd& ifd) {
    const TagDef* row = find(table, tag);
    return row ? row->set(data, ifd) : kBadArgument;
}

CodecStatus TagDef::addFrom(const TagDef* table, std::uint16_t tag, TiffIfd& ifd) {
    const TagDef* row = find(table, tag);
    return row ? row->addTo(ifd) : kBadArgument;
}

}  // namespace codec
