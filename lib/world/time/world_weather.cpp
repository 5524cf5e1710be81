// Weather drift and forecast, the date, and the thermal model of the surfaces. Main thread only.

#include <cmath>

#include "core/math/random_generator.hpp"
#include "render_base/engine.hpp"
#include "terrain/landscape.hpp"
#include "world/time/clock.hpp"
#include "world/world.hpp"

namespace {

constexpr float kSecondsPerYear = 31536000.0f;
// One second as a fraction of a 365.25-day year: the thermal model's expected time.
constexpr float kThermalSecond = 3.168809e-8f;
// A clock jump of 60 s or more (as a fraction of a year) rebuilds the thermal model.
constexpr float kThermalJump = 1.9012853e-6f;
// The rebuild replays ten days in steps of six minutes, whatever the size of the jump.
constexpr int kThermalRebuildSteps = 2400;
constexpr float kThermalRebuildStep = 360.0f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float MoveToward(float value, float target, float maxStep) {
  if (value < target) return std::fmin(value + maxStep, target);
  return std::fmax(value - maxStep, target);
}

}  // namespace

void World::SetWeather(float overcast, float fog, float time) {
  wantedOvercast_ = Clamp01(overcast < 0.0f ? actualOvercast_ : overcast);
  wantedFog_ = Clamp01(fog < 0.0f ? actualFog_ : fog);
  if (time <= 0.0f) {
    nextWeatherChange_ = weatherTime_;
    actualOvercast_ = wantedOvercast_;
    actualFog_ = wantedFog_;
    speedOvercast_ = speedFog_ = 0.0f;
    if (TheLandscape != nullptr) {
      TheLandscape->SetOvercast(actualOvercast_, 0);
      TheLandscape->SetFog(actualFog_);
    }
    return;
  }
  nextWeatherChange_ = weatherTime_ + static_cast<double>(time);
  speedOvercast_ = std::fabs(wantedOvercast_ - actualOvercast_) / time;
  speedFog_ = std::fabs(wantedFog_ - actualFog_) / time;
}

void World::GetDate(int& year, int& month, int& day, int& hour, int& minute) const {
  ClockDateTime t;
  GClock.GetDateTime(t);
  year = t.yearsSince1900 + 1900;
  month = t.month + 1;
  day = t.dayOfMonth;
  hour = t.hours;
  minute = t.minutes;
}

// Half a second is added (as DateToTimeInYear does): without it the float fractions fall a few
// ticks short of the minute, and 6:30 would read back as 6:29.
void World::SetDate(int year, int month, int day, int hour, int minute) {
  int dayOfYear = day - 1;
  for (int m = 0; m < month - 1 && m < 12; m++) dayOfYear += DaysInMonth(year, m);
  GClock.SetTime(static_cast<float>(hour) / 8760.0f + static_cast<float>(minute) / 525600.0f + Clock::kOneSecond / 2.0f,
                 static_cast<float>(dayOfYear) / 365.0f, year);
  RecalculateSunMoon();
  scene_.RefreshLights();
}

void World::OnTimeSkipped(float seconds) {
  const float skip = std::fabs(seconds);
  if (skip > 1800.0f) {
    eyeAdaptationReset_ = true;
    lightingTimer_ = 0;
    if (engine_ != nullptr) engine_->ResetEyeAccommodation();
  }
  if (skip > 120.0f) scene_.RefreshLights();
}

void World::SkipTime(float hours) {
  if (!GClock.Advance(hours * Clock::kOneHour)) return;
  RecalculateSunMoon();
  scene_.RefreshLights();
  RecalculateSunMoon();
  const float seconds = hours * 3600.0f;
  if (TheLandscape != nullptr && seconds > 0.0f) TheLandscape->SimulateWeather(seconds);
  OnTimeSkipped(seconds);
}

void World::SimulateWeather(float dt) {
  float yearStep = dt / kSecondsPerYear;
  if (!SimulationEnabled()) yearStep = 0.0f;
  // A whole-tick change of the clock moves the sun and the moon: they are recomputed before the
  // landscape's weather step (which reads them) and again after it.
  const bool clockChanged = GClock.Advance(yearStep);
  if (clockChanged) RecalculateSunMoon();
  const float g = yearStep * kSecondsPerYear;
  if (TheLandscape != nullptr) TheLandscape->SimulateWeather(g);
  if (clockChanged) RecalculateSunMoon();
  if (g > 0.0f) {
    wantedOvercast_ = Clamp01(wantedOvercast_);
    wantedFog_ = Clamp01(wantedFog_);
    actualOvercast_ = MoveToward(actualOvercast_, wantedOvercast_, speedOvercast_ * g);
    actualFog_ = MoveToward(actualFog_, wantedFog_, speedFog_ * g);
    weatherTime_ += static_cast<double>(g);
    // Each forecast lasts at least 5520 s, so this loop ends after a few rounds for any step.
    while (weatherTime_ >= nextWeatherChange_) {
      actualOvercast_ = wantedOvercast_;
      actualFog_ = wantedFog_;
      const float u1 = GRandGen.RandomValue();
      const float u2 = GRandGen.RandomValue();
      const float period = ((u1 + u2) * 0.5f + 0.1f) * 43200.0f + 1200.0f;
      nextWeatherChange_ += static_cast<double>(period);
      wantedOvercast_ += GRandGen.RandomValue() - 0.5f;
      wantedFog_ += GRandGen.RandomValue() * 0.4f - 0.2f;
      speedOvercast_ = std::fabs(wantedOvercast_ - actualOvercast_) / period;
      speedFog_ = std::fabs(wantedFog_ - actualFog_) / period;
    }
  }
  if (TheLandscape != nullptr) {
    TheLandscape->SetOvercast(actualOvercast_, 0);
    TheLandscape->SetFog(actualFog_);
  }
}

void World::ApplyThermalTargets(float a, float b, float c, float step) {
  const float targets[2][2] = {{a, b}, {a, c}};
  for (int j = 0; j < kThermalConstants; j++) {
    const float f = std::pow(0.5f, step / std::exp(static_cast<float>(j)));
    for (int i = 0; i < 2; i++) {
      for (int k = 0; k < 2; k++) {
        float& v = thermalState_[i][k][j];
        v = targets[i][k] + (v - targets[i][k]) * f;
      }
    }
  }
}

void World::StepThermal(float step, bool upload) {
  const float now = GClock.GetTimeInYear();
  const float expected = thermalTime_ + step * kThermalSecond;
  float a = 0.0f, b = 0.0f, c = 0.0f;
  if (std::fabs(now - expected) >= kThermalJump) {
    for (int n = 0; n < kThermalRebuildSteps; n++) {
      const float offset = -10.0f + static_cast<float>(n) / 240.0f;
      if (TheLandscape != nullptr) TheLandscape->GetTemperatures(offset, a, b, c);
      ApplyThermalTargets(a, b, c, kThermalRebuildStep);
    }
  } else {
    if (TheLandscape != nullptr) TheLandscape->GetTemperatures(0.0f, a, b, c);
    ApplyThermalTargets(a, b, c, step);
  }
  thermalTime_ = now;
  if (upload && engine_ != nullptr) engine_->SetThermalTable(thermalState_);
}
