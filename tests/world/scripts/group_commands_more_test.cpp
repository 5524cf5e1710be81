// More AI order, behaviour, group and player commands on the sample island's object mission: a
// unit's own destination, stance rules, walking, a vehicle's thermal heat, air vehicles' heights
// and hover, simple orders on a vehicle's intercom, the objects below a height, the world's
// vehicles and dead, switchable units and player selection.

#include <string>
#include <vector>

#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

class GroupCommandsMore : public ObjectCommandsTest {
protected:
  // An entity made by script at (x, z) on the ground under the name.
  Entity* Make(const char* name, const char* type, float x, float z) {
    const std::string text = std::string(name) + " = createVehicle [\"" + type + "\", [" + std::to_string(x) + ", " +
                             std::to_string(z) + "], [], 0, \"CAN_COLLIDE\"]";
    Value(text);
    return Named(name);
  }
  std::string Str(const std::string& text) { return Value(text).GetString().CStr(); }
};

// setDestination with its planning mode (an unknown one plans nothing) and replan flag, read
// back by expectedDestination; its array is checked by count, then by element type, and a
// refused one changes nothing. forceSpeed sets the pilot's forced speed.
TEST_F(GroupCommandsMore, DestinationWithItsPlanningMode) {
  AIBrain* pilot = DynCast<EntityAI>(Named("w1"))->PersonBrain();
  ASSERT_NE(pilot, nullptr);
  Run("w1 setDestination [[1550, 2250, 3], \"leader direct\", false]");
  EXPECT_EQ(pilot->GetWantedMode(), PMLeaderDirect);
  EXPECT_FALSE(pilot->IsWantedForced());
  const GameValue read = Value("expectedDestination w1");
  ASSERT_EQ(read.GetType(), ARRAY);
  const GameArrayType& a = read.GetArrayConst();
  ASSERT_EQ(a.Size(), 3);
  const GameArrayType& at = a[0].GetArrayConst();
  ASSERT_EQ(at.Size(), 3);
  EXPECT_FLOAT_EQ(at[0].GetScalar(), 1550.0f);
  EXPECT_FLOAT_EQ(at[1].GetScalar(), 2250.0f);
  EXPECT_NEAR(at[2].GetScalar(), 3.0f, 1e-3f) << "the height above the surface comes back";
  EXPECT_EQ(std::string(a[1].GetString().CStr()), "LEADER DIRECT");
  EXPECT_FALSE(a[2].GetBool());

  Run("w1 setDestination [[1560, 2260], \"WARP\", true]");
  EXPECT_EQ(Str("expectedDestination w1 select 1"), "DoNotPlan");
  EXPECT_TRUE(pilot->IsWantedForced());
  const Vector3 kept = pilot->GetWantedPosition();
  EXPECT_EQ(Run("w1 setDestination [[1500, 2200], \"LEADER PLANNED\"]"), "error 22");
  EXPECT_EQ(Run("w1 setDestination [[1500, 2200], 2, true]"), "error 20");
  EXPECT_EQ(Run("w1 setDestination [[1500, 2200], \"LEADER PLANNED\", 1]"), "error 20");
  EXPECT_EQ(pilot->GetWantedPosition().x, kept.x);
  EXPECT_EQ(pilot->GetWantedMode(), PMDoNotPlan);
  EXPECT_EQ(Run("expectedDestination car2"), "[]") << "an empty car has no pilot";
  // forceSpeed reaches the car's driver, as given.
  Run("car1 forceSpeed 4.5");
  AIBrain* driver = EntityAI::DriverBrainOf(*DynCast<EntityAI>(Named("car1")));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->GetForcedSpeed(), 4.5f);
  Run("car1 forceSpeed -1");
  EXPECT_EQ(driver->GetForcedSpeed(), -1.0f);
  EXPECT_EQ(Run("expectedDestination objNull"), "[]");
}

// The stance rule in force: the script's layer over the weak one; Auto for a vehicle; an
// unknown name changes nothing.
TEST_F(GroupCommandsMore, StanceRuleLayers) {
  EXPECT_EQ(Str("unitPos car1"), "Auto");
  const struct {
    const char* command;
    const char* expected;
  } steps[] = {
      {"w1 setUnitPosWeak \"DOWN\"", "Down"}, {"w1 setUnitPos \"UP\"", "Up"},
      {"w1 setUnitPos \"CRAWL\"", "Up"},      {"w1 setUnitPos \"auto\"", "Down"},
      {"w1 setUnitPosWeak \"Middle\"", "Middle"}, {"car1 setUnitPos \"DOWN\"", "Middle"},
  };
  for (const auto& step : steps) {
    Run(step.command);
    EXPECT_EQ(Str("unitPos w1"), step.expected) << step.command;
  }
  EXPECT_EQ(Str("unitPos car1"), "Auto");
}

// forceWalk on a soldier, the walk toggle read as it stands, and vehicles that have neither.
TEST_F(GroupCommandsMore, WalkFlags) {
  auto* soldier = DynCast<Man>(Named("w1"));
  ASSERT_NE(soldier, nullptr);
  Run("w1 forceWalk true; car1 forceWalk true");
  EXPECT_TRUE(soldier->forceWalk);
  EXPECT_EQ(Run("[isForcedWalk w1, isForcedWalk car1, isWalking w1]"), "[true,false,false]");
  soldier->walkToggle = true;
  EXPECT_EQ(Run("isWalking w1"), "true");
  Run("w1 forceWalk false");
  EXPECT_EQ(Run("isForcedWalk w1"), "false");
}

// The three heats clamped to 0..1; a wrong count or a non-number is reported and keeps them.
TEST_F(GroupCommandsMore, ThermalParametersClampAndCheck) {
  auto* car = DynCast<Transport>(Named("car1"));
  ASSERT_NE(car, nullptr);
  Run("car1 setVehicleTiPars [2, -1, 0.5]");
  EXPECT_EQ(car->engineTemperatureCoef, 1.0f);
  EXPECT_EQ(car->wheelTemperatureCoef, 0.0f);
  EXPECT_EQ(car->turretGunTemperatureCoef, 0.5f);
  EXPECT_EQ(Run("car1 setVehicleTiPars [0.1, 0.2]"), "error 22");
  EXPECT_EQ(Run("car1 setVehicleTiPars [0.1, \"hot\", 0.3]"), "error 20");
  EXPECT_EQ(car->engineTemperatureCoef, 1.0f);
  EXPECT_EQ(Run("w1 setVehicleTiPars [0.1, 0.2, 0.3]"), "<null>") << "a soldier has no vehicle heat";
}

// flyInHeight stores the helicopter's cruise height as given, isAutoHoverOn reads its hover
// autopilot; ground vehicles ignore and answer false.
TEST_F(GroupCommandsMore, AirVehicleHeightAndHover) {
  auto* heli = DynCast<HelicopterAuto>(Make("heli", "SampleHelicopter", 1700, 2300));
  ASSERT_NE(heli, nullptr);
  Run("heli flyInHeight 40; car1 flyInHeight 40");
  EXPECT_EQ(heli->defPilotHeight, 40.0f);
  Run("heli flyInHeight -5");
  EXPECT_EQ(heli->defPilotHeight, -5.0f) << "no clamping";
  EXPECT_EQ(Run("[isAutoHoverOn heli, isAutoHoverOn car1, isAutoHoverOn w1]"), "[false,false,false]");
  heli->hoveringAutopilot = true;
  EXPECT_EQ(Run("isAutoHoverOn heli"), "true");
}

// A simple order goes to the driver, a fire order to the gunner, over the vehicle's intercom;
// an unknown name sends nothing.
TEST_F(GroupCommandsMore, SimpleCommandsReachTheDriverOrTheGunner) {
  auto* tank = DynCast<Transport>(Make("tank", "SampleTank", 1650, 2150));
  ASSERT_NE(tank, nullptr);
  Value("g = createGroup west");
  auto soldier = [&](const char* name, float x) {
    Value(std::string(name) + " = g createUnit [\"SampleSoldier\", [" + std::to_string(x) +
          ", 2140], [], 0, \"CAN_COLLIDE\"]");
    return DynCast<Person>(Named(name));
  };
  Person* driver = soldier("drv", 1640);
  Person* gunner = soldier("gun", 1644);
  Person* commander = soldier("cmd", 1648);
  ASSERT_TRUE(driver && gunner && commander);
  tank->GetInDriver(driver, false);
  tank->GetInGunner(gunner, false);
  tank->GetInCommander(commander, false);
  tank->SetEffectiveCommander(commander);
  RadioChannel* intercom = tank->GetRadio();
  ASSERT_NE(intercom, nullptr);
  auto last = [&]() -> const RadioMessageVehicle* {
    const int n = intercom->QueuedMessageCount();
    return n > 0 ? dynamic_cast<const RadioMessageVehicle*>(intercom->GetQueuedMessage(n - 1)) : nullptr;
  };
  Run("tank sendSimpleCommand \"FORWARD\"");
  const RadioMessageVehicle* order = last();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetType(), kMsgVSimpleCommand);
  EXPECT_EQ(order->GetReceiver(), driver);
  EXPECT_EQ(dynamic_cast<const RadioMessageVSimpleCommand*>(order)->cmd, SCForward);
  Run("tank sendSimpleCommand \"fire\"");
  ASSERT_NE(last(), nullptr);
  EXPECT_EQ(last()->GetReceiver(), gunner);
  const int queued = intercom->QueuedMessageCount();
  Run("tank sendSimpleCommand \"WARP\"; w1 sendSimpleCommand \"STOP\"");
  EXPECT_EQ(intercom->QueuedMessageCount(), queued);
}

// unitsBelowHeight over an array (non-objects skipped) and over a group's units; grpNull gives 0.
TEST_F(GroupCommandsMore, UnitsBelowHeight) {
  auto* heli = DynCast<Entity>(Make("heli", "SampleHelicopter", 1700, 2300));
  ASSERT_NE(heli, nullptr);
  Matrix4P raised = heli->Transform();
  raised.SetPosition(heli->Position() + Vector3(0.0f, 50.0f, 0.0f));
  heli->SetTransform(raised);
  EXPECT_EQ(Run("[w1, heli, 5, car1] unitsBelowHeight 20"), Run("[w1, car1]"));
  EXPECT_EQ(Run("[heli] unitsBelowHeight 100"), Run("[heli]"));
  EXPECT_EQ(Run("[w1] unitsBelowHeight -10"), "[]");
  EXPECT_EQ(Run("(group w1) unitsBelowHeight 20"), Run("[w1]"));
  EXPECT_EQ(Run("grpNull unitsBelowHeight 20"), "0");
}

// doWatch turns every addressed unit's eyes at once; commandWatch the leader's at once and the
// others' once the order is heard; objNull watches around; an AI entity becomes a target.
TEST_F(GroupCommandsMore, WatchOrdersAtOnceAndByRadio) {
  Value("g = createGroup west");
  Value("lead = g createUnit [\"SampleSoldier\", [1600, 2400], [], 0, \"CAN_COLLIDE\"]");
  Value("two = g createUnit [\"SampleSoldier\", [1604, 2400], [], 0, \"CAN_COLLIDE\"]");
  AIGroup* g = GetGroupFromValue(Value("g"));
  AIBrain* lead = GetUnitFromValue(Value("lead"));
  AIBrain* two = GetUnitFromValue(Value("two"));
  ASSERT_TRUE(g && lead && two);
  ASSERT_EQ(g->GetLeader(), lead);
  RadioChannel& radio = g->GetRadio();
  auto transmitAll = [&] {
    for (int k = 0; k < 64 && !radio.IsEmpty(); k++) radio.Simulate(5.0f, false);
  };
  transmitAll();
  Run("[lead, two] doWatch [1700, 2500]");
  EXPECT_TRUE(radio.IsEmpty());
  for (AIBrain* unit : {lead, two}) {
    EXPECT_EQ(unit->GetWatchMode(), WMPos);
    EXPECT_FLOAT_EQ(unit->GetWatchPosition().x, 1700.0f);
    EXPECT_FLOAT_EQ(unit->GetWatchPosition().z, 2500.0f);
  }
  Run("[lead, two] commandWatch objNull");
  EXPECT_EQ(lead->GetWatchMode(), WMAround);
  EXPECT_EQ(two->GetWatchMode(), WMPos) << "not heard yet";
  ASSERT_EQ(radio.QueuedMessageCount(), 1);
  EXPECT_EQ(radio.GetQueuedMessage(0)->GetRadioMessageType(), RMTWatchAuto);
  transmitAll();
  EXPECT_EQ(two->GetWatchMode(), WMAround);
  Run("two commandWatch car1");
  ASSERT_EQ(radio.QueuedMessageCount(), 1);
  EXPECT_EQ(radio.GetQueuedMessage(0)->GetRadioMessageType(), RMTWatchTgt);
  transmitAll();
  EXPECT_EQ(two->GetWatchMode(), WMTgt);
  EXPECT_EQ(lead->GetWatchMode(), WMAround);
  Run("two doWatch [1700]");
  EXPECT_EQ(two->GetWatchMode(), WMTgt) << "an unusable position orders nothing";
}

// vehicles lists the world's vehicles without persons; allDead the dead of every list.
TEST_F(GroupCommandsMore, WorldVehiclesAndTheDead) {
  EXPECT_EQ(Run("[car1 in vehicles, car2 in vehicles, truck1 in vehicles, w1 in vehicles, east1 in vehicles]"),
            "[true,true,true,false,false]");
  EXPECT_EQ(Run("east1 in allDead || car2 in allDead"), "false");
  DynCast<EntityAI>(Named("east1"))->SetDamage(1.0f);
  DynCast<EntityAI>(Named("car2"))->SetDamage(1.0f);
  ASSERT_TRUE(DynCast<EntityAI>(Named("east1"))->GetIsDead());
  EXPECT_EQ(Run("[east1 in allDead, car2 in allDead, w1 in allDead, car1 in allDead]"), "[true,true,false,false]");
}

// allMissionObjects: every mission object, or those of a class and the classes derived from it.
TEST_F(GroupCommandsMore, MissionObjectsByClass) {
  EXPECT_EQ(Run("[w1 in allMissionObjects \"\", car1 in allMissionObjects \"\", east1 in allMissionObjects \"\"]"),
            "[true,true,true]");
  EXPECT_EQ(Run("[car1 in allMissionObjects \"Car\", car2 in allMissionObjects \"car\", truck1 in allMissionObjects \"Car\","
                " w1 in allMissionObjects \"Car\"]"),
            "[true,true,true,false]");
  EXPECT_EQ(Run("count allMissionObjects \"NoSuchClass\""), "0");
  GameValue all = Value("allMissionObjects \"\"");
  const GameArrayType& objects = all.GetArrayConst();
  for (int i = 0; i < objects.Size(); i++) {
    const Object* object = GetObjectFromValue(objects[i]);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->GetKind(), KindPrimary);
    EXPECT_NE(object->GetKind(), KindRoad);
  }
}

// Without a selection or a locked target the interface answers nothing; objNull has no unit.
TEST_F(GroupCommandsMore, InterfaceSelectionAndTarget) {
  EXPECT_EQ(Run("groupSelectedUnits w1"), "[]");
  EXPECT_EQ(Run("isNil {groupSelectedUnits objNull}"), "true");
  EXPECT_EQ(Run("isNull cursorTarget"), "true");
}

// The switchable units: each once, only the living listed; team switching on and off.
TEST_F(GroupCommandsMore, SwitchableUnitsAndTeamSwitch) {
  EXPECT_EQ(Run("switchableUnits"), "[]");
  Run("addSwitchableUnit w1; addSwitchableUnit w1; addSwitchableUnit east1; addSwitchableUnit objNull");
  EXPECT_EQ(world_->GetSwitchableUnits().size(), 2u);
  EXPECT_EQ(Run("switchableUnits"), Run("[w1, east1]"));
  AIBrain* east = DynCast<EntityAI>(Named("east1"))->PersonBrain();
  ASSERT_NE(east, nullptr);
  east->SetLifeState(AIBrain::kLifeDead);
  EXPECT_EQ(Run("switchableUnits"), Run("[w1]")) << "the dead stay listed but are not answered";
  EXPECT_EQ(world_->GetSwitchableUnits().size(), 2u);
  Run("removeSwitchableUnit w1");
  EXPECT_EQ(Run("switchableUnits"), "[]");
  Run("enableTeamSwitch false");
  EXPECT_EQ(Run("teamSwitchEnabled"), "false");
  Run("enableTeamSwitch true");
  EXPECT_EQ(Run("teamSwitchEnabled"), "true");
}

// selectPlayer: the unit's side becomes the player's, the camera and both player links go to
// him, a mission ended by the player's death goes on; selectNoPlayer leaves nobody.
TEST_F(GroupCommandsMore, SelectPlayerAndNoPlayer) {
  world_->SetEndMission(1);
  Run("selectPlayer east1");
  EXPECT_EQ(Run("player == east1 && playerSide == east"), "true");
  EXPECT_EQ(world_->GetRealPlayerPerson(), Named("east1"));
  EXPECT_EQ(world_->GetCameraObject(), Named("east1"));
  EXPECT_EQ(world_->GetEndMission(), 0);
  Run("selectPlayer car2");
  EXPECT_EQ(Run("player == east1"), "true") << "an empty car has nobody to play";
  Run("selectNoPlayer");
  EXPECT_EQ(Run("isNull player"), "true");
  EXPECT_EQ(world_->GetRealPlayerPerson(), nullptr);
}

class GroupCommandsIntro : public GroupCommandsMore {
protected:
  int MissionMode() const override { return World::kModeIntro; }
};

// In an intro selectPlayer moves only the camera: the player stays who he was.
TEST_F(GroupCommandsIntro, SelectPlayerMovesOnlyTheCamera) {
  Entity* before = world_->GetPlayerPerson();
  Run("selectPlayer east1");
  EXPECT_EQ(world_->GetPlayerPerson(), before);
  EXPECT_EQ(world_->GetCameraObject(), Named("east1"));
  EXPECT_EQ(Run("playerSide == east"), "true");
}

}  // namespace
}  // namespace object_commands_test
