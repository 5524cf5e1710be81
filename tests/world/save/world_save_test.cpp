#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/addon_loading.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/input/difficulty_settings.hpp"
#include "app/startup_options.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/sequential/script.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_config.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/sim/armed/save_magazine_config.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/locations/location.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

// The world's keys of a save written with the values below; each test edits a copy.
std::string SaveText(int major = 1, int minor = 60, int mode = 1, const std::string& extra = "") {
  return "version=23;\n"
         "appVersionMajor=" + std::to_string(major) + ";\n"
         "appVersionMinor=" + std::to_string(minor) + ";\n"
         "GlobTime=123456;\nCurrentCampaign=\"camp\";\nCurrentBattle=\"battle1\";\nCurrentMission=\"m01\";\n"
         "mode=" + std::to_string(mode) + ";\n"
         "endMission=3;\nendMissionCheated=1;\nsavingEnabled=0;\ndifficulty=\"Veteran\";\nnextMagazineID=77;\n"
         "showSubtitles=0;\nenableRadio=0;\nenableSentences=0;\nclass Radio{};\nworldName=\"Isle\";\n"
         "addons[]={\"addonA\",\"addonB\"};\nclass Landscape{};\nuserMission=1;\ndirectory=\"dir\";\n"
         "subdirectory=\"sub\";\nmission=\"m01.Isle\";\nmissionParameters=\"p\";\nmissionDisplayName=\"Mission\";\n"
         "filenameReal=\"real\";\nviewDistMin=100;\nviewDistHard=2000;\nterrainGridHard=12.5;\naiFeatures=5;\n"
         "class FastVehicles{};\nclass Vehicles{class VisibleNear{};class VisibleFar{};class InvisibleNear{};"
         "class InvisibleFar{};};\nclass Animals{};\nclass SlowVehicles{};\nclass VerySlowVehicles{};\n"
         "NearImportance=10;\nFarImportance=20;\nteamSwitchEnabled=0;\nartilleryEnabled=0;\nclass SensorList{};\n"
         "class Clock{timeInYear=0.5;changeTime=0;timeOfDay=0.5;year=1990;};\nclass GameState{};\nactualOvercast=0.25;\nwantedOvercast=0.5;\nactualFog=0.125;\n"
         "wantedFog=0.75;\nspeedOvercast=0.0625;\nweatherTime=30;\nnextWeatherChange=600;\nplayerManual=1;\n"
         "playerSuspended=0;\nnextFSMId=9;\nclass CameraEffect{};\ncamType=2;\ncameraExternal=1;\n"
         "drawGroupIcons2D=1;\nshowHUD=0;\n" +
         extra;
}

class SaveTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    gameTime_ = GWorldTimes.gameTime;
    worldName_ = GStartupOptions.WorldName;
    levels_ = GDifficultySettings.levels;
    currentLevel_ = GDifficultySettings.currentLevel;
    defaultLevel_ = GDifficultySettings.defaultLevel;
    profiles_ = GStartupOptions.ProfilesFolder;
    player_ = GetCurrentPlayerName();
    GStartupOptions.ProfilesFolder = dir_.Str();
    SetCurrentPlayerName(RStringCT("Tester"));
    ParamArchive::ClearErrorContext();
    addons_ = AddonRegistry();
    for (const char* name : {"addona", "addonb"}) AddonRegistry()[name] = AddonRegistryEntry{name, "test\\"};
    ResetMissionState();
  }
  void TearDown() override {
    ResetMissionState();
    AddonRegistry() = addons_;
    GWorldTimes.gameTime = gameTime_;
    GStartupOptions.WorldName = worldName_;
    GDifficultySettings.levels = levels_;
    GDifficultySettings.currentLevel = currentLevel_;
    GDifficultySettings.defaultLevel = defaultLevel_;
    GStartupOptions.ProfilesFolder = profiles_;
    SetCurrentPlayerName(player_);
    ParamArchive::ClearErrorContext();
    WorldTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& content) { return dir_.WriteFile(name, content).string(); }

  test_support::TempDir dir_;

private:
  int32_t gameTime_ = 0;
  std::string worldName_;
  std::vector<DifficultyLevel> levels_;
  int currentLevel_ = 0, defaultLevel_ = 0;
  std::string profiles_;
  RStringCT player_;
  std::map<std::string, AddonRegistryEntry> addons_;
};

// The values the table's keys load into, compared between two worlds.
void ExpectLoadedValues(World& w, const std::string& context) {
  SCOPED_TRACE(context);
  const SaveIdentity& id = w.GetSaveIdentity();
  EXPECT_EQ(GWorldTimes.gameTime, 123456);
  EXPECT_STREQ(id.campaign.CStr(), "camp");
  EXPECT_STREQ(id.battle.CStr(), "battle1");
  EXPECT_STREQ(id.mission.CStr(), "m01");
  EXPECT_EQ(w.GetMode(), World::kModeSingle);
  EXPECT_STREQ(id.difficulty.CStr(), "Veteran");
  EXPECT_FALSE(w.IsSavingEnabled());
  EXPECT_FALSE(w.IsRadioEnabled());
  EXPECT_FALSE(w.SentencesEnabled());
  EXPECT_STREQ(id.worldName.CStr(), "Isle");
  ASSERT_EQ(id.addons.Size(), 2);
  EXPECT_STREQ(id.addons[1].CStr(), "addonB");
  EXPECT_TRUE(id.userMission);
  EXPECT_STREQ(id.missionName.CStr(), "m01.Isle");
  EXPECT_STREQ(id.missionDisplayName.CStr(), "Mission");
  EXPECT_STREQ(id.filenameReal.CStr(), "real");
  EXPECT_EQ(w.GetAIFeatureMask(), 5);
  EXPECT_EQ(GClock.GetYear(), 1990);
  EXPECT_FLOAT_EQ(w.GetActualOvercast(), 0.25f);
  EXPECT_FLOAT_EQ(w.GetWantedFog(), 0.75f);
  EXPECT_EQ(w.GetNextFSMId(), 9);
  EXPECT_EQ(w.GetDynamicLocations().Size(), 0);
  EXPECT_TRUE(w.GetSwitchableUnits().empty());
}

TEST_F(SaveTest, ASaveLoadedAndSavedAgainKeepsEveryKeyInTextAndBinarizedForm) {
  const std::string first = Write("first.fps", SaveText());
  ASSERT_EQ(world_->Load(first.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  ExpectLoadedValues(*world_, "hand-written text");
  EXPECT_EQ(world_->GetEndMission(), 3);  // the number older saves hold
  ASSERT_NE(world_->GetMissionNamespace(), nullptr);
  world_->GetMissionNamespace()->VarSet("score", GameValue(3.5f), false);
  world_->SetGlobalEventHandler(0, GameValue(1.5f));
  world_->SetGlobalEventHandler(7, GameValue(true));
  world_->SetCameraEffect(new CameraEffectStatic(nullptr, CamEffectTop, true));
  for (bool binarized : {false, true}) {
    const std::string path = dir_.Str() + (binarized ? "/again.bin.fps" : "/again.txt.fps");
    ASSERT_TRUE(world_->Save(path.c_str(), binarized));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    GWorldTimes.gameTime = 0;
    World other(&engine_, false);
    TheWorld = &other;
    ASSERT_EQ(other.Load(path.c_str(), false), 0);
    ExpectLoadedValues(other, binarized ? "binarized round trip" : "text round trip");
    EXPECT_EQ(other.GetEndMission(), 3);
    GameValue score;
    ASSERT_NE(other.GetMissionNamespace(), nullptr);
    EXPECT_TRUE(other.GetMissionNamespace()->VarGet("score", score));
    EXPECT_FLOAT_EQ(score.GetScalar(), 3.5f);
    EXPECT_FLOAT_EQ(other.GetGlobalEventHandler(0).GetScalar(), 1.5f);
    EXPECT_TRUE(other.GetGlobalEventHandler(7).GetBool());
    ASSERT_NE(other.GetCameraEffect(), nullptr);
    EXPECT_EQ(other.GetCameraEffect()->GetType(), kCamEffectStatic);
    EXPECT_EQ(other.GetGlobalEventHandler(3).GetType(), world_->GetGlobalEventHandler(3).GetType());
    TheWorld = world_.get();
  }
  // Only the multiplayer mode writes the session's class.
  const std::string text = dir_.ReadFile("again.txt.fps");
  EXPECT_EQ(text.find("MPInfo"), std::string::npos);
  // The mission's end by name (the hand-written save held the number older saves wrote).
  EXPECT_NE(text.find("endMission=\"END1\";"), std::string::npos) << text;
  world_->SetCameraEffect(nullptr);
  for (const char* key : {"class OnMapSingleClick", "class OnMapSingleClickParams", "class OnHCGroupSelectionChanged",
                          "class OnCommandModeChanged", "class OnGroupIconClick", "class OnGroupIconOverEnter",
                          "class OnGroupIconOverLeave", "class OnTeamSwitch"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  world_->SetMode(World::kModeMultiplayer);
  const std::string mp = dir_.Str() + "/mp.fps";
  ASSERT_TRUE(world_->Save(mp.c_str()));
  EXPECT_NE(dir_.ReadFile("mp.fps").find("class MPInfo"), std::string::npos);
}

// An engine whose post-effect state is one number; a load can be told to fail as a damaged
// post-effect class does.
class PostEffectEngine : public EngineDummy {
public:
  int SerializePostEffects(ParamArchive& ar) override {
    if (ar.IsLoading()) loads++;
    if (LSError e = ar.Serialize("probeBlur", blur, 0)) return e;
    return ar.IsLoading() && refuse ? LSStructure : LSOK;
  }
  float blur = 0.0f;
  int loads = 0;
  bool refuse = false;
};

class PostEffectSaveTest : public SaveTest {
protected:
  EngineDummy& FixtureEngine() override { return postEngine_; }
  PostEffectEngine postEngine_;
};

TEST_F(PostEffectSaveTest, TheRenderersPostEffectsGoWithTheWorldsSaveAndARefusedOneFailsTheLoad) {
  postEngine_.blur = 0.75f;
  const std::string path = dir_.Str() + "/post.fps";
  ASSERT_TRUE(world_->Save(path.c_str(), false));
  EXPECT_NE(dir_.ReadFile("post.fps").find("probeBlur=0.75"), std::string::npos);
  postEngine_.blur = 0.0f;
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  EXPECT_FLOAT_EQ(postEngine_.blur, 0.75f);
  EXPECT_GT(postEngine_.loads, 0);
  postEngine_.refuse = true;
  EXPECT_EQ(world_->Load(path.c_str(), false), LSStructure);
}

// Bytes of a binarized save built from the format's description (version 8): signature
// 00 72 61 50, int32 0, int32 version 8, int32 enum table offset; the root body: base name ""
// (NUL), compact entry count, value entries (type 1, subtype 2 for int32, name, value), int32
// end offset (no sub-class bodies: the offset right after itself); then the enum count 0.
std::string BinarizedSave(int major, int minor) {
  auto z = [](const std::string& s) { return s + std::string(1, '\0'); };
  auto i32 = [](int32_t v) {
    std::string out;
    for (int i = 0; i < 4; i++) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
  };
  auto intEntry = [&](const char* name, int32_t v) { return std::string("\x01\x02", 2) + z(name) + i32(v); };
  const std::string header = std::string("\0raP", 4) + i32(0) + i32(8);
  const std::string entries = z("") + std::string("\x03", 1) + intEntry("version", 23) +
                              intEntry("appVersionMajor", major) + intEntry("appVersionMinor", minor);
  const int32_t bodyStart = static_cast<int32_t>(header.size() + 4);
  const int32_t end = bodyStart + static_cast<int32_t>(entries.size()) + 4;
  return header + i32(end) + entries + i32(end) + i32(0);
}

TEST_F(SaveTest, OtherProgramVersionsAreRefusedWithTheirCodesAndChangeNothing) {
  struct Case {
    int major, minor;
    int code;
    bool binarized;
  } cases[] = {{1, 59, 6, false}, {1, 61, 5, false}, {0, 99, 6, false}, {2, 0, 5, false},
               {1, 59, 6, true},  {1, 61, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + (c.binarized ? " bin" : " text"));
    GWorldTimes.gameTime = 42;
    const std::string path = Write("version.fps", c.binarized ? BinarizedSave(c.major, c.minor)
                                                               : SaveText(c.major, c.minor));
    log_.Clear();
    EXPECT_EQ(world_->Load(path.c_str(), false), c.code);
    EXPECT_EQ(GWorldTimes.gameTime, 42);
    EXPECT_TRUE(log_.Errors().empty());
    for (const std::string& line : log_.Reports()) EXPECT_EQ(line.find("Cannot load"), std::string::npos) << line;
  }
}

TEST_F(SaveTest, TruncatedCorruptedAndMissingSavesAreReportedAndTheProgramGoesOn) {
  const std::string full = SaveText();
  struct Case {
    const char* name;
    std::string content;
    int code;
    const char* report;  // the expected report line's start, or empty
  } cases[] = {
      // Cut inside a class: the text does not parse, nothing changes, a notice is queued.
      {"cut", full.substr(0, full.find("class Vehicles") + 20), 2, ""},
      {"garbage", std::string("\x7f\x01{{;;=\"", 8), 2, ""},
      // Parses, but a required key is missing: the error names it and the load fails.
      {"nokey", SaveText().replace(SaveText().find("endMission=3;"), 13, ""), 10, "Cannot load '"},
      {"cutbin", BinarizedSave(1, 60).substr(0, 30), 2, ""},
      // A needed add-on is not installed: its own code, no damaged-save report.
      {"addon", SaveText().replace(SaveText().find("\"addonB\""), 8, "\"addonC\""), 11, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(std::string(c.name) + ".fps", c.content);
    log_.Clear();
    EXPECT_EQ(world_->Load(path.c_str(), false), c.code);
    EXPECT_TRUE(log_.Errors().empty());
    bool reported = false;
    for (const std::string& line : log_.Reports()) reported |= line.rfind(c.report, 0) == 0 && *c.report;
    EXPECT_EQ(reported, *c.report != 0);
  }
  // The missing key's failure names the entry.
  bool named = false;
  const std::string path = Write("nokey2.fps", SaveText().replace(SaveText().find("endMission=3;"), 13, ""));
  log_.Clear();
  world_->Load(path.c_str(), false);
  for (const std::string& line : log_.Logs()) named |= line.find("endMission") != std::string::npos;
  EXPECT_TRUE(named);
  // The unreadable files queued a notice each (folder and name joined), a missing file too;
  // a quiet load queues none.
  const size_t queued = world_->GetUserFileNotices().size();
  EXPECT_EQ(world_->Load((dir_.Str() + "/none.fps").c_str(), false), 2);
  EXPECT_EQ(world_->GetUserFileNotices().size(), queued + 1);
  EXPECT_EQ(world_->GetUserFileNotices().back().message, RStringCT((dir_.Str() + "/none.fps").c_str()));
  EXPECT_EQ(world_->Load((dir_.Str() + "/quiet.fps").c_str(), true), 2);
  EXPECT_EQ(world_->GetUserFileNotices().size(), queued + 1);
}

TEST_F(SaveTest, AFailedWriteLeavesThePreviousSaveInPlace) {
  const std::string path = Write("keep.fps", "previous");
  // The temporary file cannot be made (a folder is in its place): the save fails before the
  // rename and the old save is untouched.
  std::filesystem::create_directory(path + ".tmp");
  EXPECT_FALSE(world_->Save(path.c_str()));
  EXPECT_EQ(dir_.ReadFile("keep.fps"), "previous");
  std::filesystem::remove(path + ".tmp");
  EXPECT_TRUE(world_->Save(path.c_str()));
  EXPECT_NE(dir_.ReadFile("keep.fps"), "previous");
}

TEST_F(SaveTest, SaveTypesNameTheirFilesAndDeleteSaveFilesRemovesOnlyItsType) {
  ASSERT_TRUE(SetMission(RStringCT("Isle"), RStringCT("m01"), false));
  EXPECT_STREQ(world_->GetSaveFileName(0).CStr(), "autosave.fps");
  EXPECT_STREQ(world_->GetSaveFileName(7).CStr(), "save6.fps");
  EXPECT_EQ(world_->GetSaveFileName(8).GetLength(), 0);
  log_.Clear();
  EXPECT_FALSE(world_->SaveGame(8));
  EXPECT_EQ(log_.Logs(), std::vector<std::string>{"Save game type"});
  EXPECT_EQ(world_->LoadGame(1, true), 1);
  for (int type : {0, 1, 2}) ASSERT_TRUE(world_->SaveGame(type));
  const std::filesystem::path folder = dir_.Path() / "Users" / "Tester" / "Saved" / "missions" / "m01%2eIsle";
  EXPECT_TRUE(std::filesystem::exists(folder / "save.fps"));
  EXPECT_EQ(world_->LoadGame(1, false), 0);
  EXPECT_TRUE(world_->DeleteSaveFiles(1));
  EXPECT_FALSE(std::filesystem::exists(folder / "save.fps"));
  EXPECT_TRUE(std::filesystem::exists(folder / "autosave.fps"));
  EXPECT_TRUE(std::filesystem::exists(folder / "continue.fps"));
  EXPECT_EQ(world_->LoadGame(1, false), 1);
  world_->SetMode(World::kModeMultiplayer);
  EXPECT_STREQ(world_->GetSaveFileName(2).CStr(), "mpcontinue.fps");
  // In multiplayer the type's file is the "mp" one; deleting it leaves every other type's file.
  for (int type : {0, 1}) ASSERT_TRUE(world_->SaveGame(type));
  EXPECT_TRUE(std::filesystem::exists(folder / "mpsave.fps"));
  EXPECT_TRUE(world_->DeleteSaveFiles(1));
  EXPECT_FALSE(std::filesystem::exists(folder / "mpsave.fps"));
  for (const char* kept : {"mpautosave.fps", "autosave.fps", "continue.fps"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / kept)) << kept;
  }
  EXPECT_FALSE(world_->DeleteSaveFiles(1));
}

TEST_F(SaveTest, DuplicateObjectIdsInVehiclesAreLoggedAfterASave) {
  Ref<TestEntity> a = Make(5), b = Make(6);
  world_->AddVehicle(a);
  world_->AddVehicle(b);
  EXPECT_TRUE(world_->CheckUniqueObjectIds());
  Ref<TestEntity> c = Make(5);
  world_->GetVehicles().SubList(2).Add(c);
  EXPECT_FALSE(world_->CheckUniqueObjectIds());
  log_.Clear();
  world_->Save((dir_.Str() + "/dup.fps").c_str());
  bool logged = false;
  for (const std::string& line : log_.Logs()) logged |= line == "Duplicate ObjectIds Detected!";
  EXPECT_TRUE(logged);
  // A load checks as well, whether or not it succeeds (a refused one keeps the lists).
  log_.Clear();
  EXPECT_EQ(world_->Load(Write("newer.fps", SaveText(1, 61)).c_str(), false), 5);
  logged = false;
  for (const std::string& line : log_.Logs()) logged |= line == "Duplicate ObjectIds Detected!";
  EXPECT_TRUE(logged);
}

TEST_F(SaveTest, SwitchableUnitsAndLocationsRoundTrip) {
  Ref<TestEntity> unit = Make(12);
  world_->AddVehicle(unit);
  EXPECT_EQ(world_->AddSwitchableUnit(unit), 0);
  EXPECT_EQ(world_->AddSwitchableUnit(unit), -1);
  EXPECT_EQ(world_->AddSwitchableUnit(nullptr), -1);
  Ref<Location> place(new DynamicLocation(nullptr, Vector3(10.0f, 0.0f, 20.0f), 5.0f, 6.0f));
  place->text = RStringCT("Hill");
  world_->GetDynamicLocations().Add(place);
  const std::string path = dir_.Str() + "/units.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  const std::string text = dir_.ReadFile("units.fps");
  EXPECT_NE(text.find("class SwitchableUnits"), std::string::npos);
  EXPECT_NE(text.find("class Locations"), std::string::npos);
  EXPECT_NE(text.find("id=12;"), std::string::npos);
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  ASSERT_EQ(world_->GetDynamicLocations().Size(), 1);
  EXPECT_STREQ(world_->GetDynamicLocations()[0]->text.CStr(), "Hill");
  EXPECT_FLOAT_EQ(world_->GetDynamicLocations()[0]->position.z, 20.0f);
  // An entity without a type cannot be made again, so the load leaves it out and the unit's
  // link finds nothing (reported by the lookup); the registry is left without it.
  EXPECT_TRUE(world_->GetSwitchableUnits().empty());
  EXPECT_FALSE(world_->RemoveSwitchableUnit(unit));
  EXPECT_FALSE(world_->RemoveSwitchableUnit(nullptr));
}

TEST_F(SaveTest, EntitiesComeBackInTheirListsWithTheirLinksAndAttachments) {
  // The bank forgets the test's types however the test ends.
  struct ForgetTypes {
    ~ForgetTypes() { VehicleTypes().Clear(); }
  } forgetTypes;
  Ref<EntityType> truckType(new EntityType("SaveTruck")), crateType(new EntityType("SaveCrate"));
  truckType->AddHitPoint("engine", 1.0f, 0);
  VehicleTypes().Add(truckType);
  VehicleTypes().Add(crateType);
  Ref<Entity> truck(new Entity(truckType)), crate(new Entity(crateType)), rider(new Entity(crateType));
  truck->SetEntityIds(20);
  crate->SetEntityIds(21);
  rider->SetEntityIds(22);
  truck->SetPosition(Vector3(10, 0, 20));
  truck->SetHit(nullptr, 0, 0.5f, false);
  crate->AttachTo(truck, Vector3(0, 1, -2), 1);
  rider->SetContainer(truck);
  world_->AddVehicle(truck);
  world_->AddSimulatedEntity(crate);
  world_->AddOutVehicle(rider);
  const std::string path = dir_.Str() + "/entities.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  const std::string text = dir_.ReadFile("entities.fps");
  EXPECT_NE(text.find("type=\"SaveTruck\""), std::string::npos) << text;
  EXPECT_NE(text.find("class OutVehicles"), std::string::npos);

  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  ASSERT_EQ(world_->GetVehicles().SubList(0).Size(), 1);
  ASSERT_EQ(world_->GetSlowVehicles().SubList(0).Size(), 1);
  ASSERT_EQ(world_->GetOutVehicles().Size(), 1);
  Entity* truck2 = world_->GetVehicles().SubList(0)[0];
  Entity* crate2 = world_->GetSlowVehicles().SubList(0)[0];
  Entity* rider2 = world_->GetOutVehicles()[0];
  EXPECT_NE(truck2, truck.GetRef());
  EXPECT_EQ(truck2->GetEntityType(), truckType.GetRef());
  EXPECT_EQ(truck2->GetObjectId().Value(), 21);
  EXPECT_EQ(truck2->Position(), Vector3(10, 0, 20));
  EXPECT_EQ(truck2->GetHitDamageRaw(0), 0.5f);
  EXPECT_EQ(crate2->GetAttachedTo(), truck2);
  ASSERT_EQ(truck2->GetAttachedObjects().Size(), 1);
  EXPECT_EQ(truck2->GetAttachedObjects()[0].GetLink(), crate2);
  EXPECT_EQ(crate2->GetAttachedOffset(), Vector3(0, 1, -2));
  EXPECT_EQ(rider2->GetContainer(), truck2);
}

// An armed entity's weapons state goes with the entity in the world's save: its weapons, its
// magazines with their rounds, which magazine each slot holds and the selected slot.
TEST_F(SaveTest, AnArmedEntityComesBackWithItsWeaponsMagazinesAndSelection) {
  // The world's entities and the banks let go of the types before their classes go.
  struct ForgetTypes {
    World& world;
    ~ForgetTypes() {
      world.Clear();
      WeaponTypes().Clear();
      MagazineTypes().Clear();
      VehicleTypes().Clear();
      MainConfig().Clear();
    }
  } forgetTypes{*world_};
  // A gun of two muzzles taking the same magazines.
  const std::string gun =
      "class CfgWeapons { class SaveGun { scope = 2; displayName = \"\"; model = \"\"; type = 1;"
      " muzzles[] = {\"this\", \"Second\"}; magazines[] = {\"SaveMag\"}; modes[] = {\"this\"}; primary = 10;"
      " showToPlayer = 1; class Second { magazines[] = {\"SaveMag\"}; modes[] = {\"this\"}; primary = 5;"
      " showToPlayer = 1; }; }; };";
  ASSERT_EQ(config_test::ParseText(MainConfig(), armed_test::kSaveMagazineConfig + gun), 0);
  struct ArmedType : EntityAIType {
    using EntityAIType::EntityAIType;
    Object* CreateEntity(int) override { return new EntityAIFull(this); }
  };
  Ref<ArmedType> type(new ArmedType("SaveArmed"));
  VehicleTypes().Add(type);
  Ref<EntityAIFull> armed(new EntityAIFull(type.GetRef()));
  armed->SetEntityIds(40);
  WeaponsState& weapons = armed->GetWeapons();
  ASSERT_GE(weapons.AddMagazineByName(nullptr, "SaveMag"), 0);
  ASSERT_GE(weapons.AddMagazineByName(nullptr, "SaveMag"), 0);
  weapons.magazines[0]->SetAmmo(12);
  weapons.magazines[1]->SetAmmo(7);
  ASSERT_EQ(weapons.AddWeaponByName(nullptr, "SaveGun", false, false), 0);
  ASSERT_EQ(weapons.SlotCount(), 2);
  // The second muzzle holds the 12 rounds and is selected; the first holds the 7.
  weapons.LoadMagazineIntoMuzzle(nullptr, weapons.magazineSlots[1].muzzle.GetRef(), weapons.magazines[0].GetRef());
  weapons.LoadMagazineIntoMuzzle(nullptr, weapons.magazineSlots[0].muzzle.GetRef(), weapons.magazines[1].GetRef());
  weapons.SelectWeapon(nullptr, 1, true);
  world_->AddVehicle(armed);
  const std::string path = dir_.Str() + "/armed.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));

  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  ASSERT_EQ(world_->GetVehicles().SubList(0).Size(), 1);
  auto* loaded = dynamic_cast<EntityAIFull*>(world_->GetVehicles().SubList(0)[0]);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded, armed.GetRef());
  const WeaponsState& back = loaded->GetWeapons();
  ASSERT_EQ(back.weapons.size(), 1u);
  EXPECT_STREQ(back.weapons[0]->GetName().CStr(), "SaveGun");
  ASSERT_EQ(back.magazines.size(), 2u);
  ASSERT_EQ(back.SlotCount(), 2);
  ASSERT_NE(back.magazineSlots[0].magazine, nullptr);
  ASSERT_NE(back.magazineSlots[1].magazine, nullptr);
  EXPECT_EQ(back.magazineSlots[0].magazine->GetAmmo(), 7);
  EXPECT_EQ(back.magazineSlots[1].magazine->GetAmmo(), 12);
  EXPECT_EQ(back.currentWeapon, 1);
}

// The entities of a type anywhere in the world's lists (OutVehicles included).
std::vector<Entity*> EntitiesOfType(World& world, const EntityType* type) {
  std::vector<Entity*> found;
  const auto note = [&](Entity* e) {
    if (e && e->GetEntityType() == type) found.push_back(e);
    return false;
  };
  for (const EntitiesDistributed* list : {&world.GetVehicles(), &world.GetAnimals(), &world.GetSlowVehicles()}) {
    list->ForEachAny(note);
  }
  for (const EntityList* list : {&world.GetFastVehicles(), &world.GetVerySlowVehicles()}) {
    list->ForEachAny(0, list->Size(), note);
  }
  for (int i = 0; i < world.GetOutVehicles().Size(); i++) note(world.GetOutVehicles()[i].GetRef());
  return found;
}

// A soldier takes a bag from the ground: the bag moves to OutVehicles, and a save holds it once,
// with his weapons. Loaded, the one bag is back in OutVehicles inside him under its id; loading
// his saved form again replaces it by a new bag and deletes the old; and once the soldier goes,
// his bag goes out of the lists with him.
TEST_F(SaveTest, ACarriedBagIsSavedOnceAndComesBackInsideItsSoldier) {
  struct ForgetTypes {
    World& world;
    ~ForgetTypes() {
      world.Clear();
      VehicleTypes().Clear();
    }
  } forgetTypes{*world_};
  struct SoldierType : EntityAIType {
    using EntityAIType::EntityAIType;
    Object* CreateEntity(int) override { return new EntityAIFull(this); }
  };
  Ref<SoldierType> soldierType(new SoldierType("SaveCarrier"));
  Ref<EntityAIType> bagType(new EntityAIType("SaveBag"));
  bagType->SetBackpack(true);
  VehicleTypes().Add(soldierType);
  VehicleTypes().Add(bagType);
  Ref<EntityAIFull> soldier(new EntityAIFull(soldierType.GetRef()));
  soldier->SetEntityIds(40);
  Ref<Entity> bag(CreateEntityOfType(bagType.GetRef(), 0));
  ASSERT_TRUE(bag);
  bag->SetEntityIds(41);
  world_->AddVehicle(soldier);
  world_->AddVehicle(bag);
  soldier->GetWeapons().TakeBackpack(bag.GetRef(), soldier.GetRef());
  world_->ApplyPendingRemovalsAll(world_->GetVehicles());
  ASSERT_TRUE(world_->IsInOutVehicles(bag.GetRef()));
  ASSERT_EQ(EntitiesOfType(*world_, bagType.GetRef()).size(), 1u);

  // Before the removal pass the taken bag is still in its list: it is not saved there either.
  for (bool compacted : {true, false}) {
    SCOPED_TRACE(compacted ? "in OutVehicles" : "not yet moved");
    if (!compacted) {
      Ref<Entity> fresh(CreateEntityOfType(bagType.GetRef(), 0));
      fresh->SetEntityIds(50);
      world_->AddVehicle(fresh);
      Ref<EntityAIFull> other(new EntityAIFull(soldierType.GetRef()));
      other->SetEntityIds(49);
      world_->AddVehicle(other);
      other->GetWeapons().TakeBackpack(fresh.GetRef(), other.GetRef());
    }
    const std::string path = dir_.Str() + "/bag.fps";
    ASSERT_TRUE(world_->Save(path.c_str()));
    const std::string text = dir_.ReadFile("bag.fps");
    size_t bags = 0;
    for (size_t at = text.find("\"SaveBag\""); at != std::string::npos; at = text.find("\"SaveBag\"", at + 1)) bags++;
    EXPECT_EQ(bags, compacted ? 1u : 2u) << text;
  }

  const std::string path = dir_.Str() + "/bag.fps";
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  const std::vector<Entity*> loadedBags = EntitiesOfType(*world_, bagType.GetRef());
  ASSERT_EQ(loadedBags.size(), 2u);
  EXPECT_TRUE(world_->CheckUniqueObjectIds());
  for (Entity* loadedBag : loadedBags) {
    EXPECT_NE(loadedBag, bag.GetRef());
    EXPECT_TRUE(world_->IsInOutVehicles(loadedBag));
    auto* carrier = dynamic_cast<EntityAIFull*>(loadedBag->GetContainer());
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->GetWeapons().backpack.GetRef(), loadedBag);
    EXPECT_EQ(carrier->GetObjectId().Value() + 1, loadedBag->GetObjectId().Value());
  }
  Ref<Entity> first;
  for (Entity* loadedBag : loadedBags) {
    if (loadedBag->GetObjectId() == bag->GetObjectId()) first = loadedBag;
  }
  ASSERT_TRUE(first);
  Ref<EntityAIFull> carrier(dynamic_cast<EntityAIFull*>(first->GetContainer()));
  ASSERT_TRUE(carrier);

  // His saved form loaded into him again: the new bag replaces the old, which is deleted.
  ParamArchiveSave save(7);
  ASSERT_EQ(carrier->Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string form(out.str(), out.pcount());
  QIStrStream in(form.data(), static_cast<uint32_t>(form.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(carrier->Serialize(load), LSOK) << form;
  }
  Ref<Entity> second(carrier->GetWeapons().backpack);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->IsDeleted());
  EXPECT_FALSE(world_->IsInOutVehicles(first.GetRef()));
  EXPECT_TRUE(world_->IsInOutVehicles(second.GetRef()));
  EXPECT_FALSE(second->IsDeleted());
  EXPECT_EQ(EntitiesOfType(*world_, bagType.GetRef()).size(), 2u);

  // The soldier deleted and dropped by his list: his bag leaves OutVehicles, deleted.
  carrier->SetDelete();
  carrier = nullptr;
  world_->ApplyPendingRemovalsAll(world_->GetVehicles());
  EXPECT_TRUE(second->IsDeleted());
  EXPECT_FALSE(world_->IsInOutVehicles(second.GetRef()));
  EXPECT_EQ(EntitiesOfType(*world_, bagType.GetRef()).size(), 1u);
}

// The AI module's block: its tables are written with the world and come back on loading, the
// vehicle links resolved to the loaded entities.
TEST_F(SaveTest, TheAIModuleBlockComesBackWithItsVehicleLinks) {
  struct ForgetTypes {
    ~ForgetTypes() {
      VehicleTypes().Clear();
      GAIModuleTables().Clear();
    }
  } forgetTypes;
  Ref<EntityType> truckType(new EntityType("SaveTruck"));
  VehicleTypes().Add(truckType);
  Ref<Entity> truck(new Entity(truckType));
  truck->SetEntityIds(20);
  world_->AddVehicle(truck);
  AIModuleTables& tables = GAIModuleTables();
  tables.vehiclesMap.Add(SoftLink<Object>());
  tables.vehiclesMap.Add(SoftLink<Object>(truck.GetRef()));
  ArcadeMarkerInfo marker;
  marker.name = "camp";
  tables.markers.Add(marker);
  SynchronizedItem sync;
  sync.sensors.Add(SynchronizedSensor{});
  sync.sensors[0].active = true;
  tables.synchronized.Add(sync);
  const std::string path = dir_.Str() + "/ai.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  const std::string text = dir_.ReadFile("ai.fps");
  for (const char* key : {"class Synchronized", "class VehiclesMap", "class Stats", "class Markers"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << text;
  }
  EXPECT_EQ(text.find("class SensorsMap"), std::string::npos);  // empty: not written
  tables.Clear();
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  ASSERT_EQ(tables.vehiclesMap.Size(), 2);
  EXPECT_EQ(tables.vehiclesMap[0].GetLink(), nullptr);
  ASSERT_EQ(world_->GetVehicles().SubList(0).Size(), 1);
  EXPECT_EQ(tables.vehiclesMap[1].GetLink(), world_->GetVehicles().SubList(0)[0]);
  ASSERT_EQ(tables.markers.Size(), 1);
  EXPECT_STREQ(tables.markers[0].name.CStr(), "camp");
  ASSERT_EQ(tables.synchronized.Size(), 1);
  ASSERT_EQ(tables.synchronized[0].sensors.Size(), 1);
  EXPECT_TRUE(tables.synchronized[0].sensors[0].active);
  // A save of the block's arrays with a count beyond what it can hold is refused with context,
  // and its check leaves the module's tables as they were.
  const std::string bad = Write("badai.fps", SaveText(1, 60, 1,
                                                      "class Markers { items=1; class Item0 { name=\"other\"; }; };\n"
                                                      "class VehiclesMap { items=2147483647; };\n"));
  EXPECT_NE(world_->Load(bad.c_str(), true), 0);
  ASSERT_EQ(tables.markers.Size(), 1);
  EXPECT_STREQ(tables.markers[0].name.CStr(), "camp");
}

// A command's join subgroup comes back as the loaded centres' subgroup, whether it is of a side
// loaded later or of its own side, not as the subgroup of the centre the load replaced.
TEST_F(SaveTest, JoinLinksOfCommandsNameTheLoadedCentresSubgroups) {
  Ref<AICenter> east(new AICenter(World::kSideEast, AICMArcade)), west(new AICenter(World::kSideWest, AICMArcade));
  Ref<AIGroup> eastGroup(new AIGroup()), westGroup(new AIGroup());
  east->AddGroup(eastGroup.GetRef());
  west->AddGroup(westGroup.GetRef());
  world_->SetCenter(east.GetRef());
  world_->SetCenter(west.GetRef());
  Command toWest;
  toWest.message = CmdWait;
  toWest.context = CCAuto;
  toWest.join = westGroup->GetMainSubgroup();
  eastGroup->GetMainSubgroup()->ReceiveCommand(toWest);
  westGroup->GetMainSubgroup()->ReceiveCommand(toWest);
  ASSERT_EQ(eastGroup->GetMainSubgroup()->Size(), 1);
  ASSERT_EQ(westGroup->GetMainSubgroup()->Size(), 1);
  const std::string path = dir_.Str() + "/join.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  AICenter* loadedEast = world_->GetCenter(World::kSideEast);
  AICenter* loadedWest = world_->GetCenter(World::kSideWest);
  ASSERT_NE(loadedEast, nullptr);
  ASSERT_NE(loadedWest, nullptr);
  ASSERT_NE(loadedWest, west.GetRef());
  ASSERT_EQ(loadedEast->GroupCount(), 1);
  ASSERT_EQ(loadedWest->GroupCount(), 1);
  AISubgroup* target = loadedWest->GetGroup(0)->GetMainSubgroup();
  ASSERT_NE(target, nullptr);
  for (AICenter* centre : {loadedEast, loadedWest}) {
    AISubgroup* subgroup = centre->GetGroup(0)->GetMainSubgroup();
    ASSERT_EQ(subgroup->Size(), 1) << centre->GetSide();
    EXPECT_EQ(subgroup->GetTop()->join.GetLink(), target) << centre->GetSide();
  }
  world_->RemoveCenter(loadedEast);
  world_->RemoveCenter(loadedWest);
}

// A side the save holds no centre for has none after the load: the running world's centre of
// that side is freed, and links to it do not survive.
TEST_F(SaveTest, LoadFreesTheCentresTheSaveDoesNotHold) {
  Ref<AICenter> west(new AICenter(World::kSideWest, AICMArcade));
  Ref<AIGroup> westGroup(new AIGroup());
  west->AddGroup(westGroup.GetRef());
  world_->SetCenter(west.GetRef());
  const std::string path = dir_.Str() + "/westonly.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  Ref<AICenter> stale(new AICenter(World::kSideEast, AICMArcade));
  Ref<AIGroup> staleGroup(new AIGroup());
  stale->AddGroup(staleGroup.GetRef());
  world_->SetCenter(stale.GetRef());
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  EXPECT_EQ(world_->GetCenter(World::kSideEast), nullptr);
  AICenter* loadedWest = world_->GetCenter(World::kSideWest);
  ASSERT_NE(loadedWest, nullptr);
  EXPECT_NE(loadedWest, west.GetRef());
  EXPECT_EQ(loadedWest->GroupCount(), 1);
  world_->RemoveCenter(loadedWest);
}

// The colour teams of the player's high-command groups are written by name, MAIN left out.
TEST_F(SaveTest, HighCommandTeamsOfThePlayersUnitAreWrittenByName) {
  Ref<Person> player(new Person());
  Ref<AIUnit> unit(new AIUnit(player.GetRef()));
  player->SetBrain(unit.GetRef());
  unit->HighCommand().Resize(3);
  unit->HighCommand()[1].team = TeamBlue;
  unit->HighCommand()[2].team = TeamYellow;
  world_->SetPlayerPerson(player.GetRef());
  const std::string path = dir_.Str() + "/teams.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  world_->SetPlayerPerson(nullptr);
  const std::string text = dir_.ReadFile("teams.fps");
  EXPECT_EQ(text.find("Team0"), std::string::npos) << text;
  EXPECT_NE(text.find("Team1=\"BLUE\""), std::string::npos) << text;
  EXPECT_NE(text.find("Team2=\"YELLOW\""), std::string::npos) << text;
}

TEST_F(SaveTest, MissionVariablesHoldingObjectsComeBackAsTheLoadedUnits) {
  struct ForgetTypes {
    ~ForgetTypes() { VehicleTypes().Clear(); }
  } forgetTypes;
  Ref<EntityType> type(new EntityType("SaveSoldier"));
  VehicleTypes().Add(type);
  Ref<Entity> unit(new Entity(type)), other(new Entity(type));
  unit->SetEntityIds(30);
  other->SetEntityIds(31);
  unit->SetPosition(Vector3(5, 0, 7));
  other->SetPosition(Vector3(50, 0, 70));
  world_->AddVehicle(unit);
  world_->AddVehicle(other);
  GameDataNamespace* ns = world_->GetMissionNamespace();
  ASSERT_NE(ns, nullptr);
  ns->VarSet("leader", CreateGameObject(unit.GetRef()), false);
  ns->VarSet("gone", CreateGameObject(nullptr), false);
  GameArrayType pair;
  pair.Add(CreateGameObject(other.GetRef()));
  pair.Add(GameValue(2.0f));
  ns->VarSet("pair", GameValue(pair), false);
  const std::string path = dir_.Str() + "/units.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  const std::string text = dir_.ReadFile("units.fps");
  // The unit is saved as a link to it (its id), beside its type.
  const size_t typeAt = text.find("\"OBJECT\"");
  ASSERT_NE(typeAt, std::string::npos);
  EXPECT_NE(text.find("oid=", typeAt), std::string::npos);

  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  for (const std::string& line : log_.Logs()) EXPECT_EQ(line.find("Unknown variable type"), std::string::npos) << line;
  ns = world_->GetMissionNamespace();
  GameValue leader, gone, loadedPair;
  ASSERT_TRUE(ns->VarGet("leader", leader));
  ASSERT_TRUE(ns->VarGet("gone", gone));
  ASSERT_TRUE(ns->VarGet("pair", loadedPair));
  ASSERT_EQ(leader.GetType(), OBJECT);
  Object* loaded = GetObjectFromValue(leader);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, unit.GetRef());  // the unit the load made
  EXPECT_EQ(loaded->Position(), Vector3(5, 0, 7));
  EXPECT_EQ(gone.GetType(), OBJECT);
  EXPECT_EQ(GetObjectFromValue(gone), nullptr);
  ASSERT_EQ(loadedPair.GetType(), ARRAY);
  ASSERT_EQ(loadedPair.GetArrayConst().Size(), 2);
  const Object* second = GetObjectFromValue(loadedPair.GetArrayConst()[0]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Position(), Vector3(50, 0, 70));
}


TEST_F(SaveTest, ASaveLoadedIntoAFreshWorldKeepsEveryIdUniqueAndTheNextEntityGetsANewOne) {
  struct ForgetTypes {
    ~ForgetTypes() { VehicleTypes().Clear(); }
  } forgetTypes;
  Ref<EntityType> type(new EntityType("SaveSoldier"));
  VehicleTypes().Add(type);
  // Three entities get their ids as the world gives them; the third is gone before the save.
  Ref<Entity> a(new Entity(type)), b(new Entity(type)), gone(new Entity(type));
  for (Entity* e : {a.GetRef(), b.GetRef(), gone.GetRef()}) world_->GiveNewId(e);
  EXPECT_EQ(b->GetObjectId().Value(), 2);
  EXPECT_EQ(b->GetObjectNumber(), 1);
  world_->AddVehicle(a);
  world_->AddVehicle(b);
  const std::string path = dir_.Str() + "/ids.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  // A restart: the save goes into a new world on a new landscape.
  const auto restart = [this] {
    world_.reset();
    landscape_.reset();
    world_ = std::make_unique<World>(&FixtureEngine(), ViewerMode());
    TheWorld = world_.get();
    landscape_ = std::make_unique<Landscape>(&FixtureEngine(), world_.get());
    TheScene->SetLandscape(landscape_.get());
    TheLandscape = landscape_.get();
  };
  const auto nextId = [this, &type] {
    Ref<Entity> next(new Entity(type));
    world_->GiveNewId(next);
    world_->AddVehicle(next);
    return next->GetObjectId().Value();
  };
  restart();
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  ASSERT_EQ(world_->GetVehicles().SubList(0).Size(), 2);
  EXPECT_TRUE(world_->CheckUniqueObjectIds());
  // The id of the entity that was gone is not handed out again either.
  EXPECT_EQ(nextId(), 4);
  EXPECT_TRUE(world_->CheckUniqueObjectIds());
  // A save without the counter still never gives a loaded entity's id to a new one.
  std::string text = dir_.ReadFile("ids.fps");
  const size_t at = text.find("lastObjectID=3;");
  ASSERT_NE(at, std::string::npos) << text;
  text.erase(at, std::string("lastObjectID=3;").size());
  const std::string older = Write("older.fps", text);
  restart();
  ASSERT_EQ(world_->Load(older.c_str(), false), 0);
  EXPECT_EQ(nextId(), 3);
  EXPECT_TRUE(world_->CheckUniqueObjectIds());
}

// Magazine ids come from the world's counter: a fresh world and a new mission start from 0, and a
// loaded save goes on after the ids it holds, so that a magazine made after a load is not
// mistaken for a loaded one of the same creator.
TEST_F(SaveTest, TheMagazineCounterStartsWithTheMissionAndComesBackWithASave) {
  world_->ResetState();
  std::vector<int32_t> savedIds;
  for (int i = 0; i < 3; ++i) savedIds.push_back(Ref<Magazine>(new Magazine(nullptr))->id);
  EXPECT_EQ(savedIds, (std::vector<int32_t>{0, 1, 2}));
  const std::string path = dir_.Str() + "/magazines.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  EXPECT_NE(dir_.ReadFile("magazines.fps").find("nextMagazineID=3;"), std::string::npos);
  // A restart: the save goes into a new world, whose own counter starts from 0.
  world_.reset();
  landscape_.reset();
  world_ = std::make_unique<World>(&FixtureEngine(), ViewerMode());
  TheWorld = world_.get();
  landscape_ = std::make_unique<Landscape>(&FixtureEngine(), world_.get());
  TheScene->SetLandscape(landscape_.get());
  TheLandscape = landscape_.get();
  EXPECT_EQ(GetMagazineCounter(), 0);
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  const int32_t next = Ref<Magazine>(new Magazine(nullptr))->id;
  EXPECT_EQ(std::count(savedIds.begin(), savedIds.end(), next), 0) << next;
  EXPECT_EQ(next, 3);
  // The next mission starts the counter again.
  world_->ResetState();
  EXPECT_EQ(Ref<Magazine>(new Magazine(nullptr))->id, 0);
}

// A side is saved by its name; a configuration path by its names, and its entry is found again
// in the main configuration by the names after the first (whatever file that names), letter
// case ignored; the other engine types come back as their type with nothing named.
TEST_F(SaveTest, MissionVariablesOfTheEngineValueTypesComeBackInTheirSavedForms) {
  // The values lock classes of the main configuration: they go before it is cleared.
  struct ForgetConfig {
    World* world;
    ~ForgetConfig() {
      if (GameDataNamespace* ns = world->GetMissionNamespace()) {
        for (const char* name : {"truck", "lost", "nothing"}) ns->VarSet(name, GameValue(0.0f), false);
      }
      MainConfig().Clear();
    }
  } forgetConfig{world_.get()};
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgVehicles { class Truck { speed = 5; }; };\n"), 0);
  auto config = [](std::initializer_list<const char*> names) {
    ConfigEntryPath path;
    for (const char* name : names) path.path.Add(RStringCT(name));
    return GameValue(new GameDataConfig(path));
  };
  GameDataNamespace* ns = world_->GetMissionNamespace();
  ASSERT_NE(ns, nullptr);
  ns->VarSet("guer", CreateSideValue(SideGuerrila), false);
  ns->VarSet("logic", CreateSideValue(SideLogic), false);
  ns->VarSet("truck", config({"other.cpp", "cfgvehicles", "TRUCK"}), false);
  ns->VarSet("lost", config({"other.cpp", "CfgVehicles", "NoSuchClass"}), false);
  ns->VarSet("nothing", config({}), false);
  ns->VarSet("text", GameValue(CreateGameDataText(nullptr)), false);
  ns->VarSet("member", GameValue(CreateGameDataTeamMember(nullptr)), false);
  ns->VarSet("script", CreateScriptValue(nullptr), false);
  ns->VarSet("group", CreateGameGroup(nullptr), false);
  const std::string path = dir_.Str() + "/values.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  std::string text = dir_.ReadFile("values.fps");
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
             text.end());
  EXPECT_NE(text.find("value=\"GUER\""), std::string::npos) << text;
  EXPECT_NE(text.find("value=\"LOGIC\""), std::string::npos) << text;
  EXPECT_NE(text.find("path[]={\"other.cpp\",\"cfgvehicles\",\"TRUCK\"}"), std::string::npos) << text;

  ns->VarSet("guer", GameValue(1.0f), false);
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  ns = world_->GetMissionNamespace();
  auto get = [&](const char* name) {
    GameValue value;
    EXPECT_TRUE(ns->VarGet(name, value)) << name;
    return value;
  };
  const GameValue guer = get("guer");
  ASSERT_EQ(guer.GetType(), SIDE);
  EXPECT_EQ(GetSideFromValue(guer), SideGuerrila);
  EXPECT_STREQ(guer.GetText().CStr(), "GUER");
  EXPECT_EQ(GetSideFromValue(get("logic")), SideLogic);

  const GameValue truck = get("truck");
  ASSERT_EQ(truck.GetType(), CONFIG);
  const ParamEntryPtr entry = GetConfigEntryFromValue(truck);
  ASSERT_TRUE(entry.NotNull());
  EXPECT_EQ(entry.GetPointer(), MainConfig().FindEntry("CfgVehicles")->FindEntry("Truck").GetPointer());
  EXPECT_STREQ(truck.GetText().CStr(), "other.cpp/cfgvehicles/TRUCK");
  EXPECT_TRUE(truck.IsEqualTo(config({"OTHER.CPP", "CfgVehicles", "truck"})));
  EXPECT_FALSE(truck.IsEqualTo(config({"other.cpp", "CfgVehicles"})));
  const GameValue lost = get("lost");
  ASSERT_EQ(lost.GetType(), CONFIG);
  EXPECT_TRUE(GetConfigEntryFromValue(lost).IsNull());
  EXPECT_STREQ(lost.GetText().CStr(), "other.cpp/CfgVehicles/NoSuchClass");
  const GameValue nothing = get("nothing");
  ASSERT_EQ(nothing.GetType(), CONFIG);
  EXPECT_TRUE(GetConfigEntryFromValue(nothing).IsNull());
  EXPECT_STREQ(nothing.GetText().CStr(), "");

  const GameValue loadedText = get("text");
  ASSERT_EQ(loadedText.GetType(), TEXT);
  EXPECT_TRUE(loadedText.IsEqualTo(GameValue(CreateGameDataText(nullptr))));
  EXPECT_STREQ(get("member").GetText().CStr(), "<NULL - team member>");
  const GameValue script = get("script");
  ASSERT_EQ(script.GetType(), SCRIPT);
  EXPECT_STREQ(script.GetText().CStr(), "<NULL-script>");
  const GameValue group = get("group");
  ASSERT_EQ(group.GetType(), GROUP);
  EXPECT_STREQ(group.GetText().CStr(), "<NULL-group>");
  for (const std::string& line : log_.Logs()) EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
}

TEST_F(SaveTest, AnOlderArchiveLeavesLaterListsEmptyAndDefaultsInPlace) {
  std::string text = SaveText();
  text.replace(text.find("version=23;"), 11, "version=17;");
  text.replace(text.find("nextFSMId=9;"), 12, "");
  text += "class Locations{items=1;class Item0{};};\n";
  const std::string path = Write("old.fps", text);
  world_->GetDynamicLocations().Add(new DynamicLocation(nullptr, Vector3(0, 0, 0), 1, 1));
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  EXPECT_EQ(world_->GetDynamicLocations().Size(), 0);
  EXPECT_EQ(world_->GetNextFSMId(), 1);
}

TEST_F(WorldTest, UserFileNoticesHonourTheKeptList) {
  const RStringCT dir("profile\\"), file("bad.cfg");
  world_->QueueUserFileNotice(dir, file, RStringCT(), false);
  world_->QueueUserFileNotice(dir, file, RStringCT("again"), false);
  ASSERT_EQ(world_->GetUserFileNotices().size(), 1u);
  EXPECT_STREQ(world_->GetUserFileNotices()[0].message.CStr(), "profile\\bad.cfg");
  world_->PopUserFileNotice(true);
  EXPECT_TRUE(world_->GetUserFileNotices().empty());
  ASSERT_EQ(world_->GetKeptUserFileNotices().size(), 1u);
  // Kept: with the flag nothing is queued; without it the kept message is shown.
  world_->QueueUserFileNotice(dir, file, RStringCT("new"), true);
  EXPECT_TRUE(world_->GetUserFileNotices().empty());
  world_->QueueUserFileNotice(dir, file, RStringCT("new"), false);
  ASSERT_EQ(world_->GetUserFileNotices().size(), 1u);
  EXPECT_STREQ(world_->GetUserFileNotices()[0].message.CStr(), "profile\\bad.cfg");
  world_->PopUserFileNotice(false);
  EXPECT_EQ(world_->GetKeptUserFileNotices().size(), 1u);
}

}  // namespace
}  // namespace world_test

namespace world_test {
namespace {

TEST_F(SaveTest, ScriptsRoundTripAndAnEmptyListWritesNoClass) {
  const std::string path = dir_.Str() + "/scripts.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  EXPECT_EQ(dir_.ReadFile("scripts.fps").find("class Scripts"), std::string::npos);
  world_->AddScript(new Script(world_->GetMissionNamespace()), false);
  ASSERT_EQ(world_->ScriptCount(), 1);
  ASSERT_TRUE(world_->Save(path.c_str()));
  EXPECT_NE(dir_.ReadFile("scripts.fps").find("class Scripts"), std::string::npos);
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  EXPECT_EQ(world_->ScriptCount(), 1);
  // A save without the class empties the list.
  const std::string none = Write("noscripts.fps", SaveText());
  ASSERT_EQ(world_->Load(none.c_str(), false), 0);
  EXPECT_EQ(world_->ScriptCount(), 0);
}

}  // namespace
}  // namespace world_test

namespace world_test {
namespace {

TEST_F(SaveTest, ALoadSwitchesToTheSavedIslandActivatesItsAddonsAndTakesItsDifficulty) {
  GDifficultySettings.levels.resize(2);
  GDifficultySettings.levels[0].name = "Recruit";
  GDifficultySettings.levels[1].name = "veteran";
  GDifficultySettings.defaultLevel = 0;
  GDifficultySettings.currentLevel = 0;
  const int switches = world_->GetIslandSwitchCount();
  // nextMagazineID is read before the island: the switch's reset must not undo it.
  const std::string path = Write("island.fps", SaveText());
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  EXPECT_EQ(world_->GetIslandSwitchCount(), switches + 1);
  EXPECT_EQ(CompareNoCase(landscape_->GetWorldName().CStr(), "Isle"), 0);
  ExpectLoadedValues(*world_, "after the island switch");
  const std::string again = dir_.Str() + "/again.fps";
  ASSERT_TRUE(world_->Save(again.c_str()));
  EXPECT_NE(dir_.ReadFile("again.fps").find("nextMagazineID=77;"), std::string::npos);
  EXPECT_TRUE(world_->GetOwnerList().Contains("addona"));
  EXPECT_TRUE(world_->GetOwnerList().Contains("addonb"));
  EXPECT_EQ(GDifficultySettings.currentLevel, 1);
  // The saved level's name is the current level's.
  EXPECT_NE(dir_.ReadFile("again.fps").find("difficulty=\"veteran\";"), std::string::npos);
  // The same island again: no second switch. A level not found selects the default one.
  std::string text = SaveText();
  text.replace(text.find("Veteran"), 7, "Nobody");
  ASSERT_EQ(world_->Load(Write("same.fps", text).c_str(), false), 0);
  EXPECT_EQ(world_->GetIslandSwitchCount(), switches + 1);
  EXPECT_EQ(GDifficultySettings.currentLevel, 0);
}

// A save that parses but is refused near its end (a required key missing after the clock, the
// variables and the weather) leaves the running world exactly as it was.
TEST_F(SaveTest, ASaveRefusedLateInItsDataLeavesTheWorldAsItWas) {
  GClock.SetTime(3.0f * Clock::kOneHour, 0.25f, 2001);
  const float timeOfDay = GClock.GetTimeOfDay();
  GWorldTimes.gameTime = 4242;
  world_->SetNextWeatherChange(77.0f);
  world_->GetMissionNamespace()->VarSet("kept", GameValue(2.0f), false);
  world_->GetDynamicLocations().Add(new DynamicLocation(nullptr, Vector3(1.0f, 0.0f, 2.0f), 3.0f, 4.0f));
  Ref<TestEntity> vehicle = Make(3);
  world_->AddVehicle(vehicle);
  world_->GetSaveIdentity().worldName = RStringCT("Home");
  const int switches = world_->GetIslandSwitchCount();
  const float overcast = world_->GetActualOvercast();
  struct Case {
    const char* name;
    const char* cut;  // the key removed (required, no default)
  } cases[] = {{"no cameraExternal", "cameraExternal=1;"}, {"no camType", "camType=2;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = SaveText();
    text.replace(text.find(c.cut), std::strlen(c.cut), "");
    log_.Clear();
    EXPECT_EQ(world_->Load(Write("late.fps", text).c_str(), false), LSNoEntry);
    bool reported = false;
    for (const std::string& line : log_.Reports()) reported |= line.rfind("Cannot load '", 0) == 0;
    EXPECT_TRUE(reported);
    EXPECT_EQ(GClock.GetYear(), 2001);
    EXPECT_FLOAT_EQ(GClock.GetTimeOfDay(), timeOfDay);
    EXPECT_EQ(GWorldTimes.gameTime, 4242);
    EXPECT_FLOAT_EQ(world_->GetNextWeatherChange(), 77.0f);
    EXPECT_FLOAT_EQ(world_->GetActualOvercast(), overcast);
    GameValue kept;
    EXPECT_TRUE(world_->GetMissionNamespace()->VarGet("kept", kept));
    EXPECT_FLOAT_EQ(kept.GetScalar(), 2.0f);
    EXPECT_EQ(world_->GetAIFeatureMask(), 3);
    EXPECT_TRUE(world_->IsSavingEnabled());
    EXPECT_STREQ(world_->GetSaveIdentity().worldName.CStr(), "Home");
    EXPECT_EQ(world_->GetSaveIdentity().addons.Size(), 0);
    EXPECT_EQ(world_->GetIslandSwitchCount(), switches);
    EXPECT_EQ(world_->GetDynamicLocations().Size(), 1);
    EXPECT_EQ(world_->GetVehicles().SubList(0).Size(), 1);
    EXPECT_EQ(world_->GetNextFSMId(), 1);
  }
}

TEST_F(SaveTest, TheWatchdogTimeOutIsPutBackAfterEverySaveAndLoad) {
  FreezeWatchdog& watchdog = GlobalFreezeWatchdog();
  const int before = watchdog.Timeout();
  // Above the range that reports a freeze, so a slow machine never makes this test one.
  constexpr int kOwn = 30000;
  watchdog.SetTimeout(kOwn);
  const std::string good = dir_.Str() + "/good.fps";
  std::string late = SaveText();
  late.replace(late.find("camType=2;"), 10, "");
  const std::string blocked = Write("blocked.fps", "previous");
  std::filesystem::create_directory(blocked + ".tmp");
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"save", [&] { EXPECT_TRUE(world_->Save(good.c_str())); }},
      {"failed save", [&] { EXPECT_FALSE(world_->Save(blocked.c_str())); }},
      {"load", [&] { EXPECT_EQ(world_->Load(good.c_str(), true), 0); }},
      {"load switching island", [&] { EXPECT_EQ(world_->Load(Write("isle.fps", SaveText()).c_str(), true), 0); }},
      {"refused load", [&] { EXPECT_EQ(world_->Load(Write("late.fps", late).c_str(), true), LSNoEntry); }},
      {"newer load", [&] { EXPECT_EQ(world_->Load(Write("new.fps", SaveText(1, 61)).c_str(), true), 5); }},
      {"missing load", [&] { EXPECT_EQ(world_->Load((dir_.Str() + "/none.fps").c_str(), true), 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    EXPECT_EQ(watchdog.Timeout(), kOwn);
  }
  std::filesystem::remove(blocked + ".tmp");
  watchdog.SetTimeout(before);
}

// The step writes the requested autosave (type 0) into the mission's save folder, once saving
// is possible: not for a mission started with a parameters text, nor without a profile.
TEST_F(SaveTest, ARequestedAutosaveIsWrittenByTheStep) {
  const WorldTimes times = GWorldTimes;
  world_->CreateMainDisplay();
  ASSERT_TRUE(SetMission(RStringCT("Isle"), RStringCT("m01"), false));
  Ref<TestEntity> person = Make(7);
  world_->AddVehicle(person);
  world_->SetPlayerPerson(person);
  const std::filesystem::path autosave =
      dir_.Path() / "Users" / "Tester" / "Saved" / "missions" / "m01%2eIsle" / "autosave.fps";
  auto step = [&] {
    bool draw = true, ui = true;
    world_->Simulate(0.05f, draw, ui);
  };
  SetMissionParameters(RStringCT("p"), RStringCT());
  world_->RequestSave();
  step();
  EXPECT_FALSE(world_->IsSaveRequested());
  EXPECT_FALSE(std::filesystem::exists(autosave));
  SetMissionParameters(RStringCT(), RStringCT());
  SetCurrentPlayerName(RStringCT());
  world_->RequestSave();
  step();
  EXPECT_FALSE(std::filesystem::exists(autosave));
  SetCurrentPlayerName(RStringCT("Tester"));
  // "Save once more, then stop saving": the autosave is written with saving already off.
  world_->EnableSaving(false, true);
  step();
  ASSERT_TRUE(std::filesystem::exists(autosave));
  EXPECT_FALSE(world_->IsSavingEnabled());
  const std::string text = dir_.ReadFile("Users/Tester/Saved/missions/m01%2eIsle/autosave.fps");
  EXPECT_NE(text.find("savingEnabled=0;"), std::string::npos);
  EXPECT_EQ(world_->LoadGame(World::kAutosaveType, true), 0);
  GWorldTimes = times;
}

// "saveGame" asks for the autosave only while the real player lives; "loadGame" has the step load
// it again (saving, switched off since, is on again as saved). Both steps log what they did.
TEST_F(SaveTest, TheSaveAndLoadCommandsWriteAndLoadTheAutosaveInTheStep) {
  const WorldTimes times = GWorldTimes;
  world_->CreateMainDisplay();
  ASSERT_TRUE(SetMission(RStringCT("Isle"), RStringCT("m02"), false));
  Ref<Person> player(new Person());
  Ref<AIUnit> unit(new AIUnit(player.GetRef()));
  player->SetBrain(unit.GetRef());
  world_->SetPlayerPerson(player.GetRef());
  const auto eval = [&](const char* text) {
    GGameState().EvaluateMultiple(text, EvalOptions(), world_->GetMissionNamespace());
  };
  auto step = [&] {
    bool draw = true, ui = true;
    world_->Simulate(0.05f, draw, ui);
  };
  const auto logged = [&](const char* start) {
    for (const std::string& line : log_.Logs()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  };
  eval("saveGame");
  EXPECT_FALSE(world_->IsSaveRequested());  // no real player
  world_->SetRealPlayerPerson(player.GetRef());
  eval("saveGame");
  EXPECT_TRUE(world_->IsSaveRequested());
  step();
  ASSERT_TRUE(std::filesystem::exists(dir_.Path() / "Users" / "Tester" / "Saved" / "missions" / "m02%2eIsle" /
                                      "autosave.fps"));
  EXPECT_TRUE(logged("Autosave written: 0 groups, 0 units")) << ::testing::PrintToString(log_.Logs());
  world_->EnableSaving(false, false);
  eval("loadGame");
  EXPECT_TRUE(world_->IsLoadRequested());
  step();
  EXPECT_FALSE(world_->IsLoadRequested());
  EXPECT_TRUE(world_->IsSavingEnabled());
  EXPECT_TRUE(logged("Autosave loaded: 0 groups, 0 units")) << ::testing::PrintToString(log_.Logs());
  world_->SetRealPlayerPerson(nullptr);
  world_->SetPlayerPerson(nullptr);
  GWorldTimes = times;
}


// "enableSaving" takes a Boolean or [enable, save]: switched off with save it asks for one last
// autosave whoever plays (no real player here); a malformed array changes nothing.
TEST_F(SaveTest, EnableSavingSwitchesSavingAndAsksForALastAutosave) {
  const WorldTimes times = GWorldTimes;
  struct Case {
    const char* text;
    bool before;  // saving on before the command
    bool requested;
    bool enabled;
  };
  const Case cases[] = {
      {"enableSaving [false, true]", true, true, true}, {"enableSaving false", true, true, true},
      {"enableSaving [false, false]", true, false, false}, {"enableSaving true", false, false, true},
      {"enableSaving [true, false]", false, false, true}, {"enableSaving [false]", true, false, true},
      {"enableSaving [1, true]", true, false, true},  {"enableSaving [false, true, 2]", true, false, true},
  };
  for (const Case& c : cases) {
    world_->EnableSaving(c.before, false);
    GGameState().EvaluateMultiple(c.text, EvalOptions(), world_->GetMissionNamespace());
    EXPECT_EQ(world_->IsSaveRequested(), c.requested) << c.text;
    EXPECT_EQ(world_->IsSavingEnabled(), c.enabled) << c.text;
    // The step takes the request (nothing can be saved without a mission and a player).
    bool draw = true, ui = true;
    world_->Simulate(0.05f, draw, ui);
    EXPECT_FALSE(world_->IsSaveRequested()) << c.text;
  }
  GWorldTimes = times;
}

// A save records the mission it belongs to: its folder is that mission's, its keys name the
// island and the mission, and loading it from elsewhere comes back on both.
TEST_F(SaveTest, ASaveComesBackOnItsIslandAndMissionInItsMissionsFolder) {
  world_->SwitchLandscape("Isle");
  ASSERT_TRUE(SetMission(RStringCT("Isle"), RStringCT("m07"), RStringCT("missions\\"), false));
  ArcadeTemplate mission;
  mission.addOns.Add(RStringCT("addonA"));
  world_->ActivateAddons({RStringCT("addonA")}, "Isle");
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  world_->CreateMainDisplay();
  Ref<TestEntity> person = Make(7);
  world_->AddVehicle(person);
  world_->SetPlayerPerson(person);
  const RStringCT saveFolder = world_->GetSaveDirectory();
  const std::filesystem::path folder = dir_.Path() / "Users" / "Tester" / "Saved" / "missions" / "m07%2eIsle";
  const std::string autosave = (folder / "autosave.fps").string();
  world_->RequestSave();
  bool draw = true, ui = true;
  world_->Simulate(0.05f, draw, ui);
  ASSERT_TRUE(std::filesystem::exists(autosave));
  const std::string text = dir_.ReadFile("Users/Tester/Saved/missions/m07%2eIsle/autosave.fps");
  for (const char* key : {"worldName=\"Isle\";", "mission=\"m07\";", "subdirectory=\"missions\\\";",
                          "\"addonA\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }

  // Another mission on another island saves into its own folder.
  world_->SwitchLandscape("Other");
  ASSERT_TRUE(SetMission(RStringCT("Other"), RStringCT("m09"), false));
  ASSERT_TRUE(world_->SaveGame(World::kAutosaveType));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "Users" / "Tester" / "Saved" / "missions" / "m09%2eOther" /
                                      "autosave.fps"));

  ASSERT_EQ(world_->Load(autosave.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  EXPECT_EQ(CompareNoCase(landscape_->GetWorldName().CStr(), "Isle"), 0);
  EXPECT_STREQ(GetCurrentWorldName().CStr(), "Isle");
  EXPECT_STREQ(GetCurrentMissionName().CStr(), "m07");
  EXPECT_STREQ(GetMissionSubdirectory().CStr(), "missions\\");
  EXPECT_STREQ(world_->GetSaveDirectory().CStr(), saveFolder.CStr());
  EXPECT_TRUE(world_->GetOwnerList().Contains("addonA"));
  EXPECT_EQ(world_->LoadGame(World::kAutosaveType, true), 0);
}

// Names that would become folders outside the data refuse the save before anything changes:
// the entity lists, the island, the clock and the current mission stay, whether the save comes
// through Load or its walk runs on its own.
TEST_F(SaveTest, ASaveNamingFoldersOutsideTheDataIsRefused) {
  world_->SwitchLandscape("Home");
  ASSERT_TRUE(SetMission(RStringCT("Home"), RStringCT("m01"), false));
  Ref<TestEntity> vehicle = Make(3);
  world_->AddVehicle(vehicle);
  GWorldTimes.gameTime = 4242;
  const int switches = world_->GetIslandSwitchCount();
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {{"mission=\"m01.Isle\";", "mission=\"..\\m01\";"},
               {"subdirectory=\"sub\";", "subdirectory=\"..\\..\\\";"},
               {"CurrentCampaign=\"camp\";", "CurrentCampaign=\"c:\\camp\";"},
               {"worldName=\"Isle\";", "worldName=\"..\\..\\evil\";"},
               {"worldName=\"Isle\";", "worldName=\"/etc\";"}};
  const auto expectUnchanged = [&] {
    EXPECT_EQ(world_->GetIslandSwitchCount(), switches);
    EXPECT_EQ(CompareNoCase(landscape_->GetWorldName().CStr(), "Home"), 0);
    ASSERT_EQ(world_->GetVehicles().SubList(0).Size(), 1);
    EXPECT_EQ(world_->GetVehicles().SubList(0)[0], vehicle.GetRef());
    EXPECT_EQ(GWorldTimes.gameTime, 4242);
    EXPECT_STREQ(GetCurrentMissionName().CStr(), "m01");
    EXPECT_STREQ(GetCurrentWorldName().CStr(), "Home");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = SaveText();
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    const std::string path = Write("bad.fps", text);
    log_.Clear();
    EXPECT_EQ(world_->Load(path.c_str(), true), LSStructure);
    EXPECT_TRUE(log_.AnyContains("Save refused: its mission names lead outside the data"));
    bool reported = false;
    for (const std::string& line : log_.Reports()) reported |= line.rfind("Cannot load '", 0) == 0;
    EXPECT_TRUE(reported);
    expectUnchanged();

    ParamFile file;
    ASSERT_EQ(file.Parse(path.c_str()), 0);
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(ParamEntryPtr(&file, &file)));
    ar.SetPass(ParamArchive::PassFirst);
    EXPECT_EQ(world_->Serialize(ar), LSStructure);
    ar.Close();
    expectUnchanged();
  }
}

// A person whose type the loader can make again from the save.
struct SavedPersonType : EntityAIType {
  using EntityAIType::EntityAIType;
  Object* CreateEntity(int) override { return new Person(this); }
};

// A group's units come back with their persons: each in the slot of its number (an empty slot
// stays empty), in the main subgroup, with its values; the group and the subgroup keep their
// leader, and the player's unit is played again.
TEST_F(SaveTest, AGroupsUnitsComeBackWithTheirPersonsLeaderAndPlayer) {
  struct ForgetTypes {
    World& world;
    ~ForgetTypes() {
      world.Clear();
      VehicleTypes().Clear();
    }
  } forgetTypes{*world_};
  Ref<SavedPersonType> type(new SavedPersonType("SavePerson"));
  VehicleTypes().Add(type);
  Ref<AICenter> west(new AICenter(World::kSideWest, AICMArcade));
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef());
  world_->SetCenter(west.GetRef());
  const int ids[3] = {1, 2, 4};
  Ref<Person> persons[3];
  AIUnit* units[3] = {};
  for (int i = 0; i < 3; i++) {
    persons[i] = new Person(type.GetRef());
    persons[i]->SetEntityIds(60 + i);
    persons[i]->SetPosition(Vector3(10.0f * (i + 1), 0.0f, 5.0f));
    units[i] = new AIUnit(persons[i].GetRef());
    persons[i]->SetBrain(units[i]);
    ASSERT_EQ(group->AddUnit(units[i], ids[i]), ids[i] - 1);
    world_->AddVehicle(persons[i].GetRef());
  }
  group->SelectLeader(units[1]);
  ASSERT_EQ(group->GetMainSubgroup()->GetLeader(), units[1]);
  persons[1]->GetInfo().name = RStringCT("Miller");
  units[2]->SetLifeState(AIBrain::kLifeUnconscious);
  units[2]->SetFormationCoordinate(Vector3(-5.0f, 0.0f, -10.0f));
  units[2]->SetExpensiveThinkFrac(321);
  // What the group keeps of its units: their last reports and when the next one is due.
  group->ReceiveUnitAnswer(units[0], AIFuelLow);
  group->ReceiveUnitAnswer(units[0], AIHealthCritical);
  group->SetReportTime(units[0], now + 12.0f);
  group->SetDown(units[2], true);
  world_->SetRealPlayerPerson(persons[1].GetRef());
  world_->SetPlayerPerson(persons[1].GetRef());
  const std::string path = dir_.Str() + "/units.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  const std::string text = dir_.ReadFile("units.fps");
  EXPECT_NE(text.find("class Brain"), std::string::npos) << text;
  world_->SetRealPlayerPerson(nullptr);
  world_->SetPlayerPerson(nullptr);

  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  AICenter* loaded = world_->GetCenter(World::kSideWest);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded, west.GetRef());
  ASSERT_EQ(loaded->GroupCount(), 1);
  AIGroup* back = loaded->GetGroup(0);
  ASSERT_EQ(back->UnitSlotCount(), 4);
  EXPECT_EQ(back->UnitsCount(), 3);
  EXPECT_EQ(back->GetUnit(2), nullptr);
  AISubgroup* main = back->GetMainSubgroup();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->UnitSlotCount(), 3);
  AIUnit* loadedUnits[3] = {};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    AIBrain* brain = back->GetUnit(ids[i] - 1);
    ASSERT_NE(brain, nullptr);
    loadedUnits[i] = brain->AsUnit();
    ASSERT_NE(loadedUnits[i], nullptr);
    EXPECT_NE(loadedUnits[i], units[i]);
    EXPECT_EQ(brain->GetId(), ids[i]);
    EXPECT_EQ(brain->GetGroup(), back);
    EXPECT_EQ(loadedUnits[i]->GetSubgroup(), main);
    const auto* person = dynamic_cast<const Person*>(brain->GetPerson());
    ASSERT_NE(person, nullptr);
    EXPECT_NE(person, persons[i].GetRef());
    EXPECT_EQ(person->GetBrain(), brain);
    EXPECT_EQ(person->Position(), Vector3(10.0f * (i + 1), 0.0f, 5.0f));
  }
  EXPECT_EQ(back->GetLeader(), loadedUnits[1]);
  EXPECT_EQ(main->GetLeader(), loadedUnits[1]);
  EXPECT_EQ(loadedUnits[2]->GetLifeState(), AIBrain::kLifeUnconscious);
  EXPECT_EQ(loadedUnits[2]->GetFormationCoordinate(), Vector3(-5.0f, 0.0f, -10.0f));
  EXPECT_EQ(loadedUnits[2]->GetExpensiveThinkFrac(), 321);
  EXPECT_NE(text.find("down3=1;"), std::string::npos) << "keyed by the slot of id 4";
  EXPECT_EQ(back->GetFuelState(loadedUnits[0]), AIGroup::kReportLow);
  EXPECT_EQ(back->GetHealthState(loadedUnits[0]), AIGroup::kReportCritical);
  EXPECT_EQ(back->GetDammageState(loadedUnits[0]), AIGroup::kReportNormal);
  EXPECT_EQ(back->GetReportTime(loadedUnits[0]), now + 12.0f);
  EXPECT_FALSE(back->IsDown(loadedUnits[0]));
  EXPECT_TRUE(back->IsDown(loadedUnits[2]));
  EXPECT_EQ(back->GetReportTime(loadedUnits[1]), Time(Time::kMax));
  const auto* player = dynamic_cast<const Person*>(world_->GetRealPlayerPerson());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetBrain(), loadedUnits[1]);
  EXPECT_STREQ(player->GetInfo().name.CStr(), "Miller");
  EXPECT_TRUE(loadedUnits[1]->IsAnyPlayer());
  EXPECT_FALSE(loadedUnits[0]->IsAnyPlayer());
  EXPECT_EQ(world_->GetPlayerPerson(), player);
  world_->RemoveCenter(loaded);
}

// What a group knows of an enemy and whom it sent against him come back together: the loaded
// slot's assigned target is the loaded group's own record of the loaded enemy, with its state
// and validity, and the record keeps who destroyed what it names. The group's vehicles come
// back with it.
TEST_F(SaveTest, AGroupsAssignedTargetsComeBackAsItsOwnRecordsOfTheLoadedEnemies) {
  struct ForgetTypes {
    World& world;
    ~ForgetTypes() {
      world.Clear();
      VehicleTypes().Clear();
    }
  } forgetTypes{*world_};
  Ref<SavedPersonType> type(new SavedPersonType("SavePerson"));
  VehicleTypes().Add(type);
  Ref<AICenter> west(new AICenter(World::kSideWest, AICMArcade));
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef());
  world_->SetCenter(west.GetRef());
  Ref<Person> persons[2];
  AIUnit* units[2] = {};
  const int ids[2] = {1, 5};
  for (int i = 0; i < 2; i++) {
    persons[i] = new Person(type.GetRef());
    persons[i]->SetEntityIds(70 + i);
    persons[i]->SetPosition(Vector3(10.0f * (i + 1), 0.0f, 5.0f));
    units[i] = new AIUnit(persons[i].GetRef());
    persons[i]->SetBrain(units[i]);
    ASSERT_EQ(group->AddUnit(units[i], ids[i]), ids[i] - 1);
    world_->AddVehicle(persons[i].GetRef());
  }
  group->SelectLeader(units[0]);
  Ref<Person> enemy(new Person(type.GetRef()));
  enemy->SetEntityIds(80);
  enemy->SetPosition(Vector3(200.0f, 0.0f, 5.0f));
  world_->AddVehicle(enemy.GetRef());
  TargetNormal* record = group->GetTargets().Add(0, new TargetNormal(enemy.GetRef()));
  record->isKnown = true;
  record->side = TEast;
  record->position = enemy->Position();
  record->idKiller = persons[1].GetRef();
  group->SetAssignedTarget(units[1], record, 2, now + 30.0f);
  // A vehicle the group owns.
  Ref<Person> owned(new Person(type.GetRef()));
  owned->SetEntityIds(90);
  owned->SetPosition(Vector3(30.0f, 0.0f, 40.0f));
  world_->AddVehicle(owned.GetRef());
  group->AddVehicle(owned.GetRef());
  const std::string path = dir_.Str() + "/targets.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  const std::string text = dir_.ReadFile("targets.fps");
  EXPECT_NE(text.find("class AssignTarget4"), std::string::npos) << "keyed by the slot of id 5";

  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  AICenter* loaded = world_->GetCenter(World::kSideWest);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GroupCount(), 1);
  AIGroup* back = loaded->GetGroup(0);
  AIBrain* rifleman = back->GetUnit(4);
  ASSERT_NE(rifleman, nullptr);
  EXPECT_EQ(rifleman->GetId(), 5);
  const Entity* loadedEnemy = nullptr;
  for (int i = 0; i < back->GetTargets().Count(0); i++) {
    if (const TargetNormal* t = back->GetTargets().Get(0, i)) loadedEnemy = t->GetObject();
  }
  ASSERT_NE(loadedEnemy, nullptr);
  EXPECT_NE(loadedEnemy, enemy.GetRef());
  EXPECT_EQ(loadedEnemy->Position(), Vector3(200.0f, 0.0f, 5.0f));
  TargetNormal* backRecord = back->GetTargets().Find(loadedEnemy);
  ASSERT_NE(backRecord, nullptr);
  EXPECT_EQ(backRecord->side, TEast);
  EXPECT_EQ(back->GetAssignedTarget(rifleman), backRecord);
  EXPECT_EQ(back->GetAssignedTargetState(rifleman), 2);
  EXPECT_EQ(back->GetAssignValidUntil(rifleman), now + 30.0f);
  EXPECT_EQ(back->GetAssignedTarget(back->GetUnit(0)), nullptr);
  EXPECT_EQ(backRecord->idKiller.GetLink(), rifleman->GetPerson());
  // The group owns the loaded vehicle again.
  ASSERT_EQ(back->VehicleCount(), 1);
  ASSERT_NE(back->GetVehicle(0), nullptr);
  EXPECT_NE(back->GetVehicle(0), owned.GetRef());
  EXPECT_EQ(back->GetVehicle(0)->Position(), Vector3(30.0f, 0.0f, 40.0f));
  world_->RemoveCenter(loaded);
}

// A laid mine is saved under its ammunition's name and comes back as a mine of that ammunition,
// made by the shot factory, where it lay.
TEST_F(SaveTest, ALaidMineComesBackAsAMineOfItsAmmunition) {
  struct ForgetTypes {
    World& world;
    ~ForgetTypes() {
      world.Clear();
      VehicleTypes().Clear();
      MainConfig().Clear();
    }
  } forgetTypes{*world_};
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgAmmo { class Default { simulation = \"\"; };"
                                                 " class SaveMine : Default { simulation = \"shotMine\"; hit = 400; }; };"),
            0);
  const Ref<EntityType> ammo = VehicleTypes().New("SaveMine");
  ASSERT_NE(DynCast<AmmoType>(ammo.GetRef()), nullptr);
  Ref<Object> made(CreateObjectOfType(ammo.GetRef(), 0));
  auto* mine = DynCast<Mine>(made.GetRef());
  ASSERT_NE(mine, nullptr);
  mine->SetEntityIds(70);
  mine->SetPosition(Vector3(30.0f, 0.0f, 40.0f));
  mine->SetActive(false);
  GEntityServices().AddShot(mine);
  const std::string path = dir_.Str() + "/mine.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  ASSERT_NE(dir_.ReadFile("mine.fps").find("type=\"SaveMine\""), std::string::npos);

  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  for (const std::string& line : log_.Logs()) EXPECT_EQ(line.find("abstract type"), std::string::npos) << line;
  const Mine* back = nullptr;
  for (int i = 0; i < world_->GetFastVehicles().Size(); i++) {
    if (const auto* candidate = DynCast<Mine>(world_->GetFastVehicles()[i])) back = candidate;
  }
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, mine);
  EXPECT_STREQ(back->GetAmmoType()->GetName().CStr(), "SaveMine");
  EXPECT_EQ(back->Position(), Vector3(30.0f, 0.0f, 40.0f));
  EXPECT_FALSE(back->IsActive());
}

}  // namespace
}  // namespace world_test

namespace world_test {
namespace {

// Script names are looked up in the test's folder.
class FolderScripts : public ScriptFileFunctions {
public:
  explicit FolderScripts(std::string folder) : folder_(std::move(folder)) { previous_ = SetScriptFileFunctions(this); }
  ~FolderScripts() override { SetScriptFileFunctions(previous_); }
  RStringCT FindScript(const RStringCT& name) override { return RStringCT((folder_ + "/" + name.CStr()).c_str()); }

private:
  std::string folder_;
  ScriptFileFunctions* previous_ = nullptr;
};

// A group at a SCRIPTED waypoint whose script still runs waits for that script after a load, and
// goes on once the loaded script ends; a save whose group has no "Script" loads none.
TEST_F(SaveTest, AGroupAtAScriptedWaypointStillWaitsForItsScriptAfterALoad) {
  Write("waits.sqs", "@false\n");
  const std::string file = "waits.sqs";
  FolderScripts scripts(dir_.Str());
  Ref<AICenter> west(new AICenter(World::kSideWest, AICMArcade));
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef());
  world_->SetCenter(west.GetRef());
  ArcadeGroupInfo info;
  ArcadeWaypointInfo scripted;
  scripted.type = ACSCRIPTED;
  scripted.position = Vector3(10, 0, 10);
  scripted.script = RStringCT(file.c_str());
  info.waypoints.Add(scripted);
  // Another script before it in the list: the group's link is its own entry, not the first.
  world_->AddScript(new Script(file.c_str(), GameValue(), world_->GetMissionNamespace()), false);
  group->CreateWaypointsFromTemplate(info, false, false);
  for (int i = 0; i < 8 && group->GetMissionFSM()->GetState() != GMSScripted; i++) group->UpdateMission();
  ASSERT_EQ(group->GetMissionFSM()->GetState(), GMSScripted);
  world_->SimulateScripts(0.1f, 1.0f);
  ASSERT_TRUE(group->IsWaypointScriptRunning());
  const std::string path = dir_.Str() + "/scripted.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  const std::string text = dir_.ReadFile("scripted.fps");
  ASSERT_NE(text.find("Script=1;"), std::string::npos) << text;
  group = nullptr;
  west = nullptr;
  ASSERT_EQ(world_->Load(path.c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  AICenter* loaded = world_->GetCenter(World::kSideWest);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GroupCount(), 1);
  AIGroup* back = loaded->GetGroup(0);
  ASSERT_EQ(back->GetMissionFSM()->GetState(), GMSScripted);
  EXPECT_TRUE(back->IsWaypointScriptRunning());
  back->UpdateMission();
  EXPECT_EQ(back->GetMissionFSM()->GetState(), GMSScripted) << "the group waits for the loaded script";
  world_->SimulateScripts(0.1f, 1.0f);
  EXPECT_TRUE(back->IsWaypointScriptRunning()) << "the loaded script is still waiting";
  Script* script = world_->GetScriptAtIndex(1);
  ASSERT_NE(script, nullptr);
  script->Exit();
  EXPECT_TRUE(world_->GetScriptAtIndex(0) && !world_->GetScriptAtIndex(0)->IsFinished()) << "the other one runs on";
  EXPECT_FALSE(back->IsWaypointScriptRunning());
  back->UpdateMission();
  EXPECT_NE(back->GetMissionFSM()->GetState(), GMSScripted);
  // Without the key the group links no script and goes on at its next check.
  std::string keyless = text;
  keyless.erase(keyless.find("Script=1;"), std::strlen("Script=1;"));
  ASSERT_EQ(world_->Load(Write("keyless.fps", keyless).c_str(), false), 0) << ::testing::PrintToString(log_.Logs());
  loaded = world_->GetCenter(World::kSideWest);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GroupCount(), 1);
  EXPECT_EQ(loaded->GetGroup(0)->GetMissionFSM()->GetState(), GMSScripted);
  EXPECT_FALSE(loaded->GetGroup(0)->IsWaypointScriptRunning());
  world_->RemoveCenter(loaded);
  ClearMissionTables();
}

}  // namespace
}  // namespace world_test
