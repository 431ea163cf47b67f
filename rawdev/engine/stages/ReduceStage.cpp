#include "ReduceStage.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace rawdev {

const std::int32_t kReduceWeights[kReduceKernels][kReduceClasses] = {
    {16384, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1200, 1044, 666, 288, 73, 3, 15, 17, 12, 894, 549, 219, 30, -33, -12, 11, 293, 58, -100, -99, -23, -135, -182,
     -63, -84},
    {968, 850, 579, 300, 105, 14, 7, 4, 12, 749, 506, 247, 67, -21, -25, 9, 320, 114, -50, -91, -25, -64, -147, -58,
     -74},
    {512, 480, 392, 270, 153, 78, 20, -23, 6, 448, 360, 245, 146, 43, -19, -1, 280, 194, 70, -29, -23, 80, -39, -35,
     -40},
    {340, 319, 265, 195, 136, 119, 90, -9, 0, 299, 249, 190, 153, 98, 23, -2, 215, 196, 138, 35, -4, 156, 46, -6, -6},
};

namespace {

struct KernelPoint {
    int dy, dx;
};

// Class of lattice point (u, v): (i, j) = (max, min) of |u|, |v|, numbered
// j = 0 with i = 0..8, j = 1 with i = 1..7, j = 2 with i = 2..6, j = 3 with
// i = 3..5, then (4, 4).
int latticeClass(int u, int v) {
    static const int kBase[5] = {0, 9, 16, 21, 24};
    const int a = std::abs(u), b = std::abs(v);
    const int i = a > b ? a : b, j = a > b ? b : a;
    return kBase[j] + (i - j);
}

// The 145 points of a pass, grouped by class.
struct PassPoints {
    std::vector<KernelPoint> byClass[kReduceClasses];
};

PassPoints makePass(bool diagonal) {
    PassPoints pass;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -16; dx <= 16; dx += 2) {
            int u, v;
            if (diagonal) {
                if ((((dx - 2 * dy) % 4) + 4) % 4 != 0) continue;
                u = (dy + dx / 2) / 2;
                v = (dy - dx / 2) / 2;
            } else {
                u = dy;
                v = dx / 2;
            }
            if (std::abs(u) + std::abs(v) > 8) continue;
            pass.byClass[latticeClass(u, v)].push_back({dy, dx});
        }
    return pass;
}

const PassPoints& diagonalPass() {
    static const PassPoints pass = makePass(true);
    return pass;
}

const PassPoints& rectangularPass() {
    static const PassPoints pass = makePass(false);
    return pass;
}

// The first of c, 2c, 4c, 6c, ... that is at least `limit`.
std::int64_t startPosition(std::int64_t c, std::int64_t limit) {
    if (c >= limit) return c;
    std::int64_t v = 2 * c;
    while (v < limit) v += 2 * c;
    return v;
}

std::uint16_t kernelAt(std::uint16_t** in, std::int64_t s, std::int64_t v, const PassPoints& pass,
                       const std::int32_t* weights) {
    std::int64_t total = 0;
    for (unsigned k = 0; k < kReduceClasses; ++k) {
        if (weights[k] == 0) continue;
        std::int64_t sum = 0;
        for (const KernelPoint& p : pass.byClass[k]) sum += in[s + p.dy][v + p.dx];
        total += sum * weights[k];
    }
    const std::int64_t r = total / 16384;  // truncates toward zero
    return r >= 65535 ? 65535 : r < 0 ? 0 : static_cast<std::uint16_t>(r);
}

}  // namespace

Result ReduceStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    params_ = *static_cast<const ReduceParams*>(parameters);
    return kOk;
}

Result ReduceStage::run() {
    if (!image_ || acquireInput() != kOk || params_.step == 0) return kFailure;
    const std::uint32_t c = params_.step;
    const std::uint32_t outW = params_.outputWidth, outH = params_.outputHeight;
    if (outW != width_ / c || outH != height_ / c) return kBadArgument;
    if (params_.kernel >= kReduceKernels) return kBadArgument;

    auto* out = new (std::nothrow) Plane16;
    if (!out) return kNoMemory;
    const Result r = out->create(outW, outH, kKindMosaic);
    if (r != kOk) {
        delete out;
        return r;
    }
    if (!out->rows()) {
        delete out;
        return kFailure;
    }

    // Point samples, so that the borders the kernels do not reach have values.
    // An incomplete last step (size not a multiple of c) is not sampled.
    for (std::uint32_t oy = 0; oy < outH; ++oy) {
        const std::uint16_t* src = rows_[static_cast<std::size_t>(oy) * c];
        std::uint16_t* dst = out->row(oy);
        for (std::uint32_t ox = 0; ox < outW; ++ox) dst[ox] = src[static_cast<std::size_t>(ox) * c];
    }

    const std::int64_t C = c, H = height_, W = width_;
    const std::int64_t a0 = startPosition(C, 16), b0 = startPosition(C, 8);
    const std::int32_t* weights = kReduceWeights[params_.kernel];
    std::uint16_t** dst = out->rowTable();
    // First pass (diagonal lattice): every other output column.
    for (std::int64_t s = b0; s < H - 8; s += C)
        for (std::int64_t v = a0; v < W - 16; v += 2 * C)
            if (s / C < outH && v / C < outW) dst[s / C][v / C] = kernelAt(rows_, s, v, diagonalPass(), weights);
    // Second pass (rectangular lattice): the columns between, half a step lower.
    for (std::int64_t s = b0 + C / 2; s < H - C / 2 - 8; s += C)
        for (std::int64_t v = a0 + C; v < W - C - 16; v += 2 * C)
            if (s / C < outH && v / C < outW) dst[s / C][v / C] = kernelAt(rows_, s, v, rectangularPass(), weights);

    releaseImage();
    setImage(out);
    acquireInput();
    return kOk;
}

}  // namespace rawdev
