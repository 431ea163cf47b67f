/*
 * Linearizes the mosaic in place through three tone tables: setup keeps the caller's pointer, and
 * run converts each table to 16-bit entries, maps every sample by its pattern site over parallel
 * row ranges, then frees the converted copies.
 */
#include "ChannelLinearizeStage.h"

#include <cstdlib>

#include "RowThreads.h"

namespace rawdev {

Result ChannelLinearizeStage::setup(const void* parameters) {
    if (!parameters) return kBadArgument;
    tables_ = static_cast<const ToneTables*>(parameters);
    return kOk;
}

Result ChannelLinearizeStage::run() {
    if (!tables_) return kBadArgument;
    Result r = acquireInput();
    if (r != kOk) return r;

    std::uint16_t* entries[3] = {nullptr, nullptr, nullptr};
    // Converts the tables in turn and stops at the first failure, leaving the later entries null.
    for (int i = 0; i < 3 && r == kOk; ++i) r = convertTypedValues(&tables_->table[i].table, 2, &entries[i]);
    if (r == kOk) {
        const std::uint32_t offsets[3] = {tables_->table[0].offset, tables_->table[1].offset,
                                          tables_->table[2].offset};
        // Table index by row parity and column mod 4: A = 0, B = 1, C = 2.
        static const int kSite[2][4] = {{0, 1, 2, 1}, {2, 1, 0, 1}};
        std::uint16_t* const* rows = rows_;
        const std::uint32_t width = width_;
        parallelRows(0, height_, [&](std::uint32_t y0, std::uint32_t y1) {
            for (std::uint32_t y = y0; y < y1; ++y) {
                std::uint16_t* row = rows[y];
                const int* site = kSite[y & 1];
                for (std::uint32_t x = 0; x < width; ++x) {
                    // Example: odd row y = 3 at column x = 6 gives kSite[1][2] = 0, table A.
                    const int t = site[x & 3];
                    const std::uint32_t s = row[x];
                    // Every table holds 65536 entries, so s - offset is always inside.
                    row[x] = s < offsets[t] ? 0 : entries[t][s - offsets[t]];
                }
            }
        });
    }
    // Frees the copies whether or not the mapping ran; std::free ignores the null ones.
    for (auto* e : entries) std::free(e);
    return r;
}

}  // namespace rawdev
