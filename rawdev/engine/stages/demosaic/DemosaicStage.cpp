#include "DemosaicStage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "DemosaicRows.h"
#include "RowSteps.h"
#include "RowThreads.h"

// The stage: its plan, the bands of rows that go through every step in one
// pass on the row threads, and the entry points of single steps.  The steps
// themselves are in the files named after them.

namespace rawdev {

using namespace demosaic;

namespace {

// --- one band of rows through every step -------------------------------------------
//
// A band makes the output rows [b0, b1).  Each step's rows are made when a
// later step first asks for them, in increasing order, into a ring that
// holds as many rows as the steps after it read at once; rows above and
// below the band that the band's own rows depend on are made again by each
// band that needs them.  Only the band's own rows go to the output.
class DemosaicBand {
public:
    explicit DemosaicBand(const DemosaicPlan& p) : p_(p) {}

    // Starts the band at output row b0; kNoMemory when its rings cannot be
    // allocated.
    Result start(std::uint32_t b0) {
        const std::uint32_t w = p_.w, k = p_.chroma->k;
        RowRings& rings = rings_;
        rings.add<std::uint16_t>(w, kBaseRows);
        for (unsigned i = 0; i < 2; ++i) rings.add<std::uint16_t>(w, kSRows);
        rings.add<std::uint16_t>(w, 2);  // one row of each detail plane
        rings.add<std::uint16_t>(w, 3 * 4);  // the filled colour rows
        rings.add<std::uint16_t>(w, 3);  // a row of red, green and blue
        rings.add<std::uint16_t>(w, 2);  // the fills' estimates
        rings.add<std::uint16_t>(w, 3 * (2 * k + 2));  // luma and chroma
        rings.add<std::uint16_t>(w, 2 * (2 * k + 2));  // the chroma filter's W
        rings.add<std::uint16_t>(w, 2 * kRestoreRows);  // luma base and detail
        rings.add<std::uint16_t>(w, 1);  // the restore's vertical sums
        rings.add<std::int64_t>(w, 1);   // a filter's vertical sums
        if (!rings.allocate()) return kNoMemory;
        base_ = rings.take<std::uint16_t>(w, kBaseRows);
        for (unsigned i = 0; i < 2; ++i) S_[i] = rings.take<std::uint16_t>(w, kSRows);
        const RowRing<std::uint16_t> details = rings.take<std::uint16_t>(w, 2);
        detail_[0] = details[0];
        detail_[1] = details[1];
        for (unsigned i = 0; i < 3; ++i) filled_[i] = rings.take<std::uint16_t>(w, 4);
        const RowRing<std::uint16_t> rgb = rings.take<std::uint16_t>(w, 3);
        for (unsigned i = 0; i < 3; ++i) rgb_[i] = rgb[i];
        estimates_ = rings.take<std::uint16_t>(w, 2)[0];
        for (unsigned i = 0; i < 3; ++i) ycc_[i] = rings.take<std::uint16_t>(w, 2 * k + 2);
        for (unsigned i = 0; i < 2; ++i) W_[i] = rings.take<std::uint16_t>(w, 2 * k + 2);
        lumaBase_ = rings.take<std::uint16_t>(w, kRestoreRows);
        lumaDetail_ = rings.take<std::uint16_t>(w, kRestoreRows);
        U_ = rings.take<std::uint16_t>(w, 1)[0];
        T_ = rings.take<std::int64_t>(w, 1)[0];

        // The first row each step makes: what the band's first row needs,
        // through every step before it.
        const std::uint32_t blend0 = below(b0, 5);
        nextS_ = below(blend0, std::max(p_.filter[0].reach, p_.filter[1].reach));
        nextDetail_[0] = nextDetail_[1] = blend0;
        nextBase_ = below(nextS_, 6);
        nextYcc_ = below(blend0, k);
        nextFilled_ = below(nextYcc_, 1);
        nextBlend_ = blend0;
        b0_ = b1_ = next_ = b0;
        return kOk;
    }

    // Makes the output rows from where the band stands to `end`.  The rows
    // the steps make ahead of them go to the output below `owned` (rows the
    // band is sure to make later), else nowhere.
    void advance(std::uint32_t end, std::uint32_t owned) {
        const std::uint32_t h = p_.h;
        b1_ = owned;
        for (std::uint32_t r = next_; r < end; ++r) {
            needBlend(r + 5 < h ? r + 5 : h - 1);
            restoreRow(p_, r, lumaDetail_, lumaBase_[r], U_, p_.out[0][r]);
        }
        next_ = std::max(next_, end);
    }


private:
    static constexpr std::uint32_t kBaseRows = 14;     // 13 read by a filter row
    static constexpr std::uint32_t kSRows = 8;         // 7 read by a smoothing, 1 more for the other set's reach
    static constexpr std::uint32_t kRestoreRows = 12;  // 11 read by the restore

    static std::uint32_t below(std::uint32_t r, std::uint32_t n) { return r > n ? r - n : 0; }

    void needBase(std::uint32_t r) {
        for (; nextBase_ <= r; ++nextBase_) {
            if (p_.baseNarrow)
                baseRow<std::int32_t>(p_, nextBase_, base_[nextBase_]);
            else
                baseRow<std::int64_t>(p_, nextBase_, base_[nextBase_]);
        }
    }

    // Both sets' rows go together, so that the base rows they read stay few.
    void needS(std::uint32_t r) {
        for (; nextS_ <= r; ++nextS_) {
            const std::uint32_t t = nextS_;
            if (t >= 6 && t + 6 < p_.h) needBase(t + 6);
            for (unsigned i = 0; i < 2; ++i) filterRow(p_, p_.filter[i], t, base_, T_, S_[i][t]);
        }
    }

    // Detail plane A (i = 0) or B (1) on row r.
    const std::uint16_t* detail(unsigned i, std::uint32_t r) {
        if (nextDetail_[i] <= r) {
            needS(std::min(r + p_.filter[i].reach, p_.h - 1));
            smoothRow(p_, *p_.filter[i].set, r, S_[i], detail_[i]);
            nextDetail_[i] = r + 1;
        }
        return detail_[i];
    }

    void needFilled(std::uint32_t r) {
        for (; nextFilled_ <= r; ++nextFilled_) {
            std::uint16_t* const rows[3] = {filled_[0][nextFilled_], filled_[1][nextFilled_], filled_[2][nextFilled_]};
            fillRows(p_, nextFilled_, rows, estimates_);
        }
    }

    // Luma and chroma before the chroma filter, and the filter's
    // horizontal pass of both chroma planes.
    void needYcc(std::uint32_t r) {
        const std::uint32_t h = p_.h;
        for (; nextYcc_ <= r; ++nextYcc_) {
            const std::uint32_t y = nextYcc_;
            needFilled(y + 1 < h ? y + 1 : h - 1);
            for (unsigned pl = 0; pl < 3; ++pl)
                blankRow(p_, y, filled_[pl][y > 0 ? y - 1 : 0], filled_[pl][y], filled_[pl][y + 1 < h ? y + 1 : y],
                         rgb_[pl]);
            lumaChromaRow(p_.w, rgb_[0], rgb_[1], rgb_[2], ycc_[0][y], ycc_[1][y], ycc_[2][y]);
            for (unsigned i = 0; i < 2; ++i) chromaAcross(*p_.chroma, p_.w, ycc_[1 + i][y], W_[i][y]);
        }
    }

    void needBlend(std::uint32_t r) {
        const std::uint32_t w = p_.w, h = p_.h, k = p_.chroma->k;
        for (; nextBlend_ <= r; ++nextBlend_) {
            const std::uint32_t y = nextBlend_;
            const bool filtered = h > 2 * k && y >= k && y + k < h;
            needYcc(filtered ? y + k : y);
            // The filtered chroma; the band's own rows go to the output.
            std::uint16_t* chroma[2];
            for (unsigned i = 0; i < 2; ++i) {
                const bool own = y >= b0_ && y < b1_;
                std::uint16_t* row = own ? p_.out[1 + i][y] : rgb_[i];
                if (filtered)
                    chromaDown(*p_.chroma, w, y, W_[i], row);
                else
                    std::memcpy(row, ycc_[1 + i][y], std::size_t(w) * 2);
                chroma[i] = row;
            }
            blendRow(p_, ycc_[0][y], chroma[0], chroma[1], detail(0, y), detail(1, y), lumaBase_[y], lumaDetail_[y]);
        }
    }

    const DemosaicPlan& p_;
    RowRings rings_;
    std::uint32_t next_ = 0;
    RowRing<std::uint16_t> base_, S_[2], filled_[3], ycc_[3], W_[2], lumaBase_, lumaDetail_;
    std::uint16_t* detail_[2] = {};
    std::uint16_t* rgb_[3] = {};
    std::uint16_t* U_ = nullptr;
    std::uint16_t* estimates_ = nullptr;  // two rows
    std::int64_t* T_ = nullptr;
    std::uint32_t b0_ = 0, b1_ = 0;
    std::uint32_t nextBase_ = 0, nextS_ = 0, nextDetail_[2] = {}, nextFilled_ = 0, nextYcc_ = 0, nextBlend_ = 0;
};

// The output rows shared out among the threads: each thread starts on a
// region of its own and takes it a few rows at a time, continuing its band;
// a thread whose region is done takes the lower half of the largest region
// left and starts a new band there.  Rows the steps make ahead of a taken
// piece stay with its region: a region is split only well below them.
class BandQueue {
public:
    static constexpr std::uint32_t kPiece = 8;       // rows taken at a time
    static constexpr std::uint32_t kAhead = 5;       // rows the steps make ahead of a piece
    static constexpr std::uint32_t kLeastSplit = 40; // rows a region must have left to be split
    // The pass ends with its slowest thread: small pieces and splits of
    // regions down to 40 rows keep the threads' ends close together, though a
    // new band makes about twenty rows of the early steps again.  The lower
    // half of a split lies below the rows the steps made ahead.
    static_assert(kLeastSplit / 2 > kAhead, "a split must leave the rows made ahead with their region");

    BandQueue(std::uint32_t h, unsigned regions) {
        regions_.reserve(regions + h / (kLeastSplit / 2) + 1);
        for (unsigned i = 0; i < regions; ++i)
            regions_.push_back({std::uint32_t(std::uint64_t(h) * i / regions),
                                std::uint32_t(std::uint64_t(h) * (i + 1) / regions)});
    }

    // The next piece [first, end) of region i, with the rows below `owned`
    // sure to stay with the region; false when the region is done.
    bool take(unsigned i, std::uint32_t& first, std::uint32_t& end, std::uint32_t& owned) {
        std::lock_guard<std::mutex> lock(mutex_);
        Region& g = regions_[i];
        if (g.next >= g.end) return false;
        first = g.next;
        end = std::min(g.end, g.next + kPiece);
        g.next = end;
        owned = std::min(g.end, end + kAhead);
        return true;
    }

    // Splits the largest region left; answers the new region's index, or
    // false when none is worth splitting.
    bool split(unsigned& index) {
        std::lock_guard<std::mutex> lock(mutex_);
        Region* largest = nullptr;
        for (Region& g : regions_)
            if (g.end - g.next >= kLeastSplit && (!largest || g.end - g.next > largest->end - largest->next))
                largest = &g;
        if (!largest || regions_.size() == regions_.capacity()) return false;
        const std::uint32_t middle = largest->next + (largest->end - largest->next) / 2;
        const Region lower = {middle, largest->end};
        largest->end = middle;
        regions_.push_back(lower);
        index = static_cast<unsigned>(regions_.size() - 1);
        return true;
    }

private:
    struct Region {
        std::uint32_t next, end;
    };
    std::mutex mutex_;
    std::vector<Region> regions_;
};

// Region i of the queue through one band, then a new band for each region
// split off for this thread; each piece's rows are counted as done for the
// progress steps, and a stopping step ends the thread's work.
Result runRegions(const DemosaicPlan& p, BandQueue& queue, unsigned i, RowSteps& steps) {
    for (;;) {
        std::uint32_t first, end, owned;
        if (!steps.stopped() && queue.take(i, first, end, owned)) {
            DemosaicBand band(p);
            const Result r = band.start(first);
            if (r != kOk) return r;
            do {
                band.advance(end, owned);
                steps.done(end - first);
            } while (!steps.stopped() && queue.take(i, first, end, owned));
        }
        if (steps.stopped() || !queue.split(i)) return kOk;
    }
}

}  // namespace

#define DEMOSAIC_STEP()                        \
    do {                                       \
        const Result step_ = progressStep();   \
        if (step_ != kOk) return step_;        \
    } while (0)

#define DEMOSAIC_CHECK(expr)                   \
    do {                                       \
        const Result check_ = (expr);          \
        if (check_ != kOk) return check_;      \
    } while (0)

std::int64_t DemosaicStage::blendEstimates(std::int64_t X, std::int64_t Y, std::int64_t dX, std::int64_t dY) {
    if (dX + dY == 0) return (X + Y + 1) >> 1;
    if (dX > 7 * dY) return X;
    if (3 * dX > 5 * dY) return (3 * X + Y + 2) >> 2;
    if (5 * dX > 3 * dY) return (X + Y + 1) >> 1;
    if (dY < 7 * dX) return (X + 3 * Y + 2) >> 2;
    return Y;
}

DemosaicStage::~DemosaicStage() { delete output_; }

Result DemosaicStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    const auto* p = static_cast<const DemosaicParams*>(parameters);
    entry_ = p->entry;
    angles_ = p->angles;
    return kOk;
}

Result DemosaicStage::run() {
    if (!entry_ || !image_ || image_->kind() != kKindMosaic || image_->width() == 0 || image_->height() == 0)
        return kBadArgument;
    // Divisors of the entry; a zero one is refused like the entry's other faults.
    if (entry_->set1.divisor == 0 || entry_->set2.divisor == 0 || entry_->blendLevel == 0) return kBadArgument;
    mosaic_ = static_cast<std::uint16_t**>(image_->rows());
    if (!mosaic_) return kFailure;
    w_ = image_->width();
    h_ = image_->height();
    const Result r = runSteps();
    if (r != kOk) {
        delete output_;
        output_ = nullptr;
        mosaic_ = nullptr;
        return r;
    }
    setImage(output_);
    output_ = nullptr;
    return kOk;
}

// Every row of the picture goes through all the steps in one pass, band by
// band on the row threads.  The sixteen progress steps share out the rows:
// step s is due once s/16 of them are done, reported from this thread while
// it works on its own rows; the last follows the pass and the freeing of the
// mosaic.  A mode the stage does not know fails, with nothing made, after
// the steps of the work before the step that would use it.
Result DemosaicStage::runSteps() {
    const DemosaicEntry& e = *entry_;
    auto unknown = [](std::int16_t mode) { return mode < 0 || mode > 2; };
    const int failAfter = unknown(e.set1.smoothMode)   ? 4
                          : unknown(e.set2.smoothMode) ? 7
                          : unknown(e.chromaFilter)    ? 12
                                                       : 0;
    if (failAfter) {
        for (int step = 1; step <= failAfter; ++step) DEMOSAIC_STEP();
        return kBadArgument;
    }
    output_ = new (std::nothrow) Rgb16;
    if (!output_) return kNoMemory;
    DEMOSAIC_CHECK(output_->create(w_, h_, kKindRgb));
    RowSteps steps(h_, kSteps, [this] { return progressStep(); });
    const Result r = develop(output_->planeTable(), steps);
    if (r != kOk) {
        // Stopped once the luma and chroma are made, the node ends without its
        // mosaic, as when the steps run one after the other.
        if (steps.stopped() && steps.reported() > kStepLumaChroma) {
            releaseImage();
            mosaic_ = nullptr;
        }
        return r;
    }
    DEMOSAIC_CHECK(steps.reportThrough(kStepLumaChroma));
    output_->setKind(kKindYcc);
    releaseImage();
    mosaic_ = nullptr;
    return steps.reportThrough(kSteps);
}

const std::int16_t* DemosaicStage::diagonalThresholds() const {
    unsigned set = 0;
    if (angles_) {
        unsigned flagged = 0;
        int angle = 0;
        for (unsigned i = 0; i < 4; ++i) {
            if (angles_[i].flag == 1) {
                ++flagged;
                angle = angles_[i].angle;
            }
        }
        if (flagged == 1 && angle == 45) set = 1;
        if (flagged == 1 && angle == -45) set = 2;
    }
    return entry_->diag[set];
}

// Whether both passes of a filter set stay within 32 bits: with S = |c6| +
// 2 x the other |c|, the vertical numerator is at most d/2 + 2 x S x 65535,
// the horizontal one d/2 + S x the largest vertical quotient.
static bool filterFits32(const DemosaicFilterSet& set) {
    const std::int16_t* k = set.coeff;
    std::int64_t S = std::abs(std::int64_t(k[6]));
    for (unsigned i = 0; i < 6; ++i) S += 2 * std::abs(std::int64_t(k[i]));
    const std::int64_t half = set.divisor >> 1;
    const std::int64_t limit = 2147483647;
    const std::int64_t vertical = half + 2 * S * 65535;
    const std::int64_t maxT = vertical / set.divisor;
    return vertical <= limit && half + S * maxT <= limit && 2 * maxT <= limit;
}

Result DemosaicStage::develop(std::uint16_t*** out, RowSteps& steps) {
    const DemosaicEntry& e = *entry_;
    DemosaicPlan p;
    p.entry = &e;
    p.diagonal = diagonalThresholds();
    p.m = mosaic_;
    p.w = w_;
    p.h = h_;
    // Gradients reach 2 x 65535 and are multiplied by K: 32 bits hold
    // K x 131070 + 131070 up to K = 16383.
    p.baseNarrow = std::max({e.k1, e.k2, e.k3, e.k4}) <= 16383;
    const DemosaicFilterSet* sets[2] = {&e.set1, &e.set2};
    for (unsigned i = 0; i < 2; ++i) {
        p.filter[i].set = sets[i];
        p.filter[i].narrow = filterFits32(*sets[i]);
        p.filter[i].divide = UnsignedDivider(sets[i]->divisor);
        p.filter[i].reach = sets[i]->smoothMode == 1 ? 3 : sets[i]->smoothMode == 2 ? 1 : 0;
    }
    p.chroma = &kChromaWeights[e.chromaFilter];
    p.byBlend = UnsignedDivider(e.blendLevel);
    p.out = out;
    // A region for each thread, of at least 64 rows: the rows a band makes
    // again for its neighbours stay a small share.
    const std::uint32_t threads = std::max<std::uint32_t>(1, std::min<std::uint32_t>(rowThreadCount(), h_ / 64));
    BandQueue queue(h_, threads);
    const Result r = parallelRows(0, threads, [&](std::uint32_t i0, std::uint32_t i1) -> Result {
        for (std::uint32_t i = i0; i < i1; ++i) {
            const Result r = runRegions(p, queue, i, steps);
            if (r != kOk) return r;
        }
        return kOk;
    });
    return r != kOk ? r : steps.result();
}

// Filter-set plan of one set alone, for the single-step entry points.
static DemosaicPlan::Filter filterPlan(const DemosaicFilterSet& set) {
    DemosaicPlan::Filter f;
    f.set = &set;
    f.narrow = filterFits32(set);
    f.divide = UnsignedDivider(set.divisor);
    f.reach = 0;
    return f;
}

void DemosaicStage::filterPlane(const DemosaicFilterSet& set, const std::uint16_t* const* base, std::uint16_t** out,
                                std::uint32_t w, std::uint32_t h) {
    DemosaicPlan p;
    p.w = w;
    p.h = h;
    const DemosaicPlan::Filter f = filterPlan(set);
    std::vector<std::int64_t> T(w);
    for (std::uint32_t t = 0; t < h; ++t) filterRow(p, f, t, base, T.data(), out[t]);
}

void DemosaicStage::fillSampleSites(const std::uint16_t* const* mosaic, std::uint16_t*** out, std::uint32_t w,
                                    std::uint32_t h) {
    DemosaicPlan p;
    p.m = mosaic;
    p.w = w;
    p.h = h;
    std::vector<std::uint16_t> scratch(2 * std::size_t(w));
    for (std::uint32_t r = 0; r < h; ++r) {
        std::uint16_t* const rows[3] = {out[0][r], out[1][r], out[2][r]};
        fillRows(p, r, rows, scratch.data());
    }
}

}  // namespace rawdev
