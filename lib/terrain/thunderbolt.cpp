#include "terrain/thunderbolt.hpp"

#include <algorithm>
#include <cmath>

#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "render_base/light.hpp"
#include "terrain/landscape_world_link.hpp"

ThunderBolt::ThunderBolt(LODShape* model, float lifetime, const SoundPars& sound, const LandscapeWorldLink* link)
    : Entity(FindEntityTypeByName("#thunderbolt").GetRef(), model), sound_(sound), lifetime_(lifetime), link_(link) {}

// A bolt dropped before its end (the world cleared) takes its light out of the scene as well.
ThunderBolt::~ThunderBolt() {
  if (light_.NotNull()) {
    if (const LandscapeWorldLink* link = link_.GetLink()) link->RemoveLight(light_.GetRef());
  }
}

float ThunderBolt::Flicker(float age) {
  const float a = 3.0f * age;
  return (0.5f - std::fabs(a - std::floor(a) - 0.5f)) * 2.0f;
}

void ThunderBolt::Simulate(float deltaT, int precision) {
  Entity::Simulate(deltaT, precision);
  // 1. The light comes on in the odd quarters of the life.
  if (light_.IsNull() && (static_cast<int>(std::floor(4.0f * age_)) & 1) != 0) {
    light_ = Ref<LightPoint>(new LightPoint(kFlashColor, kFlashAmbient));
    light_->SetBrightness(1000.0f);
    light_->SetPosition(Position());
    if (const LandscapeWorldLink* link = link_.GetLink()) link->AddLight(light_.GetRef());
  }
  // 2. Its intensity follows the flicker, fading over the life.
  if (light_.NotNull()) {
    const float m = std::min(3.0f * deltaT, 1.0f);
    const float u = std::max((1.0f - m) * Flicker(age_) + m * 0.5f, 0.0f);
    const float w = u * (1.0f - age_);
    light_->SetColors(kFlashColor * w, kFlashAmbient * w);
  }
  // 3. The thunder, once.
  if (!soundPlayed_) {
    soundPlayed_ = true;
    if (const LandscapeWorldLink* link = link_.GetLink()) {
      const float r = link->Random().RandomValue();
      link->PlaySoundOnce(sound_, Position(), Vector3(0.0f, 0.0f, 0.0f), sound_.vol, sound_.freq * (0.95f + 0.1f * r),
                           sound_.distance);
    }
  }
  // 4. Age; the end of the life deletes the bolt.
  age_ += 3.0f * deltaT;
  if (age_ >= 1.0f) {
    const LandscapeWorldLink* link = link_.GetLink();
    if (light_.NotNull() && link) link->RemoveLight(light_.GetRef());
    light_ = Ref<LightPoint>();
    SetDelete();
  }
}
