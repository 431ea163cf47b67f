// The option lists of the loaded development library, as the binding keeps
// them: every choice of the settings panels is a position in one of these.
// The entries are stored exactly as the library writes them; the binding
// reads only the fields named below, the panels show the rest.
//
// Life cycle: emptied and read again whenever a library's parameters are
// loaded; the dynamic-range steps and the capability word are read for every
// opened file.  The binding owns the lists; they belong to the thread that
// drives the binding (see RawDevelopContext.h).
#pragma once

#include <cstdint>
#include <vector>

#include "DevelopSize.h"

namespace converter {

// An output size: {width, height}.
struct OutputSize {
    std::int32_t width, height;
};

// A standard tone curve, a sharpness or colour step: 36 bytes.
struct ToneCurveEntry {
    std::uint8_t bytes[36];
};
struct SharpnessStep {
    std::uint8_t bytes[36];
};
struct ColourStep {
    std::uint8_t bytes[36];
};
// A sensitization step: 32 bytes.
struct SensitizationStep {
    std::uint8_t bytes[32];
};

// A white-balance light source: 72 16-bit words; word 66 is the base value
// the gains are expressed in, words 67-69 the red, green and blue values.
struct LightSource {
    std::uint16_t words[72];
    std::uint16_t base() const { return words[66]; }
    std::uint16_t channel(unsigned i) const { return words[67 + i]; }
};

// A colour temperature: Kelvin, base value, red, green, blue, one more word.
struct ColourTemperature {
    std::uint16_t words[6];
    std::uint16_t kelvin() const { return words[0]; }
    std::uint16_t base() const { return words[1]; }
    std::uint16_t channel(unsigned i) const { return words[2 + i]; }
};

// The gray block: three 32-bit words from the library, read as 16-bit
// values: the gray base value, then the red, green and blue values.
struct GrayBlock {
    std::uint16_t words[6];
    std::uint16_t base() const { return words[0]; }
    std::uint16_t channel(unsigned i) const { return words[1 + i]; }
};

static_assert(sizeof(OutputSize) == 8 && sizeof(ToneCurveEntry) == 36 && sizeof(SensitizationStep) == 32 &&
                  sizeof(LightSource) == 144 && sizeof(ColourTemperature) == 12 && sizeof(GrayBlock) == 12,
              "option list entries as the library writes them");

struct OptionLists {
    std::vector<rawdev::DevelopSize> developSizes;  // no default
    std::vector<OutputSize> outputSizes;
    std::uint16_t outputSizeDefault = 0;
    std::vector<ToneCurveEntry> toneCurves;
    std::uint16_t toneCurveDefault = 0;
    std::vector<LightSource> lightSources;
    std::uint16_t lightSourceDefault = 0;
    std::vector<ColourTemperature> temperatures;
    std::uint16_t temperatureDefault = 0;
    std::vector<SensitizationStep> sensitizations;
    std::uint16_t sensitizationDefault = 0;
    std::vector<SharpnessStep> sharpness;
    std::uint16_t sharpnessDefault = 0;
    std::vector<ColourStep> colours;
    std::uint16_t colourDefault = 0;
    // Per file: percent values (the last is 400) and the position of the
    // file's own value.
    std::vector<std::uint16_t> dynamicRangeSteps;
    std::uint16_t dynamicRangeDefault = 0;
    GrayBlock grayBlock{};
    std::int32_t capabilityFlags = 0;  // bit value 2: the file supports dynamic range

    // The default light source, or null while the list has no such entry.
    const LightSource* defaultLightSource() const {
        return lightSourceDefault < lightSources.size() ? &lightSources[lightSourceDefault] : nullptr;
    }
};

}  // namespace converter
