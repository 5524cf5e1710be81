#pragma once

// The automatic gearbox of wheeled and tracked vehicles: ratios (index 0 reverse, 1 neutral,
// 2 and up the forward gears) and a gear change that waits for its time, shorter the farther
// the engine is past its shift point.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/time_values.hpp"

class ParamEntry;

class Gearbox {
public:
  // Ratios from a configuration array of floats, each divided by max(speedScale, 0.01); fewer
  // than three entries give -s, 0, s. Reports a short or misordered box and engages neutral.
  void Load(const ParamEntry& array, float speedScale);
  // The same from plain values (what Load reads from the array).
  void LoadRatios(const float* values, int n, float speedScale);
  // The gear choice of one step at `speed` (m/s), shifting up at `maxRpm` and down at 0.6 of
  // it; true when it engaged another gear in this call.
  bool Change(float speed, float maxRpm, Time now);
  // Engages the first gear with a zero ratio; true when the gear changed. A box without one
  // logs "No neutral" once (until it is loaded again) and keeps its gear.
  bool SetNeutral();
  // Requests a gear `delay` seconds from now: a higher (ShiftUp) or lower (ShiftDown) gear
  // than the pending one replaces it, any other request can only bring the time earlier.
  void ShiftUp(int gear, float delay, Time now);
  void ShiftDown(int gear, float delay, Time now);

  int Gear() const { return gear_; }
  int WantedGear() const { return wantedGear_; }
  Time ChangeTime() const { return changeTime_; }
  float Ratio() const { return gear_ >= 0 && gear_ < ratios_.Size() ? ratios_[gear_] : 0.0f; }
  int GearCount() const { return ratios_.Size(); }
  float RatioAt(int i) const { return ratios_[i]; }

private:
  int Clamp(int g) const;

  AutoArray<float> ratios_;
  int gear_ = 0;
  int wantedGear_ = 0;
  Time changeTime_;
  bool noNeutralLogged_ = false;
};
