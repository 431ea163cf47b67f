// Rows handed out a few at a time to the row threads.
//
// For work whose rows are independent of each other and of the order they
// are done in: each row thread takes the next piece of rows left until none
// are, so that a thread that runs slow (or starts late) holds up no other,
// as it would with parallelRows' fixed parts.  The result is the same with
// any number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "RowThreads.h"

namespace rawdev {

// Calls body(state, first, end) on pieces of [begin, end) of at most `piece`
// rows, with state = setup() made once for each thread that takes part.  The
// body answers a RowResult or nothing; a thread stops at its first piece not
// answering 0, and the split answers one such result (0 when there is none).
template <class Setup, class Body>
RowResult parallelPieces(std::uint32_t begin, std::uint32_t end, std::uint32_t piece, Setup&& setup, Body&& body) {
    if (end <= begin) return 0;
    if (piece == 0) piece = 1;
    const std::uint32_t pieces = (end - begin - 1) / piece + 1;
    const std::uint32_t parts = std::min<std::uint32_t>(rowThreadCount(), pieces);
    std::atomic<std::uint32_t> next{0};
    return parallelRows(0, parts, [&](std::uint32_t, std::uint32_t) -> RowResult {
        auto state = setup();
        for (;;) {
            const std::uint32_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= pieces) return 0;
            const std::uint32_t first = begin + k * piece;
            const std::uint32_t last = end - first < piece ? end : first + piece;
            auto call = [&] { return body(state, first, last); };
            const RowResult r = detail::answer(call);
            if (r != 0) return r;
        }
    });
}

// The same without a thread's own state: body(first, end).
template <class Body>
RowResult parallelPieces(std::uint32_t begin, std::uint32_t end, std::uint32_t piece, Body&& body) {
    return parallelPieces(
        begin, end, piece, [] { return 0; },
        [&](int, std::uint32_t first, std::uint32_t last) { return body(first, last); });
}

}  // namespace rawdev
