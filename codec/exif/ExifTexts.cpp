// The display texts of the Exif model, all formed in one static buffer.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ExifEx.h"

namespace codec {

namespace {

// Every text method returns this one buffer, so each call overwrites the previous result; copy a
// text before the next call.
char gText[64];

const char* empty() {
    gText[0] = '\0';
    return gText;
}

template <class... A>
const char* format(const char* f, A... a) {
    int n = std::snprintf(gText, sizeof gText, f, a...);
    // A failed or truncated format gives an empty text instead of a partial one.
    return n < 0 || n >= static_cast<int>(sizeof gText) ? empty() : gText;
}

// Value i of a rational entry of `type` (RATIONAL or SRATIONAL), as words.
bool rationalAt(const ExifTagList& list, std::uint16_t tag, std::uint32_t i, std::uint32_t& num, std::uint32_t& den,
                bool* isSigned = nullptr) {
    const ExifEntry* e = list.find(tag);
    // Each value takes 8 bytes, a numerator word then a denominator word, both in host order; i
    // must be below count.
    if (!e || !e->data || e->count <= i || (e->type != kRational && e->type != kSRational)) return false;
    std::memcpy(&num, e->data + 8 * i, 4);
    std::memcpy(&den, e->data + 8 * i + 4, 4);
    if (isSigned) *isSigned = e->type == kSRational;
    return true;
}

struct ApexSegment {
    int first, last;
    unsigned multiplier;
    const unsigned char* bytes;
};

const unsigned char kSeg1[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 26, 30, 31, 32, 35, 37,
                               40, 43, 45, 50, 53, 60, 60, 65, 70, 75, 80, 85, 90, 100, 100, 100, 120, 130, 140, 150};
const unsigned char kSeg2[] = {15, 17, 18, 20, 20, 20, 25, 26, 27, 28, 30, 34, 38, 40, 42, 45, 50, 52, 56, 58,
                               60, 70, 75, 80, 85, 90, 100, 105, 110, 120, 125, 140, 150, 160, 170, 180, 200, 210, 220, 240};
const unsigned char kSeg3[] = {25, 28, 30, 32, 34, 35, 40, 42, 45, 48, 50, 55, 60, 64, 68,
                               75, 80, 85, 90, 95, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190};
const unsigned char kSeg4[] = {20, 22, 24, 25, 27, 29, 30, 33, 35, 38, 40, 44, 47, 50, 54,
                               58, 60, 65, 70, 75, 80, 85, 90, 100, 105, 110, 120, 130, 140, 150};
const unsigned char kSeg5[] = {16, 17, 18, 20, 22, 23, 25, 26, 28, 30, 33, 35, 38, 40, 43,
                               46, 50, 53, 57, 60, 65, 70, 75, 80, 85, 90, 100, 105, 110, 120};
const unsigned char kSeg6[] = {13, 14, 15, 16, 17, 18, 20, 21, 23, 24, 26, 28, 30, 32, 35, 37,
                               40, 42, 45, 48, 52, 56, 60, 65, 70, 75, 80, 85, 90, 95, 100};
const ApexSegment kApex[] = {{0, 39, 1, kSeg1},          {40, 79, 10, kSeg2},      {80, 109, 100, kSeg3},
                             {110, 139, 1000, kSeg4},    {140, 169, 10000, kSeg5}, {170, 200, 100000, kSeg6}};

const char* const kQualityTexts[] = {"BASIC  ", "NORMAL ", "FINE   ", "Hi     "};
const char* const kBitsPerPixelModels[] = {"ROVAN-S50", "ROVAN-S80", "RT-8", "RT-10"};

}  // namespace

const char* ExifEx::exposureText() const {
    std::uint32_t num, den;
    // 0x829A is tried first; ShutterSpeedValue is used only when 0x829A is absent or not rational.
    if (rationalAt(exif, 0x829A, 0, num, den)) {
        if (den == 0) return empty();
        if (num == 0) return format("0");
        // f is the value times ten. Whole values print without a decimal, and others are rounded
        // to one decimal: 5/2 gives f = 25 and "2.5", and 1/60 gives 600 and "1/60".
        if (num >= den) {
            double f = num * 10.0 / den;
            if (std::floor(f) == f && std::fmod(f, 10.0) == 0) return format("%lu", static_cast<unsigned long>(num / den));
            return format("%.1f", std::trunc(f + 0.5) / 10);
        }
        double f = den * 10.0 / num;
        if (std::floor(f) == f && std::fmod(f, 10.0) == 0) return format("1/%lu", static_cast<unsigned long>(den / num));
        return format("1/%.1f", std::trunc(f + 0.5) / 10);
    }
    bool isSigned = false;
    if (rationalAt(exif, 0x9201, 0, num, den, &isSigned)) {
        if (den == 0) return empty();
        double v = isSigned ? static_cast<double>(static_cast<std::int32_t>(num)) / static_cast<std::int32_t>(den)
                            : static_cast<double>(num) / den;
        // i is |v| times ten, rounded. A tenfold of 201 or more, or NaN, gives an empty text.
        double scaled = std::fabs(v) * 10 + 0.5;
        if (!(scaled < 201)) return empty();
        int i = static_cast<int>(scaled);
        unsigned long value = 0;
        // The segment ranges run from 0 to 200 without gaps, so every i finds a segment; the byte
        // times the multiplier is the value in tenths.
        for (const ApexSegment& s : kApex)
            if (i >= s.first && i <= s.last) value = s.bytes[i - s.first] * static_cast<unsigned long>(s.multiplier);
        // A positive v prints as a reciprocal; zero and negative values print without the "1/".
        const char* prefix = v > 0 ? "1/" : "";
        // The value is in tenths, so 25 prints as "2.5" and 300 as "30".
        if (value % 10) return format("%s%lu.%lu", prefix, value / 10, value % 10);
        return format("%s%lu", prefix, value / 10);
    }
    return empty();
}

const char* ExifEx::apertureText() const {
    std::uint32_t num, den;
    double x;
    if (rationalAt(exif, 0x829D, 0, num, den)) {
        if (den == 0) return empty();
        x = static_cast<double>(num) / den;
    } else if (rationalAt(exif, 0x9202, 0, num, den)) {
        if (den == 0) return empty();
        // 0x9202 is converted as 2^(v/2); 4/1 gives 4, a tenfold of 40 and "F4.0".
        x = std::pow(2.0, static_cast<double>(num) / den / 2);
    } else {
        return empty();
    }
    double tenfold = std::trunc(x * 10);
    if (!(tenfold >= 1 && tenfold < 4294967296.0)) return empty();
    unsigned long a = static_cast<unsigned long>(tenfold);
    if (a < 100) return format("F%lu.%lu", a / 10, a % 10);
    // Above 10, only two leading digits are kept and the rest become zeros: 128.7 gives a = 1287,
    // b = 12, k = 1 and "F120".
    unsigned long b = a / 10;
    int k = 0;
    for (; b >= 100; b /= 10) ++k;
    if (k == 0) return format("F%lu", b);
    return format("F%lu%0*d", b, k, 0);
}

int ExifEx::qualityClass() const {
    if (ifd0.find(0x106)) {
        int p = ifd0.shortValue(0x106);
        // When ifd0 holds 0x106, only its SHORT decides: 2 gives 4, 6 gives 3, and anything else
        // gives -1.
        return p == 2 ? 4 : p == 6 ? 3 : -1;
    }
    if (const ExifEntry* q = makerNote.find(0x1000)) {
        for (int i = 0; i < 3; ++i)
            if (q->type == kAscii && q->count >= 8 && std::memcmp(q->data, kQualityTexts[i], 8) == 0) return i;
        return -1;
    }
    std::uint32_t num, den;
    if (!rationalAt(exif, 0x9102, 0, num, den) || den == 0) return -1;
    // asciiValue is not const; with no directory it only answers a present ASCII entry.
    const char* model = const_cast<ExifTagList&>(ifd0).asciiValue(272, 0);
    bool listed = false;
    for (const char* name : kBitsPerPixelModels) listed |= model && std::strcmp(model, name) == 0;
    if (listed) {
        // For listed models, a fractional ratio must be exactly 7/5 (14/10 passes, since 14*5
        // equals 10*7) to give 1. A whole ratio gives 2 only when it is 2 or 3.
        if (num % den) return static_cast<std::uint64_t>(num) * 5 == static_cast<std::uint64_t>(den) * 7 ? 1 : -1;
        std::uint32_t r = num / den;
        return r == 2 || r == 3 ? 2 : -1;
    }
    double r = static_cast<double>(num) / den;
    // Other models go by thresholds: 2/1 gives 2.0 and class 1, and 3/1 gives class 2.
    return r < 1.7 ? 0 : r < 2.83 ? 1 : 2;
}

const char* ExifEx::focalLengthText() const {
    std::uint32_t num, den;
    if (!rationalAt(exif, 0x920A, 0, num, den) || den == 0) return empty();
    return format("%1.0f", static_cast<double>(num) / den);
}

const char* ExifEx::exposureBiasText() const {
    std::uint32_t n, d;
    if (!rationalAt(exif, 0x9204, 0, n, d) || d == 0) return empty();
    // Both words are sign-extended to 64 bits so num*10 cannot overflow. -1/3 prints "-0.33", and
    // 1/2 prints "0.5" because 10 % 2 is 0.
    std::int64_t num = static_cast<std::int32_t>(n), den = static_cast<std::int32_t>(d);
    double v = static_cast<double>(num) / den;
    return format((num * 10) % den ? "%1.2f" : "%1.1f", v);
}

const char* ExifEx::makerNoteZoomText() const {
    std::uint32_t n, d;
    if (!rationalAt(makerNote, 0x1011, 0, n, d) || d == 0) return empty();
    std::int64_t num = static_cast<std::int32_t>(n), den = static_cast<std::int32_t>(d);
    // 3/2 prints "1.5"; 4/2 prints "2".
    return format(num % den ? "%1.1f" : "%1.0f", static_cast<double>(num) / den);
}

const char* ExifEx::digitalZoomText() const {
    std::uint32_t num, den;
    if (!rationalAt(exif, 0xA404, 0, num, den) || den == 0 || num == 0) return empty();
    // The value is rounded to hundredths before printing; a zero numerator gives an empty text.
    double v = std::floor(static_cast<double>(num) * 100 / den + 0.5) / 100;
    return format("%.2f", v);
}

const char* ExifEx::gpsVersionText() const {
    const ExifEntry* e = gps.find(0);
    // Four values of a 1-byte type are needed to form the four fields.
    if (!e || !e->data || e->count < 4 || exifTypeSize(e->type) != 1) return empty();
    return format("%d.%d.%d.%d", e->data[0], e->data[1], e->data[2], e->data[3]);
}

const char* ExifEx::gpsCoordinateText(std::uint16_t tag, const char* const* units) const {
    char out[sizeof gText] = "";
    std::size_t used = 0;
    for (std::uint32_t i = 0; i < 3; ++i) {
        std::uint32_t num, den;
        if (!rationalAt(gps, tag, i, num, den) || den == 0) break;
        int p = 0;
        // p counts the digits needed to reach den: den 1 gives 0 places, and den 60 or 100 gives
        // 2; 64 bits keep ten from wrapping.
        for (std::uint64_t ten = 1; ten < den; ten *= 10) ++p;
        // Without units the parts are separated by spaces: 35/1, 40/1, 1234/100 gives "35 40
        // 12.34". Output stops after the first part printed with decimals.
        const char* before = !units && i > 0 ? " " : "";
        const char* after = units && units[i] ? units[i] : "";
        int n = std::snprintf(out + used, sizeof out - used, "%s%1.*f%s", before, p, static_cast<double>(num) / den,
                              after);
        // The text is built in a local buffer; if any part does not fit, the result is empty
        // rather than partial.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof out - used) return empty();
        used += n;
        if (p > 0) break;
    }
    std::memcpy(gText, out, sizeof gText);
    return gText;
}

const char* ExifEx::gpsAltitudeText() const {
    std::uint32_t num, den;
    if (!rationalAt(gps, 6, 0, num, den) || den == 0) return empty();
    // Integer division truncates the altitude toward zero.
    return format("%lu", static_cast<unsigned long>(num / den));
}

long long ExifEx::gpsTimeStamp() const {
    std::uint32_t v[3][2];
    for (std::uint32_t i = 0; i < 3; ++i)
        if (!rationalAt(gps, 7, i, v[i][0], v[i][1]) || v[i][1] == 0) return -1;
    std::tm t{};
    // The calendar day is fixed, so the result varies only with hour, minute and second in local
    // time. tm_isdst of -1 lets mktime decide daylight saving, and mktime's -1 on failure is
    // passed through.
    t.tm_year = 101;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = static_cast<int>(v[0][0] / v[0][1]);
    t.tm_min = static_cast<int>(v[1][0] / v[1][1]);
    t.tm_sec = static_cast<int>(v[2][0] / v[2][1]);
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}

}  // namespace codec
