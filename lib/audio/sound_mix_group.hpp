#pragma once

// SoundMixGroup: the sound group of one entity: its waves are heard as one source, placed,
// filtered by its distance and turned as the entity. This form keeps its members and the
// orientation it was given, its loudness factor is 1 and its update changes nothing; the mixing
// sound system's CreateSubmix makes the group that mixes (XA2Submix).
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
  // Adds a member; false for none (or, in a mixing group, when the group has no voice).
  virtual bool Add(AbstractWave* wave) {
    if (!wave) return false;
    if (std::find(members_.begin(), members_.end(), wave) == members_.end()) members_.push_back(wave);
    return true;
  }
  virtual void Remove(AbstractWave* wave) {
    members_.erase(std::remove(members_.begin(), members_.end(), wave), members_.end());
  }
  // Places the group (positional: heard from the position, else around the listener, who is
  // inside the entity) as a source of the range and volume; the Doppler factor its members may
  // take for their frequency.
  virtual float Update(bool positional, const Vector3& position, const Vector3& velocity, float maxDistance,
                       float volume) {
    return 1.0f;
  }
  // The distance filter of the group (FilterParameters::kind; the holders use 3).
  virtual void SetFilter(int kind) {}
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
