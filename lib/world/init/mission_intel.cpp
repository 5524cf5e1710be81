// Mission intel (the start weather and date of a mission) and the mission's loading screen.
// Main thread only.

#include <cmath>
#include <cstdio>

#include "app/diagnostics/progress.hpp"
#include "config/stringtable.hpp"
#include "render/engine.hpp"
#include "terrain/landscape.hpp"
#include "ui/progress_display_load_mission.hpp"
#include "world/clock.hpp"
#include "world/init/mission_intel.hpp"
#include "world/init/world_init_config.hpp"
#include "world/world.hpp"

namespace {

constexpr float kForecastSeconds = 1800.0f;
// Loading work per mission entity, in the units of the loading progress.
constexpr float kLoadingPerEntity = 200000.0f;
constexpr int kIntroKind = 2;

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void World::ApplyIntel(const MissionIntel& intel) {
  // Step 1.
  actualOvercast_ = intel.startWeather;
  wantedOvercast_ = intel.forecastWeather;
  actualFog_ = intel.startFog;
  wantedFog_ = intel.forecastFog;
  // Step 2.
  weatherTime_ = 0.0f;
  nextWeatherChange_ = kForecastSeconds;
  eyeAccommodation_ = 1.0f;
  nearImportanceTime_ = farImportanceTime_ = 0;
  aperture_ = -1.0f;
  camUseNVG_ = camUseTi_ = 0;
  tiMode_ = 0;
  // Step 3.
  speedOvercast_ = std::fabs(wantedOvercast_ - actualOvercast_) * (1.0f / kForecastSeconds);
  speedFog_ = std::fabs(wantedFog_ - actualFog_) * (1.0f / kForecastSeconds);
  // Step 4.
  ResetLighting();
  // Step 5. The intel comes from a mission file: a month or day outside the calendar is taken
  // as the nearest valid one, so the day of the year stays inside the year.
  const int month = ClampInt(intel.month, 1, 12);
  const int day = ClampInt(intel.day, 1, DaysInMonth(intel.year, month - 1));
  int dayOfYear = day - 1;
  for (int m = 0; m < month - 1; m++) dayOfYear += DaysInMonth(intel.year, m);
  const int hour = ClampInt(intel.hour, 0, 23);
  const int minute = ClampInt(intel.minute, 0, 59);
  GClock.SetTime(static_cast<float>(dayOfYear) / 365.0f,
                 static_cast<float>(hour) * Clock::kOneHour + static_cast<float>(minute) * Clock::kOneMinute,
                 intel.year);
  // Step 6.
  if (TheLandscape != nullptr) {
    TheLandscape->ResetWeather();
    HandWeatherToLandscape();
  }
  // Step 7: the ambient life of the island comes with the environment code.
}

void World::StartMissionLoading(const ParamEntryPtr& description, const char* island, const MissionIntel& intel,
                                int entityCount, const char* picture, int kind, Ref<ProgressDisplay>& out) {
  const bool intro = kind == kIntroKind;
  // Step 1.
  const ParamEntryPtr textEntry = world_init::FindMember(description, intro ? "onLoadIntro" : "onLoadMission");
  RStringCT text;
  if (textEntry.NotNull() && !textEntry->IsClass() && !textEntry->IsArray()) {
    text = LocalizeStringRef(textEntry->GetValue().CStr());
  } else {
    text = LocalizeString(intro ? "STR_LOAD_INTRO" : "STR_LOAD_MISSION");
  }
  // Step 2.
  const ParamEntryPtr timeEntry = world_init::FindMember(description, intro ? "onLoadIntroTime" : "onLoadMissionTime");
  const bool showDate =
      timeEntry.NotNull() && !timeEntry->IsClass() && !timeEntry->IsArray() ? timeEntry->GetBool() : !intro;
  // Step 3.
  char date[256] = "";
  if (showDate) {
    ApplyIntel(intel);
    GClock.FormatDate(LocalizeString("STR_DATE_FORMAT").CStr(), date, sizeof date);
    float dayTime = GClock.GetTimeOfDay();
    if (dayTime > 1.0f) dayTime -= 1.0f;
    dayTime *= 24.0f;
    // Whole hours and whole minutes: rounding after subtracting a half cuts the fraction off
    // (a time of 13:59.6 shows 13:59); an exact hour rounds down to the minute 60, carried.
    int hour = static_cast<int>(std::lrintf(dayTime - 0.5f));
    int minute = static_cast<int>(std::lrintf((dayTime - static_cast<float>(hour)) * 60.0f - 0.5f));
    if (minute >= 60) {
      hour += minute / 60;
      minute %= 60;
    }
    const size_t used = std::char_traits<char>::length(date);
    std::snprintf(date + used, sizeof date - used, ", % 2d:%02d", hour, minute);
  }
  // Step 4.
  Ref<ProgressDisplay> display;
  if (picture != nullptr && *picture != 0) {
    display = new ProgressDisplayLoadMission(text.CStr(), date, picture);
  } else {
    display = new ProgressDisplayLoading(text.CStr(), date);
  }
  missionLoading_ = ProgressStart(false, display.GetRef(), false, 0, 0);
  out = display;
  // Step 5.
  if (Progress* progress = CurrentProgress()) {
    const Landscape* landscape = scene_.GetLandscape();
    if (landscape != nullptr && island != nullptr && CompareNoCase(landscape->GetWorldName().CStr(), island) != 0) {
      progress->AddTotal(landscape->IslandLoadingSize(island));
    }
    progress->AddTotal(static_cast<float>(entityCount > 0 ? entityCount : 0) * kLoadingPerEntity);
  }
}
