// Development of the 4.0.0.46 builds: the sequence without a second plane set
// and without the dynamic range, the stage 16 tables composed with the
// per-camera index table, the chroma choice without dynamic-range steps, the
// crop/resize switch, the band layout, the code-table lookup among 32 records
// and the diagonal fill.
//
// Every table these read from the parameter block (the index table, the
// chosen tone tables, the chroma gain table) is checked to lie inside the
// block the session handed out, with its own byte count, before it is read.
#include "Develop40.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "BandedPlane16.h"
#include "BuildConfig.h"
#include "CropResizeStage.h"
#include "DevelopDrivers.h"
#include "ImageInfo.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "PlaneInfo.h"
#include "ProgressMeter.h"
#include "RowThreads.h"
#include "StageTiming.h"

namespace rawdev {

namespace {

// Plane set 1's level word (tag 0x4100) and the byte that says it is there.
// The image information holds plane set 1's record from byte 4 on, so the
// record's own offsets 24 and 484 of that tag lie at 28 and 488 here.
constexpr std::uint32_t kLevelFlag = info::kPlaneInfo1 + planeinfo::kHas0x4100;
constexpr std::uint32_t kLevelWord = info::kPlaneInfo1 + planeinfo::kValue0x4100;
static_assert(kLevelFlag == 28 && kLevelWord == 488, "plane set 1's level word");

// Entries stage 16 looks up in each of its tables.
constexpr std::uint32_t kStage16Entries = 65536;
constexpr std::uint32_t kChromaRecord = 28;

// A context on the driver's stack whose image is freed unless taken out.
class DriverContext : public PipelineContext {
public:
    ~DriverContext() override { discardImage(); }
    ImageBuffer* release() { return takeImage(); }
};

// Whether a table whose data lies inside the block ends inside it too.  A
// table outside the block (a caller's curve) is the caller's to size.
bool tableInBlock(const void* block, const TableDescriptor& t) {
    if (!t.data) return false;
    const auto base = reinterpret_cast<std::uintptr_t>(block), data = reinterpret_cast<std::uintptr_t>(t.data);
    const std::uint64_t size = sessionBlockSize();
    if (data < base || data - base >= size) return true;
    return std::uint64_t(data - base) + t.size <= size;
}

// Element i of a table, read with its type's width and signedness.
std::int64_t signedElement(const TableDescriptor& t, std::uint32_t i) {
    const auto* b = static_cast<const std::uint8_t*>(t.data);
    switch (t.type) {
    case kTableByte: return b[i];
    case kTableSByte: return static_cast<std::int8_t>(b[i]);
    case kTableShort: {
        std::uint16_t v;
        std::memcpy(&v, b + 2 * std::size_t(i), 2);
        return v;
    }
    case kTableSShort: {
        std::int16_t v;
        std::memcpy(&v, b + 2 * std::size_t(i), 2);
        return v;
    }
    case kTableLong: {
        std::uint32_t v;
        std::memcpy(&v, b + 4 * std::size_t(i), 4);
        return v;
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, b + 4 * std::size_t(i), 4);
        return v;
    }
    }
}

// Among `count` records of `stride` bytes from `first`, the first whose u16
// key is `wanted`, else the first whose key is 0.
bool pickKeyed(const void* block, std::uint32_t first, std::uint32_t stride, std::uint16_t wanted, unsigned count,
               std::uint32_t& entry) {
    if (!blockHolds(first, std::uint64_t(stride) * count)) return false;
    for (std::uint16_t key : {wanted, std::uint16_t(0)})
        for (unsigned i = 0; i < count; ++i)
            if (blockU16(block, first + stride * i) == key) {
                entry = first + stride * i;
                return true;
            }
    return false;
}

}  // namespace

// --- composed stage 16 tables ------------------------------------------------------

Result expandTypedTable(const TableDescriptor& index, const TableDescriptor& values, TableDescriptor* out) {
    if (!out) return kFailure;
    const unsigned indexBytes = tableElementBytes(index.type);
    const unsigned valueBytes = tableElementBytes(values.type);
    if (indexBytes == 0 || valueBytes == 0) return kFailure;
    const std::uint32_t valueCount = values.data ? tagValueCount(&values) : 0;
    const std::uint32_t needed = indexBytes == 1 ? 256 : indexBytes == 2 ? 65536 : 1;
    if (valueCount < needed) return kFailure;
    const std::uint32_t indexCount = index.data ? tagValueCount(&index) : 0;
    const std::uint32_t entries = valueBytes == 1 ? 256 : valueBytes == 2 ? 65536 : 0;
    std::uint8_t* dense = nullptr;
    if (entries) {
        dense = new (std::nothrow) std::uint8_t[std::size_t(entries) * valueBytes]();
        if (!dense) return kNoMemory;
    }
    const auto* from = static_cast<const std::uint8_t*>(values.data);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::int64_t at = i < indexCount ? signedElement(index, i) : -1;
        if (at < 0 || at >= valueCount) {
            if (i + 1 == entries) {
                delete[] dense;
                return kFailure;
            }
            continue;  // the entry stays 0
        }
        std::memcpy(dense + std::size_t(i) * valueBytes, from + std::size_t(at) * valueBytes, valueBytes);
    }
    *out = {values.type, dense, entries * valueBytes};
    return kOk;
}

Result composeTypedTable(const TableDescriptor& index, LookupTable* record, std::uint32_t offset) {
    if (!record) return kFailure;
    TableDescriptor dense{};
    const Result r = expandTypedTable(index, record->table, &dense);
    if (r != kOk) return r;
    record->table = dense;
    record->offset = offset;
    return kOk;
}

Result buildChannelLinearizeTables(PipelineContext& context, const void* block, const std::uint8_t* imageInfo,
                                   const DevelopRecord* record) {
    context.clearToneTables();
    if (!block || !imageInfo || !record) return kFailure;
    Result r = context.setToneParams(block, imageInfo, record);
    if (r != kOk) return r;

    const std::uint32_t at = buildConfig().indexTableRecord;
    Result code = kOk;
    if (at == 0 || !blockHolds(at, sizeof(TableReference)) || imageInfo[kLevelFlag] == 0) code = kFailure;
    TableDescriptor index{};
    if (code == kOk) {
        TableReference ref;
        std::memcpy(&ref, static_cast<const std::uint8_t*>(block) + at, sizeof ref);
        if (!blockHolds(ref.offset, ref.size) || QvrSection::rebase(block, &ref, &index) != kOk) code = kFailure;
    }
    const std::uint32_t offset = blockU32(imageInfo, kLevelWord) << 6;
    for (unsigned k = 0; k < 3 && code == kOk; ++k) {
        LookupTable t = context.toneTables().table[k];
        if (!tableInBlock(block, t.table)) {
            code = kFailure;
            break;
        }
        code = composeTypedTable(index, &t, offset);
        if (code != kOk) break;
        context.adoptComposedTable(k, t);
        // Stage 16 looks up 65,536 entries in every table.
        if (tagValueCount(&t.table) < kStage16Entries) code = kFailure;
    }
    if (code != kOk) context.clearToneTables();
    return code;
}

// --- chroma -------------------------------------------------------------------------

Result selectChromaParams40(const void* block, const std::uint8_t* imageInfo, std::uint32_t index,
                            ChromaParams* params) {
    if (!params) return kFailure;
    ChromaParams& chosen = *params;
    std::memset(&chosen, 0, sizeof chosen);
    if (!block || !imageInfo) return kFailure;
    const BuildConfig& c = buildConfig();
    const std::uint32_t perHalf = c.isoEntries;
    const std::uint64_t C = c.chromaBlocks + std::uint64_t(c.chromaBlockStride) * index;
    if (!blockHolds(C, 8 + 2 * std::uint64_t(kChromaRecord) * perHalf)) return kFailure;
    const std::uint32_t b = static_cast<std::uint32_t>(C);
    // The first half serves exposures shorter than the block's threshold.
    // A zero denominator refuses the choice, as in every build's selections.
    if (blockU32(block, b) == 0 || blockU32(imageInfo, info::kExposureTime + 4) == 0) return kFailure;
    const double threshold = static_cast<double>(blockU32(block, b + 4)) / blockU32(block, b);
    const double exposure = static_cast<double>(blockU32(imageInfo, info::kExposureTime)) /
                            blockU32(imageInfo, info::kExposureTime + 4);
    const std::uint32_t half = b + 8 + (exposure >= threshold ? kChromaRecord * perHalf : 0);
    std::uint32_t entry = 0;
    if (!pickKeyed(block, half, kChromaRecord, blockU16(imageInfo, info::kIsoSpeed), perHalf, entry))
        return kFailure;
    const auto* chroma = reinterpret_cast<const ChromaEntry*>(static_cast<const std::uint8_t*>(block) + entry);
    TableReference ref;
    std::memcpy(&ref, &chroma->table, sizeof ref);
    if (!blockHolds(ref.offset, ref.size)) return kFailure;
    chosen.entry = chroma;
    Result r = QvrSection::rebase(block, &ref, &chosen.table);
    if (r == kOk && tagValueCount(&chosen.table) < ChromaStage::kGainEntries) r = kFailure;
    if (r != kOk) std::memset(&chosen, 0, sizeof chosen);
    return r;
}

// --- the sequence -------------------------------------------------------------------

Result developMain40(const void* rawBuffer, const DevelopRecord* record, const void* block,
                     const std::uint8_t* imageInfo, const GreyReference* reference, std::uint8_t bandMode,
                     ProgressMeter* meter, std::int16_t finalStage, ImageBuffer** out1, ImageBuffer** out2) {
    if (out1) *out1 = nullptr;
    if (out2) *out2 = nullptr;
    if (!rawBuffer || !record || !block || !imageInfo || !out1) return kBadArgument;
    if (finalStage != kStageDevelopResize && finalStage != kStageDevelopColour) return kFailure;
    // The buffer holds every plane set the image has; the maps lie behind them.
    std::uint32_t planeBytes = 0;
    if (!rawPlaneBytes(record->size, imageInfo[info::kSecondPlaneSet] ? 2 : 1, planeBytes)) return kFailure;

    DriverContext context;
    context.setProgress(meter);

    // Plane set 1 alone, with the gains its colour pass used.
    Result r = startWithFirstPlaneSet(context, rawBuffer, record, block, imageInfo, reference);
    if (r != kOk) return r;
    if ((r = topLevelStep(context.progress())) != kOk) return r;

    // The context frees the composed tables on every path from here.
    if ((r = buildChannelLinearizeTables(context, block, imageInfo, record)) != kOk) return r;
    auto* maps = static_cast<std::uint8_t*>(const_cast<void*>(rawBuffer)) + planeBytes;
    if ((r = context.setDistortionParams(block, imageInfo, &record->size, maps)) != kOk) return r;
    if ((r = context.setDevelopRecord(&record->size)) != kOk) return r;
    if ((r = context.setDemosaicParams(block, imageInfo, record)) != kOk) return r;
    if ((r = context.selectSharpenParams(block, imageInfo, record)) != kOk) return r;
    if ((r = context.setChromaParams(block, imageInfo, record)) != kOk) return r;
    context.setBandMode(bandMode);
    if (bandMode != 0 && (r = context.setBandOverlap(block)) != kOk) return r;

    r = context.runStage(finalStage);
    context.releaseComposedTables();
    if (r != kOk) return r;
    if (finalStage == kStageDevelopColour && (r = cropDeveloped(context, out2)) != kOk) return r;
    return handOutDeveloped(context, out1, out2);
}

// --- crop and resize --------------------------------------------------------------------

Result runCropResize40(CropResizeStage& stage) {
    const DevelopSize* record = stage.record();
    if (!record) return kBadArgument;
    const Result r = stage.crop();
    if (r != kOk) return r;
    switch (record->bandRowMode) {
        case 1: return stage.resize();
        case 0: return kOk;
        default: return kBadArgument;
    }
}

// --- band layout ----------------------------------------------------------------------

// Bands start every c = word 5 / n rows from the crop top; each window reaches
// back by the overlap (the first one to row 0) and forward by the overlap,
// rounded to an even row count, never past the expanded mosaic's 2 x word 1
// rows; the last band ends there.
Result layoutBands40(const DevelopSize& R, std::uint32_t n, std::uint32_t overlap, BandRecord* bands,
                     double* rowRatio) {
    if (n == 0 || !bands || !rowRatio) return kFailure;
    if (R.cropHeight == 0) return kFailure;
    const std::uint32_t c = R.cropHeight / n, e = R.outputHeight / n;
    if (c == 0) return kFailure;  // more bands than rows
    *rowRatio = static_cast<double>(R.outputHeight) / R.cropHeight;
    const std::uint32_t lastOutput = R.outputHeight - (n - 1) * e;
    const std::int64_t a = overlap;
    const std::int64_t limit = 2 * std::int64_t(R.height);
    auto clampRows = [](std::int64_t v) {
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > 0xFFFFFFFFll ? 0xFFFFFFFFll : v);
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        BandRecord& b = bands[i];
        std::memset(&b, 0, sizeof b);
        const bool last = i + 1 == n;
        // A crop reaching past the mosaic starts its late bands at its end.
        const std::int64_t f = std::min(limit, std::int64_t(R.cropTop) + std::int64_t(i) * c);
        std::int64_t u = 0;
        if (i > 0) u = (f > a ? f - a : 0) & ~std::int64_t(3);
        const std::int64_t h = f - u;
        // No band reaches past the mosaic: its own rows end at the limit at
        // the latest, and so does its trailing overlap.
        const std::int64_t rows = std::min<std::int64_t>(c, std::max<std::int64_t>(limit - f, 0));
        std::int64_t trailing;
        if (last) {
            trailing = limit - (f + rows);
        } else {
            trailing = a + ((a + h + c) & 1);
            if (f + rows + trailing > limit) trailing = limit - f - rows;
        }
        b.firstRow = clampRows(u);
        b.upperRows = clampRows(h);
        b.bandRows = clampRows(rows);
        b.lowerRows = clampRows(trailing);
        b.width = R.width;
        b.nominalStart = clampRows(f);
        b.bandRowsCopy = b.bandRows;
        b.cropWidth = R.cropWidth;
        b.outputFirstRow = i * e;
        b.outputRows = last ? lastOutput : e;
        b.outputWidth = R.outputWidth;
    }
    return kOk;
}

// --- code tables ----------------------------------------------------------------------

Result selectTableByCode40(const void* block, const PlaneInfo* plane, std::uint32_t code, std::uint16_t out[5]) {
    using namespace planeinfo;
    if (!block || !plane || !out) return kFailure;
    const BuildConfig& c = buildConfig();
    if (!(code & 0x80000000u)) {
        bool known = false;
        for (std::uint32_t i = 0; i < c.codeTableCount && !known; ++i) {
            const std::uint64_t at = c.codeTables + std::uint64_t(144) * i;
            if (!blockHolds(at, 4)) break;
            known = blockU32(block, static_cast<std::uint32_t>(at)) == code;
        }
        if (!known) return kFailure;
    }
    const PlaneInfo& p = *plane;
    if (!p.has(kHas0x1800)) return kFailure;
    // The tag each code reads: 3840 and 3841 share one enable flag, any other
    // code takes the default list.
    unsigned presence = kHasWhiteBalance0x2000, field = kWhiteBalance;
    if (code & 0x80000000u) {
        presence = kHas0x2ff0, field = kRecord0x2ff0;
    } else {
        switch (code) {
        case 256: presence = kHasWhiteBalance0x2000 + 1, field = kWhiteBalance + 16; break;
        case 512: presence = kHasWhiteBalance0x2000 + 2, field = kWhiteBalance + 32; break;
        case 768: presence = kHasWhiteBalance0x2000 + 3, field = kWhiteBalance + 48; break;
        case 769: presence = kHasWhiteBalance0x2000 + 4, field = kWhiteBalance + 64; break;
        case 770: presence = kHasWhiteBalance0x2000 + 5, field = kWhiteBalance + 80; break;
        case 1024: presence = kHasWhiteBalance0x2000 + 6, field = kWhiteBalance + 96; break;
        case 3840:
        case 3841: presence = kHas0x2f00, field = kRecords0x2f00 + 16 * (code - 3840); break;
        default: break;
        }
    }
    if (!p.has(presence)) return kFailure;
    out[0] = static_cast<std::uint16_t>(2 * p.u16(kValue0x1800));
    for (unsigned k = 1; k <= 4; ++k)
        out[k] = static_cast<std::uint16_t>(p.u16(field + 2 * (k + 3)) + p.u16(field + 2 * (k - 1)));
    return kOk;
}

// --- diagonal fill ----------------------------------------------------------------------

void fillDiagonals40(const std::uint16_t* const* mosaic, std::uint16_t* const* green, std::uint32_t width,
                     std::uint32_t height) {
    if (!mosaic || !green || height < 5 || width < 10) return;
    // One past the last column of the engine's blocks of four.
    std::uint32_t end = 4;
    for (std::uint32_t k = 4; k + 5 < width; k += 4) end = k + 4;
    parallelRows(2, height - 2, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint16_t* up = mosaic[y - 1];
            const std::uint16_t* row = mosaic[y];
            std::uint16_t* out = green[y];
            for (std::uint32_t x = 4; x < end; ++x) {
                if (x & 1) {
                    out[x] = row[x];
                    continue;
                }
                const std::uint32_t sum = std::uint32_t(up[x - 1]) + up[x + 1] + row[x - 1] + row[x + 1];
                out[x] = static_cast<std::uint16_t>((sum + 2) >> 2);
            }
        }
    });
}

}  // namespace rawdev
