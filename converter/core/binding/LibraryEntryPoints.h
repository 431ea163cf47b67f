// The development library's 51 entry points, in the order the binding looks
// them up.  KVQvrAnchor and KVQvrEntry are optional; the others are required
// (KVQvrKuroito and KVQvrGokuraku are bound but never called).
#pragma once

#include <windows.h>

namespace converter {

enum EntryPoint : unsigned {
    kAnchor, kEntry, kNapoleon, kDescent, kAscent, kBlenny, kMandarin, kHanagoi, kOyabiccha, kKudagombe,
    kKuroyuri, kKuroyuriHaze, kSarasa, kSarasaHaze, kKoban, kKobanHaze, kKani, kKaniHaze, kSuji, kSujiHaze,
    kSabi, kSabiHaze, kGarasu, kGarasuHaze, kKasuri, kKasuriHaze, kKirakira, kKubiaka, kKuroito, kGokuraku,
    kUmitake, kHana, kNejirinbou, kNichirindate, kUmeiro, kHanamuro, kKakure, kGurukun, kSasamuro, kTakasago,
    kTsubameuo, kAkakukuri, kBarracuda, kHammerhead, kAkebono, kYamabuki, kYamabukiHaze, kAoyagara,
    kHerayagara, kSazanami, kMantaray,
    kEntryPointCount
};

// The export's name ("KVQvrAnchor" ...).
const char* entryPointName(unsigned index);
// Whether a library may lack the export.
inline bool isOptionalEntryPoint(unsigned index) { return index == kAnchor || index == kEntry; }

// One export an edition's binding looks up, and whether a library must have
// it (EditionRecord::boundExports).
struct BoundExport {
    unsigned index;
    bool required;
};

}  // namespace converter
