// "inflame" and "inflamed" as a mission script meets them, through the commands the world
// registers.

#include "script_commands/fire_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "effects/fireplace.hpp"
#include "network/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"

namespace {

// Records the requests a client sends to the owner of a fireplace.
class FireRequestRecorder : public INetworkManager {
public:
  void AskForInflameFire(Entity* fireplace, bool burning) override { requests.push_back(burning); }
  std::vector<bool> requests;
};

class FireCommandsTest : public world_test::WorldTest {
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
  FireRequestRecorder recorder_;
  INetworkManager* previous_ = nullptr;
};

TEST_F(FireCommandsTest, AScriptLightsItsOwnFireAndAsksTheOwnerOfAnother) {
  Ref<Fireplace> fire(new Fireplace(nullptr));
  Set("_fire", CreateGameObject(fire.GetRef()));
  EXPECT_EQ(Run("inflamed _fire"), "false");
  Run("_fire inflame true");
  EXPECT_TRUE(fire->IsBurning());
  EXPECT_EQ(Run("inflamed _fire"), "true");
  EXPECT_TRUE(recorder_.requests.empty());

  Ref<Fireplace> remote(new Fireplace(nullptr));
  remote->SetLocal(false);
  Set("_remote", CreateGameObject(remote.GetRef()));
  Run("_remote inflame true");
  EXPECT_EQ(Run("inflamed _remote"), "false");
  EXPECT_EQ(recorder_.requests, std::vector<bool>{true});

  // Another object is left alone and does not burn.
  Ref<Object> plain(new Object(nullptr, 1, ObjectId(), false));
  Set("_plain", CreateGameObject(plain.GetRef()));
  EXPECT_EQ(Run("_plain inflame true"), "<null>");
  EXPECT_EQ(Run("inflamed _plain"), "false");
}

}  // namespace
