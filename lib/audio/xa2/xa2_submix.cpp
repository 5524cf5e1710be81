/*
 * Turns the motion of one entity into a Doppler factor and distance-filter parameters for its
 * group of waves. Add and Remove keep the membership, and Update does the work, paced by the count
 * of mixed samples rather than a clock. The system is reached through a shared pointer that
 * becomes null inside, so Add and Update test it before use.
 */
#include "audio/xa2/xa2_submix.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/abstract_wave.hpp"
#include "audio/xa2/sound_system_xa2.hpp"

namespace {
constexpr float kTwoPi = 6.2831855f;
// The speed of sound the Doppler factor is computed with, m/s.
constexpr float kDopplerSpeedOfSound = 343.5f;
}  // namespace

XA2Submix::XA2Submix(std::shared_ptr<SoundSystemXA2*> system) : system_(std::move(system)) {
  filter_.sampleRate = SoundSystemXA2::kMixRate;
}

bool XA2Submix::Add(AbstractWave* wave) {
  if (!wave || !*system_) return false;
  voice_ = true;
  SoundMixGroup::Add(wave);
  memberCount_ = static_cast<int>(Members().size());
  // A late joiner gets the parameters already in use; while force is set they await Update.
  if (filter_.enabled && !filter_.force) wave->SetFilter(filter_);
  return true;
}

void XA2Submix::Remove(AbstractWave* wave) {
  if (!voice_ || !wave) return;
  SoundMixGroup::Remove(wave);
  memberCount_ = static_cast<int>(Members().size());
}

void XA2Submix::SetFilter(int kind) {
  // Repeating the current kind must not force another computation.
  if (filter_.kind == kind && filter_.enabled) return;
  filter_.kind = kind;
  filter_.enabled = true;
  filter_.force = true;
}

void XA2Submix::SetCone(float innerAngle, float outerAngle, float innerVolume, float outerVolume) {
  innerAngle_ = std::clamp(innerAngle, 0.0f, kTwoPi);
  // Relies on innerAngle_ being clamped first.
  outerAngle_ = std::max(std::min(outerAngle, kTwoPi), innerAngle_);
  innerVolume_ = innerVolume;
  outerVolume_ = outerVolume;
}

float XA2Submix::Update(bool positional, const Vector3& position, const Vector3& velocity, float maxDistance,
                        float volume) {
  SoundSystemXA2* system = *system_;
  if (!voice_ || !system) return 1.0f;
  const int64_t now = system->OutputSamples();
  // 22050 / 20 gives 1102 samples between computations.
  if (lastUpdate_ >= 0 && now - lastUpdate_ < SoundSystemXA2::kMixRate / 20) return doppler_;
  lastUpdate_ = now;
  if (memberCount_ == 0) {
    // The next Add brings the voice back.
    voice_ = false;
    doppler_ = 1.0f;
    return 1.0f;
  }
  if (!positional) {
    doppler_ = 1.0f;
    return 1.0f;
  }
  const Vector3 toListener = system->ListenerPosition() - position;
  const float distance = toListener.Size();
  if (BaseAudioFilterEx* filter = SharedAudioFilter(filter_.kind); filter && filter_.enabled) {
    if (filter->Compute(filter_, distance, false)) {
      for (AbstractWave* wave : Members()) wave->SetFilter(filter_);
    }
  }
  float doppler = 1.0f;
  if (distance > 1e-3f) {
    const Vector3 along = toListener * (1.0f / distance);
    const float listener = std::min(system->ListenerVelocity().DotProduct(along), kDopplerSpeedOfSound * 0.99f);
    // Capping at 0.99 keeps the divisor positive. With a still listener, an emitter approaching at
    // 34.35 m/s gives 343.5 / 309.15, about 1.11.
    const float emitter = std::min(velocity.DotProduct(along), kDopplerSpeedOfSound * 0.99f);
    doppler = (kDopplerSpeedOfSound - listener) / (kDopplerSpeedOfSound - emitter);
  }
  doppler_ = std::clamp(doppler, 0.25f, 10.0f);
  return doppler_;
}
