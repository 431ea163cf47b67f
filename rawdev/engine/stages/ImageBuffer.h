// Planar image buffers of the development library.
//
// Every image is a table of separately allocated rows, so that whole rows can
// be handed between buffers by pointer and a large plane never needs one
// contiguous block.  Three-plane buffers hold a table of three row tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Result.h"
#include "RowMemory.h"

namespace rawdev {

// Image kind codes.
enum ImageKind : std::int16_t {
    kKindUnset = -1,
    kKindMosaic = 1,        // one plane of 16-bit samples: the sensor mosaic
    kKindDemosaicWork = 3,  // 16-bit work plane of the demosaic stage
    kKindWork16 = 4,        // 16-bit work plane
    kKindWork32 = 5,        // one plane of 32-bit values
    kKindYcc = 6,           // Y, Cr, Cb; chroma planes carry the offset 32768
    kKindRgb = 7,           // R, G, B
};

class ImageBuffer {
public:
    virtual ~ImageBuffer() = default;
    virtual void release() = 0;
    virtual Result allocate() = 0;

    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    std::int16_t kind() const { return kind_; }
    void setKind(std::int16_t kind) { kind_ = kind; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    void setWidth(std::uint32_t w) { width_ = w; }
    void setHeight(std::uint32_t h) { height_ = h; }
    void* rows() const { return rows_; }
    // Replaces the table pointer; the previous table is not freed.
    void setRows(void* rows) { rows_ = rows; }

    // kFailure for a zero size (nothing changes); otherwise releases the rows,
    // stores the size and allocates.
    Result create(std::uint32_t width, std::uint32_t height);
    // Stores the kind first, even when the size is refused.
    Result create(std::uint32_t width, std::uint32_t height, std::int16_t kind);

protected:
    explicit ImageBuffer(std::int16_t kind) : kind_(kind) {}

    std::int16_t kind_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    void* rows_ = nullptr;
};

// Frees an image, its rows first; nothing for null.
struct ImageBufferFree {
    void operator()(ImageBuffer* image) const {
        if (image) {
            image->release();
            delete image;
        }
    }
};
// An image with one owner, freed unless handed on (release()).
using OwnedImage = std::unique_ptr<ImageBuffer, ImageBufferFree>;

// One plane of `T` samples, a row table of `height` rows.
template <class T>
class SinglePlane : public ImageBuffer {
public:
    ~SinglePlane() override;
    void release() override;
    Result allocate() override;

    T** rowTable() const { return static_cast<T**>(rows_); }
    T* row(std::uint32_t y) const { return rowTable()[y]; }
    // Sets every sample to 0 (nothing without rows).
    void clear();

protected:
    explicit SinglePlane(std::int16_t kind) : ImageBuffer(kind) {}
};

extern template class SinglePlane<std::uint16_t>;
extern template class SinglePlane<std::uint32_t>;

// The sensor mosaic.  The byte-order flag marks samples still big-endian, as
// read from the raw file; only the raw import reads it.
class Plane16 : public SinglePlane<std::uint16_t> {
public:
    Plane16() : SinglePlane(kKindMosaic) {}
    Result allocate() override;
    void setBigEndian(std::uint8_t v) { bigEndian_ = v; }
    std::uint8_t isBigEndian() const { return bigEndian_; }

protected:
    explicit Plane16(std::int16_t kind) : SinglePlane(kind) {}

private:
    std::uint8_t bigEndian_ = 0;
};

class Plane32 : public SinglePlane<std::uint32_t> {
public:
    Plane32() : SinglePlane(kKindWork32) {}
    void release() override;
};

class ScratchPlane16 : public SinglePlane<std::uint16_t> {
public:
    ScratchPlane16() : SinglePlane(kKindWork16) {}
};

class WorkPlane16 : public SinglePlane<std::uint16_t> {
public:
    WorkPlane16() : SinglePlane(kKindWork16) {}
};

// Three 16-bit planes (R, G, B or Y, Cr, Cb).
class Rgb16 : public ImageBuffer {
public:
    Rgb16() : ImageBuffer(kKindRgb) {}
    ~Rgb16() override;
    void release() override;
    Result allocate() override;

    std::uint16_t*** planeTable() const { return static_cast<std::uint16_t***>(rows_); }
    std::uint16_t** plane(unsigned i) const { return planeTable()[i]; }
    // Replaces the row table of plane 0-2 without freeing the old one.
    void setPlane(unsigned index, std::uint16_t** rows);
    // Sets every sample of the three planes to 0.
    void clear();
};

// Every row of an image buffer comes from allocateRow or allocateRows and
// goes back through freeRow (RowMemory.h): pages that stay mapped and serve
// the rows of every later plane.

// The largest plane: what a 32-bit address space could hold at most.  A
// larger one is refused before anything is allocated, so that a 64-bit build
// answers the same as the 32-bit product.
constexpr std::uint64_t kMaxPlaneBytes = 0xFFFFFFFFull;

// Frees a row table of `height` rows allocated by this module (null is fine).
template <class T>
void freeRowTable(T** table, std::uint32_t height);

// Allocates a zeroed table of `height` row pointers and `height` rows of
// `width` elements; null when memory runs out (nothing stays allocated).
template <class T>
T** allocateRowTable(std::uint32_t width, std::uint32_t height);

}  // namespace rawdev
