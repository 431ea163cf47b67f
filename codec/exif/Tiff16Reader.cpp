/*
 * Loads a 16-bit TIFF library at run time and turns its output into 24-bit images. Construction
 * finds the library beside the running executable, resolves its entry points, initialises it and
 * fetches its information record; unload undoes these steps in reverse. isTarget and read both
 * require a successful initialisation. Each call opens a fresh library handle from a WinFile's
 * path and asks for the file's info record. It closes that handle again whenever the library
 * marked it open. read copies the library's bitmap block, a header followed by rows padded to 4
 * bytes, into the image row by row, flipping bottom-up blocks.
 */
#include "Tiff16Reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Failure.h"
#include "File.h"
#include "WinFile.h"

namespace codec {

namespace {

// Copies 4 bytes in host byte order; memcpy avoids any alignment requirement on p, which points at
// odd offsets inside records and blocks.
std::int32_t word(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Callers treat a non-zero value at offset 8 as "the library opened this handle" and call Close
// only then; a handle zeroed by clearHandle and never touched by Open reads zero.
std::uint32_t openMark(const tiff16::Handle& h) {
    std::uint32_t v;
    std::memcpy(&v, h.bytes + 8, 4);
    return v;
}

// A handle record as the library expects it before Open.
void clearHandle(tiff16::Handle& h) {
    std::memset(&h, 0, sizeof h);
}

// Only a WinFile's spec yields a path the library can open; any other File throws kNotTarget,
// which isTarget turns into 0 and read passes on.
const char* pathOf(framework::File& file) {
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(&file, framework::WinFile::spec);
    if (!spec) throw Tiff16Reader::kNotTarget;
    return spec->path();
}

}  // namespace

void Tiff16Reader::check(tiff16::Status status) {
    if (status == 0) return;
    if (status == -2) framework::fail(framework::kNoMemory);
    if (status == -1) throw kNotTarget;
    throw kBroken;
}

// nothrow new sends an allocation failure through framework::fail like the other out-of-memory
// paths; a code thrown from bind still propagates.
Tiff16Reader* Tiff16Reader::create() {
    auto* reader = new (std::nothrow) Tiff16Reader;
    if (!reader) framework::fail(framework::kNoMemory);
    return reader;
}

// Failures before initialisation only set error_, so a reader can exist with initialised_ false.
Tiff16Reader::Tiff16Reader() { bind(); }

Tiff16Reader::~Tiff16Reader() { unload(); }

// Works from any point bind reached: Exit runs only after a successful Init, FreeLibrary only for
// a loaded module, and the entry table is zeroed so no pointer into a freed module remains.
void Tiff16Reader::unload() {
    if (initialised_) entry<tiff16::ExitFn>(kExit)();
    initialised_ = false;
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    std::memset(entries_, 0, sizeof entries_);
}

void Tiff16Reader::bind() {
    // The library beside the program: the path of the running program with
    // its file name replaced.
    char path[MAX_PATH];
    // The result is the length written; a value equal to the buffer size means truncation, hence n
    // >= sizeof path.
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        error_ = n == 0 ? static_cast<int>(GetLastError()) : ERROR_INSUFFICIENT_BUFFER;
        return;
    }
    char* slash = std::strrchr(path, '\\');
    // folder is the directory length including the final backslash, e.g. 7 for C:\App\prog.exe, so
    // the library name is copied to path + 7.
    const std::size_t folder = slash ? static_cast<std::size_t>(slash - path + 1) : 0;
    if (folder == 0 || folder + sizeof tiff16::kLibraryName > sizeof path) {
        error_ = ERROR_BAD_PATHNAME;
        return;
    }
    std::memcpy(path + folder, tiff16::kLibraryName, sizeof tiff16::kLibraryName);
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH resolves the library's own dependencies from
    // its folder first.
    module_ = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) {
        error_ = static_cast<int>(GetLastError());
        return;
    }
    bool complete = true;
    // Every name is looked up even after a miss, so error_ ends with the error of the last missing
    // entry.
    for (int i = 0; i < tiff16::kEntryCount; ++i) {
        entries_[i] = GetProcAddress(module_, tiff16::kEntryNames[i]);
        if (!entries_[i]) {
            error_ = static_cast<int>(GetLastError());
            complete = false;
        }
    }
    if (!complete) {
        unload();  // nothing of a partial library is called
        return;
    }
    // On failure the module stays loaded but initialised_ stays false, so isTarget and read refuse
    // it and the destructor frees it.
    if (entry<tiff16::InitFn>(kInit)() != 0) {
        error_ = -1;
        return;
    }
    // Set before GetLibInfo so that, if its status throws, unload also calls Exit before the code
    // is rethrown out of the constructor.
    initialised_ = true;
    try {
        check(entry<tiff16::GetLibInfoFn>(kGetLibInfo)(libInfo_));
    } catch (...) {
        unload();
        throw;
    }
}

// Never throws: a non-WinFile, a failed Open or a non-zero IsTarget all give 0; without a caller
// record the info goes into local scratch space.
int Tiff16Reader::isTarget(framework::File& file, std::uint8_t* record) {
    if (!initialised_) return 0;
    tiff16::Handle handle;
    clearHandle(handle);
    std::uint8_t local[tiff16::kInfoRecordSize];
    int answer = 0;
    try {
        const char* path = pathOf(file);
        if (entry<tiff16::OpenFn>(kOpen)(path, &handle) == 0 &&
            entry<tiff16::IsTargetFn>(kIsTarget)(&handle, record ? record : local) == 0)
            answer = 1;
    } catch (...) {
        answer = 0;
    }
    if (openMark(handle) != 0) entry<tiff16::CloseFn>(kClose)(&handle);
    return answer;
}

void Tiff16Reader::readImage(framework::File& file, framework::Ref<toolkit::RgbImage>& image) {
    read(file, image, false);
}

void Tiff16Reader::readThumbnail(framework::File& file, framework::Ref<toolkit::RgbImage>& image) {
    read(file, image, true);
}

void Tiff16Reader::read(framework::File& file, framework::Ref<toolkit::RgbImage>& image, bool thumbnail) {
    if (!initialised_) {
        image.release();
        throw kNotTarget;
    }
    tiff16::Handle handle;
    clearHandle(handle);
    std::uint8_t* block = nullptr;
    try {
        const char* path = pathOf(file);
        check(entry<tiff16::OpenFn>(kOpen)(path, &handle));
        std::uint8_t info[tiff16::kInfoRecordSize] = {};
        check(entry<tiff16::IsTargetFn>(kIsTarget)(&handle, info));
        // The record holds the picture's size at offsets 4 and 8 and the thumbnail's at 12 and 16.
        const std::int32_t width = word(info + (thumbnail ? 12 : 4));
        const std::int32_t height = word(info + (thumbnail ? 16 : 8));
        if (width <= 0 || height <= 0) throw kBroken;
        // Rows are padded to 4 bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 = 16. 64-bit
        // arithmetic keeps width times height from wrapping before the check below.
        const std::uint64_t stride = (3ull * static_cast<std::uint32_t>(width) + 3) & ~3ull;
        const std::uint64_t size = tiff16::kBitmapHeaderSize + stride * static_cast<std::uint32_t>(height);
        // The size travels in a 32-bit value, so anything larger is treated as broken.
        if (size > 0xFFFFFFFFull) throw kBroken;
        block = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
        if (!block) framework::fail(framework::kNoMemory);
        std::uint32_t used = static_cast<std::uint32_t>(size);
        check(entry<tiff16::ReadImageFn>(thumbnail ? kReadThumbnail : kReadImage)(&handle, block, &used));
        // The block must hold the picture the record announced.
        const std::int32_t blockWidth = word(block + 4), blockHeight = word(block + 8);
        // A negative block height marks top-down rows; either sign must match the record. With the
        // exact width this keeps the copy inside the stride*height bytes allocated.
        if (blockWidth != width || (blockHeight != height && blockHeight != -height)) throw kBroken;
        toolkit::InlineRgbImage* created = toolkit::InlineRgbImage::create(framework::Point(width, height));
        // Assigned before filling, so the catch block's release also drops a partly filled image.
        image.assign(created);
        const bool topDown = blockHeight < 0;
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* s = block + tiff16::kBitmapHeaderSize + stride * static_cast<std::uint32_t>(y);
            // For a bottom-up block, source row 0 is the image's last row: with height 3, y = 0
            // fills row 2.
            std::uint8_t* d = image->row(topDown ? y : height - 1 - y);
            for (std::int32_t x = 0; x < width; ++x, s += 3, d += 3) {
                // Each 3-byte pixel is copied with its first and third bytes exchanged.
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    } catch (...) {
        // free(nullptr) does nothing, so this runs whether or not the allocation was reached.
        std::free(block);
        if (openMark(handle) != 0) entry<tiff16::CloseFn>(kClose)(&handle);
        image.release();
        throw;
    }
    std::free(block);
    if (openMark(handle) != 0) entry<tiff16::CloseFn>(kClose)(&handle);
}

}  // namespace codec
