#pragma once

// XA2Submix: the mixing system's sound group. The waves of one entity (its engine, gear and
// weapon sounds) join it and are heard through it: once placed it computes its distance filter
// (kind 3 for the holders) from its distance to the listener and sends the parameters to every
// member, and it answers the Doppler factor of its motion against the listener's. Its voice
// exists from the first member on and is given up at the first update without members.
// Updates closer together than 50 ms of mixed output answer the last factor.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "audio/audio_filters.hpp"
#include "audio/sound_mix_group.hpp"

class SoundSystemXA2;

class XA2Submix : public SoundMixGroup {
public:
  explicit XA2Submix(std::shared_ptr<SoundSystemXA2*> system);

  bool Add(AbstractWave* wave) override;
  void Remove(AbstractWave* wave) override;
  float Update(bool positional, const Vector3& position, const Vector3& velocity, float maxDistance,
               float volume) override;
  // Stores the kind, enables the filter and forces its next computation when the kind changed.
  void SetFilter(int kind) override;
  void EnableCone(bool enable) { coneEnabled_ = enable; }
  // The inner angle limited to 0..2 pi, the outer one to the inner one..2 pi.
  void SetCone(float innerAngle, float outerAngle, float innerVolume, float outerVolume);

  bool HasVoice() const { return voice_; }
  int MemberCount() const { return memberCount_; }
  const FilterParameters& Filter() const { return filter_; }
  float ConeInnerAngle() const { return innerAngle_; }
  float ConeOuterAngle() const { return outerAngle_; }
  float ConeInnerVolume() const { return innerVolume_; }
  float ConeOuterVolume() const { return outerVolume_; }
  bool ConeEnabled() const { return coneEnabled_; }

private:
  std::shared_ptr<SoundSystemXA2*> system_;  // null inside once the system is gone
  FilterParameters filter_;
  int64_t lastUpdate_ = -1;  // the system's output samples at the last update
  float doppler_ = 1.0f;
  float innerAngle_ = 6.2831855f;
  float outerAngle_ = 6.2831855f;
  float innerVolume_ = 1.0f;
  float outerVolume_ = 1.0f;
  int memberCount_ = 0;
  bool voice_ = false;
  bool coneEnabled_ = false;
};
