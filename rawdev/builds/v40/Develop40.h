// The 4.0.0.46 builds' development: their sequence, the stage 16 tables they
// compose with the per-camera index table, and the stage variants they share.
// The engine reaches each of these through the build record (BuildConfig's
// steps in place of its own); they run on the thread of the development that
// calls them and keep no state between calls.
#pragma once

#include <cstdint>

#include "DevelopRecord.h"
#include "ImageBuffer.h"
#include "MosaicColourStage.h"
#include "Result.h"
#include "TypedTable.h"

namespace rawdev {

class CropResizeStage;
class PipelineContext;
class ProgressMeter;
struct BandRecord;
struct ChromaParams;
struct DevelopSize;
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

// Stage 16's three tables of the context chosen as setToneParams chooses them,
// each composed with the block's per-camera index table into a table the
// context owns until releaseComposedTables; the records' offsets are the level
// word of plane set 1 (tag 0x4100) shifted left by 6.  kFailure without an
// index table record, without the level word, for an index or chosen table
// outside the block, a bad type, a short table or a composition that gives
// stage 16 fewer than 65,536 entries; kNoMemory; on failure no composed table
// is left and the records are cleared.
Result buildChannelLinearizeTables(PipelineContext& context, const void* block, const std::uint8_t* imageInfo,
                                   const DevelopRecord* record);

// The chroma record for colour mode `index` from the mode's block: two words,
// then two halves of ISO-keyed records (no dynamic-range steps).  The record
// is cleared first and on every failure.
Result selectChromaParams40(const void* block, const std::uint8_t* imageInfo, std::uint32_t index,
                            ChromaParams* params);

// Stage 10's run: the crop as the engine's run makes it, then byte 34 of the
// record decides the resize (1 resize, 0 end with the crop, else
// kBadArgument); kBadArgument without a record.
Result runCropResize40(CropResizeStage& stage);

// The band layout: bands start every c = word 5 / n rows from the crop top;
// each window reaches back by the overlap (the first one to row 0) and forward
// by the overlap, rounded to an even row count, never past the expanded
// mosaic's 2 x word 1 rows; the last band ends there.  `rowRatio` gets word 7
// / word 5.  kFailure without bands, records or ratio, for a crop height of 0
// or more bands than crop rows.
Result layoutBands40(const DevelopSize& size, std::uint32_t count, std::uint32_t overlap, BandRecord* bands,
                     double* rowRatio);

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
