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

// Parameter file: sets, names (256-byte slots), block size and block.
RAWDEV_API std::int16_t KVQvrAnchor(std::int32_t* count);
RAWDEV_API std::int16_t KVQvrEntry(char* names);
RAWDEV_API std::int16_t KVQvrBlenny(std::int32_t* size);
RAWDEV_API std::int16_t KVQvrMandarin(void* block);

using KVQvrDescentFn = std::int16_t(__cdecl*)(const char*);
using KVQvrAscentFn = std::int16_t(__cdecl*)();
using KVQvrNapoleonFn = std::int16_t(__cdecl*)(std::int32_t*);
using KVQvrAnchorFn = std::int16_t(__cdecl*)(std::int32_t*);
using KVQvrEntryFn = std::int16_t(__cdecl*)(char*);
using KVQvrBlennyFn = std::int16_t(__cdecl*)(std::int32_t*);
using KVQvrMandarinFn = std::int16_t(__cdecl*)(void*);

// Records shared with the client.
struct DevelopSize {
    std::int32_t words[33];  // 0, 1: width and height of the raw sample buffer
};
static_assert(sizeof(DevelopSize) == 132, "DevelopSize is 132 bytes");

// Option lists, step tables and values of the parameter block (no
// initialisation needed).  "Haze" exports copy the entries into an array sized
// from the count export and write the list's current index.
RAWDEV_API std::int16_t KVQvrKuroyuri(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrKuroyuriHaze(const void* block, void* sizes);
RAWDEV_API std::int16_t KVQvrSarasa(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrSarasaHaze(const void* block, void* entries, std::uint16_t* current);
RAWDEV_API std::int16_t KVQvrKoban(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrKobanHaze(const void* block, void* entries, std::uint16_t* current);
RAWDEV_API std::int16_t KVQvrKani(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrKaniHaze(const void* block, void* entries, std::uint16_t* current);
RAWDEV_API std::int16_t KVQvrSuji(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrSujiHaze(const void* block, void* entries, std::uint16_t* current);
RAWDEV_API std::int16_t KVQvrSabi(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrSabiHaze(const void* block, void* entries, std::uint16_t* current);
RAWDEV_API std::int16_t KVQvrGarasu(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrGarasuHaze(const void* block, void* entries, std::uint16_t* current);
RAWDEV_API std::int16_t KVQvrKasuri(const void* block, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrKasuriHaze(const void* block, void* entries, std::uint16_t* current);
RAWDEV_API std::int16_t KVQvrKirakira(const void* any, std::int32_t* count);  // also KVQvrKubiaka
RAWDEV_API std::int16_t KVQvrYamabuki(const void* block, const void* imageInfo, std::int32_t* count);
RAWDEV_API std::int16_t KVQvrYamabukiHaze(const void* block, const void* imageInfo, std::uint16_t* steps,
                                          std::uint16_t* ratio);
RAWDEV_API std::int16_t KVQvrKuroito(const void* block, void* table);
RAWDEV_API std::int16_t KVQvrGokuraku(const void* block, void* table);
RAWDEV_API std::int16_t KVQvrSazanami(const void* block, void* table);
RAWDEV_API std::int16_t KVQvrUmitake(const void* block, void* record);
RAWDEV_API std::int16_t KVQvrHana(const void* block, std::int32_t* two);
RAWDEV_API std::int16_t KVQvrNejirinbou(const void* block, std::int32_t* four);
RAWDEV_API std::int16_t KVQvrNichirindate(const void* block, DevelopSize size, std::uint32_t* bytes);

using KVQvrCountFn = std::int16_t(__cdecl*)(const void*, std::int32_t*);
using KVQvrKuroyuriFn = KVQvrCountFn;
using KVQvrKuroyuriHazeFn = std::int16_t(__cdecl*)(const void*, void*);
using KVQvrListHazeFn = std::int16_t(__cdecl*)(const void*, void*, std::uint16_t*);
using KVQvrSarasaFn = KVQvrCountFn;
using KVQvrSarasaHazeFn = KVQvrListHazeFn;
using KVQvrKobanFn = KVQvrCountFn;
using KVQvrKobanHazeFn = KVQvrListHazeFn;
using KVQvrKaniFn = KVQvrCountFn;
using KVQvrKaniHazeFn = KVQvrListHazeFn;
using KVQvrSujiFn = KVQvrCountFn;
using KVQvrSujiHazeFn = KVQvrListHazeFn;
using KVQvrSabiFn = KVQvrCountFn;
using KVQvrSabiHazeFn = KVQvrListHazeFn;
using KVQvrGarasuFn = KVQvrCountFn;
using KVQvrGarasuHazeFn = KVQvrListHazeFn;
using KVQvrKasuriFn = KVQvrCountFn;
using KVQvrKasuriHazeFn = KVQvrListHazeFn;
using KVQvrKirakiraFn = KVQvrCountFn;
using KVQvrKubiakaFn = KVQvrCountFn;
using KVQvrYamabukiFn = std::int16_t(__cdecl*)(const void*, const void*, std::int32_t*);
using KVQvrYamabukiHazeFn = std::int16_t(__cdecl*)(const void*, const void*, std::uint16_t*, std::uint16_t*);
using KVQvrStepTableFn = std::int16_t(__cdecl*)(const void*, void*);
using KVQvrKuroitoFn = KVQvrStepTableFn;
using KVQvrGokurakuFn = KVQvrStepTableFn;
using KVQvrSazanamiFn = KVQvrStepTableFn;
using KVQvrUmitakeFn = std::int16_t(__cdecl*)(const void*, void*);
using KVQvrHanaFn = std::int16_t(__cdecl*)(const void*, std::int32_t*);
using KVQvrNejirinbouFn = std::int16_t(__cdecl*)(const void*, std::int32_t*);
using KVQvrNichirindateFn = std::int16_t(__cdecl*)(const void*, DevelopSize, std::uint32_t*);

// Development settings files.  The record: text[256], 8 identifier bytes, 128
// bytes, 512 u32 words, a u32 count and that many u16 values (2444 + 2 x count
// bytes); on loading, `capacity` is the room for u16 values.
RAWDEV_API std::int16_t KVQvrAoyagara(void* record, const char* path);
RAWDEV_API std::int16_t KVQvrHerayagara(void* record, std::uint32_t capacity, const char* path);

using KVQvrAoyagaraFn = std::int16_t(__cdecl*)(void*, const char*);
using KVQvrHerayagaraFn = std::int16_t(__cdecl*)(void*, std::uint32_t, const char*);
