// Initialisation statements attached to objects: order, objects that went away, clearing,
// post-initialisation and the hand-over to the network session in multiplayer.

#include <string>
#include <vector>

#include "net/messages/vehicle_init_message.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/scripts/object_init_statements.hpp"

namespace world_test {
namespace {

// An object that counts its post-initialisations.
class InitObject : public TestEntity {
public:
  void PostInit() override { postInits++; }
  int postInits = 0;
};

// "this" reads as the object's id: the OBJECT type of the command library is not needed here.
GameValue IdValue(Object* object) { return GameValue(static_cast<float>(object->GetObjectId().Value())); }

class RecordingNetwork : public INetworkManager {
public:
  void SendVehicleInit(const VehicleInitMessage& message) override { sent.push_back(message.statement.CStr()); }
  std::vector<std::string> sent;
};

class ObjectInit : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    previous_ = SetObjectScriptValueFunction(IdValue);
    previousNetwork_ = SetNetworkManager(&network_);
    GGameState().Execute("log = []", EvalOptions(), world_->GetMissionNamespace());
  }
  void TearDown() override {
    SetNetworkManager(previousNetwork_);
    SetObjectScriptValueFunction(previous_);
    WorldTest::TearDown();
  }
  Ref<InitObject> MakeObject(int id) {
    Ref<InitObject> o(new InitObject());
    o->SetObjectId(ObjectId(id));
    return o;
  }
  // The mission variable "log" as text.
  std::string Log() {
    return GGameState().Evaluate("log", EvalOptions(), world_->GetMissionNamespace()).GetText().CStr();
  }

  ObjectScriptValueFunction previous_ = nullptr;
  INetworkManager* previousNetwork_ = nullptr;
  RecordingNetwork network_;
};

TEST_F(ObjectInit, StatementsRunInOrderWithThisAndOnlyForLiveObjects) {
  Ref<InitObject> a = MakeObject(7);
  Ref<InitObject> b = MakeObject(9);
  {
    Ref<InitObject> gone = MakeObject(11);
    world_->AddObjectInitStatement(gone, "log set [count log, ['gone', this]]");
  }  // deleted before the statements run: skipped, then discarded
  world_->AddObjectInitStatement(a, "log set [count log, ['a1', this]]");
  world_->AddObjectInitStatement(b, "log set [count log, ['b', this]]");
  world_->AddObjectInitStatement(a, "log set [count log, ['a2', this]]");
  ASSERT_EQ(world_->ObjectInitStatementCount(), 4);

  world_->RunObjectInitStatements();
  EXPECT_EQ(Log(), "[[\"a1\",7],[\"b\",9],[\"a2\",7]]");
  EXPECT_EQ(a->postInits, 2);  // once per statement entry of a live object
  EXPECT_EQ(b->postInits, 1);
  EXPECT_EQ(world_->ObjectInitStatementCount(), 0);
  EXPECT_TRUE(network_.sent.empty());  // not a multiplayer game

  // A second run has nothing left to do.
  world_->RunObjectInitStatements();
  EXPECT_EQ(Log(), "[[\"a1\",7],[\"b\",9],[\"a2\",7]]");
}

TEST_F(ObjectInit, ClearingRemovesEveryStatementOfTheObject) {
  Ref<InitObject> a = MakeObject(7);
  Ref<InitObject> b = MakeObject(9);
  world_->AddObjectInitStatement(a, "log set [count log, 'a1']");
  world_->AddObjectInitStatement(b, "log set [count log, 'b']");
  world_->AddObjectInitStatement(a, "log set [count log, 'a2']");
  world_->RemoveObjectInitStatements(a);
  EXPECT_EQ(world_->ObjectInitStatementCount(), 1);
  world_->RunObjectInitStatements();
  EXPECT_EQ(Log(), "[\"b\"]");
  EXPECT_EQ(a->postInits, 0);
}

TEST_F(ObjectInit, MultiplayerHandsTheLiveStatementsToTheSession) {
  world_->SetMode(World::kModeMultiplayer);
  Ref<InitObject> a = MakeObject(7);
  {
    Ref<InitObject> gone = MakeObject(11);
    world_->AddObjectInitStatement(gone, "log set [count log, 'gone']");
  }
  world_->AddObjectInitStatement(a, "log set [count log, 'a']");
  world_->RunObjectInitStatements();
  EXPECT_EQ(network_.sent, std::vector<std::string>{"log set [count log, 'a']"});
}

}  // namespace
}  // namespace world_test
