// User actions of an armed entity: the action type numbering (a wire format), script-added
// actions with identifiers that are never given twice and their menu priorities, the menu
// defaults read from "CfgActions", the grouping of display names and the lights.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace user_actions_test {

// Checks the user action code from its global tables up to whole entities. The UIActionTypes tests
// call free functions on the type table and the menu defaults, while the UserActionsTest cases add
// script actions to a fresh entity and follow them by identifier through the menu, the text and
// the start of the script. Menu defaults, entity services, script lookup and network manager are
// process-wide, so a test that replaces one puts the old state back before it ends. The last test
// takes a supply truck through a reset.
TEST(UIActionTypes, KeepTheirNumberingAndNamesInEveryColumnOfTheTable) {
  const struct {
    int value;
    const char* name;
  } rows[] = {{0, "None"},        {1, "GetInCommander"}, {11, "GetOut"},   {27, "TakeFlag"},  {28, "ReturnFlag"},
              {36, "Eject"},      {55, "StrokeGun"},     {56, "LadderUp"}, {71, "User"},      {76, "UserType"},
              {83, "UseMagazine"}, {84, "IngameMenu"},   {96, "TakeBag"},  {107, "RepairVehicle"}, {109, "Tell"}};
  // Pins the count, so a type added without touching this test stops the build. With 110 types the
  // last valid number is 109, "Tell", and 110 is the first without a name.
  static_assert(NUIActionType == 110);
  for (const auto& r : rows) {
    EXPECT_STREQ(UIActionTypeName(r.value), r.name) << r.value;
    EXPECT_EQ(UIActionTypeByName(r.name), r.value);
  }
  // Lookup by name ignores case: "takeflag" finds the entry spelled "TakeFlag", number 27.
  EXPECT_EQ(UIActionTypeByName("takeflag"), ATTakeFlag);
  // An unknown name gives -1 and not 0, because 0 is the real type "None".
  EXPECT_EQ(UIActionTypeByName("NoSuchAction"), -1);
  EXPECT_EQ(UIActionTypeName(110), nullptr);
  EXPECT_EQ(UIActionTypeName(-1), nullptr);
}

TEST(UIActionTypes, GroupedDisplayNamesCountRepeatsInFirstSeenOrder) {
  EXPECT_EQ(GroupedDisplayNames({}), "");
  EXPECT_EQ(GroupedDisplayNames({RStringCT("Mag")}), "Mag");
  // B occurs three times, A twice and C once. A single occurrence is written without a count,
  // hence "C" and not "1 x C".
  EXPECT_EQ(GroupedDisplayNames({RStringCT("B"), RStringCT("A"), RStringCT("B"), RStringCT("C"), RStringCT("B"),
                                 RStringCT("A")}),
            "3 x B, 2 x A, C");
}

TEST(UIActionTypes, MenuEntriesTakeTheirTypesDefaultsFromCfgActions) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class CfgActions {\n"
                            "  class GetOut { priority = 2.5; show = 0; showWindow = 1; hideOnUse = 0; text = \"Get out\"; };\n"
                            "};\n"),
            0);
  // Has to run before Add, which fills the new entry's priority and flags from this table.
  LoadUIActionDefaults(*file.FindEntry("CfgActions"));
  UIActions actions;
  UIAction& out = actions.Add(new ActionBasic(ATGetOut, nullptr));
  EXPECT_EQ(out.priority, 2.5f);
  EXPECT_FALSE(out.show);
  EXPECT_TRUE(out.showWindow);
  EXPECT_FALSE(out.hideOnUse);
  // The class sets no shortcut, so that field stays at -1, meaning no key, while its neighbours
  // take the configured values.
  EXPECT_EQ(out.shortcut, -1);
  EXPECT_FALSE(out.HasPosition());
  EXPECT_STREQ(GetUIActionDefaults(ATGetOut).text.CStr(), "Get out");
  // A type without a class keeps the plain defaults.
  UIAction& eject = actions.Add(new ActionBasic(ATEject, nullptr));
  EXPECT_EQ(eject.priority, 0.0f);
  EXPECT_TRUE(eject.show);
  EXPECT_TRUE(eject.hideOnUse);
  // The table outlives the test; without the reset, GetOut would keep priority 2.5 in whichever
  // test runs next.
  ResetUIActionDefaults();
}

TEST(UIActionTypes, RecordsAreEqualByKindTypeTargetAndParameters) {
  const ActionIndex a(ATUser, nullptr, 3);
  EXPECT_TRUE(a.IsEqualTo(ActionIndex(ATUser, nullptr, 3)));
  EXPECT_FALSE(a.IsEqualTo(ActionIndex(ATUser, nullptr, 4)));
  EXPECT_FALSE(a.IsEqualTo(ActionIndex(ATUserType, nullptr, 3)));
  // Type and target agree here, but one record carries an index and the other does not, so the
  // kind of record must be compared too.
  EXPECT_FALSE(a.IsEqualTo(ActionBasic(ATUser, nullptr)));
  // The clone is held through the base type, so it equals the source only if Clone keeps the
  // concrete kind and the index 3.
  Ref<Action> copy(a.Clone());
  EXPECT_TRUE(copy->IsEqualTo(a));
  EXPECT_TRUE(ActionWeapon(ATTakeWeapon, nullptr, RStringCT("M16")).IsEqualTo(ActionWeapon(ATTakeWeapon, nullptr, RStringCT("M16"))));
  EXPECT_FALSE(ActionWeapon(ATTakeWeapon, nullptr, RStringCT("M16")).IsEqualTo(ActionWeapon(ATTakeWeapon, nullptr, RStringCT("AK"))));
}

class UserActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Built in this order because each constructor takes the object before it. A new entity per
    // test also makes identifiers start from 0 again.
    type_ = new EntityAIType("crate");
    entity_ = new EntityAIFull(type_.GetRef());
    brain_ = new AIBrain(entity_.GetRef());
  }
  Ref<EntityAIType> type_;
  Ref<EntityAIFull> entity_;
  Ref<AIBrain> brain_;
};

TEST_F(UserActionsTest, RemovedIdentifiersAreNeverGivenAgain) {
  EXPECT_EQ(entity_->AddAction(RStringCT("a"), RStringCT("a.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT()), 0);
  EXPECT_EQ(entity_->AddAction(RStringCT("b"), RStringCT("b.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT()), 1);
  entity_->RemoveAction(7);  // never added: nothing changes
  EXPECT_EQ(entity_->ScriptActionCount(), 2);
  entity_->RemoveAction(1);
  EXPECT_EQ(entity_->FindScriptAction(1), nullptr);
  // Only action 0 is left at this point, yet the new one gets 2: the number comes from a running
  // counter, not from the count or the highest live identifier.
  EXPECT_EQ(entity_->AddAction(RStringCT("c"), RStringCT("c.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT()), 2);
  // Clearing empties the list but leaves the counter alone, so an identifier a script still holds
  // cannot come to mean a later action.
  entity_->ClearScriptActions();
  EXPECT_EQ(entity_->AddAction(RStringCT("d"), RStringCT("d.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT()), 3);
}

TEST_F(UserActionsTest, ScriptActionsAreOfferedWhileTheirConditionHoldsWithPriorityLoweredByIdentifier) {
  // The fourth argument is the priority, the seventh the shortcut and the last the condition; an
  // action given no condition is offered.
  entity_->AddAction(RStringCT("first"), RStringCT("x.sqf"), GameValue(), 2.0f, false, false, 5, RStringCT());
  entity_->AddAction(RStringCT("hidden"), RStringCT("x.sqf"), GameValue(), 2.0f, true, true, -1, RStringCT("false"));
  entity_->AddAction(RStringCT("second"), RStringCT("x.sqf"), GameValue(), 2.0f, true, true, -1, RStringCT("true"));
  UIActions actions;
  entity_->GetActions(actions, brain_.GetRef(), true);
  ASSERT_EQ(actions.Size(), 2);
  // Each identifier step takes 0.001 off the priority: 0 stays at 2.0 and 2 drops to 1.998. The
  // action with the false condition is left out but still uses up identifier 1.
  const struct {
    int id;
    float priority;
    bool showWindow;
    int shortcut;
  } expected[] = {{0, 2.0f, false, 5}, {2, 2.0f - 0.002f, true, -1}};
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    // Must hold before the cast below, which is unchecked and relies on ATUser entries being
    // ActionIndex records.
    ASSERT_EQ(actions[i].action->GetType(), ATUser);
    EXPECT_EQ(static_cast<const ActionIndex&>(*actions[i].action).GetIndex(), expected[i].id);
    EXPECT_FLOAT_EQ(actions[i].priority, expected[i].priority);
    EXPECT_EQ(actions[i].showWindow, expected[i].showWindow);
    EXPECT_EQ(actions[i].shortcut, expected[i].shortcut);
  }
  // Equal priorities keep the identifier order in the menu.
  EXPECT_GT(actions[0].priority, actions[1].priority);
}

TEST_F(UserActionsTest, AScriptActionsMenuTextIsItsTitleInItsTypesText) {
  ParamFile file;
  // The type's text is a template: %1 is replaced by the action's title, so "Open" becomes
  // "<Open>".
  ASSERT_EQ(config_test::ParseText(file, "class CfgActions { class User { text = \"<%1>\"; }; };\n"), 0);
  LoadUIActionDefaults(*file.FindEntry("CfgActions"));
  const int id = entity_->AddAction(RStringCT("Open"), RStringCT("x.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT());
  EXPECT_EQ(entity_->ActionMenuText(ActionIndex(ATUser, entity_.GetRef(), id), brain_.GetRef()), "<Open>");
  // A removed action has no text (it no longer fits the entity).
  entity_->RemoveAction(id);
  EXPECT_EQ(entity_->ActionMenuText(ActionIndex(ATUser, entity_.GetRef(), id), brain_.GetRef()), "");
  ResetUIActionDefaults();
}

// Records the scripts an action starts; the lookup refuses names with "..".
class ScriptStarts : public EntityServices {
public:
  // Installs itself on construction and keeps the previous services for the destructor, so the
  // replacement lasts exactly as long as the object.
  ScriptStarts() : previous_(SetEntityServices(this)) {}
  ~ScriptStarts() override { SetEntityServices(previous_); }
  void StartScriptFile(const char* name, const GameValue& argument, bool compiled) override {
    // The prefix records which way the script was started, so one string comparison checks both
    // the route and the name.
    started.push_back(std::string(compiled ? "vm:" : "seq:") + name);
    arguments = argument;
  }
  std::vector<std::string> started;
  GameValue arguments;

private:
  EntityServices* previous_;
};
class MissionLookup : public ScriptFileFunctions {
public:
  RStringCT FindScript(const RStringCT& name) override {
    // An empty result is the refusal; the action then starts nothing.
    if (std::string(name.CStr()).find("..") != std::string::npos) return RStringCT();
    // The added folder shows in the started name, which tells a looked-up script from one passed
    // on as written.
    return RStringCT((std::string("mission\\") + name.CStr()).c_str());
  }
};

TEST_F(UserActionsTest, AnSqfScriptIsLookedUpAndRunsScheduledAnyOtherRunsSequential) {
  ScriptStarts starts;
  MissionLookup lookup;
  ScriptFileFunctions* previous = SetScriptFileFunctions(&lookup);
  const struct {
    const char* script;
    const char* started;  // null: nothing starts
  } cases[] = {{"open.SQF", "vm:mission\\open.SQF"},
               {"open.sqs", "seq:open.sqs"},
               {"open", "seq:open"},
               {"..\\..\\x.sqf", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    starts.started.clear();
    // The entity is shared by all the cases, so identifiers run from 0 to 4 and the checks use the
    // returned one.
    const int id = entity_->AddAction(RStringCT("t"), RStringCT(c.script), GameValue(4.0f), 1.0f, true, true, -1,
                                      RStringCT());
    entity_->PerformAction(ActionIndex(ATUser, entity_.GetRef(), id), brain_.GetRef());
    if (!c.started) {
      EXPECT_TRUE(starts.started.empty());
      continue;
    }
    ASSERT_EQ(starts.started.size(), 1u);
    EXPECT_EQ(starts.started[0], c.started);
    // [entity, person, identifier, arguments]
    ASSERT_EQ(starts.arguments.GetArrayConst().Size(), 4);
    EXPECT_EQ(starts.arguments.GetArrayConst()[2].GetScalar(), static_cast<float>(id));
    EXPECT_EQ(starts.arguments.GetArrayConst()[3].GetScalar(), 4.0f);
  }
  SetScriptFileFunctions(previous);
}

class PilotLightRecorder : public INetworkManager {
public:
  void AskForPilotLight(Entity*, bool on) override { asked.push_back(on); }
  std::vector<bool> asked;
};

TEST_F(UserActionsTest, LightOnARemoteEntitySetsTheFlagAndAsksTheOwner) {
  PilotLightRecorder recorder;
  INetworkManager* previous = SetNetworkManager(&recorder);
  entity_->PerformAction(ActionBasic(ATLightOn, entity_.GetRef()), brain_.GetRef());
  EXPECT_TRUE(entity_->GetPilotLight());
  EXPECT_TRUE(recorder.asked.empty());  // local: nobody to ask
  // From here the entity belongs to another machine: the flag still changes at once, and one
  // request goes out as well.
  entity_->SetLocal(false);
  entity_->PerformAction(ActionBasic(ATLightOff, entity_.GetRef()), brain_.GetRef());
  EXPECT_FALSE(entity_->GetPilotLight());
  EXPECT_EQ(recorder.asked, std::vector<bool>{false});
  SetNetworkManager(previous);
}

TEST(EntityReset, AnAmmunitionTruckGetsItsTypesSupplyAndCargoBackAndLosesItsScriptActions) {
  Ref<EntityAIType> type(new EntityAIType("ammoTruck"));
  type->_transportFuel = 500.0f;
  type->_transportRepair = 200.0f;
  type->_transportAmmo = 3000.0f;
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  Ref<MagazineType> magazine(new MagazineType("magazine"));
  type->_transportWeapons.Add({rifle, 2});
  type->_transportMagazines.Add({magazine, 3});
  ASSERT_TRUE(type->IsSupplier());
  // The fuel cargo starts at 0 although the type holds 500, so the 500 checked later can only come
  // from ResetStatus.
  Ref<EntityAIFull> truck(new EntityAIFull(type.GetRef(), nullptr, false));
  EXPECT_EQ(truck->GetFuelCargo(), 0.0f);
  truck->AddMagazineCargoGlobal(magazine.GetRef(), 5);
  truck->AddEventHandler(EEKilled, RStringCT("hint 'x'"));
  const int before = truck->AddAction(RStringCT("a"), RStringCT("a.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT());
  truck->SetIsDead(true);

  truck->ResetStatus();
  EXPECT_EQ(truck->GetFuelCargo(), 500.0f);
  EXPECT_EQ(truck->GetRepairCargo(), 200.0f);
  EXPECT_EQ(truck->GetAmmoCargo(), 3000.0f);
  EXPECT_EQ(truck->GetWeaponCargo().size(), 2u);
  // Three and not eight: the five magazines added above are dropped, not topped up with the type's
  // three.
  EXPECT_EQ(truck->GetMagazineCargo().size(), 3u);
  EXPECT_FALSE(truck->GetIsDead());
  EXPECT_EQ(truck->GetDeathTime().Ms(), Time::kMax);
  EXPECT_FALSE(truck->HasEventHandlers(EEKilled));
  EXPECT_EQ(truck->ScriptActionCount(), 0);
  // The reset removes the actions but does not restart the numbering.
  EXPECT_GT(truck->AddAction(RStringCT("b"), RStringCT("b.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT()), before);
}

}  // namespace user_actions_test
