/*
 * Turns the typed tables of the parameter block into forms the stages use. A stored reference
 * becomes a descriptor with a real address, and a descriptor's elements, whatever their width,
 * become 16-bit entries. The element width comes from the type number alone, and every count is
 * the byte size divided by that width. rebase does the checks a reference needs before its bytes
 * are touched; typedEntry16 does none and relies on its callers.
 */
#include "TypedTable.h"

#include <cstdlib>
#include <cstring>

#include "ParamBlock.h"

namespace rawdev {

unsigned tableElementBytes(std::uint32_t type) {
    switch (type) {
    case kTableByte:
    case kTableSByte:
        return 1;
    case kTableShort:
    case kTableSShort:
        return 2;
    case kTableLong:
    case kTableSLong:
        return 4;
    default:
        return 0;
    }
}

std::uint32_t tagValueCount(const TableDescriptor* value) {
    if (!value) return 0;
    const unsigned e = tableElementBytes(value->type);
    // An unknown type counts as no elements, so convertTypedValues rejects it at its count check.
    // A SHORT table of 131072 bytes gives 65536.
    return e ? value->size / e : 0;
}

std::uint16_t typedEntry16(const TableDescriptor& value, std::uint32_t index) {
    const auto* bytes = static_cast<const unsigned char*>(value.data);
    switch (value.type) {
    case kTableByte:
        return bytes[index];
    case kTableSByte:
        // The byte is taken as signed and widened, so 0xFF becomes 0xFFFF and 0x7F stays 0x007F.
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[index])));
    case kTableShort:
    case kTableSShort: {
        std::uint16_t v;
        std::memcpy(&v, bytes + static_cast<std::size_t>(index) * 2, 2);
        return v;
    }
    default: {  // LONG, SLONG
        std::uint32_t v;
        std::memcpy(&v, bytes + static_cast<std::size_t>(index) * 4, 4);
        // Only the low 16 bits survive: 0x00012345 yields 0x2345.
        return static_cast<std::uint16_t>(v);
    }
    }
}

Result convertTypedValues(const TableDescriptor* value, unsigned elementBytes, std::uint16_t** out) {
    if (!value || !out) return kFailure;
    *out = nullptr;
    if (elementBytes < 1 || elementBytes > 3) return kFailure;
    // An element size of 1, 2 or 3 bytes gives 256, 65536 or 16777216 entries; the last makes a 32
    // MiB array.
    const std::uint32_t entries = std::uint32_t(1) << (8 * elementBytes);
    // The count is checked before the data pointer, so an unknown type fails here even when data
    // is present.
    if (tagValueCount(value) < entries) return kFailure;
    if (!value->data) return kFailure;
    auto* array = static_cast<std::uint16_t*>(std::malloc(static_cast<std::size_t>(entries) * sizeof(std::uint16_t)));
    if (!array) return kNoMemory;
    // A table longer than the array contributes only its first `entries` elements.
    for (std::uint32_t i = 0; i < entries; ++i) array[i] = typedEntry16(*value, i);
    *out = array;
    return kOk;
}

Result QvrSection::rebase(const void* base, const TableReference* reference, TableDescriptor* out) {
    if (!base || !reference || !out) return kFailure;
    *out = TableDescriptor{0, nullptr, 0};
    // The reference comes from the parameter block as the client handed it
    // back: its type, its size in whole elements and its bytes inside the
    // block are checked before anything reads the table.
    const unsigned e = tableElementBytes(reference->type);
    // The size must be a non-zero multiple of the element width: a SHORT table of 131071 bytes is
    // rejected.
    if (e == 0 || reference->size == 0 || reference->size % e != 0) return kFailure;
    // The table's bytes must lie inside the block before a pointer into it is formed.
    if (!blockHolds(reference->offset, reference->size)) return kFailure;
    out->type = reference->type;
    out->data = static_cast<const unsigned char*>(base) + reference->offset;
    out->size = reference->size;
    return kOk;
}

}  // namespace rawdev
