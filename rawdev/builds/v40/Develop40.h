// The 4.0.0.46 builds' development: their sequence, the stage 16 tables they
// compose with the per-camera index table, and the stage variants they share.
// The engine reaches each of these through the build record (BuildConfig's
// `development` and `stages`); nothing here keeps state between calls.
#pragma once

#include <cstdint>

#include "DevelopRecord.h"
#include "ImageBuffer.h"
#include "MosaicColourStage.h"
#include "Result.h"
#include "TypedTable.h"

namespace rawdev {

class ProgressMeter;
struct PlaneInfo;

// The 4.0 development sequence behind developMain (same contract): plane set
// 1 alone, whatever the image information announces; no dynamic range; the
// composed stage 16 tables, released after the colour development and on
// every failure.
Result developMain40(const void* rawBuffer, const DevelopRecord* record, const void* block,
                     const std::uint8_t* imageInfo, const GreyReference* reference, std::uint8_t bandMode,
                     ProgressMeter* meter, std::int16_t finalStage, ImageBuffer** out1, ImageBuffer** out2);

// The dense table of `values` looked up through `index`: entry i holds the
// value at the index table's entry i, or 0 when that index lies outside the
// value table (or the index table has no entry i).  Both types must be table
// types (kFailure otherwise); the value table must hold at least 256 values
// for an 8-bit index, 65,536 for a 16-bit one, one for a 32-bit one
// (kFailure otherwise).  The dense table has 256 entries for 8-bit values,
// 65,536 for 16-bit ones and none for 32-bit ones; it is new[]-allocated and
// zeroed (kNoMemory when it cannot be had).  kFailure when the last entry's
// index is out of range, the table then freed.  `out` gets {the value type,
// the dense table, the dense table's bytes}; the caller frees out->data with
// delete[] (a null pointer when it has no entries).
Result expandTypedTable(const TableDescriptor& index, const TableDescriptor& values, TableDescriptor* out);

// The chosen stage 16 table composed with the per-camera index table: the
// record's table becomes the dense table (expandTypedTable) and its offset
// `offset`.  On failure the record is left as it was.
Result composeTypedTable(const TableDescriptor& index, LookupTable* record, std::uint32_t offset);

// The white-balance record of a light-source code among the build's 32 code
// records (3842 takes the default list); the contract of selectTableByCode.
Result selectTableByCode40(const void* block, const PlaneInfo* plane, std::uint32_t code, std::uint16_t out[5]);

// The green plane of the alternative demosaic (BuildConfig::diagonalFill):
// over the engine's columns (blocks of four from column 4 while a block starts
// before width - 5) the compact mosaic's rows 2 to height - 3 are walked one
// at a time (the engine walks row pairs, which for an odd height reaches row
// height - 2 too).  A green site (odd column) keeps its sample, taken from the
// same column; a red or blue site gets the rounded mean of its four diagonal
// neighbours (NW, NE in the row above, SW, SE in its own row).  Every other
// sample of `green` is left as it was.
void fillDiagonals40(const std::uint16_t* const* mosaic, std::uint16_t* const* green, std::uint32_t width,
                     std::uint32_t height);

}  // namespace rawdev
