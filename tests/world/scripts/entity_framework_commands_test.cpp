// The commands "getTerrainHeightASL", "getResolution", "weaponState", "hostMission", the crew,
// team and high-command commands and the "HitPart" event as a mission script meets them, with
// what the world registers and installs.

#include "script_commands/entity_framework_commands.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "d3d9/engine_dummy.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script_commands/game_data_config.hpp"
#include "script_commands/game_data_display.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "ui/controls/text_container.hpp"
#include "ui/framework/controls_container.hpp"
#include "ui/framework/display.hpp"
#include "ui/multiplayer/display_multiplayer_host_mission.hpp"

namespace {

// An engine whose drawing areas the test chooses.
class SizedEngine : public EngineDummy {
public:
  bool HasNoDevice() const override { return false; }
  int GetWidth2D() const override { return width2D; }
  int GetHeight2D() const override { return 768; }
  int GetViewportWidth() const override { return 1000; }
  int GetViewportHeight() const override { return 700; }
  float HorizontalTangent() const override { return 1.0f; }
  float VerticalTangent() const override { return 0.625f; }
  int width2D = 1024;
};

class EntityFrameworkCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine_ = TheEngine;
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    TheEngine = engine_;
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  std::string Run(const std::string& text) {
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
    if (state_.GetErrorCode() != EvalOK) return "error " + std::to_string(state_.GetErrorCode());
    return v.GetText().CStr();
  }
  void Set(const char* name, const GameValue& value) { vars_.VarSet(LowerCaseName(name).CStr(), value, false); }

  static Ref<Magazine> Loaded(const char* type, int ammo) {
    Ref<Magazine> m(new Magazine(new MagazineType(type)));
    m->SetAmmo(ammo);
    return m;
  }
  // A slot of one weapon and muzzle in a mode, selected.
  static void Select(WeaponsState& weapons, const char* weapon, const char* muzzle, const char* mode,
                     const Ref<Magazine>& magazine) {
    MagazineSlot slot;
    slot.weapon = new WeaponType(weapon);
    slot.muzzle = new MuzzleType(muzzle);
    slot.weaponMode = mode ? new WeaponModeType(mode) : nullptr;
    slot.magazine = magazine;
    weapons.weapons.push_back(slot.weapon);
    if (magazine) weapons.magazines.push_back(magazine);
    weapons.magazineSlots.push_back(slot);
    weapons.currentWeapon = static_cast<int>(weapons.magazineSlots.size()) - 1;
  }

  std::string Error(EvalError e) const { return "error " + std::to_string(e); }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
  Engine* engine_ = nullptr;
};

TEST_F(EntityFrameworkCommandsTest, TerrainHeightASL) {
  landscape_->InitTerrainGrid(4, 50.0f);
  landscape_->SetHeight(2, 3, 280.0f);
  landscape_->SetHeight(3, 3, 40.0f);
  const struct {
    const char* argument;
    std::string result;
  } cases[] = {
      {"[100, 150]", "280"},   {"[125, 150]", "160"},  {"[100, 150, 9]", "280"}, {"[5000, 5000]", "40"},
      {"[100]", "0"},          {"[]", "0"},            {"\"100, 150\"", "0"},    {"true", "0"},
      {"[\"x\", 150]", Error(EvalType)}, {"[100, []]", Error(EvalType)},
      // Far beyond the grid (and beyond what a cell number holds): the edge cells.
      {"[1e38, 1e38]", "40"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(std::string("getTerrainHeightASL ") + c.argument), c.result) << c.argument;
  }
}

TEST_F(EntityFrameworkCommandsTest, Resolution) {
  SizedEngine engine;
  const float scale = engine.GetUIScale();  // the interface scale is the program's global
  engine.SetUIScale(0.55f);
  TheEngine = &engine;
  EXPECT_EQ(Run("getResolution"), "[1024,768,1000,700,1.6,0.55]");
  engine.width2D = 0;
  EXPECT_EQ(Run("getResolution"), "[0,0,0,0,0,0]");
  TheEngine = nullptr;  // a dedicated server
  EXPECT_EQ(Run("getResolution"), "[0,0,0,0,0,0]");
  engine.SetUIScale(scale);
}

TEST_F(EntityFrameworkCommandsTest, WeaponStateOfSoldiersAndTurrets) {
  Ref<Person> soldier(new Person());
  Select(soldier->GetWeapons(), "Rifle", "RifleMuzzle", "Single", Loaded("Mag30", 17));
  Ref<Person> unarmed(new Person());
  Ref<Person> emptyGun(new Person());
  Select(emptyGun->GetWeapons(), "Pistol", "PistolMuzzle", nullptr, nullptr);

  // A tank: turret 0 (primary gunner) with a commander's turret [0, 0]; an empty turret 1.
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  Turret* main = tank->AddTurret(new TurretType(true));
  Select(main->GetWeapons(), "Cannon", "CannonMuzzle", "Burst", Loaded("Shells", 40));
  Turret* cupola = main->AddTurret(new TurretType(false));
  Select(cupola->GetWeapons(), "MG", "MGMuzzle", "Auto", Loaded("Belt", 100));
  tank->AddTurret(new TurretType(false));
  // A truck has no primary gunner turret: the driver's seat with the vehicle's own weapons.
  Ref<Transport> truck(new Transport(static_cast<EntityType*>(nullptr)));
  Select(truck->GetWeapons(), "Horn", "HornMuzzle", "Loud", nullptr);
  Ref<world_test::TestEntity> rock = Make();

  Set("_soldier", CreateGameObject(soldier.GetRef()));
  Set("_unarmed", CreateGameObject(unarmed.GetRef()));
  Set("_emptyGun", CreateGameObject(emptyGun.GetRef()));
  Set("_tank", CreateGameObject(tank.GetRef()));
  Set("_truck", CreateGameObject(truck.GetRef()));
  Set("_rock", CreateGameObject(rock.GetRef()));
  Set("_none", CreateGameObject(nullptr));

  const struct {
    const char* argument;
    std::string result;
  } cases[] = {
      {"_soldier", "[\"Rifle\",\"RifleMuzzle\",\"Single\",\"Mag30\",17]"},
      {"_unarmed", "[\"\",\"\",\"\",\"\",0]"},
      {"_emptyGun", "[\"Pistol\",\"PistolMuzzle\",\"\",\"\",0]"},
      {"_tank", "[\"Cannon\",\"CannonMuzzle\",\"Burst\",\"Shells\",40]"},
      {"_truck", "[\"Horn\",\"HornMuzzle\",\"Loud\",\"\",0]"},
      {"[_tank, [0]]", "[\"Cannon\",\"CannonMuzzle\",\"Burst\",\"Shells\",40]"},
      {"[_tank, [0, 0]]", "[\"MG\",\"MGMuzzle\",\"Auto\",\"Belt\",100]"},
      {"[_tank, [0.4, -0.2]]", "[\"MG\",\"MGMuzzle\",\"Auto\",\"Belt\",100]"},  // rounded
      {"[_tank, [1]]", "[\"\",\"\",\"\",\"\",0]"},
      // No such position: nil.
      {"[_tank, [2]]", "<null>"},
      {"[_tank, [0, 1]]", "<null>"},
      {"[_tank, []]", "<null>"},
      {"[_soldier, [0]]", "<null>"},
      {"_rock", "<null>"},
      {"_none", "<null>"},
      // Argument errors.
      {"[_tank]", Error(EvalDim)},
      {"[_tank, [0], 1]", Error(EvalDim)},
      {"[1, [0]]", Error(EvalType)},
      {"[_tank, 0]", Error(EvalType)},
      {"[_tank, [\"0\"]]", Error(EvalType)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(std::string("weaponState ") + c.argument), c.result) << c.argument;
  }
}

TEST_F(EntityFrameworkCommandsTest, HostMissionOpensTheHostScreenOverTheDisplay) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class Missions { class Coop { template = \"coop.island\"; }; value = 1; };"),
            0);
  Display parent(46);
  const auto config = [](const char* name) {
    ConfigEntryPath path;
    path.entry = name ? (MainConfig() >> "Missions")->FindEntry(name) : ParamEntryPtr();
    return GameValue(new GameDataConfig(path));
  };
  Set("_coop", config("Coop"));
  Set("_value", config("value"));
  Set("_missing", config(nullptr));
  Set("_display", GameValue(new GameDataDisplay(&parent)));
  {
    auto gone = std::make_unique<Display>(12);
    Set("_gone", GameValue(new GameDataDisplay(gone.get())));
  }
  for (const char* ignored : {"[_display, _coop]", "[_coop, _display, 1]", "[_coop]", "[_missing, _display]",
                              "[_value, _display]", "[_coop, _gone]"}) {
    EXPECT_EQ(Run(std::string("hostMission ") + ignored), "<null>") << ignored;
    EXPECT_EQ(parent.GetChild(), nullptr) << ignored;
  }
  EXPECT_EQ(Run("hostMission [_coop, _display]"), "<null>");
  const auto* host = dynamic_cast<DisplayMultiplayerHostMission*>(parent.GetChild());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetParent(), &parent);
  EXPECT_STREQ(host->GetMission()->GetName().CStr(), "Coop");
}

// "createDialog" opens the class's dialog over the innermost display of the world's top-level
// display (made when the mission has none yet), whose gates then are the dialog's; a missing
// class opens nothing.
TEST_F(EntityFrameworkCommandsTest, CreateDialogOpensOverTheWorldsTopDisplay) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class RscShown { idd = 61; enableSimulation = 0; }; value = 1;"), 0);
  EXPECT_EQ(Run("createDialog \"RscMissing\""), "false");
  Display* top = world_->GetMainDisplay();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Run("createDialog \"value\""), "false");
  EXPECT_EQ(top->GetChild(), nullptr);
  EXPECT_TRUE(top->SimulationEnabled());
  EXPECT_EQ(Run("createDialog \"RscShown\""), "true");
  ASSERT_NE(top->GetChild(), nullptr);
  EXPECT_EQ(top->GetChild()->GetIDD(), 61);
  EXPECT_EQ(top->GetTopIDD(), 61);
  EXPECT_FALSE(top->SimulationEnabled());
  // It closes through the stack: the world's step of the main display lets it go.
  top->GetChild()->Exit(2);
  top->Simulate(nullptr);
  EXPECT_EQ(top->GetChild(), nullptr);
}

// "ctrlSetText" [idc, text] sets the text of a static, button, edit box or active text of the
// innermost dialog, its idc rounded half to even; any other argument, a missing idc or a control
// of another type changes nothing and reports nothing.
TEST_F(EntityFrameworkCommandsTest, CtrlSetTextSetsTheTextOfTheInnermostDialogsControl) {
  ASSERT_EQ(config_test::ParseText(MainConfig(),
                                   "class RscTexts { idd = 63; class controls {"
                                   " class Shown { type = 0; idc = 2; x = 0; y = 0; w = 0.2; h = 0.1; text = \"old\"; };"
                                   " class Pushed { type = 1; idc = 4; x = 0; y = 0.2; w = 0.2; h = 0.1; text = \"push\"; };"
                                   " class Line { type = 98; idc = 6; }; }; };"),
            0);
  EXPECT_EQ(Run("ctrlSetText [2, \"no dialog\"]"), "<null>");
  ASSERT_EQ(Run("createDialog \"RscTexts\""), "true");
  Display* dialog = world_->GetMainDisplay()->GetChild();
  ASSERT_NE(dialog, nullptr);
  ITextContainer* shown = GetTextContainer(dialog->GetCtrl(2));
  ITextContainer* pushed = GetTextContainer(dialog->GetCtrl(4));
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(pushed, nullptr);
  EXPECT_STREQ(shown->GetText().CStr(), "old");
  const struct {
    const char* script;
    const char* shownAfter;
    const char* pushedAfter;
  } cases[] = {
      {"ctrlSetText [2, \"new\"]", "new", "push"},
      {"ctrlSetText [2.5, str 3]", "3", "push"},
      {"ctrlSetText [3.5, \"even\"]", "3", "even"},
      {"ctrlSetText [7, \"none\"]", "3", "even"},
      {"ctrlSetText [6, \"break\"]", "3", "even"},
      {"ctrlSetText [2, 5]", "3", "even"},
      {"ctrlSetText [\"2\", \"x\"]", "3", "even"},
      {"ctrlSetText [2]", "3", "even"},
      {"ctrlSetText [2, \"x\", 1]", "3", "even"},
  };
  test_support::RecordingFrameFunctions log;
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.script), "<null>") << c.script;
    EXPECT_STREQ(shown->GetText().CStr(), c.shownAfter) << c.script;
    EXPECT_STREQ(pushed->GetText().CStr(), c.pushedAfter) << c.script;
  }
  EXPECT_TRUE(log.Reports().empty() && log.Logs().empty() && log.Errors().empty() && log.Warnings().empty());
}

// A dialog whose load handler opens its own class again opens once: the nested call is refused
// (it would replace the dialog being loaded, and call itself without end).
TEST_F(EntityFrameworkCommandsTest, ADialogsLoadHandlerCannotOpenAnotherDialog) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class RscSelf { idd = 62; onLoad = \"createDialog 'RscSelf'\"; };"), 0);
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(Run("createDialog \"RscSelf\""), "true");
  Display* top = world_->GetMainDisplay();
  ASSERT_NE(top, nullptr);
  ASSERT_NE(top->GetChild(), nullptr);
  EXPECT_EQ(top->GetChild()->GetIDD(), 62);
  EXPECT_EQ(top->GetChild()->GetChild(), nullptr);
  EXPECT_TRUE(log.AnyContains("refused while a dialog is being loaded"));
}

// The aircraft's stop commands: "land" by its script names (an unknown text lands, with a report
// line) with a pilot aboard, "landResult" by the result's name.
TEST_F(EntityFrameworkCommandsTest, AircraftStopCommands) {
  Ref<HelicopterType> type(new HelicopterType("Heli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  Set("_heli", CreateGameObject(heli.GetRef()));
  EXPECT_EQ(Run("landResult _heli"), "\"NotReady\"");
  // Without a pilot the order is not taken.
  Run("_heli land \"GET OUT\"");
  EXPECT_EQ(heli->orderedStopMode, StopMode::None);
  Ref<Person> pilot(new Person());
  pilot->SetBrain(new AIBrain(pilot.GetRef()));
  heli->SetDriver(pilot.GetRef());
  const std::pair<const char*, StopMode> cases[] = {
      {"GET OUT", StopMode::GetOut}, {"GET IN", StopMode::GetIn}, {"NONE", StopMode::None},
      {"LAND", StopMode::Land},       {"somewhere", StopMode::Land}};
  for (const auto& [text, mode] : cases) {
    heli->stopResult = StopResult::Found;
    log_.Clear();
    Run(std::string("_heli land \"") + text + "\"");
    EXPECT_EQ(heli->orderedStopMode, mode) << text;
    int unknown = 0;
    for (const std::string& line : log_.Reports()) unknown += line.find("land: unknown mode \"somewhere\"") != std::string::npos;
    EXPECT_EQ(unknown, std::string(text) == "somewhere" ? 1 : 0) << text;
    // Any order but NONE starts a new search.
    EXPECT_EQ(heli->stopResult, mode == StopMode::None ? StopResult::Found : StopResult::NotReady) << text;
  }
  heli->stopResult = StopResult::NotFound;
  EXPECT_EQ(Run("landResult _heli"), "\"NotFound\"");
}

// "landAt" and "assignToAirport" give an aeroplane its airports by their index in the world's
// table; an index the table lacks is refused with a report line.
TEST_F(EntityFrameworkCommandsTest, AirportOrdersTakeOnlyTheWorldsAirports) {
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class Field { ilsPosition[] = {600, 0}; ilsDirection[] = {0, 0, 1}; };"), 0);
  world_->AddAirport(*config.FindEntry("Field"));
  world_->AddAirport(*config.FindEntry("Field"));
  Ref<AirplaneType> type(new AirplaneType("Plane"));
  Ref<AirplaneAuto> plane(new AirplaneAuto(type.GetRef(), nullptr, 1));
  plane->planeState = 2;
  Set("_plane", CreateGameObject(plane.GetRef()));
  const auto refusals = [&] {
    int n = 0;
    for (const std::string& line : log_.Reports()) n += line.find("there is no airport") != std::string::npos;
    return n;
  };
  Run("_plane assignToAirport 1");
  EXPECT_EQ(plane->homeAirport, 1);
  Run("_plane landAt 1");
  EXPECT_EQ(plane->landAtAirport, 1);
  EXPECT_EQ(plane->planeState, 3);
  EXPECT_EQ(refusals(), 0);
  for (const char* index : {"2", "-1", "0.5", "1e30"}) {
    SCOPED_TRACE(index);
    plane->planeState = 2;
    log_.Clear();
    Run(std::string("_plane landAt ") + index);
    Run(std::string("_plane assignToAirport ") + index);
    EXPECT_EQ(plane->planeState, 2);
    EXPECT_EQ(plane->landAtAirport, 1);
    EXPECT_EQ(plane->homeAirport, 1);
    EXPECT_EQ(refusals(), 2);
  }
}

// The world also registers the crew commands: "setWeaponReloadingTime" and
// "allowCrewInImmobile" as a mission script calls them.
TEST_F(EntityFrameworkCommandsTest, CrewCommands) {
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  Turret* main = tank->AddTurret(new TurretType(true));
  Select(main->GetWeapons(), "Cannon", "CannonMuzzle", "Burst", Loaded("Shells", 40));
  Select(main->GetWeapons(), "CannonCoax", "CoaxMuzzle", "Auto", Loaded("Belt", 100));
  Select(main->GetWeapons(), "MG", "MGMuzzle", "Auto", Loaded("Belt", 100));
  Ref<Person> gunner(new Person());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  main->SetGunner(gunner.GetRef());
  Set("_tank", CreateGameObject(tank.GetRef()));
  Set("_gunner", CreateGameObject(gunner.GetRef()));
  const auto& slots = main->GetWeapons().magazineSlots;

  EXPECT_EQ(Run("_tank setWeaponReloadingTime [_gunner, \"cannon\", 1.5]"), "true");
  EXPECT_EQ(slots[0].reloadState, 1.0f);
  EXPECT_EQ(slots[1].reloadState, 1.0f);  // its name starts with the one given
  EXPECT_EQ(slots[2].reloadState, 0.0f);
  EXPECT_EQ(Run("_tank setWeaponReloadingTime [_gunner, \"MG\", -1]"), "true");
  EXPECT_EQ(slots[2].reloadState, 0.0f);
  EXPECT_EQ(Run("_tank setWeaponReloadingTime [_gunner, \"MG\", 0.25]"), "true");
  EXPECT_EQ(slots[2].reloadState, 0.25f);
  // A NaN is held to the range too: no time.
  EXPECT_TRUE(tank->SetWeaponReloadingTime(gunner.GetRef(), "CannonCoax", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(slots[1].reloadState, 0.0f);
  EXPECT_EQ(Run("_tank setWeaponReloadingTime [_gunner, \"\", 0.5]"), "false");
  EXPECT_EQ(Run("_tank setWeaponReloadingTime [_gunner, \"Rocket\", 0.5]"), "false");
  EXPECT_EQ(Run("_tank setWeaponReloadingTime [_gunner, \"MG\"]"), Error(EvalDim));
  gunner->GetBrain()->SetLifeState(AIBrain::kLifeDead);
  EXPECT_EQ(Run("_tank setWeaponReloadingTime [_gunner, \"MG\", 0.75]"), "false");
  EXPECT_EQ(slots[2].reloadState, 0.25f);

  Run("_tank allowCrewInImmobile true");
  EXPECT_TRUE(tank->GetAllowCrewInImmobile());
  // Elsewhere the owner is asked and nothing is stored here.
  struct Asking : TransportNetworkFunctions {
    void AskForAllowCrewInImmobile(Transport&, bool allow) override { asked.push_back(allow); }
    std::vector<bool> asked;
  } network;
  TransportNetworkFunctions* saved = SetTransportNetworkFunctions(&network);
  tank->SetLocal(false);
  Run("_tank allowCrewInImmobile false");
  SetTransportNetworkFunctions(saved);
  EXPECT_TRUE(tank->GetAllowCrewInImmobile());
  EXPECT_EQ(network.asked, std::vector<bool>{false});

  // The cargo clearings reach a living armed entity; a destroyed one or a plain object is left
  // alone, and the command gives nothing.
  Run("clearWeaponCargoGlobal _tank; clearMagazineCargoGlobal _tank; clearMagazineCargoGlobal _tank");
  EXPECT_EQ(Run("clearBackpackCargoGlobal _tank"), "<null>");
  EXPECT_EQ(tank->CargoClears(EntityAI::kCargoWeapons), 1);
  EXPECT_EQ(tank->CargoClears(EntityAI::kCargoMagazines), 2);
  EXPECT_EQ(tank->CargoClears(EntityAI::kCargoBackpacks), 1);
  tank->SetTotalDamage(1.0f);
  Run("clearWeaponCargoGlobal _tank");
  EXPECT_EQ(tank->CargoClears(EntityAI::kCargoWeapons), 1);
  Ref<Object> plain(new Object(nullptr, 1, ObjectId(), false));
  Set("_plain", CreateGameObject(plain.GetRef()));
  EXPECT_EQ(Run("clearWeaponCargoGlobal _plain"), "<null>");
}

// "needReload" and "reload" work on the main weapons muzzle by muzzle; "removeAllItems" keeps
// weapons and slots and takes the items.
TEST_F(EntityFrameworkCommandsTest, NeedReloadReloadAndRemoveAllItems) {
  Ref<MagazineType> shells(new MagazineType("Shells40", 40));
  Ref<MuzzleType> muzzle(new MuzzleType("Gun"));
  muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("a")));
  muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("b")));
  muzzle->magazines.Add(shells);
  Ref<WeaponType> cannon(new WeaponType("Cannon"));
  cannon->type = 1;
  cannon->muzzles.Add(muzzle);
  Ref<WeaponType> map(new WeaponType("ItemMap"));
  map->type = 0x20000;
  Ref<EntityAIFull> tank(new EntityAIFull(nullptr));
  WeaponsState& weapons = tank->GetWeapons();
  Ref<Magazine> low(new Magazine(shells.GetRef()));
  low->SetAmmo(10);
  weapons.AddMagazine(nullptr, low.GetRef(), false);
  weapons.AddWeapon(nullptr, cannon.GetRef(), true, false);
  weapons.AddWeapon(nullptr, map.GetRef(), false, false);
  Ref<Magazine> full(new Magazine(shells.GetRef()));
  full->SetAmmo(40);
  weapons.AddMagazine(nullptr, full.GetRef(), false);
  Set("_tank", CreateGameObject(tank.GetRef()));
  EXPECT_EQ(Run("needReload _tank"), "0.75");
  EXPECT_EQ(Run("reload _tank"), "<null>");
  EXPECT_EQ(weapons.magazineSlots[1].magazine, full);
  EXPECT_EQ(Run("needReload _tank"), "0");
  Run("removeAllItems _tank");
  ASSERT_EQ(weapons.weapons.size(), 1u);
  EXPECT_EQ(weapons.weapons[0], cannon);
  EXPECT_EQ(weapons.SlotCount(), 2);
}

// "setVehicleAmmo" gives every weapon position of a vehicle a share of its full magazines, per
// magazine type, filling in list order and removing what is left empty.
TEST_F(EntityFrameworkCommandsTest, SetVehicleAmmoSharesTheRoundsOfEachMagazineType) {
  Ref<MagazineType> mag30(new MagazineType("Mag30", 30));
  Ref<MagazineType> belt100(new MagazineType("Belt100", 100));
  Ref<MagazineType> unknown(new MagazineType("Flare"));  // no full count: left alone
  const auto add = [](WeaponsState& weapons, MagazineType* type, int ammo) {
    Ref<Magazine> m(new Magazine(type));
    m->SetAmmo(ammo);
    weapons.magazines.push_back(m);
    return m;
  };
  const auto counts = [](const WeaponsState& weapons) {
    std::vector<int> out;
    for (const Ref<Magazine>& m : weapons.magazines) out.push_back(m->GetAmmo());
    return out;
  };
  Ref<Transport> truck(new Transport(static_cast<EntityType*>(nullptr)));
  Turret* top = truck->AddTurret(new TurretType(true));
  Turret* cupola = top->AddTurret(new TurretType(false, true));
  WeaponsState& own = truck->GetWeapons();
  WeaponsState& main = top->GetWeapons();
  WeaponsState& child = cupola->GetWeapons();
  Set("_truck", CreateGameObject(truck.GetRef()));

  // Three 30-round magazines at one half: 45 rounds, 30 + 15, the third removed (and unloaded).
  for (int i = 0; i < 3; i++) add(main, mag30.GetRef(), 30);
  MagazineSlot slot;
  slot.magazine = main.magazines[2];
  main.magazineSlots.push_back(slot);
  add(main, unknown.GetRef(), 1);
  EXPECT_EQ(Run("_truck setVehicleAmmo 0.5"), "<null>");
  EXPECT_EQ(counts(main), (std::vector<int>{30, 15, 1}));
  EXPECT_FALSE(main.magazineSlots[0].magazine);

  // Two types in one position are shared out each on its own: two 30s and a 100 at 0.1.
  add(child, mag30.GetRef(), 30);
  add(child, belt100.GetRef(), 100);
  add(child, mag30.GetRef(), 30);
  add(own, belt100.GetRef(), 20);
  Run("_truck setVehicleAmmo 0.1");
  EXPECT_EQ(counts(child), (std::vector<int>{6, 10}));
  EXPECT_EQ(counts(own), (std::vector<int>{10}));  // the vehicle's own seat too
  // Half rounds go to the even count: one 5-round magazine at one half keeps 2.
  Ref<MagazineType> mag5(new MagazineType("Mag5", 5));
  add(own, mag5.GetRef(), 5);
  Run("_truck setVehicleAmmo 0.5");
  EXPECT_EQ(counts(own), (std::vector<int>{50, 2}));
  // Above 1 every magazine is full; below 0 counts as 0 and takes every counted magazine.
  Run("_truck setVehicleAmmo 7");
  EXPECT_EQ(counts(child), (std::vector<int>{30, 100}));
  Run("_truck setVehicleAmmo -1");
  EXPECT_EQ(counts(child), std::vector<int>{});
  EXPECT_EQ(counts(main), std::vector<int>{1});
}

// An interface that keeps the colour team of one unit.
class TeamUI : public AbstractUI {
public:
  int GetTeam(const AIBrain* u) const override { return u == unit ? team : 0; }
  const AIBrain* unit = nullptr;
  int team = 0;
};

// A person with a unit of its own in the group.
Ref<Person> Member(AIGroup* group) {
  Ref<Person> p(new Person());
  Ref<AIUnit> unit(new AIUnit(p.GetRef()));
  p->SetBrain(unit.GetRef());
  if (group) group->AddUnit(unit.GetRef());
  return p;
}

// "assignedTeam", "hcSelected" and the "HitPart" event as a mission sees them, with the
// commands and the event queue the world installs.
TEST_F(EntityFrameworkCommandsTest, AssignedTeamOfTheCommanderInThePlayersGroup) {
  Ref<AIGroup> mine(new AIGroup()), theirs(new AIGroup());
  Ref<Person> player = Member(mine);
  Ref<Person> rifleman = Member(mine);
  Ref<Person> stranger = Member(theirs);
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  tank->AddTurret(new TurretType(true))->SetGunner(rifleman.GetRef());
  Set("_rifleman", CreateGameObject(rifleman.GetRef()));
  Set("_tank", CreateGameObject(tank.GetRef()));
  Set("_stranger", CreateGameObject(stranger.GetRef()));

  // Without a player unit: nil.
  EXPECT_EQ(Run("isNil {assignedTeam _rifleman}"), "true");
  world_->SetPlayerPerson(player.GetRef());
  EXPECT_EQ(Run("assignedTeam _rifleman"), "\"MAIN\"");
  // A vehicle answers by its commander (the gunner here).
  EXPECT_EQ(Run("assignedTeam _tank"), "\"MAIN\"");
  auto* ui = new TeamUI();
  ui->unit = rifleman->GetBrain();
  world_->SetInGameUI(ui);
  const struct {
    int team;
    const char* name;
  } teams[] = {{0, "MAIN"}, {1, "RED"}, {2, "GREEN"}, {3, "BLUE"}, {4, "YELLOW"}, {5, ""}, {-1, ""}};
  for (const auto& t : teams) {
    ui->team = t.team;
    EXPECT_EQ(Run("assignedTeam _tank"), std::string("\"") + t.name + "\"") << t.team;
  }
  // Another group's unit, or an object without a commander: nil.
  EXPECT_EQ(Run("isNil {assignedTeam _stranger}"), "true");
  Ref<Object> rock(new Object(nullptr, 1, ObjectId(), false));
  Set("_rock", CreateGameObject(rock.GetRef()));
  EXPECT_EQ(Run("isNil {assignedTeam _rock}"), "true");
  world_->SetPlayerPerson(nullptr);
}

TEST_F(EntityFrameworkCommandsTest, HCSelectedGivesTheSelectedLivingGroupsInListOrder) {
  Ref<Person> commander = Member(nullptr);
  auto* unit = static_cast<AIUnit*>(commander->GetBrain());
  Ref<AIGroup> alpha(new AIGroup()), bravo(new AIGroup()), charlie(new AIGroup());
  alpha->SetId(1);
  bravo->SetId(2);
  charlie->SetId(3);
  for (AIGroup* g : {alpha.GetRef(), bravo.GetRef(), charlie.GetRef()}) {
    HighCommandEntry e;
    e.group = g;
    e.selected = g != bravo.GetRef();
    unit->HighCommand().Add(e);
  }
  Set("_boss", CreateGameObject(commander.GetRef()));
  EXPECT_EQ(Run("count hcSelected _boss"), "2");
  state_.SetError(EvalOK);
  const GameValue v = state_.EvaluateMultiple("hcSelected _boss", EvalOptions(), ns_);
  ASSERT_EQ(v.GetArrayConst().Size(), 2);
  EXPECT_EQ(GetGroupFromValue(v.GetArrayConst()[0]), alpha.GetRef());
  EXPECT_EQ(GetGroupFromValue(v.GetArrayConst()[1]), charlie.GetRef());
  charlie.Free();
  EXPECT_EQ(Run("count hcSelected _boss"), "1");
  Ref<Object> rock(new Object(nullptr, 1, ObjectId(), false));
  Set("_rock", CreateGameObject(rock.GetRef()));
  EXPECT_EQ(Run("isNil {hcSelected _rock}"), "true");
}

// "disableAI" sets the named section's bit in any letter case and "enableAI" clears it alone;
// an unknown name or an object without a unit changes nothing.
TEST_F(EntityFrameworkCommandsTest, DisableAIAndEnableAISetAndClearTheNamedSectionsBit) {
  Ref<Person> soldier = Member(nullptr);
  auto* unit = static_cast<AIUnit*>(soldier->GetBrain());
  Set("_soldier", CreateGameObject(soldier.GetRef()));
  const struct {
    const char* statement;
    int flags;
  } steps[] = {
      {"_soldier disableAI \"autoTarget\"", 4}, {"_soldier disableAI \"MOVE\"", 6},
      {"_soldier disableAI \"FLY\"", 6},        {"_soldier disableAI \"fsm\"", 70},
      {"_soldier enableAI \"move\"", 68},       {"_soldier enableAI \"TEAMSWITCH\"", 68},
      {"_soldier enableAI \"AUTOTARGET\"", 64}, {"_soldier enableAI \"FSM\"", 0},
      {"_soldier disableAI \"TARGET\"", 1},     {"_soldier disableAI \"ANIM\"", 9},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(Run(step.statement).find("error"), std::string::npos) << step.statement;
    EXPECT_EQ(unit->GetDisabledAI(), step.flags) << step.statement;
  }
  Ref<Object> rock(new Object(nullptr, 1, ObjectId(), false));
  Set("_rock", CreateGameObject(rock.GetRef()));
  Run("_rock disableAI \"MOVE\"");
  EXPECT_EQ(unit->GetDisabledAI(), 9);
}

TEST_F(EntityFrameworkCommandsTest, HitPartArgumentsArriveThroughThePostponedEvents) {
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  Ref<Person> shooter = Member(nullptr);
  Ref<Entity> shell(new Entity(static_cast<EntityType*>(nullptr)));
  AutoArray<HitPartRecord> hits;
  HitPartRecord& typed = hits.Append();
  typed.projectile = shell.GetRef();
  typed.shooter = shooter.GetRef();
  typed.position = Vector3(1, 2, 3);
  typed.velocity = Vector3(100, 0, -50);
  typed.selections.Add(RStringCT("turret"));
  typed.selections.Add(RStringCT("gun"));
  typed.direction = Vector3(0, 1, 0);
  typed.radius = 0.5f;
  typed.surface = "metal";
  typed.hasAmmoType = true;
  typed.ammoHit = 12;
  typed.ammoIndirectHit = 4;
  typed.ammoIndirectHitRange = 2;
  typed.ammoExplosive = 1;
  typed.ammoClass = "B_30mm";
  typed.directHit = true;
  HitPartRecord& untyped = hits.Append();
  untyped.hitValue = 7;

  // No handler: nothing is queued.
  const int queued = world_->GetPostponedEventCount();
  EntityAIFull::RaiseHitPart(tank, EEHitPart, hits);
  EXPECT_EQ(world_->GetPostponedEventCount(), queued);

  tank->AddEventHandler(EEHitPart, RStringCT("hitPartArgs = _this"));
  EntityAIFull::RaiseHitPart(tank, EEHitPart, hits);
  ASSERT_EQ(world_->GetPostponedEventCount(), queued + 1);
  GameDataNamespace* mission = world_->GetMissionNamespace();
  EXPECT_EQ(state_.VarGet("hitpartargs", mission, false).GetArrayConst().Size(), 0);
  world_->ProcessPostponedEvents();
  const GameValue all = state_.VarGet("hitpartargs", mission, false);
  ASSERT_EQ(all.GetArrayConst().Size(), 2);
  const GameArrayType& a = all.GetArrayConst()[0].GetArrayConst();
  ASSERT_EQ(a.Size(), 11);
  EXPECT_EQ(GetObjectFromValue(a[0]), tank.GetRef());
  EXPECT_EQ(GetObjectFromValue(a[1]), shooter.GetRef());
  EXPECT_EQ(GetObjectFromValue(a[2]), shell.GetRef());
  EXPECT_STREQ(a[3].GetText().CStr(), "[1,3,2]");  // x, z, y
  EXPECT_STREQ(a[4].GetText().CStr(), "[100,-50,0]");
  EXPECT_STREQ(a[5].GetText().CStr(), "[\"turret\",\"gun\"]");
  EXPECT_STREQ(a[6].GetText().CStr(), "[12,4,2,1,\"B_30mm\"]");
  EXPECT_STREQ(a[7].GetText().CStr(), "[0,0,1]");
  EXPECT_EQ(a[8].GetScalar(), 0.5f);
  EXPECT_STREQ(a[9].GetString().CStr(), "metal");
  EXPECT_TRUE(a[10].GetBool());
  const GameArrayType& b = all.GetArrayConst()[1].GetArrayConst();
  ASSERT_EQ(b.Size(), 11);
  EXPECT_EQ(GetObjectFromValue(b[1]), nullptr);
  EXPECT_STREQ(b[6].GetText().CStr(), "[7,0,0,0,\"\"]");
  EXPECT_EQ(b[8].GetScalar(), 1.0f);
  EXPECT_FALSE(b[10].GetBool());

  // A queued call whose entity is gone runs nothing.
  state_.VarSet("hitpartargs", GameValue(), false, false, mission);
  EntityAIFull::RaiseHitPart(tank, EEHitPart, hits);
  tank.Free();
  world_->ProcessPostponedEvents();
  EXPECT_EQ(state_.VarGet("hitpartargs", mission, false).GetArrayConst().Size(), 0);
}

TEST_F(EntityFrameworkCommandsTest, EngineValueTypesCompareNameAndTellTheirTypes) {
  Ref<Transport> truck(new Transport(static_cast<EntityType*>(nullptr)));
  Set("truck", CreateGameObject(truck.GetRef()));
  Set("again", CreateGameObject(truck.GetRef()));
  Set("kept", CreateGameObject(truck.GetRef()));
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"objNull == objNull", "false"},
      {"objNull != objNull", "true"},
      {"isNull objNull", "true"},
      {"grpNull == grpNull", "false"},
      {"isNull grpNull", "true"},
      {"isNull displayNull", "true"},
      {"isNull controlNull", "true"},
      {"teamMemberNull == teamMemberNull", "false"},
      {"truck == again", "true"},
      {"truck != again", "false"},
      {"isNull truck", "false"},
      {"sideUnknown == sideUnknown", "true"},
      {"west == east", "false"},
      {"str resistance", "\"GUER\""},
      {"WFSideText resistance", "\"Resistance\""},
      {"WFSideText sideLogic", "\"Unknown\""},
      {"WFSideText grpNull", "\"Unknown\""},
      {"WFSideText objNull", "\"Unknown\""},
      {"typeName truck", "\"OBJECT\""},
      {"typeName grpNull", "\"GROUP\""},
      {"typeName west", "\"SIDE\""},
      {"typeName displayNull", "\"DISPLAY\""},
      {"typeName controlNull", "\"CONTROL\""},
      {"typeName teamMemberNull", "\"TEAM_MEMBER\""},
      {"str objNull", "\"<NULL-object>\""},
      {"str teamMemberNull", "\"<NULL - team member>\""},
      {"str grpNull", "\"<NULL-group>\""},
      {"str displayNull", "\"No display\""},
      {"str controlNull", "\"No control\""},
      {"str sideEnemy", "\"ENEMY\""},
      {"str sideLogic", "\"LOGIC\""},
      {"WFSideText west", "\"West\""},
      {"WFSideText civilian", "\"Civilian\""},
      {"sideUnknown != sideUnknown", "false"},
      {"displayNull == displayNull", "false"},
      {"controlNull != controlNull", "true"},
      {"typeName sideUnknown", "\"SIDE\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
  // A side number outside the side-name table has no text.
  EXPECT_STREQ(CreateSideValue(10).GetText().CStr(), "");
  EXPECT_STREQ(CreateSideValue(-1).GetText().CStr(), "");
  // A nil of an engine type (a command's result for a nil operand) holds nothing of it.
  EXPECT_EQ(GetSideFromValue(GameValue(new GameDataNil(SIDE))), SideUnknown);
  EXPECT_EQ(GetDisplayFromValue(GameValue(new GameDataNil(DISPLAY))), nullptr);
  EXPECT_TRUE(GetConfigEntryFromValue(GameValue(new GameDataNil(CONFIG))).IsNull());
  const GameValue nilSide(new GameDataNil(SIDE));
  EXPECT_FALSE(CreateSideValue(SideWest).GetData()->IsEqualTo(nilSide.GetData()));
  // A type error names OBJECT among what was expected.
  state_.SetError(EvalOK);
  state_.EvaluateMultiple("isNull 1", EvalOptions(), ns_);
  EXPECT_NE(state_.GetErrorCode(), EvalOK);
  EXPECT_NE(std::string(state_.GetLastErrorText().CStr()).find(state_.GetTypeName(OBJECT).CStr()), std::string::npos)
      << state_.GetLastErrorText().CStr();
  // A kept value of a gone unit reads as null.
  truck.Free();
  EXPECT_EQ(Run("isNull kept"), "true");
  EXPECT_EQ(Run("kept == kept"), "false");
  EXPECT_EQ(Run("str kept"), "\"<NULL-object>\"");
}

// "Init" handlers run at once; every other kind waits for the world's queue.
TEST_F(EntityFrameworkCommandsTest, InitRunsAtOnce) {
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  tank->AddEventHandler(EEInit, RStringCT("initRuns = 1 + (if (isNil \"initRuns\") then {0} else {initRuns})"));
  tank->AddEventHandler(EEInit, RStringCT("initRuns = initRuns + 10"));
  const int queued = world_->GetPostponedEventCount();
  tank->PostEvent(EEInit, GameValue(GameArrayType()));
  EXPECT_EQ(world_->GetPostponedEventCount(), queued);
  EXPECT_EQ(state_.VarGet("initruns", world_->GetMissionNamespace(), false).GetScalar(), 11.0f);
  EXPECT_STREQ(EntityEventNames[EEHitPart], "HitPart");
  EXPECT_STREQ(EntityEventNames[EEInit], "Init");
  EXPECT_STREQ(EntityEventNames[EEWeaponDisassembled], "WeaponDisassembled");
}

}  // namespace

// "weaponDirection" through the evaluator: the primary gunner position's weapon of that class
// (without case) answers where it points in map order [east, north, up].
TEST_F(EntityFrameworkCommandsTest, WeaponDirection) {
  Ref<EntityAIFull> car(new EntityAIFull(new EntityAIType("TestArmedCar")));
  car->SetDirectionAndUp(Vector3(0.6f, 0.0f, 0.8f), Vector3(0, 1, 0));
  Select(car->GetWeapons(), "CarMG", "CarMGMuzzle", "Auto", Loaded("Belt", 100));
  Set("_car", CreateGameObject(car.GetRef()));
  Set("_none", CreateGameObject(nullptr));
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"_car weaponDirection \"carmg\"", "[0.6,0.8,0]"},
      {"_car weaponDirection \"Rifle\"", "[0,0,0]"},
      {"_none weaponDirection \"CarMG\"", "[0,0,0]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
  // A heading raised off the ground shows its height last.
  car->SetDirectionAndUp(Vector3(0.0f, 0.6f, 0.8f), Vector3(0, 0.8f, -0.6f));
  EXPECT_EQ(Run("_car weaponDirection \"CarMG\""), "[0,0.8,0.6]");
}

// "loadMagazine" through the evaluator: the turret at the path loads the magazine of that type
// into the muzzle of that name (without case), once it has a gunner.
TEST_F(EntityFrameworkCommandsTest, LoadMagazine) {
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  Turret* main = tank->AddTurret(new TurretType(true));
  Select(main->GetWeapons(), "Cannon", "CannonMuzzle", "Single", Loaded("Sabot", 10));
  Ref<Magazine> he = Loaded("HE", 10);
  main->GetWeapons().magazineSlots[0].muzzle->magazines.Add(Ref<MagazineType>(he->GetType()));
  main->GetWeapons().magazines.push_back(he);
  Set("_tank", CreateGameObject(tank.GetRef()));
  const auto& slot = main->GetWeapons().magazineSlots[0];
  const Magazine* sabot = slot.magazine.GetRef();

  EXPECT_EQ(Run("_tank loadMagazine [[0], \"cannonmuzzle\", \"HE\"]"), "<null>");
  EXPECT_EQ(slot.magazine.GetRef(), sabot);  // no gunner yet
  Ref<Person> gunner(new Person());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  main->SetGunner(gunner.GetRef());
  for (const char* nothing : {"_tank loadMagazine [[1], \"CannonMuzzle\", \"HE\"]",
                              "_tank loadMagazine [[0], \"Coax\", \"HE\"]",
                              "_tank loadMagazine [[0], \"CannonMuzzle\", \"Canister\"]",
                              "_tank loadMagazine [0, \"CannonMuzzle\", \"HE\"]"}) {
    Run(nothing);
    EXPECT_EQ(slot.magazine.GetRef(), sabot) << nothing;
  }
  EXPECT_EQ(Run("_tank loadMagazine [[0], \"CannonMuzzle\"]"), Error(EvalDim));
  EXPECT_EQ(Run("_tank loadMagazine [[0], \"CannonMuzzle\", \"HE\", 1]"), Error(EvalDim));
  Run("_tank loadMagazine [[0], \"cannonmuzzle\", \"he\"]");
  EXPECT_EQ(slot.magazine.GetRef(), he.GetRef());
}
