/*
 * Reads and writes typed values of a caller's registry key through the ANSI registry calls,
 * answering 1 or 0 instead of the system's code. The reader asks twice: first for the type and
 * size, then for the bytes, into a buffer sized by the first answer.
 */
#include "RegistryValues.h"

#include <cstdint>
#include <cstring>

namespace framework {

int readRegistryBinary(HKEY key, const char* name, HeapBuffer& buffer, DWORD type) {
    buffer.free();
    try {
        DWORD found = 0, size = 0;
        // The upper bound keeps size + 1 within int32 when a terminator byte is added later.
        if (RegQueryValueExA(key, name, nullptr, &found, nullptr, &size) != ERROR_SUCCESS || found != type ||
            size == 0 || size >= 0x7FFFFFFF)
            return 0;
        buffer.allocate(static_cast<std::int32_t>(size));
        DWORD read = size;
        // A different type or byte count on the second read means the value is no longer the one
        // measured.
        if (RegQueryValueExA(key, name, nullptr, &found, buffer.data(), &read) != ERROR_SUCCESS || found != type ||
            read != size) {
            // The value changed between the two questions.
            buffer.free();
            return 0;
        }
        // Example: a 5-byte REG_SZ whose last byte is not 0 moves into a 6-byte buffer that holds
        // the same 5 bytes first.
        if (type == REG_SZ && buffer.data()[size - 1] != 0) {
            // Stored without its terminator: every character stays, a NUL
            // is added after the last one.
            HeapBuffer ended;
            ended.allocate(static_cast<std::int32_t>(size) + 1);
            std::memcpy(ended.data(), buffer.data(), size);
            buffer.swap(ended);
        }
        return 1;
    } catch (int) {
        buffer.free();
        return 0;
    }
}

int writeRegistryDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

int writeRegistryString(HKEY key, const char* name, const char* text) {
    if (!text) {
        const LONG result = RegDeleteValueA(key, name);
        // A value that is already absent counts as deleted.
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

int writeRegistryBinary(HKEY key, const char* name, const void* bytes, DWORD size) {
    // A null block is accepted only with size 0, which writes an empty REG_BINARY value.
    if (!bytes && size) return 0;
    return RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), size) == ERROR_SUCCESS;
}

int writeRegistryRect(HKEY key, const char* name, const Rectangle& r) {
    // Four int32 values give the 16-byte layout, and a reader must take them back in the same
    // order.
    const std::int32_t v[4] = {r.left, r.top, r.right, r.bottom};
    return writeRegistryBinary(key, name, v, sizeof v);
}

}  // namespace framework
