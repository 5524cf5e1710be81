#include "world/world.hpp"

#include "app/diagnostics/app_state.hpp"
#include "audio/sound_scene.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/network/replication_services.hpp"
#include "mission/mission_world_functions.hpp"
#include "platform/os/time.hpp"
#include "render/engine_properties.hpp"
#include "render/textures/ogg_decoder.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/fsm/fsm.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/script_vm.hpp"
#include "script_commands/tables/command_tables.hpp"
#include "script_commands/ai_knowledge_commands.hpp"
#include "script_commands/cargo_light_commands.hpp"
#include "script_commands/entity_framework_commands.hpp"
#include "script_commands/event_handler_commands.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/group_icon_commands.hpp"
#include "script_commands/move_commands.hpp"
#include "script_commands/particle_commands.hpp"
#include "script_commands/post_effect_commands.hpp"
#include "script_commands/vehicle_crew_commands.hpp"
#include "script_commands/weapon_fire_commands.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/targets/line_of_sight.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/ai/units/ai_soldier_services.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/effects/triggers/waypoint_effects.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/vehicles/car/car_pilots.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "ui/cinema_border_display.hpp"
#include "ui/framework/display.hpp"
#include "world/displays/world_radio_services.hpp"
#include "world/effects/world_hit_link.hpp"
#include "world/environment/video_sound.hpp"
#include "world/environment/world_environment_script.hpp"
#include "world/init/world_mission_functions.hpp"
#include "world/init/world_stats_answers.hpp"
#include "world/locations/location_script.hpp"
#include "world/scripts/camera_commands.hpp"
#include "world/scripts/save_commands.hpp"
#include "world/scripts/stats_commands.hpp"
#include "world/scripts/team_commands.hpp"
#include "world/scripts/player_world_services.hpp"
#include "world/scripts/environment_services.hpp"
#include "world/scripts/script_world_services.hpp"
#include "world/time/clock.hpp"

World* TheWorld = nullptr;

namespace {

// The world whose mission runs the groups' waypoint scripts (the latest one made).
World* gWaypointScriptWorld = nullptr;

// A SCRIPTED waypoint's script: the group first, then the waypoint's arguments, in the mission's
// namespace, run by the world's script list.
Script* StartWaypointScript(AIGroup& group, const char* file, const GameValue& arguments) {
  World* world = gWaypointScriptWorld;
  if (!world || !file || !*file) return nullptr;
  GameArrayType all;
  all.Add(CreateGameGroup(&group));
  const GameArrayType& rest = arguments.GetArrayConst();
  for (int i = 0; i < rest.Size(); i++) all.Add(rest[i]);
  auto* script = new Script(file, GameValue(all), world->GetMissionNamespace());
  world->AddScript(script, false);
  return script;
}

// A saved group names its waypoint's script by its index in this world's script list.
int WaypointScriptIndexOf(const Script* script) {
  return gWaypointScriptWorld ? gWaypointScriptWorld->GetScriptIndex(script) : -1;
}

Script* WaypointScriptAt(int index) {
  return gWaypointScriptWorld ? gWaypointScriptWorld->GetScriptAtIndex(index) : nullptr;
}

bool TriggerContainsPoint(const Object& trigger, const Vector3& point) {
  const auto* detector = dynamic_cast<const Detector*>(&trigger);
  return detector && detector->IsInside(point);
}

// The shell asks the world through this adapter; the world itself has no base class.
class WorldAppState : public AppWorldState {
public:
  explicit WorldAppState(const World& world) : world_(world) {}
  bool SimulationEnabled() const override { return world_.SimulationEnabled(); }
  bool SceneVisible() const override { return world_.SceneVisible(); }

private:
  const World& world_;
};

// A configuration entry found without a report when it is missing (a world must be buildable
// before any content is loaded); the null handle when any step is absent.
ParamEntryPtr FindConfigPath(const char* a, const char* b, const char* c = nullptr) {
  ParamEntryPtr e = MainConfig().FindEntry(a);
  if (e.IsNull() || !e->IsClass()) return ParamEntryPtr();
  e = e->FindEntry(b);
  if (c == nullptr || e.IsNull()) return e;
  if (!e->IsClass()) return ParamEntryPtr();
  return e->FindEntry(c);
}

// A texture name of the default world, lower-cased; empty when the entry is missing.
RStringCT DefaultWorldTexture(const char* key) {
  ParamEntryPtr e = FindConfigPath("CfgWorlds", "DefaultWorld", key);
  if (e.IsNull()) return RStringCT();
  RStringCT name = e->GetValue();
  name.Lower();
  return name;
}

// The scene's main light as the AI units' goggle test reads it.
class SceneUnitThinkFunctions final : public AIUnitThinkFunctions {
public:
  explicit SceneUnitThinkFunctions(const Scene& scene) : scene_(scene) {}
  void MainLight(float& night, float& diffuse, float& ambient) const override {
    const SunMoonLight* light = scene_.GetSunMoonLight();
    night = scene_.GetNightFactor();
    diffuse = light ? light->GetDiffuse().Brightness() : 1.0f;
    ambient = light ? light->GetAmbient().Brightness() : 1.0f;
  }

private:
  const Scene& scene_;
};

}  // namespace

// Sensing sees as far as the landscape lets it, from eye height above the sensing entity to the
// same height above the target: terrain (with the eye height as allowance), the objects of the
// cells between (but the two entities) and smoke. Hearing and light stay full.
LineOfSight LandscapeLineOfSight(const EntityAI& sensor, const EntityAI& target, float /*distance2*/) {
  constexpr float kEyeHeight = 1.5f;
  LineOfSight sight;
  if (TheLandscape != nullptr) {
    const Vector3 up(0.0f, kEyeHeight, 0.0f);
    sight.visibility =
        TheLandscape->Visibility(sensor.Position() + up, target.Position() + up, kEyeHeight, &sensor, &target, 1, true);
  }
  return sight;
}

World::World(Engine* engine, bool viewerMode) : engine_(engine), scene_(engine) {
  // The scene's sun and moon, deleted with the scene.
  scene_.SetSunMoonLight(new SunMoonLight());
  // Step 2: ambient life starts empty; the script-variable links, the id counter of state
  // machines and the lists exist by construction; the links to the camera and the players
  // start null.
  ambLife_ = std::make_unique<AmbLifeManager>();
  nextFSMId_ = 1;
  // The AI's formation features read the mission's mask, and its sensing sees through the
  // landscape.
  SetAIFeatureMaskSource(&aiFeatureMask_);
  // New magazines take their ids from this world's counter, the one its saves keep.
  SetMagazineCounterSource(&nextMagazineID_);
  previousLineOfSight_ = SetLineOfSightFunction(LandscapeLineOfSight);

  // Step 3.
  viewerMode_ = viewerMode ? 1 : 0;
  Transport::noMissionFlag = viewerMode;
  enableSentences_ = 1;
  enableEndDialog_ = 1;
  savingEnabled_ = 1;
  camType_ = camTypeCurrent_ = camTypePrevious_ = 0;
  camBlend_ = camBlendAlt_ = 1.0f;

  // The command tables (registered at start-up; a world built without the entry point's
  // initialisation, as in the tests, registers them here), then the location script types and
  // commands and the other modules' commands (once per game state).
  RegisterCommandTables(GGameState());
  RegisterLocationScripting(GGameState());
  RegisterEnvironmentScripting(GGameState());
  RegisterEntityFrameworkCommands(GGameState());
  RegisterVehicleCrewCommands(GGameState());
  RegisterMoveCommands(GGameState());
  RegisterEventHandlerCommands(GGameState());
  RegisterCargoLightCommands(GGameState());
  RegisterWeaponFireCommands(GGameState());
  RegisterAIKnowledgeCommands(GGameState());
  RegisterTeamCommands(GGameState());
  RegisterGroupIconCommands(GGameState());
  RegisterPostEffectCommands(GGameState());
  RegisterParticleCommands(GGameState());
  RegisterSaveCommands(GGameState());
  RegisterStatsCommands(GGameState());
  RegisterCameraCommands(GGameState());

  InstallScriptWorldServices(*this);
  InstallPlayerWorldServices(*this);
  InstallEnvironmentServices(*this);

  // Step 4: the mission's global script variables.
  missionNamespace_ = new GameDataNamespace(&GGameState(), "mission", true);

  // Step 5: the global radio channel.
  radio_ = std::make_unique<RadioChannel>(0, FindConfigPath("RadioChannels", "GlobalChannel"));
  InstallWorldRadioServices(*this);
  // The surfaces of the ground textures are the texture bank's, loaded with the engine.

  // Step 6.
  CreateDefaultSpeaker("", 1.0f);

  // Step 7: the scene with the default world's sky and no landscape.
  const RStringCT sky = DefaultWorldTexture("skyTexture");
  const RStringCT skyR = DefaultWorldTexture("skyTextureR");
  scene_.Init(engine_, nullptr, sky.CStr(), skyR.CStr());
  TheLandscape = scene_.GetLandscape();
  TheScene = &scene_;
  if (engine_) {
    engine_->SetSceneProperties(scene_.GetEngineProperties());
    engine_->SetSceneParams();
  }

  // Step 8: no view overrides; the default place at 40 degrees south, 15 degrees east.
  terrainGridHard_ = viewDistHard_ = viewDistMin_ = 0.0f;
  latitude_ = -0.6981317f;
  longitude_ = 0.2617994f;

  // Step 9: the random generator differs from run to run; the clock starts on day 130 of 1985
  // at 08:00.
  const platform::LocalTime now = platform::GetLocalTime();
  GRandGen.SetSeed(AppTickCount() + static_cast<uint32_t>(now.second));
  GClock.SetTime(130.0f / 365.0f, 8.0f * Clock::kOneHour, 1985);
  // The sun and the moon of that time, handed to the scene's lights.
  lightingDirty_ = 1;
  RecomputeLighting(false);

  // Step 10.
  sceneHidden_ = 0;
  simulationAllowed_ = 1;
  spareFlag_ = 0;
  frameDrawn_ = 1;
  // The cinematic borders ("RscCinemaBorder") are not shown in the viewer mode.
  if (!viewerMode_) cinemaBorder_ = std::make_unique<CinemaBorderDisplay>();

  // Step 11.
  waitUntil_ = 0;
  endMissionCheated_ = 0;
  missionFailed_ = 0;
  ClearAndReset();
  mode_ = kModeSingle;
  cameraExternal_ = 0;
  mapShown_ = 0;
  for (auto& flag : overlayFlags_) flag = 0;
  forceMap_ = 0;
  saveRequested_ = loadRequested_ = disableSavingAfterSave_ = 0;
  mapForced_ = 0;
  centerCursor_ = -1;
  GetSoundScene().ResetEnvironment();
  thermalTime_ = -1.0f;
  for (auto& a : thermalState_)
    for (auto& b : a)
      for (float& v : b) v = 0.0f;

  appState_ = std::make_unique<WorldAppState>(*this);
  SetAppWorldState(appState_.get());
  missionFunctions_ = MakeWorldMissionFunctions(*this);
  previousMissionFunctions_ = SetMissionWorldFunctions(missionFunctions_.get());

  InstallEntityKinds();
  entityServices_ = MakeWorldEntityServices(*this);
  previousEntityServices_ = SetEntityServices(entityServices_.get());
  deathServices_ = MakeWorldDeathServices(*this);
  previousDeathServices_ = SetSoldierDeathServices(deathServices_.get());
  playerInput_ = MakeWorldPlayerInput(*this);
  previousPlayerInput_ = SetPlayerControlInput(playerInput_.get());
  carInput_ = MakeWorldCarDriverInput(*this);
  previousCarInput_ = SetCarDriverInput(carInput_.get());
  heliInput_ = MakeWorldHeliPilotInput(*this);
  previousHeliInput_ = SetHeliPilotInput(heliInput_.get());
  gullInput_ = MakeWorldSeaGullPilotInput(*this);
  previousGullInput_ = SetSeaGullPilotInput(gullInput_.get());
  detectorWorld_ = MakeWorldDetectorWorld(*this);
  previousDetectorWorld_ = SetDetectorWorld(detectorWorld_.get());
  cutSceneTitles_ = MakeWorldCutSceneTitles(*this);
  previousCutSceneTitles_ = SetCutSceneTitlePlayer(cutSceneTitles_.get());
  // The groups' waypoint effects show through the triggers' view of the current world.
  SetWaypointEffectsPlayer(PlayWaypointEffects);
  // Their SCRIPTED waypoints run in this world, and GUARD waypoints look inside its triggers.
  gWaypointScriptWorld = this;
  SetWaypointScriptStarter(StartWaypointScript);
  SetWaypointScriptIndex(WaypointScriptIndex{WaypointScriptIndexOf, WaypointScriptAt});
  SetTriggerAreaTest(TriggerContainsPoint);
  damageServices_ = MakeWorldDamageServices(*this);
  previousDamageServices_ = SetDamageServices(damageServices_.get());
  soldierAI_ = MakeUnitSoldierServices();
  previousSoldierAI_ = SetSoldierAIServices(soldierAI_.get());
  unitThink_ = std::make_unique<SceneUnitThinkFunctions>(scene_);
  previousUnitThink_ = SetAIUnitThinkFunctions(unitThink_.get());
  replicationServices_ = MakeWorldReplicationServices(*this);
  previousReplicationServices_ = SetReplicationServices(replicationServices_.get());
  landscapeLink_ = MakeWorldLandscapeLink(*this);
  hitLink_ = MakeWorldHitLink(*this);
  SetLandscapeHitLink(hitLink_.get());
  // Video textures play their sound track through the sound system.
  previousVideoSound_ = InstalledVideoAudioOutputMaker();
  InstalledVideoAudioOutputMaker() = &MakeVideoSoundOutput;
  locationIndex_ = MakeIslandLocationIndex(staticLocations_);
  sceneLink_ = MakeWorldSceneLink(*this);
  scene_.SetWorldLink(sceneLink_.get());
  LinkLandscape(TheLandscape);
  SetDefaultCameraEngine(engine_);
  previousCenterLookup_ = SetSavedCenterLookup([this](int side) { return GetCenter(side); });
  previousAIMessageWorld_ = SetAIMessageWorld(
      AIMessageWorld{[this](int side) { return GetCenter(side); }, [this](AICenter& center) { SetCenter(&center); }});
  // The statistics learn the game's mode, host and mission settings from this world.
  previousStatsWorld_ = std::make_unique<AIStatsWorld>(SetAIStatsWorld(MakeWorldStatsAnswers(*this)));
}

World::~World() {
  RemoveScriptWorldServices(*this);
  RemovePlayerWorldServices(*this);
  RemoveEnvironmentServices(*this);
  RemoveWorldRadioServices(*this);
  if (gWaypointScriptWorld == this) gWaypointScriptWorld = nullptr;
  // Taken back only while still installed: a replacement installed later keeps its place.
  if (GetAIFeatureMaskSource() == &aiFeatureMask_) SetAIFeatureMaskSource(nullptr);
  if (GetMagazineCounterSource() == &nextMagazineID_) SetMagazineCounterSource(nullptr);
  SetLineOfSightFunction(std::move(previousLineOfSight_));
  SetSavedCenterLookup(std::move(previousCenterLookup_));
  SetAIMessageWorld(std::move(previousAIMessageWorld_));
  if (previousStatsWorld_) SetAIStatsWorld(std::move(*previousStatsWorld_));
  if (&GMissionWorldFunctions() == missionFunctions_.get()) SetMissionWorldFunctions(previousMissionFunctions_);
  if (&GEntityServices() == entityServices_.get()) SetEntityServices(previousEntityServices_);
  if (&GSoldierDeathServices() == deathServices_.get()) SetSoldierDeathServices(previousDeathServices_);
  if (&GPlayerControlInput() == playerInput_.get()) SetPlayerControlInput(previousPlayerInput_);
  if (&GCarDriverInput() == carInput_.get()) SetCarDriverInput(previousCarInput_);
  if (&GHeliPilotInput() == heliInput_.get()) SetHeliPilotInput(previousHeliInput_);
  if (&GSeaGullPilotInput() == gullInput_.get()) SetSeaGullPilotInput(previousGullInput_);
  if (&GDetectorWorld() == detectorWorld_.get()) SetDetectorWorld(previousDetectorWorld_);
  if (GetCutSceneTitlePlayer() == cutSceneTitles_.get()) SetCutSceneTitlePlayer(previousCutSceneTitles_);
  if (&GDamageServices() == damageServices_.get()) SetDamageServices(previousDamageServices_);
  if (&GSoldierAI() == soldierAI_.get()) SetSoldierAIServices(previousSoldierAI_);
  if (&GAIUnitThinkFunctions() == unitThink_.get()) SetAIUnitThinkFunctions(previousUnitThink_);
  if (&GReplicationServices() == replicationServices_.get()) SetReplicationServices(previousReplicationServices_);
  if (&GetLandscapeHitLink() == hitLink_.get()) SetLandscapeHitLink(nullptr);
  if (InstalledVideoAudioOutputMaker() == &MakeVideoSoundOutput) InstalledVideoAudioOutputMaker() = previousVideoSound_;
  // A landscape that outlives the world goes back to its own default link.
  if (TheLandscape && &TheLandscape->GetWorldLink() == landscapeLink_.get()) TheLandscape->SetWorldLink(nullptr);
  for (Landscape* l : {TheLandscape, scene_.GetLandscape()}) {
    if (l && &l->GetLocationIndex() == locationIndex_.get()) l->SetLocationIndex(nullptr);
    if (l && &l->GetWorldLink() == landscapeLink_.get()) l->SetWorldLink(nullptr);
  }
  SetDefaultCameraEngine(nullptr);
  if (scene_.GetWorldLink() == sceneLink_.get()) scene_.SetWorldLink(nullptr);
  if (engine_ && engine_->GetSceneProperties() == scene_.GetEngineProperties()) engine_->SetSceneProperties(nullptr);
  SetAppWorldState(nullptr);
  SetOverlayDisplay(nullptr);
  dialogs_.clear();
  interruptDisplay_.reset();
  mainDisplay_.reset();
  chatList_.reset();
  chatInput_.reset();
  channelDisplay_.reset();
  messageBox_.reset();
  ui_.reset();
  loadingScreen_.reset();
  map_.reset();
  miniMap_.reset();
  miniMapSmall_.reset();
  Clear();
  ReleasePreloadVehicles();
  scene_.ReleaseCameraLists();
  // A world that never received an island leaves the landscape as it is.
  if (Landscape* landscape = scene_.GetLandscape()) landscape->Reset(FindConfigPath("CfgWorlds", "DefaultWorld"));
  for (auto& listener : radioListeners_) {
    if (listener.channel) listener.channel->RemoveListener(listener);
  }
  if (sensorList_) sensorList_->Cleanup();
  // The globals must not outlive the objects they point at.
  if (TheScene == &scene_) {
    TheScene = nullptr;
    TheLandscape = nullptr;
  }
  if (TheWorld == this) TheWorld = nullptr;
}

void World::ClearEntityLists() {
  clearingEntityLists_ = true;
  // Entities of the lists get their clean-up call; the lists then drop them.
  vehicles_.ForEach([](Entity* e) { e->PrepareDelete(); });
  animals_.ForEach([](Entity* e) { e->PrepareDelete(); });
  vehicles_.Clear();
  animals_.Clear();
  slowVehicles_.Clear();
  fastVehicles_.Clear();
  recentCombatEvents_.clear();
  verySlowVehicles_.Clear();
  verySlowCursor_ = 0;
  verySlowOwed_ = 0.0;
  outVehicles_.Clear();
  missionVehicles_.Clear();
  effectEntities_.Clear();
  postponedEvents_.Clear();
  eastCenter_.Free();
  westCenter_.Free();
  guerrilaCenter_.Free();
  civilianCenter_.Free();
  logicCenter_.Free();
  clearingEntityLists_ = false;
}

void World::AddRecentCombatEvent(const CombatEvent& event) {
  if (static_cast<int>(recentCombatEvents_.size()) >= kRecentCombatEvents) {
    recentCombatEvents_.erase(recentCombatEvents_.begin());
  }
  recentCombatEvents_.push_back(event);
}

void World::AddMarkedTarget(const MarkedTarget& target) { markedTargets_.push_back(target); }

int World::FSMCount() const { return static_cast<int>(fsms_.size()); }

void World::AddStepCallback(std::function<void()> callback) { stepCallbacks_.push_back(std::move(callback)); }

void World::ClearStepCallbacks() { stepCallbacks_.clear(); }
