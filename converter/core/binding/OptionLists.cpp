// Reading the loaded library's option lists into the binding.
#include <cstring>
#include <new>

#include "Edition.h"
#include "RawDevelopContext.h"

namespace converter {

namespace {

// A list takes a new count: the entries that fit are kept, new ones are
// zero, and a count of 0 releases the array.  An allocation failure throws -1.
template <class Entry>
void resizeList(std::vector<Entry>& list, std::size_t count) {
    // An equal count returns at once and leaves the entries as they are. Otherwise a new array is
    // built and swapped in, so the list changes only when the allocation succeeds.
    if (count == list.size()) return;
    try {
        if (count == 0) {
            // Swapping with an empty vector gives the storage back, which clear() would keep.
            std::vector<Entry>().swap(list);
        } else {
            std::vector<Entry> resized(count);
            // The entries are plain byte or word arrays, so a byte copy of the smaller count keeps
            // the leading entries. For example, growing from 3 to 5 copies 3 entries and leaves 2
            // zeroed, and shrinking from 5 to 3 copies the first 3.
            std::memcpy(resized.data(), list.data(), (count < list.size() ? count : list.size()) * sizeof(Entry));
            list.swap(resized);
        }
    } catch (const std::bad_alloc&) {
        // Allocation failure surfaces as the int -1, the same form as the binding's other thrown
        // failures, which developPreview catches as int codes.
        throw -1;
    }
}

// A count the list can hold: 0-65,535.  Anything else is the export's failure.
bool countFits(std::int32_t count) { return count >= 0 && count <= 0xFFFF; }

}  // namespace

// A return of 0 covers five cases: an edition that serves no preview, no loaded parameter block, a
// missing export, a failing export and an out-of-range count. Only the last two are reported. For
// example, a result of 0 with n = 70000 fails countFits, becomes -1, is reported, and listCount
// returns 0.
std::uint16_t RawDevelopContext::listCount(unsigned index) {
    if (!edition().bindingServesPreview) return 0;
    if (paramBlock_.empty()) return 0;
    auto count = entry<KVQvrCountFn>(index);
    if (!count) return 0;
    std::int32_t n = 0;
    std::int16_t result = count(paramBlock_.data(), &n);
    if (result == 0 && !countFits(n)) result = -1;
    if (result != 0) {
        reportLibraryError(result);
        return 0;
    }
    // countFits has already bounded n to 0-65,535, so this narrowing is exact.
    return static_cast<std::uint16_t>(n);
}

// Each count pairs one count export index with its list; readList below passes the same index as
// its countIndex.
std::uint16_t RawDevelopContext::developSizeCount() { return listCount(kKuroyuri); }
std::uint16_t RawDevelopContext::outputSizeCount() { return listCount(kSarasa); }
std::uint16_t RawDevelopContext::toneCurveCount() { return listCount(kKoban); }
std::uint16_t RawDevelopContext::lightSourceCount() { return listCount(kKani); }
std::uint16_t RawDevelopContext::colourTemperatureCount() { return listCount(kSuji); }
std::uint16_t RawDevelopContext::sensitizationCount() { return listCount(kSabi); }
std::uint16_t RawDevelopContext::sharpnessCount() { return listCount(kGarasu); }
std::uint16_t RawDevelopContext::colourCount() { return listCount(kKasuri); }

// Unlike listCount, this count also takes the opened file's image info, or null while there is
// none, so it varies per file. It returns 32 bits but is still bounded by countFits.
std::int32_t RawDevelopContext::dynamicRangeStepCount() {
    if (!edition().bindingServesPreview) return 0;
    if (paramBlock_.empty()) return 0;
    auto count = entry<KVQvrYamabukiFn>(kYamabuki);
    if (!count) return 0;
    std::int32_t n = 0;
    std::int16_t result = count(paramBlock_.data(), imageInfo_.empty() ? nullptr : imageInfo_.data(), &n);
    if (result == 0 && !countFits(n)) result = -1;
    if (result != 0) {
        reportLibraryError(result);
        return 0;
    }
    return n;
}

// readList returns 0 without touching the list when the edition serves no preview. It returns -1
// when there is no parameter block or the count is 0, and in that case the list keeps its previous
// contents. A list with no entries therefore fails the read.
template <class Entry>
std::int16_t RawDevelopContext::readList(unsigned countIndex, unsigned listIndex, std::vector<Entry>& list,
                                         std::uint16_t* defaultIndex) {
    if (!edition().bindingServesPreview) return 0;
    if (paramBlock_.empty()) return -1;
    const std::uint16_t count = listCount(countIndex);
    if (count == 0) return -1;
    // The read export writes count entries into list.data(), so the list must hold them first.
    // This call can throw -1.
    resizeList(list, count);
    // Development sizes have no default, so their export takes no default pointer. Every other
    // list passes the address of its default index field for the library to fill.
    if (!defaultIndex) {
        auto read = entry<KVQvrKuroyuriHazeFn>(listIndex);
        return read ? read(paramBlock_.data(), list.data()) : -1;
    }
    auto read = entry<KVQvrListHazeFn>(listIndex);
    return read ? read(paramBlock_.data(), list.data(), defaultIndex) : -1;
}

std::int16_t RawDevelopContext::readDevelopSizes() {
    return readList(kKuroyuri, kKuroyuriHaze, lists_.developSizes, nullptr);
}
std::int16_t RawDevelopContext::readOutputSizes() {
    return readList(kSarasa, kSarasaHaze, lists_.outputSizes, &lists_.outputSizeDefault);
}
std::int16_t RawDevelopContext::readToneCurves() {
    return readList(kKoban, kKobanHaze, lists_.toneCurves, &lists_.toneCurveDefault);
}
std::int16_t RawDevelopContext::readLightSources() {
    return readList(kKani, kKaniHaze, lists_.lightSources, &lists_.lightSourceDefault);
}
std::int16_t RawDevelopContext::readColourTemperatures() {
    return readList(kSuji, kSujiHaze, lists_.temperatures, &lists_.temperatureDefault);
}
std::int16_t RawDevelopContext::readSensitizations() {
    return readList(kSabi, kSabiHaze, lists_.sensitizations, &lists_.sensitizationDefault);
}
std::int16_t RawDevelopContext::readSharpness() {
    return readList(kGarasu, kGarasuHaze, lists_.sharpness, &lists_.sharpnessDefault);
}
std::int16_t RawDevelopContext::readColours() {
    return readList(kKasuri, kKasuriHaze, lists_.colours, &lists_.colourDefault);
}

std::int16_t RawDevelopContext::readCapabilityFlags() {
    if (!edition().bindingServesPreview) return 0;
    if (paramBlock_.empty()) return -1;
    auto capabilities = entry<KVQvrKubiakaFn>(kKubiaka);
    return capabilities ? capabilities(paramBlock_.data(), &lists_.capabilityFlags) : -1;
}

// Capability flags are read first, and any non-zero result ends the read before the steps are
// counted.
std::int16_t RawDevelopContext::readDynamicRangeSteps() {
    if (!edition().bindingServesPreview) return 0;
    if (paramBlock_.empty()) return -1;
    if (const std::int16_t r = readCapabilityFlags()) return r;
    const std::int32_t count = dynamicRangeStepCount();
    // A failed or zero count empties the list, so dynamicRangeCount reports 0 for this file.
    resizeList(lists_.dynamicRangeSteps, static_cast<std::size_t>(count));
    // The library writes its steps into the array: never into none.
    if (count == 0) return -1;
    auto read = entry<KVQvrYamabukiHazeFn>(kYamabukiHaze);
    if (!read) return -1;
    std::uint16_t named = 0;
    const std::int16_t result = read(paramBlock_.data(), imageInfo_.empty() ? nullptr : imageInfo_.data(),
                                     lists_.dynamicRangeSteps.data(), &named);
    // The export also returns the file's own value in named, and the loop stores its position as
    // the default. For example, steps {100, 200, 400} with named 200 give default 1. With no match
    // the default stays 0; with duplicates the last matching position wins.
    if (result == 0) {
        current_.dynamicRangeCustom = 0;
        lists_.dynamicRangeDefault = 0;
        for (std::size_t i = 0; i < lists_.dynamicRangeSteps.size(); ++i)
            if (lists_.dynamicRangeSteps[i] == named) lists_.dynamicRangeDefault = static_cast<std::uint16_t>(i);
    }
    return result;
}

// Clearing the lists and the image info first means a failure part-way leaves the later lists
// empty. The reads run in the fixed order below and stop at the first non-zero result.
// Dynamic-range steps and capability flags are not read here but per file, by
// readDynamicRangeSteps.
std::int16_t RawDevelopContext::loadOptionLists() {
    if (!edition().bindingServesPreview) return 0;
    lists_ = OptionLists{};
    std::vector<std::uint8_t>().swap(imageInfo_);
    if (paramBlock_.empty()) return -1;
    std::int16_t (RawDevelopContext::*const reads[])() = {
        &RawDevelopContext::readDevelopSizes,   &RawDevelopContext::readOutputSizes,
        &RawDevelopContext::readToneCurves,     &RawDevelopContext::readLightSources,
        &RawDevelopContext::readColourTemperatures, &RawDevelopContext::readSensitizations,
        &RawDevelopContext::readSharpness,      &RawDevelopContext::readColours,
    };
    for (auto read : reads)
        if (const std::int16_t r = (this->*read)()) return r;
    // The export fills the three 32-bit words that GrayBlock reads back as six 16-bit values.
    auto gray = entry<KVQvrUmitakeFn>(kUmitake);
    return gray ? gray(paramBlock_.data(), lists_.grayBlock.words) : -1;
}

// A position past the list yields {0, 0} rather than failing.
OutputSize RawDevelopContext::outputSizeAt(unsigned i) const {
    return i < lists_.outputSizes.size() ? lists_.outputSizes[i] : OutputSize{0, 0};
}

// The count reads 0 while no parameter block is loaded, even if steps remain in the list.
unsigned RawDevelopContext::dynamicRangeCount() const {
    return paramBlock_.empty() ? 0u : static_cast<unsigned>(lists_.dynamicRangeSteps.size());
}

// A position at or past dynamicRangeCount yields 100 instead of failing.
std::uint16_t RawDevelopContext::dynamicRangeValue(unsigned i) const {
    return i < dynamicRangeCount() ? lists_.dynamicRangeSteps[i] : 100;
}

// The region is sized against previewSize_, the record that developRawPlanes chose. The byte count
// goes to *bytes, and -1 means the block or the export is missing.
std::int16_t RawDevelopContext::outputSizeFor(const DevelopRegion& region, std::uint32_t* bytes) {
    if (!edition().bindingServesPreview) return 0;
    auto size = entry<KVQvrTsubameuoFn>(kTsubameuo);
    if (paramBlock_.empty() || !size) return -1;
    return size(paramBlock_.data(), imageInfo_.empty() ? nullptr : imageInfo_.data(), previewSize_, region.x,
                region.y, region.width, region.height, bytes);
}

}  // namespace converter
