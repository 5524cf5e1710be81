#pragma once

// ThunderBolt: the short-lived entity of a storm's lightning. A model placed by the weather on
// the highest of several terrain points near the camera, a flickering light and one thunder
// sound chosen by distance. It ages by 3 per second of simulation time and deletes itself at
// age 1 (a third of a second); its light leaves the scene with it, also when the bolt goes
// earlier (the world cleared). It keeps the world's link as a link that reads null once the
// link is gone, and then hands nothing to the world.
//
// Main thread only (entity simulation).

#include "config/main/sound_pars.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "entity/entity.hpp"
#include "terrain/landscape_world_link.hpp"

class LightPoint;
class LODShape;

class ThunderBolt : public Entity {
public:
  // The flash's light colour and ambient colour at full intensity.
  static constexpr Color kFlashColor{1.0f, 1.0f, 2.0f, 1.0f};
  static constexpr Color kFlashAmbient{0.5f, 0.5f, 1.0f, 1.0f};

  // The "#thunderbolt" type of the entity type bank, shared by every bolt (the bank is installed
  // before anything is simulated; without one the entity reports that it has no type).
  // The link gives the scene's lights, the sound scene and the generator.
  ThunderBolt(LODShape* model, float lifetime, const SoundPars& sound, const LandscapeWorldLink* link);
  ~ThunderBolt() override;

  void Simulate(float deltaT, int precision) override;

  float GetAge() const { return age_; }
  float GetLifetime() const { return lifetime_; }
  bool SoundPlayed() const { return soundPlayed_; }
  LightPoint* GetLight() const { return light_.GetRef(); }
  const SoundPars& GetSound() const { return sound_; }
  // The triangle wave of the flash over the life: 1 at the ages 1/6, 1/2 and 5/6, 0 at 0, 1/3
  // and 2/3.
  static float Flicker(float age);

private:
  SoundPars sound_;
  float lifetime_;
  bool soundPlayed_ = false;
  float age_ = 0.0f;
  Ref<LightPoint> light_;
  LandscapeWorldLLink link_;
};
