// A new brain's values, its validity check and the planning state its save brings back.

#include <gtest/gtest.h>

#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

class BrainStateTest : public ai_test::AITest {};

TEST_F(BrainStateTest, ANewUnitStartsWithItsDocumentedValues) {
  AIUnit unit(nullptr);
  struct Case {
    const char* what;
    float value;
    float expected;
  };
  // Numbers, enum values and flags are all cast to float so that one table and one loop can check
  // them. The tolerance of 1e-3 absorbs rounding in the time difference; at 1e9 neighbouring
  // floats lie 64 apart, so the two height rows demand the exact value.
  const Case cases[] = {
      {"danger until, seconds from now", unit.GetDangerUntil() - now, -60.0f},
      {"semaphore (YELLOW)", static_cast<float>(unit.GetSemaphore()), 3.0f},
      {"path mode (NORMAL)", static_cast<float>(unit.GetMoveMode()), 2.0f},
      {"planning state (WAIT)", static_cast<float>(unit.GetPlanningState()), 0.0f},
      {"role index", static_cast<float>(unit.GetRoleIndex()), -1.0f},
      {"house position", static_cast<float>(unit.GetHousePos()), -1.0f},
      {"get-in allowed", unit.IsGetInAllowed() ? 1.0f : 0.0f, 1.0f},
      {"wanted position height", unit.GetWantedPosition().y, 1e9f},
      {"planned position height", unit.GetPlannedPosition().y, 1e9f},
      {"alive", unit.IsAlive() ? 1.0f : 0.0f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-3f) << c.what;
  EXPECT_FALSE(unit.IsInDanger());
  EXPECT_TRUE(unit.GetPath().Empty());
}

TEST_F(BrainStateTest, ABrainWithoutAPersonIsNotValidAndSaysSo) {
  test_support::RecordingFrameFunctions rec;
  AIUnit unit(nullptr);
  EXPECT_FALSE(unit.AssertValid());
  const std::vector<std::string> logs = rec.Logs();
  // Stops the test here if the count differs, since the lines below index logs[0].
  ASSERT_EQ(logs.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The hexadecimal
  // digits after 0x are left unchecked, and the next check picks up the text from the closing
  // bracket.
  EXPECT_EQ(logs[0].rfind("Unit <No group>:0 (0x", 0), 0u) << logs[0];
  EXPECT_NE(logs[0].find(") - network ID 0:0 - no person"), std::string::npos) << logs[0];
}

// A unit holding a multiplayer role tells the session each life state it takes; one without a
// role tells nothing.
TEST_F(BrainStateTest, TheUnitOfAPlayerRoleTellsTheSessionItsLifeState) {
  struct Session : INetworkManager {
    std::vector<std::pair<int, int>> updates;
    void UpdatePlayerRole(int role, int lifeState) override { updates.emplace_back(role, lifeState); }
  } session;
  // The session is a local object, so the previous manager is kept and put back before the test
  // ends; otherwise the global pointer would outlive it.
  INetworkManager* const saved = SetNetworkManager(&session);
  AIUnit unit(nullptr);
  unit.SetLifeState(AIBrain::kLifeUnconscious);
  // The role index is still -1 here, so the change to unconscious is not reported. EXPECT, unlike
  // ASSERT, does not return early, so the manager is restored even when this fails.
  EXPECT_TRUE(session.updates.empty());
  unit.SetRoleIndex(3);
  unit.SetLifeState(AIBrain::kLifeDead);
  unit.SetLifeState(AIBrain::kLifeAlive);
  SetNetworkManager(saved);
  const std::vector<std::pair<int, int>> expected = {{3, AIBrain::kLifeDead}, {3, AIBrain::kLifeAlive}};
  EXPECT_EQ(session.updates, expected);
  EXPECT_EQ(unit.GetLifeState(), AIBrain::kLifeAlive);
}

// Loads a brain from archive text in two passes over the same archive: Serialize runs once as the
// archive starts out, then again with PassSecond set. Text that cannot be parsed gives
// LSStructure, and an error in the first pass is returned without starting the second.
LSError LoadBrain(const std::string& text, AIBrain& brain) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad ar;
  if (!ar.LoadStream(in)) return LSStructure;
  if (LSError e = brain.Serialize(ar)) return e;
  ar.SetPass(ParamArchive::PassSecond);
  return brain.Serialize(ar);
}

// The search is not saved: a brain saved while it ran starts its plan again; the other states
// come back as they were, and an unknown name as WAIT.
TEST_F(BrainStateTest, APlanningStateComesBackFromTheSaveAndASearchStartsAgain) {
  struct Case {
    int saved;
    int loaded;
  };
  const Case cases[] = {
      {AIBrain::kPlanPlanning, AIBrain::kPlanInit},
      {AIBrain::kPlanBusy, AIBrain::kPlanBusy},
      {AIBrain::kPlanDelay, AIBrain::kPlanDelay},
  };
  auto saved = [](AIUnit& unit) {
    ParamArchiveSave save(25);
    EXPECT_EQ(unit.Serialize(save), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    // The length comes from pcount, and the string copies the bytes before the stream is
    // destroyed.
    return std::string(out.str(), out.pcount());
  };
  for (const Case& c : cases) {
    AIUnit unit(nullptr);
    unit.SetPlanningState(c.saved);
    // Two points with different positions show that the path is saved along with the state, in
    // order: index 1 must come back as (9, 0, 1).
    unit.GetPath().Add(Vector3(1, 0, 1), 0.0f);
    unit.GetPath().Add(Vector3(9, 0, 1), 4.0f);
    const std::string text = saved(unit);
    AIUnit back(nullptr);
    ASSERT_EQ(LoadBrain(text, back), LSOK) << text;
    EXPECT_EQ(back.GetPlanningState(), c.loaded) << text;
    ASSERT_EQ(back.GetPath().Size(), 2) << text;
    EXPECT_EQ(back.GetPath()[1].pos, Vector3(9, 0, 1));
  }
  test_support::RecordingFrameFunctions rec;
  AIUnit busy(nullptr);
  busy.SetPlanningState(AIBrain::kPlanBusy);
  std::string text = saved(busy);
  const size_t at = text.find("state=\"BUSY\"");
  // Without a match the position would be npos, and replace would throw out_of_range.
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 13, "state=\"SLEEPING\"");
  AIUnit odd(nullptr);
  ASSERT_EQ(LoadBrain(text, odd), LSOK) << text;
  EXPECT_EQ(odd.GetPlanningState(), AIBrain::kPlanWait);
}

// A tank with a driver, a commander's turret and a gunner's turret, and a rider in cargo.
class CrewStateTest : public ai_test::AITest {
protected:
  // Fills in the type before the Transport is built from it, and only then seats the four
  // soldiers. The commanding values, 2 against 1, rank the commander's turret above the gunner's,
  // which makes chief the one whose state spreads in the test below.
  void SetUp() override {
    AITest::SetUp();
    tankType = new TransportType("tank");
    tankType->transportSoldier = 1;
    Ref<TurretType> commanderType(new TurretType(false, true));
    commanderType->commanding = 2.0f;
    Ref<TurretType> gunnerType(new TurretType(true, false));
    gunnerType->commanding = 1.0f;
    tankType->turretTypes.push_back(commanderType);
    tankType->turretTypes.push_back(gunnerType);
    tankType->driverIsCommander = false;
    tank = new Transport(tankType.GetRef());
    driver = Soldier();
    chief = Soldier();
    aimer = Soldier();
    rider = Soldier();
    tank->GetInDriver(PersonOf(driver), false);
    tank->GetInTurret(tank->CommanderTurret(), PersonOf(chief), false);
    tank->GetInTurret(tank->PrimaryGunnerTurret(), PersonOf(aimer), false);
    tank->GetInCargo(PersonOf(rider), false, 0);
  }
  // Makes a person and its unit and links them both ways: the unit is given the person, and
  // SetBrain gives the person the unit. The two arrays keep references, so the raw pointer
  // returned stays valid after the local Refs are gone.
  AIUnit* Soldier() {
    Ref<Person> person(new Person(Type("soldier")));
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    units.Add(Ref<AIBrain>(unit.GetRef()));
    return unit.GetRef();
  }
  // The cast is unchecked; it holds because Soldier() builds each of these units on a Person.
  static Person* PersonOf(AIUnit* unit) { return static_cast<Person*>(unit->GetPerson()); }
  // Writes one character per unit by adding the state to '0'. States above 9 run on past the
  // digits in ASCII, so 10 appears as ':'.
  std::string States() const {
    std::string text;
    for (const AIUnit* u : {driver, chief, aimer, rider}) text += static_cast<char>('0' + u->GetPlanningState());
    return text;
  }

  Ref<TransportType> tankType;
  Ref<Transport> tank;
  RefArray<Entity> persons;
  RefArray<AIBrain> units;
  // Plain pointers set in SetUp; the units array holds the references behind them.
  AIUnit* driver = nullptr;
  AIUnit* chief = nullptr;
  AIUnit* aimer = nullptr;
  AIUnit* rider = nullptr;
};

// States as digits, in the order driver, commander, gunner, rider.
TEST_F(CrewStateTest, TheCommandersStateReachesTheDriverAndTheGunners) {
  ASSERT_EQ(chief->GetVehicle(), tank.GetRef());
  EXPECT_TRUE(chief->SetState(AIBrain::kPlanBusy));
  // The rider still shows 0, the WAIT a new unit starts with.
  EXPECT_EQ(States(), "3330") << "the rider is not crew";
  // CARGO and PLANNING stay with the unit that takes them.
  EXPECT_TRUE(chief->SetState(AIBrain::kPlanPlanning));
  // Only chief moves to PLANNING, the ':' for 10; driver and gunner keep the BUSY (3) they took
  // from the previous call.
  EXPECT_EQ(States(), "3:30");
  // A driver that stops for the crew keeps stopping.
  driver->SetPlanningState(AIBrain::kPlanStopping);
  EXPECT_TRUE(chief->SetState(AIBrain::kPlanReplan));
  // Driver 7 (STOPPING) is kept, chief and gunner take 8 (REPLAN), and the rider stays at 0.
  EXPECT_EQ(States(), "7880");
}

TEST_F(CrewStateTest, OkIsTakenOncePerDestinationAndOnlyByAPlanningUnit) {
  AIUnit walker(nullptr);
  walker.SetPlanningState(AIBrain::kPlanBusy);
  // In these two modes SetState still returns true although the state stays BUSY, so the result
  // does not tell whether the OK was taken. The ignored calls do not use up the one OK either: the
  // first under PMLeaderPlanned is accepted.
  for (int mode : {PMDoNotPlan, PMDoNotPlanFormation}) {
    walker.SetPlanningMode(mode);
    EXPECT_TRUE(walker.SetState(AIBrain::kPlanOK));
    EXPECT_EQ(walker.GetPlanningState(), AIBrain::kPlanBusy) << mode;
  }
  walker.SetPlanningMode(PMLeaderPlanned);
  EXPECT_TRUE(walker.SetState(AIBrain::kPlanOK));
  EXPECT_EQ(walker.GetPlanningState(), AIBrain::kPlanOK);
  EXPECT_TRUE(walker.IsCompletedReceived());
  // SetPlanningState puts the state back without forgetting that an OK was received, which is why
  // the next OK leaves the unit BUSY.
  walker.SetPlanningState(AIBrain::kPlanBusy);
  walker.SetState(AIBrain::kPlanOK);
  EXPECT_EQ(walker.GetPlanningState(), AIBrain::kPlanBusy) << "the second OK for the same destination";
  // A new destination takes an OK again.
  walker.SetWantedPosition(Vector3(50, 0, 50), 1.0f, PMLeaderPlanned, false);
  walker.SetState(AIBrain::kPlanOK);
  EXPECT_EQ(walker.GetPlanningState(), AIBrain::kPlanOK);
  // On foot in cargo: kept without force.
  walker.SetPlanningState(AIBrain::kPlanCargo);
  // Here a refusal is reported as false, unlike the ignored OK above; passing true as the second
  // argument overrides it.
  EXPECT_FALSE(walker.SetState(AIBrain::kPlanWait));
  EXPECT_EQ(walker.GetPlanningState(), AIBrain::kPlanCargo);
  EXPECT_TRUE(walker.SetState(AIBrain::kPlanWait, true));
  EXPECT_EQ(walker.GetPlanningState(), AIBrain::kPlanWait);
}

}  // namespace
