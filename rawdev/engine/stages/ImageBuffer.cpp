/*
 * Allocates, releases and zeroes the row-table image buffers. create stores the size and calls the
 * virtual allocate, which gets a zeroed table of row pointers from calloc and fills it through
 * allocateRows; release hands each row back through freeRow and then frees the table. The
 * three-plane buffer keeps a calloc'd table of three such row tables and undoes a partial
 * allocation when one fails. Clearing runs row ranges through parallelRows.
 */
#include "ImageBuffer.h"

#include <cstdlib>
#include <cstring>

#include "RowThreads.h"

namespace rawdev {

Result ImageBuffer::create(std::uint32_t width, std::uint32_t height) {
    // A zero size is refused before release, so a buffer that already has rows keeps them.
    if (width == 0 || height == 0) return kFailure;
    // Release must come before the new size is stored, because it frees height_ rows of the old
    // table; storing the size first would free the wrong number of rows.
    release();
    width_ = width;
    height_ = height;
    return allocate();
}

Result ImageBuffer::create(std::uint32_t width, std::uint32_t height, std::int16_t kind) {
    kind_ = kind;
    return create(width, height);
}

// --- row tables ------------------------------------------------------------------

template <class T>
void freeRowTable(T** table, std::uint32_t height) {
    if (!table) return;
    for (std::uint32_t y = 0; y < height; ++y) freeRow(table[y]);
    std::free(table);
}

template <class T>
T** allocateRowTable(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return nullptr;
    // A plane of 4 GB or more can never exist in the 32-bit product: refused
    // before anything is allocated, so that a 64-bit build answers the same
    // instead of committing memory row after row.
    if (std::uint64_t(width) * sizeof(T) * height > kMaxPlaneBytes) return nullptr;
    T** table = static_cast<T**>(std::calloc(height, sizeof(T*)));
    if (!table) return nullptr;
    if (!allocateRows(static_cast<size_t>(width) * sizeof(T), height, reinterpret_cast<void**>(table))) {
        std::free(table);
        return nullptr;
    }
    return table;
}

template void freeRowTable<std::uint16_t>(std::uint16_t**, std::uint32_t);
template void freeRowTable<std::uint32_t>(std::uint32_t**, std::uint32_t);
template std::uint16_t** allocateRowTable<std::uint16_t>(std::uint32_t, std::uint32_t);
template std::uint32_t** allocateRowTable<std::uint32_t>(std::uint32_t, std::uint32_t);

// --- one plane ---------------------------------------------------------------

template <class T>
SinglePlane<T>::~SinglePlane() {
    // Release through this class's own code, whatever a subclass overrides.
    SinglePlane<T>::release();
    rows_ = nullptr;
}

template <class T>
void SinglePlane<T>::release() {
    // freeRowTable skips a null table, so releasing a plane that was never allocated, or releasing
    // it twice, frees nothing.
    freeRowTable(rowTable(), height_);
    rows_ = nullptr;
}

template <class T>
Result SinglePlane<T>::allocate() {
    if (width_ == 0 || height_ == 0) return kFailure;
    // On failure rows_ stays null; allocate itself does not free an existing table, which create
    // releases beforehand.
    rows_ = nullptr;
    T** table = allocateRowTable<T>(width_, height_);
    if (!table) return kNoMemory;
    rows_ = table;
    return kOk;
}

template <class T>
void SinglePlane<T>::clear() {
    if (!rows_) return;
    T** rows = rowTable();
    const size_t bytes = static_cast<size_t>(width_) * sizeof(T);
    parallelRows(0, height_, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) std::memset(rows[y], 0, bytes);
    });
}

template class SinglePlane<std::uint16_t>;
template class SinglePlane<std::uint32_t>;

Result Plane16::allocate() {
    const Result r = SinglePlane::allocate();
    // The mosaic kind is restored only when the rows exist.
    if (r == kOk) kind_ = kKindMosaic;
    return r;
}

void Plane32::release() {
    // With a height of 0 allocate can never have built a table, so there is nothing to free.
    if (height_ == 0) return;
    SinglePlane::release();
}

// --- three planes --------------------------------------------------------------

Rgb16::~Rgb16() {
    Rgb16::release();
    rows_ = nullptr;
}

void Rgb16::release() {
    // Zeroing the size below makes a second call, such as the one from the destructor, return
    // here.
    if (width_ == 0 || height_ == 0 || !rows_) return;
    std::uint16_t*** planes = planeTable();
    for (unsigned i = 0; i < 3; ++i) freeRowTable(planes[i], height_);
    std::free(planes);
    rows_ = nullptr;
    width_ = 0;
    height_ = 0;
}

Result Rgb16::allocate() {
    if (width_ == 0 || height_ == 0) return kFailure;
    rows_ = nullptr;
    auto planes = static_cast<std::uint16_t***>(std::calloc(3, sizeof(std::uint16_t**)));
    if (!planes) return kNoMemory;
    for (unsigned i = 0; i < 3; ++i) {
        planes[i] = allocateRowTable<std::uint16_t>(width_, height_);
        if (!planes[i]) {
            // Plane i failed: planes 0 to i-1 and the outer table are freed and rows_ stays null,
            // so nothing stays allocated.
            for (unsigned j = 0; j < i; ++j) freeRowTable(planes[j], height_);
            std::free(planes);
            return kNoMemory;
        }
    }
    rows_ = planes;
    return kOk;
}

void Rgb16::setPlane(unsigned index, std::uint16_t** rows) {
    // An index above 2 or a buffer without a table is ignored.
    if (index < 3 && rows_) planeTable()[index] = rows;
}

void Rgb16::clear() {
    if (!rows_ || width_ == 0 || height_ == 0) return;
    std::uint16_t*** planes = planeTable();
    const size_t bytes = static_cast<size_t>(width_) * sizeof(std::uint16_t);
    // Each worker clears its own row range in all three planes.
    parallelRows(0, height_, [&](std::uint32_t y0, std::uint32_t y1) {
        for (unsigned i = 0; i < 3; ++i)
            for (std::uint32_t y = y0; y < y1; ++y) std::memset(planes[i][y], 0, bytes);
    });
}

}  // namespace rawdev
