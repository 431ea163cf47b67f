// Exports that read the parameter file: set count and names, the block size
// and the parameter block of the set that the output specification names.
#include <cstring>
#include <new>

#include "ImageInfo.h"
#include "Library.h"
#include "LibraryState.h"
#include "ParamBlock.h"
#include "ParamFile.h"
#include "RawDevApi.h"

using namespace rawdev;

namespace {

// Every failure of the parameter exports is -1.
template <class Body>
std::int16_t paramExport(Body&& body) noexcept {
    try {
        return body() == kOk ? kOk : kFailure;
    } catch (...) {
        return kFailure;
    }
}

void configure(ParamFile& file) {
    const LibraryState& s = libraryState();
    file.setParameterFilePath(s.parameterFilePath);
    file.setLanguageFilePath(s.languageFilePath);
    file.setSpec(s.outputSpec);
}

}  // namespace

RAWDEV_API std::int16_t KVQvrAnchor(std::int32_t* count) {
    if (!count) return kFailure;
    return paramExport([&]() -> Result {
        if (locateParameterFiles() != kOk) return kFailure;
        ParamFile file;
        configure(file);
        std::int32_t n = 0;
        Result r = file.load();
        if (r == kOk) r = file.countSets(&n, nullptr);
        if (r == kOk) *count = n;
        return r;
    });
}

RAWDEV_API std::int16_t KVQvrEntry(char* names) {
    if (!names) return kFailure;
    return paramExport([&]() -> Result {
        if (locateParameterFiles() != kOk) return kFailure;
        ParamFile file;
        configure(file);
        std::int32_t n = 0;
        std::vector<ParamFile::SetName> found;
        Result r = file.load();
        if (r == kOk) r = file.countSets(&n, &found);
        if (r != kOk) return r;
        for (std::size_t i = 0; i < found.size(); ++i) std::memcpy(names + 256 * i, found[i].data(), 256);
        return kOk;
    });
}

RAWDEV_API std::int16_t KVQvrBlenny(std::int32_t* size) {
    if (!isInitialisedWithSpec() || !size) return kFailure;
    return paramExport([&]() -> Result {
        ParamFile file;
        configure(file);
        std::uint32_t value = 0;
        Result r = file.load();
        if (r == kOk) r = file.setValue(&value);
        if (r == kOk) {
            *size = static_cast<std::int32_t>(value);
            libraryState().blockSize = value;
        }
        return r;
    });
}

RAWDEV_API std::int16_t KVQvrMandarin(void* block) {
    if (!isInitialisedWithSpec() || !block) return kFailure;
    return paramExport([&]() -> Result {
        Result r;
        std::unique_ptr<std::uint8_t[]> profile;
        std::uint32_t profileSize = 0;
        {
            ParamFile file;
            configure(file);
            file.setLanguageCode(selectLanguageCode());
            // The size KVQvrBlenny handed out in this session, else the block's own.
            file.setClientRoom(libraryState().blockSize);
            r = file.load();
            if (r == kOk) r = file.loadInto(block);
            profileSize = file.profileSize();
            profile = file.takeProfile();
        }
        // Whatever the copy's result, the set's profile (or none) is kept.
        keepOutputProfile(profile.get(), profile ? profileSize : 0);
        if (r == kOk && blockHolds(remapped(block::kJpegRoom, Region::Figures), 4)) {
            const std::int32_t room = blockI32(block, remapped(block::kJpegRoom, Region::Figures));
            if (room >= 0) announceJpegRoom(static_cast<std::uint32_t>(room));
        }
        return r;
    });
}
