// Row splitting across threads: the splitter itself, the exact divider the
// stages use in place of divisions, and that every stage and the whole
// development give bit for bit the same picture with one thread and with
// several, on random pictures and parameters as well as on the develop
// sample with every stage turned on.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AltDemosaicStage.h"
#include "ChannelLinearizeStage.h"
#include "CheckerboardStage.h"
#include "ChromaStage.h"
#include "CropResizeStage.h"
#include "DemosaicStage.h"
#include "DevelopFixture.h"
#include "DistortionStage.h"
#include "DynamicRangeStage.h"
#include "EveryStageOn.h"
#include "FastDivide.h"
#include "MosaicColourStage.h"
#include "ParamBlock.h"
#include "RowThreads.h"
#include "SharpenStage.h"
#include "YccToRgbStage.h"

using namespace rawdev;

namespace {

// The thread count for the body of a test; the default comes back afterwards.
class Threads {
public:
    // The destructor's count of 0 brings the default back.
    explicit Threads(unsigned n) { setRowThreadCount(n); }
    ~Threads() { setRowThreadCount(0); }
};

// A part body that notes its thread and, until a second thread has taken a
// part, waits for one (at most 10 s): workers that start late still show up.
class ThreadNotes {
public:
    // Takes the part body's row range and ignores it.
    void operator()(std::uint32_t, std::uint32_t) {
        std::unique_lock<std::mutex> lock(m_);
        ids_.insert(GetCurrentThreadId());
        seen_.notify_all();
        // wait_for releases the mutex while waiting, so other parts can add their ids. It returns
        // once two distinct ids are noted or after 10 s, so with waiting on, a split that stays on
        // one thread stalls each part.
        if (waitForOthers_) seen_.wait_for(lock, std::chrono::seconds(10), [&] { return ids_.size() > 1; });
    }
    // Returns a copy taken under the lock, so the caller can read it while parts still run.
    std::set<DWORD> ids() {
        std::lock_guard<std::mutex> lock(m_);
        return ids_;
    }
    // Clears the noted ids and chooses whether later parts wait. A new object does not wait.
    void reset(bool waitForOthers) {
        std::lock_guard<std::mutex> lock(m_);
        ids_.clear();
        waitForOthers_ = waitForOthers;
    }

private:
    std::mutex m_;
    std::condition_variable seen_;
    std::set<DWORD> ids_;
    bool waitForOthers_ = false;
};

// --- the splitter -------------------------------------------------------------------

TEST(RowThreads, EveryRowOnceInContiguousPartsWithTheFirstFailureInRowOrder) {
    // The scope lets splits use worker threads. Each thread count runs every row count, with rows
    // starting at 3 and a grain of 2.
    RowThreadScope scope;
    for (unsigned threads : {1u, 3u, 8u}) {
        Threads t(threads);
        for (std::uint32_t rows : {0u, 1u, 5u, 97u, 1000u}) {
            // Atomic counters, since parts on different threads may count their rows at once. The
            // 3 extra slots cover rows 0..2, which lie before the range.
            std::vector<std::atomic<int>> seen(rows + 3);
            const Result r = parallelRows(3, rows + 3, 2, [&](std::uint32_t first, std::uint32_t end) {
                // Parts start at 3, 5, 7 and so on, never inside a grain.
                EXPECT_EQ(0u, (first - 3) % 2) << "a part starts at a multiple of the grain";
                for (std::uint32_t y = first; y < end; ++y) ++seen[y];
            });
            EXPECT_EQ(kOk, r);
            // Rows 0..2 must stay untouched, and each row from 3 to rows + 2 must be counted
            // exactly once.
            for (std::uint32_t y = 0; y < rows + 3; ++y)
                ASSERT_EQ(y < 3 ? 0 : 1, seen[y].load()) << threads << " " << y;
        }
        // Rows 10 and 50 fail: the answer is row 10's, whichever part ends first.
        const Result r = parallelRows(0, 64, [&](std::uint32_t first, std::uint32_t end) -> Result {
            if (first <= 10 && 10 < end) {
                Sleep(20);
                return kBadArgument;
            }
            if (first <= 50 && 50 < end) return kNoMemory;
            return kOk;
        });
        EXPECT_EQ(kBadArgument, r) << threads;
    }
}

// Four threads are allowed, but this first split is outside any RowThreadScope and must run on the
// caller alone.
TEST(RowThreads, SeveralThreadsInsideAScopeTheCallerAloneOutside) {
    Threads t(4);
    const DWORD caller = GetCurrentThreadId();
    ThreadNotes notes;
    // ThreadNotes holds a mutex and cannot be copied. std::ref hands this one object to every
    // part.
    auto note = std::ref(notes);
    parallelRows(0, 64, note);
    EXPECT_EQ(std::set<DWORD>{caller}, notes.ids()) << "outside a scope";
    {
        RowThreadScope scope;
        RowThreadScope inner;  // an inner scope shares the outer one's threads
        // Parts wait for a second thread so late-starting workers still get a part, and 2 to 4
        // distinct ids are expected.
        notes.reset(true);
        parallelRows(0, 64, note);
        EXPECT_GT(notes.ids().size(), 1u);
        EXPECT_LE(notes.ids().size(), 4u);
        // A split inside a part stays on that part's thread.
        std::atomic<int> nestedElsewhere{0};
        // An outer split of 8 rows where each part splits 16 rows again. Every inner part must run
        // on its outer part's thread.
        parallelRows(0, 8, [&](std::uint32_t, std::uint32_t) {
            const DWORD self = GetCurrentThreadId();
            parallelRows(0, 16, [&](std::uint32_t, std::uint32_t) {
                if (GetCurrentThreadId() != self) ++nestedElsewhere;
            });
        });
        EXPECT_EQ(0, nestedElsewhere.load());
    }
    // With the count at 1 only the caller runs, so waiting is turned off; no second thread will
    // come.
    Threads one(1);
    RowThreadScope scope;
    notes.reset(false);
    parallelRows(0, 64, note);
    EXPECT_EQ(std::set<DWORD>{caller}, notes.ids()) << "one thread";
}

// Workers are started once and kept across scopes (starting threads costs far
// more than a split under Wine) until stopRowThreads joins them; a smaller
// thread setting is kept by a pool started larger.
TEST(RowThreads, WorkersOutliveScopesUntilStopped) {
    // Stopping first makes the counts below independent of earlier tests.
    stopRowThreads();
    EXPECT_EQ(0u, runningRowThreads());
    ThreadNotes notes;
    auto note = std::ref(notes);
    {
        Threads t(4);
        RowThreadScope scope;
        notes.reset(true);
        parallelRows(0, 64, note);
    }
    // A setting of 4 leaves 3 running worker threads, and they stay after the scope ends.
    EXPECT_EQ(3u, runningRowThreads()) << "kept after the scope";
    {
        // The pool keeps its 3 workers, but a split under a setting of 2 uses at most 2 threads.
        Threads t(2);
        RowThreadScope scope;
        notes.reset(false);
        parallelRows(0, 64, note);
        EXPECT_LE(notes.ids().size(), 2u) << "two threads of the four";
    }
    EXPECT_EQ(3u, runningRowThreads());
    // stopRowThreads joins every worker.
    stopRowThreads();
    EXPECT_EQ(0u, runningRowThreads());
    {
        // A setting of 3 starts a new pool of 2 workers, which again outlives the scope until the
        // final stop.
        Threads t(3);
        RowThreadScope scope;
        notes.reset(true);
        parallelRows(0, 64, note);
        EXPECT_GT(notes.ids().size(), 1u) << "started again";
    }
    EXPECT_EQ(2u, runningRowThreads());
    stopRowThreads();
}

// The workers serve one split at a time: a thread that splits while another
// thread's split holds them does its rows alone, and both finish.
TEST(RowThreads, ASecondThreadsSplitRunsAloneWhileTheWorkersAreBusy) {
    // The first thread's split holds the workers, so the main thread's split must do all 64 rows
    // itself.
    Threads t(4);
    std::atomic<bool> firstInside{false}, secondDone{false};
    std::set<DWORD> secondIds;
    std::mutex m;
    std::thread first([&] {
        RowThreadScope scope;
        parallelRows(0, 8, [&](std::uint32_t begin, std::uint32_t) {
            // Only the part starting at row 0 blocks; the others return at once.
            if (begin != 0) return;
            firstInside = true;
            // Holds the workers until the second split is done (at most 10 s).
            for (int i = 0; i < 10000 && !secondDone; ++i) Sleep(1);
        });
    });
    // Waits up to about 10 s for the first split to be inside its blocking part.
    for (int i = 0; i < 10000 && !firstInside; ++i) Sleep(1);
    ASSERT_TRUE(firstInside.load());
    const DWORD self = GetCurrentThreadId();
    {
        // The second split has its own scope, so it would use the workers if they were free.
        RowThreadScope scope;
        std::vector<int> seen(64, 0);
        // The lock guards secondIds and seen against parts running at once.
        parallelRows(0, 64, [&](std::uint32_t begin, std::uint32_t end) {
            std::lock_guard<std::mutex> lock(m);
            secondIds.insert(GetCurrentThreadId());
            for (std::uint32_t y = begin; y < end; ++y) ++seen[y];
        });
        EXPECT_EQ(std::vector<int>(64, 1), seen);
    }
    // Lets the first split's blocking part return so its thread can be joined.
    secondDone = true;
    first.join();
    // Every part of the second split ran on the main thread.
    EXPECT_EQ(std::set<DWORD>{self}, secondIds);
}

// Covers every mix of scope or none and 1 or 4 threads. The side function must run exactly once,
// on the calling thread, while the rows are split as usual.
TEST(RowThreads, SideWorkRunsOnceOnTheCallerBesideTheRows) {
    const DWORD caller = GetCurrentThreadId();
    for (bool scoped : {false, true})
        for (unsigned threads : {1u, 4u}) {
            Threads t(threads);
            // Holds a scope only in the scoped runs; it ends with each loop pass.
            std::unique_ptr<RowThreadScope> scope(scoped ? new RowThreadScope : nullptr);
            std::vector<std::atomic<int>> seen(40);
            // Plain variables, since the side is expected to run on the calling thread alone.
            int sides = 0;
            DWORD sideThread = 0;
            const Result r = parallelRowsBeside(
                0, 40,
                [&] {
                    ++sides;
                    sideThread = GetCurrentThreadId();
                },
                [&](std::uint32_t first, std::uint32_t end) {
                    for (std::uint32_t y = first; y < end; ++y) ++seen[y];
                });
            EXPECT_EQ(kOk, r);
            EXPECT_EQ(1, sides);
            EXPECT_EQ(caller, sideThread);
            for (auto& v : seen) ASSERT_EQ(1, v.load());
            // The side's failure comes first; then the rows' in row order; no rows: the side alone.
            EXPECT_EQ(kNoMemory, parallelRowsBeside(0, 40, [] { return kNoMemory; }, [](std::uint32_t, std::uint32_t) {
                          return kBadArgument;
                      }));
            EXPECT_EQ(kBadArgument, parallelRowsBeside(0, 40, [] { return kOk; }, [](std::uint32_t f, std::uint32_t) {
                          return f == 0 ? kBadArgument : kOk;
                      }));
            EXPECT_EQ(kFailure, parallelRowsBeside(5, 5, [] { return kFailure; }, [](std::uint32_t, std::uint32_t) {}));
        }
}

// --- the divider --------------------------------------------------------------------

TEST(UnsignedDivider, MatchesTheDivisionForEveryNumeratorTried) {
    // A fixed-seed linear congruential generator, so every run tries the same divisors and
    // numerators.
    std::uint32_t seed = 1;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<std::uint32_t> divisors;
    for (std::uint32_t d = 1; d <= 1100; ++d) divisors.push_back(d);
    // Divisors around 2^15, 2^16 and 2^31 and at the top of the 32-bit range.
    for (std::uint32_t d : {32767u, 32768u, 32769u, 65535u, 65536u, 100000u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u,
                            0xFFFFFFFEu, 0xFFFFFFFFu})
        divisors.push_back(d);
    // Random values shifted right by a random 0..31 bits spread the divisors over all magnitudes.
    // A 0 result is skipped below.
    for (int i = 0; i < 200; ++i) divisors.push_back(next() >> (next() % 32));
    for (std::uint32_t d : divisors) {
        if (d == 0) continue;
        const UnsignedDivider div(d);
        // Numerators at 0, around d and 2d, at the signed and unsigned limits, and at the largest
        // multiple of d and one below it. 2 * d wraps for d above 0x7FFFFFFF and is still a valid
        // numerator.
        std::vector<std::uint32_t> numerators = {0,
                                                 1,
                                                 d - 1,
                                                 d,
                                                 d + 1,
                                                 2 * d - 1,
                                                 2 * d,
                                                 0x7FFFFFFF,
                                                 0x80000000,
                                                 0xFFFFFFFE,
                                                 0xFFFFFFFF,
                                                 0xFFFFFFFF / d * d,
                                                 0xFFFFFFFF / d * d - 1};
        for (int i = 0; i < 300; ++i) numerators.push_back(next());
        for (std::uint32_t n : numerators) {
            // div(n) must give the unsigned quotient n / d.
            ASSERT_EQ(n / d, div(n)) << n << " / " << d;
            // truncated takes the numerator as signed. The reference divides in 64 bits because
            // int32 / uint32 in C++ would convert the numerator to unsigned, so -7 with d = 2 must
            // give -3.
            const std::int32_t s = static_cast<std::int32_t>(n);
            ASSERT_EQ(static_cast<std::int32_t>(std::int64_t(s) / std::int64_t(d)), div.truncated(s))
                << s << " / " << d;
        }
        // Four lanes at once, each with a numerator of its own.
        numerators.resize((numerators.size() + 3) / 4 * 4, 7);
        for (std::size_t i = 0; i < numerators.size(); i += 4) {
            std::uint32_t q[4], t[4];
            // Unaligned SSE loads and stores, four numerators per call of the vector overloads.
            const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&numerators[i]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), div(n));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t), div.truncated(n));
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t v = numerators[i + k];
                ASSERT_EQ(v / d, q[k]) << v << " / " << d;
                ASSERT_EQ(std::int64_t(static_cast<std::int32_t>(v)) / std::int64_t(d), static_cast<std::int32_t>(t[k]))
                    << static_cast<std::int32_t>(v) << " / " << d;
            }
        }
    }
}

// --- the stages on random pictures --------------------------------------------------

struct Rng {
    // The seed is multiplied and offset before use; seed 0 still gives a nonzero state, which
    // xorshift needs.
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed * 2654435761u + 88172645463325252ull) {}
    // One 64-bit xorshift step with shifts 13, 7 and 17, returning bits 16..47 of the state.
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 16);
    }
    // below(0) returns 0 instead of taking a remainder by zero. range includes both ends, so
    // range(-3, 3) picks one of 7 values.
    std::uint32_t below(std::uint32_t n) { return n ? next() % n : 0; }
    int range(int lo, int hi) { return lo + int(below(std::uint32_t(hi - lo + 1))); }
};

// Picture content: 0 noise, 1 smooth with noise, 2 blocks with extremes, 3 nearly flat.
std::uint16_t content(Rng& r, int mode, std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Modes 0, 1 and 3 draw from r and mode 2 does not. In mode 1 a residue of 96 gives 20000 +
    // 15000*96/97 = 34845 before the ±800 noise and the clamp to 0..65535.
    switch (mode) {
        case 0:
            return static_cast<std::uint16_t>(r.next());
        case 1: {
            const int base = int(20000 + 15000 * ((x * 7 + y * 3 + seed) % 97) / 97.0);
            return static_cast<std::uint16_t>(std::max(0, std::min(65535, base + r.range(-800, 800))));
        }
        case 2: {
            // Blocks 5 wide and 7 tall cycle through both extremes and three mid values, and the
            // seed moves the cycle for each picture.
            const std::uint16_t v[5] = {0, 65535, 1000, 30000, 60000};
            return v[((x / 5) + (y / 7) * 3 + seed) % 5];
        }
        default:
            return static_cast<std::uint16_t>(32768 + r.range(-3, 3));
    }
}

// One seed per picture places mode 1's ramp and mode 2's blocks differently in each picture. The
// caller owns the returned plane.
ImageBuffer* mosaicOf(Rng& r, std::uint32_t w, std::uint32_t h, int mode) {
    auto* p = new Plane16;
    p->create(w, h, kKindMosaic);
    const std::uint32_t seed = r.next();
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p->row(y)[x] = content(r, mode, x, y, seed);
    return p;
}

// A seed per plane makes the three planes differ.
ImageBuffer* colourOf(Rng& r, std::uint32_t w, std::uint32_t h, int mode, std::int16_t kind) {
    auto* p = new Rgb16;
    p->create(w, h, kind);
    for (unsigned pl = 0; pl < 3; ++pl) {
        const std::uint32_t seed = r.next();
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) p->plane(pl)[y][x] = content(r, mode, x, y, seed);
    }
    return p;
}

// Small values (regime 0), mid values (1) or any 16-bit values (2) in every word.
template <class T>
void randomWords(Rng& r, T& t, int regime) {
    // Fills every whole 16-bit word of the struct. Regime 1's negative draws wrap, so -300 is
    // stored as 65236.
    auto* w = reinterpret_cast<std::uint16_t*>(&t);
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
        w[i] = static_cast<std::uint16_t>(regime == 0 ? r.range(0, 8) : regime == 1 ? r.range(-300, 300) : r.next());
}

// Everything a stage left: its result code and its image, sample by sample.
struct Outcome {
    Result result = 0;
    std::uint32_t width = 0, height = 0;
    std::int16_t kind = 0;
    std::vector<std::uint16_t> samples;
    std::vector<std::int32_t> extra;  // distortion maps

    // Equal only when the result, size, kind, every sample and the extra words all match.
    bool operator==(const Outcome& o) const {
        return result == o.result && width == o.width && height == o.height && kind == o.kind && samples == o.samples &&
               extra == o.extra;
    }
};

// With no image or no rows, only the result is recorded. RGB and YCC images read three planes and
// any other kind one plane through rows(); samples are appended plane by plane, row by row.
Outcome outcomeOf(Result r, ImageBuffer* image) {
    Outcome o;
    o.result = r;
    if (!image || !image->rows()) return o;
    o.width = image->width();
    o.height = image->height();
    o.kind = image->kind();
    const unsigned planes = (o.kind == kKindRgb || o.kind == kKindYcc) ? 3 : 1;
    for (unsigned pl = 0; pl < planes; ++pl)
        for (std::uint32_t y = 0; y < o.height; ++y) {
            const std::uint16_t* row =
                planes == 3 ? static_cast<Rgb16*>(image)->plane(pl)[y] : static_cast<std::uint16_t**>(image->rows())[y];
            o.samples.insert(o.samples.end(), row, row + o.width);
        }
    return o;
}

// Runs a stage on an image and hands back what it left (the images are freed).
template <class S>
Outcome runOn(S& stage, ImageBuffer* image, const void* params) {
    // The image is handed over before setup, and run happens only when setup accepted the
    // parameters.
    stage.setImage(image);
    Result r = stage.setup(params);
    if (r == kOk) r = stage.run();
    ImageBuffer* out = stage.takeImage();
    Outcome o = outcomeOf(r, out);
    // A stage that left another image has freed its input.
    if (out) {
        out->release();
        delete out;
    }
    return o;
}

// Odd, very small, wide and tall pictures; most tests pick a size with c % 8.
const std::uint32_t kSizes[][2] = {{40, 36}, {61, 47}, {128, 96}, {203, 150}, {17, 17}, {12, 9}, {300, 64}, {64, 300}};

// Runs `make(case)` with one thread and with several and compares.
void sameWithOneAndSeveral(const char* what, int cases, const std::function<Outcome(int)>& make) {
    // One scope covers every case so the 5-thread runs can use workers. The inner Threads objects
    // switch the count and restore the default after each run.
    RowThreadScope scope;
    // make must build the same input each time for a given case; every maker seeds its Rng from
    // the case number.
    for (int c = 0; c < cases; ++c) {
        Outcome one, several;
        {
            Threads t(1);
            one = make(c);
        }
        {
            Threads t(5);
            several = make(c);
        }
        // The whole Outcome is compared, so any difference in result, size or a single sample
        // fails the case.
        ASSERT_TRUE(one == several) << what << " case " << c << " (result " << one.result << ")";
    }
}

// Each case fills the entry with random words, with the regime changing every 8 cases. It then
// narrows the mode fields and forces the divisors and blend level odd so none is zero.
TEST(RowThreadsStages, DemosaicsAgree) {
    sameWithOneAndSeveral("demosaic", 24, [](int c) {
        Rng r(1000 + c);
        DemosaicEntry e;
        randomWords(r, e, (c / 8) % 3);
        e.set1.smoothMode = static_cast<std::int16_t>(r.below(3));
        e.set2.smoothMode = static_cast<std::int16_t>(r.below(3));
        e.chromaFilter = static_cast<std::int16_t>(r.below(3));
        e.set1.divisor = static_cast<std::uint16_t>(e.set1.divisor | 1);
        e.set2.divisor = static_cast<std::uint16_t>(e.set2.divisor | 1);
        e.blendLevel = static_cast<std::uint16_t>(e.blendLevel | 1);
        DemosaicParams p{&e, nullptr};
        DemosaicStage s;
        return runOn(s, mosaicOf(r, kSizes[c % 8][0], kSizes[c % 8][1], c % 4), &p);
    });
    // The two filters and the chroma mode run through all 8 combinations of c's low bits, on
    // pictures H / 2 + 4 rows tall.
    sameWithOneAndSeveral("alternative demosaic", 24, [](int c) {
        Rng r(2000 + c);
        AltDemosaicEntry e;
        randomWords(r, e, (c / 8) % 3);
        e.mixType = static_cast<std::uint16_t>(r.below(4));
        e.mixStrength = static_cast<std::uint16_t>(r.below(20));
        e.chromaFilter = static_cast<std::int16_t>(c % 2);
        e.lumaFilter = static_cast<std::int16_t>((c / 2) % 2);
        e.chromaMode = static_cast<std::int16_t>((c / 4) % 2);
        AltDemosaicParams p{&e, nullptr};
        AltDemosaicStage s;
        return runOn(s, mosaicOf(r, kSizes[c % 8][0], kSizes[c % 8][1] / 2 + 4, c % 4), &p);
    });
}

TEST(RowThreadsStages, SharpenAndChromaAgree) {
    sameWithOneAndSeveral("sharpen", 36, [](int c) {
        Rng r(3000 + c);
        SharpenEntry e;
        // The regime changes every 12 cases.
        const int regime = (c / 12) % 3;
        randomWords(r, e, regime);
        e.impulseMode = static_cast<std::uint16_t>(r.below(4));
        e.modeA = static_cast<std::uint16_t>(r.below(4));
        e.modeB = static_cast<std::uint16_t>(r.below(4));
        e.coringMode = static_cast<std::uint16_t>(r.below(2));
        // Regimes 0 and 1 put every field in a bounded range with divisors at least 1. Regime 2
        // keeps the random words and only forces the divisors and weightB odd.
        if (regime < 2) {
            for (auto& v : e.deviation) v = static_cast<std::uint16_t>(r.below(3000));
            for (auto& v : e.impulseLimit) v = static_cast<std::uint16_t>(r.below(3000));
            for (auto& v : e.coringLevel) v = static_cast<std::uint16_t>(r.next());
            for (auto& v : e.enhanceLevel) v = static_cast<std::uint16_t>(r.next());
            for (auto& v : e.levelOffset) v = static_cast<std::int16_t>(r.range(0, 600));
            e.levelGainDivisor = static_cast<std::uint16_t>(r.range(1, 1000));
            e.globalDivisor = static_cast<std::uint16_t>(r.range(1, 1000));
            e.globalMultiplier = static_cast<std::uint16_t>(r.range(0, 300));
            e.globalSecondDivisorWords[0] = static_cast<std::uint16_t>(r.range(1, 50));
            e.globalSecondDivisorWords[1] = 0;
            e.globalGainScale = e.gainScale = e.coringDivisor = static_cast<std::uint16_t>(r.range(1, 4));
            e.weightA = static_cast<std::uint16_t>(r.range(0, 9));
            e.weightB = static_cast<std::uint16_t>(r.range(1, 9));
        } else {
            e.levelGainDivisor |= 1;
            e.globalDivisor |= 1;
            e.globalSecondDivisorWords[0] |= 1;
            e.globalGainScale |= 1;
            e.gainScale |= 1;
            e.coringDivisor |= 1;
            e.weightB |= 1;
        }
        std::uint32_t gains[5];
        // Gains run from 1 to 2000, or up to 60000 in regime 2.
        for (auto& g : gains) g = r.range(1, regime == 2 ? 60000 : 2000);
        SharpenParams p{gains, &e};
        SharpenStage s;
        return runOn(s, colourOf(r, kSizes[c % 8][0], kSizes[c % 8][1], c % 4, kKindYcc), &p);
    });
    sameWithOneAndSeveral("chroma", 24, [](int c) {
        Rng r(4000 + c);
        ChromaEntry e;
        const int regime = (c / 8) % 3;
        randomWords(r, e, regime);
        // Forced odd, so none of the three is zero.
        e.d1 |= 1;
        e.d2 |= 1;
        e.d3 |= 1;
        std::vector<std::int32_t> table(65536);
        // 65536 32-bit entries, full range in regime 2 and below 400 otherwise. The descriptor's
        // size is in bytes, 4 per entry.
        for (auto& v : table) v = static_cast<std::int32_t>(regime == 2 ? r.next() ^ (r.next() << 16) : r.below(400));
        ChromaParams p{&e, {kTableSLong, table.data(), static_cast<std::uint32_t>(table.size() * 4)}};
        ChromaStage s;
        return runOn(s, colourOf(r, kSizes[c % 8][0], kSizes[c % 8][1], c % 4, kKindYcc), &p);
    });
}

TEST(RowThreadsStages, DistortionCropAndResizeAgree) {
    sameWithOneAndSeveral("distortion", 16, [](int c) {
        Rng r(5000 + c);
        const std::uint32_t W = kSizes[c % 8][0], H = kSizes[c % 8][1];
        // Room for 4 * H * W 32-bit map entries.
        std::vector<std::int32_t> maps(std::size_t(4) * H * W);
        DistortionParams d{};
        for (auto& l : d.lens) l = static_cast<std::uint16_t>(r.below(20));
        d.lens[10] = 1;
        d.lens[17] = 16;
        d.lens[15] = d.lens[16] = 4;
        d.width = W;
        d.height = H;
        d.cropWidth = d.outputWidth = W;
        // Crop and output heights are twice the mosaic's row count.
        d.cropHeight = d.outputHeight = 2 * H;
        d.fullSize.width = d.fullSize.cropWidth = W;
        d.fullSize.height = H;
        d.fullSize.cropHeight = 2 * H;
        d.enabled = 1;
        d.maps = maps.data();
        // The map is computed from a mosaic under the current thread count. The picture's pixels
        // are then released, and unique_ptr frees the object.
        std::unique_ptr<ImageBuffer> m(mosaicOf(r, W, H, 0));
        DistortionStage map;
        map.setup(&d);
        map.setImage(m.get());
        const Result mapped = map.computeMap();
        m->release();
        // Odd cases replace the computed maps with random values from -3*65536 to (W+3)*65536
        // before the stage uses them.
        if (c % 2)
            for (auto& v : maps) v = r.range(-3 * 65536, int(W + 3) * 65536);
        // Every third case starts the band at a random row, and the colour picture is shorter by
        // that many rows.
        d.bandRowOffset = c % 3 ? 0 : r.below(H);
        DistortionStage s;
        Outcome o = runOn(s, colourOf(r, W, 2 * H - d.bandRowOffset, c % 4, kKindYcc), &d);
        // The maps and computeMap's result join the outcome, so the map computation is compared
        // between thread counts too.
        o.extra = maps;
        o.extra.push_back(mapped);
        return o;
    });
    sameWithOneAndSeveral("crop and resize", 32, [](int c) {
        Rng r(6000 + c);
        const std::uint32_t W = kSizes[c % 8][0], H = kSizes[c % 8][1];
        DevelopSize s{};
        // A random crop: offsets within the first third, and width and height at least 1 and
        // inside the picture. cropMode is 0 in every fifth case.
        s.cropLeft = r.below(W / 3);
        s.cropTop = r.below(H / 3);
        s.cropWidth = r.below(W - s.cropLeft) + 1;
        s.cropHeight = r.below(H - s.cropTop) + 1;
        s.cropMode = static_cast<std::uint8_t>(c % 5 ? 1 : 0);
        s.outputWidth = static_cast<std::uint32_t>(r.range(1, 2 * W));
        s.outputHeight = static_cast<std::uint32_t>(r.range(1, 2 * H));
        s.phaseDenominator = static_cast<std::uint16_t>(r.range(1, 4));
        s.phaseNumerator = static_cast<std::uint16_t>(r.below(3));
        s.filterDivisor = static_cast<std::uint16_t>(r.range(1, 64));
        // Taps are full-range random when c / 8 is odd and -8..40 otherwise.
        for (auto& k : s.filter) k = static_cast<std::int16_t>((c / 8) % 2 ? r.next() : r.range(-8, 40));
        s.bandRowMode = static_cast<std::uint8_t>(r.below(2));
        ImageBuffer* image = colourOf(r, W, H, c % 4, kKindRgb);
        // Every third case uses the band stage, with a vertical scale of 0.5 to 2.48 in steps of
        // 0.02 and a row offset of 0..2. v lives until runOn returns.
        if (c % 3 == 2) {
            BandCropResizeStage b;
            const double v = 0.5 + r.below(100) / 50.0;
            b.setVerticalScale(&v);
            b.setRowOffset(r.below(3));
            return runOn(b, image, &s);
        }
        CropResizeStage st;
        return runOn(st, image, &s);
    });
}

TEST(RowThreadsStages, MosaicAndLookupStagesAgree) {
    sameWithOneAndSeveral("mosaic colour", 16, [](int c) {
        Rng r(7000 + c);
        DevelopSize record{};
        GreyReference reference{};
        // sens[0] is fixed at 1 and sens[1] is drawn from 1..3.
        std::uint16_t wb[5], fine[5], sens[2] = {1, static_cast<std::uint16_t>(r.range(1, 3))};
        for (auto& v : wb) v = static_cast<std::uint16_t>(r.range(100, 1200));
        for (auto& v : fine) v = static_cast<std::uint16_t>(r.range(1, 600));
        ColourMatrix A{static_cast<std::uint16_t>(r.range(1, 4096)), {}},
            B{static_cast<std::uint16_t>(r.range(1, 4096)), {}};
        for (auto& k : A.coef) k = static_cast<std::int16_t>(c % 2 ? r.next() : r.range(-2000, 6000));
        for (auto& k : B.coef) k = static_cast<std::int16_t>(c % 2 ? r.next() : r.range(-2000, 6000));
        HighlightRecord highlight{static_cast<std::uint8_t>(r.below(2)), 0, 40000, 100, 50};
        std::uint32_t gains[5];
        MosaicColourParams p{&record, &reference, wb, fine, sens, &A, &B, &highlight, nullptr, gains};
        MosaicColourStage s;
        return runOn(s, mosaicOf(r, kSizes[c % 8][0], kSizes[c % 8][1], c % 4), &p);
    });
    sameWithOneAndSeveral("lookup stages", 8, [](int c) {
        Rng r(8000 + c);
        // The 8 cases take each size once, by index c.
        const std::uint32_t W = kSizes[c][0], H = kSizes[c][1];
        std::vector<std::uint16_t> tables(3 * 65536);
        for (auto& v : tables) v = static_cast<std::uint16_t>(r.next());
        ToneTables tone;
        // Each tone table points at its own 65536-entry slice; 131072 is that slice's size in
        // bytes.
        for (int i = 0; i < 3; ++i) tone.table[i] = {r.below(4000), {kTableShort, &tables[65536 * i], 131072}};
        ChannelLinearizeStage linearize;
        Outcome o = runOn(linearize, mosaicOf(r, W, H, c % 4), &tone);
        CheckerboardStage expand;
        const Outcome expanded = runOn(expand, mosaicOf(r, W, H, c % 4), nullptr);
        YccToRgbStage rgb;
        const Outcome converted = runOn(rgb, colourOf(r, W, H, c % 4, kKindYcc), nullptr);
        // The other two stages' samples are appended so one comparison covers all three.
        o.samples.insert(o.samples.end(), expanded.samples.begin(), expanded.samples.end());
        o.samples.insert(o.samples.end(), converted.samples.begin(), converted.samples.end());
        return o;
    });
}

// --- the whole development ----------------------------------------------------------

// The develop sample with every stage at work: impulse removal, coring and
// a level-dependent gain in the sharpening, the dynamic range's highlight
// compression and pre-filter, the alternative demosaic's filters, lens
// distortion, a filter crop and a resize.
void everyStageOn(devtest::Sample& s, bool alt) {
    // After every stage is turned on in the sample's block, the output is made 6 columns and 4
    // rows smaller than the crop, so the resize also does work.
    stagetest::turnEveryStageOn(s.blockBytes(), alt);
    DevelopSize& size = s.record.size;
    size.outputWidth = size.cropWidth - 6;
    size.outputHeight = size.cropHeight - 4;
    size.cropMode = 1;
    size.filterDivisor = 32;
    // Zeroing the taps first leaves only taps 5, 7 and 8 nonzero.
    std::memset(size.filter, 0, sizeof size.filter);
    size.filter[8] = 40;
    size.filter[7] = size.filter[5] = -2;
}

TEST(RowThreadsDevelopment, OneThreadAndSeveralDevelopTheSamePicture) {
    // Both demosaics, with bands 0 and 1. Each thread count builds, prepares and develops its own
    // sample from the same options.
    for (bool alt : {false, true})
        for (std::uint8_t bands : {0, 1}) {
            devsample::SampleOptions o;
            o.width = 128;
            o.height = 96;
            o.distortion = true;
            o.altDemosaic = alt;
            o.patchRows = 3;
            o.cropMargin = 8;
            o.toneCurve = true;
            std::vector<std::uint16_t> first;
            for (unsigned threads : {1u, 4u}) {
                Threads t(threads);
                RowThreadScope scope;
                devtest::Sample s(o);
                ASSERT_TRUE(s.prepare());
                everyStageOn(s, alt);
                devtest::ImagePtr out;
                ASSERT_EQ(0, s.develop(out, bands)) << alt << " " << int(bands);
                const Outcome got = outcomeOf(kOk, out.get());
                ASSERT_EQ(s.record.size.outputWidth, got.width);
                // The one-thread run comes first in the loop, and its samples are the reference
                // for the four-thread run.
                if (threads == 1)
                    first = got.samples;
                else
                    EXPECT_TRUE(first == got.samples) << "alternative " << alt << ", bands " << int(bands);
            }
        }
}

}  // namespace
