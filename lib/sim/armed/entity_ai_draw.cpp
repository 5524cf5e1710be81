// Armed entity drawing: the selections an armed entity shows or hides before a model level is
// drawn (squad insignia, back lights, reflector lamps, hidden selections) and its damage look.
// Everything changes the draw's own copy of the level's sections, never the shared model.

#include <cmath>

#include "core/math/time_values.hpp"
#include "model/animation_context.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"

// Both the lamp faces in UpdateLightSelections and the light sources in UpdateReflectorLightStates
// take their state from this test, so the two agree for the same time and damage.
bool EntityAI::ReflectorLit(const ReflectorInfo& reflector, float timeSeconds) const {
  if (!AreLightsOn()) return false;
  // A negative hit point index means no damage can put the lamp out; otherwise it goes dark from
  // 0.9 damage up.
  if (reflector.hitPoint >= 0 && GetHitPointDamage(reflector.hitPoint) >= 0.9f) return false;
  if (TheEngine && TheEngine->GetThermalVision()) return false;
  if (reflector.blinkFrequency > 0.0f) {
    const float phase = timeSeconds * reflector.blinkFrequency;
    // The fractional part of the phase is the position within one blink. With frequency 2 and
    // on-fraction 0.5, time 1.1 gives phase 2.2 and the lamp is lit, while time 1.3 gives 2.6 and
    // it is dark. A frequency of zero or less skips this and burns steadily.
    if (phase - std::floor(phase) >= reflector.blinkOnFraction) return false;
  }
  return true;
}

void EntityAI::UpdateLightSelections(AnimationContext& context, int level) {
  const EntityAIType* type = GetAIType();
  LODShape* shape = GetShape();
  if (!type || !shape) return;
  const float t = ArmedNowSeconds();
  for (int g = 0; g < type->_aggReflectors.Size(); g++) {
    const AutoArray<ReflectorInfo>& entries = type->_aggReflectors[g]->entries;
    for (int i = 0; i < entries.Size(); i++) {
      if (ReflectorLit(entries[i], t)) {
        entries[i].selection.ShowFaces(context, shape, level);
      } else {
        entries[i].selection.HideFaces(context, shape, level);
      }
    }
  }
}

void EntityAIFull::UpdateReflectorLightStates() {
  const EntityAIType* type = GetAIType();
  if (!type) return;
  const float t = ArmedNowSeconds();
  const AutoArray<ReflectorGroup>& groups = ReflectorGroups();
  // The entity's groups and the type's are paired by index, as are the lights within them, so both
  // loops stop at the shorter list.
  for (int g = 0; g < groups.Size() && g < type->_aggReflectors.Size(); g++) {
    const AutoArray<ReflectorInfo>& entries = type->_aggReflectors[g]->entries;
    for (int i = 0; i < groups[g].lights.Size() && i < entries.Size(); i++) {
      groups[g].lights[i]->SetOn(ReflectorLit(entries[i], t));
    }
  }
}

void EntityAI::SetObjectTexture(int index, Texture* texture) {
  const EntityAIType* type = GetAIType();
  if (!type || index < 0 || index >= type->_hiddenSelections.Size()) return;
  if (!objectTexturesSet_) {
    // The first change copies the type's textures, because from then on GetObjectTexture reads
    // only the entity's own list; without the copy the other selections would lose their defaults.
    objectTextures_ = type->_hiddenSelectionsTextures;
    objectTexturesSet_ = true;
  }
  // The type may list fewer textures than selections. With four selections and one texture, index
  // 3 would otherwise write past the end.
  if (objectTextures_.Size() < type->_hiddenSelections.Size()) objectTextures_.Resize(type->_hiddenSelections.Size());
  // A null texture is stored too: Animate then hides that selection instead of falling back to the
  // type's texture.
  objectTextures_[index] = texture;
}

Texture* EntityAI::GetObjectTexture(int index) const {
  const EntityAIType* type = GetAIType();
  if (!type || index < 0) return nullptr;
  const AutoArray<Ref<Texture>>& textures = objectTexturesSet_ ? objectTextures_ : type->_hiddenSelectionsTextures;
  return index < textures.Size() ? textures[index].GetRef() : nullptr;
}

// The insignia follows whoever commands at the moment, so without a commander the result is null
// and Animate hides the section.
Texture* EntityAI::GetClanTexture() const {
  const AIBrain* brain = EffectiveCommanderBrain();
  const auto* person = brain ? dynamic_cast<const EntityAI*>(brain->GetPerson()) : nullptr;
  return person ? person->GetSquadPicture() : nullptr;
}

void EntityAI::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  Entity::Animate(context, level, engineSkinned, parent, distance2);
  const EntityAIType* type = GetAIType();
  LODShape* shape = GetShape();
  // The range test must precede GetLevelLocked, which takes the level as an index. The base
  // animation above has already run even when this returns.
  if (!type || !shape || level < 0 || level >= shape->NLevels() || !shape->GetLevelLocked(level)) return;
  // Squad insignia.
  if (Texture* clan = GetClanTexture()) {
    type->_clanSection.SetTexture(context, shape, level, clan);
    type->_clanSection.ShowFaces(context, shape, level);
  } else {
    type->_clanSection.HideFaces(context, shape, level);
  }
  // Back lights.
  if (backLights_) {
    type->_backLightsSection.ShowFaces(context, shape, level);
  } else {
    type->_backLightsSection.HideFaces(context, shape, level);
  }
  UpdateLightSelections(context, level);
  // Hidden selections with the textures the entity shows on them.
  for (int i = 0; i < type->_hiddenSelections.Size(); i++) {
    Texture* texture = GetObjectTexture(i);
    if (texture) {
      type->_hiddenSelections[i].SetTexture(context, shape, level, texture);
      type->_hiddenSelections[i].ShowFaces(context, shape, level);
    } else {
      type->_hiddenSelections[i].HideFaces(context, shape, level);
    }
  }
  // Damage look.
  if (type->HasWoundTextures()) {
    // Wound level 0 leaves the surface as it is. The distance arrives squared, hence the root.
    const int wound = WoundLevelFor(GetTotalDamage());
    if (wound > 0) type->_damageWounds.Apply(context, shape, level, wound, std::sqrt(distance2));
  }
}
