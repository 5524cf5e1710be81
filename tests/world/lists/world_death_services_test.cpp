// What a soldier's death asks of the session, through the world's default death services: the
// respawn mode and delay, the respawn, group respawn, side respawn and dead-body requests, and
// the player going on in another unit (his control and an external camera on it).

#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_brain.hpp"
#include "network/network_manager.hpp"
#include "soldier/person.hpp"
#include "soldier/soldier_death.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// A session that answers a respawn mode and records what it is asked.
class RecordingSession : public INetworkManager {
public:
  int GetRespawnMode() const override { return RespawnSide; }
  float GetRespawnDelay() const override { return 4.5f; }
  void Respawn(Person* soldier, const Vector3& position) override { respawned.push_back(soldier); }
  void AskForGroupRespawn(Person* soldier, Entity*) override { groupRespawns.push_back(soldier); }
  void GetSideRespawnUnits(AutoArray<AIBrain*>& out, AIBrain*) const override {
    for (AIBrain* unit : units) out.Add(unit);
  }
  void AskForTeamSwitch(Person* from, Person* to, Entity*, int how) override {
    switches.push_back(to);
    switchHow = how;
  }
  void AddDeadBody(Person* soldier) override { bodies.push_back(soldier); }
  void UpdateObjectNow(Object* object) override { updated.push_back(object); }
  void SelectPlayer(AIBrain* unit) override { selected.push_back(unit); }
  std::vector<AIBrain*> units, selected;
  std::vector<Person*> respawned, groupRespawns, switches, bodies;
  std::vector<Object*> updated;
  int switchHow = 0;
};

class WorldDeathServicesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    previous_ = SetNetworkManager(&session_);
  }
  void TearDown() override {
    SetNetworkManager(previous_);
    WorldTest::TearDown();
  }
  Ref<Person> Soldier(float experience) {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    person->GetInfo().experience = experience;
    made_.push_back(person);
    return person;
  }
  RecordingSession session_;
  INetworkManager* previous_ = nullptr;
  std::vector<Ref<Person>> made_;
};

TEST_F(WorldDeathServicesTest, TheSessionsRequestsGoToTheNetworkManager) {
  SoldierDeathServices& services = GSoldierDeathServices();
  EXPECT_EQ(services.RespawnMode(), RespawnSide);
  EXPECT_FLOAT_EQ(services.RespawnDelay(), 4.5f);
  Ref<Person> dead = Soldier(0.5f);
  services.AskForRespawn(*dead, Vector3(1, 2, 3));
  services.AskForGroupRespawn(*dead, nullptr);
  services.RegisterDeadBody(*dead);
  services.SendLifeState(*dead->GetBrain());
  EXPECT_EQ(session_.respawned, std::vector<Person*>{dead.GetRef()});
  EXPECT_EQ(session_.groupRespawns, std::vector<Person*>{dead.GetRef()});
  EXPECT_EQ(session_.bodies, std::vector<Person*>{dead.GetRef()});
  EXPECT_EQ(session_.updated, std::vector<Object*>{dead.GetRef()});

  // Side respawn: no units, no switch; else the one closest in experience (the first of equals).
  EXPECT_FALSE(services.AskForSideRespawn(*dead, nullptr));
  Ref<Person> far = Soldier(1.5f), nearA = Soldier(0.25f), nearB = Soldier(0.75f);
  session_.units = {far->GetBrain(), nearA->GetBrain(), nearB->GetBrain()};
  EXPECT_TRUE(services.AskForSideRespawn(*dead, nullptr));
  EXPECT_EQ(session_.switches, std::vector<Person*>{nearA.GetRef()});
  EXPECT_EQ(session_.switchHow, 1);
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
}

// Without a session the mode is none and nothing is sent.
TEST_F(WorldDeathServicesTest, WithoutASessionTheModeIsNone) {
  SetNetworkManager(nullptr);
  EXPECT_EQ(GSoldierDeathServices().RespawnMode(), RespawnNone);
  EXPECT_FALSE(GSoldierDeathServices().AskForSideRespawn(*Soldier(0.0f), nullptr));
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
}

TEST_F(WorldDeathServicesTest, ThePlayerGoesOnInTheOtherUnitSeenFromOutside) {
  Ref<Person> dead = Soldier(0.0f), next = Soldier(0.0f);
  world_->SetRealPlayerPerson(dead.GetRef());
  world_->SetPlayerPerson(dead.GetRef());
  world_->SwitchCameraTo(dead.GetRef(), 0, false);
  GSoldierDeathServices().SwitchPlayerTo(*dead, *next);
  EXPECT_EQ(world_->GetRealPlayerPerson(), next.GetRef());
  EXPECT_EQ(world_->GetPlayerPerson(), next.GetRef());
  EXPECT_EQ(world_->GetCameraObject(), next.GetRef());
  EXPECT_EQ(world_->GetCameraType(), 2);
  EXPECT_EQ(session_.selected, std::vector<AIBrain*>{next->GetBrain()});
  world_->SetRealPlayerPerson(nullptr);
  world_->SetPlayerPerson(nullptr);
  world_->SwitchCameraTo(nullptr, 0, false);
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
}

}  // namespace
}  // namespace world_test
