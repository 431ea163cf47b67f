/*
 * Dynamic-range expansion merges a main plane with an optional second plane. setup picks a table
 * entry by ISO speed and a step record by step index and exposure time. From them it resolves the
 * lookup tables the step selects and derives the floor, knee and slope; run relies on a setup that
 * succeeded. run passes the main image through its lookup table with a LinearizeStage. When a
 * second plane is given, run does the same to it, may smooth it with the pre-filter, and then
 * merges it into the main rows with combine. The pre-filter fields lie in the tables block right
 * after the build's records, so their place depends on the build configuration.
 */
#include "DynamicRangeStage.h"

#include <cstring>
#include <new>
#include <utility>

#include "BuildConfig.h"
#include "DynamicRange.h"
#include "FastDivide.h"
#include "LinearizeStage.h"
#include "RowThreads.h"
#include "Simd16.h"

namespace rawdev {

namespace {

// The build's records in the table (the engine: 3).
unsigned rangeRecords() {
    // The cap keeps the entry scans in setup, and the pre-filter offset derived from this count,
    // inside the entries array.
    const unsigned n = buildConfig().dynamicRangeRecords;
    return n < DynamicRangeTables::kEntries ? n : DynamicRangeTables::kEntries;
}

// The pre-filter fields follow the build's records.
struct PreFilterFields {
    std::uint8_t enable;
    std::uint8_t unused;
    std::uint16_t divisor;
    std::int16_t centreWeight;
    std::int16_t neighbourWeight;
};
PreFilterFields preFilterFields(const DynamicRangeTables& t) {
    PreFilterFields f;
    // Copied byte by byte because the fields sit at an offset the build sets: with three records
    // they start 3 × sizeof(DynamicRangeEntry) past the entries, and memcpy asks no alignment of
    // that address.
    std::memcpy(&f, reinterpret_cast<const std::uint8_t*>(t.entries) + sizeof(DynamicRangeEntry) * rangeRecords(),
                sizeof f);
    return f;
}

// Lookup table record of one plane from its input offset and table reference.
Result tableRecord(std::uint32_t offset, const TableReference* reference, const void* block, LookupTable* out) {
    out->offset = offset;
    // The offset is stored even when rebasing fails; callers then drop the whole record.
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
    const unsigned records = rangeRecords();
    // A match on the ISO speed ends the scan, but the fallback loop below does not break: with
    // keys 0, 400, 0 and ISO 800, the third record is taken.
    for (unsigned i = 0; i < records; ++i) {
        if (t.entries[i].isoKey == p.isoSpeed) {
            entry = &t.entries[i];
            break;
        }
    }
    if (!entry)
        for (unsigned i = 0; i < records; ++i)
            if (t.entries[i].isoKey == 0) entry = &t.entries[i];
    if (!entry) return kFailure;
    entry_ = entry;

    // Step index: the user's in mode 1, else from the picture's own ratio.
    int b;
    // Only mode 1 in the low four bits, with a step given, uses the user's index; a negative index
    // or one dynamicRangeStepValue rejects is kBadArgument, with no fallback to the ratio.
    if ((p.mode & 0xF) == 1 && p.step) {
        const std::int16_t user = static_cast<std::int16_t>(*p.step);
        if (user < 0 || dynamicRangeStepValue(user) < 0) return kBadArgument;
        b = user;
    } else {
        if (p.ratioDenominator == 0) return kFailure;
        b = dynamicRangeStepIndex(double(p.ratioNumerator) / double(p.ratioDenominator));
        if (b < 0) return kFailure;
    }
    // Either way the index must lie below kDynamicRangeStepRecords, since it indexes the short and
    // long step arrays.
    if (b >= int(kDynamicRangeStepRecords)) return kFailure;

    // Step record by exposure time against the entry's threshold.
    if (p.exposureDenominator == 0 || entry->thresholdDenominator == 0) return kFailure;
    const double threshold = double(entry->thresholdNumerator) / double(entry->thresholdDenominator);
    const double exposure = double(p.exposureNumerator) / double(p.exposureDenominator);
    // An exposure shorter than the threshold picks the short-exposure record; equal times pick the
    // long one.
    step_ = threshold > exposure ? &entry->shortExposure[b] : &entry->longExposure[b];

    // Table references; a selector names a slot of its own list only.
    const unsigned mainIndex = step_->selector >> 4;
    // The selector's high nibble names the main table and its low nibble the second: selector 0x21
    // gives main slot 2, second slot 1.
    const unsigned secondIndex = step_->selector & 15;
    if (mainIndex >= DynamicRangeTables::kMainReferences) return kFailure;
    mainRef_ = &t.mainTables[mainIndex];
    if (p.secondPlane) {
        if (secondIndex >= DynamicRangeTables::kSecondReferences) return kFailure;
        secondRef_ = &t.secondTables[secondIndex];
    } else {
        secondRef_ = nullptr;
    }
    // The chosen references must name tables inside the block.
    TableDescriptor resolved;
    // resolved is only a scratch target; run rebases the kept references again through
    // tableRecord.
    if (QvrSection::rebase(p.paramBlock, mainRef_, &resolved) != kOk) return kFailure;
    if (secondRef_ && QvrSection::rebase(p.paramBlock, secondRef_, &resolved) != kOk) return kFailure;

    // The merge divides by the knee and the ratios by their divisors; the
    // pre-filter, when it will run, by D.
    if (entry->floorDivisor == 0 || entry->slopeDivisor == 0 || step_->knee == 0) return kFailure;
    const PreFilterFields pre = preFilterFields(t);
    // The pre-filter divisor is checked only when a second plane exists and the filter is enabled,
    // which is exactly when run calls preFilter.
    if (p.secondPlane && pre.enable != 0 && pre.divisor == 0) return kFailure;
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
    // On failure *image is left unchanged.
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
    const PreFilterFields pre = preFilterFields(t);
    const std::int64_t D = pre.divisor;
    if (D == 0) return kFailure;
    const std::int64_t wc = pre.centreWeight;
    const std::int64_t wn = pre.neighbourWeight;
    const std::uint32_t w = plane->width();
    const std::uint32_t h = plane->height();

    // The filter writes a new plane from the plane as it is, which then takes
    // its place: the same as filtering in place from a copy.
    Plane16* copy = new (std::nothrow) Plane16;
    if (!copy) return kNoMemory;
    const Result r = copy->create(w, h);
    if (r != kOk) {
        delete copy;
        return r;
    }

    auto put = [](std::uint16_t& sample, std::int64_t v) {
        sample = static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    };
    // |wn| x 4 x 65535 + |wc| x 65535 + D/2 fits 32 bits for the weights of
    // 16-bit fields: the sums then take an exact multiplication for D, and
    // eight columns go at a time.
    const bool narrow = (4 * (wn < 0 ? -wn : wn) + (wc < 0 ? -wc : wc)) * 65535 + D / 2 <= 0x7FFFFFFF;
    const UnsignedDivider byD(static_cast<std::uint32_t>(D));
    auto value = [&](std::int64_t around, std::uint16_t centre) -> std::int64_t {
        // In the wide case the sum is formed and divided in 64 bits instead.
        if (narrow) return byD.truncated(static_cast<std::int32_t>(wn * around + D / 2 + wc * centre));
        return (wn * around + D / 2 + wc * centre) / D;
    };
    const std::uint16_t* const* T = rows;
    std::uint16_t* const* O = copy->rowTable();
    // Even columns take the four diagonal neighbours two columns away, odd
    // ones the samples above and below and two columns to each side; the
    // weights pair them (centre, around) per lane.
    const __m128i start = _mm_set1_epi32(static_cast<int>(std::uint32_t(D / 2) + 32768u * std::uint32_t(4 * wn + wc)));
    // Lane j holds column x + j and x is always even, so the mask marks even columns, which take
    // the diagonal sums; odd lanes take the cross sums.
    const __m128i evenLanes = _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    parallelRows(0, h, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) {
            const std::uint16_t* mid = T[i];
            std::uint16_t* out = O[i];
            std::memcpy(out, mid, static_cast<std::size_t>(w) * 2);
            // The first and last rows stay plain copies, as do columns 0, 1, w − 2 and w − 1,
            // which lack neighbours two columns away.
            if (i == 0 || i + 1 >= h) continue;
            const std::uint16_t* up = T[i - 1];
            const std::uint16_t* down = T[i + 1];
            std::uint32_t x = 2;
            // x + 10 ≤ w keeps the load at mid + x + 2 (columns x + 2 to x + 9) inside the row;
            // the scalar loop finishes the remaining columns.
            if (narrow)
                for (; x + 10 <= w; x += 8) {
                    using simd::load;
                    const __m128i centre = load(mid + x);
                    const __m128i weights = simd::weights(int(wc), int(wn)), once = simd::weights(int(wn), int(wn));
                    simd::Sums diagonal = {start, start}, cross = {start, start};
                    simd::add(diagonal, centre, load(up + x - 2), weights);
                    simd::add(diagonal, load(up + x + 2), load(down + x - 2), once);
                    simd::add(diagonal, load(down + x + 2), _mm_setzero_si128(), simd::weights(int(wn), 0));
                    simd::add(cross, centre, load(up + x), weights);
                    simd::add(cross, load(down + x), load(mid + x - 2), once);
                    simd::add(cross, load(mid + x + 2), _mm_setzero_si128(), simd::weights(int(wn), 0));
                    const __m128i even = simd::clipTo16(byD.truncated(diagonal.lo), byD.truncated(diagonal.hi));
                    const __m128i odd = simd::clipTo16(byD.truncated(cross.lo), byD.truncated(cross.hi));
                    simd::store(out + x, simd::select(evenLanes, even, odd));
                }
            for (; x + 2 < w; ++x) {
                // Example with wc = 4, wn = 1, D = 8: a centre of 100 and four neighbours summing
                // to 400 give (400 + 4 + 400) / 8 = 100.
                const std::int64_t around = x % 2 == 0 ? std::int64_t(up[x - 2]) + up[x + 2] + down[x - 2] + down[x + 2]
                                                       : std::int64_t(up[x]) + down[x] + mid[x - 2] + mid[x + 2];
                put(out[x], value(around, mid[x]));
            }
        }
    });
    // Swapping the row pointers leaves the plane's own table holding the filtered rows and the old
    // rows in copy, which is then deleted.
    for (std::uint32_t y = 0; y < h; ++y) std::swap(rows[y], copy->rowTable()[y]);
    delete copy;
    return kOk;
}

Result DynamicRangeStage::combine() {
    if (!params_ || !params_->secondPlane) return kBadArgument;
    Result r = acquireInput();
    if (r != kOk) return r;
    const Plane16* second = params_->secondPlane;
    // The second plane is read sample for sample against the acquired image, so its size must
    // match.
    if (second->width() != width_ || second->height() != height_) return kFailure;
    std::uint16_t* const* rows2 = second->rowTable();
    if (!rows2 || knee_ <= 0) return kFailure;

    // Each sample becomes u·s1 + w·u·s2, with u = max(1 − s1·slope/knee, floor) and w =
    // min(s1/knee, 1). Example: knee 1000, slope 0.5, floor 0.2, s1 = 500, s2 = 200 give u = 0.75,
    // w = 0.5 and 375 + 75 + 0.5 = 450.5, stored as 450.
    const double k = slope_ / knee_;
    const double m = floor_;
    const double K = knee_;
    std::uint16_t* const* rows = rows_;
    const std::uint32_t width = width_;
    parallelRows(0, height_, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            std::uint16_t* main = rows[y];
            const std::uint16_t* other = rows2[y];
            // Two samples at a time: the same operations in the same order.
            const __m128d kk = _mm_set1_pd(k), mm = _mm_set1_pd(m), KK = _mm_set1_pd(K), one = _mm_set1_pd(1.0),
                          halfOne = _mm_set1_pd(0.5), top = _mm_set1_pd(65535.0);
            std::uint32_t x = 0;
            for (; x + 2 <= width; x += 2) {
                const __m128d s1 = _mm_cvtepi32_pd(_mm_setr_epi32(main[x], main[x + 1], 0, 0));
                const __m128d s2 = _mm_cvtepi32_pd(_mm_setr_epi32(other[x], other[x + 1], 0, 0));
                const __m128d u = _mm_max_pd(_mm_sub_pd(one, _mm_mul_pd(s1, kk)), mm);
                const __m128d w = _mm_min_pd(_mm_div_pd(s1, KK), one);
                const __m128d v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(u, s1), _mm_mul_pd(_mm_mul_pd(w, u), s2)), halfOne);
                // The value is clamped to 0 … 65535 before truncation, as the scalar path clamps
                // before its cast, so both paths store the same sample.
                const __m128i q = _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(v, top), _mm_setzero_pd()));
                main[x] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(q));
                main[x + 1] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_srli_si128(q, 4)));
            }
            for (; x < width; ++x) {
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
    // mainRef_ is set only by a setup that got past the entry and step choice, so its absence
    // marks a run without a successful setup.
    if (!params_ || !mainRef_) return kBadArgument;
    const DynamicRangeParams& p = *params_;

    LookupTable mainTable;
    Result r = tableRecord(p.mainOffset, mainRef_, p.paramBlock, &mainTable);
    if (r != kOk) return r;
    r = linearize(&mainTable, &image_);
    if (r != kOk) return r;
    // Without a second plane, run ends after the main lookup.
    if (!p.secondPlane) return kOk;
    if (!secondRef_) return kBadArgument;

    LookupTable secondTable;
    r = tableRecord(p.secondOffset, secondRef_, p.paramBlock, &secondTable);
    if (r != kOk) return r;
    ImageBuffer* second = p.secondPlane;
    r = linearize(&secondTable, &second);
    if (r != kOk) return r;
    // The pre-filter, when enabled, acts on the second plane only, between its lookup and the
    // merge.
    if (preFilterFields(*p.tables).enable != 0) {
        r = preFilter(&second);
        if (r != kOk) return r;
    }
    return combine();
}

}  // namespace rawdev
