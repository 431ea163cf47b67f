// Reads 16-bit TIFF files, or their thumbnails, into 24-bit RgbImages through
// the outside library KVTIFF16.DLL (its entry points: Tiff16Library.h).
//
// Construction loads the library from the program's own folder (never the
// current folder or the search path), binds its 17 entry points and
// initialises it; a missing library or entry point, or a failed
// initialisation, leaves `errorCode` set (the system's error code, or -1 for
// the initialisation) and nothing of the library is ever called: isTarget
// answers 0 and the reads throw -5000.  Destruction ends the library
// (KVTiff16Exit) when it was initialised and unloads it.
//
// The library's statuses become thrown codes: -2 gives -1 (no memory), -1
// gives -5000 (not a file it reads), any other -5001.  A counted object; one
// thread at a time.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Object.h"
#include "Ref.h"
#include "RgbImage.h"
#include "Tiff16Library.h"

namespace framework {
class File;
}

namespace codec {

class Tiff16Reader : public framework::RefObject {
public:
    static constexpr int kNotTarget = -5000;
    static constexpr int kBroken = -5001;

    // A fresh reader (count 0).  Throws only when the library's start-up
    // fails after its initialisation (the library is ended and unloaded
    // first) or memory runs out.
    static Tiff16Reader* create();

    // 0 after a successful binding.
    int errorCode() const { return error_; }
    bool isReady() const { return initialised_; }
    // The library's information record from its initialisation.
    const std::uint8_t* libraryInfo() const { return libInfo_; }

    // 1 when the library reads the file (a WinFile); fills the caller's
    // 332-byte record when one is given.  Any failure answers 0.
    int isTarget(framework::File& file, std::uint8_t* record);
    // The whole picture (thumbnail) as a new image in `image`; on failure
    // `image` is cleared and the code thrown.
    void readImage(framework::File& file, framework::Ref<toolkit::RgbImage>& image);
    void readThumbnail(framework::File& file, framework::Ref<toolkit::RgbImage>& image);

    // A library status as a thrown code (0 passes).
    static void check(tiff16::Status status);

private:
    Tiff16Reader();
    ~Tiff16Reader() override;
    void bind();
    void unload();
    void read(framework::File& file, framework::Ref<toolkit::RgbImage>& image, bool thumbnail);

    // The entry points in the order of tiff16::kEntryNames.
    enum Entry { kInit, kExit, kGetLibInfo, kGetSize, kOpen, kClose, kIsTarget, kReadImage, kReadImageEx,
                 kReadThumbnail };
    template <class Fn>
    Fn entry(Entry e) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(entries_[e]));
    }

    int error_ = 0;
    FARPROC entries_[tiff16::kEntryCount] = {};
    HMODULE module_ = nullptr;
    bool initialised_ = false;
    std::uint8_t libInfo_[tiff16::kLibInfoSize] = {};
};

}  // namespace codec
