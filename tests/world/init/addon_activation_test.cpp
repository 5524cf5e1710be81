#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/tree/param_class_source.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace world_init_test {
namespace {

// A display that takes every add-on (as the mission editors do).
class AcceptingDisplay : public Display {
public:
  bool AcceptsAddon(const char* addon) override { return true; }
};

class AddonActivation : public InitTest {
protected:
  std::string ExtraConfig() const override {
    return "class CfgAddons { class PreloadAddons { class Core { list[]={\"Core_A\",\"core_b\"}; }; "
           "class NoList {}; value=1; }; };"
           "class CfgPatches { class mod_tank { requiredAddons[]={\"Mod_Chassis\"}; };"
           " class mod_chassis { requiredAddons[]={\"mod_wheels\",\"CORE_A\"}; }; class mod_wheels {}; };"
           "class CfgVehicles { class Tank {}; class Free {}; };";
  }
  ParamClass* Class(const char* root, const char* name, const char* owner) {
    ParamClass* cls = MainConfig().FindEntry(root)->FindEntry(name).GetClass();
    if (owner) cls->SetSource(new ParamClassOwnerNoUnload(owner), true);
    return cls;
  }
  std::vector<std::string> Active() const {
    std::vector<std::string> names;
    for (int i = 0; i < world_->GetOwnerList().Size(); i++) names.push_back(world_->GetOwnerList().Get(i).CStr());
    return names;
  }
};

TEST_F(AddonActivation, PreloadedMissionIslandAndRequiredAddonsAreActiveOnceEach) {
  Class("CfgWorlds", "Sara", "Island_Sara");
  world_->ActivateAddons({RStringCT("Mod_Tank"), RStringCT("mod_TANK"), RStringCT("core_a")}, "Sara");
  // Requirements of requirements are reached: the walk sees names added during the walk.
  EXPECT_EQ(Active(), (std::vector<std::string>{"core_a", "core_b", "mod_tank", "island_sara", "mod_chassis",
                                                "mod_wheels"}));
  // A new activation starts from an empty list.
  world_->ActivateAddons({}, "");
  EXPECT_EQ(Active(), (std::vector<std::string>{"core_a", "core_b"}));
}

TEST_F(AddonActivation, AClassOfAnInactiveAddonIsUsedAfterTheLogLineExceptInMultiplayer) {
  world_->ActivateAddons({RStringCT("mod_tank")}, "");
  ParamClass* tank = Class("CfgVehicles", "Tank", "mod_tank");
  ParamClass* other = Class("CfgVehicles", "Free", "Other_Addon");
  EXPECT_TRUE(world_->IsClassActive(*tank));

  // Without a main display nothing asks the player, and the class stays unusable.
  EXPECT_FALSE(world_->IsClassActive(*other));
  EXPECT_TRUE(log_.Logs().empty());

  world_->SetMainDisplay(new Display());
  world_->SetMode(World::kModeSingle);
  EXPECT_TRUE(world_->IsClassActive(*other));
  EXPECT_TRUE(log_.AnyContains("Addon other_addon (entry Free) not found in the list of active addons."));
  world_->SetMode(World::kModeMultiplayer);
  EXPECT_FALSE(world_->IsClassActive(*other));
  EXPECT_EQ(log_.Logs().size(), 2u);

  // A display that accepts the add-on adds it to the mission.
  world_->SetMainDisplay(new AcceptingDisplay());
  EXPECT_TRUE(world_->IsClassActive(*other));
  EXPECT_TRUE(world_->GetOwnerList().Contains("OTHER_ADDON"));
  world_->SetMainDisplay(new Display());
  EXPECT_TRUE(world_->IsClassActive(*other));
  EXPECT_EQ(log_.Logs().size(), 2u);
}

// The mission model reaches the world it runs in: its add-on check activates the mission's
// add-ons in the world, its resets empty the world, and a world gone leaves the default.
TEST_F(AddonActivation, TheMissionModelWorksOnTheWorldWhileTheWorldExists) {
  GStartupOptions.WorldName = "Sara";
  Class("CfgWorlds", "Sara", "Island_Sara");
  MissionWorldFunctions& functions = GMissionWorldFunctions();
  EXPECT_STREQ(functions.GetWorldName().CStr(), "Sara");
  EXPECT_EQ(functions.GetMissionNamespace(), world_->GetMissionNamespace());

  AutoArray<RStringCT> addOns;
  addOns.Add(RStringCT("mod_tank"));
  AutoArray<RStringCT> missing;
  FindMissingAddons(addOns, missing);
  EXPECT_EQ(missing.Size(), 0);
  EXPECT_TRUE(world_->GetOwnerList().Contains("mod_wheels"));
  EXPECT_TRUE(world_->GetOwnerList().Contains("island_sara"));
  functions.ClearMissionData();
  EXPECT_EQ(world_->GetOwnerList().Size(), 0);

  world_->GetMissionNamespace()->VarSet("left_over", GameValue(1.0f), false);
  const int objectResets = landscape_->ObjectResets();
  functions.ResetWorld();
  GameValue value;
  EXPECT_FALSE(world_->GetMissionNamespace()->VarGet("left_over", value));
  EXPECT_EQ(landscape_->ObjectResets(), objectResets + 1);
  ASSERT_NE(world_->GetCenter(1), nullptr);

  ArcadeTemplate mission;
  EXPECT_TRUE(functions.InitMission(World::kModeIntro, mission));
  EXPECT_EQ(world_->GetMode(), World::kModeIntro);

  world_.reset();
  EXPECT_EQ(GMissionWorldFunctions().GetMissionNamespace(), nullptr);
  EXPECT_FALSE(GMissionWorldFunctions().InitMission(World::kModeSingle, mission));
}

// The started mission's add-ons are the ones its saves record: reading another mission file
// afterwards (as the editor does) checks and activates that file's add-ons but leaves the
// record, and only the next mission start replaces it.
TEST_F(AddonActivation, OnlyTheStartedMissionsAddonsAreRecordedForItsSaves) {
  ArcadeTemplate mission;
  mission.addOns.Add(RStringCT("mod_tank"));
  world_->ActivateAddons({RStringCT("mod_tank")}, "");
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  const auto recorded = [this] {
    std::vector<std::string> names;
    const AutoArray<RStringCT>& addons = world_->GetSaveIdentity().addons;
    for (int i = 0; i < addons.Size(); i++) names.push_back(addons[i].CStr());
    return names;
  };
  EXPECT_EQ(recorded(), std::vector<std::string>{"mod_tank"});

  AutoArray<RStringCT> other, missing;
  other.Add(RStringCT("mod_wheels"));
  FindMissingAddons(other, missing);
  EXPECT_EQ(missing.Size(), 0);
  EXPECT_TRUE(world_->GetOwnerList().Contains("mod_wheels"));
  EXPECT_EQ(recorded(), std::vector<std::string>{"mod_tank"});
  // A script's or an editor's activation does not change the record either.
  world_->ActivateAddons({RStringCT("mod_chassis")}, "");
  EXPECT_EQ(recorded(), std::vector<std::string>{"mod_tank"});

  ArcadeTemplate next;
  next.addOns.Add(RStringCT("mod_wheels"));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, next));
  EXPECT_EQ(recorded(), std::vector<std::string>{"mod_wheels"});
}

}  // namespace
}  // namespace world_init_test
