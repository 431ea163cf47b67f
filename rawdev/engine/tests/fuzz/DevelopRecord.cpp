// Fuzz target: a development of the develop sample with a fuzzed development
// record.  The input is a variant byte, then the record's 192 bytes; each of
// its six pointers is null when the input's word there is 0, and otherwise
// points at a value the input gives (the list indexes, the dynamic-range
// step, the custom white balance) or at the custom tone tables.  The raw
// sample buffer is the sample's, so the record's mosaic size (words 0 and 1)
// is kept within it; the output and crop sizes are kept below 512 so that no
// run allocates more than a few megabytes.  Whatever the record asks, the
// development answers a documented code and reads nothing it was not given.
#include <algorithm>

#include "DevelopFuzz.h"

using namespace rawdev;

namespace {

constexpr std::size_t kRecordBytes = 192;

// What the record's pointers point at, taken from the input behind the record.
struct Values {
    std::uint32_t index[4];        // tone, white balance, sharpness, colour
    std::uint16_t whiteBalance[10];
    std::uint16_t rangeStep;
};

// Three custom tone tables (65536 u16 each) beginning with the input's
// tone word: the same memory serves the list index of tone mode 1.
std::uint16_t* toneTables() {
    static std::vector<std::uint16_t> tables = [] {
        std::vector<std::uint16_t> t(3 * 65536);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::uint16_t(i);
        return t;
    }();
    return tables.data();
}

fuzz::Bytes seed(std::uint8_t variant, const DevelopRecord& record, const Values& values) {
    fuzz::Bytes out{variant};
    const auto* r = reinterpret_cast<const std::uint8_t*>(&record);
    out.insert(out.end(), r, r + sizeof(DevelopSize));
    // The settings as a 32-bit client lays them out: pointers as words.
    fuzz::Bytes settings(kRecordBytes - sizeof(DevelopSize), 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&settings[at - 132], &v, 2); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&settings[at - 132], &v, 4); };
    put16(132, std::uint16_t(record.toneMode));
    put32(136, record.tone ? 1 : 0);
    put16(140, std::uint16_t(record.whiteBalanceMode));
    put32(144, record.customWhiteBalance ? 1 : 0);
    put32(148, record.whiteBalanceIndex ? 1 : 0);
    std::memcpy(&settings[152 - 132], record.fineGains, sizeof record.fineGains);
    put32(164, record.sensitizationIndex);
    put16(168, std::uint16_t(record.sharpnessMode));
    put32(172, record.sharpnessIndex ? 1 : 0);
    put16(176, std::uint16_t(record.colourMode));
    put32(180, record.colourIndex ? 1 : 0);
    put32(184, record.rangeFlags);
    put32(188, record.rangeStep ? 1 : 0);
    out.insert(out.end(), settings.begin(), settings.end());
    const auto* v = reinterpret_cast<const std::uint8_t*>(&values);
    out.insert(out.end(), v, v + sizeof values);
    return out;
}

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    const std::uint32_t one = 1;
    for (std::uint8_t variant = 0; variant < 12; ++variant) {
        const developfuzz::Prepared& p = developfuzz::prepared(variant % developfuzz::kVariants);
        Values values{};
        values.whiteBalance[0] = values.whiteBalance[5] = 2048;
        for (int i = 1; i < 5; ++i) values.whiteBalance[i] = values.whiteBalance[5 + i] = 1024;
        values.rangeStep = 4;
        DevelopRecord r = p.record;
        seeds.add("automatic-" + std::to_string(variant), seed(variant, r, values));
        r.toneMode = kToneFromList;
        r.tone = &one;
        r.whiteBalanceMode = kWhiteBalanceCustom;
        r.customWhiteBalance = values.whiteBalance;
        for (auto& g : r.fineGains) g = 1;
        r.sharpnessMode = 1;
        r.sharpnessIndex = &one;
        r.colourMode = 1;
        r.colourIndex = &one;
        r.rangeFlags = 0x11;
        r.rangeStep = &values.rangeStep;
        seeds.add("chosen-" + std::to_string(variant), seed(variant, r, values));
        r.toneMode = kToneCustom3;
        r.whiteBalanceMode = kWhiteBalanceTemperature;
        r.whiteBalanceIndex = &one;
        r.size.cropLeft = 4;
        r.size.cropWidth = r.size.width - 8;
        r.size.outputWidth = r.size.cropWidth / 2;
        r.size.outputHeight = r.size.cropHeight / 2;
        seeds.add("custom-" + std::to_string(variant), seed(variant, r, values));
    }
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + kRecordBytes) return 0;
    const unsigned variant = data[0] % developfuzz::kVariants;
    const unsigned how = data[0] / developfuzz::kVariants;
    const developfuzz::Prepared& p = developfuzz::prepared(variant);
    const std::uint8_t* in = data + 1;

    Values values{};
    std::memcpy(&values, in + kRecordBytes, std::min(sizeof values, size - 1 - kRecordBytes));
    auto u16 = [&](std::size_t at) {
        std::uint16_t v;
        std::memcpy(&v, in + at, 2);
        return v;
    };
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, in + at, 4);
        return v;
    };

    DevelopRecord r{};
    std::memcpy(&r.size, in, sizeof r.size);
    // The sample buffer holds the sample's mosaic: a smaller one reads less of it.
    r.size.width = 1 + r.size.width % p.record.size.width;
    r.size.height = 1 + r.size.height % p.record.size.height;
    for (std::uint32_t* word : {&r.size.cropWidth, &r.size.cropHeight, &r.size.outputWidth, &r.size.outputHeight})
        *word %= 512;
    r.toneMode = static_cast<std::int16_t>(u16(132));
    std::uint16_t* tables = toneTables();
    std::memcpy(tables, &values.index[0], 4);
    r.tone = u32(136) ? tables : nullptr;
    r.whiteBalanceMode = static_cast<std::int16_t>(u16(140));
    r.customWhiteBalance = u32(144) ? values.whiteBalance : nullptr;
    r.whiteBalanceIndex = u32(148) ? &values.index[1] : nullptr;
    std::memcpy(r.fineGains, in + 152, sizeof r.fineGains);
    r.sensitizationIndex = u32(164);
    r.sharpnessMode = static_cast<std::int16_t>(u16(168));
    r.sharpnessIndex = u32(172) ? &values.index[2] : nullptr;
    r.colourMode = static_cast<std::int16_t>(u16(176));
    r.colourIndex = u32(180) ? &values.index[3] : nullptr;
    r.rangeFlags = u32(184);
    r.rangeStep = u32(188) ? &values.rangeStep : nullptr;

    developfuzz::develop(p.exactBlock.bytes.get(), p.info.data(), p.samples.bytes.get(), r, how);
    // The tone tables keep their values: the library only reads the record.
    return 0;
}
