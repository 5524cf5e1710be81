// Mission intel (the start weather and date of a mission) and the mission's loading screen.
// Main thread only.

#include <cmath>
#include <cstdio>

#include "app/diagnostics/progress.hpp"
#include "app/startup_options.hpp"
#include "config/strings/stringtable.hpp"
#include "render_base/engine.hpp"
#include "terrain/landscape.hpp"
#include "ui/progress_display_load_mission.hpp"
#include "world/time/clock.hpp"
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

// The whole hours and minutes come from the clock's whole ticks. Taking them from the float day
// fraction (rounding after subtracting a half) lands exactly on .5 for a time on the minute,
// and rounding to even then shows every odd minute one too low.
std::string MissionTimeOfDayText(const Clock& clock) {
  int32_t ticks = clock.GetTimeInYear32() % Clock::kTicksPerDay;
  if (ticks < 0) ticks += Clock::kTicksPerDay;
  const int32_t seconds = ticks / 50;
  char text[32];
  std::snprintf(text, sizeof text, ", % 2d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60));
  return text;
}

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
  // The clock takes the date as two year fractions and rounds each to whole ticks. The day's
  // fraction (a float) lands up to a second away from midnight, so the time of day is given as
  // what remains to the exact tick of the intel's minute, plus half a second as the calendar
  // conversions add it (the clock's readers cut the sub-tick rest off): the clock then reads
  // that minute, never the one before it.
  const float dayFraction = static_cast<float>(dayOfYear) / 365.0f;
  const double dayTicks = std::nearbyint(static_cast<double>(dayFraction) * Clock::kTicksPerYear);
  const double target =
      static_cast<double>(dayOfYear) * Clock::kTicksPerDay + (hour * 3600.0 + minute * 60.0) * 50.0 + 25.0;
  GClock.SetTime(dayFraction, static_cast<float>((target - dayTicks) / Clock::kTicksPerYear), intel.year);
  // Step 6.
  RecomputeLighting(true);
  // Step 7.
  const ParamEntryPtr island = world_init::FindIslandClass(GStartupOptions.WorldName.c_str());
  const ParamEntryPtr ambient = world_init::FindMember(island, "Ambient");
  if (ambient.NotNull() && ambient->IsClass()) InitAmbientLife(*ambient);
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
    const std::string time = MissionTimeOfDayText(GClock);
    const size_t used = std::char_traits<char>::length(date);
    std::snprintf(date + used, sizeof date - used, "%s", time.c_str());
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
