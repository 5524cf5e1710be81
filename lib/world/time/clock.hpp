#pragma once

// Clock: the game's calendar date and time of day. A year always has 365 days in this count;
// leap days exist only in the calendar conversion (DaysInMonth). Time inside the year is kept
// as whole fiftieths of a second (timeInYear32) plus the part of a tick not applied yet
// (changeTime), with the year fraction and the day fraction derived from them.
//
// There is one global clock (GClock), advanced by the world every frame. Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"

// The broken-down calendar time: the fields of the standard C calendar record.
struct ClockDateTime {
  int seconds = 0;
  int minutes = 0;
  int hours = 0;
  int dayOfMonth = 1;     // 1..31
  int month = 0;          // 0..11
  int yearsSince1900 = 0;
  int weekday = 0;        // 0..6, 0 Sunday
  int dayOfYear = 0;      // 0..365
  int daylight = 0;
};

// The clock's four values in the network command that synchronises it (the year is not sent).
struct ClockTransfer {
  float timeInYear = 0.0f;
  int32_t timeInYear32 = 0;
  float changeTime = 0.0f;
  float timeOfDay = 0.0f;
};

class Clock : public SerializeClass {
public:
  static constexpr int32_t kTicksPerDay = 4320000;     // 86 400 s x 50
  static constexpr int32_t kTicksPerYear = 1576800000;  // 365 days
  static constexpr float kOneHour = 1.0f / 8760.0f;     // as a fraction of a year
  static constexpr float kOneMinute = kOneHour / 60.0f;
  static constexpr float kOneSecond = kOneMinute / 60.0f;

  // 1 May 1985, 10:00.
  Clock();

  // The largest step Advance and SetTime take, in years: far beyond any jump a mission makes,
  // small enough that the tick count stays exact.
  static constexpr float kMostYearsPerStep = 100000.0f;

  // Adds delta (a fraction of a year); true when the whole-tick time changed. A step of any
  // number of years moves the year by as many. A step that is not a number, is infinite, is
  // larger than kMostYearsPerStep or would move the year out of 32 bits is refused: false, and
  // the clock keeps its time.
  bool Advance(float delta);
  // Sets the clock to a + b of the year (both fractions of a year) in the given year; sums
  // outside the year move the year by whole years. Values Advance refuses are refused the same
  // way (false, the clock keeps its time).
  bool SetTime(float a, float b, int year);
  // The calendar form of the clock's time.
  void GetDateTime(ClockDateTime& out) const;
  // GetDateTime, then FormatDateTime into out (size bytes, always terminated).
  void FormatDate(const char* format, char* out, int size) const;

  // Save keys "timeInYear", "timeInYear32" (default 0), "changeTime", "timeOfDay", "year"; the
  // first failing key's code. A loaded "timeInYear32" of 0 is rebuilt from "timeInYear". A save
  // whose values cannot be a time of the year (outside the year, not numbers) is refused with
  // LSStructure and a report line, and the clock keeps its time.
  LSError Serialize(ParamArchive& ar) override;
  void TransferWrite(ClockTransfer& message) const;
  // Takes the server's values; values that cannot be a time of the year are refused (false, a
  // report line) and the clock keeps its time. The year stays.
  bool TransferRead(const ClockTransfer& message);

  int32_t GetTimeInYear32() const { return timeInYear32_; }
  float GetTimeInYear() const { return timeInYear_; }
  float GetChangeTime() const { return changeTime_; }
  float GetTimeOfDay() const { return timeOfDay_; }
  int GetYear() const { return year_; }

private:
  // Sets timeInYear32 and the year from a tick count of any size relative to the start of
  // `year`; false (nothing changed) when the year would leave 32 bits.
  bool WrapIntoYear(int64_t ticks, int64_t year);
  void UpdateDerived();

  int32_t timeInYear32_ = 0;
  float timeInYear_ = 0.0f;
  float changeTime_ = 0.0f;
  float timeOfDay_ = 0.0f;
  int32_t year_ = 1985;
};

// Days of a month (0..11) in a calendar year; February has 29 in leap years.
int DaysInMonth(int year, int month);

// The fraction of the year of a date text "day/month/year" and a time text "hour:minute";
// missing numbers count as 0. The year is written to year. Half a second is added so that the
// whole-tick conversion never lands just before the minute. A number larger than 999 999 999
// is refused: the result is 0, year is left as it was, *valid (when given) is false and a
// report line names the texts; otherwise *valid is true.
float ParseDateTime(const char* date, const char* time, int& year, bool* valid = nullptr);
// The same from numbers (month 1..12, day 1..31).
float DateToTimeInYear(int year, int month, int day, int hour, int minute);
// Copies format into out (size bytes, always terminated), replacing %H (hours as the C format
// "% 2d" writes them: a space, then the digits: " 7", " 12"), %M, %S (two digits, zero padded),
// %a, %b (localised weekday and month names), %d (day of month, no padding) and %y (years since
// 1900: 110 for 2010). Any other character after % is dropped together with the %; a % at the
// very end ends the output. The format comes from content and is never handed to a C
// formatting function.
void FormatDateTime(const char* format, char* out, int size, const ClockDateTime& t);

// The global clock.
extern Clock GClock;
