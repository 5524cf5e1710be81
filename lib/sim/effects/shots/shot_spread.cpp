/*
 * Flies a shotgun load as eleven separate pellets inside a single shot entity. The constructor
 * only keeps the muzzle's spread; the pellets are made in the first simulation step that finds
 * none, from the position and speed the shot has by then, so both must be set before that step.
 * Each step then moves the pellets still active and tests their path against objects first and the
 * ground second. The shot ends when its life time runs out or no pellet is left flying. Random
 * numbers, ground and object queries come from the shared shot world.
 */
#include "sim/effects/shots/shot_spread.hpp"

#include <cfloat>
#include <cmath>

#include "core/math/matrix3.hpp"
#include "core/math/random_generator.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/shots/shot_world.hpp"

SIM_DEFINE_CLASS_TOKEN(ShotSpread)

namespace {
constexpr float kPelletGravity = 9.8066f;
constexpr float kDegree = 3.14159265f / 180.0f;

// v opened by `angle` degrees about the world vertical, then turned about v by `roll` degrees.
Vector3 OpenPellet(const Vector3& v, float angle, float roll) {
  const Vector3 w = Matrix3::RotationY(angle * kDegree) * v;
  Matrix3 about;
  about.SetRotationAxis(v, roll * kDegree);
  return about * w;
}
}  // namespace

// Without a muzzle, spreadAngle_ keeps its initial value.
ShotSpread::ShotSpread(AmmoType* type, LODShape* shape, const MuzzleType* muzzle, bool hitsEnabled)
    : ShotBullet(type, shape, false, 0.0f) {
  SetHitsEnabled(hitsEnabled);
  if (muzzle) spreadAngle_ = muzzle->fireSpreadAngle;
}

// Makes one pellet along the aim, an inner ring of four and an outer ring of six. With a spread of
// 2 degrees and random values from 0 to 1, the inner ring opens by 0.5 to 1 degree and the outer
// by 1.5 to 2. Rolls vary by up to 45 degrees within sectors of 90, and by up to 40 within sectors
// of 60, so the pellets of a ring keep apart.
void ShotSpread::CreatePellets() {
  RandomGenerator& random = GShotWorld().Random();
  const Vector3 v = Speed();
  const Vector3 p = Position();
  pellets_.Add(ShotPellet{p, v, true});
  for (int a = 0; a < 360; a += 90) {
    const float angle = (random.RandomValue() + 1.0f) * spreadAngle_ * 0.25f;
    const float roll = random.RandomValue() * 45.0f + static_cast<float>(a);
    pellets_.Add(ShotPellet{p, OpenPellet(v, angle, roll), true});
  }
  for (int a = 0; a < 360; a += 60) {
    const float angle = (random.RandomValue() * 0.25f + 0.75f) * spreadAngle_;
    const float roll = random.RandomValue() * 40.0f + static_cast<float>(a);
    pellets_.Add(ShotPellet{p, OpenPellet(v, angle, roll), true});
  }
}

void ShotSpread::Simulate(float deltaT, int precision) {
  if (IsFinished()) return;
  // A life time of FLT_MAX means no limit and is not counted down.
  if (timeToLive_ < FLT_MAX) {
    timeToLive_ -= deltaT;
    if (timeToLive_ <= 0.0f) {
      SetFinished();
      return;
    }
  }
  // Spent pellets are marked inactive but stay in the array, so it is empty only before the first
  // creation and the load is made once.
  if (pellets_.Size() == 0) CreatePellets();
  SimulatePellets(deltaT);
}

void ShotSpread::SimulatePellets(float deltaT) {
  // An empty step must leave here: with no pellet simulated, "flying" would stay false and the
  // shot would be finished early.
  if (deltaT <= 0.0f) return;
  bool flying = false;
  for (int i = 0; i < pellets_.Size(); i++) {
    if (!pellets_[i].active) continue;
    SimulatePellet(pellets_[i], deltaT);
    flying = flying || pellets_[i].active;
  }
  if (!flying) SetFinished();
}

void ShotSpread::SimulatePellet(ShotPellet& pellet, float deltaT) {
  const AmmoType* type = GetAmmoType();
  const float airFriction = AirFriction();
  const float coefGravity = type ? type->coefGravity : 1.0f;
  // The speed changes before the move.
  Vector3& v = pellet.velocity;
  // The friction term is added, so a slowing friction is negative. At 400 m/s with -0.001, it is
  // 400 * 400 * -0.001 = -160 m/s², or 1.6 m/s lost in a step of 0.01 s.
  v += (v * (v.Size() * airFriction) + Vector3(0.0f, -kPelletGravity, 0.0f) * coefGravity) * deltaT;
  const Vector3 target = pellet.position + v * deltaT;
  const float dist = v.Size() * deltaT;
  // A pellet at rest has no direction, and the division below would be by zero.
  if (dist <= 0.0f) return;
  const Vector3 dir = v * (1.0f / v.Size());
  const ShotWorld& world = GShotWorld();
  const float groundT = world.GroundDistance(pellet.position, dir, dist);
  // Ground closer than 10 cm does not hide the objects before it.
  const bool groundCounts = groundT >= 0.1f;

  AutoArray<CollisionInfo> records;
  world.ObjectsAlongSegment(records, RenderVisualStateAge(), pellet.position, target, this, GetParent());
  if (records.Size() > 0) {
    pellet.active = false;
    const Texture* black = world.BlackTexture();
    float best = FLT_MAX;
    int chosen = -1;
    for (int i = 0; i < records.Size(); i++) {
      const CollisionInfo& rec = records[i];
      if (!rec.object) continue;
      const float d = dist * rec.t;
      if (groundCounts && d >= groundT) continue;
      // Surfaces with the black texture do not stop a pellet; the second loop damages them as
      // crossed.
      if (black && rec.texture == black) continue;
      if (rec.Thickness() > 0.0f && !rec.thin) continue;
      if (d < best) {
        best = d;
        chosen = i;
      }
    }
    if (CanHit() && IsArmed()) {
      const RStringCT ammo = type ? type->GetName() : RStringCT();
      CrossedDamage damage;
      for (int i = 0; i < records.Size(); i++) {
        const CollisionInfo& rec = records[i];
        if (!rec.object || !black || rec.texture != black) continue;
        const float d = dist * rec.t;
        // With the chosen hit at 6 m, a black surface at 4 m is damaged and one at 8 m is not.
        // When nothing was chosen, best is still FLT_MAX and only the ground limits the crossing.
        if ((groundCounts && d >= groundT) || d > best) continue;
        world.DamageCrossed(damage, rec, GetParent(), type ? type->hit : 0.0f, ammo);
      }
    }
    if (chosen >= 0) {
      const CollisionInfo rec = records[chosen];
      pellet.position = rec.position;
      ShotShell::OnHit(&rec, rec.position, Vector3(), Vector3());
    }
    return;
  }
  // With a step of 4 m and ground at 2.5 m, the pellet stops at the 2.5 m point. Ground exactly at
  // the step's end is left to the next step.
  if (dist > groundT) {
    const Vector3 contact = pellet.position + dir * groundT;
    ShotShell::OnHit(nullptr, contact, world.GroundNormal(contact), Vector3());
    pellet.position = contact;
    pellet.active = false;
    return;
  }
  pellet.position = target;
}
