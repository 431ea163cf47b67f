// The output planes of a stage that reads three input planes and writes three
// new ones (the distortion, the filter crop, the resize), made from the
// input's own rows as the stage leaves them behind.
//
// A stage that held a whole input and a whole output at once would touch
// fresh pages for the output on a process's first development, dearest of
// all on some hosts.  So the stage makes its output rows a piece at a time,
// top to bottom: the rows a piece writes are taken from the input rows that
// no output row from the lowest piece still being written on reads (each
// one's entry in the input table becomes null), and only the rest comes from
// new row memory.  The values the stage writes stay what they were; only
// where they live changes.
//
// The row threads take the pieces in order, without waiting for each other
// (waves of pieces would each wait for their slowest thread, and on a busy
// host a thread that wakes late is the rule).
//
// Life cycle: made by one stage run on the thread that runs the stage; fill
// makes the rows as the row threads write them; release hands the three
// output tables out.  Whatever was not handed out is freed with the object
// (taken input rows included: the input is left without them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Result.h"
#include "RowThreads.h"

namespace rawdev {

class RecycledRows {
public:
    // The output: three planes of `height` rows of `width` samples.  Input
    // rows are taken only when `reuse` is set; then every row of the input
    // (three tables of `inputHeight` rows) must hold `width` samples at least.
    RecycledRows(std::uint16_t*** input, std::uint32_t inputHeight, bool reuse, std::uint32_t width,
                 std::uint32_t height);
    ~RecycledRows();
    RecycledRows(const RecycledRows&) = delete;
    RecycledRows& operator=(const RecycledRows&) = delete;

    // Calls body(state, first, end) on the row threads for pieces of
    // kPiece output rows, each one's rows made first (state = setup(), once
    // for each thread that takes part).  unread[i] is the lowest input row
    // that output rows i and below read.  Answers the first piece's result
    // that is not kOk, or kNoMemory when rows cannot be had; no piece is
    // started after one failed.
    template <class Setup, class Body>
    Result fill(const std::uint32_t* unread, Setup&& setup, Body&& body);

    // The three output tables (after take, rows [0, end) are there).
    std::uint16_t** plane(unsigned i) const { return planes_ ? planes_[i] : nullptr; }
    // The output tables as an Rgb16's table of three; the object forgets
    // them.  Null when the tables could not be allocated.
    std::uint16_t*** release();

    static constexpr std::uint32_t kPiece = 16;

private:
    // Makes output rows [first, end) (following the rows made before):
    // input rows below `unread`, which no output row still to be written
    // reads, first, in order; new rows for the rest.  kNoMemory when memory
    // runs out.
    Result take(std::uint32_t first, std::uint32_t end, std::uint32_t unread);

    std::uint16_t*** input_;
    std::uint32_t inputHeight_;
    bool reuse_;
    std::size_t bytes_;
    std::uint32_t height_;
    std::uint16_t*** planes_ = nullptr;
    std::uint32_t made_ = 0;   // output rows made
    std::uint32_t next_ = 0;   // input rows below it are taken
};

template <class Setup, class Body>
Result RecycledRows::fill(const std::uint32_t* unread, Setup&& setup, Body&& body) {
    if (!planes_) return kNoMemory;
    const std::uint32_t pieces = (height_ + kPiece - 1) / kPiece;
    std::mutex mutex;
    std::vector<unsigned char> done(pieces, 0);
    std::uint32_t next = 0, lowest = 0;  // the next piece to take; the lowest not done
    Result failed = kOk;
    const std::uint32_t parts = pieces < rowThreadCount() ? pieces : rowThreadCount();
    parallelRows(0, parts, [&](std::uint32_t, std::uint32_t) {
        auto state = setup();
        for (;;) {
            std::uint32_t k, first, end;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (failed != kOk || next == pieces) return;
                k = next++;
                first = k * kPiece;
                end = height_ - first < kPiece ? height_ : first + kPiece;
                const Result r = take(first, end, unread[lowest * kPiece]);
                if (r != kOk) {
                    failed = r;
                    return;
                }
            }
            const Result r = body(state, first, end);
            std::lock_guard<std::mutex> lock(mutex);
            if (r != kOk && failed == kOk) failed = r;
            done[k] = 1;
            while (lowest < pieces && done[lowest]) ++lowest;
        }
    });
    return failed;
}

}  // namespace rawdev
