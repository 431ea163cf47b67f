// Option lists, step tables and fixed values read from a client's parameter
// block.  None of these needs the library initialised or changes the block.
#pragma once

#include <cstdint>

#include "Result.h"

namespace rawdev {

// A list of the parameter block: where it lies and the size of one entry.
struct OptionList {
    std::uint32_t offset;     // u16 count, u16 current, entries from offset + 4
    std::uint32_t entrySize;  // bytes
    bool filtered;            // only entries whose word 8 is 0 or more count
};

namespace lists {
constexpr OptionList kDevelopSizes{0, 132, false};
constexpr OptionList kOutputSizes{1060, 8, false};
constexpr OptionList kToneCurves{1116, 36, true};
constexpr OptionList kLightSources{1480, 144, false};
constexpr OptionList kColourTemps{2780, 12, false};
constexpr OptionList kSensitization{3936, 32, false};
constexpr OptionList kSharpness{6244, 36, true};
constexpr OptionList kColourSteps{35788, 36, true};
}  // namespace lists

// The number of (enabled) entries.  kFailure for a missing pointer, or a list
// whose entries would run past the end of the parameter block.
Result optionCount(const void* block, const OptionList& list, std::int32_t* count);

// Copies the (enabled) entries, packed, into `array`; the current index into
// `current` when given.  Same failures.
Result optionEntries(const void* block, const OptionList& list, void* array, std::uint16_t* current);

// Bytes per sample of the two displacement maps behind the planes.
constexpr std::uint32_t kDistortionMapBytesPerSample = 16;

// The size of the raw sample buffer: plane sets x width x height x 2 bytes,
// and 16 bytes per sample for the displacement maps.
// kFailure when a factor is negative or the product does not fit 32 bits.
Result rawSampleBufferSize(const void* block, std::int32_t width, std::int32_t height, std::uint32_t* size);

// The four figures of the block, the third increased by the fixed part of
// ImageInfo (the size a client allocates).  Remembers the room for the
// embedded JPEG it announces.
Result blockFigures(const void* block, std::int32_t* four);

}  // namespace rawdev
