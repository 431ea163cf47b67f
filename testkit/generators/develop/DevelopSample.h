// A sample raw file and a matching parameter block that develop end to end:
// the one place where the test programs, the develop-and-write tests and the
// example client get a picture with known content and a block whose stage
// settings are identity or simple ones.
//
// Written from the file formats alone (byte offsets below); shares no code
// with the development library.
//
// The picture: flat vertical stripes, one per patch, each a constant raw
// value per colour site.  Raw layout for the pattern bytes 80 81 82 83:
// odd raw rows are green; even raw rows 2k alternate red and blue columns,
// red on even columns when k is even and on odd columns when k is odd.
// The 12-bit camera (pattern 00 01 02 01, red first), whose readout turns the
// picture: odd raw columns are green; even raw columns 2k alternate red and
// blue rows, red on even rows when k is even and on odd rows when k is odd
// (for raw widths that are a multiple of 8, as the sample's are).
// Plane set 2 holds the same scene at a quarter of the signal.
//
// The block: identity colour matrices and white balance, identity tone and
// dynamic-range tables, neutral chroma, a demosaic that keeps flat areas flat,
// a sharpening that leaves flat areas alone, and a crop that keeps the whole
// picture at its own size.  Tables that hold 65536 entries cannot fit in the
// 75,484 bytes the parameter file carries; they lie in a table area behind
// the block (`kTableArea` on), so the block a test hands the library is
// `blockBytes()` long.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ParamFileGen.h"
#include "QvrBuilder.h"

namespace devsample {

constexpr std::uint32_t kBlockSize = 75484;  // what the parameter file carries
constexpr std::uint32_t kTableArea = 75484;  // first byte of the tables behind the block

// Raw sensor values of one patch (before the black level is added).
struct Patch {
    std::uint16_t red, green, blue;
};

struct SampleOptions {
    unsigned width = 128;         // raw samples per row (a multiple of 4)
    unsigned height = 48;         // raw rows (a multiple of 8)
    bool secondPlaneSet = true;
    bool distortion = false;      // a lens-distortion record that maps every pixel to itself
    bool altDemosaic = false;     // the block selects the alternative demosaic
    std::uint16_t iso = 200;
    std::uint32_t exposure[2] = {1, 60};
    std::uint16_t black = 64;     // raw black level of every site
    std::uint32_t cameraKey = 0x712502;  // tag 0x1020 and the camera table's key
    std::uint32_t bandOverlap = 20;      // block offset 70552
    std::vector<Patch> patches = {{1000, 1000, 1000}, {3000, 1500, 600}, {500, 2500, 900}, {2000, 2000, 2000}};
    // With more than one, the stripes are cut into this many rows of patches
    // (each a multiple of 8 raw rows), the patch index shifting by one per row.
    unsigned patchRows = 1;
    // Columns and expanded rows that the development size crops from each
    // side of the picture (a multiple of 4).  The stages leave a few rows and
    // columns at the picture's edges unfinished (the demosaic's chroma filter
    // ends with chroma 0 there, which shows as green); real parameter sets
    // crop them away.  0 keeps the whole picture.
    unsigned cropMargin = 0;
    // The tone list names a curve that lifts the patches to mid tones (gain
    // 2.5, then gamma 1/2.2) in place of the identity.
    bool toneCurve = false;
    // The library build the sample is made for: its camera, its block size and
    // where it reads each region ("" or "RD0ADF36": the engine's layout).  The
    // 4.0 builds also get the per-camera index table (the identity), chroma
    // blocks of their shape, JPEG quality entries and a development size whose
    // byte 34 asks for the resize.
    std::string build;
    // The JPEG quality entries in the engine's layout too (the 4.0 builds'
    // blocks always carry them): the block can write JPEG files.
    bool jpegQuality = false;
};

// Where a build reads the regions the sample fills (byte offsets in its block;
// 0 where the build has no such region).  The engine's are the `at` offsets
// below.  Regions no Part places follow the placed region before them in the
// engine's order of regions, at the build's sizes.
struct Layout {
    const char* name;
    const char* camera;
    std::uint32_t blockSize;  // the table area starts here
    std::uint32_t isoEntries;
    std::uint32_t toneCurves, toneTables, indexTable;
    std::uint32_t lightSources, colourTemps, sensitization, sensitizationFactors;
    std::uint32_t sharpness, colourModes, chromaBlocks, chromaStride;
    std::uint32_t steps, stage3, demosaic, demosaicCount, temperature;
    std::uint32_t umitake, makerTables, figures, hana, margins;
    std::uint32_t rangeTables, rangeEntries, cameraTable, altFlag, altSets;
    std::uint32_t jpegQuality;
    std::uint32_t sharpnessBlocks = 0;  // single blocks of 484-byte entries from here (0: two halves a block)
    unsigned rawBits = 14;              // 12: big-endian samples, the four-pattern tag, the turned readout
    bool v40() const { return indexTable != 0 || blockSize != 75484; }
    // The 12-bit camera's readout turns the picture a quarter turn: each pair
    // of raw columns becomes one mosaic row, the raw rows running backwards
    // along it, so the mosaic is 2H x W/2 and a raw column's stripe a band of
    // picture rows.
    bool turned() const { return rawBits == 12; }
};
// The layout of the options' build; std::invalid_argument for an unknown one.
const Layout& layoutOf(const SampleOptions& o);

// The identifiers the raw file and the camera table carry.
constexpr std::uint32_t kToneId = 0, kColourId = 0, kSharpnessId = 0;

// --- the raw file ------------------------------------------------------------
testkit::QvrSpec rawSpec(const SampleOptions& o);
// The raw file as the build's camera writes it: the camera's generator profile
// in every plane set (KV712402 and KV712501 with the second plane set
// compressed, the others with plain data), "0100" in the header's decimal field at byte 60, a
// camera's Exif block, and for KV712101 the class-1 records the compression
// library writes into that camera's files.
testkit::QvrSpec cameraRawSpec(const SampleOptions& o);
// Adds the class-1 records (as KV712101's own files carry them) to every plane set.
void addClass1Records(testkit::QvrSpec& spec);
// Raw value of plane set `set` (1 or 2) at raw row y, column x.
std::uint16_t rawValue(const SampleOptions& o, int set, unsigned y, unsigned x);
// The patch at raw (and picture) row y, raw column x.
unsigned patchAt(const SampleOptions& o, unsigned y, unsigned x);
// Columns of the developed picture (full size, no crop margin) that stripe i
// covers: [first, end); rows, when the build's readout turns the picture.
void patchColumns(const SampleOptions& o, unsigned i, unsigned& first, unsigned& end);
// Expected 16-bit value of a patch's colour after the raw import (black
// subtracted, 14 bits scaled to 16): channel 0 red, 1 green, 2 blue.
std::uint16_t importedValue(const SampleOptions& o, unsigned patch, unsigned channel);

// --- the development size ------------------------------------------------------
// The 33 words of the sample's DevelopSize: mosaic 2W x H/2 (turned: 2H x
// W/2), the whole picture
// less the crop margin on every side as crop (2W x H expanded rows in all),
// output the crop's size, no reduction, plain crop, phase 0/1, filter divisor
// 1 with the centre tap 1.
std::vector<std::int32_t> developSize(const SampleOptions& o);

// --- the parameter block ---------------------------------------------------------
// Bytes of the block with its table area (the engine's, or the options' build's).
std::uint32_t blockBytes();
std::uint32_t blockBytes(const SampleOptions& o);
paramgen::Block developBlock(const SampleOptions& o);

// Field offsets of the block regions the sample fills (byte offsets).
namespace at {
constexpr std::uint32_t kToneTables = 1300;
constexpr std::uint32_t kLightSourceCodes = 1484 + 128;  // + 144 i
constexpr std::uint32_t kSensitizationFactors = 5988;
constexpr std::uint32_t kSharpenStride = 5872, kSharpenShift = 2936;
constexpr std::uint32_t kSharpenThreshold = 9356, kSharpenShort = 6428, kSharpenLong = 7892;
constexpr std::uint32_t kColourStride = 5384, kColourThreshold = 36008, kColourShort = 36016, kColourLong = 36100;
constexpr std::uint32_t kGreyDefault = 69086, kHighlight = 69088, kMatrixA = 69096, kMatrixB = 69116;
constexpr std::uint32_t kDemosaic = 69136;
constexpr std::uint32_t kTemperatureScale = 69588, kTemperatureBase = 69590;
constexpr std::uint32_t kTemperatureA = 69592, kTemperatureB = 69604;
constexpr std::uint32_t kExifValues = 69628;  // the Exif and maker-note value tables up to 70268
constexpr std::uint32_t kMargins = 70548;     // columns, then rows (the band overlap)
constexpr std::uint32_t kRangeMain = 70560, kRangeSecond = 70636, kRangeEntries = 70736, kRangeFilter = 72332;
constexpr std::uint32_t kCameraTable = 72340, kAltFlag = 72812, kAltSets = 72814;
// The table area.
constexpr std::uint32_t kIdentityTable = kTableArea;                // 65536 u16: i
constexpr std::uint32_t kUnitGainTable = kIdentityTable + 131072;   // 65536 bytes: 1
constexpr std::uint32_t kTemperatureTable = kUnitGainTable + 65536; // 16385 u16: i
constexpr std::uint32_t kToneCurveTable = kTemperatureTable + 2 * 16388;  // 65536 u16: the mid-tone curve
constexpr std::uint32_t kTableAreaEnd = kToneCurveTable + 131072;
}  // namespace at

// Parameter sets of a parameter file for every output specification the
// library knows, each carrying the sample block.  With `tablesAsPatches` the
// table area travels in the patch source and is patched in behind the block
// (the set's value is then `blockBytes()`); without, only the 75,484 bytes go
// into the file and the tables are missing.
paramgen::ParamFile paramFile(const SampleOptions& o, bool tablesAsPatches, const paramgen::Bytes& profile);
std::vector<std::string> outputSpecifications();
// The language file beside the sample's parameter file: the four languages,
// German with the option lists' German names (Windows-1252 text) at the
// options' build's offsets, the others without texts (the block's English
// names stay).
paramgen::Bytes languageFile(const SampleOptions& o);
paramgen::Bytes languageFile();  // the default options' build

}  // namespace devsample
