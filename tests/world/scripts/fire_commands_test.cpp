// "inflame" and "inflamed" as a mission script meets them, through the commands the world
// registers.


#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/network_manager.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_world_test.hpp"
#include "sim/effects/objects/fireplace.hpp"

namespace {

// Records the requests a client sends to the owner of a fireplace.
class FireRequestRecorder : public INetworkManager {
public:
  void AskForInflameFire(Entity* fireplace, bool burning) override { requests.push_back(burning); }
  std::vector<bool> requests;
};

using FireCommandsTest = world_test::ScriptWorldTest<FireRequestRecorder>;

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
