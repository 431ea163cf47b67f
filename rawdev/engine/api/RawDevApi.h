// The exported interface of the development library, as a client sees it.
//
// Every export uses the C calling convention and answers a signed 16-bit code
// (0 success; see Result.h for the others).  Clients load the library by name
// and look the exports up with GetProcAddress; the *Fn typedefs serve them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DevelopRecord.h"
#include "DevelopSize.h"
#include "OutputDescriptor.h"
#include "RawFileRecords.h"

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

// Records shared with the client.  The development size record is the one the
// stages read (words 0 and 1: width and height of the raw sample buffer).
using rawdev::DevelopSize;
using rawdev::DevelopRecord;
using rawdev::OutputDescriptor;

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
RAWDEV_API std::int16_t KVQvrKirakira(const void* any, std::int32_t* count);  // also KVQvrKubiaka where it writes 3
RAWDEV_API std::int16_t KVQvrKubiaka(const void* any, std::int32_t* count);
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

// Raw file handles.
RAWDEV_API std::int16_t KVQvrHanagoi(const char* path, std::int32_t* size);
RAWDEV_API std::int16_t KVQvrKudagombe(void* pathOrBlock, QvrHandle* handle);
RAWDEV_API std::int16_t KVQvrOyabiccha(QvrHandle* handle);
RAWDEV_API std::int16_t KVQvrUmeiro(QvrHandle* handle, QvrRawInfo* info);
RAWDEV_API std::int16_t KVQvrHanamuro(QvrHandle* handle, void* jpegBuffer);
RAWDEV_API std::int16_t KVQvrKakure(QvrHandle* handle, QvrHeaderInfo* info);

using KVQvrHanagoiFn = std::int16_t(__cdecl*)(const char*, std::int32_t*);
using KVQvrKudagombeFn = std::int16_t(__cdecl*)(void*, QvrHandle*);
using KVQvrOyabicchaFn = std::int16_t(__cdecl*)(QvrHandle*);
using KVQvrUmeiroFn = std::int16_t(__cdecl*)(QvrHandle*, QvrRawInfo*);
using KVQvrHanamuroFn = std::int16_t(__cdecl*)(QvrHandle*, void*);
using KVQvrKakureFn = std::int16_t(__cdecl*)(QvrHandle*, QvrHeaderInfo*);

// Image information: fills the client's ImageInfo (7848 bytes plus the room
// for the embedded JPEG announced by KVQvrNejirinbou).
RAWDEV_API std::int16_t KVQvrGurukun(QvrHandle* handle, void* imageInfo);
using KVQvrGurukunFn = std::int16_t(__cdecl*)(QvrHandle*, void*);

// Develop exports.  The raw sample buffer holds plane set 1, plane set 2 when
// the image has one, and the displacement maps of the distortion correction
// behind them: KVQvrNichirindate and KVQvrTsubameuo count all of it.
//
// The progress callback takes a percentage; 0 continues, 0xFFFF cancels (any
// non-zero answer to the final report of KVQvrBarracuda cancels too).
using KVQvrProgressFn = std::int16_t(__cdecl*)(std::int32_t percent);

RAWDEV_API std::int16_t KVQvrSasamuro(QvrHandle* handle, const void* block, void* imageInfo, void* buffer);
RAWDEV_API std::int16_t KVQvrTakasago(QvrHandle* handle, const void* block, void* imageInfo, DevelopSize size,
                                      void* buffer);
// The bytes of the buffer a region cut (x, y, width, height) fills.
RAWDEV_API std::int16_t KVQvrTsubameuo(const void* block, const void* imageInfo, DevelopSize size, std::uint32_t x,
                                       std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t* bytes);
RAWDEV_API std::int16_t KVQvrAkakukuri(const void* block, const void* imageInfo, DevelopSize size,
                                       const void* rawBuffer, DevelopSize* outSize, void* outBuffer, std::uint32_t x,
                                       std::uint32_t y, std::uint32_t width, std::uint32_t height);
// 64 32-bit words derived from the image information (words 0-3 set).
RAWDEV_API std::int16_t KVQvrAkebono(const void* block, const void* imageInfo, void* result);
// Two 24-bit display bitmaps (BITMAPINFOHEADER and bottom-up rows of
// 3 x width + width mod 4 bytes): the plain crop (size words 4, 5) and the
// developed picture (words 6, 7).  The grey reference record is 12 bytes.
RAWDEV_API std::int16_t KVQvrHammerhead(const void* rawBuffer, const void* block, const void* imageInfo,
                                        const DevelopRecord* record, void* greyReference, void* bitmap1,
                                        void* bitmap2, KVQvrProgressFn callback);
RAWDEV_API std::int16_t KVQvrBarracuda(const void* rawBuffer, const void* block, void* imageInfo,
                                       const DevelopRecord* record, const OutputDescriptor* descriptor,
                                       KVQvrProgressFn callback);
RAWDEV_API std::int16_t KVQvrMantaray(QvrHandle* handle, const void* block, const OutputDescriptor* descriptor,
                                      KVQvrProgressFn callback);

using KVQvrSasamuroFn = std::int16_t(__cdecl*)(QvrHandle*, const void*, void*, void*);
using KVQvrTakasagoFn = std::int16_t(__cdecl*)(QvrHandle*, const void*, void*, DevelopSize, void*);
using KVQvrTsubameuoFn = std::int16_t(__cdecl*)(const void*, const void*, DevelopSize, std::uint32_t, std::uint32_t,
                                                std::uint32_t, std::uint32_t, std::uint32_t*);
using KVQvrAkakukuriFn = std::int16_t(__cdecl*)(const void*, const void*, DevelopSize, const void*, DevelopSize*,
                                                void*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
using KVQvrAkebonoFn = std::int16_t(__cdecl*)(const void*, const void*, void*);
using KVQvrHammerheadFn = std::int16_t(__cdecl*)(const void*, const void*, const void*, const DevelopRecord*, void*,
                                                 void*, void*, KVQvrProgressFn);
using KVQvrBarracudaFn = std::int16_t(__cdecl*)(const void*, const void*, void*, const DevelopRecord*,
                                                const OutputDescriptor*, KVQvrProgressFn);
using KVQvrMantarayFn = std::int16_t(__cdecl*)(QvrHandle*, const void*, const OutputDescriptor*, KVQvrProgressFn);
