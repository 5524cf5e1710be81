// The world's per-frame sound work: the listener at the camera, the own sounds of the entities
// within hearing, the island's environment channels around the camera, and the sounds of fast
// shots passing it (supersonic cracks and bullet fly-bys).

#include <algorithm>
#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "core/math/random_generator.hpp"
#include "sim/effects/shots/shot.hpp"
#include "terrain/landscape.hpp"
#include "world/environment/env_variables.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Cracks: full volume within this distance of the line of flight, 1/distance beyond.
constexpr float kCrackReferenceDistance = 5.0f;
constexpr float kCrackBaseVolume = 8.0f;
// The near crack blends into the far one between these distances.
constexpr float kCrackBlendNear = 5.0f;
constexpr float kCrackBlendFar = 50.0f;
// The speed of sound squared ((330 m/s)^2): slower shots make no crack.
constexpr float kSupersonicSpeed2 = 108900.0f;
// A fly-by is heard when the line of flight passes within sqrt(10) m of the camera, and only
// for shots that start more than 30 m away.
constexpr float kFlybyRadius2 = 10.0f;
constexpr float kFlybyMinDistance2 = 900.0f;
constexpr int kFlybysPerFrame = 2;
// Environment loops fade out over the first 100 m above the ground.
constexpr float kHeightFade = 0.01f;
constexpr float kOneOffThreshold = 0.05f;
constexpr float kOneOffDistance = 20.0f;
constexpr float kOneOffAboveGround = 5.0f;

float SurfaceAt(float x, float z) { return TheLandscape ? TheLandscape->SurfaceY(x, z) : 0.0f; }

// Distance from a point to the line through `origin` along the unit `direction`, and the
// point's coordinate along it.
float LineDistance(const Vector3& point, const Vector3& origin, const Vector3& direction, float* along = nullptr) {
  const Vector3 rel = point - origin;
  const float t = rel.DotProduct(direction);
  if (along) *along = t;
  const Vector3 lateral = rel - direction * t;
  return std::sqrt(lateral.SquareSize());
}

// False once the camera is behind the shot and inside its Mach cone, where the crack is heard.
bool ShotInMachCone(const Shot& shot, const Vector3& camera) {
  float t = 0.0f;
  const float lateral = LineDistance(camera, shot.Position(), shot.Direction(), &t);
  if (t > 0.0f) return true;
  const float speed = std::sqrt(shot.Speed().SquareSize());
  return GetSoundSystem()->GetAcousticFactor() * speed > -(lateral * t);
}

bool Finished(const Ref<AbstractWave>& wave) { return wave.IsNull() || wave->IsTerminated(); }

}  // namespace

void World::UpdateSounds(Object* cameraObject, float deltaT) {
  AbstractSoundSystem* system = GetSoundSystem();
  if (!system) return;
  const Camera& camera = *scene_.GetCamera();
  const Vector3 camPos = camera.Position();
  system->SetListener(camPos, camera.Speed(), camera.Transform().Direction(), camera.Transform().Up());

  // The ends of the waves reach their owners here, on the main thread.
  GetSoundScene().RunEndCallbacks();
  // An entity is heard while the listener is within its hearing range (the camera's object
  // always); one that has left the range lets its sounds go once.
  auto sound = [cameraObject, deltaT, camPos](Entity* e) {
    const float range = e->HearingRange();
    if (e == cameraObject || (e->Position() - camPos).SquareSize() <= range * range) {
      e->SetInHearingRange(true);
      e->Sound(e == cameraObject, deltaT);
    } else if (e->InHearingRange()) {
      e->SetInHearingRange(false);
      e->UnloadSounds();
    }
  };
  vehicles_.ForEach(sound);
  animals_.ForEach(sound);
  slowVehicles_.ForEach(sound);
  verySlowVehicles_.ForEach(sound);
  fastVehicles_.ForEach(sound);

  SoundScene& scene = GetSoundScene();
  if (envSounds_) {
    float h = 1.0f - (camPos.y - SurfaceAt(camPos.x, camPos.z)) * kHeightFade;
    if (!EnvironmentEnabled()) h = 0.0f;
    h = std::clamp(h, 0.0f, 1.0f);
    float obstruction = 1.0f;
    float occlusion = 1.0f;
    GetSoundObstruction(nullptr, false, obstruction, occlusion);
    const int count = envSounds_->Measure(camPos);
    int channel = 0;
    for (; channel < count; channel++) {
      float volume = 0.0f;
      const SoundPars& pars = envSounds_->GetVolume(channel, volume);
      const float v = h * volume;
      scene.SetEnvSound(channel, pars, v, obstruction, occlusion);
      SoundPars oneOff;
      if (v > kOneOffThreshold && envSounds_->PickOneOff(channel, oneOff)) {
        const float a = GRandGen.RandomValue() * kTwoPi;
        Vector3 p(camPos.x + kOneOffDistance * std::sin(a), 0.0f, camPos.z + kOneOffDistance * std::cos(a));
        p.y = SurfaceAt(p.x, p.z) + kOneOffAboveGround;
        scene.SetEnvSound3D(channel, oneOff, p, h, obstruction, occlusion);
      }
    }
    if (!envSoundOverride_.name.IsEmpty()) {
      scene.SetEnvSound(channel, envSoundOverride_, h, obstruction, occlusion);
      channel++;
    }
    scene.CutEnvSounds(channel);
  }

  // Supersonic cracks.
  for (size_t i = 0; i < supersonicEntities_.size();) {
    SupersonicEntry& entry = supersonicEntities_[i];
    bool keep = true;
    if (entry.nearCrack.NotNull() || entry.farCrack.NotNull()) {
      keep = !(Finished(entry.nearCrack) && Finished(entry.farCrack));
    } else {
      const Shot* shot = dynamic_cast<const Shot*>(entry.entity.GetLink());
      if (!shot || shot->IsDead() || shot->Speed().SquareSize() < kSupersonicSpeed2) {
        keep = false;
      } else if (!ShotInMachCone(*shot, camPos)) {
        const Vector3 dir = shot->Direction();
        float t = 0.0f;
        const float g = LineDistance(camPos, shot->Position(), dir, &t);
        const float v = g > kCrackReferenceDistance ? kCrackBaseVolume * kCrackReferenceDistance / g : kCrackBaseVolume;
        float b = 1.0f;
        if (g >= kCrackBlendFar) {
          b = 0.0f;
        } else if (g > kCrackBlendNear) {
          b = (kCrackBlendFar - g) / (kCrackBlendFar - kCrackBlendNear);
        }
        // The crack comes from the point of the line of flight nearest to the camera.
        const Vector3 from = shot->Position() + dir * t;
        const AmmoType* ammo = shot->GetAmmoType();
        if (ammo) {
          const SoundPars& nearPars = ammo->supersonicCrackNear;
          const SoundPars& farPars = ammo->supersonicCrackFar;
          const float nearVolume = nearPars.vol * b * v;
          const float farVolume = v * (1.0f - b) * farPars.vol;
          if (nearVolume > 0.0f && !nearPars.name.IsEmpty()) {
            entry.nearCrack = scene.OpenAndPlayOnce(nearPars.name.CStr(), from, Vector3(0, 0, 0), nearVolume,
                                                    nearPars.freq, nearPars.distance);
          }
          if (farVolume > 0.0f && !farPars.name.IsEmpty()) {
            entry.farCrack = scene.OpenAndPlayOnce(farPars.name.CStr(), from, Vector3(0, 0, 0), farVolume,
                                                   farPars.freq, farPars.distance);
          }
        }
        keep = entry.nearCrack.NotNull() || entry.farCrack.NotNull();
      }
    }
    if (keep) {
      i++;
    } else {
      supersonicEntities_.erase(supersonicEntities_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  // Fly-by sounds.
  int started = 0;
  for (size_t i = 0; i < flybySounds_.size();) {
    FlybyEntry& entry = flybySounds_[i];
    const Shot* shot = dynamic_cast<const Shot*>(entry.shot.GetLink());
    bool keep = true;
    if (!shot) {
      keep = !Finished(entry.sound);
    } else if (entry.sound.IsNull() && started < kFlybysPerFrame && GWorldTimes.gameTime >= entry.playTime) {
      const float d2 = (camPos - shot->Position()).SquareSize();
      if (d2 < kFlybyRadius2) {
        const float volume = d2 < 0.1f ? 1.0f : 1.0f - 0.1f * (d2 - 0.1f);
        const AmmoType* ammo = shot->GetAmmoType();
        const SoundPars* pars = ammo ? ammo->PickBulletFlySound(GRandGen.RandomValue()) : nullptr;
        if (pars) {
          entry.sound = scene.OpenAndPlayOnce(pars->name.CStr(), shot->Position(), shot->Speed(), volume, pars->freq,
                                              pars->distance);
          if (entry.sound.NotNull()) started++;
        }
      }
    }
    if (keep) {
      i++;
    } else {
      flybySounds_.erase(flybySounds_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  CommitSounds(deltaT);
}

void World::CommitSounds(float deltaT) {
  GetSoundScene().Commit(deltaT, !SimulationEnabled(), IsDedicatedServer());
  // The frame's listener and waves go to the output.
  GetSoundSystem()->Commit();
}

void World::RegisterFlyby(Shot* shot) {
  if (!shot) return;
  const Vector3 c = scene_.GetCamera()->Position();
  const Vector3 p = shot->Position();
  const Vector3 rel = c - p;
  const float d2 = rel.SquareSize();
  if (d2 <= kFlybyMinDistance2) return;
  const Vector3 v = shot->Direction();
  const Vector3 closest = p + v * v.DotProduct(rel);
  if ((closest - c).SquareSize() >= kFlybyRadius2) return;
  // Played when the shot arrives: its distance over its speed. A shot without speed never
  // arrives; its play time saturates at the end of time.
  const float speed = std::sqrt(shot->Speed().SquareSize());
  const float arrival = speed > 0.0f ? std::sqrt(d2) / speed : 1e30f;
  FlybyEntry entry;
  entry.playTime = AddSaturated(GWorldTimes.gameTime, arrival);
  entry.shot = shot;
  flybySounds_.push_back(entry);
}

void World::RegisterSupersonic(Entity* entity) {
  if (!entity) return;
  if (entity->Speed().SquareSize() < kSupersonicSpeed2) return;
  // In front: the camera has a positive forward coordinate in the entity's own frame (the sign
  // of its projection on the entity's direction axis, whatever the axis' scale).
  const Vector3 toCamera = scene_.GetCamera()->Position() - entity->Position();
  if (toCamera.DotProduct(entity->Orientation().Direction()) <= 0.0f) return;
  SupersonicEntry entry;
  entry.entity = entity;
  supersonicEntities_.push_back(entry);
}
