/*
 * Computes low-pass and band-pass parameters into a caller's record. Each calculator asks Due
 * first and leaves the record untouched when it declines; the value compared against lives in the
 * calculator, not in the record.
 */
#include "audio/audio_filters.hpp"

#include <algorithm>
#include <cmath>

float RadianFrequency(float cutoff, int sampleRate) {
  // The two branches meet at the limit: for 44100 Hz a cut-off of 7350 gives 2 sin(pi / 6) = 1.
  if (cutoff * 6.0f >= static_cast<float>(sampleRate)) return 1.0f;
  return 2.0f * std::sin(3.14159265f * cutoff / static_cast<float>(sampleRate));
}

bool BaseAudioFilterEx::Due(FilterParameters& pars, float value, bool force) {
  // A move of exactly 1 does not count.
  if (!force && !pars.force && !(std::fabs(value - lastValue_) > 1.0f)) return false;
  lastValue_ = value;
  pars.force = false;
  return true;
}

bool GenericLowPassFiter::Compute(FilterParameters& pars, float x, bool force) {
  if (!Due(pars, x, force)) return false;
  float cutoff = 300.0f;
  if (x < 0.0f) {
    cutoff = 12000.0f;
  } else if (x <= 800.0f) {
    // At 400 m this gives 6150 Hz, and 1/Q below comes to about 0.75; at 800 m both reach the
    // defaults used beyond.
    cutoff = 12000.0f - 14.625f * x;
  }
  float q = 0.4f;
  if (x < 1.5f) {
    q = 1.1f;
  } else if (x <= 800.0f) {
    q = 1.1f - (x - 1.5f) * 0.00087664375f;
  }
  pars.type = FilterParameters::kLowPass;
  pars.frequency = RadianFrequency(cutoff, pars.sampleRate);
  pars.oneOverQ = q;
  return true;
}

bool FireInternalLowPassFilter::Compute(FilterParameters& pars, float value, bool force) {
  if (!Due(pars, value, force)) return false;
  pars.type = FilterParameters::kLowPass;
  pars.frequency = 0.25f;
  pars.oneOverQ = 0.75f;
  return true;
}

bool SubmixFilter::Compute(FilterParameters& pars, float x, bool force) {
  if (!Due(pars, x, force)) return false;
  pars.type = FilterParameters::kLowPass;
  pars.frequency = 1.0f;
  if (x > 100.0f) {
    // The factor is 1 / log10(20), so the cut-off runs from 6000 Hz at 100 m to 100 Hz at 2000 m,
    // where min holds it.
    const float cutoff = 6000.0f - (std::log10(std::min(x, 2000.0f)) - 2.0f) * 0.7686218f * 5900.0f;
    pars.frequency = RadianFrequency(cutoff, pars.sampleRate);
  }
  pars.oneOverQ = 1.0f;
  return true;
}

bool RadioBandPassFilter::Compute(FilterParameters& pars, float value, bool force) {
  if (!Due(pars, value, force)) return false;
  pars.type = FilterParameters::kBandPass;
  pars.frequency = 0.55f;
  pars.oneOverQ = 0.15f;
  return true;
}

BaseAudioFilterEx* SharedAudioFilter(int kind) {
  static GenericLowPassFiter generic;
  static FireInternalLowPassFilter fireInside;
  static SubmixFilter group;
  switch (kind) {
    case 1:
      return &generic;
    case 2:
      return &fireInside;
    case 3:
      return &group;
    default:
      return nullptr;
  }
}
