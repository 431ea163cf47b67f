// Dates and times: Exif texts parsed exactly, packed day and clock values,
// locale texts that are empty on bad input and untouched without room.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "DateTexts.h"

using namespace framework;

namespace {

constexpr int kDay = 1999 * 65536 + 7 * 256 + 15;
constexpr int kClock = 10 * 65536 + 20 * 256 + 30;

}  // namespace

TEST(DateTime, ExifTextsMatchTheirPatternExactly) {
    struct {
        const char* text;
        int ok;
    } cases[] = {
        {"1999:07:15 10:20:30", 1},  {"1999:07:15 10:20:30 ", 0}, {"1999:07:15 10:20:3", 0},
        {"1999-07-15 10:20:30", 0},  {"1999:07:15T10:20:30", 0},  {"199a:07:15 10:20:30", 0},
        {"", 0},                     {"    :  :     :  :  ", 0},
    };
    for (const auto& c : cases) {
        SYSTEMTIME st{};
        EXPECT_EQ(parseExifDateTime(c.text, &st), c.ok) << c.text;
        int day = 0, clock = 0;
        packExifDateTime(c.text, &day, &clock);
        EXPECT_EQ(day, c.ok ? kDay : -1) << c.text;
        EXPECT_EQ(clock, c.ok ? kClock : -1) << c.text;
        char text[64] = "untouched";
        formatExifDateTime(c.text, text, sizeof text);
        EXPECT_EQ(text[0] != 0, c.ok == 1) << c.text << ": " << text;
    }
    EXPECT_EQ(parseExifDateTime(nullptr, nullptr), 0);
}

TEST(DateTime, TimeValuesPackAndFormatInLocalTime) {
    std::tm local{};
    local.tm_year = 99;
    local.tm_mon = 6;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    ASSERT_NE(when, static_cast<std::time_t>(-1));

    int day = 0, clock = 0;
    packDateTime(when, &day, &clock);
    EXPECT_EQ(day, kDay);
    EXPECT_EQ(clock, kClock);
    SYSTEMTIME st{};
    ASSERT_EQ(toSystemTime(when, &st), 1);
    EXPECT_EQ(st.wDayOfWeek, 0);
    EXPECT_EQ(st.wMilliseconds, 0);

    // The time value and its Exif text give the same texts.
    char date[64], exifDate[64], both[128], exifBoth[128];
    formatDate(when, date, sizeof date);
    formatExifDate("1999:07:15 10:20:30", exifDate, sizeof exifDate);
    EXPECT_STRNE(date, "");
    EXPECT_STREQ(date, exifDate);
    formatDateTime(when, both, sizeof both);
    formatExifDateTime("1999:07:15 10:20:30", exifBoth, sizeof exifBoth);
    EXPECT_STREQ(both, exifBoth);
    char time[64];
    formatTime(when, time, sizeof time);
    EXPECT_EQ(std::string(both), std::string(date) + " " + time);

    // Room for the date and its blank only: no time.
    char tight[64];
    const int dateLength = static_cast<int>(std::strlen(date));
    formatDateTime(when, tight, dateLength + 2);
    EXPECT_STREQ(tight, date);
}

TEST(DateTime, UnconvertibleTimesAndEmptyBuffers) {
    // The runtime converts no time before 1970, nor one past the year 3000;
    // the 32-bit build's time_t (32 bits in that runtime) cannot even hold
    // the latter, so there the time before the epoch stands alone.
    std::vector<std::time_t> unconvertible = {-1, -86400};
    if (sizeof(std::time_t) == 8) unconvertible.push_back(static_cast<std::time_t>(std::int64_t{1} << 40));
    char text[16];
    for (const std::time_t time : unconvertible) {
        SCOPED_TRACE(static_cast<long long>(time));
        int day = 0, clock = 0;
        packDateTime(time, &day, &clock);
        EXPECT_EQ(day, -1);
        EXPECT_EQ(clock, -1);
        EXPECT_EQ(toSystemTime(time, nullptr), 0);
        strcpy(text, "untouched");
        formatDate(time, text, sizeof text);
        EXPECT_STREQ(text, "");
    }

    strcpy(text, "untouched");
    formatDateTime(0, text, 0);
    formatExifDate("1999:07:15 10:20:30", text, 0);
    formatTime(0, text, -1);
    EXPECT_STREQ(text, "untouched") << "size 0 leaves the buffer alone";
}
