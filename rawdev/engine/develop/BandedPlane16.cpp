/*
 * Cuts a one-plane 16-bit mosaic into overlapping horizontal bands and later reassembles the
 * bands' developed output rows. The expected order is adoptRows, then setupBands to allocate and
 * lay out the band records, then splitRows to give each band its own Plane16. After that, bandSize
 * and bandImage are used per band, makeOutput once, and collectBand for each developed band. Row
 * pointers are moved rather than copied wherever possible.
 */
#include "BandedPlane16.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "BuildConfig.h"

namespace rawdev {

namespace {

// a - b, or 0 when b is larger.
std::uint32_t minus(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// Gives the rows below a band: the overlap plus the parity of overlap + upper + own, which keeps
// the band's total even. Near the end it gives only the rows that remain. With ov 20, upper 20,
// own 101 and end 1000, the reach is 141, which gives 21 and a total of 142. With end 130 and own
// 100, it gives 10.
std::uint32_t rowsBelow(std::uint32_t ov, std::uint32_t upper, std::uint32_t own, std::uint32_t end) {
    const std::uint64_t reach = std::uint64_t(ov) + upper + own;
    if (reach < end) return ov + static_cast<std::uint32_t>(reach & 1);
    return minus(end, upper + own);
}

}  // namespace

BandedPlane16::~BandedPlane16() {
    deleteBandImages();
    delete[] bands_;
    bands_ = nullptr;
}

void BandedPlane16::deleteBandImages() {
    if (!bandImages_) return;
    for (unsigned b = 0; b < bandCount_; ++b) delete bandImages_[b];
    delete[] bandImages_;
    bandImages_ = nullptr;
}

// The source's row table is cleared after the takeover, so the rows are held by this plane alone.
void BandedPlane16::adoptRows(ImageBuffer& image) {
    release();
    rows_ = image.rows();
    width_ = image.width();
    height_ = image.height();
    kind_ = image.kind();
    image.setRows(nullptr);
}

Result BandedPlane16::setupBands(const DevelopSize* size, std::uint8_t count, std::uint32_t overlap) {
    if (!size || count == 0) return kFailure;
    deleteBandImages();
    delete[] bands_;
    // The records are value-initialised. The size record is kept by pointer, so it must stay alive
    // through layout, splitting and sizing.
    bands_ = new (std::nothrow) BandRecord[count]();
    if (!bands_) return kNoMemory;
    overlap_ = overlap;
    size_ = size;
    bandCount_ = count;
    return layoutBands();
}

Result BandedPlane16::layoutBands() {
    if (bandCount_ == 0 || !bands_ || !size_) return kFailure;
    // A build-supplied layout replaces the default rule entirely, including the row ratio, which
    // the default path leaves untouched.
    if (const BandLayout layout = buildConfig().bandLayout)
        return layout(*size_, bandCount_, overlap_, bands_, &rowRatio_);
    const DevelopSize& s = *size_;
    const std::uint32_t n = bandCount_;
    const std::uint64_t expanded = std::uint64_t(s.height) * 2;
    if (expanded > 0xFFFFFFFFu) return kFailure;
    const std::uint32_t H = static_cast<std::uint32_t>(expanded);
    const std::uint32_t ov = overlap_;
    const std::uint32_t rowsPerBand = s.cropHeight / n;
    const std::uint32_t outRowsPerBand = s.outputHeight / n;
    const std::uint32_t lastOutRows = s.outputHeight - outRowsPerBand * (n - 1);
    // When crop and output heights match, the last band also takes the remainder of the division.
    // For example, cropHeight 803 over 4 bands gives 200 rows each to the first three and 203 to
    // the last.
    const std::uint32_t lastRows = s.cropHeight == s.outputHeight ? lastOutRows : rowsPerBand;

    for (std::uint32_t b = 0; b < n; ++b) {
        BandRecord& r = bands_[b];
        std::memset(&r, 0, sizeof r);
        const bool last = b == n - 1;
        r.width = s.width;
        r.cropWidth = s.cropWidth;
        r.outputWidth = s.outputWidth;
        const std::uint64_t start = std::uint64_t(s.cropTop) + std::uint64_t(b) * rowsPerBand;
        r.nominalStart = start > H ? H : static_cast<std::uint32_t>(start);
        r.outputFirstRow = b * outRowsPerBand;
        r.outputRows = last ? lastOutRows : outRowsPerBand;
        // The first band starts at row 0, so everything above its nominal start, crop top
        // included, counts as its upper rows.
        if (b == 0) {
            r.firstRow = 0;
            r.upperRows = minus(r.nominalStart, 0);
        } else {
            const std::uint32_t from = minus(r.nominalStart, ov);
            // Later bands reach back by the overlap, rounded down to a multiple of 4. A nominal
            // start of 303 with overlap 20 gives firstRow 280 and 23 upper rows.
            r.firstRow = from & ~3u;
            r.upperRows = r.nominalStart - r.firstRow;
        }
        const std::uint32_t own = last && n > 1 ? lastRows : rowsPerBand;
        const std::uint32_t room = H - r.nominalStart;  // rows from the nominal start to the end
        // The last of several bands runs on to the end of the mosaic. With H 2000, nominal start
        // 700 and 200 own rows, it gets 1100 lower rows.
        if (last && n > 1) {
            r.bandRows = own > room ? room : own;
            r.lowerRows = room - r.bandRows;
        } else {
            r.bandRows = own > room ? room : own;
            // Rows below stay inside the mosaic.
            r.lowerRows = rowsBelow(ov, r.upperRows, r.bandRows, H - r.firstRow);
        }
        r.bandRowsCopy = r.bandRows;
    }
    return kOk;
}

Result BandedPlane16::splitRows() {
    if (!bands_ || !size_ || !rows_) return kFailure;
    deleteBandImages();
    const std::uint32_t P = height_;
    if (size_->height == 0 || P == 0) return kFailure;
    // g is the number of plane rows per unexpanded mosaic row, and expanded counts are halved.
    // With g 1, firstRow 280 starts at plane row 140, and 240 band rows span (240+1)/2 = 120 plane
    // rows.
    const std::uint32_t g = P / size_->height;
    const std::uint32_t n = bandCount_;

    bandImages_ = new (std::nothrow) Plane16*[n]();
    // For each plane row, this holds the pointer already given to a band. A shared row is
    // therefore moved to the first band and copied for later ones.
    auto** claims = static_cast<std::uint16_t**>(std::calloc(P, sizeof(std::uint16_t*)));
    if (!bandImages_ || !claims) {
        delete[] bandImages_;
        bandImages_ = nullptr;
        std::free(claims);
        return kNoMemory;
    }
    std::uint16_t** own = rowTable();
    Result code = kOk;
    for (std::uint32_t b = 0; b < n && code == kOk; ++b) {
        const BandRecord& r = bands_[b];
        const std::uint64_t offset = std::uint64_t(r.firstRow) * g / 2;
        std::uint64_t h = (std::uint64_t(g) * (std::uint64_t(r.upperRows) + r.bandRows + r.lowerRows) + 1) / 2;
        if (offset >= P) {
            code = kFailure;  // a band without rows
            break;
        }
        if (offset + h > P) h = P - offset;
        if (h == 0) {
            code = kFailure;
            break;
        }
        auto* image = new (std::nothrow) Plane16;
        if (!image) {
            code = kNoMemory;
            break;
        }
        bandImages_[b] = image;
        auto** table = static_cast<std::uint16_t**>(std::calloc(static_cast<std::size_t>(h), sizeof(std::uint16_t*)));
        if (!table) {
            code = kNoMemory;
            break;
        }
        image->setWidth(width_);
        image->setHeight(static_cast<std::uint32_t>(h));
        image->setRows(table);
        image->setKind(kind_);
        for (std::uint32_t k = 0; k < h; ++k) {
            const std::uint32_t row = static_cast<std::uint32_t>(offset) + k;
            if (!claims[row]) {
                table[k] = own[row];
                claims[row] = own[row];
                // The row is cleared in the plane's own table, which ends up holding only the rows
                // no band took.
                own[row] = nullptr;
            } else {
                auto* copy = static_cast<std::uint16_t*>(allocateRow(static_cast<std::size_t>(width_) * 2));
                if (!copy) {
                    code = kNoMemory;
                    break;
                }
                std::memcpy(copy, claims[row], static_cast<std::size_t>(width_) * 2);
                table[k] = copy;
            }
        }
    }
    // On failure, every band image built so far is deleted. The claims table only borrowed
    // pointers, so it is freed on its own.
    if (code != kOk) deleteBandImages();
    std::free(claims);
    // Rows no band claimed go with the plane's table.
    release();
    return code;
}

Result BandedPlane16::bandSize(DevelopSize* out, unsigned band) const {
    if (!out || !bands_ || !size_ || band >= bandCount_) return kFailure;
    const BandRecord& r = bands_[band];
    *out = *size_;
    out->width = r.width;
    // The band height in mosaic rows is the expanded total halved, rounding up, so 20 + 200 + 20
    // gives 120. Crop top and crop height stay in expanded rows.
    out->height = static_cast<std::uint32_t>((std::uint64_t(r.upperRows) + r.bandRows + r.lowerRows + 1) / 2);
    out->cropTop = r.upperRows;
    out->cropHeight = r.bandRows;
    out->outputWidth = r.outputWidth;
    out->outputHeight = r.outputRows + r.zero9 + r.zero11;
    return kOk;
}

std::uint32_t BandedPlane16::bandFirstRow(unsigned band) const {
    if (!bands_ || band >= bandCount_) return 0;
    return bands_[band].firstRow;
}

Plane16* BandedPlane16::bandImage(unsigned band) const {
    if (!bandImages_ || band >= bandCount_) return nullptr;
    return bandImages_[band];
}

void BandedPlane16::setBandImage(unsigned band, Plane16* image) {
    if (!bandImages_ || band >= bandCount_) return;
    bandImages_[band] = image;
}

Rgb16* BandedPlane16::makeOutput() const {
    if (!size_ || size_->outputWidth == 0 || size_->outputHeight == 0) return nullptr;
    auto* out = new (std::nothrow) Rgb16;
    if (!out) return nullptr;
    const std::uint32_t h = size_->outputHeight;
    // Creates three plane tables of outputHeight zeroed row pointers; the rows themselves arrive
    // through collectBand. A failed allocation frees the tables made so far.
    auto*** planes = static_cast<std::uint16_t***>(std::calloc(3, sizeof(std::uint16_t**)));
    if (!planes) {
        delete out;
        return nullptr;
    }
    for (unsigned p = 0; p < 3; ++p) {
        planes[p] = static_cast<std::uint16_t**>(std::calloc(h, sizeof(std::uint16_t*)));
        if (!planes[p]) {
            for (unsigned q = 0; q < p; ++q) std::free(planes[q]);
            std::free(planes);
            delete out;
            return nullptr;
        }
    }
    out->setWidth(size_->outputWidth);
    out->setHeight(h);
    out->setRows(planes);
    return out;
}

Result BandedPlane16::collectBand(Rgb16* output, ImageBuffer* bandImage, unsigned band) {
    Result code = kOk;
    if (!bands_ || !output || !bandImage || band >= bandCount_ || !output->rows() || !bandImage->rows() ||
        (bandImage->kind() != kKindYcc && bandImage->kind() != kKindRgb)) {
        code = kFailure;
    } else {
        const BandRecord& r = bands_[band];
        auto*** in = static_cast<std::uint16_t***>(bandImage->rows());
        std::uint16_t*** out = output->planeTable();
        if (bandImage->width() != output->width() || bandImage->height() < r.outputRows ||
            std::uint64_t(r.outputFirstRow) + r.outputRows > output->height() || !in[0] || !in[1] || !in[2]) {
            code = kFailure;
        } else {
            // The band's first outputRows rows go to its output offset and are nulled in the band
            // image, so only the output holds them.
            for (std::uint32_t i = 0; i < r.outputRows; ++i)
                for (unsigned p = 0; p < 3; ++p) {
                    freeRow(out[p][r.outputFirstRow + i]);  // null unless collected twice
                    out[p][r.outputFirstRow + i] = in[p][i];
                    in[p][i] = nullptr;
                }
        }
    }
    // The band image is released and deleted on every path, failure included.
    if (bandImage) {
        bandImage->release();
        delete bandImage;
    }
    return code;
}

}  // namespace rawdev
