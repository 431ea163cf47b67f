#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "ExifDisplayInfo.h"
#include "ExifEx.h"

using namespace codec;

namespace {

// Stores one rational as two uint32 words. A signed value such as uint32_t(-2) reads back as -2
// when the type is SRATIONAL.
void setRational(ExifTagList& list, std::uint16_t tag, std::uint16_t type, std::uint32_t num, std::uint32_t den) {
    std::uint32_t r[2] = {num, den};
    list.set(tag, type, 1, r);
}

void setText(ExifTagList& list, std::uint16_t tag, const char* s) {
    // The count includes the terminating NUL.
    list.set(tag, kAscii, std::uint32_t(std::string(s).size() + 1), s);
}

}  // namespace

TEST(ExifTexts, ExposureFromTimeOrShutterSpeed) {
    // ExposureTime below 1 is shown as 1 over the reciprocal (10/13 gives "1/1.3"), and a zero
    // denominator gives "". ShutterSpeedValue is an exponent: 6 gives "1/60", -1 gives "2", 20
    // gives "1/1000000" and 3.9 gives "1/15". Too large a value, such as 20.05, gives "".
    const struct {
        bool time;  // ExposureTime, else ShutterSpeedValue (SRATIONAL)
        std::int64_t num, den;
        const char* text;
    } cases[] = {
        {true, 1, 60, "1/60"},       {true, 10, 13, "1/1.3"},     {true, 13, 10, "1.3"},
        {true, 2, 1, "2"},           {true, 0, 1, "0"},           {true, 1, 0, ""},
        {true, 4294967295LL, 1, "4294967295"},
        {false, 6, 1, "1/60"},       {false, -1, 1, "2"},         {false, 2005, 100, ""},
        {false, 0, 1, "1"},          {false, 20, 1, "1/1000000"},  {false, 39, 10, "1/15"},
        {false, 5, 0, ""},           {false, -2147483647LL, 1, ""},
    };
    for (const auto& c : cases) {
        ExifEx exif;
        // The int64 values are cut to 32 bits, so -1 is stored as 0xFFFFFFFF and read back as -1
        // under SRATIONAL.
        setRational(exif.exif, c.time ? 0x829A : 0x9201, c.time ? kRational : kSRational, std::uint32_t(c.num),
                    std::uint32_t(c.den));
        EXPECT_STREQ(exif.exposureText(), c.text) << c.num << "/" << c.den;
    }
    // A zero denominator of ExposureTime does not fall back to ShutterSpeedValue.
    ExifEx exif;
    setRational(exif.exif, 0x829A, kRational, 1, 0);
    setRational(exif.exif, 0x9201, kSRational, 6, 1);
    EXPECT_STREQ(exif.exposureText(), "");
    // With neither tag present the text is empty.
    EXPECT_STREQ(ExifEx().exposureText(), "");
}

TEST(ExifTexts, ApertureFromFNumberOrApertureValue) {
    // FNumber 2.8 and 8 keep one decimal, while values from 11 up show two significant digits (225
    // gives "F220"). Below 1, a zero denominator or 4294967295 gives "". ApertureValue 6 and 3
    // give "F8.0" and "F2.8".
    const struct {
        std::uint16_t tag;
        std::uint32_t num, den;
        const char* text;
    } cases[] = {
        {0x829D, 28, 10, "F2.8"},   {0x829D, 8, 1, "F8.0"},   {0x829D, 160, 1, "F160"}, {0x829D, 225, 1, "F220"},
        {0x829D, 11, 1, "F11"},     {0x829D, 1, 100, ""},     {0x829D, 5, 0, ""},
        {0x829D, 4294967295u, 1, ""}, {0x829D, 123456, 1, "F120000"},
        {0x9202, 6, 1, "F8.0"},     {0x9202, 3, 1, "F2.8"},   {0x9202, 3, 0, ""},
    };
    for (const auto& c : cases) {
        ExifEx exif;
        setRational(exif.exif, c.tag, kRational, c.num, c.den);
        EXPECT_STREQ(exif.apertureText(), c.text) << std::hex << c.tag << std::dec << " " << c.num << "/" << c.den;
    }
    EXPECT_STREQ(ExifEx().apertureText(), "");
}

TEST(ExifTexts, QualityClasses) {
    // Photometric 2 with "FINE   " gives 4, photometric 6 gives 3, and photometric 1 gives -1.
    // Otherwise the maker-note text decides: BASIC 0, NORMAL 1, FINE 2, others -1. Without it,
    // compressed bits per pixel decides, depending on the model, and a zero denominator gives -1.
    const struct {
        int photometric;  // 0: absent
        const char* quality;  // maker-note 0x1000, or null
        std::uint32_t num, den;  // CompressedBitsPerPixel (den 0xFFFFFFFF: absent)
        const char* model;
        int expected;
    } cases[] = {
        {2, "FINE   ", 1, 1, nullptr, 4},
        {6, nullptr, 1, 1, nullptr, 3},
        {1, nullptr, 1, 1, nullptr, -1},
        {0, "BASIC  ", 4, 1, nullptr, 0},
        {0, "NORMAL ", 4, 1, nullptr, 1},
        {0, "FINE   ", 1, 1, nullptr, 2},
        {0, "Hi     ", 1, 1, nullptr, -1},
        {0, nullptr, 7, 5, "RT-8", 1},
        {0, nullptr, 3, 2, "ROVAN-S50", -1},
        {0, nullptr, 3, 2, "RT-9", 0},
        {0, nullptr, 3, 1, "RT-10", 2},
        {0, nullptr, 4, 1, "ROVAN-S80", -1},
        {0, nullptr, 5, 2, nullptr, 1},
        {0, nullptr, 3, 1, nullptr, 2},
        {0, nullptr, 3, 0, nullptr, -1},
        {0, nullptr, 0, 0xFFFFFFFFu, nullptr, -1},
    };
    for (const auto& c : cases) {
        ExifEx exif;
        std::uint16_t p = std::uint16_t(c.photometric);
        if (c.photometric) exif.ifd0.set(0x106, kShort, 1, &p);
        if (c.quality) exif.makerNote.set(0x1000, kAscii, 8, c.quality);
        if (c.den != 0xFFFFFFFFu) setRational(exif.exif, 0x9102, kRational, c.num, c.den);
        if (c.model) setText(exif.ifd0, 272, c.model);
        EXPECT_EQ(exif.qualityClass(), c.expected)
            << c.photometric << " " << (c.quality ? c.quality : "-") << " " << c.num << "/" << c.den;
    }
}

TEST(ExifTexts, FurtherTexts) {
    ExifEx exif;
    setRational(exif.exif, 0x920A, kRational, 355, 10);
    // 355/10 = 35.5 rounds to "36".
    EXPECT_STREQ(exif.focalLengthText(), "36");
    setRational(exif.exif, 0x9204, kSRational, std::uint32_t(-2), 3);
    // -2/3 is shown with two decimals as "-0.67".
    EXPECT_STREQ(exif.exposureBiasText(), "-0.67");
    setRational(exif.exif, 0x9204, kSRational, 1, 2);
    EXPECT_STREQ(exif.exposureBiasText(), "0.5");
    setRational(exif.makerNote, 0x1011, kSRational, 3, 2);
    EXPECT_STREQ(exif.makerNoteZoomText(), "1.5");
    setRational(exif.makerNote, 0x1011, kSRational, 4, 2);
    EXPECT_STREQ(exif.makerNoteZoomText(), "2");
    setRational(exif.exif, 0xA404, kRational, 2005, 1000);
    // 2005/1000 = 2.005 is shown as "2.01".
    EXPECT_STREQ(exif.digitalZoomText(), "2.01");
    const std::uint8_t version[4] = {2, 2, 0, 0};
    exif.gps.set(0, kByte, 4, version);
    EXPECT_STREQ(exif.gpsVersionText(), "2.2.0.0");
    const std::uint32_t latitude[6] = {35, 1, 4012, 100, 0, 1};
    exif.gps.set(2, kRational, 3, latitude);
    const char* const units[] = {"d", "m", "s"};
    // 35 degrees and 4012/100 = 40.12 minutes; the zero seconds are left out. Without units a
    // space separates the parts.
    EXPECT_STREQ(exif.gpsCoordinateText(2, units), "35d40.12m");
    EXPECT_STREQ(exif.gpsCoordinateText(2, nullptr), "35 40.12");
    setRational(exif.gps, 6, kRational, 1234, 10);
    // 123.4 is shown as "123".
    EXPECT_STREQ(exif.gpsAltitudeText(), "123");
    // With no time tag (7) the stamp is -1.
    EXPECT_EQ(exif.gpsTimeStamp(), -1);
}

TEST(ExifTexts, GpsTimeStampIsThatTimeOnTheFirstOfJanuary2001) {
    const struct {
        std::uint32_t values[6];  // hour, minute, second as rationals
        int hour, minute, second;  // -1: no time
    } cases[] = {
        {{12, 1, 30, 1, 15, 1}, 12, 30, 15},
        {{235, 10, 594, 10, 599, 10}, 23, 59, 59},  // fractions are cut off
        {{0, 1, 0, 1, 0, 1}, 0, 0, 0},
        {{12, 1, 30, 0, 15, 1}, -1, 0, 0},
    };
    for (const auto& c : cases) {
        ExifEx exif;
        exif.gps.set(7, kRational, 3, c.values);
        // The stamp is read back through localtime, so the expected fields are local clock values.
        const long long stamp = exif.gpsTimeStamp();
        if (c.hour < 0) {
            EXPECT_EQ(stamp, -1);
            continue;
        }
        ASSERT_GT(stamp, 0);
        const std::time_t t = static_cast<std::time_t>(stamp);
        const std::tm* local = std::localtime(&t);
        ASSERT_NE(local, nullptr);
        // tm_year 101 is 2001 and tm_mon 0 is January.
        EXPECT_EQ(local->tm_year, 101);
        EXPECT_EQ(local->tm_mon, 0);
        EXPECT_EQ(local->tm_mday, 1);
        EXPECT_EQ(local->tm_hour, c.hour);
        EXPECT_EQ(local->tm_min, c.minute);
        EXPECT_EQ(local->tm_sec, c.second);
    }
}

TEST(ExifDisplayRecord, LinesKeepTheirPlaces) {
    ExifEx exif;
    setText(exif.ifd0, 272, "RT-8");
    setText(exif.exif, 36867, "2024:05:06 07:08:09");
    setRational(exif.exif, 0x829A, kRational, 1, 60);
    setRational(exif.exif, 0x9102, kRational, 7, 5);
    toolkit::ExifDisplayInfo info;
    info.fill(exif);
    EXPECT_EQ(info.line(0), nullptr);
    EXPECT_STREQ(info.line(1), "RT-8");
    EXPECT_STREQ(info.line(2), "2024:05:06 07:08:09");
    EXPECT_STREQ(info.line(3), "1/60");
    EXPECT_STREQ(info.line(4), "");
    // 7/5 bits per pixel with model "RT-8" gives class 1, as in QualityClasses.
    EXPECT_EQ(info.qualityClass, 1);
}

TEST(ExifTextTags, UserCommentCodesAndQualityTexts) {
    ExifEx exif;
    char buffer[8] = "xxxxxxx";
    // Without a comment tag the result is 0.
    EXPECT_EQ(exif.userComment(buffer, sizeof buffer), 0);
    exif.setUserComment("hello world");
    // Plain ASCII text is stored after an 8-byte code, "ASCII" padded with NULs.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(exif.exif.value(0x9286)), 8), std::string("ASCII\0\0\0", 8));
    EXPECT_EQ(exif.userComment(buffer, sizeof buffer), 1);
    // An 8-byte buffer takes 7 characters plus NUL, so the text is cut short.
    EXPECT_STREQ(buffer, "hello w");
    char untouched = 'u';
    EXPECT_EQ(exif.userComment(&untouched, 0), 1);  // no room: nothing written
    EXPECT_EQ(untouched, 'u');
    exif.setUserComment("caf\xc3\xa9");
    // Text with non-ASCII bytes gets an 8-byte code of zeros, and the bytes read back unchanged.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(exif.exif.value(0x9286)), 8), std::string(8, '\0'));
    EXPECT_EQ(exif.userComment(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "caf\xc3\xa9");
    exif.exif.set(0x9286, kUndefined, 10, "UNICODE\0ab");
    // A UNICODE code gives -1, and so does an entry shorter than the 8-byte code.
    EXPECT_EQ(exif.userComment(buffer, sizeof buffer), -1);
    exif.exif.set(0x9286, kUndefined, 7, "ASCII\0\0");
    EXPECT_EQ(exif.userComment(buffer, sizeof buffer), -1);
    exif.setUserComment("");
    // An empty comment removes the tag.
    EXPECT_EQ(exif.exif.find(0x9286), nullptr);

    const struct {
        int index, expected;
    } qualities[] = {{0, 0}, {1, 1}, {2, 2}, {3, -1}, {9, -1}};
    for (const auto& q : qualities) {
        exif.setQuality(q.index);
        EXPECT_EQ(exif.qualityClass(), q.expected) << q.index;
    }
    exif.setCopyright("Photo", 0);
    exif.setCopyright("Edit", 1);
    EXPECT_STREQ(exif.copyright(1), "Edit");
    exif.setImageDescription("A hill");
    EXPECT_STREQ(exif.imageDescription(), "A hill");
}
