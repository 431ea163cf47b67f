/*
 * Runs the format layer's table operations on codec TagDef tables one row at a time, each row
 * wrapped with its end mark, and stops at the first failure. resolveRows fills slots from the IFD
 * and falls back to a table default when the entry is absent, too long or of another type.
 */
#include "TiffIfd.h"

#include <cstring>

namespace codec {

namespace {

// One row as a table of the format layer: the row and its end mark.  The
// shared table operations treat every row on its own and stop at the first
// failure, so running them row by row gives their whole-table answer.
struct OneRow {
    explicit OneRow(const TagDef& row) : rows{row.layerRow(), {0, 0, 0, nullptr}} {}
    rawdev::TagTemplate rows[2];
};

template <typename Step>
CodecStatus eachRow(const TagDef* table, Step step) {
    for (const TagDef* row = table; row && row->count != 0; ++row) {
        const OneRow one(*row);
        const CodecStatus s = step(one.rows);
        if (s != kOk) return s;
    }
    return kOk;
}

}  // namespace

CodecStatus TiffIfd::addFromTable(const TiffIfd& source, const TagDef* table) {
    // eachRow would do nothing for a null table, so the whole-IFD copy is used instead.
    if (!table) return addMissingFrom(source);
    return eachRow(table, [&](const rawdev::TagTemplate* row) { return addFromSource(source, row); });
}

CodecStatus TiffIfd::writeMerged(const TiffIfd& source, const TagDef* table) {
    CodecStatus s = addFromTable(source, table);
    if (s == kOk) s = write();
    // Values are copied only after write has placed the IFD and reserved its value areas.
    if (s == kOk) s = copyValuesFrom(source);
    return s;
}

CodecStatus TiffIfd::addRowsOf(const TagDef* table) {
    return eachRow(table, [&](const rawdev::TagTemplate* row) { return addEntries(row); });
}

CodecStatus TiffIfd::writeRowValues(const TagDef* table) {
    return eachRow(table, [&](const rawdev::TagTemplate* row) { return setValues(row); });
}

CodecStatus TiffIfd::resolveRows(TagSlot* slots, const TagDef* fallback) const {
    for (TagSlot* slot = slots; slot && slot->room != 0; ++slot) {
        slot->count = 0;
        const TagDef want = {slot->tag, slot->type, slot->room, nullptr};
        if (want.type() > 12) return kBadArgument;
        const TiffEntry* e = find(slot->tag);
        // An entry with more values than the room is skipped in favour of the default, so the slot
        // is never overrun.
        if (e && e->count <= slot->room) {
            const CodecStatus s = want.layerRow(e->count).getFrom(*this, slot->value);
            if (s == kOk) {
                slot->count = e->count;
                continue;
            }
            // Only a type mismatch falls back to the default; any other failure ends the call.
            if (s != kTypeMismatch) return s;
        }
        const TagDef* row = TagDef::find(fallback, slot->tag);
        if (row && row->defaultValue && row->type() == want.type() && row->count <= slot->room) {
            // Type 0 defaults are stored as 32-bit values, so a default of three values copies 12
            // bytes.
            const std::uint32_t size = row->type() == kShortOrLong ? 4 : rawdev::typeSize(row->type());
            std::memcpy(slot->value, row->defaultValue, std::size_t(size) * row->count);
            slot->count = row->count;
        }
    }
    return kOk;
}

}  // namespace codec
