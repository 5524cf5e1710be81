#pragma once

// The filters of the sound output: the parameters of a low-pass or band-pass filter as a wave or
// a sound group sends them to its voice, and the calculators that give them for a distance.
// The generic low-pass (kind 1), the low-pass heard inside a firing vehicle (kind 2) and the
// sound groups' low-pass (kind 3) exist once each and serve every wave and group: each keeps the
// value it last computed for, and a value within 1 of it leaves a record as it is unless the
// record (or the caller) forces the computation.
//
// Main thread only (the shared calculators take no lock).

#include <cstdint>

struct FilterParameters {
  static constexpr int kLowPass = 0;
  static constexpr int kBandPass = 1;
  int32_t type = kLowPass;
  float frequency = 1.0f;  // radian frequency: 2 sin(pi f / rate), 1 for an open filter
  float oneOverQ = 1.0f;
  bool enabled = false;
  bool force = true;  // the next update computes even without a change
  int32_t sampleRate = 44100;
  int32_t kind = 0;  // 1 generic low-pass, 2 fire-inside low-pass, 3 group low-pass
};

// The radian frequency of a cut-off at a sample rate; 1.0 (open) once 6 x cut-off >= rate.
float RadianFrequency(float cutoff, int sampleRate);

class BaseAudioFilterEx {
public:
  virtual ~BaseAudioFilterEx() = default;
  // Computes the record's parameters for the value (a distance in metres for the distance
  // filters); whether it changed the record.
  virtual bool Compute(FilterParameters& pars, float value, bool force) = 0;
  float LastValue() const { return lastValue_; }

protected:
  // Whether the computation runs: forced, or the value moved more than 1 from the last.
  bool Due(FilterParameters& pars, float value, bool force);

private:
  float lastValue_ = 1000000.0f;
};

// Low-pass by distance: 12000 Hz and 1/Q 1.1 near, falling linearly to 300 Hz and 0.4 at 800 m.
class GenericLowPassFiter : public BaseAudioFilterEx {
public:
  bool Compute(FilterParameters& pars, float distance, bool force) override;
};

// The fixed low-pass of a vehicle's own fire heard from inside it.
class FireInternalLowPassFilter : public BaseAudioFilterEx {
public:
  bool Compute(FilterParameters& pars, float value, bool force) override;
};

// The sound groups' low-pass: open within 100 m, closing with the logarithm of the distance to
// about 100 Hz at 2000 m and beyond.
class SubmixFilter : public BaseAudioFilterEx {
public:
  bool Compute(FilterParameters& pars, float distance, bool force) override;
};

// The fixed band-pass that radio speech passes through.
class RadioBandPassFilter : public BaseAudioFilterEx {
public:
  bool Compute(FilterParameters& pars, float value, bool force) override;
};

// The shared calculator of a filter kind (1 to 3); null for any other kind.
BaseAudioFilterEx* SharedAudioFilter(int kind);
