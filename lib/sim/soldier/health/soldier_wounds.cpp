// The wounds a soldier's body parts show on his model, by the player's blood setting.

#include <cmath>

#include "app/input/difficulty_settings.hpp"
#include "model/lod_shape.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Body and head show wounds from these damages; hands and legs from the lower ones.
constexpr float kTrunkHeavy = 0.9f, kTrunkLight = 0.45f;
constexpr float kLimbHeavy = 0.7f, kLimbLight = 0.35f;

}  // namespace

void Man::ApplyWoundTextures(AnimationContext& context, int level, float distance2) const {
  const int blood = GDifficultySettings.blood;
  const ManType* type = GetManType();
  const LODShape* shape = GetShape();
  if (blood <= 0 || !type || !shape) return;
  const auto damageOf = [this](int point) { return point >= 0 ? GetHitPointDamage(point) : 0.0f; };
  const float drawSize = std::sqrt(distance2);
  // His face's wounded texture of the level takes the place of the face texture's own wound.
  const auto faceWound = [this](int wound) { return (wound == 2 ? faceWoundTexture2 : faceWoundTexture).GetRef(); };
  if (const int wound = WoundLevel(blood, damageOf(type->hitPointBody), kTrunkHeavy, kTrunkLight)) {
    type->woundSets[ManType::WoundBody].Apply(context, shape, level, wound, drawSize);
  }
  if (const int wound = WoundLevel(blood, damageOf(type->hitPointHead), kTrunkHeavy, kTrunkLight)) {
    type->woundSets[ManType::WoundHead].Apply(context, shape, level, wound, drawSize, faceWound(wound),
                                              faceTexture.GetRef());
  }
  if (const int wound = WoundLevel(blood, damageOf(type->hitPointHands), kLimbHeavy, kLimbLight)) {
    for (const ManType::WoundSet set : {ManType::WoundLArm, ManType::WoundRArm}) {
      type->woundSets[set].Apply(context, shape, level, wound, drawSize, faceWound(wound), faceTexture.GetRef());
    }
  }
  if (const int wound = WoundLevel(blood, damageOf(type->hitPointLegs), kLimbHeavy, kLimbLight)) {
    for (const ManType::WoundSet set : {ManType::WoundLLeg, ManType::WoundRLeg}) {
      type->woundSets[set].Apply(context, shape, level, wound, drawSize);
    }
  }
}
