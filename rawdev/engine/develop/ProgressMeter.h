// Progress reporting of the long-running exports.
//
// Progress is not computed: an export walks a step table taken from the
// parameter block and reports its next entry after each major step.  The
// library-wide copy of callback, table and index (see LibraryState) lets a
// nested run map its own percentages into the span of the outer run.
#pragma once

#include <cstdint>

#include "Result.h"

namespace rawdev {

// Client callback: percentage in, 0 to continue, 0xFFFF to cancel; inside the
// stages any other non-zero answer stops the development as well.
using ProgressCallback = std::int16_t(__cdecl*)(std::int32_t percent);

constexpr std::int16_t kProgressCancel = -1;  // 0xFFFF
constexpr unsigned kStepTableBytes = 258;     // u16 count + 128 u16 percentages
constexpr unsigned kStepTableMaxEntries = 128;

class ProgressMeter {
public:
    ProgressMeter() = default;
    virtual ~ProgressMeter();

    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void setCallback(ProgressCallback callback);
    // `table` points at the count word, the entries follow it.
    void setStepTable(const std::uint16_t* table);
    std::int16_t step();
    std::int16_t report(std::int32_t percent);
    void setGranularity(unsigned n);
    void publish();

    std::uint16_t stepIndex() const { return stepIndex_; }

private:
    std::uint16_t stepIndex_ = 0;
    std::uint8_t granularity_ = 1;
    std::uint16_t baseIndex_ = 0;
    std::uint16_t stepCount_ = 0;
    ProgressCallback callback_ = nullptr;
    const std::uint16_t* stepTable_ = nullptr;
};

// A step of an export's or a develop driver's own sequence: only the client's
// cancel (0xFFFF) stops there, as kCancelled; any other answer goes on (the
// converters answer 0xFFF5 to stop, which takes effect at the next step inside
// the stages, ProcessNode::progressStep).  0 without a meter.
Result topLevelStep(ProgressMeter* meter);

// The callback that a nested develop-and-write run is given: maps its own
// percentage p into the span between the published entry of the outer table
// and the one after it, and passes the result to the library-wide callback.
std::int16_t __cdecl mappedProgress(std::int32_t percent);

}  // namespace rawdev
