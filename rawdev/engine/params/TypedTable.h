// Typed tables of the parameter block and the records that hand them to the
// stages.
//
// A table's elements are typed in the numbering of TIFF field types.  Inside
// the parameter block a table is stored as a reference (type, offset from the
// block's start, size); `QvrSection::rebase` turns it into a descriptor with
// the table's address.  A lookup table record adds an input offset in front of
// a descriptor; it is the parameter of the lookup-table stages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Result.h"

namespace rawdev {

// Element types (TIFF field type numbers).
enum TableType : std::uint32_t {
    kTableByte = 1,
    kTableShort = 3,
    kTableLong = 4,
    kTableSByte = 6,
    kTableSShort = 8,
    kTableSLong = 9,
};

// {type, data pointer, size in bytes}.  Type 3 with size 131072 is a table of
// 65536 u16 values.
struct TableDescriptor {
    std::uint32_t type;
    const void* data;
    std::uint32_t size;
};

// A table as stored in the parameter block: the data word is an offset from
// the start of the block.
struct TableReference {
    std::uint32_t type;
    std::uint32_t offset;
    std::uint32_t size;
};

// Lookup table record: samples below `offset` become 0, the others index the
// table at sample - offset.
struct LookupTable {
    std::uint32_t offset;
    TableDescriptor table;
};

// The three tone tables of the channel linearize stage (A, B, C).
struct ToneTables {
    LookupTable table[3];
};

// Bytes per element of a table type; 0 for a type that is not a table type.
unsigned tableElementBytes(std::uint32_t type);

// Number of elements: size for 1-byte types, size / 2 for 2-byte types,
// size / 4 for 4-byte types; 0 for another type and for a null value.
std::uint32_t tagValueCount(const TableDescriptor* value);

// Element `index` of a table as a 16-bit entry: BYTE zero-extended, SBYTE
// sign-extended, SHORT and SSHORT unchanged, LONG and SLONG their low 16 bits.
// The caller has checked the type and that the element exists.
std::uint16_t typedEntry16(const TableDescriptor& value, std::uint32_t index);

// Converts the first 2^(8 x elementBytes) elements of `value` into a new array
// of 16-bit entries (typedEntry16) stored in *out, which the caller frees with
// std::free.  *out is null after any failure.  kFailure for a null value or
// out, an element size other than 1-3, fewer elements than the array holds, or
// a type that is not a table type; kNoMemory when the array cannot be
// allocated.  Longer tables convert only as many elements as the array holds.
Result convertTypedValues(const TableDescriptor* value, unsigned elementBytes, std::uint16_t** out);

struct QvrSection {
    // out := {reference's type, base + reference's offset, reference's size},
    // where base is the parameter block.  kFailure (out cleared) when any of
    // the three is null, the type is not a table type, the size is not a
    // non-zero whole number of elements, or the table does not lie inside the
    // block the session handed out (sessionBlockSize).
    static Result rebase(const void* base, const TableReference* reference, TableDescriptor* out);
};

// Layouts as the processing context hands them over (32-bit build).
static_assert(sizeof(void*) != 4 || sizeof(TableDescriptor) == 12, "table descriptor layout");
static_assert(sizeof(void*) != 4 || offsetof(TableDescriptor, data) == 4, "table descriptor layout");
static_assert(sizeof(void*) != 4 || offsetof(TableDescriptor, size) == 8, "table descriptor layout");
static_assert(sizeof(TableReference) == 12, "table reference layout");
static_assert(sizeof(void*) != 4 || sizeof(LookupTable) == 16, "lookup table record layout");
static_assert(sizeof(void*) != 4 || offsetof(LookupTable, table) + offsetof(TableDescriptor, data) == 8,
              "lookup table record layout");
static_assert(sizeof(void*) != 4 || sizeof(ToneTables) == 48, "tone tables layout");

}  // namespace rawdev
