// What the toolkit's media reach of the converter's library binding, as a
// small interface the binding registers when it is made (the toolkit lies
// below the converter and cannot link to it).  The binding is the only
// implementation; the media ask `libraryBindingSeam()` and treat null as a
// missing binding.
#pragma once

namespace converter {

class LibraryBindingSeam {
public:
    // The library name a raw file needs, or null (the file is unusable).
    virtual const char* libraryNameForFile(const char* path) = 0;
    // 0 same library, 1 another one, 2 file unusable, 3 no current library.
    virtual int compareLibraryForFile(const char* path) = 0;

protected:
    ~LibraryBindingSeam() = default;
};

// The registered binding, or null.
LibraryBindingSeam* libraryBindingSeam();
void registerLibraryBindingSeam(LibraryBindingSeam* seam);
// Unregisters `seam` when it is the registered one.
void unregisterLibraryBindingSeam(LibraryBindingSeam* seam);

}  // namespace converter
