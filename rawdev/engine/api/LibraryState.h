// Library-wide state: one instance per loaded library, plain static data.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ProgressMeter.h"

namespace rawdev {

constexpr unsigned kOutputSpecSize = 256;
constexpr unsigned kPathSize = 260;

struct LibraryState {
    std::uint8_t initialised = 0;
    std::uint8_t informationOnly = 0;
    char outputSpec[kOutputSpecSize] = {};
    char parameterFilePath[kPathSize] = {};
    char languageFilePath[kPathSize] = {};
    std::uint8_t* outputProfile = nullptr;  // owned; allocated with new[]
    std::uint32_t outputProfileSize = 0;
    HMODULE moduleInstance = nullptr;

    // The room for the embedded JPEG behind ImageInfo's fixed part that the
    // library last announced to the client.
    std::uint32_t jpegRoom = 0;
    std::uint8_t jpegRoomKnown = 0;

    // The parameter-block size that KVQvrBlenny handed out in this session
    // (0: none); the block readers never read past it.
    std::uint32_t blockSize = 0;

    // Progress state published by the meters.
    ProgressCallback progressCallback = nullptr;
    const std::uint16_t* progressTable = nullptr;
    std::uint16_t progressIndex = 0;
};

LibraryState& libraryState();

// Frees and forgets the kept output profile.
void dropOutputProfile();

// Replaces the kept output profile by a copy of `bytes` (none when size is 0).
void keepOutputProfile(const std::uint8_t* bytes, std::uint32_t size);

}  // namespace rawdev
