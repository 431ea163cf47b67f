// Copying a directory from another one through a tag template.
#include "TagDirectory.h"

namespace rawdev {

// A row of type 0 accepts a SHORT or LONG source entry. The added entry takes the source's type
// and count, so copyValuesFrom later sees them match and copies the value. Rows missing from the
// source are skipped without error.
Status TagDirectory::addFromSource(const TagDirectory& source, const TagTemplate* table) {
    for (const TagTemplate* row = table; row && row->count != 0; ++row) {
        if (find(row->tag)) continue;
        const DirectoryEntry* e = source.findEntry(row->tag);
        if (!e) continue;
        const std::uint16_t type = row->fieldType();
        const bool typeFits = type == 0 ? e->type == kTypeShort || e->type == kTypeLong : e->type == type;
        if (!typeFits) return kStatusBadType;
        if (!(row->type & TagTemplate::kFreeCount) && e->count != row->count) return kStatusBadCount;
        const Status s = addEntry(e->tag, e->type, e->count);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

// write must follow every addEntry, which fails once the directory is placed, and must come before
// the values, so that large values land in areas reserved after the directory.
Status TagDirectory::copyFrom(const TagDirectory& source, const TagTemplate* table) {
    Status s = addFromSource(source, table);
    if (s == kStatusOk) s = write();
    if (s == kStatusOk) s = copyValuesFrom(source);
    return s;
}

}  // namespace rawdev
