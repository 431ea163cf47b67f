#include "RowThreads.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace rawdev {

namespace {

constexpr unsigned kMaxThreads = 32;
// Parts per thread: a little slack for threads that start late.
constexpr unsigned kPartsPerThread = 2;
constexpr unsigned kMaxParts = kMaxThreads * kPartsPerThread;

// What a part that throws answers (the development library's codes).
constexpr RowResult kNoMemoryCode = -2;
constexpr RowResult kFailureCode = -1;

std::atomic<unsigned> g_threadSetting{0};

unsigned processorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const unsigned n = info.dwNumberOfProcessors;
    return n == 0 ? 1 : n;
}

}  // namespace

unsigned rowThreadCount() {
    unsigned n = g_threadSetting.load(std::memory_order_relaxed);
    if (n == 0) {
        static const unsigned processors = processorCount();
        n = processors;
    }
    return n > kMaxThreads ? kMaxThreads : n;
}

void setRowThreadCount(unsigned threads) { g_threadSetting.store(threads, std::memory_order_relaxed); }

// Worker threads that wait for the parts of one split at a time.
class RowThreadPool {
public:
    RowThreadPool() = default;
    ~RowThreadPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    RowThreadPool(const RowThreadPool&) = delete;
    RowThreadPool& operator=(const RowThreadPool&) = delete;

    RowResult run(const std::uint32_t* bounds, unsigned parts, unsigned threads, detail::RowPartFn fn, void* body,
                  detail::RowSideFn sideFn, void* side) {
        startWorkers(threads - 1);
        if (threads_.empty()) {
            RowResult first = sideFn ? callSide(sideFn, side) : 0;
            for (unsigned k = 0; k < parts; ++k) {
                const RowResult r = call(fn, body, bounds[k], bounds[k + 1]);
                if (first == 0) first = r;
            }
            return first;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fn_ = fn;
            body_ = body;
            bounds_ = bounds;
            parts_ = parts;
            next_.store(0, std::memory_order_release);  // publishes the job to late claimers
            finished_ = 0;
            ++generation_;
        }
        wake_.notify_all();
        const RowResult sideResult = sideFn ? callSide(sideFn, side) : 0;
        const unsigned mine = work();
        std::unique_lock<std::mutex> lock(mutex_);
        finished_ += mine;
        done_.wait(lock, [&] { return finished_ == parts_; });
        fn_ = nullptr;
        RowResult first = sideResult;
        for (unsigned k = 0; k < parts && first == 0; ++k) first = results_[k];
        return first;
    }

private:
    static RowResult call(detail::RowPartFn fn, void* body, std::uint32_t first, std::uint32_t end) {
        try {
            return fn(body, first, end);
        } catch (const std::bad_alloc&) {
            return kNoMemoryCode;
        } catch (...) {
            return kFailureCode;
        }
    }

    static RowResult callSide(detail::RowSideFn fn, void* side) {
        try {
            return fn(side);
        } catch (const std::bad_alloc&) {
            return kNoMemoryCode;
        } catch (...) {
            return kFailureCode;
        }
    }

    // Claims and runs parts until none is left; answers how many it ran.
    unsigned work() {
        unsigned count = 0;
        for (;;) {
            const unsigned k = next_.fetch_add(1, std::memory_order_acq_rel);
            if (k >= parts_) return count;
            results_[k] = call(fn_, body_, bounds_[k], bounds_[k + 1]);
            ++count;
        }
    }

    void startWorkers(unsigned wanted) {
        while (threads_.size() < wanted) {
            try {
                threads_.emplace_back(&RowThreadPool::workerLoop, this);
            } catch (const std::system_error&) {
                return;  // fewer workers: the parts still all run
            } catch (const std::bad_alloc&) {
                return;
            }
        }
    }

    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    std::uint64_t generation_ = 0;
    // The split in progress.
    detail::RowPartFn fn_ = nullptr;
    void* body_ = nullptr;
    const std::uint32_t* bounds_ = nullptr;
    unsigned parts_ = 0;
    unsigned finished_ = 0;
    std::atomic<unsigned> next_{0};
    RowResult results_[kMaxParts] = {};
};

namespace {

thread_local RowThreadPool* t_pool = nullptr;
thread_local bool t_worker = false;     // a pool's worker thread
thread_local bool t_splitting = false;  // the calling thread, inside a split

}  // namespace

void RowThreadPool::workerLoop() {
    t_worker = true;
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (generation_ != seen && fn_); });
        if (stop_) return;
        seen = generation_;
        lock.unlock();
        const unsigned ran = work();
        lock.lock();
        finished_ += ran;
        if (finished_ == parts_) done_.notify_one();
    }
}

RowThreadScope::RowThreadScope() {
    if (!t_pool && !t_worker) {
        pool_ = new (std::nothrow) RowThreadPool;
        t_pool = pool_;
    }
}

RowThreadScope::~RowThreadScope() {
    if (pool_) {
        t_pool = nullptr;
        delete pool_;
    }
}

namespace detail {

RowResult splitRows(std::uint32_t begin, std::uint32_t end, std::uint32_t grain, RowPartFn fn, void* body,
                    RowSideFn sideFn, void* side) {
    if (end <= begin) return sideFn ? sideFn(side) : 0;
    if (grain == 0) grain = 1;
    // Outside every scope, and within a split (on a worker or on the calling
    // thread), the rows stay on the calling thread.
    const unsigned threads = (t_worker || t_splitting || !t_pool) ? 1 : rowThreadCount();
    const std::uint32_t units = (end - begin - 1) / grain + 1;
    unsigned parts = threads == 1 ? 1 : threads * kPartsPerThread;
    if (parts > units) parts = units;
    if (parts <= 1) {
        const RowResult r = sideFn ? sideFn(side) : 0;
        const RowResult rows = fn(body, begin, end);
        return r != 0 ? r : rows;
    }

    std::uint32_t bounds[kMaxParts + 1];
    for (unsigned k = 0; k <= parts; ++k) {
        const std::uint64_t unit = std::uint64_t(units) * k / parts;
        const std::uint64_t row = begin + unit * grain;
        bounds[k] = row > end ? end : static_cast<std::uint32_t>(row);
    }
    const unsigned used = threads < parts ? threads : parts;
    t_splitting = true;
    const RowResult r = t_pool->run(bounds, parts, used, fn, body, sideFn, side);
    t_splitting = false;
    return r;
}

}  // namespace detail

}  // namespace rawdev
