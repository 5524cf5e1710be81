// The threat an observer reads from a weapons set: in range or not, ear and eye around 150 m,
// the range scaling beyond it, the probability beyond the preferred range.

#include <gtest/gtest.h>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

// One weapon of one muzzle and one mode (50 / 200 / 600 m at 0.3 / 0.5 / 0.4, 600 rounds a
// minute held to the magazine's 30), its ammunition of hit 10.
struct Gun {
  Ref<WeaponType> weapon{new WeaponType("gun")};
  Ref<AmmoType> ammo{new AmmoType("round")};
  WeaponsState weapons;
  EntityAIType observer{"observer"};
  Gun() {
    Ref<WeaponModeType> mode(new WeaponModeType("single"));
    mode->minRange = 50.0f;
    mode->midRange = 200.0f;
    mode->maxRange = 600.0f;
    mode->minRangeProbab = 0.3f;
    mode->midRangeProbab = 0.5f;
    mode->maxRangeProbab = 0.4f;
    mode->reloadTime = 0.1f;
    Ref<MuzzleType> muzzle(new MuzzleType("this"));
    muzzle->modes.Add(mode);
    muzzle->typicalMagazine = new MagazineType("clip", 30);
    ammo->hit = 10.0f;
    muzzle->typicalMagazine->ammo = ammo;
    weapon->muzzles.Add(muzzle);
    weapons.weapons.push_back(weapon);
    observer.sensitivity = 2.0f;
    observer._sensitivityEar = 1.0f;
  }
  float At(float distance, float factor = 1.0f, int flag = 0) const {
    return EntityAIFull::EstimateWeaponsEffect(weapons, observer, distance * distance, factor, flag);
  }
};

TEST(WeaponsEffect, EarAndEyeSwapAt150MetresAndTheRangeScalesBeyond) {
  Gun g;
  // Within the preferred range the mode counts at its probability there: 0.5 x 10 x 30 = 150.
  const float sum = 150.0f;
  struct Case {
    float distance, factor;
    int flag;
    float expected;
  };
  const Case cases[] = {
      {149.0f, 1.0f, 0, sum * 2.5f * (0.3f * 1.0f + 0.7f * 2.0f)},
      {151.0f, 1.0f, 0, sum * (1.0f - 151.0f / 600.0f) * 2.5f * (0.7f * 1.0f + 0.3f * 2.0f)},
      {149.0f, 1.0f, 1, sum * 2.5f * 2.0f},
      // Beyond the preferred 200 m the probability at the distance (0.45) counts, times the factor
      // twice.
      {400.0f, 0.5f, 0, 0.45f * 0.5f * 10.0f * 0.5f * 30.0f * (1.0f - 400.0f / 600.0f) * 2.5f * 1.3f},
      {601.0f, 1.0f, 0, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(g.At(c.distance, c.factor, c.flag), c.expected, 1e-3f) << c.distance;

  // A muzzle whose magazine carries no ammunition adds nothing.
  g.weapon->muzzles[0]->typicalMagazine->ammo = nullptr;
  EXPECT_EQ(g.At(149.0f), 0.0f);
}

// The weapons' worth over an interval: nothing when the interval misses every mode's ranges,
// else the best mode's best probability there x factor squared x hit x rounds, summed.
TEST(WeaponsEffect, TheRangeEstimateWeighsTheBestProbabilityOverTheInterval) {
  Gun g;
  const struct {
    float nearDistance, farDistance, factor, want;
  } cases[] = {
      {700.0f, 900.0f, 1.0f, 0.0f},
      {0.0f, 40.0f, 1.0f, 0.0f},
      {100.0f, 300.0f, 1.0f, 0.5f * 10.0f * 30.0f},
      {100.0f, 300.0f, 0.5f, 0.5f * 0.25f * 10.0f * 30.0f},
      {500.0f, 900.0f, 1.0f, (0.5f - 0.1f * 300.0f / 400.0f) * 10.0f * 30.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nearDistance << ".." << c.farDistance << " x" << c.factor);
    EXPECT_NEAR(EntityAIFull::EstimateWeaponsEffectRange(g.weapons, c.nearDistance, c.farDistance, c.factor), c.want,
                1e-3f);
  }
}

}  // namespace
