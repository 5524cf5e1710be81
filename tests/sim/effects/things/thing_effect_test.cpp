// The effect factory: the weighted tables, the kinds it refuses, and where the new objects go.

#include <gtest/gtest.h>

#include "config/main/main_config.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/things/thing_effect.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "thing_test_support.hpp"

namespace {

// The null name with a negative weight ends the table. The first three weights sum to 0.75 and the
// last is 10, so a value from 0 up to 1 always finds an entry.
const ThingEffectEntry kArmor[] = {{"FxExploArmor1", 0.25f}, {"FxExploArmor2", 0.25f}, {"FxExploArmor3", 0.25f},
                                   {"FxExploArmor4", 10.0f}, {nullptr, -1.0f}};

struct PickCase {
  float u;
  const char* picked;
};

class ThingEffectPick : public ::testing::TestWithParam<PickCase> {};

// Weights are taken off the value in table order until it falls below zero. 0.25 - 0.25 is exactly
// zero, not below, so the second entry is picked. For 0.6 the rests are 0.35, 0.1 and -0.15: the
// third. For 0.9 the rest after three entries is 0.15, and the fourth takes it.
TEST_P(ThingEffectPick, TheFirstEntryThatTakesTheValueBelowZero) {
  EXPECT_STREQ(PickThingEffect(kArmor, GetParam().u), GetParam().picked);
}

INSTANTIATE_TEST_SUITE_P(Values, ThingEffectPick,
                         ::testing::Values(PickCase{0.0f, "FxExploArmor1"}, PickCase{0.25f, "FxExploArmor2"},
                                           PickCase{0.6f, "FxExploArmor3"}, PickCase{0.9f, "FxExploArmor4"}));

TEST(ThingEffect, ATableThatRunsOutPicksNothing) {
  test_support::RecordingFrameFunctions log;
  // 0.5 - 0.1 leaves 0.4 when the end entry is reached.
  const ThingEffectEntry small[] = {{"A", 0.1f}, {nullptr, -1.0f}};
  EXPECT_EQ(PickThingEffect(small, 0.5f), nullptr);
  EXPECT_TRUE(log.AnyContains("No corresponding effect"));
}

// The world's two lists as the damage services see them.
class EffectLists : public DamageServices {
public:
  // previous_ is declared after the two lists, so they are already built when this object becomes
  // the installed service.
  EffectLists() : previous_(SetDamageServices(this)) {}
  ~EffectLists() override { SetDamageServices(previous_); }
  // The reference taken here keeps the new entity alive; CreateThingEffect hands the tests a bare
  // pointer that stays valid until TearDown clears the lists.
  void AddDistributedEntity(Entity* entity) override { distributed.Add(Ref<Entity>(entity)); }
  void AddVisualEffect(Entity* entity) override { visual.Add(Ref<Entity>(entity)); }
  RefArray<Entity> distributed;
  RefArray<Entity> visual;

private:
  DamageServices* previous_;
};

class ThingEffects : public ::testing::Test {
protected:
  void SetUp() override {
    // The kinds are registered before anything is created from the classes, whose simulation names
    // select them.
    RegisterEffectsEntityKinds();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), thing_test::kEffectClasses), 0);
  }
  void TearDown() override {
    // Entities go first, then the type bank, then the configuration the types were read from, so
    // nothing outlives what it was made from.
    lists.distributed.Clear();
    lists.visual.Clear();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  EffectLists lists;
};

TEST_F(ThingEffects, ArmourFragmentsAreLightEffectsAmongTheVisualEffects) {
  Matrix4P at = M4Identity;
  at.SetPosition(Vector3(1, 2, 3));
  Entity* made = CreateThingEffect(kThingEffectArmor, at, Vector3(0, 5, 0));
  ASSERT_NE(made, nullptr);
  ThingEffectLight* light = CastThingEffectLight(made);
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(light->GetUseSetTransform());
  EXPECT_TRUE(made->Position() == Vector3(1, 2, 3));
  EXPECT_TRUE(made->Speed() == Vector3(0, 5, 0));
  EXPECT_FLOAT_EQ(light->GetTimeToLive(), 5.0f);
  ASSERT_EQ(lists.visual.Size(), 1);
  EXPECT_EQ(lists.visual[0].GetRef(), made);
  EXPECT_EQ(lists.distributed.Size(), 0);
}

TEST_F(ThingEffects, CartridgesAreThingsAmongTheDistributedEntities) {
  Entity* made = CreateThingEffect(kThingEffectCartridge, M4Identity, Vector3(1, 0, 0));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassToken().name, "Thing");
  ASSERT_EQ(lists.distributed.Size(), 1);
  EXPECT_EQ(lists.visual.Size(), 0);
}

TEST_F(ThingEffects, KindZeroAndUnknownKindsMakeNothing) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(CreateThingEffect(kThingEffectNone, M4Identity, Vector3()), nullptr);
  // This has to be checked before the unknown kind is tried, because the log gathers messages over
  // the whole test.
  EXPECT_FALSE(log.AnyContains("Bad effect kind"));
  EXPECT_EQ(CreateThingEffect(2, M4Identity, Vector3()), nullptr);
  EXPECT_TRUE(log.AnyContains("Bad effect kind"));
  EXPECT_EQ(lists.distributed.Size() + lists.visual.Size(), 0);
}

TEST_F(ThingEffects, TheBankMakesALightEffectOfAThingEffectClassAndAThingOfAThingClass) {
  // As ambient life and the network create them: by class name, as non-AI vehicles.
  Ref<Entity> light(CreateNonAIVehicle("FxExploArmor2", nullptr, 0));
  ASSERT_NE(light.GetRef(), nullptr);
  EXPECT_NE(CastThingEffectLight(light.GetRef()), nullptr);
  EXPECT_EQ(light->GetObjectState(), KindEntity);
  // The other way in: the type is taken from the bank first and passed instead of the class name.
  Ref<Entity> thing(CreateNonAIVehicle(VehicleTypes().New("FxCartridge"), nullptr));
  ASSERT_NE(thing.GetRef(), nullptr);
  EXPECT_STREQ(thing->GetClassToken().name, "Thing");
  // A type of another class with that simulation takes its own creation.
  Ref<EntityType> plain(new EntityType("PlainEffect"));
  plain->SetSimulationName("thingeffect");
  EXPECT_EQ(CreateObjectOfType(plain.GetRef(), 0), nullptr);
}

}  // namespace
