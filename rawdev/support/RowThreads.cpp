#include "RowThreads.h"

#include <windows.h>

#include <algorithm>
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
    explicit RowThreadPool(HMODULE pin) : pin_(pin) {}
    ~RowThreadPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        started_.notify_all();
        // Worker 0 may still be starting the others: wait until it is done.
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [&] { return !starting_; });
        lock.unlock();
        for (std::thread& t : threads_) t.join();
    }
    RowThreadPool(const RowThreadPool&) = delete;
    RowThreadPool& operator=(const RowThreadPool&) = delete;

    HMODULE pin() const { return pin_; }
    // The workers once those being started are there.
    unsigned workers() {
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [&] { return !starting_; });
        return static_cast<unsigned>(threads_.size());
    }

    RowResult run(const std::uint32_t* bounds, unsigned parts, unsigned threads, detail::RowPartFn fn, void* body,
                  detail::RowSideFn sideFn, void* side) {
        const unsigned helpers = startWorkers(threads - 1);
        if (helpers == 0) {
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
            helpers_ = helpers;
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

    // Asks for `wanted` workers and answers how many may take part in the
    // next split (those not started yet join it when they come).  Starting a
    // thread is slow on some hosts: the caller starts the first worker only,
    // which starts the others while the caller already works on its rows.
    unsigned startWorkers(unsigned wanted) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wanted <= wanted_ || failed_) return std::min(wanted, wanted_);
        wanted_ = wanted;
        if (starting_) return wanted;
        starting_ = true;
        lock.unlock();
        startThreads();
        lock.lock();
        return std::min(wanted, wanted_);
    }

    // Starts threads until there are wanted_; a thread that cannot be started
    // leaves the pool at the threads it has (the parts still all run).
    void startThreads() {
        for (;;) {
            unsigned index;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_ || threads_.size() >= wanted_) {
                    finishStarting();
                    return;
                }
                index = static_cast<unsigned>(threads_.size());
            }
            std::thread t;
            try {
                t = std::thread(&RowThreadPool::workerLoop, this, index);
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (!t.joinable()) {
                failed_ = true;
                wanted_ = static_cast<unsigned>(threads_.size());
                finishStarting();
                return;
            }
            threads_.push_back(std::move(t));
            if (index == 0) {
                // The first worker starts the rest itself, once it is listed.
                started_.notify_all();
                if (threads_.size() < wanted_) return;
            }
        }
    }

    void finishStarting() {  // with mutex_ held
        starting_ = false;
        started_.notify_all();
    }

    void workerLoop(unsigned index);

    const HMODULE pin_;  // the reference on this module the workers hold, or null
    std::mutex mutex_;
    std::condition_variable wake_, done_, started_;
    std::vector<std::thread> threads_;
    unsigned wanted_ = 0;    // workers asked for
    bool starting_ = false;  // a thread is starting workers
    bool failed_ = false;    // a thread could not be started: no more tries
    bool stop_ = false;
    std::uint64_t generation_ = 0;
    // The split in progress: workers with an index below helpers_ take part,
    // so that a smaller thread setting is kept by a pool started larger.
    detail::RowPartFn fn_ = nullptr;
    void* body_ = nullptr;
    const std::uint32_t* bounds_ = nullptr;
    unsigned parts_ = 0;
    unsigned helpers_ = 0;
    unsigned finished_ = 0;
    std::atomic<unsigned> next_{0};
    RowResult results_[kMaxParts] = {};
};

namespace {

thread_local unsigned t_scopes = 0;     // open RowThreadScopes of this thread
thread_local bool t_worker = false;     // a pool's worker thread
thread_local bool t_splitting = false;  // the calling thread, inside a split

// The workers, started by the first shared split.  g_poolLock guards the
// pointer; g_splitLock is held by the one split that uses the workers.
std::mutex g_poolLock;
RowThreadPool* g_pool = nullptr;
std::mutex g_splitLock;

RowThreadPool* sharedPool() {
    std::lock_guard<std::mutex> lock(g_poolLock);
    if (!g_pool) {
        HMODULE pin = nullptr;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                reinterpret_cast<LPCSTR>(&stopRowThreads), &pin))
            pin = nullptr;
        g_pool = new (std::nothrow) RowThreadPool(pin);
        if (!g_pool && pin) FreeLibrary(pin);
    }
    return g_pool;
}

}  // namespace

void RowThreadPool::workerLoop(unsigned index) {
    t_worker = true;
    if (index == 0) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            started_.wait(lock, [&] { return !threads_.empty() || stop_; });
        }
        startThreads();
    }
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (generation_ != seen && fn_); });
        if (stop_) return;
        seen = generation_;
        if (index >= helpers_) continue;
        lock.unlock();
        const unsigned ran = work();
        lock.lock();
        finished_ += ran;
        if (finished_ == parts_) done_.notify_one();
    }
}

RowThreadScope::RowThreadScope() { ++t_scopes; }

RowThreadScope::~RowThreadScope() { --t_scopes; }

void stopRowThreads() {
    RowThreadPool* pool;
    {
        std::lock_guard<std::mutex> split(g_splitLock);
        std::lock_guard<std::mutex> lock(g_poolLock);
        pool = g_pool;
        g_pool = nullptr;
    }
    if (!pool) return;
    const HMODULE pin = pool->pin();
    delete pool;
    if (pin) FreeLibrary(pin);
}

unsigned runningRowThreads() {
    std::lock_guard<std::mutex> lock(g_poolLock);
    return g_pool ? g_pool->workers() : 0;
}

namespace detail {

RowResult splitRows(std::uint32_t begin, std::uint32_t end, std::uint32_t grain, RowPartFn fn, void* body,
                    RowSideFn sideFn, void* side) {
    if (end <= begin) return sideFn ? sideFn(side) : 0;
    if (grain == 0) grain = 1;
    // Outside every scope, and within a split (on a worker or on the calling
    // thread), the rows stay on the calling thread.
    const unsigned threads = (t_worker || t_splitting || t_scopes == 0) ? 1 : rowThreadCount();
    const std::uint32_t units = (end - begin - 1) / grain + 1;
    unsigned parts = threads == 1 ? 1 : threads * kPartsPerThread;
    if (parts > units) parts = units;
    std::unique_lock<std::mutex> split(g_splitLock, std::defer_lock);
    RowThreadPool* pool = nullptr;
    // The workers serve one split at a time; another thread's split meanwhile
    // does its rows alone.
    if (parts > 1 && split.try_lock()) pool = sharedPool();
    if (!pool) {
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
    const RowResult r = pool->run(bounds, parts, used, fn, body, sideFn, side);
    t_splitting = false;
    return r;
}

}  // namespace detail

}  // namespace rawdev
