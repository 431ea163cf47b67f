// Splitting a stage's rows across threads.
//
// A stage whose per-row work does not depend on the order in which rows are
// done hands the row range to `parallelRows`, which cuts it into contiguous
// parts, runs the first part on the calling thread and the others on worker
// threads, and returns when every part is done.  The result is the same with
// any number of threads; progress steps stay with the caller, between the
// splits.
//
// Worker threads live as long as the outermost `RowThreadScope` of the calling
// thread (every develop export opens one): they are started on the first
// split and joined when the scope ends, so a library that is unloaded leaves
// no thread behind.  A split made outside every scope runs on the calling
// thread alone.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Result.h"

namespace rawdev {

// The number of threads a split uses: the setting, or the processor count
// when the setting is 0 (the default).  At least 1.
unsigned rowThreadCount();
// 0 chooses the processor count; 1 keeps every split on the calling thread.
void setRowThreadCount(unsigned threads);

class RowThreadPool;

class RowThreadScope {
public:
    RowThreadScope();
    ~RowThreadScope();
    RowThreadScope(const RowThreadScope&) = delete;
    RowThreadScope& operator=(const RowThreadScope&) = delete;

private:
    RowThreadPool* pool_ = nullptr;  // null when an outer scope serves
};

namespace detail {
using RowPartFn = Result (*)(void* body, std::uint32_t first, std::uint32_t end);
Result splitRows(std::uint32_t begin, std::uint32_t end, std::uint32_t grain, RowPartFn fn, void* body);
}  // namespace detail

// Calls body(first, end) on contiguous parts of [begin, end) whose starts lie
// a multiple of `grain` after `begin`.  The body answers a Result or nothing;
// the split answers the result of the first part (in row order) that did not
// answer kOk, else kOk.  A body must not throw.
template <class Body>
Result parallelRows(std::uint32_t begin, std::uint32_t end, std::uint32_t grain, Body&& body) {
    using B = typename std::remove_reference<Body>::type;
    return detail::splitRows(
        begin, end, grain,
        [](void* b, std::uint32_t first, std::uint32_t last) -> Result {
            B& f = *static_cast<B*>(b);
            if constexpr (std::is_void<decltype(f(first, last))>::value) {
                f(first, last);
                return kOk;
            } else {
                return f(first, last);
            }
        },
        const_cast<void*>(static_cast<const void*>(&body)));
}

template <class Body>
Result parallelRows(std::uint32_t begin, std::uint32_t end, Body&& body) {
    return parallelRows(begin, end, 1, static_cast<Body&&>(body));
}

}  // namespace rawdev
