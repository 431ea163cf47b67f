// Fuzz target: a development of the develop sample with a fuzzed parameter
// block.  The input is a variant byte (which sample, which development), then
// patches laid over the sample's block: {u32 offset, u8 length, length bytes}
// each, the offset taken modulo the block's size.  Whatever the block says
// (counts, indexes, table references, divisors), the development answers a
// documented code and reads nothing outside the block and the sample buffer.
#include "DevelopFuzz.h"

using namespace rawdev;

namespace {

struct Patch {
    std::uint32_t offset;
    fuzz::Bytes bytes;
};

fuzz::Bytes encode(std::uint8_t variant, const std::vector<Patch>& patches) {
    fuzz::Bytes out{variant};
    for (const Patch& p : patches) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(p.offset >> (8 * i)));
        out.push_back(std::uint8_t(p.bytes.size()));
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
}

fuzz::Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// A table reference {type, offset, size}.
fuzz::Bytes reference(std::uint32_t type, std::uint32_t offset, std::uint32_t size) {
    fuzz::Bytes b = le32(type);
    for (std::uint32_t v : {offset, size}) {
        const fuzz::Bytes w = le32(v);
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    namespace at = devsample::at;
    const std::uint32_t past = devsample::blockBytes();
    for (std::uint8_t variant = 0; variant < 12; ++variant)
        seeds.add("sample-" + std::to_string(variant), encode(variant, {}));
    const struct {
        const char* name;
        std::vector<Patch> patches;
    } cases[] = {
        {"tone-past-block", {{at::kToneTables, reference(3, past - 1000, 131072)}}},
        {"tone-offset-wraps", {{at::kToneTables + 12, reference(3, 0xFFFFFFF0u, 0x40)}}},
        {"tone-short", {{at::kToneTables + 24, reference(3, at::kIdentityTable, 64)}}},
        {"tone-bad-type", {{at::kToneTables, reference(7, at::kIdentityTable, 131072)}}},
        {"range-main-past-block", {{at::kRangeMain, reference(3, past - 2, 131072)}}},
        {"range-second-past-block", {{at::kRangeSecond, reference(3, past, 131072)}}},
        {"temperature-past-block", {{at::kTemperatureA, reference(3, past - 16, 32776)}}},
        {"list-counts", {{1116, {0xFF, 0xFF}}, {6244, {0xFF, 0xFF}}, {35788, {0xFF, 0xFF}}, {72340, {0xFF, 0xFF}}}},
        {"zero-thresholds", {{at::kSharpenThreshold, le32(0)}, {at::kColourThreshold, le32(0)}}},
    };
    for (const auto& c : cases)
        for (std::uint8_t variant : {0, 2, 5}) seeds.add(std::string(c.name) + "-" + std::to_string(variant), encode(variant, c.patches));
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned variant = data[0] % developfuzz::kVariants;
    const unsigned how = data[0] / developfuzz::kVariants;
    const developfuzz::Prepared& p = developfuzz::prepared(variant);

    // The sample's block, patched, in a heap block of exactly its size.
    static developfuzz::Exact exact;
    if (exact.size != p.block.size()) exact.assign(p.block.data(), p.block.size());
    std::memcpy(exact.data(), p.block.data(), p.block.size());
    std::uint8_t* block = exact.data();
    const std::size_t blockSize = exact.size;
    std::size_t at = 1;
    while (at + 5 <= size) {
        std::uint32_t offset = 0;
        std::memcpy(&offset, data + at, 4);
        std::size_t n = data[at + 4];
        at += 5;
        if (n > size - at) n = size - at;
        offset %= blockSize;
        for (std::size_t i = 0; i < n && offset + i < blockSize; ++i) block[offset + i] = data[at + i];
        at += n;
    }
    developfuzz::develop(block, p.info.data(), p.samples.bytes.get(), p.record, how);
    return 0;
}
