#include "LinearizeStage.h"

#include <cstdint>
#include <memory>
#include <new>

#include "RowMemory.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

// A one-byte table rewrites only the sample's low byte: parameter data with
// one-byte tables is made for samples whose high byte carries through, so the
// element is read unsigned, whatever its type, and the high byte is kept.
inline std::uint16_t byteMapped(std::uint32_t sample, unsigned char element) {
    return static_cast<std::uint16_t>((sample & 0xFF00u) | element);
}

}  // namespace

Result LinearizeStage::setup(const void* parameters) {
    if (!parameters) return kBadArgument;
    table_ = static_cast<const LookupTable*>(parameters);
    return kOk;
}

Result LinearizeStage::run() {
    if (!table_) return kBadArgument;
    const Result r = acquireInput();
    if (r != kOk) return r;

    const std::uint32_t offset = table_->offset;
    const TableDescriptor& t = table_->table;
    const unsigned e = tableElementBytes(t.type);
    const std::uint32_t count = e ? t.size / e : 0;
    const auto* bytes = static_cast<const unsigned char*>(t.data);

    // The rows up to [y1, x1): stops at the first sample the table does not
    // cover, which fails the stage.
    auto rowsUpTo = [&](std::uint32_t y0, std::uint32_t y1) -> Result {
        for (std::uint32_t y = y0; y < y1; ++y) {
            std::uint16_t* row = rows_[y];
            for (std::uint32_t x = 0; x < width_; ++x) {
                const std::uint32_t s = row[x];
                if (s < offset) {
                    row[x] = 0;
                    continue;
                }
                const std::uint32_t d = s - offset;
                if (e == 0 || d >= count || e == 4 || !bytes) return kFailure;
                row[x] = e == 1 ? byteMapped(s, bytes[d]) : typedEntry16(t, d);
            }
        }
        return kOk;
    };
    // When some sample value could fail, the rows go in order, so that the
    // rows after the first failure stay as they are.
    const bool usable = e != 0 && e != 4 && bytes;
    const bool canFail = offset <= 65535 && (!usable || std::uint64_t(offset) + count <= 65535);
    if (canFail) return rowsUpTo(0, height_);
    if (std::uint64_t(width_) * height_ < 65536) return parallelRows(0, height_, rowsUpTo);
    // Every sample value has its entry: the table's value of each of them,
    // looked up once.
    RowBuffer<std::uint16_t> lut(65536);
    if (!lut) return kNoMemory;
    for (std::uint32_t s = 0; s < 65536; ++s)
        lut[s] = s < offset ? 0 : e == 1 ? byteMapped(s, bytes[s - offset]) : typedEntry16(t, s - offset);
    const std::uint16_t* values = lut.get();
    return parallelRows(0, height_, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            std::uint16_t* row = rows_[y];
            for (std::uint32_t x = 0; x < width_; ++x) row[x] = values[row[x]];
        }
    });
}

}  // namespace rawdev
