// Dates and times as texts of the user's locale, and Exif date-time texts
// ("YYYY:MM:DD hh:mm:ss").  Time values are the runtime's seconds since 1970,
// read in local time.
//
// Every formatting function writes an empty text when its input cannot be
// converted and leaves the buffer alone when `size` is not positive.  Free
// functions, safe on any thread.
#pragma once

#include <windows.h>

#include <ctime>

namespace framework {

// The local time of `time` (day of week and milliseconds 0); 0 when it
// cannot be converted.
int toSystemTime(std::time_t time, SYSTEMTIME* result);
void formatDate(std::time_t time, char* buffer, int size);
void formatTime(std::time_t time, char* buffer, int size);
// The date, a blank and the time (the time only after a date and while room remains).
void formatDateTime(std::time_t time, char* buffer, int size);

// 1 and the time when `text` is exactly "9999:99:99 99:99:99" with digits for
// the nines; else 0.
int parseExifDateTime(const char* text, SYSTEMTIME* result);
void formatExifDate(const char* text, char* buffer, int size);
void formatExifTime(const char* text, char* buffer, int size);
void formatExifDateTime(const char* text, char* buffer, int size);

// year * 65536 + month * 256 + day, and hour * 65536 + minute * 256 + second;
// both -1 when the input cannot be converted.
void packDateTime(std::time_t time, int* date, int* clock);
void packExifDateTime(const char* text, int* date, int* clock);

}  // namespace framework
