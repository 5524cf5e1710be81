/*
 * Loading scales the ratios and leaves the box in neutral. After that Change runs once per step:
 * it derives the engine speed from ratio and road speed, files requests through ShiftUp and
 * ShiftDown, and engages the wanted gear when its time has come. Requests touch only wantedGear_
 * and changeTime_.
 */
#include "sim/vehicles/ground/gearbox.hpp"

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

void Gearbox::Load(const ParamEntry& array, float speedScale) {
  const int n = array.IsArray() ? array.GetSize() : 0;
  AutoArray<float> values;
  values.Resize(n);
  for (int i = 0; i < n; i++) values[i] = array[i].GetFloat();
  LoadRatios(values.Data(), n, speedScale);
}

void Gearbox::LoadRatios(const float* values, int n, float speedScale) {
  // The ratios are multiplied by the reciprocal: a scale of 2 turns an entry of 10 into 5. The
  // lower bound keeps the division away from zero.
  const float s = 1.0f / std::max(speedScale, 0.01f);
  ratios_.Resize(std::max(n, 0));
  for (int i = 0; i < n; i++) ratios_[i] = values[i] * s;
  if (n < 3) {
    ReportMessage("Invalid gearbox, only %d entry, at least 3 expected", n);
    ratios_.Resize(3);
    ratios_[0] = -s;
    ratios_[1] = 0.0f;
    ratios_[2] = s;
  }
  if (ratios_[0] >= 0.0f || std::fabs(ratios_[1]) > 0.0f || ratios_[2] <= 0.0f) {
    // A misordered box is reported but kept as loaded.
    ReportMessage("Invalid gearbox, first entries need to be reverse, neutral, forward");
  }
  gear_ = 0;
  noNeutralLogged_ = false;
  SetNeutral();
  // A loaded box waits in neutral: nothing pending, else its first step would engage the
  // reverse gear that the zeroed wanted gear names.
  wantedGear_ = gear_;
}

bool Gearbox::SetNeutral() {
  if (gear_ >= 0 && gear_ < ratios_.Size() && std::fabs(ratios_[gear_]) < 0.001f) return false;
  for (int i = 0; i < ratios_.Size(); i++) {
    if (std::fabs(ratios_[i]) < 0.001f) {
      // wantedGear_ is left alone, so a later Change can engage the wanted gear again.
      gear_ = i;
      return true;
    }
  }
  // Stepped with the engine off, a box without a neutral would fill the log every step.
  if (!noNeutralLogged_) LogMessage("%s", "No neutral");
  noNeutralLogged_ = true;
  return false;
}

int Gearbox::Clamp(int g) const { return std::clamp(g, 0, std::max(ratios_.Size() - 1, 0)); }

void Gearbox::ShiftUp(int gear, float delay, Time now) {
  const int g = Clamp(gear);
  const Time t = now + delay;
  if (g > wantedGear_) {
    wantedGear_ = g;
    changeTime_ = t;
  } else if (t < changeTime_) {
    changeTime_ = t;
  }
}

void Gearbox::ShiftDown(int gear, float delay, Time now) {
  const int g = Clamp(gear);
  const Time t = now + delay;
  if (g < wantedGear_) {
    wantedGear_ = g;
    changeTime_ = t;
  } else if (t < changeTime_) {
    changeTime_ = t;
  }
}

bool Gearbox::Change(float speed, float maxRpm, Time now) {
  const int n = ratios_.Size();
  int i = gear_;
  bool shift = true;
  if (speed < 0.0f || i < 2) {
    if (speed > 0.1f && i < 2) {
      // Pulling away asks for first gear without delay, and the choice goes on from there. Between
      // -0.1 and 0.1 a box in reverse or neutral requests nothing.
      ShiftUp(2, 0.0f, now);
      i = 2;
    } else {
      if (speed < -0.1f) ShiftDown(0, 0.0f, now);
      shift = false;
    }
  }
  if (shift && i >= 0 && i < n) {
    float rpm = ratios_[i] * speed;
    while (i < n - 1 && rpm >= maxRpm) {
      i++;
      // An rpm of 1.25 waits 1 / (0.25 * 4 + 1) = 0.5 s; at 1 or less it waits a full second.
      ShiftUp(i, rpm > 1.0f ? 1.0f / ((rpm - 1.0f) * 4.0f + 1.0f) : 1.0f, now);
      rpm = ratios_[i] * speed;
    }
    // Stopping at 2 keeps the downshift out of neutral and reverse. An upshift that lands at or
    // below 0.6 of maxRpm is taken back in this same call.
    while (i > 2 && rpm <= maxRpm * 0.6f) {
      i--;
      const float x = maxRpm * 1.5f - rpm;
      ShiftDown(i, x > 1.0f ? 1.0f / ((x - 1.0f) * 4.0f + 1.0f) : 1.0f, now);
      rpm = ratios_[i] * speed;
    }
  }
  if (wantedGear_ != gear_ && now >= changeTime_) {
    gear_ = wantedGear_;
    return true;
  }
  return false;
}
