// The white-balance fine-tune control's arithmetic: a point inside a circle
// turns into three channel gains, and its one-step undo copy.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "RawDevelopContext.h"

namespace converter {

namespace {

// The axes of the red, green and blue gains at 270, 150 and 30 degrees: a
// point's projection is fx cos a - fy sin a.
constexpr double kHalfRoot3 = 0.86602540378443864676;
constexpr double kAxisCos[3] = {0.0, -kHalfRoot3, kHalfRoot3};
constexpr double kAxisMinusSin[3] = {1.0, -0.5, -0.5};

// Division of integers rounded to the nearest, halves away from zero.
std::int64_t divideRounded(std::int64_t n, std::int64_t d) {
    return n > 0 ? (n + d / 2) / d : (n - d / 2) / d;
}

std::int32_t toInt32(std::int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
}

template <class Entry>
const Entry* entryAt(const std::vector<Entry>& list, std::size_t index) {
    if (list.empty()) return nullptr;
    return &list[index < list.size() ? index : list.size() - 1];
}

}  // namespace

void RawDevelopContext::whiteChannels(double ratios[3]) const {
    ratios[0] = ratios[1] = ratios[2] = 1.0;
    auto take = [ratios](std::uint16_t base, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        if (base == 0) return;  // no ratio to take: the channels stay neutral
        ratios[0] = double(r) / base;
        ratios[1] = double(g) / base;
        ratios[2] = double(b) / base;
    };
    // The choice of the current block decides, whichever block is computed.
    const DevelopParams& c = current_;
    if (c.whiteBalanceMode == 1) {
        if (const LightSource* s = entryAt(lists_.lightSources, c.lightSourceIndex))
            return take(s->base(), s->channel(0), s->channel(1), s->channel(2));
    } else if (c.whiteBalanceMode == 2) {
        if (const ColourTemperature* t = entryAt(lists_.temperatures, c.colourTemperatureIndex))
            return take(t->base(), t->channel(0), t->channel(1), t->channel(2));
    } else if (c.whiteBalanceMode == 3 && c.grayPointSet && lists_.grayBlock.base() != 0) {
        const GrayBlock& g = lists_.grayBlock;
        return take(g.base(), g.channel(0), g.channel(1), g.channel(2));
    }
    // Camera, an empty list or a gray point not yet measured: the library's
    // default light source.
    if (const LightSource* s = lists_.defaultLightSource())
        take(s->base(), s->channel(0), s->channel(1), s->channel(2));
}

std::uint16_t RawDevelopContext::whiteBase(const DevelopParams& block) const {
    const LightSource* fallback = lists_.defaultLightSource();
    switch (block.whiteBalanceMode) {
    case 1: {
        const LightSource* s = entryAt(lists_.lightSources, block.lightSourceIndex);
        return s ? s->base() : 0;
    }
    case 2: {
        const ColourTemperature* t = entryAt(lists_.temperatures, block.colourTemperatureIndex);
        return t ? t->base() : 0;
    }
    case 3:
        // A gray block without a base never divides: the default light source's.
        if (lists_.grayBlock.base() != 0) return lists_.grayBlock.base();
        return fallback ? fallback->base() : 0;
    default:
        return fallback ? fallback->base() : 0;
    }
}

WhiteFactors RawDevelopContext::gainsFromPoint(DevelopParams& block, std::int32_t fx, std::int32_t fy) const {
    const std::uint16_t base = whiteBase(block);
    // Without a base there are no units for the gains: they stay as they are.
    if (base == 0) return {1.0, 1.0, 1.0};
    double ratios[3];
    whiteChannels(ratios);
    std::uint16_t* gains[3] = {&block.gainRed, &block.gainGreen, &block.gainBlue};
    double shown[3];
    for (int i = 0; i < 3; ++i) {
        double p = std::round(fx * kAxisCos[i] + fy * kAxisMinusSin[i]);
        if (p > kWhiteFullScale) p = kWhiteFullScale;  // the rim; no cap on the far side
        const double v = p * (ratios[i] - 1.0) / kWhiteFullScale;
        double factor = v >= 0 ? 1.0 + v : 1.0 / (1.0 - v);
        factor += 0.5 / base;
        double gain = std::trunc(base * factor);
        if (gain > 0xFFFF) gain = 0xFFFF;
        *gains[i] = static_cast<std::uint16_t>(gain);
        shown[i] = std::trunc(double(*gains[i]) / base * 100.0 + 0.5) / 100.0;
    }
    return {shown[0], shown[1], shown[2]};
}

WhiteFactors RawDevelopContext::resetWhiteGains(DevelopParams* block) {
    DevelopParams& b = block ? *block : current_;
    const LightSource* source = lists_.defaultLightSource();
    b.gainRed = b.gainGreen = b.gainBlue = source ? source->base() : 0;
    return {1.0, 1.0, 1.0};
}

WhiteFactors RawDevelopContext::whiteGainsFromPoint(DevelopParams* block) {
    return gainsFromPoint(block ? *block : current_, whitePoint_[0], whitePoint_[1]);
}

WhiteFactors RawDevelopContext::setWhiteGainsAt(DevelopParams* block, std::int32_t x, std::int32_t y) {
    return gainsFromPoint(block ? *block : current_, toFineTune(x), toFineTune(y));
}

std::int32_t RawDevelopContext::toFineTune(std::int32_t v) const {
    return toInt32(divideRounded(std::int64_t(v) * kWhiteFullScale, whitePointScale_));
}

void RawDevelopContext::setWhitePoint(std::int32_t x, std::int32_t y) {
    saveWhiteState();
    whitePoint_[0] = toFineTune(x);
    whitePoint_[1] = toFineTune(y);
}

ControlPoint RawDevelopContext::whitePoint() const {
    return {toInt32(divideRounded(std::int64_t(whitePoint_[0]) * whitePointScale_, kWhiteFullScale)),
            toInt32(divideRounded(std::int64_t(whitePoint_[1]) * whitePointScale_, kWhiteFullScale))};
}

void RawDevelopContext::setWhitePointScale(std::int32_t scale) {
    if (scale > 0) whitePointScale_ = scale;
}

void RawDevelopContext::saveWhiteState(const DevelopParams* block) {
    const DevelopParams& b = block ? *block : current_;
    WhiteUndo& u = whiteUndo_;
    u.mode = b.whiteBalanceMode;
    u.lightSourceIndex = b.lightSourceIndex;
    u.colourTemperatureIndex = b.colourTemperatureIndex;
    std::memcpy(u.grayPoints, b.grayPoints, sizeof u.grayPoints);
    u.point[0] = whitePoint_[0];
    u.point[1] = whitePoint_[1];
    u.scale = whitePointScale_;
    u.gains[0] = b.gainRed;
    u.gains[1] = b.gainGreen;
    u.gains[2] = b.gainBlue;
    whiteUndoKept_ = true;
}

void RawDevelopContext::swapWhiteState(DevelopParams* block) {
    // Nothing kept since the last reset: there is nothing to go back to.
    if (!whiteUndoKept_) return;
    DevelopParams& b = block ? *block : current_;
    WhiteUndo& u = whiteUndo_;
    std::swap(u.mode, b.whiteBalanceMode);
    std::swap(u.lightSourceIndex, b.lightSourceIndex);
    std::swap(u.colourTemperatureIndex, b.colourTemperatureIndex);
    for (unsigned k = 0; k < kMaxGrayRecords; ++k)
        for (unsigned w = 0; w < kGrayRecordWords; ++w) std::swap(u.grayPoints[k][w], b.grayPoints[k][w]);
    std::swap(u.point[0], whitePoint_[0]);
    std::swap(u.point[1], whitePoint_[1]);
    std::swap(u.scale, whitePointScale_);
    std::swap(u.gains[0], b.gainRed);
    std::swap(u.gains[1], b.gainGreen);
    std::swap(u.gains[2], b.gainBlue);
}

}  // namespace converter
