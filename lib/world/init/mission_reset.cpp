// Emptying the world between missions, its default state, the network game's preparation, the
// start of a mission from its template and the type tables read once at start-up. Main thread
// only.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/diagnostics/progress.hpp"
#include "app/report_file.hpp"
#include "app/startup_options.hpp"
#include "audio/sound_scene.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/math/time_values.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "net/network_manager.hpp"
#include "render/textures/video_buffers.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/fsm/fsm.hpp"
#include "script/sequential/script.hpp"
#include "script/values/game_value.hpp"
#include "script/vm/script_vm.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/group_names.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/ai/turret_functors.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/messages/gear_transfer_messages.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "world/frame/frame_draw_lists.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/init/world_init_config.hpp"
#include "world/init/world_mission_start.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/time/clock.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

// The side's name as the mission file writes it.
const char* CenterSideName(int side) {
  switch (side) {
    case World::kSideEast: return "EAST";
    case World::kSideWest: return "WEST";
    case World::kSideGuerrila: return "GUER";
    case World::kSideCivilian: return "CIV";
    case World::kSideLogic: return "LOGIC";
    default: return "?";
  }
}

constexpr int kCenterSides[] = {World::kSideEast, World::kSideWest, World::kSideGuerrila, World::kSideCivilian,
                                World::kSideLogic};
// The last-save time after a reset: the earliest time the saturating clock can hold, so any
// time of the new mission counts as later.
constexpr int32_t kNoSaveTime = -2147483647;  // 0x80000001
// The camera-distance smoothing after a reset: farther than anything, so the first frame takes
// its distance as it is.
constexpr float kNoCameraDistance = 1e10f;

}  // namespace

void World::Clear() {
  // Step 1.
  ApplyPendingRemovals(fastVehicles_);
  ApplyPendingRemovalsAll(vehicles_);
  ApplyPendingRemovalsAll(animals_);
  ApplyPendingRemovalsAll(slowVehicles_);
  ApplyPendingRemovals(verySlowVehicles_, &verySlowCursor_);
  // Step 2: the playing videos end with the mission; their decoder threads stop here.
  TheVideoBuffers().StopVideoBuffers();
  // Step 3.
  cameraEffect_ = nullptr;
  titleEffect_ = nullptr;
  ClearCutEffects();
  GetSoundScene().StopAll();
  // Step 4. A script or state machine that switches the island clears the world from inside
  // the script step.
  ClearScriptLists();
  nextFSMId_ = 1;
  playerSuspended_ = 0;
  // Step 5.
  sensorList_ = std::make_unique<SensorList>();
  // Step 6: the cells the old region kept are the old island's; the new region starts empty.
  Frame().landscapePreload =
      PreloadRegion(WorldFrameState::kPreloadCellBudget, WorldFrameState::kPreloadLoadBudget);
  // Step 7.
  missionNamespace_->_variables.Clear();
  airports_.clear();
  // The mission's objects by template id, its triggers, its synchronisations and its markers go
  // with it (their links would hold the objects' ids in the landscape past the mission).
  ClearMissionTables();
  // Step 8.
  scene_.ReleaseCameraLists();
  {
    FrameDrawLists lists;
    scene_.FinishPending(lists);
  }
  // Steps 9 and 10: the clean-up call of every entity, the lists and the centres.
  ClearEntityLists();
  // The gear this machine handed over from its containers went with them: no return answers
  // a hand-over of the ended mission.
  ClearPendingGearHandOvers();
  miniMap_.reset();
  miniMapSmall_.reset();
  // Step 11.
  agents_.Clear();
  switchableUnits_.clear();
  teamSwitchEnabled_ = 1;
  artilleryEnabled_ = 1;
  locations_.Clear();
  // Step 12.
  ClearAmbientLife();
  Frame().postEffects.DestroyAll(engine_);
  camShake_.Reset();
  // The model viewer's previewed unit went with the lists: its type and the bank that made it go
  // now too, while the configuration they were read from is still there (a type kept past a
  // reload of the configuration would free its classes after them).
  viewerVehicleType_ = nullptr;
  viewerTypeBank_.reset();
}

void World::ResetState() {
  // Step 1.
  nextMagazineID_ = 0;
  mode_ = kModeSingle;
  // Step 2.
  if (scene_.GetLandscape() != nullptr) {
    for (const int side : kCenterSides) CreateCenter(side);
  }
  // Step 3.
  ResetWarningSeverity();
  mapShown_ = 0;
  ShowMap(false);
  forceMap_ = 0;
  mapForced_ = 0;
  // Step 4.
  GClock.SetTime(8.0f * Clock::kOneHour, 130.0f / 365.0f, 1985);
  lightingDirty_ = 1;
  RecalculateSunMoon();
  scene_.RefreshLights();
  // Step 5.
  Frame().externalCameraDistance = kNoCameraDistance;
  cameraExternal_ = 0;
  cameraEffect_ = nullptr;
  playerManual_ = 0;
  playerSuspended_ = 0;
  cameraFollowsPlayer_ = 0;
  // Step 6.
  if (!savingInProgress_) GWorldTimes.gameTime = 0;
  now = Time(GWorldTimes.gameTime);
  lastSaveTime_ = kNoSaveTime;
  // Step 7.
  for (int i = 0; i < 10; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "cheat%d", i);
    missionNamespace_->VarSet(name, GameValue(false), false);
  }
}

void World::ClearAndReset() {
  Clear();
  ResetState();
}

void World::ResetWithTerrainSounds() {
  ClearAndReset();
  Landscape* landscape = scene_.GetLandscape();
  const ParamEntryPtr island = world_init::FindIslandClass(GStartupOptions.WorldName.c_str());
  if (landscape != nullptr) {
    landscape->Reset(island);
    if (island.NotNull()) landscape->SetSoundsClass(world_init::FindMember(island, "Sounds"));
  }
  GetSoundScene().ResetEnvironment();
  ClearAmbientLife();
}

bool World::PrepareNetworkGame() {
  if (ui_) ui_->Reset();
  mode_ = kModeMultiplayer;
  endMission_ = 0;
  endMissionCheated_ = 0;
  missionFailed_ = 0;
  enableRadio_ = 1;
  enableSentences_ = 1;
  eastCenter_.Free();
  westCenter_.Free();
  guerrilaCenter_.Free();
  civilianCenter_.Free();
  logicCenter_.Free();
  ResetEnvironmentState();
  Landscape* landscape = scene_.GetLandscape();
  return landscape != nullptr && landscape->RefreshObjectState();
}

bool World::InitMission(int mode, const ArcadeTemplate& mission) {
  // Step 1.
  mode_ = mode;
  // A multiplayer game moves on from its setup into the mission: its start date is now.
  if (mode == kModeMultiplayer) GStats().SetStartDate();
  // An intro (or the viewer) is no playable mission: the crews keep their seats.
  Transport::noMissionFlag = viewerMode_ != 0 || mode == kModeIntro;
  endMission_ = 0;
  endMissionCheated_ = 0;
  missionFailed_ = 0;
  cheatEndRequested_ = false;
  saveRequested_ = 0;
  loadRequested_ = 0;
  disableSavingAfterSave_ = 0;
  savingEnabled_ = 1;
  artilleryEnabled_ = 1;
  Frame().postEffects.DestroyAll(engine_);
  if (engine_ != nullptr) engine_->ResetPostEffects();
  enableRadio_ = 1;
  enableSentences_ = 1;
  // The started mission's add-ons are the ones its saves record. Other activations (the check
  // of any mission file that is read, in the editor too) leave the record alone.
  saveIdentity_.addons = mission.addOns;
  // The move graphs no soldier type holds any more go before the new mission's types load.
  Man::CompactSharedCaches();
  VehicleTypes().Compact();
  // Step 2.
  viewDistHard_ = 0.0f;
  terrainGridHard_ = 0.0f;
  // The mission's intel gives the least view distance it asks for (0: none).
  viewDistMin_ = mission.intel.viewDistance;
  UpdateViewDistance();
  // Step 3.
  if (ui_) ui_->Reset();
  mainDisplay_.reset();
  // Step 4.
  const int centerKind = mode == kModeMultiplayer ? 3 : mode == kModeIntro ? 2 : 1;
  // Step 5.
  eastCenter_.Free();
  westCenter_.Free();
  guerrilaCenter_.Free();
  civilianCenter_.Free();
  logicCenter_.Free();
  agents_.Clear();
  switchableUnits_.clear();
  teamSwitchEnabled_ = mode == kModeMultiplayer ? (GetNetworkManager()->IsTeamSwitchEnabled() ? 1 : 0) : 1;
  // Step 6: a centre for each side the mission has (each builds its side in step 7, its skill
  // from how it stands to the players).
  for (const int side : kCenterSides) {
    Ref<AICenter> center = CreateAICenterForMission(mission, side, centerKind);
    if (center) SetCenter(center.GetRef());
  }
  // Step 7: the fighting sides' units, then the logic side's (the order of kCenterSides), then
  // the template's empty objects; every entity made joins `created` in creation order.
  centerCursor_ = -1;
  AIModuleTables& tables = GAIModuleTables();
  tables.vehiclesMap.Clear();
  tables.markers.Clear();
  LoadGlobalGroupNameFormat();
  MissionInitList created;
  created.reserve(128);
  {
    WorldMissionStart services(*this);
    for (const int side : kCenterSides) {
      if (AICenter* center = GetCenter(side)) center->InitMission(mission, created);
    }
    CreateEmptyObjects(mission, created, centerKind);
  }
  AddTemplateTriggers(mission);
  LogMessage("Mission created %d entities", static_cast<int>(created.size()));
  // Which class each is: a unit whose type could not make its entity shows as a plain person.
  for (const MissionInitItem& c : created) {
    const EntityType* type = c.entity->GetEntityType();
    const LODShape* model = type ? type->GetShape() : nullptr;
    const Vector3& at = c.entity->Position();
    // An armed entity adds its selected weapon and the rounds in that weapon's magazine.
    char weapon[160] = "";
    if (const auto* armed = dynamic_cast<const EntityAIFull*>(c.entity.GetRef())) {
      if (const MagazineSlot* slot = armed->GetWeapons().CurrentSlot(); slot && slot->weapon) {
        std::snprintf(weapon, sizeof(weapon), ", weapon %s, %d rounds", slot->weapon->GetName().CStr(),
                      slot->magazine ? slot->magazine->GetAmmo() : 0);
      }
    }
    // A crew member adds his seat and vehicle.
    if (const auto* ride = dynamic_cast<const Transport*>(c.entity->GetInVehicleLink())) {
      if (const char* seat = ride->PositionName(c.entity.GetRef())) {
        const size_t used = std::strlen(weapon);
        const EntityType* rideType = ride->GetEntityType();
        std::snprintf(weapon + used, sizeof(weapon) - used, ", %s of %s", seat,
                      rideType ? rideType->GetName().CStr() : "");
      }
    }
    // A crewed vehicle adds its number plate.
    if (const auto* vehicle = dynamic_cast<const Transport*>(c.entity.GetRef()); vehicle && !vehicle->plateNumber.empty()) {
      const size_t used = std::strlen(weapon);
      std::snprintf(weapon + used, sizeof(weapon) - used, ", plate %s", vehicle->plateNumber.c_str());
    }
    LogMessage("Mission entity %s: %s, model %s (%d levels) at %.2f, %.2f, %.2f%s", type ? type->GetName().CStr() : "",
               c.entity->GetClassToken().name, model ? model->GetName().CStr() : "none", model ? model->NLevels() : 0,
               at.x, at.y, at.z, weapon);
  }
  // Each side's groups with the names the island's name format gave them.
  for (const int side : kCenterSides) {
    const AICenter* center = GetCenter(side);
    for (int g = 0; center && g < center->GroupCount(); g++) {
      const AIGroup* group = center->GetGroup(g);
      if (!group) continue;
      int units = 0;
      for (int i = 0; i < group->UnitSlotCount(); i++) units += group->GetUnit(i) ? 1 : 0;
      LogMessage("Mission group %d of side %s: %s, %d units", group->GetId(), CenterSideName(side),
                 group->GetName().c_str(), units);
    }
  }
  // Step 8.
  for (const MissionInitItem& c : created) {
    const RStringCT& name = c.entity->GetVarName();
    if (!name.IsEmpty()) missionNamespace_->VarSet(name.CStr(), ObjectScriptValue(c.entity.GetRef()), false);
  }
  if (mode == kModeSingle) GetMissionFlowFunctions().RunMissionInitScripts();
  for (const MissionInitItem& c : created) {
    if (!c.init.IsEmpty()) AddObjectInitStatement(c.entity.GetRef(), c.init);
  }
  RunObjectInitStatements();
  for (const MissionInitItem& c : created) {
    if (c.init.IsEmpty()) c.entity->PostInit();
  }
  // Step 9.
  for (const int side : kCenterSides) PrepareCenterUnits(GetCenter(side), centerKind);
  if (centerKind == 3) SendAgentsCreate();
  if (mode == kModeMultiplayer) {
    INetworkManager* network = GetNetworkManager();
    for (const MissionInitItem& c : created) {
      if (!c.entity->GetVarName().IsEmpty()) network->RegisterNamedObject(c.entity->GetVarName(), c.entity.GetRef());
    }
  }
  // Step 10: planning without sensor data, then twice with it, the matrix brought up to date
  // before each pass that reads it.
  UpdateViewDistance();
  const auto plan = [this](bool withSensors) {
    for (const int side : kCenterSides) {
      if (AICenter* center = GetCenter(side)) center->InitialPlanning(withSensors);
    }
  };
  plan(false);
  for (int pass = 0; pass < 2; pass++) {
    if (sensorList_) sensorList_->Update();
    plan(true);
  }
  // The side centres learn what their groups know, and their maps take it in at once.
  for (const int side : kCenterSides) {
    if (AICenter* center = GetCenter(side)) center->UpdateTargetLists(true);
  }
  // What the start queued (the handlers its units' statements raised) runs before the first
  // step.
  ProcessPostponedEvents();
  // Step 11: the landscape's object state (the in-game interface selects the camera object's
  // unit once it exists).
  if (Landscape* landscape = scene_.GetLandscape()) landscape->RefreshObjectState();
  // Step 12.
  ResetEnvironmentState();
  if (engine_ != nullptr) engine_->ResetFrameStatistics();
  return GetMaxWarningSeverity() < 3;
}

void World::AddTemplateTriggers(const ArcadeTemplate& mission) {
  // The previous mission's triggers leave the tables.
  AIModuleTables& tables = GAIModuleTables();
  tables.sensorsMap.Clear();
  for (int i = 0; i < tables.synchronized.Size(); i++) tables.synchronized[i].sensors.Clear();
  const auto add = [this](const ArcadeSensorInfo& info, AIGroup* group) {
    // Guarded points are the side centres' business, not triggers.
    if (info.type >= ASTEastGuarded && info.type <= ASTGuerrilaGuarded) return;
    Ref<Detector> detector(new Detector(VehicleTypes().New(info.object.CStr())));
    // On the ground under the template's point.
    Vector3 at = info.position;
    at.y = GLandscapeSurface().SurfaceY(at.x, at.z, nullptr, nullptr);
    detector->SetPosition(at);
    detector->InitFromTemplate(info);
    // A trigger of a template group watches the group its units were made into.
    if (group) detector->AssignGroup(group);
    if (!info.name.IsEmpty()) {
      detector->SetVarName(info.name);
      missionNamespace_->VarSet(info.name.CStr(), ObjectScriptValue(detector.GetRef()), false);
    }
    GiveNewId(detector.GetRef());
    AddVehicle(detector.GetRef());
    RegisterDetector(detector.GetRef());
    // The server announces its triggers: the clients make theirs from its creation messages.
    if (GetNetworkManager()->IsServer()) GetNetworkManager()->CreateVehicle(detector.GetRef(), 0, info.name, -1);
  };
  for (int i = 0; i < mission.triggers.Size(); i++) add(mission.triggers[i], nullptr);
  for (int g = 0; g < mission.groups.Size(); g++) {
    const ArcadeGroupInfo& info = mission.groups[g];
    // The group the template group became: the one of the first of its items that was made.
    AIGroup* group = nullptr;
    for (int u = 0; u < info.units.Size() && !group; u++) {
      const int id = info.units[u].id;
      const Object* made = id >= 0 && id < tables.vehiclesMap.Size() ? tables.vehiclesMap[id].GetLink() : nullptr;
      const auto* entity = dynamic_cast<const Entity*>(made);
      const AIBrain* unit = entity ? entity->CommanderUnit() : nullptr;
      group = unit ? unit->GetGroup() : nullptr;
    }
    for (int i = 0; i < info.triggers.Size(); i++) add(info.triggers[i], group);
  }
}

void World::LoadTypeTables(bool keepState) {
  InitBaseTypes(true);
  LoadMarkedTargets();
  LoadReportTargetsTuning();
  if (!keepState && mainDisplay_ == nullptr) CreateMainDisplay();
}

void World::LoadMarkedTargets() {
  markedTargets_.clear();
  const ParamEntryPtr table = MainConfig().FindEntry("CfgMarkedTargets");
  if (table.IsNull() || !table->IsClass()) return;
  for (int i = 0; i < table->GetEntryCount(); i++) {
    const ParamEntryPtr entry = table->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    MarkedTarget target;
    target.className = entry->GetName().CStr();
    target.typeName = world_init::ReadText(entry, "type");
    target.type = VehicleTypes().New(target.typeName.CStr());
    target.importance = world_init::ReadFloat(entry, "importance", target.importance);
    target.battleRadius = world_init::ReadFloat(entry, "battleRadius", target.battleRadius);
    target.farRadius = world_init::ReadFloat(entry, "farRadius", target.farRadius);
    const ParamEntryPtr transport = world_init::FindMember(entry, "transportSoldiers");
    target.transportSoldiers = transport.NotNull() && !transport->IsClass() && transport->GetBool();
    markedTargets_.push_back(target);
  }
  // Ascending importance; entries of equal importance keep their configuration order.
  std::stable_sort(markedTargets_.begin(), markedTargets_.end(),
                   [](const MarkedTarget& a, const MarkedTarget& b) { return a.importance < b.importance; });
}

void World::RemoveMissionFsm(FSM* fsm) {
  if (fsm == nullptr) return;
  for (auto it = fsms_.begin(); it != fsms_.end(); ++it) {
    if (it->item.get() != fsm) continue;
    // During the script step the machine may be the one running: it is deleted after the step.
    if (scriptsRunning_) {
      retiredFsms_.push_back(std::move(it->item));
    } else {
      fsms_.erase(it);
    }
    return;
  }
}
