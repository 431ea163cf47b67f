// Splitting rows across threads.
//
// Work whose per-row results do not depend on the order in which rows are
// done (a development stage's rows, a JPEG writer's strips) hands the row
// range to `parallelRows`, which cuts it into contiguous parts that the
// calling thread and the worker threads take in turn, and returns when every
// part is done.  The result is the same with
// any number of threads; progress steps stay with the caller, between the
// splits.
//
// Splits are shared out only inside a `RowThreadScope` of the calling thread
// (every develop export opens one); a split made outside every scope runs on
// the calling thread alone.  The worker threads are started on the first
// shared split and then kept for the life of the module, since starting and
// ending threads costs far more than a split on some hosts (tens of
// milliseconds for a handful of threads under Wine): `stopRowThreads` joins
// them (the development library calls it when it is ended).  While workers
// run they hold a reference on the module that contains this code, so a
// library unloaded without being ended stays mapped under its threads
// instead of pulling their code away.  One split at a time uses the workers:
// a thread that splits while another's split runs does its rows alone.
#pragma once

#include <cstdint>
#include <type_traits>


namespace rawdev {

// What a part answers: 0 for success, else a code of the caller's own.
using RowResult = std::int16_t;

// The number of threads a split uses: the setting, or the processor count
// when the setting is 0 (the default).  At least 1.
unsigned rowThreadCount();
// 0 chooses the processor count; 1 keeps every split on the calling thread.
void setRowThreadCount(unsigned threads);

class RowThreadScope {
public:
    RowThreadScope();
    ~RowThreadScope();
    RowThreadScope(const RowThreadScope&) = delete;
    RowThreadScope& operator=(const RowThreadScope&) = delete;
};

// Joins the worker threads and drops their hold on the module; the next
// shared split starts them again.  Waits for a split in progress.  Never call
// it from DllMain: a thread cannot end while the loader lock is held.
void stopRowThreads();
// The worker threads running now (0 before the first shared split and after
// stopRowThreads).
unsigned runningRowThreads();

namespace detail {
using RowPartFn = RowResult (*)(void* body, std::uint32_t first, std::uint32_t end);
using RowSideFn = RowResult (*)(void* side);
RowResult splitRows(std::uint32_t begin, std::uint32_t end, std::uint32_t grain, RowPartFn fn, void* body,
                    RowSideFn sideFn = nullptr, void* side = nullptr);

template <class F>
RowResult answer(F& f) {
    if constexpr (std::is_void<decltype(f())>::value) {
        f();
        return 0;
    } else {
        return f();
    }
}
}  // namespace detail

// Calls body(first, end) on contiguous parts of [begin, end) whose starts lie
// a multiple of `grain` after `begin`.  The body answers a RowResult or
// nothing; the split answers the result of the first part (in row order) that
// did not answer 0, else 0.  A body should not throw: a part that throws
// std::bad_alloc answers -2 and one that throws anything else -1 (the
// development library's codes for no memory and for a failure).
template <class Body>
RowResult parallelRows(std::uint32_t begin, std::uint32_t end, std::uint32_t grain, Body&& body) {
    using B = typename std::remove_reference<Body>::type;
    return detail::splitRows(
        begin, end, grain,
        [](void* b, std::uint32_t first, std::uint32_t last) -> RowResult {
            auto call = [&] { return (*static_cast<B*>(b))(first, last); };
            return detail::answer(call);
        },
        const_cast<void*>(static_cast<const void*>(&body)));
}

template <class Body>
RowResult parallelRows(std::uint32_t begin, std::uint32_t end, Body&& body) {
    return parallelRows(begin, end, 1, static_cast<Body&&>(body));
}

// As parallelRows (grain 1), with side() run once on the calling thread
// while the other threads start on the rows; the caller takes rows when it is
// done.  Work that must stay in order (a writer's entropy coding of what the
// previous split made) runs beside the next split.  Answers side()'s result
// when it is not 0, else the rows'.
template <class Side, class Body>
RowResult parallelRowsBeside(std::uint32_t begin, std::uint32_t end, Side&& side, Body&& body) {
    using B = typename std::remove_reference<Body>::type;
    using S = typename std::remove_reference<Side>::type;
    return detail::splitRows(
        begin, end, 1,
        [](void* b, std::uint32_t first, std::uint32_t last) -> RowResult {
            B& f = *static_cast<B*>(b);
            auto part = [&] { return f(first, last); };
            return detail::answer(part);
        },
        const_cast<void*>(static_cast<const void*>(&body)),
        [](void* s) -> RowResult { return detail::answer(*static_cast<S*>(s)); },
        const_cast<void*>(static_cast<const void*>(&side)));
}

}  // namespace rawdev
