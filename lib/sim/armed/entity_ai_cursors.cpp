// What the head-up display shows of an armed entity's seat: its aim cursor and its weapon
// cursor, and where the seat's eyes look.

#include "app/input/difficulty_settings.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

// A null brain gives a null person, so an unmanned seat compares as null in ShowAimCursor.
const Entity* PersonOf(const AIBrain* brain) { return brain ? brain->GetPerson() : nullptr; }

Vector3 ForwardOf(const ObjectVisualState& state) {
  Vector3 forward = state.Orientation().Direction();
  // A direction shorter than about 1e-6 (its square is what is tested) comes back unscaled,
  // because normalizing a zero vector would divide by zero.
  if (forward.SquareSize() > 1e-12f) forward.Normalize();
  return forward;
}

}  // namespace

bool EntityAIFull::ShowAimCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const MuzzleType* muzzle = s ? s->muzzle.GetRef() : nullptr;
  if (muzzle && cameraMode == 0 && !muzzle->showAimCursorInternal) return false;
  const Entity* gunner = PersonOf(GunnerBrain());
  // A slot without a muzzle counts as auto-aiming, so with that difficulty setting on the gunner
  // gets no cursor there either.
  const bool autoAims = !muzzle || muzzle->autoAimEnabled;
  if (person && person == gunner && autoAims && GDifficultySettings.IsEnabled(DTAutoAim)) return false;
  // This has to come before the comparisons below: a null person would equal the null of an
  // unmanned seat and show a cursor.
  if (!person) return false;
  return person == PersonOf(EffectiveCommanderBrain()) || person == gunner ||
         person == PersonOf(PositionGunnerBrain(context));
}

Vector3 EntityAIFull::GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const {
  return ForwardOf(state);
}

Vector3 EntityAIFull::GetLookDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const {
  return ForwardOf(state);
}
