/*
 * Defines the two tables the light binding header declares: the exports it looks up, each paired
 * with whether it is required, and the colour-space texts by index.
 */
#include "LightBinding.h"

namespace light {

using converter::BoundExport;

const BoundExport kBoundExports[12] = {
    {converter::kDescent, true},   {converter::kAscent, true},    {converter::kBlenny, true},
    {converter::kNapoleon, true},  {converter::kHanagoi, true},   {converter::kKudagombe, true},
    {converter::kOyabiccha, true}, {converter::kAnchor, false},   {converter::kEntry, false},
    {converter::kMandarin, true},  {converter::kSazanami, true},  {converter::kMantaray, true},
};

// Index 0 is the empty text; kSrgbSpace selects entry 3.
const char* const kColourSpaces[6] = {
    "",
    "QUORIVAN Adobe RGB (1998)/0/",
    "QUORIVAN Pellora RGB 1.8/0/",
    "sRGB IEC61966-2.1/0/",
    "sRGB IEC61966-2.1/16/",
    "sRGB IEC61966-2.1/48/",
};

}  // namespace light
