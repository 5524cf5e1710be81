// The damage of one hit over a set of objects: the reach of the blast, the exposure and the
// object's own share scaling it, the direct hit, and the cap on the push of a light entity.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "entity/damage/damage_record.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "terrain/landscape_hit_effects.hpp"

namespace {

// Seen fractions by object (1 for any other).
struct TableExposure : BlastExposure {
  std::map<const Object*, float> fractions;
  float Fraction(const Vector3&, const Vector3&, float, const Object* ignore1, const Object*) const override {
    auto it = fractions.find(ignore1);
    return it == fractions.end() ? 1.0f : it->second;
  }
};

// An object that takes a fixed share of blasts (a soldier's posture, say).
class Crouching : public Object {
public:
  Crouching(LODShape* shape, float share) : Object(shape, 1, ObjectId(-7), true), share_(share) {}
  float GetIndirectHitFactor() const override { return share_; }

private:
  float share_;
};

// The targets' models name no armour, so each takes 1/200 of what reaches it.
constexpr float kModelArmour = 200.0f;

Ref<Object> BlastTarget(const Vector3& at, float radius, float share = 1.0f) {
  Ref<Object> o(new Crouching(new LODShape("thing.p3d", 1000.0f, "", radius), share));
  o->SetDestructionKind(DestructNoDeformation);
  o->SetPosition(at);
  return o;
}

// An object that counts the damage applications it takes.
class CountingTarget : public Crouching {
public:
  explicit CountingTarget(LODShape* shape) : Crouching(shape, 1.0f) {}
  void ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) override {
    applications++;
    Object::ApplyDamage(damage, killer, ammo);
  }
  int applications = 0;
};

HitAmmo BlastShell() {
  HitAmmo a;
  a.hit = 300;
  a.indirectHit = 0.5f;
  a.indirectHitRange = 2;
  a.explosive = 1;
  return a;
}

// R = 4 x 2 m: an object whose surface is exactly R away is reached, one a hair farther is not;
// what a blast reaches is scaled by the seen fraction and by the object's own share before the
// object weighs it by its distance over the indirect range (the object's own damage rule).
TEST(ExplosionDamage, ReachExposureAndShare) {
  HitAmmo ammo = BlastShell();
  ammo.indirectHit = 0.5f * kModelArmour;
  const HitInfo info(&ammo, Vector3(0, 0, 0), Vector3(), Vector3(0, 1, 0), Vector3());
  Ref<Object> edge = BlastTarget(Vector3(9, 0, 0), 1.0f);
  Ref<Object> beyond = BlastTarget(Vector3(0, 0, 9.01f), 1.0f);
  Ref<Object> open = BlastTarget(Vector3(3, 0, 0), 1.0f);
  Ref<Object> hidden = BlastTarget(Vector3(-3, 0, 0), 1.0f, 0.3333f);
  AutoArray<Object*> candidates;
  for (Object* o : {edge.GetRef(), beyond.GetRef(), open.GetRef(), hidden.GetRef()}) candidates.Add(o);
  TableExposure exposure;
  exposure.fractions[hidden.GetRef()] = 0.5f;
  ApplyExplosionDamage(nullptr, nullptr, info, nullptr, 1.0f, candidates, exposure);
  EXPECT_GT(edge->GetTotalDamage(), 0.0f);
  EXPECT_EQ(beyond->GetTotalDamage(), 0.0f);
  EXPECT_NEAR(open->GetTotalDamage(), HitDamageToTotal(0.5f, 2.0f, 3.0f, 1.0f, false), 1e-6f);
  EXPECT_NEAR(hidden->GetTotalDamage(), HitDamageToTotal(0.5f * 0.5f * 0.3333f, 2.0f, 3.0f, 1.0f, false), 1e-6f);
  EXPECT_GT(hidden->GetTotalDamage(), 0.0f);
}

// The object hit takes the direct value (hit - indirectHit) x energy over a reach of
// 0.27 sqrt(value) besides its blast share, which it takes once though the grid lists it as well.
TEST(ExplosionDamage, DirectHitTakesTheEnergy) {
  HitAmmo ammo = BlastShell();
  ammo.hit = 0.75f * kModelArmour;
  ammo.indirectHit = 0.25f * kModelArmour;
  const HitInfo info(&ammo, Vector3(0, 0, 0), Vector3(), Vector3(0, 1, 0), Vector3());
  Ref<Object> wall = BlastTarget(Vector3(0, 0, 1), 1.0f);
  AutoArray<Object*> candidates;
  candidates.Add(wall.GetRef());
  candidates.Add(wall.GetRef());
  ApplyExplosionDamage(nullptr, nullptr, info, wall.GetRef(), 0.4f, candidates, TableExposure());
  // The reach follows the value before the armour weighs it.
  const float direct = HitDamageToTotal(0.5f * 0.4f, 0.27f * std::sqrt(0.5f * kModelArmour), 1.0f, 1.0f, false);
  const float blast = HitDamageToTotal(0.25f * 0.4f, 2.0f, 1.0f, 1.0f, false);
  EXPECT_GT(direct, 0.0f);
  EXPECT_NEAR(wall->GetTotalDamage(), direct + blast, 1e-6f);

  // Both shares reach the object hit as one damage (one application, one event).
  Ref<CountingTarget> counted(new CountingTarget(new LODShape("thing.p3d", 1000.0f, "", 1.0f)));
  counted->SetDestructionKind(DestructNoDeformation);
  counted->SetPosition(Vector3(0, 0, 1));
  AutoArray<Object*> listed;
  listed.Add(counted.GetRef());
  ApplyExplosionDamage(nullptr, nullptr, info, counted.GetRef(), 0.4f, listed, TableExposure());
  EXPECT_EQ(counted->applications, 1);
  EXPECT_NEAR(counted->GetTotalDamage(), direct + blast, 1e-6f);
}

// A blast next to a 5 kg entity pushes it outwards at no more than 15 m/s.
TEST(ExplosionDamage, PushOfALightEntityIsCapped) {
  HitAmmo ammo = BlastShell();
  ammo.indirectHit = 500;
  const HitInfo info(&ammo, Vector3(0, 0, 0), Vector3(), Vector3(0, 1, 0), Vector3());
  Ref<EntityType> type(new EntityType("Crate"));
  Ref<Entity> crate(new Entity(type.GetRef(), new LODShape("crate.p3d", 5.0f, "", 0.5f)));
  crate->SetPosition(Vector3(1, 0, 0));
  Ref<Entity> shot(new Entity(type.GetRef()));
  AutoArray<Object*> candidates;
  candidates.Add(crate.GetRef());
  ApplyExplosionDamage(nullptr, shot.GetRef(), info, nullptr, 1.0f, candidates, TableExposure());
  const Vector3 dv = crate->PendingImpulse() * crate->GetInvMass();
  EXPECT_GT(dv.x, 14.9f);
  EXPECT_LE(dv.Size(), 15.0f + 1e-3f);
}

}  // namespace
