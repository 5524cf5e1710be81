#include "world/time/clock.hpp"

#include <cmath>
#include <cstdint>

#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

Clock GClock;

namespace {
// Nearest integer, ties to even, of a double (the tick arithmetic needs more than float).
int64_t RoundTicks(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// Days from 1 January 1970 to the given date of the proleptic Gregorian calendar (month 1..12).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date (year, month 1..12, day 1..31) of a day count from 1 January 1970.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}
}  // namespace

// Set in whole ticks: 120/365 and ten hours as float fractions of a year fall a few ticks short
// of 10:00, which would read as 09:59:59.
Clock::Clock() : timeInYear32_(120 * kTicksPerDay + 10 * (kTicksPerDay / 24)), year_(1985) { UpdateDerived(); }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 0 || month > 11) return 0;
  if (month == 1 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[month];
}

bool Clock::WrapIntoYear(int64_t ticks, int64_t year) {
  // Floor division: a jump of several years (either way) moves the year by whole years.
  int64_t years = ticks / kTicksPerYear;
  if (ticks % kTicksPerYear < 0) years--;
  const int64_t newYear = year + years;
  if (newYear < INT32_MIN || newYear > INT32_MAX) return false;
  timeInYear32_ = static_cast<int32_t>(ticks - years * kTicksPerYear);
  year_ = static_cast<int32_t>(newYear);
  return true;
}

void Clock::UpdateDerived() {
  timeInYear_ = static_cast<float>(timeInYear32_) / static_cast<float>(kTicksPerYear);
  timeOfDay_ = static_cast<float>(timeInYear32_ % kTicksPerDay) / static_cast<float>(kTicksPerDay) +
               changeTime_ * 365.0f;
}

bool Clock::Advance(float delta) {
  const float change = changeTime_ + delta;
  if (!std::isfinite(change) || std::fabs(change) > kMostYearsPerStep) return false;
  bool changed = false;
  if (std::fabs(change) > kOneSecond / 4.0f) {
    const double ticks = static_cast<double>(change) * kTicksPerYear;
    const int64_t n = RoundTicks(ticks);
    if (!WrapIntoYear(timeInYear32_ + n, year_)) return false;
    changeTime_ = static_cast<float>((ticks - static_cast<double>(n)) / kTicksPerYear);
    changed = true;
  } else {
    changeTime_ = change;
  }
  UpdateDerived();
  return changed;
}

bool Clock::SetTime(float a, float b, int year) {
  if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > kMostYearsPerStep || std::fabs(b) > kMostYearsPerStep) {
    return false;
  }
  const double ta = static_cast<double>(a) * kTicksPerYear;
  const double tb = static_cast<double>(b) * kTicksPerYear;
  const int64_t ra = RoundTicks(ta);
  const int64_t rb = RoundTicks(tb);
  if (!WrapIntoYear(ra + rb, year)) return false;
  changeTime_ = static_cast<float>(((ta - static_cast<double>(ra)) + (tb - static_cast<double>(rb))) / kTicksPerYear);
  UpdateDerived();
  return true;
}

void Clock::GetDateTime(ClockDateTime& out) const {
  int day = timeInYear32_ / kTicksPerDay;
  float t = timeOfDay_;
  if (t > 1.0f) {
    t -= 1.0f;
    day++;
  } else if (t < 0.0f) {
    t += 1.0f;
    day--;
  }
  // The day count becomes a date the way the calendar routine normalises a record at noon: a
  // day before 1 January or after 31 December rolls into the neighbouring year.
  int64_t y = 0;
  int m = 1;
  int d = 1;
  const int64_t days = DaysFromCivil(year_, 1, 1) + day;
  CivilFromDays(days, y, m, d);
  ClockDateTime r;
  r.yearsSince1900 = static_cast<int>(y - 1900);
  r.month = m - 1;
  r.dayOfMonth = d;
  r.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday
  r.dayOfYear = static_cast<int>(days - DaysFromCivil(y, 1, 1));
  const float h = t * 24.0f;
  r.hours = static_cast<int>(std::floor(h));
  const float mins = (h - static_cast<float>(r.hours)) * 60.0f;
  r.minutes = static_cast<int>(std::floor(mins));
  r.seconds = static_cast<int>(std::floor((mins - static_cast<float>(r.minutes)) * 60.0f));
  out = r;
}

void Clock::FormatDate(const char* format, char* out, int size) const {
  ClockDateTime t;
  GetDateTime(t);
  FormatDateTime(format, out, size, t);
}

namespace {
// The largest number a date or time text may hold: the day and month sums stay far inside int.
constexpr int64_t kMostDateNumber = 999999999;

// Reads up to count decimal numbers separated by sep, as the "%d<sep>%d..." scan does: reading
// stops at the first place that does not match; numbers not read stay 0. False when a number
// is larger than kMostDateNumber (its digits are read on without growing the value).
bool ScanNumbers(const char* text, char sep, int* values, int count) {
  for (int i = 0; i < count; i++) values[i] = 0;
  if (text == nullptr) return true;
  const char* p = text;
  for (int i = 0; i < count; i++) {
    while (*p == ' ' || *p == '\t') p++;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return true;
    int64_t v = 0;
    bool tooLarge = false;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p - '0');
      if (v > kMostDateNumber) {
        tooLarge = true;
        v = kMostDateNumber;
      }
      p++;
    }
    if (tooLarge) return false;
    values[i] = static_cast<int>(negative ? -v : v);
    if (i + 1 < count) {
      if (*p != sep) return true;
      p++;
    }
  }
  return true;
}

// Appends text to out while room is left (one byte is kept for the terminator).
void Append(char* out, int size, int& pos, const char* text) {
  for (; *text != 0 && pos < size - 1; text++) out[pos++] = *text;
}

// The number in decimal, padded on the left with pad to width characters; spaceSign puts a
// space before a number that is not negative, as the C formats' space flag does ("% 2d").
void AppendNumber(char* out, int size, int& pos, int value, int width, char pad, bool spaceSign = false) {
  char digits[16];
  int n = 0;
  const bool negative = value < 0;
  int64_t v = negative ? -static_cast<int64_t>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char text[40];
  int k = 0;
  const int length = n + (negative || spaceSign ? 1 : 0);
  // A zero pad goes between the sign and the digits, a space pad before the sign.
  if (pad != '0') {
    for (int i = length; i < width; i++) text[k++] = pad;
  }
  if (negative) {
    text[k++] = '-';
  } else if (spaceSign) {
    text[k++] = ' ';
  }
  if (pad == '0') {
    for (int i = length; i < width; i++) text[k++] = '0';
  }
  while (n > 0) text[k++] = digits[--n];
  text[k] = 0;
  Append(out, size, pos, text);
}

const char* const kWeekdayKeys[7] = {"STR_SUNDAY",   "STR_MONDAY", "STR_TUESDAY", "STR_WEDNESDAY",
                                     "STR_THURSDAY", "STR_FRIDAY", "STR_SATURDAY"};
const char* const kMonthKeys[12] = {"STR_JANUARY", "STR_FEBRUARY", "STR_MARCH",     "STR_APRIL",
                                    "STR_MAY",     "STR_JUNE",     "STR_JULY",      "STR_AUGUST",
                                    "STR_SEPTEMBER", "STR_OCTOBER", "STR_NOVEMBER", "STR_DECEMBER"};
}  // namespace

float DateToTimeInYear(int year, int month, int day, int hour, int minute) {
  int64_t days = static_cast<int64_t>(day) - 1;
  for (int m = 0; static_cast<int64_t>(m) < static_cast<int64_t>(month) - 1 && m < 12; m++) days += DaysInMonth(year, m);
  return static_cast<float>(hour) * Clock::kOneHour + static_cast<float>(minute) * Clock::kOneMinute +
         static_cast<float>(days) / 365.0f + Clock::kOneSecond / 2.0f;
}

float ParseDateTime(const char* date, const char* time, int& year, bool* valid) {
  int hm[2];
  int dmy[3];
  const bool ok = ScanNumbers(time, ':', hm, 2) && ScanNumbers(date, '/', dmy, 3);
  if (valid != nullptr) *valid = ok;
  if (!ok) {
    ReportMessage("Date %s, time %s: a number is too large", date != nullptr ? date : "", time != nullptr ? time : "");
    return 0.0f;
  }
  year = dmy[2];
  return DateToTimeInYear(dmy[2], dmy[1], dmy[0], hm[0], hm[1]);
}

void FormatDateTime(const char* format, char* out, int size, const ClockDateTime& t) {
  if (out == nullptr || size <= 0) return;
  int pos = 0;
  for (const char* p = format != nullptr ? format : ""; *p != 0 && pos < size - 1; p++) {
    if (*p != '%') {
      out[pos++] = *p;
      continue;
    }
    const char c = *++p;
    if (c == 0) break;
    switch (c) {
      case 'H': AppendNumber(out, size, pos, t.hours, 2, ' ', true); break;
      case 'M': AppendNumber(out, size, pos, t.minutes, 2, '0'); break;
      case 'S': AppendNumber(out, size, pos, t.seconds, 2, '0'); break;
      case 'd': AppendNumber(out, size, pos, t.dayOfMonth, 0, ' '); break;
      case 'y': AppendNumber(out, size, pos, t.yearsSince1900, 0, ' '); break;
      case 'a':
        if (t.weekday >= 0 && t.weekday < 7) Append(out, size, pos, LocalizeString(kWeekdayKeys[t.weekday]).CStr());
        break;
      case 'b':
        if (t.month >= 0 && t.month < 12) Append(out, size, pos, LocalizeString(kMonthKeys[t.month]).CStr());
        break;
      default:
        break;  // any other sequence from content is dropped
    }
  }
  out[pos] = 0;
}
