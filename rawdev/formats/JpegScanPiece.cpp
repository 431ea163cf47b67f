#include "JpegScanPiece.h"

#include <algorithm>
#include <cstring>

#include "JpegBlockCoder.h"
#include "JpegEncoder.h"
#include "RowMemory.h"

namespace rawdev {

namespace {

// The most one block codes to: 64 positions of at most a 16-bit code and 16
// value bits each (a zero in a run costs less), and an end of block.
constexpr std::size_t kBlockBytes = (64 * 32 + 16) / 8;

// Plain bits, first bit first, 64 at a time: no stuffing and no room checks
// (the caller reserves room for a whole MCU before it).
class PlainBits {
public:
    explicit PlainBits(std::uint8_t* at) : at_(at) {}

    Status put(int length, std::uint32_t code, int extraLength, std::uint32_t extra) {
        // At most 32 bits: code and extra both fit 16.
        const int n = length + extraLength;
        const std::uint32_t v = code << extraLength | extra;
        if (n < free_) {
            acc_ = acc_ << n | v;
            free_ -= n;
            return kStatusOk;
        }
        // The word fills: its last bits are the first of v.  The bits of v
        // left in acc_ above the rest are shifted out before the next store.
        const int rest = n - free_;
        acc_ = acc_ << free_ | static_cast<std::uint64_t>(v) >> rest;
        store(acc_);
        acc_ = v;
        free_ = 64 - rest;
        return kStatusOk;
    }

    // Stores the bits of a partly filled word; answers the bits written.
    std::uint64_t finish(const std::uint8_t* begin) {
        const std::uint64_t whole = static_cast<std::uint64_t>(at_ - begin) * 8;
        const int held = 64 - free_;
        if (held) {
            store(acc_ << free_);
            free_ = 64;
        }
        return whole + static_cast<std::uint64_t>(held);
    }

    std::uint8_t* at() const { return at_; }
    void moveTo(std::uint8_t* at) { at_ = at; }

private:
    void store(std::uint64_t v) {
        v = __builtin_bswap64(v);
        std::memcpy(at_, &v, 8);
        at_ += 8;
    }

    std::uint8_t* at_;
    std::uint64_t acc_ = 0;
    int free_ = 64;
};

}  // namespace

void JpegScanPiece::release() {
    freeRow(bits_);
    bits_ = nullptr;
    capacity_ = 0;
    clear();
}

bool JpegScanPiece::reserve(std::size_t used, std::size_t bytes, std::size_t limit) {
    const std::size_t need = used + bytes;
    if (need <= capacity_) return true;
    // Doubling, from about 32 bytes a block, never past the limit: a picture
    // of busy blocks grows a few times, and no piece holds more memory than
    // its worst case.
    const std::size_t start = limit / kBlockBytes * 32 + 4096;
    std::size_t size = std::max(need, std::min(limit, std::max(2 * capacity_, start)));
    auto* grown = static_cast<std::uint8_t*>(allocateRow(size));
    if (!grown) return false;
    if (used) std::memcpy(grown, bits_, used);
    freeRow(bits_);
    bits_ = grown;
    capacity_ = size;
    return true;
}

Status JpegScanPiece::code(const JpegEncoder& encoder, const std::int16_t* blocks, std::uint32_t mcus,
                           std::uint16_t lumaBlocks) {
    clear();
    if (!blocks || mcus == 0 || lumaBlocks == 0 || lumaBlocks > 4 || encoder.componentCount() < 3)
        return kStatusBadArgument;
    const JpegComponentCoder* coders[3] = {encoder.coder(0), encoder.coder(1), encoder.coder(2)};
    const std::size_t perMcu = (std::size_t(lumaBlocks) + 2) * 64;
    const std::size_t mcuBytes = (std::size_t(lumaBlocks) + 2) * kBlockBytes;
    // The bits of MCUs 1 to mcus - 1, and the last partly filled word.
    if (mcus - 1 > (SIZE_MAX - 16) / mcuBytes) return kStatusNoMemory;
    const std::size_t limit = (mcus - 1) * mcuBytes + 16;

    // The predictors after the first MCU, which the join codes.
    std::int16_t dc[3] = {blocks[(lumaBlocks - 1) * 64], blocks[lumaBlocks * 64], blocks[(lumaBlocks + 1) * 64]};
    PlainBits out(bits_);
    for (std::uint32_t m = 1; m < mcus; ++m) {
        const std::size_t used = static_cast<std::size_t>(out.at() - bits_);
        // Room for the MCU, a word it completes and the last word.
        if (!reserve(used, mcuBytes + 16, limit + 16)) return kStatusNoMemory;
        out.moveTo(bits_ + used);
        const std::int16_t* b = blocks + m * perMcu;
        Status s = kStatusOk;
        for (std::uint16_t i = 0; i < lumaBlocks && s == kStatusOk; ++i, b += 64)
            s = jpegblock::codeBlock(coders[0]->dcTable(), coders[0]->acTable(), b, false, dc[0], out, nullptr);
        for (int c = 1; c <= 2 && s == kStatusOk; ++c, b += 64)
            s = jpegblock::codeBlock(coders[c]->dcTable(), coders[c]->acTable(), b, true, dc[c], out, nullptr);
        if (s != kStatusOk) return s;
    }
    bitCount_ = mcus > 1 ? out.finish(bits_) : 0;
    blocks_ = blocks;
    lumaBlocks_ = lumaBlocks;
    mcus_ = mcus;
    for (int c = 0; c < 3; ++c) lastDc_[c] = dc[c];
    return kStatusOk;
}

}  // namespace rawdev
