// What differs between the camera builds of the development library.  Each
// build (rawdev/builds/<name>) defines `buildConfig()`; the engine reads every
// per-build number and variant switch from this record.  Offsets are byte
// offsets in the deciphered parameter block of the build.
#pragma once

#include <cstdint>

#include "Result.h"

namespace rawdev {

class CropResizeStage;
class ImageBuffer;
class ProgressMeter;
class RawFile;
struct BandRecord;
struct ChromaParams;
struct DevelopRecord;
struct DevelopSize;
struct GreyReference;
struct PlaneInfo;

// What a build may put in place of the engine's own step (null: the
// engine's).  The engine calls these through the record and knows no build.
//
// The main development from raw samples to finished planes, with the contract
// of developMain.
using DevelopSequence = Result (*)(const void* rawBuffer, const DevelopRecord* record, const void* block,
                                   const std::uint8_t* imageInfo, const GreyReference* reference,
                                   std::uint8_t bandMode, ProgressMeter* meter, std::int16_t finalStage,
                                   ImageBuffer** out1, ImageBuffer** out2);
// The white-balance record of a light-source code, with the contract of
// selectTableByCode.
using TableByCode = Result (*)(const void* block, const PlaneInfo* plane, std::uint32_t code,
                               std::uint16_t out[5]);
// The green plane of the alternative demosaic's colour interpolation, from
// the compact mosaic's rows: the green sites' own samples and, at the red and
// blue sites, the rounded mean of the four diagonal neighbours.
using DiagonalFill = void (*)(const std::uint16_t* const* mosaic, std::uint16_t* const* green, std::uint32_t width,
                              std::uint32_t height);
// The loading of a plane set's CFA samples into the raw file's plane, with the
// contract of RawFile::loadPlaneSet for plane set 1 or 2.
using PlaneSetReader = Result (*)(RawFile& file, int planeSet);
// The copy of the embedded JPEG once the header is read, with the contract of
// RawFile::readJpegBlock.
using JpegBlockReader = Result (*)(RawFile& file, void* buffer);
// The chroma record of colour mode `index` (below the list's count) into
// `params`, with the contract of PipelineContext::setChromaParams.
using ChromaChoice = Result (*)(const void* block, const std::uint8_t* imageInfo, std::uint32_t index,
                                ChromaParams* params);
// Stage 10's run (also the banded stage's), with the contract of
// CropResizeStage::run: what follows the crop and what decides it.
using CropResizeRun = Result (*)(CropResizeStage& stage);
// The records of `count` bands over `size` with `overlap` rows, with the
// contract of BandedPlane16::layoutBands; `rowRatio` gets the output rows per
// crop row.
using BandLayout = Result (*)(const DevelopSize& size, std::uint32_t count, std::uint32_t overlap, BandRecord* bands,
                              double* rowRatio);

// Which release of the library a variant point follows: the engine (4.5) or
// the 4.0 builds.
enum class Release : std::uint8_t { Engine, V40 };

// Byte order of the 4-byte length prefix of a compressed CFA data section.
enum class PrefixOrder : std::uint8_t { BigEndian, LittleEndian };

// How raw samples are stored inside the rows.
enum class SampleOrder : std::uint8_t { LittleEndian, BigEndian };

// How the CFA pattern tag (304) is decoded.
enum class PatternTag : std::uint8_t { EngineCodes, FourPatterns };

// The Exif-block words at bytes 1044 and 1052 that a conversion marks for
// the writers: Engine (output bit count; 0x80000003 or 0x80000001 by second
// plane set), BitCountOnly (output bit count; 0), None (0 and 0).
enum class ExifMarks : std::uint8_t { Engine, BitCountOnly, None };

struct BuildConfig {
    const char* libraryName;  // "RD0ADF36": registry key and data file names
    const char* cameraId;     // camera identifier in the raw file header, "KV712502"
    std::uint16_t version[4]; // file and product version of the library

    // Parameter block layout.
    std::uint32_t paramBlockSize;      // bytes of the block (the patch count follows it)
    std::uint32_t isoEntries;          // ISO-keyed entries in each ISO-keyed table
    std::uint32_t stepTables;          // progress step tables (write, display, convert)
    std::uint32_t jpegQuality;         // 8 bytes per format code
    std::uint32_t demosaicEntries;     // demosaic entries (150 bytes each)
    std::uint32_t demosaicCount;
    std::uint32_t altDemosaicFlag;     // sensor layout flag; 0: the build has none
    std::uint32_t altDemosaicEntries;  // alternative demosaic classes; 0: none
    std::uint32_t toneCurves;          // tone-curve list
    std::uint32_t toneTables;          // stage 16 table descriptors, three per tone curve
    std::uint32_t indexTableRecord;    // per-camera index table record (4.0 composed tables); 0: none
    std::uint32_t sharpness;           // sharpness list
    std::uint32_t colourModes;         // colour-mode (chroma) list
    std::uint32_t chromaBlocks;        // first chroma block
    std::uint32_t chromaBlockStride;   // bytes per colour mode
    std::uint32_t codeTables;          // code-table records of 144 bytes
    std::uint32_t codeTableCount;
    std::uint32_t dynamicRangeRecords; // records of stage 15's table; 0: no second plane set, no stage 15
    std::uint32_t sharpnessBlocks;     // 0: each index's blocks of two halves behind the list; else the
                                       // first of single blocks of 484-byte ISO entries, one per index and
                                       // one more without the identity flag
    bool explicitKeysOnly;             // tone, sharpness and colour need the image's own key (no camera key)
    std::uint32_t blackLevelFactors;   // raw import's divisor D (u16), N1 (i16) at +4, N2 (i16) at +16;
                                       // 0: the engine's black levels

    // Variant switches.
    Release countExports;      // KVQvrKubiaka (own function), KVQvrYamabukiHaze
    Release developExports;    // KVQvrAkakukuri, KVQvrBarracuda
    Release rawReading;        // header read directly (the readers: planeSetReader, jpegBlockReader)
    Release development;       // stage 16 table sizes, stage 15 (the sequence: developSequence; chroma:
                               // chromaChoice)
    Release stages;            // the resize always resamples (crop/resize switch: cropResizeRun; band
                               // layout: bandLayout; code tables: tableByCode)
    std::int32_t kubiakaCount; // count written by KVQvrKubiaka
    std::int32_t yamabukiCount;
    std::uint8_t rawBitDepth;  // assumed by the black-level set-up of the reduced development
    SampleOrder sampleOrder;
    PatternTag patternTag;
    bool rotatedReadout;       // stage 1 reads the sensor turned (RawImportStage::readRotated)
    PrefixOrder prefixOrder;
    bool paramsLocal;          // KVQvrGurukun reads the ParamsLocal override
    bool makerNote1210;        // maker-note tags written
    bool makerNote1400;
    ExifMarks exifMarks;
    // Angle whose parameter set the alternative demosaic takes when the image
    // has no angle records: 0 the normal set, 45 the +45 set.
    std::int16_t altDemosaicDefaultAngle;

    // Steps in place of the engine's (null: the engine's own).
    DevelopSequence developSequence;
    TableByCode tableByCode;
    DiagonalFill diagonalFill;
    PlaneSetReader planeSetReader;
    JpegBlockReader jpegBlockReader;
    ChromaChoice chromaChoice;
    CropResizeRun cropResizeRun;
    BandLayout bandLayout;
};

const BuildConfig& buildConfig();

}  // namespace rawdev
