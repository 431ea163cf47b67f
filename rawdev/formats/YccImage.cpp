/*
 * Holds a YCbCr picture whose chroma is subsampled by 1 or 2 in each direction. All three planes
 * live in one row-memory block: luma first, then Cb, then Cr, each stored row by row. allocate
 * sizes that block from the factors, and copyStrip fills the whole image from a band of a
 * like-sampled source, padding the rest. resampleChroma returns a new image that switches between
 * centred 2 x 2 and co-sited 2 x 1 chroma. release frees the block through the luma pointer alone.
 */
#include "YccImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "RowMemory.h"

namespace rawdev {

// Default YCbCr coefficients 0.299, 0.587 and 0.114, copied in by the constructor.
const Rational kDefaultYccCoefficients[3] = {{299, 1000}, {587, 1000}, {114, 1000}};

YccImage::YccImage(std::uint16_t h, std::uint16_t v)
    : hFactor(h ? h : 1), vFactor(v ? v : 1) {
    for (int i = 0; i < 3; ++i) coefficients[i] = kDefaultYccCoefficients[i];
}

Status YccImage::allocate(std::int32_t w, std::int32_t h) {
    if ((hFactor != 1 && hFactor != 2) || (vFactor != 1 && vFactor != 2)) return kStatusUnsupported;
    if (w <= 0 || h <= 0 || w % hFactor != 0 || h % vFactor != 0) return kStatusBadArgument;
    // Any earlier block is freed first and the sizes zeroed, so a failure below leaves an empty
    // image.
    release();
    width = height = chromaWidth = 0;
    std::int32_t cw = w / hFactor;
    std::int32_t ch = h / vFactor;
    std::uint64_t lumaBytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    std::uint64_t chromaBytes = static_cast<std::uint64_t>(cw) * static_cast<std::uint64_t>(ch);
    // Example: 6 x 4 at 2 x 2 gives 3 x 2 chroma, 24 luma bytes and 6 per chroma plane, 36 in all,
    // with cb at byte 24 and cr at byte 30.
    std::uint64_t total = lumaBytes + 2 * chromaBytes;
    if (total > INT32_MAX) return kStatusNoMemory;
    // Row memory: the strips of every picture written take the same pages.
    auto* block = static_cast<std::uint8_t*>(allocateRow(static_cast<size_t>(total)));
    if (!block) return kStatusNoMemory;
    width = w;
    height = h;
    chromaWidth = cw;
    luma = block;
    cb = block + lumaBytes;
    cr = cb + chromaBytes;
    return kStatusOk;
}

void YccImage::release() {
    // Only luma is freed because cb and cr point into the same block.
    freeRow(luma);
    luma = cb = cr = nullptr;
}

Status YccImage::setCoefficients(const Rational c[3]) {
    if (!c) return kStatusBadArgument;
    for (int i = 0; i < 3; ++i) {
        // On a zero denominator, the coefficients before it have already been replaced.
        if (c[i].denominator == 0) return kStatusZeroDenominator;
        coefficients[i] = c[i];
    }
    return kStatusOk;
}

Status YccImage::copyStrip(const YccImage* src, std::int32_t firstRow) {
    // A source wider than this image is left alone, and the call still answers kStatusOk.
    if (!src || src->width > width) return kStatusOk;
    if (!luma || !src->luma || firstRow < 0) return kStatusBadArgument;
    // The chroma walk below follows this image's cells; a source of another
    // sampling would be read past its rows.
    if (src->hFactor != hFactor || src->vFactor != vFactor) return kStatusUnsupported;

    const std::int32_t h = hFactor;
    const std::int32_t v = vFactor;
    const std::int32_t sw = src->width;
    // rows is how many source rows from firstRow fit, and 0 when firstRow is past the source's
    // end.
    std::int32_t rows = std::max(0, std::min(src->height - firstRow, height));

    const std::uint8_t* sLuma = src->luma + static_cast<size_t>(firstRow) * sw;
    // Source chroma starts at the chroma row that holds firstRow.
    const std::uint8_t* sCb = src->cb + static_cast<size_t>(firstRow / v) * src->chromaWidth;
    const std::uint8_t* sCr = src->cr + static_cast<size_t>(firstRow / v) * src->chromaWidth;
    std::uint8_t* dLuma = luma;
    std::uint8_t* dCb = cb;
    std::uint8_t* dCr = cr;

    for (std::int32_t r = 0; r < height; ++r) {
        // Row count from the bottom of the copied rows, continued below them.
        const bool chromaRow = (rows - 1 - r) % v == 0;
        // With v 2 and rows 4 the chroma rows are r 1 and 3; with rows 5 they are 0, 2 and 4, and
        // padding rows continue at 6, 8 and so on, since negative remainders stay negative in C++.
        const std::int32_t copied = r < rows ? sw : 0;
        if (copied) {
            std::memcpy(dLuma, sLuma, static_cast<size_t>(sw));
            sLuma += sw;
            if (chromaRow) {
                for (std::int32_t c = 0; c < sw; ++c) {
                    // Counted from the row's right end: with sw 6 and h 2, columns 0, 2 and 4 each
                    // take one Cb and one Cr sample.
                    if ((sw - c) % h != 0) continue;
                    *dCb++ = *sCb++;
                    *dCr++ = *sCr++;
                }
            }
        }
        std::memset(dLuma + copied, kPadLuma, static_cast<size_t>(width - copied));
        if (chromaRow) {
            // Padding chroma continues the same count from the right: width 8 after 6 copied adds
            // one sample at column 6, giving 8 / 2 = 4 in the row.
            for (std::int32_t c = copied; c < width; ++c) {
                if ((width - c) % h != 0) continue;
                *dCb++ = kPadChroma;
                *dCr++ = kPadChroma;
            }
        }
        dLuma += width;
    }
    return kStatusOk;
}

YccImage* YccImage::resampleChroma(std::uint16_t h, std::uint16_t v) const {
    // Only horizontal factor 2 is handled. v 1 asks for co-sited 2 x 1 from a 2 x 2 source, and
    // any other v asks for centred 2 x 2 from a 2 x 1 source; other sources give nullptr.
    if (h != 2 || !luma) return nullptr;
    if (v == 1 ? (hFactor != 2 || vFactor != 2) : (hFactor != 2 || vFactor != 1)) return nullptr;
    auto* out = new (std::nothrow) YccImage(2, v == 1 ? 1 : 2);
    if (!out) return nullptr;
    out->siting = v == 1 ? kCosited : kCentred;
    out->setCoefficients(coefficients);
    // Sizes round up to even, e.g. 7 becomes 8, so the 2 x 2 output can be allocated; the caller
    // owns the returned image.
    if (out->allocate((width + 1) & ~1, (height + 1) & ~1) != kStatusOk) {
        delete out;
        return nullptr;
    }
    std::memcpy(out->luma, luma, static_cast<size_t>(width) * height);
    // The source width is even (factor 2), so the rows line up; an odd height
    // leaves one more row, which repeats the last one.
    if (out->height > height)
        std::memcpy(out->luma + static_cast<size_t>(height) * width, luma + static_cast<size_t>(height - 1) * width,
                    static_cast<size_t>(width));

    const std::int32_t cw = chromaWidth;
    if (v == 1) {
        // Co-sited 2 x 1 from centred 2 x 2: each chroma row serves two rows,
        // each sample moved a quarter step to the left.
        for (std::int32_t i = 0; i < chromaHeight(); ++i) {
            for (const std::uint8_t* plane : {cb, cr}) {
                const std::uint8_t* s = plane + static_cast<size_t>(i) * cw;
                std::uint8_t* d = (plane == cb ? out->cb : out->cr) + static_cast<size_t>(2 * i) * cw;
                d[0] = s[0];
                // Each output sample weights its left neighbour by 1 and itself by 3: 100 and 200
                // give (100 + 600) >> 2 = 175. Column 0 has no left neighbour and is copied.
                for (std::int32_t j = 1; j < cw; ++j) d[j] = static_cast<std::uint8_t>((s[j - 1] + 3 * s[j]) >> 2);
                if (2 * i + 1 < out->chromaHeight()) std::memcpy(d + cw, d, static_cast<size_t>(cw));
            }
        }
    } else {
        // Centred 2 x 2 from co-sited 2 x 1: each pair of chroma rows averaged.
        for (const std::uint8_t* plane : {cb, cr}) {
            std::uint8_t* dst = plane == cb ? out->cb : out->cr;
            std::int32_t i = 0;
            for (; i < height / 2; ++i) {
                const std::uint8_t* a = plane + static_cast<size_t>(2 * i) * cw;
                const std::uint8_t* b = a + cw;
                std::uint8_t* d = dst + static_cast<size_t>(i) * cw;
                // Truncating average: 10 and 21 give 15.
                for (std::int32_t j = 0; j < cw; ++j) d[j] = static_cast<std::uint8_t>((a[j] + b[j]) >> 1);
            }
            // A 2 x 1 source has one chroma row per picture row, so an odd height of 5 averages
            // rows 0-1 and 2-3 and copies row 4 into the third output row.
            if (height & 1)
                std::memcpy(dst + static_cast<size_t>(i) * cw, plane + static_cast<size_t>(height - 1) * cw,
                            static_cast<size_t>(cw));
        }
    }
    return out;
}

}  // namespace rawdev
