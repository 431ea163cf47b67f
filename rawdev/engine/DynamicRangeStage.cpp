/*
 * Selects one step record from the shared dynamic-range tables, using the ISO speed, the exposure
 * time and the dynamic-range ratio, then pushes the main plane through a lookup linearization.
 * When a second plane is given, it linearizes that plane, optionally smooths it, and merges it
 * into the main plane. setup must run first: it stores pointers into the parameters' tables
 * (entry_, step_, mainRef_, secondRef_) and derives floor_, knee_ and slope_, which combine reads.
 * run chains tableRecord, linearize, preFilter and combine in that order and returns at the first
 * result that is not kOk.
 */
#include "DynamicRangeStage.h"

#include <cstring>
#include <new>

#include "DynamicRange.h"
#include "FastDivide.h"
#include "LinearizeStage.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

// Lookup table record of one plane from its input offset and table reference.
Result tableRecord(std::uint32_t offset, const TableReference* reference, const void* block, LookupTable* out) {
    // The offset is stored as given, and the table comes from rebasing the reference against the
    // parameter block; the rebase result is returned unchanged.
    out->offset = offset;
    return QvrSection::rebase(block, reference, &out->table);
}

}  // namespace

Result DynamicRangeStage::setup(const void* parameters) {
    if (!parameters) return kBadArgument;
    params_ = static_cast<const DynamicRangeParams*>(parameters);
    const DynamicRangeParams& p = *params_;
    if (!p.tables) return kFailure;
    const DynamicRangeTables& t = *p.tables;

    // Entry: the first whose key is the ISO speed, else the last whose key is 0.
    const DynamicRangeEntry* entry = nullptr;
    for (const DynamicRangeEntry& e : t.entries) {
        if (e.isoKey == p.isoSpeed) {
            entry = &e;
            break;
        }
    }
    // An exact ISO match wins wherever it sits; otherwise this loop keeps overwriting, so the last
    // entry keyed 0 is used.
    if (!entry)
        for (const DynamicRangeEntry& e : t.entries)
            if (e.isoKey == 0) entry = &e;
    if (!entry) return kFailure;
    entry_ = entry;

    // Step index: the user's in mode 1, else from the picture's own ratio.
    int b;
    if ((p.mode & 0xF) == 1 && p.step) {
        const std::int16_t user = static_cast<std::int16_t>(*p.step);
        // dynamicRangeStepValue returns -1.0 for index 32 and for anything outside 0-32, so only
        // user steps 0-31 get through.
        if (user < 0 || dynamicRangeStepValue(user) < 0) return kBadArgument;
        b = user;
    } else {
        if (p.ratioDenominator == 0) return kFailure;
        b = dynamicRangeStepIndex(double(p.ratioNumerator) / double(p.ratioDenominator));
        if (b < 0) return kFailure;
    }
    // Both ratio-derived and user indices must also fit the per-entry step arrays, which may hold
    // fewer than 32 records.
    if (b >= int(kDynamicRangeStepRecords)) return kFailure;

    // Step record by exposure time against the entry's threshold.
    if (p.exposureDenominator == 0 || entry->thresholdDenominator == 0) return kFailure;
    const double threshold = double(entry->thresholdNumerator) / double(entry->thresholdDenominator);
    const double exposure = double(p.exposureNumerator) / double(p.exposureDenominator);
    // Equality selects the long-exposure array; for example a threshold of 1/60 against an
    // exposure of 1/125 gives 0.0167 > 0.008, so the short array is used.
    step_ = threshold > exposure ? &entry->shortExposure[b] : &entry->longExposure[b];

    // Table references; a selector names a slot of its own list only.
    const unsigned mainIndex = step_->selector >> 4;
    const unsigned secondIndex = step_->selector & 15;
    if (mainIndex >= DynamicRangeTables::kMainReferences) return kFailure;
    mainRef_ = &t.mainTables[mainIndex];
    if (p.secondPlane) {
        if (secondIndex >= DynamicRangeTables::kSecondReferences) return kFailure;
        secondRef_ = &t.secondTables[secondIndex];
    } else {
        secondRef_ = nullptr;
    }

    // The merge divides by the knee and the ratios by their divisors; the
    // pre-filter, when it will run, by D.
    if (entry->floorDivisor == 0 || entry->slopeDivisor == 0 || step_->knee == 0) return kFailure;
    if (p.secondPlane && t.preFilterEnable != 0 && t.preFilterDivisor == 0) return kFailure;
    floor_ = double(step_->floorNumerator) / double(entry->floorDivisor);
    knee_ = step_->knee;
    slope_ = double(step_->slopeNumerator) / double(entry->slopeDivisor);
    return kOk;
}

Result DynamicRangeStage::linearize(const LookupTable* record, ImageBuffer** image) {
    if (!image) return kBadArgument;
    LinearizeStage* stage = new (std::nothrow) LinearizeStage;
    if (!stage) return kNoMemory;
    stage->setup(record);
    stage->setImage(*image);
    const Result r = stage->run();
    // On failure the caller's image pointer is left unchanged.
    if (r == kOk) *image = stage->image();
    delete stage;  // a lookup stage never owns its image
    return r;
}

Result DynamicRangeStage::preFilter(ImageBuffer** image) const {
    if (!params_ || !params_->tables || !image || !*image) return kBadArgument;
    ImageBuffer* plane = *image;
    auto** rows = static_cast<std::uint16_t**>(plane->rows());
    if (!rows) return kFailure;
    const DynamicRangeTables& t = *params_->tables;
    const std::int64_t D = t.preFilterDivisor;
    if (D == 0) return kFailure;
    const std::int64_t wc = t.centreWeight;
    const std::int64_t wn = t.neighbourWeight;
    const std::uint32_t w = plane->width();
    const std::uint32_t h = plane->height();

    // The filter writes into rows in place, so it reads neighbours from this unfiltered copy
    // instead.
    Plane16* copy = new (std::nothrow) Plane16;
    if (!copy) return kNoMemory;
    const Result r = copy->create(w, h);
    if (r != kOk) {
        delete copy;
        return r;
    }
    parallelRows(0, h, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) std::memcpy(copy->row(y), rows[y], static_cast<size_t>(w) * 2);
    });

    auto put = [](std::uint16_t& sample, std::int64_t v) {
        sample = static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    };
    // |wn| x 4 x 65535 + |wc| x 65535 + D/2 fits 32 bits for the weights of
    // 16-bit fields: the sums then take an exact multiplication for D.
    const bool narrow = (4 * (wn < 0 ? -wn : wn) + (wc < 0 ? -wc : wc)) * 65535 + D / 2 <= 0x7FFFFFFF;
    // Example: wn = 1 and wc = 4 give 8 x 65535 = 524280 plus D/2, which is well under 0x7FFFFFFF,
    // so the 32-bit divider path is taken.
    const UnsignedDivider byD(static_cast<std::uint32_t>(D));
    auto value = [&](std::int64_t around, std::uint16_t centre) -> std::int64_t {
        // Adding D/2 rounds non-negative sums to nearest; with wn = 1, wc = 4, D = 8, around 400
        // and centre 100, (400 + 4 + 400) / 8 gives 100.
        if (narrow) return byD.truncated(static_cast<std::int32_t>(wn * around + D / 2 + wc * centre));
        return (wn * around + D / 2 + wc * centre) / D;
    };
    std::uint16_t* const* T = copy->rowTable();
    // Rows 0 and h-1 and the two columns at each edge are never written, so they keep their
    // linearized values; planes under 3 rows are left as they are.
    if (h >= 3)
        parallelRows(1, h - 1, [&](std::uint32_t i0, std::uint32_t i1) {
            for (std::uint32_t i = i0; i < i1; ++i) {
                const std::uint16_t* up = T[i - 1];
                const std::uint16_t* mid = T[i];
                const std::uint16_t* down = T[i + 1];
                std::uint16_t* out = rows[i];
                // Even columns: the four diagonal neighbours two columns away.
                for (std::int64_t x = 2; x < std::int64_t(w) - 2; x += 2) {
                    const std::int64_t around = std::int64_t(up[x - 2]) + up[x + 2] + down[x - 2] + down[x + 2];
                    put(out[x], value(around, mid[x]));
                }
                // Odd columns: above, below, and two columns to each side.
                for (std::int64_t x = 3; x < std::int64_t(w) - 2; x += 2) {
                    const std::int64_t around = std::int64_t(up[x]) + down[x] + mid[x - 2] + mid[x + 2];
                    put(out[x], value(around, mid[x]));
                }
            }
        });
    delete copy;
    return kOk;
}

Result DynamicRangeStage::combine() {
    if (!params_ || !params_->secondPlane) return kBadArgument;
    Result r = acquireInput();
    if (r != kOk) return r;
    const Plane16* second = params_->secondPlane;
    if (second->width() != width_ || second->height() != height_) return kFailure;
    std::uint16_t* const* rows2 = second->rowTable();
    if (!rows2 || knee_ <= 0) return kFailure;

    // Each output is u*s1 + w*u*s2, where u = max(1 - s1*slope/knee, floor) and w = min(s1/knee,
    // 1). Example: knee 4096, slope 0.5, floor 0.25, s1 2048 and s2 1000 give u 0.75, w 0.5, v
    // 1911.5, stored as 1911.
    const double k = slope_ / knee_;
    const double m = floor_;
    const double K = knee_;
    std::uint16_t* const* rows = rows_;
    const std::uint32_t width = width_;
    parallelRows(0, height_, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            std::uint16_t* main = rows[y];
            const std::uint16_t* other = rows2[y];
            for (std::uint32_t x = 0; x < width; ++x) {
                const double s1 = main[x];
                const double s2 = other[x];
                double u = 1.0 - s1 * k;
                if (u < m) u = m;
                double w = s1 / K;
                if (w > 1.0) w = 1.0;
                const double v = u * s1 + w * u * s2 + 0.5;
                main[x] = static_cast<std::uint16_t>(v > 65535.0 ? 65535.0 : v < 0.0 ? 0.0 : v);
            }
        }
    });
    return kOk;
}

Result DynamicRangeStage::run() {
    if (!params_ || !mainRef_) return kBadArgument;
    const DynamicRangeParams& p = *params_;

    LookupTable mainTable;
    Result r = tableRecord(p.mainOffset, mainRef_, p.paramBlock, &mainTable);
    if (r != kOk) return r;
    r = linearize(&mainTable, &image_);
    if (r != kOk) return r;
    // Without a second plane the stage ends after the main linearization.
    if (!p.secondPlane) return kOk;
    if (!secondRef_) return kBadArgument;

    LookupTable secondTable;
    r = tableRecord(p.secondOffset, secondRef_, p.paramBlock, &secondTable);
    if (r != kOk) return r;
    ImageBuffer* second = p.secondPlane;
    // The second plane is handled through a local pointer, in this order: linearize, then the
    // optional pre-filter, then the merge.
    r = linearize(&secondTable, &second);
    if (r != kOk) return r;
    if (p.tables->preFilterEnable != 0) {
        r = preFilter(&second);
        if (r != kOk) return r;
    }
    return combine();
}

}  // namespace rawdev
