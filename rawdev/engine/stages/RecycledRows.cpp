/*
 * Implements the RecycledRows life cycle. The constructor allocates three zeroed tables of
 * `height` row pointers, and take fills output rows [first, end) in order: first by moving input
 * row pointers out of the input tables, then by allocating new rows. The destructor frees every
 * row made unless release has handed the tables out. made_ counts the output rows that exist and
 * next_ counts the input rows already moved.
 */
#include "RecycledRows.h"

#include <cstdlib>

#include "ImageBuffer.h"
#include "RowMemory.h"

namespace rawdev {

RecycledRows::RecycledRows(std::uint16_t*** input, std::uint32_t inputHeight, bool reuse, std::uint32_t width,
                           std::uint32_t height)
    : input_(input),
      inputHeight_(input ? inputHeight : 0),
      reuse_(reuse && input),
      bytes_(std::size_t(width) * sizeof(std::uint16_t)),
      height_(height) {
    // A zero size, or a plane larger than kMaxPlaneBytes, leaves planes_ null, and fill then
    // answers kNoMemory.
    if (width == 0 || height == 0 || std::uint64_t(bytes_) * height > kMaxPlaneBytes) return;
    auto planes = static_cast<std::uint16_t***>(std::calloc(3, sizeof(std::uint16_t**)));
    if (!planes) return;
    for (unsigned i = 0; i < 3; ++i) {
        planes[i] = static_cast<std::uint16_t**>(std::calloc(height, sizeof(std::uint16_t*)));
        if (!planes[i]) {
            for (unsigned j = 0; j < i; ++j) std::free(planes[j]);
            std::free(planes);
            return;
        }
    }
    planes_ = planes;
}

RecycledRows::~RecycledRows() {
    if (!planes_) return;
    for (unsigned i = 0; i < 3; ++i) freeRowTable(planes_[i], made_);
    std::free(planes_);
}

Result RecycledRows::take(std::uint32_t first, std::uint32_t end, std::uint32_t unread) {
    // Pieces must follow one another exactly: a call that does not start at made_ is refused.
    if (!planes_ || first != made_ || end > height_ || end < first) return kFailure;
    if (!reuse_) unread = 0;
    // Clamped so that no entry past the input table is read.
    if (unread > inputHeight_) unread = inputHeight_;
    std::uint32_t r = first;
    for (; r < end && next_ < unread; ++r, ++next_)
        for (unsigned i = 0; i < 3; ++i) {
            // The pointer moves and the input entry is cleared, so each row has exactly one owner.
            planes_[i][r] = input_[i][next_];
            input_[i][next_] = nullptr;
        }
    // Recorded before allocating, so the destructor still frees the moved rows if allocation
    // fails. Example: first 16, end 32, unread 20, next_ 16: rows 16-19 are moved and rows 20-31
    // are allocated.
    made_ = r;
    if (r == end) return kOk;
    for (unsigned i = 0; i < 3; ++i)
        if (!allocateRows(bytes_, end - r, reinterpret_cast<void**>(planes_[i] + r))) {
            // Rows [r, end) of the planes before stay null; the destructor
            // frees the rows made.
            for (unsigned j = 0; j < i; ++j)
                for (std::uint32_t k = r; k < end; ++k) {
                    freeRow(planes_[j][k]);
                    planes_[j][k] = nullptr;
                }
            return kNoMemory;
        }
    made_ = end;
    return kOk;
}

std::uint16_t*** RecycledRows::release() {
    std::uint16_t*** planes = planes_;
    planes_ = nullptr;
    return planes;
}

}  // namespace rawdev
