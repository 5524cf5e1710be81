#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace world_init_test {
namespace {

// Game state and pending player count of a session.
class SessionManager : public INetworkManager {
public:
  int GetGameState() const override { return gameState; }
  int GetPendingPlayerCount() const override { return pending; }
  int gameState = 8;
  int pending = 0;
};

struct EndCase {
  const char* name;
  int mode;
  bool playerAlive;                          // single missions: a player with a living unit
  std::vector<std::pair<int, bool>> detectors;  // activation type, fired
  int expected;
};

class MissionEnd : public InitTest, public ::testing::WithParamInterface<EndCase> {
protected:
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
    GAIModuleTables().sensorsMap.Clear();
  }
  void TearDown() override {
    GAIModuleTables().sensorsMap.Clear();
    InitTest::TearDown();
  }
  void AddDetector(int type, bool active) {
    Ref<Detector> d(new Detector());
    d->SetAction(type);
    d->SetActive(active);
    world_->AddVehicle(d.GetRef());
    GAIModuleTables().sensorsMap.Add(SoftLink<Object>(d.GetRef()));
  }
  void SetPlayer(bool alive) {
    player_ = new Person();
    Ref<AIBrain> unit(new AIBrain());
    unit->SetLifeState(alive ? AIBrain::kLifeAlive : AIBrain::kLifeDead);
    player_->SetBrain(unit.GetRef());
    world_->AddVehicle(player_.GetRef());
    world_->SetRealPlayerPerson(player_.GetRef());
  }
  Ref<Person> player_;
};

TEST_P(MissionEnd, EndValue) {
  const EndCase& c = GetParam();
  world_->SetMode(c.mode);
  if (c.mode == World::kModeSingle) SetPlayer(c.playerAlive);
  for (const auto& d : c.detectors) AddDetector(d.first, d.second);
  world_->SetEndMission(7);
  world_->CheckMissionEnd();
  EXPECT_EQ(world_->GetEndMission(), c.expected);
  EXPECT_FALSE(world_->IsEndMissionCheated());
}

constexpr int E1 = kDetectorActEnd1, E2 = kDetectorActEnd2, E6 = kDetectorActEnd6, L = kDetectorActLoose;

INSTANTIATE_TEST_SUITE_P(
    Cases, MissionEnd,
    ::testing::Values(EndCase{"NoDetectorsResets", 1, true, {}, 0},
                      EndCase{"OtherDetectorsOnly", 1, true, {{0, true}}, 0},
                      EndCase{"End2HalfActive", 1, true, {{E2, true}, {E2, false}}, 0},
                      EndCase{"End2AllActive", 1, true, {{E2, true}, {E2, true}}, 4},
                      EndCase{"End1BeatsEnd2", 1, true, {{E2, true}, {E1, true}}, 3},
                      EndCase{"End6", 2, true, {{E6, true}, {E1, false}}, 8},
                      EndCase{"LooseBeatsEnds", 1, true, {{E1, true}, {L, true}, {E2, true}}, 2},
                      EndCase{"InactiveLooseIgnored", 1, true, {{L, false}, {E1, true}}, 3},
                      EndCase{"SingleDeathBeatsTriggers", 1, false, {{E1, true}}, 1},
                      EndCase{"IntroIgnoresPlayer", 2, false, {{E1, true}}, 3}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(MissionEnd, SingleMissionWithoutPlayerOrUnitIsLost) {
  world_->SetMode(World::kModeSingle);
  world_->CheckMissionEnd();
  EXPECT_EQ(world_->GetEndMission(), 1);
  Ref<Person> person(new Person());
  world_->AddVehicle(person.GetRef());
  world_->SetRealPlayerPerson(person.GetRef());
  world_->SetEndMission(0);
  world_->CheckMissionEnd();
  EXPECT_EQ(world_->GetEndMission(), 1);
}

TEST_F(MissionEnd, MultiplayerEndsLostWhenNoLivingPlayerIsLeft) {
  SessionManager session;
  INetworkManager* previous = SetNetworkManager(&session);
  world_->SetMode(World::kModeMultiplayer);
  AddDetector(E1, false);
  Ref<AIBrain> unit(new AIBrain());
  unit->SetAnyPlayer(true);
  Ref<AIGroup> group(new AIGroup());
  group->AddUnit(unit.GetRef());
  world_->GetCenter(World::kSideWest)->AddGroup(group.GetRef());

  struct Step {
    int gameState, pending, life;
    bool agent;
    int expected;
  } const steps[] = {
      {8, 0, AIBrain::kLifeAlive, false, 0},  // a living player in a centre
      {8, 0, AIBrain::kLifeDead, false, 2},   // nobody left
      {2, 0, AIBrain::kLifeDead, false, 0},   // the session is not playing yet
      {3, 0, AIBrain::kLifeDead, false, 0},
      {8, 1, AIBrain::kLifeDead, false, 0},   // a player may still join
      {8, 0, AIBrain::kLifeDead, true, 0},    // a living agent of a player
  };
  for (const Step& s : steps) {
    session.gameState = s.gameState;
    session.pending = s.pending;
    unit->SetLifeState(s.life);
    world_->GetAgents().Clear();
    if (s.agent) {
      Ref<AIBrain> agent(new AIBrain());
      agent->SetAnyPlayer(true);
      world_->GetAgents().Add(agent);
    }
    world_->SetEndMission(0);
    world_->CheckMissionEnd();
    EXPECT_EQ(world_->GetEndMission(), s.expected) << s.gameState << " " << s.pending << " " << s.life << " " << s.agent;
  }
  SetNetworkManager(previous);
}

TEST_F(MissionEnd, TheCheatToggleEndsAtOnceAndAnUnknownModeEndsNothing) {
  SetPlayer(false);
  world_->RequestCheatEnd();
  world_->CheckMissionEnd();
  EXPECT_EQ(world_->GetEndMission(), 3);
  EXPECT_TRUE(world_->IsEndMissionCheated());
  // The toggle is consumed: the next check sees the dead player.
  world_->CheckMissionEnd();
  EXPECT_EQ(world_->GetEndMission(), 1);

  world_->SetMode(5);
  world_->CheckMissionEnd();
  EXPECT_EQ(world_->GetEndMission(), 0);
  EXPECT_FALSE(world_->IsEndMissionCheated());
  EXPECT_TRUE(log_.AnyContains("Unknown mode"));
}

}  // namespace
}  // namespace world_init_test
