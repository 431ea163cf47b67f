/*
 * Maps an entry point's index to the name of the library export it is looked up by, through a
 * table kept in the EntryPoint enumeration's order.
 */
#include "LibraryEntryPoints.h"

namespace converter {

namespace {
// Entry N must name export N: an inserted or reordered name shifts every later entry point onto
// the wrong export. More names than kEntryPointCount fail to compile.
const char* const kNames[kEntryPointCount] = {
    "KVQvrAnchor", "KVQvrEntry", "KVQvrNapoleon", "KVQvrDescent", "KVQvrAscent", "KVQvrBlenny",
    "KVQvrMandarin", "KVQvrHanagoi", "KVQvrOyabiccha", "KVQvrKudagombe", "KVQvrKuroyuri",
    "KVQvrKuroyuriHaze", "KVQvrSarasa", "KVQvrSarasaHaze", "KVQvrKoban", "KVQvrKobanHaze", "KVQvrKani",
    "KVQvrKaniHaze", "KVQvrSuji", "KVQvrSujiHaze", "KVQvrSabi", "KVQvrSabiHaze", "KVQvrGarasu",
    "KVQvrGarasuHaze", "KVQvrKasuri", "KVQvrKasuriHaze", "KVQvrKirakira", "KVQvrKubiaka", "KVQvrKuroito",
    "KVQvrGokuraku", "KVQvrUmitake", "KVQvrHana", "KVQvrNejirinbou", "KVQvrNichirindate", "KVQvrUmeiro",
    "KVQvrHanamuro", "KVQvrKakure", "KVQvrGurukun", "KVQvrSasamuro", "KVQvrTakasago", "KVQvrTsubameuo",
    "KVQvrAkakukuri", "KVQvrBarracuda", "KVQvrHammerhead", "KVQvrAkebono", "KVQvrYamabuki",
    "KVQvrYamabukiHaze", "KVQvrAoyagara", "KVQvrHerayagara", "KVQvrSazanami", "KVQvrMantaray",
};
}  // namespace

// An index at or past kEntryPointCount gives null instead of reading past the table; index 7
// (kHanagoi) gives "KVQvrHanagoi".
const char* entryPointName(unsigned index) { return index < kEntryPointCount ? kNames[index] : nullptr; }

}  // namespace converter
