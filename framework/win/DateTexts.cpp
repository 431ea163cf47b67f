/*
 * Turns seconds since 1970 and Exif date-time texts into locale texts and packed integers. Both
 * inputs go first to a SYSTEMTIME through toSystemTime or parseExifDateTime. The result is wrapped
 * in Converted, so a failed conversion reaches the shared writers as a null pointer, and the
 * writers then give an empty text or -1.
 */
#include "DateTexts.h"

#include <cstring>

namespace framework {

namespace {

void dateText(const SYSTEMTIME* st, char* buffer, int size) {
    if (size <= 0) return;
    // The buffer is emptied first, so a null time or a failing GetDateFormatA leaves an empty
    // text.
    buffer[0] = 0;
    if (st && GetDateFormatA(LOCALE_USER_DEFAULT, 0, st, nullptr, buffer, size) == 0) buffer[0] = 0;
}

void timeText(const SYSTEMTIME* st, char* buffer, int size) {
    if (size <= 0) return;
    buffer[0] = 0;
    if (st && GetTimeFormatA(LOCALE_USER_DEFAULT, 0, st, nullptr, buffer, size) == 0) buffer[0] = 0;
}

void dateTimeText(const SYSTEMTIME* st, char* buffer, int size) {
    if (size <= 0) return;
    dateText(st, buffer, size);
    const int used = static_cast<int>(std::strlen(buffer));
    // The time follows only a non-empty date, and only with room for the blank and at least one
    // more character. For size 12 and an 8-character date, the time gets the last 3 bytes.
    if (used == 0 || used + 2 >= size) return;
    buffer[used] = ' ';
    buffer[used + 1] = 0;
    timeText(st, buffer + used + 1, size - used - 1);
}

void pack(const SYSTEMTIME* st, int* date, int* clock) {
    if (!st) {
        if (date) *date = -1;
        if (clock) *clock = -1;
        return;
    }
    // Each field below the year fits in a byte, so packed values compare in time order. For
    // example, 13:45:30 packs as 13*65536 + 45*256 + 30 = 863518.
    if (date) *date = st->wYear * 65536 + st->wMonth * 256 + st->wDay;
    if (clock) *clock = st->wHour * 65536 + st->wMinute * 256 + st->wSecond;
}

// The converted time, or null.
struct Converted {
    SYSTEMTIME st{};
    bool ok = false;
    // The pointer points into this object. Callers pass fromTime(...).get() straight into a call,
    // where the temporary lives to the end of the full expression.
    const SYSTEMTIME* get() const { return ok ? &st : nullptr; }
};

Converted fromTime(std::time_t time) {
    Converted c;
    c.ok = toSystemTime(time, &c.st) != 0;
    return c;
}

Converted fromExif(const char* text) {
    Converted c;
    c.ok = parseExifDateTime(text, &c.st) != 0;
    return c;
}

}  // namespace

int toSystemTime(std::time_t time, SYSTEMTIME* result) {
    const __time64_t t = time;
    std::tm local{};
    // _localtime64_s answers non-zero for times it cannot convert.
    if (_localtime64_s(&local, &t) != 0) return 0;
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0.
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    st.wSecond = static_cast<WORD>(local.tm_sec);
    if (result) *result = st;
    return 1;
}

void formatDate(std::time_t time, char* buffer, int size) { dateText(fromTime(time).get(), buffer, size); }
void formatTime(std::time_t time, char* buffer, int size) { timeText(fromTime(time).get(), buffer, size); }
void formatDateTime(std::time_t time, char* buffer, int size) { dateTimeText(fromTime(time).get(), buffer, size); }

int parseExifDateTime(const char* text, SYSTEMTIME* result) {
    static const char kPattern[] = "9999:99:99 99:99:99";
    if (!text) return 0;
    // The loop stops at the first mismatch, and a terminator never matches a digit, colon or
    // blank, so a short text is rejected without reading past its end.
    for (int i = 0; kPattern[i]; ++i) {
        const char c = text[i];
        if (kPattern[i] == '9' ? !(c >= '0' && c <= '9') : c != kPattern[i]) return 0;
    }
    // Anything after the 19 pattern characters rejects the text.
    if (text[sizeof kPattern - 1] != 0) return 0;
    auto number = [text](int at, int digits) {
        int v = 0;
        for (int i = 0; i < digits; ++i) v = v * 10 + (text[at + i] - '0');
        return static_cast<WORD>(v);
    };
    SYSTEMTIME st{};
    st.wYear = number(0, 4);
    st.wMonth = number(5, 2);
    st.wDay = number(8, 2);
    st.wHour = number(11, 2);
    st.wMinute = number(14, 2);
    st.wSecond = number(17, 2);
    if (result) *result = st;
    return 1;
}

void formatExifDate(const char* text, char* buffer, int size) { dateText(fromExif(text).get(), buffer, size); }
void formatExifTime(const char* text, char* buffer, int size) { timeText(fromExif(text).get(), buffer, size); }
void formatExifDateTime(const char* text, char* buffer, int size) { dateTimeText(fromExif(text).get(), buffer, size); }

void packDateTime(std::time_t time, int* date, int* clock) { pack(fromTime(time).get(), date, clock); }
void packExifDateTime(const char* text, int* date, int* clock) { pack(fromExif(text).get(), date, clock); }

}  // namespace framework
