#pragma once

// Clock: the game's calendar date and time of day. A year always has 365 days in this count;
// leap days exist only in the calendar conversion (DaysInMonth). Time inside the year is kept
// as whole fiftieths of a second (timeInYear32) plus the part of a tick not applied yet
// (changeTime), with the year fraction and the day fraction derived from them.
//
// There is one global clock (GClock), advanced by the world every frame. Main thread only.

#include <cstdint>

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

class Clock {
public:
  static constexpr int32_t kTicksPerDay = 4320000;     // 86 400 s x 50
  static constexpr int32_t kTicksPerYear = 1576800000;  // 365 days
  static constexpr float kOneHour = 1.0f / 8760.0f;     // as a fraction of a year
  static constexpr float kOneMinute = kOneHour / 60.0f;
  static constexpr float kOneSecond = kOneMinute / 60.0f;

  // 1 May 1985, 10:00.
  Clock();

  // Adds delta (a fraction of a year); true when the whole-tick time changed.
  bool Advance(float delta);
  // Sets the clock to a + b of the year (both fractions of a year) in the given year.
  void SetTime(float a, float b, int year);
  // The calendar form of the clock's time.
  void GetDateTime(ClockDateTime& out) const;

  int32_t GetTimeInYear32() const { return timeInYear32_; }
  float GetTimeInYear() const { return timeInYear_; }
  float GetChangeTime() const { return changeTime_; }
  float GetTimeOfDay() const { return timeOfDay_; }
  int GetYear() const { return year_; }

private:
  void WrapIntoYear();
  void UpdateDerived();

  int32_t timeInYear32_ = 0;
  float timeInYear_ = 0.0f;
  float changeTime_ = 0.0f;
  float timeOfDay_ = 0.0f;
  int32_t year_ = 1985;
};

// Days of a month (0..11) in a calendar year; February has 29 in leap years.
int DaysInMonth(int year, int month);

// The global clock.
extern Clock GClock;
