#pragma once

// SoundMixGroup: the mixing of the waves of one entity, so that many sounds of one source do not
// add up to more than it should sound like. Least form: it keeps its members and the
// orientation it was given, and its loudness factor is 1; the audio subsystem grows the mix.
//
// Main thread only.

#include <algorithm>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"

class AbstractWave;

class SoundMixGroup : public RefCount {
public:
  void Add(AbstractWave* wave) {
    if (wave && std::find(members_.begin(), members_.end(), wave) == members_.end()) members_.push_back(wave);
  }
  void Remove(AbstractWave* wave) { members_.erase(std::remove(members_.begin(), members_.end(), wave), members_.end()); }
  // Starts a new mix of the frame.
  void Reset() { resets_++; }
  void SetOrientation(const Matrix3& orientation) { orientation_ = orientation; }
  // The factor the members' volumes are multiplied by, for the mean loudness and volume of the
  // playing members at a position.
  virtual float LoudnessFactor(float meanLoudness, float meanVolume, const Vector3& position) const { return 1.0f; }

  const std::vector<AbstractWave*>& Members() const { return members_; }
  int ResetCount() const { return resets_; }
  const Matrix3& Orientation() const { return orientation_; }

private:
  std::vector<AbstractWave*> members_;
  Matrix3 orientation_;
  int resets_ = 0;
};
