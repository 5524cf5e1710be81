// How the helicopter aims: the aim point with the round's drop and the lead of a moving target
// (held to the magazine's lead speed), how well its guided missiles bear on a target ahead, and
// how well its weapons bear on a direction below the nose.

#include <algorithm>
#include <cmath>

#include "armed/ammo_type.hpp"
#include "armed/ballistics.hpp"
#include "armed/magazine_type.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

const MagazineType* HeliAimMagazine(const TurretContext& context, int slot) {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  return s && s->magazine ? s->magazine->GetType() : nullptr;
}

// Both conditions are needed: a missile with a control range at or below the limit is aimed like
// an unguided rocket, with drop and flight time.
bool HeliGuidedMissile(const AmmoType& ammo) {
  return ammo.simulation == AmmoShotMissile && ammo.maxControlRange > HelicopterAuto::kGuidedControlRange;
}

}  // namespace

// Refines the base class's solution in place: first the drop is added to the height, then the
// lead. A false return can leave out already written by the base call, so callers must not use it
// then.
bool HelicopterAuto::GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                                 AimSolution& out) const {
  if (slot < 0) {
    if (!context.weapons || context.weapons->SlotCount() == 0) return false;
    slot = 0;
  }
  if (!EntityAIFull::GetAimPoint(context, slot, target, exact, out)) return false;
  const MagazineType* magazine = HeliAimMagazine(context, slot);
  if (!magazine) return true;
  const AmmoType* ammo = magazine->ammo.GetRef();
  // Straight-line flight time, kept when the magazine has no ammo type; a missing initial speed
  // gives 0 instead of a division by zero.
  float time = magazine->initSpeed > 0.0f ? (out.point - Position()).Size() / magazine->initSpeed : 0.0f;
  float drop = 0.0f;
  if (ammo) {
    const Vector3 from = GetWeaponWorldPoint(context, slot);
    if (HeliGuidedMissile(*ammo)) {
      // A guided missile gets no drop, and with zero time its lead shrinks to the 0.25 s minimum
      // below.
      time = 0.0f;
    } else {
      time = ammo->simulation == AmmoShotMissile ? PredictRocket(out.point, from, *magazine, *ammo, drop, nullptr, false)
                                                 : PredictShot(out.point, from, *magazine, *ammo, drop, nullptr, false);
      if (!(time < kUnreachable)) return false;
    }
  }
  out.point.y += drop;
  // The lead: what the target gains on the helicopter over the flight, at most the magazine's
  // lead speed.
  Vector3 relative = out.velocity - Speed();
  const float limit = std::max(magazine->maxLeadSpeed, 0.0f);
  // Scaling keeps the direction of the lead. The strict comparison means the size is above zero
  // here, so a limit of 0 simply yields no lead.
  if (relative.SquareSize() > limit * limit) relative = relative * (limit / relative.Size());
  // With 50 m/s of relative speed, a limit of 30 and 2 s of flight, the point moves 30 * 2.1 = 63
  // m.
  out.point += relative * std::max(time + 0.1f, 0.25f);
  return true;
}

// Takes the target in model space, with z ahead. A target at (20, 10, 100) scores min(0.8, 0.9) =
// 0.8; one at (60, 0, 100) would score 0.4 and is cut to 0. A nonzero result is therefore at least
// 0.5, and needs more than 50 m of distance ahead.
float HelicopterAuto::GuidedMissileAimQuality(const Vector3& target) {
  const float z = target.z;
  if (!(z > 50.0f) || std::fabs(target.x) > z || std::fabs(target.y) > z) return 0.0f;
  const float q = std::clamp(std::min(1.0f - std::fabs(target.x) / z, 1.0f - std::fabs(target.y) / z), 0.0f, 1.0f);
  return q < 0.5f ? 0.0f : q;
}

float HelicopterAuto::GetAimed(const TurretContext& context, int slot, const EntityAI* target, bool exact) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  // Whatever is not a guided missile, or has no target, goes to the general aim quality. Past this
  // line s and its magazine are known to be non-null.
  if (!target || !ammo || !HeliGuidedMissile(*ammo)) return GetAimQuality(context, slot, target, exact);
  if (s->magazine->GetAmmo() <= 0 || !PositionGunnerBrain(context)) return 0.0f;
  AimSolution aim;
  if (!GetAimPoint(context, slot, *target, exact, aim)) return 0.0f;
  const float q = GuidedMissileAimQuality(CurrentState().PositionWorldToModel(aim.point));
  if (q < 0.1f) return 0.0f;
  // An inexact query is lowered by up to half for a poor solution: 0.8 with a solution quality of
  // 0.5 becomes 0.8 * 0.75 = 0.6.
  return exact ? q : q * (1.0f - (1.0f - aim.quality) * 0.5f);
}

float HelicopterAuto::GetDirectionAimQuality(const TurretContext&, int, const Vector3& direction) const {
  const float horizontal2 = direction.x * direction.x + direction.z * direction.z;
  // Rejects directions above the horizontal or falling more steeply than 1 in 4 (0.0625 is 0.25
  // squared). The last test catches the zero vector before the division.
  if (direction.y > 0.0f || direction.y * direction.y > 0.0625f * horizontal2 || !(horizontal2 > 0.0f)) return 0.0f;
  return 1.0f - 4.0f * direction.y / std::sqrt(horizontal2);
}
