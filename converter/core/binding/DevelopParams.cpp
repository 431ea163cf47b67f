/*
 * Builds and copies the data part of a development block and decides which development stages a
 * change forces. Only the first kDevelopDataBytes bytes are cleared, copied or compared, so the
 * stage flags and image references stay with their block. markChangedStages lets the earliest
 * changed stage decide and sets every later flag from there.
 */
#include "DevelopParams.h"

#include <cstring>

#include "Edition.h"

namespace converter {

DevelopParams::DevelopParams()
    : redevelopPlanes(0), reapplySettings(0), redevelopBitmaps(0), rebuildImages(0) {
    // Runs after the member initialisers and stops at offset 232, where redevelopPlanes begins, so
    // the four flags keep their zeros and the two Refs are not overwritten.
    std::memset(static_cast<void*>(this), 0, kDevelopDataBytes);
}

void DevelopParams::copyDataFrom(const DevelopParams& other) {
    if (&other != this) std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), kDevelopDataBytes);
}

void copyEditionSettings(DevelopParams& to, const DevelopParams& from) {
    if (&to == &from) return;
    // An edition's hook, when installed, decides what part is copied; otherwise every data byte
    // is.
    if (const auto copy = edition().copyDevelopSettings) {
        copy(to, from);
    } else {
        to.copyDataFrom(from);
    }
}

namespace {

// The fields whose change means the development record must be rebuilt.
bool settingsDiffer(const DevelopParams& a, const DevelopParams& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    // One memcmp covers customSettings through dynamicRangeIndex, the modes and indices that are
    // laid out between them.
    const std::size_t from = offsetof(DevelopParams, customSettings);
    const std::size_t to = offsetof(DevelopParams, dynamicRangeIndex) + sizeof a.dynamicRangeIndex;
    return std::memcmp(pa + from, pb + from, to - from) != 0 || a.pickX != b.pickX || a.pickY != b.pickY ||
           a.gainRed != b.gainRed || a.gainGreen != b.gainGreen || a.gainBlue != b.gainBlue;
}

}  // namespace

// Each stage returns as soon as its flag is set. For example, with the same zoom and a different
// toneMode, reapplySettings, redevelopBitmaps and rebuildImages become 1, and rotation is not
// looked at.
void markChangedStages(const DevelopParams& previous, DevelopParams& next) {
    if (next.zoom != previous.zoom) next.redevelopPlanes = 1;
    if (next.redevelopPlanes) {
        next.reapplySettings = next.redevelopBitmaps = next.rebuildImages = 1;
        return;
    }
    if (settingsDiffer(previous, next)) next.reapplySettings = 1;
    if (next.reapplySettings) {
        next.redevelopBitmaps = next.rebuildImages = 1;
        return;
    }
    if (next.pickX != previous.pickX || next.pickY != previous.pickY) next.redevelopBitmaps = 1;
    if (next.redevelopBitmaps) {
        next.rebuildImages = 1;
        return;
    }
    if (next.rotation != previous.rotation) next.rebuildImages = 1;
}

}  // namespace converter
