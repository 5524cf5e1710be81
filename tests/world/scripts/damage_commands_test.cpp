// "setDamage" and "damage" as a mission script meets them, through the commands the world
// registers.

#include "script_commands/damage_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "entity/entity.hpp"
#include "network/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"

namespace {

// Records the damage a client asks the owner of an object to set.
class DamageRequestRecorder : public INetworkManager {
public:
  void AskForSetDamage(Object* object, float value) override { requests.push_back(value); }
  std::vector<float> requests;
};

class DamageCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
    previous_ = SetNetworkManager(&recorder_);
  }
  void TearDown() override {
    SetNetworkManager(previous_);
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    WorldTest::TearDown();
  }
  std::string Run(const std::string& text) {
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
    if (state_.GetErrorCode() != EvalOK) return "error " + std::to_string(state_.GetErrorCode());
    return v.GetText().CStr();
  }
  void Set(const char* name, const GameValue& value) { vars_.VarSet(LowerCaseName(name).CStr(), value, false); }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
  DamageRequestRecorder recorder_;
  INetworkManager* previous_ = nullptr;
};

TEST_F(DamageCommandsTest, AScriptDestroysItsOwnObjectAndAsksTheOwnerOfAnother) {
  Ref<Entity> truck(new Entity(new EntityType("truck")));
  Set("_truck", CreateGameObject(truck.GetRef()));
  EXPECT_EQ(Run("damage _truck"), "0");
  Run("_truck setDamage 1");
  EXPECT_TRUE(truck->IsDead());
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

}  // namespace
