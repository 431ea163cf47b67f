// The bodies of the develop exports, callable in-process (the exports wrap
// them in the export guard).
#pragma once

#include <cstdint>

#include "DevelopRecord.h"
#include "DevelopSize.h"
#include "MosaicColourStage.h"
#include "OutputDescriptor.h"
#include "ProgressMeter.h"
#include "Result.h"

struct QvrHandle;

namespace rawdev {

// Bytes of a raw sample buffer: the planes of `planeSets` plane sets and the
// displacement maps behind them.
Result sampleBufferBytes(const DevelopSize& size, unsigned planeSets, std::uint32_t* bytes);

// Physical memory of the machine, as the banded-development choice sees it.
struct PhysicalMemory {
    std::uint64_t total, available;
};
// The 4.0 builds develop in bands on machines with at most this much memory.
constexpr std::uint64_t kSmallMachineMemory = 209715200;
// Replaces the system's answer (tests); null restores it.
void setPhysicalMemoryProbe(PhysicalMemory (*probe)());
// The band mode KVQvrBarracuda hands the development (1 banded).
std::uint8_t chooseBandMode(const void* block, const DevelopRecord& record);

// KVQvrBarracuda: develops the raw samples and writes the output file.
Result developAndWrite(const void* rawBuffer, const void* block, std::uint8_t* imageInfo,
                       const DevelopRecord* record, const OutputDescriptor* descriptor, ProgressCallback callback);
// KVQvrHammerhead: the plain crop into bitmap 1, the developed picture into bitmap 2.
Result developForDisplay(const void* rawBuffer, const void* block, const std::uint8_t* imageInfo,
                         const DevelopRecord* record, GreyReference* reference, void* bitmap1, void* bitmap2,
                         ProgressCallback callback);
// KVQvrMantaray: the whole conversion of an open raw file.
Result convertWhole(QvrHandle* handle, const void* block, const OutputDescriptor* descriptor,
                    ProgressCallback callback);

}  // namespace rawdev
