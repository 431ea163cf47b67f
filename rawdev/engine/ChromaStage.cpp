/*
 * Mixes the chroma of a YCC image in place. Each pixel's Cr and Cb, taken as offsets from 32768,
 * go through a 2 x 2 matrix from the chroma entry, and the result is scaled by a gain looked up
 * with the pixel's luma. setup keeps only the parameter pointer, so the parameters must stay alive
 * until run has finished. run first expands the table into a 65536-entry gain array indexed by the
 * 16-bit Y, then makes a single pass over the image.
 */
#include "ChromaStage.h"

#include <cstring>
#include <new>

namespace rawdev {

namespace {

// One gain for each possible 16-bit luma value, so gain[Y] can index any sample; run refuses a
// table holding fewer values than this.
constexpr std::uint32_t kGainEntries = 65536;

// nearest(x / d): the quotient rounded half away from zero.
std::int64_t nearest(std::int64_t x, std::int64_t d) { return x > 0 ? (x + d / 2) / d : (x - d / 2) / d; }

std::uint16_t clip16(std::int64_t v) {
    return static_cast<std::uint16_t>(v <= 0 ? 0 : v >= 65535 ? 65535 : v);
}

// Element i of a table as a signed 32-bit value: BYTE and SHORT zero-extended,
// SBYTE and SSHORT sign-extended.
std::int32_t gainAt(const TableDescriptor& t, std::uint32_t i) {
    const auto* bytes = static_cast<const unsigned char*>(t.data);
    switch (t.type) {
    case kTableByte: return bytes[i];
    case kTableSByte: return static_cast<std::int8_t>(bytes[i]);
    case kTableShort:
    case kTableSShort: {
        std::uint16_t v;
        std::memcpy(&v, bytes + static_cast<size_t>(i) * 2, 2);
        return t.type == kTableShort ? std::int32_t(v) : std::int32_t(static_cast<std::int16_t>(v));
    }
    default: {  // LONG, SLONG
        std::int32_t v;
        std::memcpy(&v, bytes + static_cast<size_t>(i) * 4, 4);
        return v;
    }
    }
}

}  // namespace

Result ChromaStage::setup(const void* parameters) {
    params_ = static_cast<const ChromaParams*>(parameters);
    return kOk;
}

Result ChromaStage::run() {
    // Both the parameters and their entry must be present before any input is taken.
    if (!params_ || !params_->entry) return kFailure;
    const Result in = acquireInput();
    if (in != kOk) return in;
    if (image_->kind() != kKindYcc) return kFailure;
    const ChromaEntry& e = *params_->entry;
    if (e.d1 == 0 || e.d2 == 0 || e.d3 == 0) return kFailure;
    const TableDescriptor& table = params_->table;
    // The table must have a known element type, at least 65536 values and data; BYTE to LONG types
    // are widened by gainAt.
    if (tableElementBytes(table.type) == 0 || tagValueCount(&table) < kGainEntries || !table.data) return kFailure;

    std::int32_t* gain = new (std::nothrow) std::int32_t[kGainEntries];
    if (!gain) return kNoMemory;
    for (std::uint32_t i = 0; i < kGainEntries; ++i) gain[i] = gainAt(table, i);

    const std::int64_t d1 = e.d1, d2 = e.d2, d3 = e.d3;
    std::uint16_t** Y = planes_[0];
    std::uint16_t** Cr = planes_[1];
    std::uint16_t** Cb = planes_[2];
    for (std::uint32_t r = 0; r < height_; ++r) {
        for (std::uint32_t c = 0; c < width_; ++c) {
            const std::int64_t cr = std::int64_t(Cr[r][c]) - 32768, cb = std::int64_t(Cb[r][c]) - 32768;
            const std::int64_t g = gain[Y[r][c]];
            // Each product is rounded by its own divisor before the sum. With cr = -7, m11 = 1 and
            // d1 = 2, nearest gives (-7 - 1) / 2 = -4, so -3.5 rounds away from zero.
            const std::int64_t t1 = nearest(cr * e.m11, d1) + nearest(cb * e.m12, d2);
            const std::int64_t t2 = nearest(cr * e.m21, d1) + nearest(cb * e.m22, d2);
            // The gain scales the mixed chroma. The quotient by d3 is then centred on 32768 again
            // and clipped to 0..65535.
            Cr[r][c] = clip16(nearest(t1 * g, d3) + 32768);
            Cb[r][c] = clip16(nearest(t2 * g, d3) + 32768);
        }
    }
    delete[] gain;
    return kOk;
}

}  // namespace rawdev
