// Typed values of an open registry key: reading a value of an expected type
// into a heap buffer, and writing DWORDs, texts, byte blocks and rectangles.
// Writers answer 1 when the value was written (or deleted), else 0.  Any
// thread; the key belongs to the caller.
#pragma once

#include <windows.h>

#include "HeapBuffer.h"
#include "Rectangle.h"

namespace framework {

// Empties `buffer`; when the value exists with type `type` and a size above 0,
// sizes the buffer to it and reads it (a REG_SZ value stored without its NUL
// gets one after its last character, the buffer then one byte longer).  1
// when read; 0 otherwise, the buffer then empty.
int readRegistryBinary(HKEY key, const char* name, HeapBuffer& buffer, DWORD type);

int writeRegistryDword(HKEY key, const char* name, DWORD value);
// REG_SZ with its NUL; a null text deletes the value.
int writeRegistryString(HKEY key, const char* name, const char* text);
int writeRegistryBinary(HKEY key, const char* name, const void* bytes, DWORD size);
// left, top, right, bottom as 16 bytes of REG_BINARY.
int writeRegistryRect(HKEY key, const char* name, const Rectangle& r);

}  // namespace framework
