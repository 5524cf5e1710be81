#pragma once

// MissionIntel: the weather and date a mission starts with (the "Intel" of the mission file).

#include <cstdint>
#include <string>

class Clock;

struct MissionIntel {
  float startWeather = 0.3f;     // overcast now, 0..1
  float startFog = 0.0f;         // 0..1
  float forecastWeather = 0.3f;  // overcast in 1800 s
  float forecastFog = 0.0f;
  int32_t year = 1985;
  int32_t month = 5;  // 1..12
  int32_t day = 11;   // 1..31
  int32_t hour = 8;
  int32_t minute = 0;
};

// The time of day of the loading screen's date line, ", % 2d:%02d" with the clock's whole hours
// and whole minutes (the seconds are cut off, never rounded up).
std::string MissionTimeOfDayText(const Clock& clock);
