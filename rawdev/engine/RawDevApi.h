// The exported interface of the development library, as a client sees it.
//
// Every export uses the C calling convention and answers a signed 16-bit code
// (0 success; see Result.h for the others).  Clients load the library by name
// and look the exports up with GetProcAddress; the *Fn typedefs serve them.
#pragma once

#include <cstdint>

#define RAWDEV_API extern "C" __cdecl

// Initialisation (library-wide state).
RAWDEV_API std::int16_t KVQvrDescent(const char* outputSpec);
RAWDEV_API std::int16_t KVQvrAscent();
RAWDEV_API std::int16_t KVQvrNapoleon(std::int32_t* levelPair);

using KVQvrDescentFn = std::int16_t(__cdecl*)(const char*);
using KVQvrAscentFn = std::int16_t(__cdecl*)();
using KVQvrNapoleonFn = std::int16_t(__cdecl*)(std::int32_t*);
