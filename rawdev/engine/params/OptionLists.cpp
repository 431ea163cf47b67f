/*
 * Reads option lists and size figures from the session's parameter block. Each list starts at its
 * remapped region start with a u16 count and a u16 current index at +2; fixed-size entries follow
 * from +4. Filtered lists keep only entries whose signed word at byte 32 is not negative. The
 * count is checked against the session block size before any entry is read.
 */
#include "OptionLists.h"

#include <cstring>
#include <limits>

#include "ImageInfo.h"
#include "LibraryState.h"
#include "ParamBlock.h"

namespace rawdev {

namespace {

const std::uint8_t* bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }

bool enabled(const std::uint8_t* entry) {
    std::int32_t word8;
    // memcpy reads the word without assuming alignment inside the block.
    std::memcpy(&word8, entry + 32, sizeof word8);
    return word8 >= 0;
}

// The stored count, when all its entries lie inside the block.
Result storedCount(const void* block, const OptionList& list, std::uint32_t& count) {
    count = 0;
    const std::uint32_t at = remappedRegionStart(list.offset);
    if (!blockHolds(at, 4)) return kFailure;
    count = blockU16(block, at);
    // Computed in 64 bits so count times entry size cannot wrap; for example, 10 entries of 40
    // bytes end at at + 404.
    const std::uint64_t end = at + 4ull + std::uint64_t(count) * list.entrySize;
    return end <= sessionBlockSize() ? kOk : kFailure;
}

}  // namespace

Result optionCount(const void* block, const OptionList& list, std::int32_t* count) {
    if (!block || !count) return kFailure;
    std::uint32_t n;
    if (storedCount(block, list, n) != kOk) return kFailure;
    if (list.filtered) {
        const std::uint8_t* e = bytes(block) + remappedRegionStart(list.offset) + 4;
        std::uint32_t k = 0;
        // A filtered list's count is the number of enabled entries, which is how many entries
        // optionEntries copies for it.
        for (std::uint32_t i = 0; i < n; ++i, e += list.entrySize) k += enabled(e) ? 1 : 0;
        n = k;
    }
    *count = static_cast<std::int32_t>(n);
    return kOk;
}

Result optionEntries(const void* block, const OptionList& list, void* array, std::uint16_t* current) {
    if (!block || !array) return kFailure;
    std::uint32_t n;
    if (storedCount(block, list, n) != kOk) return kFailure;
    const std::uint8_t* e = bytes(block) + remappedRegionStart(list.offset) + 4;
    std::uint8_t* out = static_cast<std::uint8_t*>(array);
    if (list.filtered) {
        for (std::uint32_t i = 0; i < n; ++i, e += list.entrySize) {
            if (!enabled(e)) continue;
            std::memcpy(out, e, list.entrySize);
            out += list.entrySize;
        }
    } else {
        // Unfiltered lists are copied in one block, so `array` must have room for the full stored
        // count.
        std::memcpy(out, e, std::size_t(n) * list.entrySize);
    }
    // The current index at +2 lies within the 4 bytes that storedCount already checked.
    if (current) *current = blockU16(block, remappedRegionStart(list.offset) + 2);
    return kOk;
}

Result rawSampleBufferSize(const void* block, std::int32_t width, std::int32_t height, std::uint32_t* size) {
    if (!block || !size || !blockHolds(remapped(block::kPlaneSetCount, Region::Figures), 4)) return kFailure;
    const std::int32_t planes = blockI32(block, remapped(block::kPlaneSetCount, Region::Figures));
    if (planes < 0 || width < 0 || height < 0) return kFailure;
    // The planes, and the displacement maps that the raw-sample read writes
    // behind them whenever the image has distortion data (which the block
    // alone cannot tell).
    const std::uint64_t samples = std::uint64_t(width) * std::uint64_t(height);
    // Two bytes per sample for each plane, plus the distortion-map bytes per sample; a total above
    // the u32 range fails instead of being truncated.
    const std::uint64_t n = samples * (std::uint64_t(planes) * 2u + kDistortionMapBytesPerSample);
    if (n > std::numeric_limits<std::uint32_t>::max()) return kFailure;
    *size = static_cast<std::uint32_t>(n);
    return kOk;
}

Result blockFigures(const void* block, std::int32_t* four) {
    if (!block || !four || !blockHolds(remapped(block::kFigures, Region::Figures), 16)) return kFailure;
    std::int32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = blockI32(block, remapped(block::kFigures, Region::Figures) + 4 * i);
    // The room for the embedded JPEG; the client allocates it behind the
    // fixed part of ImageInfo.
    if (v[2] < 0 || v[2] > std::numeric_limits<std::int32_t>::max() - std::int32_t(kImageInfoFixedSize)) return kFailure;
    announceJpegRoom(static_cast<std::uint32_t>(v[2]));
    // The reported figure then covers the fixed part of ImageInfo as well as the JPEG room
    // announced just before.
    v[2] += static_cast<std::int32_t>(kImageInfoFixedSize);
    std::memcpy(four, v, sizeof v);
    return kOk;
}

}  // namespace rawdev
