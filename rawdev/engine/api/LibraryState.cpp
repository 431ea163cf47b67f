/*
 * Keeps the single library-wide state record in a function-local static and manages that record's
 * owned copy of the output profile.
 */
#include "LibraryState.h"

#include "BuildConfig.h"

#include <cstring>
#include <new>

namespace rawdev {

LibraryState& libraryState() {
    static LibraryState state;
    return state;
}

// This is the larger of the build's block size and the one handed out this session, so 0 (none
// handed out) yields the build's size.
std::uint32_t sessionBlockSize() {
    const std::uint32_t build = buildConfig().paramBlockSize;
    const std::uint32_t handedOut = libraryState().blockSize;
    return handedOut > build ? handedOut : build;
}

void dropOutputProfile() {
    LibraryState& s = libraryState();
    delete[] s.outputProfile;
    s.outputProfile = nullptr;
    s.outputProfileSize = 0;
}

void keepOutputProfile(const std::uint8_t* bytes, std::uint32_t size) {
    dropOutputProfile();
    // The old profile is dropped first, so a null or empty input leaves no profile kept.
    if (!bytes || size == 0) return;
    LibraryState& s = libraryState();
    s.outputProfile = new std::uint8_t[size];
    std::memcpy(s.outputProfile, bytes, size);
    s.outputProfileSize = size;
}

}  // namespace rawdev
