// The TIFF RATIONAL: unsigned 32-bit numerator and denominator (SRATIONAL
// values use the same record, read as signed).
//
// `reduce` divides both parts by their greatest common divisor when it is
// above 1 (0/n and n/0 stay as they are); `toFixed16` gives numerator /
// denominator in 16.16 fixed point, rounded, 0 for a zero denominator;
// `equals` compares the reduced values.
#pragma once

#include "rawdev/formats/Rational.h"

namespace codec {

using Rational = rawdev::Rational;

}  // namespace codec
