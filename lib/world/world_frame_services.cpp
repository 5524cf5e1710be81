// Small world services of the frame: the default speaker, the saving switches, the queue of
// data-file signature checks, marked targets and the deferred actions.

#include <algorithm>

#include "core/math/random_generator.hpp"
#include "render/engine.hpp"
#include "soldier/eye_accommodation.hpp"
#include "terrain/landscape.hpp"
#include "network/network_manager.hpp"
#include "world/world.hpp"

namespace {
// The limits of the measured eye accommodation.
constexpr float kEyeAccommodationMin = 0.0003f;
constexpr float kEyeAccommodationMax = 4.0f;
}  // namespace

void World::CreateDefaultSpeaker(const char* voice, float pitch) {
  defaultSpeaker_ = new BasicSpeaker(voice ? voice : "");
  defaultSpeakerPitch_ = pitch;
}

void World::EnableSaving(bool enable, bool save) {
  if (enable || !save) {
    savingEnabled_ = enable ? 1 : 0;
    disableSavingAfterSave_ = 0;
    return;
  }
  // Disabled after one more save: the autosave is requested now and saving goes off after it.
  saveRequested_ = 1;
  disableSavingAfterSave_ = 1;
}

void World::QueueSignatureCheck(int bankIndex, int requester) {
  if (bankIndex >= 0) {
    if (signatureQueue_.Size() > 0 && signatureQueue_[0].bank == bankIndex) return;
    for (int i = signatureQueue_.Size() - 1; i >= 0; i--) {
      if (signatureQueue_[i].bank == bankIndex) signatureQueue_.Delete(i);
    }
    const int at = signatureQueue_.Size() < 1 ? signatureQueue_.Size() : 1;
    signatureQueue_.Insert(at, SignatureRequest{bankIndex, requester});
    return;
  }
  // The form for every signed bank (-1) needs the banks' signature flags, which the file banks
  // do not carry yet; until they do there is nothing to queue.
}

int World::FindMarkedTarget(const EntityType* type) const {
  if (!type) return -1;
  for (int i = static_cast<int>(markedTargets_.size()) - 1; i >= 0; i--) {
    const EntityType* t = markedTargets_[static_cast<size_t>(i)].type.GetRef();
    if (t && type->IsKindOf(t)) return i;
  }
  return -1;
}

float World::GetMarkedTargetImportance(const EntityType* type) const {
  const int i = FindMarkedTarget(type);
  return i < 0 ? 1.0f : markedTargets_[static_cast<size_t>(i)].importance;
}

float World::GetMarkedTargetBattleRadius(const EntityType* type) const {
  const int i = FindMarkedTarget(type);
  return i < 0 ? 1.0f : markedTargets_[static_cast<size_t>(i)].battleRadius;
}

void World::RunDeferredActions() {
  GetNetworkManager()->OnFrame();
  RunQueuedActions();
}

void World::ResetFrameTiming() {
  if (engine_) engine_->ResetFrameTimer();
}

float World::UpdateEyeAccommodation() {
  if (aperture_ > 0.0f) {
    eyeAccommodation_ = aperture_;
    eyeAdaptationReset_ = true;
    return eyeAccommodation_;
  }
  const float measured = engine_ ? engine_->MeasuredEyeAdaptation() : -1.0f;
  if (measured < 0.0f) {
    eyeAccommodation_ = EyeAccommodationFromLight(scene_);
  } else {
    eyeAccommodation_ = std::clamp(measured, kEyeAccommodationMin, kEyeAccommodationMax);
  }
  eyeAdaptationReset_ = false;
  return eyeAccommodation_;
}

Vector3 World::GetWind(const Vector3& position, const Entity* const* sources, int count) const {
  Vector3 wind = TheLandscape ? TheLandscape->GetWind(position) : Vector3(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; i++) {
    if (sources[i]) sources[i]->AffectWind(position, wind);
  }
  return wind;
}
