#include "ProgressMeter.h"

#include "LibraryState.h"

namespace rawdev {

ProgressMeter::~ProgressMeter() {
    LibraryState& s = libraryState();
    s.progressCallback = nullptr;
    s.progressTable = nullptr;
    s.progressIndex = 0;
}

void ProgressMeter::setCallback(ProgressCallback callback) {
    callback_ = callback;
    LibraryState& s = libraryState();
    // mappedProgress forwards to the library-wide callback: were it to become
    // that callback (a nested run whose outer run has no client callback), it
    // would call itself.
    if (!s.progressCallback && callback != mappedProgress) s.progressCallback = callback;
}

void ProgressMeter::setStepTable(const std::uint16_t* table) {
    stepTable_ = table;
    LibraryState& s = libraryState();
    if (!s.progressTable) s.progressTable = table;
}

std::int16_t ProgressMeter::step() {
    if (!libraryState().progressCallback) return 0;
    if (!stepTable_ || !callback_) return 0;
    const unsigned count = stepTable_[0] > kStepTableMaxEntries ? kStepTableMaxEntries : stepTable_[0];
    if (stepIndex_ >= count) return 0;
    const std::int16_t answer = callback_(stepTable_[1 + stepIndex_]);
    ++stepCount_;
    stepIndex_ = static_cast<std::uint16_t>(stepCount_ / granularity_ + baseIndex_);
    return answer;
}

std::int16_t ProgressMeter::report(std::int32_t percent) {
    if (!libraryState().progressCallback || !callback_) return 0;
    return callback_(percent);
}

void ProgressMeter::setGranularity(unsigned n) {
    granularity_ = static_cast<std::uint8_t>(n == 0 ? 1 : n);
    stepCount_ = 0;
    baseIndex_ = stepIndex_;
}

void ProgressMeter::publish() {
    LibraryState& s = libraryState();
    s.progressCallback = callback_;
    s.progressTable = stepTable_;
    s.progressIndex = stepIndex_;
}

Result topLevelStep(ProgressMeter* meter) {
    if (!meter) return kOk;
    return meter->step() == kProgressCancel ? Result(kCancelled) : Result(kOk);
}

std::int16_t __cdecl mappedProgress(std::int32_t percent) {
    const LibraryState& s = libraryState();
    if (!s.progressCallback || s.progressCallback == mappedProgress) return 0;
    std::int32_t mapped = percent;
    // Words counted from the count word: the entry the outer run reported last
    // and the one it would report next.  Past the table's end: unchanged.
    const std::uint16_t* table = s.progressTable;
    if (table) {
        const unsigned count = table[0] > kStepTableMaxEntries ? kStepTableMaxEntries : table[0];
        const unsigned index = s.progressIndex;
        if (index + 1u < count) {
            // Entries span the whole u16 range: the product is taken in 64 bits.
            const std::int64_t low = table[index];
            const std::int64_t high = table[index + 1u];
            mapped = static_cast<std::int32_t>(low + (high - low) * percent / 100);
        }
    }
    return s.progressCallback(mapped);
}

}  // namespace rawdev
