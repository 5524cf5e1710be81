// What a soldier's death asks of the session, through the world's default death services: the
// respawn mode and delay, the respawn, group respawn, side respawn and dead-body requests, the
// death message, and the player going on in another unit (his control and an external camera
// on it).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// A session that answers a respawn mode and records what it is asked.
class RecordingSession : public INetworkManager {
public:
  int GetRespawnMode() const override { return mode; }
  float GetRespawnDelay() const override { return 4.5f; }
  void Respawn(Person* soldier, const Vector3& position) override { respawned.push_back(soldier); }
  void AskForGroupRespawn(Person* soldier, Entity*) override { groupRespawns.push_back(soldier); }
  void GetSideRespawnUnits(AutoArray<AIBrain*>& out, AIBrain*) const override {
    for (AIBrain* unit : units) out.Add(unit);
  }
  void AskForTeamSwitch(Person* from, Person* to, Entity*, int how) override {
    switches.push_back(to);
    switchHow = how;
    stateAtSwitch = from->GetBrain()->GetLifeState();
    updatesBeforeSwitch = static_cast<int>(updated.size());
  }
  void AddDeadBody(Person* soldier) override { bodies.push_back(soldier); }
  void UpdateObjectNow(Object* object) override { updated.push_back(object); }
  void SelectPlayer(AIBrain* unit) override { selected.push_back(unit); }
  void LocalizedChatNoSender(int channel, const RStringCT& name, const AutoArray<AIBrain*>& receivers,
                             const RStringCT& key, const AutoArray<RStringCT>& arguments) override {
    std::string line = std::to_string(channel) + " [" + name.CStr() + "] " + std::to_string(receivers.Size()) + " " + key.CStr();
    for (int i = 0; i < arguments.Size(); i++) line += std::string(" ") + arguments[i].CStr();
    chat.push_back(line);
  }
  std::vector<std::string> chat;
  std::vector<AIBrain*> units, selected;
  std::vector<Person*> respawned, groupRespawns, switches, bodies;
  std::vector<Object*> updated;
  int switchHow = 0;
  int stateAtSwitch = -1, updatesBeforeSwitch = -1;
  int mode = RespawnSide;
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
  // The death message goes to everyone on the global channel, without sender.
  services.ShowDeathMessage(RStringCT("STR_KILLED_BY"), {RStringCT("Miller"), RStringCT("Adams")});
  EXPECT_EQ(session_.chat, std::vector<std::string>{"0 [] 0 STR_KILLED_BY Miller Adams"});

  // Side respawn: the persons of the units the session offers, and the switch request.
  EXPECT_TRUE(services.SideRespawnUnits(*dead).empty());
  Ref<Person> far = Soldier(1.5f), nearA = Soldier(0.25f);
  session_.units = {far->GetBrain(), nearA->GetBrain()};
  EXPECT_EQ(services.SideRespawnUnits(*dead), (std::vector<Person*>{far.GetRef(), nearA.GetRef()}));
  services.AskForTeamSwitch(*dead, *nearA, nullptr);
  EXPECT_EQ(session_.switches, std::vector<Person*>{nearA.GetRef()});
  EXPECT_EQ(session_.switchHow, 1);
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
}

// Without a session the mode is none and nothing is sent.
TEST_F(WorldDeathServicesTest, WithoutASessionTheModeIsNone) {
  SetNetworkManager(nullptr);
  EXPECT_EQ(GSoldierDeathServices().RespawnMode(), RespawnNone);
  EXPECT_TRUE(GSoldierDeathServices().SideRespawnUnits(*Soldier(0.0f)).empty());
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
}

// The player's side respawn: the session reads him as switching (his state sent) before it is
// asked for the unit closest to him in experience, the first of equals.
TEST_F(WorldDeathServicesTest, ASideRespawnSendsTheSwitchingStateBeforeAskingForTheUnit) {
  Ref<Person> dead = Soldier(0.5f);
  Ref<Person> far = Soldier(1.5f), nearA = Soldier(0.25f), nearB = Soldier(0.75f);
  session_.units = {far->GetBrain(), nearA->GetBrain(), nearB->GetBrain()};
  world_->SetRealPlayerPerson(dead.GetRef());
  dead->Killed(nullptr);
  EXPECT_EQ(session_.switches, std::vector<Person*>{nearA.GetRef()});
  EXPECT_EQ(session_.stateAtSwitch, AIBrain::kLifeDeadSwitching);
  EXPECT_EQ(session_.updatesBeforeSwitch, 1);
  EXPECT_EQ(session_.updated, std::vector<Object*>{dead.GetRef()});
  EXPECT_EQ(dead->GetBrain()->GetLifeState(), AIBrain::kLifeDeadSwitching);
  world_->SetRealPlayerPerson(nullptr);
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
  world_->SetRealPlayerPerson(nullptr);
  world_->SetPlayerPerson(nullptr);
  world_->SwitchCameraTo(nullptr, 0, false);
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
}

// A unit with a role who dies in a vehicle comes back on foot: INSTANT and BASE take him out of
// his seat before the respawn is asked for; without a role he stays in.
TEST_F(WorldDeathServicesTest, AnInstantOrBaseRespawnTakesTheDeadOutOfHisVehicle) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 2;
  for (const int mode : {RespawnInstant, RespawnBase}) {
    for (const bool role : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " role " << role);
      session_.mode = mode;
      session_.respawned.clear();
      Ref<Transport> truck(new Transport(type.GetRef()));
      Ref<Person> rider = Soldier(0.0f);
      rider->GetBrain()->SetRoleIndex(role ? 0 : -1);
      truck->GetInCargo(rider.GetRef(), false, 0);
      ASSERT_TRUE(truck->ContainsPerson(rider.GetRef()));
      rider->Killed(nullptr);
      EXPECT_EQ(truck->ContainsPerson(rider.GetRef()), !role);
      if (role) {
        EXPECT_EQ(rider->GetInVehicle(), 0);
        EXPECT_EQ(session_.respawned, std::vector<Person*>{rider.GetRef()});
        EXPECT_EQ(rider->GetBrain()->GetLifeState(), AIBrain::kLifeDeadRespawn);
      }
    }
  }
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
}

// This machine's player id, as a session's records give it.
class SessionPlayers : public PlayerRecords {
public:
  const PlayerIdentityRecord* FindPlayerRecord(int) const override { return nullptr; }
  int LocalPlayerId() const override { return 7; }
};

// The player's group respawn. A group kept here: the unit he goes on in takes his player id and
// is recorded with the session before any hook runs, and his control and camera move to it. A
// group kept by another machine: its owner is asked, nothing is switched here.
TEST_F(WorldDeathServicesTest, AGroupRespawnSwitchesHereOrAsksTheGroupsOwner) {
  session_.mode = RespawnGroup;
  SessionPlayers players;
  PlayerRecords* previousPlayers = SetPlayerRecords(&players);
  Ref<AICenter> center(new AICenter(TWest, 1));
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group);
  auto member = [&](float experience) {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    unit->SetRoleIndex(0);
    person->GetInfo().experience = experience;
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) group->SetLeader(unit.GetRef());
    made_.push_back(person);
    return person;
  };
  Ref<Person> leader = member(1.0f), dead = member(0.5f), next = member(0.5f);
  world_->SetRealPlayerPerson(dead.GetRef());
  world_->SetPlayerPerson(dead.GetRef());
  dead->Killed(nullptr);
  EXPECT_EQ(next->GetRemotePlayer(), 7);
  EXPECT_EQ(session_.selected, std::vector<AIBrain*>{next->GetBrain()});
  EXPECT_EQ(world_->GetRealPlayerPerson(), next.GetRef());
  EXPECT_TRUE(session_.groupRespawns.empty());

  // Kept elsewhere: only the request goes out, and the body is registered.
  group->SetLocal(false);
  session_.selected.clear();
  session_.bodies.clear();
  Ref<Person> other = member(0.5f);
  next->Killed(nullptr);
  EXPECT_EQ(session_.groupRespawns, std::vector<Person*>{next.GetRef()});
  EXPECT_TRUE(session_.selected.empty());
  EXPECT_EQ(world_->GetRealPlayerPerson(), next.GetRef());
  EXPECT_EQ(other->GetRemotePlayer(), Person::kNoRemotePlayer);
  EXPECT_EQ(session_.bodies, std::vector<Person*>{next.GetRef()});
  EXPECT_EQ(next->GetBrain()->GetLifeState(), AIBrain::kLifeDead);

  world_->SetRealPlayerPerson(nullptr);
  world_->SetPlayerPerson(nullptr);
  world_->SwitchCameraTo(nullptr, 0, false);
  SetPlayerRecords(previousPlayers);
  for (const Ref<Person>& p : made_) p->SetBrain(nullptr);
  made_.clear();
  group.Free();
  center.Free();
}

}  // namespace
}  // namespace world_test
