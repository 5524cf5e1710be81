// "setDamage" and "damage" as a mission script meets them, through the commands the world
// registers.


#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/damage/damage_record.hpp"
#include "entity/entity.hpp"
#include "net/network_manager.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_world_test.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// Records the damage a client asks the owner of an object to set.
class DamageRequestRecorder : public INetworkManager {
public:
  void AskForSetDamage(Object* object, float value) override { requests.push_back(value); }
  std::vector<float> requests;
};

using DamageCommandsTest = world_test::ScriptWorldTest<DamageRequestRecorder>;

TEST_F(DamageCommandsTest, AScriptDestroysItsOwnObjectAndAsksTheOwnerOfAnother) {
  Ref<Entity> truck(new Entity(new EntityType("truck")));
  Set("_truck", CreateGameObject(truck.GetRef()));
  EXPECT_EQ(Run("damage _truck"), "0");
  Run("_truck setDamage 1");
  EXPECT_TRUE(truck->IsDead());
  EXPECT_EQ(Run("damage _truck"), "1");
  // A total past 1 (as hits may leave it) reads as destroyed, no more.
  Run("_truck setDamage 1.75");
  EXPECT_GT(truck->GetTotalDamage(), 1.0f);
  EXPECT_EQ(Run("damage _truck"), "1");
  EXPECT_TRUE(recorder_.requests.empty());
  // Repaired.
  Run("_truck setDamage 0.25");
  EXPECT_FALSE(truck->IsDead());

  Ref<Entity> remote(new Entity(new EntityType("truck")));
  remote->SetLocal(false);
  Set("_remote", CreateGameObject(remote.GetRef()));
  Run("_remote setDamage 1");
  EXPECT_FALSE(remote->IsDead());
  EXPECT_EQ(recorder_.requests, std::vector<float>{1.0f});
  EXPECT_EQ(Run("damage objNull"), "0");
}

// A hit at the model's centre: what the total would take.
float TotalFromAHit(EntityAI& entity) {
  DamageAccumulator out;
  entity.LocalDamage(out, nullptr, nullptr, Vector3(0.0f, 0.0f, 0.0f), 0.5f, 2.0f);
  return out.total;
}

TEST_F(DamageCommandsTest, AnArmedEntityKeptFromDamageTakesNoneUntilAllowedAgain) {
  Ref<EntityAIFull> truck(new EntityAIFull(nullptr));
  Set("_truck", CreateGameObject(truck.GetRef()));
  EXPECT_GT(TotalFromAHit(*truck), 0.0f);
  for (const char* name : {"allowDamage", "allowDammage"}) {
    Run(std::string("_truck ") + name + " false");
    EXPECT_FALSE(truck->allowDamage) << name;
    EXPECT_EQ(TotalFromAHit(*truck), 0.0f) << name;
    Run(std::string("_truck ") + name + " true");
    EXPECT_GT(TotalFromAHit(*truck), 0.0f) << name;
  }
  // Anything but an armed entity is left alone.
  Ref<Entity> crate(new Entity(new EntityType("crate")));
  Set("_crate", CreateGameObject(crate.GetRef()));
  Run("_crate allowDamage false; objNull allowDamage false");
}

}  // namespace
