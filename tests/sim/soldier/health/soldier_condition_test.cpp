// What a soldier's condition tells others: healing and ammunition needs, the dead factor,
// his audibility, a broken head or body killing him, the hit-direction mark and wound levels.

#include <gtest/gtest.h>

#include <vector>

#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

class SoldierCondition : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    // The four hit points, added before the soldier is made so that he carries them.
    type_->hitPointHead = type_->AddHitPoint("head", 1.0f, 0);
    type_->hitPointBody = type_->AddHitPoint("body", 1.0f, 0);
    type_->hitPointHands = type_->AddHitPoint("hands", 1.0f, 0);
    type_->hitPointLegs = type_->AddHitPoint("legs", 1.0f, 0);
    man_->SetBrain(nullptr);
    man_ = new Soldier(type_.GetRef(), 0);
    man_->SetBrain(new AIBrain(man_.GetRef()));
  }
};

TEST_F(SoldierCondition, HealingNeedTakesAStrongLimbFirstThenTheTotal) {
  man_->SetHit(nullptr, type_->hitPointHands, 0.29f, false);
  man_->SetTotalDamage(0.04f);
  EXPECT_EQ(man_->NeedsHealing(), 0.0f);
  man_->SetTotalDamage(0.06f);
  EXPECT_FLOAT_EQ(man_->NeedsHealing(), 0.06f);
  man_->SetHit(nullptr, type_->hitPointLegs, 0.5f, false);
  EXPECT_FLOAT_EQ(man_->NeedsHealing(), 0.5f);
  EXPECT_TRUE(man_->LegsCanCarry());
  man_->SetHit(nullptr, type_->hitPointLegs, 0.9f, false);
  EXPECT_FALSE(man_->LegsCanCarry());
  man_->SetTotalDamage(1.0f);
  EXPECT_EQ(man_->NeedsHealing(), 0.0f) << "the dead need nothing";
}

TEST_F(SoldierCondition, BrokenHeadKillsAndTheDeadFactorRisesOverTwoSeconds) {
  EXPECT_EQ(man_->GetDeadFactor(), 0.0f);
  man_->turnWanted = 0.5f;
  man_->SetHit(nullptr, type_->hitPointHead, 0.95f, false);
  man_->CheckKilled();
  ASSERT_TRUE(man_->IsDead());
  EXPECT_EQ(man_->turnWanted, 0.0f);
  now += 1.0f;
  EXPECT_FLOAT_EQ(man_->GetDeadFactor(), 0.5f);
  now += 5.0f;
  EXPECT_FLOAT_EQ(man_->GetDeadFactor(), 1.0f);

  // Hands broken alone leave him alive.
  Ref<Soldier> other = new Soldier(type_.GetRef(), 0);
  other->SetHit(nullptr, type_->hitPointHands, 1.0f, false);
  other->CheckKilled();
  EXPECT_FALSE(other->IsDead());
  EXPECT_EQ(other->GetDeadFactor(), 0.0f);
}

TEST_F(SoldierCondition, AShotThatKillsHimSetsTheDeadFlagAtOnce) {
  // Through the damage path a hit takes: a total that reaches 1, or a head broken by a hit
  // whose total share is small.
  struct Case {
    const char* what;
    float total;
    int hitPoint;
    float hit;
  };
  const Case cases[] = {{"total", 0.6f, -1, 0.0f}, {"head", 0.2f, type_->hitPointHead, 0.95f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Soldier> man = new Soldier(type_.GetRef(), 0);
    DamageAccumulator hit;
    hit.total = c.total;
    if (c.hitPoint >= 0) {
      hit.ResizeHits(c.hitPoint + 1);
      hit.hits[c.hitPoint] = c.hit;
    } else {
      RunApplyDoDamage(*man, hit, nullptr, RStringCT());
      EXPECT_FALSE(man->GetIsDead()) << "wounded";
      EXPECT_TRUE(man->CanOperate());
    }
    now += 0.5f;
    RunApplyDoDamage(*man, hit, nullptr, RStringCT());
    EXPECT_TRUE(man->IsDead());
    EXPECT_TRUE(man->GetIsDead());
    EXPECT_EQ(man->GetDeadSince(), now);
    EXPECT_FALSE(man->CanOperate());
    EXPECT_FALSE(man->IsAbleToFire());
  }
}

TEST_F(SoldierCondition, AmmunitionNeedIsTheWeightedFreeShareOfTheSlots) {
  type_->_weaponSlots = 0x1 | 0xC00;  // a primary weapon and twelve magazine slots
  Ref<MagazineType> clip(new MagazineType("Clip", 30));
  clip->type = 0x100;
  Ref<WeaponType> rifle(new WeaponType("Rifle"));
  rifle->type = 1;
  Ref<MuzzleType> muzzle(new MuzzleType("Rifle"));
  muzzle->magazines.Add(clip);
  rifle->muzzles.Add(muzzle);
  man_->GetWeapons().weapons = {rifle};
  EXPECT_FLOAT_EQ(man_->GetAmmoNeed(), 1.0f) << "no magazine for the rifle";
  for (int i = 0; i < 4; i++) {
    Ref<Magazine> magazine(new Magazine(clip.GetRef()));
    magazine->SetAmmo(30);
    man_->GetWeapons().magazines.push_back(magazine);
  }
  EXPECT_FLOAT_EQ(man_->GetAmmoNeed(), 0.2f);  // 4 x 1 free of 4 x 5
  man_->SetBrain(nullptr);
  EXPECT_EQ(man_->GetAmmoNeed(), 0.0f);
}

TEST_F(SoldierCondition, AudibilityFromQuietToScreamingToRunning) {
  type_->audible = 2.0f;
  EXPECT_FLOAT_EQ(man_->GetAudibility(), 0.1f);
  man_->whenScreamed = now - 10.0f;
  EXPECT_FLOAT_EQ(man_->GetAudibility(), 2.4f);
  man_->whenScreamed = now - 31.0f;
  man_->SetSpeed(Vector3(6.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(man_->GetAudibility(), 6.0f);  // 3 m/s of noise
  man_->SetSpeed(Vector3(0.0f, 0.0f, 20.0f));
  EXPECT_FLOAT_EQ(man_->GetAudibility(), 8.0f);  // capped at 4
}

TEST(SoldierHitMark, OpacityRisesAndFadesAndTheMarkPointsToTheHit) {
  const struct {
    float age, opacity;
  } ages[] = {{0.1f, 0.0f}, {0.2f, 0.2f}, {0.3f, 0.4f}, {0.55f, 0.2f}, {0.79f, 0.0f}, {0.8f, 0.0f}, {1.0f, 0.0f}};
  for (const auto& c : ages) EXPECT_NEAR(Man::HitIndicatorOpacity(c.age), c.opacity, 1e-5f) << c.age;

  const struct {
    Vector3 direction;
    float h, v;
  } marks[] = {
      {Vector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f},     // no direction: the centre
      {Vector3(0.0f, 0.0f, -1.0f), 0.0f, 1.0f},    // from behind: bottom middle
      {Vector3(1.0f, 0.0f, 0.0f), 1.0f, 0.0f},     // from the right
      {Vector3(-1.0f, 0.0f, 0.0f), -1.0f, 0.0f},   // from the left
      {Vector3(0.5f, 0.0f, 1.0f), 0.5f, 0.0f},     // ahead and right, projected
      {Vector3(4.0f, 0.0f, 1.0f), 1.0f, 0.0f},     // far right: clamped to the edge
      {Vector3(0.0f, 0.5f, 1.0f), 0.0f, -0.5f},    // ahead and above: upper half
      {Vector3(0.0f, -0.5f, 1.0f), 0.0f, 0.0f},    // ahead and below: never the lower half
  };
  for (const auto& c : marks) {
    float h = 9.0f, v = 9.0f;
    Man::HitIndicatorPlace(c.direction, 1.0f, 1.0f, h, v);
    EXPECT_NEAR(h, c.h, 1e-5f) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    EXPECT_NEAR(v, c.v, 1e-5f) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
  }
}

TEST(SoldierWounds, LevelByBloodSettingAndLimits) {
  const struct {
    int blood;
    float damage;
    int level;
  } cases[] = {{1, 0.95f, 1}, {2, 0.95f, 2}, {2, 0.9f, 2}, {2, 0.5f, 1}, {2, 0.44f, 0}, {0, 1.0f, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Man::WoundLevel(c.blood, c.damage, 0.9f, 0.45f), c.level) << c.blood << " " << c.damage;
  }
}

// The crash damage an impact hands on, recorded in place of being applied.
class ImpactRecorder : public Soldier {
public:
  using Soldier::Soldier;
  void ApplyCrashDamage(float amount) override { amounts.push_back(amount); }
  std::vector<float> amounts;
};

TEST_F(SoldierCondition, OnlyAnImpactFromPointFifteenOnHurtsAndOnlyWhereHeIsSimulated) {
  const struct {
    float depth;
    bool local;
    std::vector<float> amounts;
  } cases[] = {
      {0.1f, true, {}},
      {0.149f, true, {}},
      {0.15f, true, {0.0f}},
      {0.25f, true, {0.6f}},  // (0.25 - 0.15) x 6, the armour applied by the crash damage
      {0.5f, false, {}},
  };
  for (const auto& c : cases) {
    Ref<ImpactRecorder> man(new ImpactRecorder(type_.GetRef(), 0));
    man->SetLocal(c.local);
    man->ApplyImpactDamage(c.depth);
    ASSERT_EQ(man->amounts.size(), c.amounts.size()) << c.depth;
    for (size_t i = 0; i < c.amounts.size(); i++) EXPECT_NEAR(man->amounts[i], c.amounts[i], 1e-5f) << c.depth;
  }
}

}  // namespace
