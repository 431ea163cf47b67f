// Choosing the development library from a raw file's header.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "RawDevelopContext.h"

namespace converter {

namespace {

constexpr DWORD kHeaderBytes = 108;

// Closes the file on every path.
struct FileHandle {
    HANDLE h;
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// The value of the leading decimal digits of a field (0 when there are none).
unsigned long decimalValue(const unsigned char* text, unsigned n) {
    unsigned long v = 0;
    for (unsigned i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

std::uint64_t be32(const unsigned char* p) {
    return std::uint64_t(p[0]) << 24 | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 8 | p[3];
}

bool hasRawExtension(const char* path) {
    const std::size_t n = std::strlen(path);
    return n >= 4 && _stricmp(path + n - 4, ".qvr") == 0;
}

char g_nameForFile[16];

}  // namespace

// 0 and the library name in `name` (at least 16 bytes); 1 or -1 as
// selectLibraryForFile answers.
int RawDevelopContext::readHeader(const char* path, char* name) {
    if (!path || !hasRawExtension(path)) return 1;
    FileHandle file{CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return 1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.h, &size)) return 1;
    if (size.QuadPart < static_cast<LONGLONG>(kHeaderBytes)) return -1;
    unsigned char h[kHeaderBytes];
    DWORD got = 0;
    if (!ReadFile(file.h, h, kHeaderBytes, &got, nullptr) || got != kHeaderBytes) return 1;

    if (std::memcmp(h, "QUORIVAN", 8) != 0 || std::memcmp(h + 8, "CCD-RAW ", 8) != 0) return 1;
    if (decimalValue(h + 16, 4) == 0) return 1;
    std::memcpy(cameraId_, h + 20, 8);
    cameraId_[8] = 0;
    if (decimalValue(h + 60, 4) == 0) return 1;

    // Offset and length of the embedded JPEG, the CFA header and the CFA
    // data, summed in 64 bits so that no pair can wrap into range.
    const std::uint64_t fileSize = static_cast<std::uint64_t>(size.QuadPart);
    const std::uint64_t jpegOffset = be32(h + 84), jpegLength = be32(h + 88);
    const std::uint64_t headerOffset = be32(h + 92), headerLength = be32(h + 96);
    const std::uint64_t dataOffset = be32(h + 100), dataLength = be32(h + 104);
    if (jpegOffset + jpegLength >= fileSize || headerOffset + headerLength >= fileSize ||
        dataOffset + dataLength > fileSize || jpegLength + headerLength + dataLength > fileSize)
        return -1;

    std::snprintf(name, 16, "RD%06lx.DLL", decimalValue(h + 22, 6));
    return 0;
}

int RawDevelopContext::selectLibraryForFile(const char* path) {
    char name[16];
    const int result = readHeader(path, name);
    if (result == 0) setLibraryNameOnly(name);
    return result;
}

const char* RawDevelopContext::libraryNameForFile(const char* path) {
    return readHeader(path, g_nameForFile) == 0 ? g_nameForFile : nullptr;
}

int RawDevelopContext::compareLibraryForFile(const char* path) {
    const char* current = libraryName();
    if (!current) return 3;
    const char* name = libraryNameForFile(path);
    if (!name) return 2;
    return std::strcmp(name, current) == 0 ? 0 : 1;
}

}  // namespace converter
