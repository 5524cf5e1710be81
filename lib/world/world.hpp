#pragma once

// World: the one object that holds a running game: the entity lists, the links to the camera and
// the player, the AI centres of the sides, the weather and view settings, the displays that sit
// over the game and the embedded scene that draws it.
//
// The entry point creates exactly one World after the engine exists and stores it in TheWorld;
// the constructor publishes TheScene (the embedded scene) and TheLandscape (the scene's
// landscape, null until an island is loaded). Between missions the world is reset, never
// recreated. The functions are grouped by topic over several source files:
//   world.cpp                  construction and destruction
//   world_entity_lists.cpp     adding to and leaving the lists, the list iteration functors
//   world_list_stepping.cpp    stepping the lists in a frame, removals and redistribution
//   world_object_lookup.cpp    object ids, lookup and creation, centres and sensor rows
//   world_camera_links.cpp     player and camera links, camera types, player radio
//   world_displays.cpp         display slots, simulation and scene gates, input routing
//   world_overlays.cpp         heads-up items, the overlay step, message box, map displays
//   world_frame_services.cpp   small per-frame services (saving switches, signature queue, ...)
//   time/                      weather, date, time acceleration, sun and moon, thermal model
//
// Main thread only. Worker jobs of the drawing step read the world while the main thread waits
// for them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/diagnostics/progress.hpp"
#include "audio/abstract_wave.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/object_id.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/io/lserror.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "net/messages/vehicle_init_message.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/targets/line_of_sight.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/radio/radio_channel.hpp"
#include "ui/framework/display.hpp"
#include "ui/loading_screen_display.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/camera/camera_shake.hpp"
#include "world/environment/airport.hpp"
#include "world/environment/amb_life.hpp"
#include "world/environment/env_sound_manager.hpp"
#include "world/environment/grid_level.hpp"
#include "world/lists/entity_list.hpp"
#include "world/locations/location.hpp"
#include "world/locations/location_tree.hpp"
#include "world/save/save_identity.hpp"
#include "world/titles/title_effect.hpp"

class AIBrain;
struct AIStatsWorld;
class AttachedOnVehicle;
class AICenter;
class AppWorldState;
class MissionWorldFunctions;
class ParamArchive;
class ParamFile;
class BankHashChecker;
struct ClockTransfer;
class FSM;
class Script;
class ScriptVM;
class Display;
class Engine;
class EntityType;
class GameDataNamespace;
class Landscape;
class ParamEntry;
class SensorList;
class Shot;
class Skeleton;
class LODShapeWithShadow;
class VehicleTypeBank;
class World;
class ProgressDisplay;
class QFBank;
class ArcadeTemplate;
struct MissionIntel;
class FrameLandscape;
class FrameDrawLists;
class PostEffectList;
struct PreloadWait;
struct WorldFrameState;
// Destroys the frame state (defined with it, so that this header needs only its name).
struct WorldFrameStateDeleter {
  void operator()(WorldFrameState* state) const;
};

// The globals set from the world's constructor and kept for the program's lifetime.
extern World* TheWorld;

class EntityServices;
class DamageServices;
class SoldierAIServices;
class AIUnitThinkFunctions;
// Installs the classes that the entity creation tables and the type bank name, from every
// library the world sits on (idempotent; the world does it when it is made).
void InstallEntityKinds();
// The entity services of a world.
std::unique_ptr<EntityServices> MakeWorldEntityServices(World& world);
class SoldierDeathServices;
// What a soldier's death asks of a world (world_death_services.cpp).
std::unique_ptr<SoldierDeathServices> MakeWorldDeathServices(World& world);
class DetectorWorld;
std::unique_ptr<DetectorWorld> MakeWorldDetectorWorld(World& world);
class CutSceneTitlePlayer;
// The suppliers' titles for the player (world_cut_scene_titles.cpp).
std::unique_ptr<CutSceneTitlePlayer> MakeWorldCutSceneTitles(World& world);
class PlayerControlInput;
// The user's input as the player's soldier reads it.
std::unique_ptr<PlayerControlInput> MakeWorldPlayerInput(World& world);
class CarDriverInput;
// The user's input as the keyboard pilot of a car the player drives reads it.
std::unique_ptr<CarDriverInput> MakeWorldCarDriverInput(World& world);
class HeliPilotInput;
// The user's input as the keyboard pilot of a helicopter the player flies reads it.
std::unique_ptr<HeliPilotInput> MakeWorldHeliPilotInput(World& world);
class SeaGullPilotInput;
// The user's input as the keyboard pilot of a hand-steered bird reads it.
std::unique_ptr<SeaGullPilotInput> MakeWorldSeaGullPilotInput(World& world);
std::unique_ptr<DamageServices> MakeWorldDamageServices(World& world);
class ReplicationServices;
// What the saving and the network replication of entities ask of a world.
std::unique_ptr<ReplicationServices> MakeWorldReplicationServices(World& world);
class LandscapeWorldLink;
class LandscapeHitLink;
class VideoAudioOutput;
class LandscapeLocationIndex;
// The world's side of the landscape's line-of-sight queries: its smoke list and cover switch.
std::unique_ptr<LandscapeWorldLink> MakeWorldLandscapeLink(World& world);
// The world's side of the scene's settings: its view distances and their recomputation.
std::unique_ptr<SceneWorldLink> MakeWorldSceneLink(World& world);
extern Scene* TheScene;
extern Landscape* TheLandscape;

// The AI type of a class of the type bank: null for a name the bank has no type of, and, with
// the report "Type %s is not EntityAIType", for a type that is no AI type.
Ref<EntityAIType> FindEntityAIType(const char* name);

class World {
public:
  // Sides with a centre: east 0, west 1, guerrilla 2, civilian 3, logic 7.
  static constexpr int kSideEast = 0;
  static constexpr int kSideWest = 1;
  static constexpr int kSideGuerrila = 2;
  static constexpr int kSideCivilian = 3;
  static constexpr int kSideLogic = 7;
  // Game modes.
  static constexpr int kModeMultiplayer = 0;
  static constexpr int kModeSingle = 1;
  static constexpr int kModeIntro = 2;
  // Entities whose simulation step is longer than this go to the very slow list.
  static constexpr float kVerySlowStep = 10.0f;
  // The fixed sub-step of the fast and main lists, in seconds.
  static constexpr float kSubStep = 0.025f;

  World(Engine* engine, bool viewerMode);
  virtual ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The callback object the simulation step hands to the drawing job; does nothing itself.
  class UseWaitingTime {
  public:
    virtual ~UseWaitingTime() = default;
    virtual void Run() {}
  };

  // ---- Engine, scene, place and mode
  Engine* GetEngine() const { return engine_; }
  Scene& GetScene() { return scene_; }
  bool IsViewerMode() const { return viewerMode_ != 0; }
  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  float GetLatitude() const { return latitude_; }
  float GetLongitude() const { return longitude_; }
  float GetAperture() const { return aperture_; }
  float GetAccTime() const { return accTime_; }
  int GetNextFSMId() const { return nextFSMId_; }
  GameDataNamespace* GetMissionNamespace() const { return missionNamespace_.GetRef(); }
  RadioChannel* GetRadio() const { return radio_.get(); }
  BasicSpeaker* GetDefaultSpeaker() const { return defaultSpeaker_.GetRef(); }
  float GetDefaultSpeakerPitch() const { return defaultSpeakerPitch_; }
  Display* GetCinemaBorder() const { return cinemaBorder_.get(); }
  float GetThermalTime() const { return thermalTime_; }
  bool IsSavingEnabled() const { return savingEnabled_ != 0; }
  bool IsSaveRequested() const { return saveRequested_ != 0; }
  bool DisableSavingAfterSave() const { return disableSavingAfterSave_ != 0; }
  bool SentencesEnabled() const { return enableSentences_ != 0; }
  bool EndDialogEnabled() const { return enableEndDialog_ != 0; }
  bool IsRadioEnabled() const { return enableRadio_ != 0; }
  void SetRadioEnabled(bool on) { enableRadio_ = on ? 1 : 0; }
  int GetCenterCursor() const { return centerCursor_; }
  void SetSceneHidden(bool hidden) { sceneHidden_ = hidden ? 1 : 0; }
  void SetSimulationAllowed(bool allowed) { simulationAllowed_ = allowed ? 1 : 0; }
  void SetMapShown(bool shown) { mapShown_ = shown ? 1 : 0; }
  bool IsMapShown() const { return mapShown_ != 0; }
  void SetWaitUntil(uint32_t tick) { waitUntil_ = tick; }
  uint32_t GetWaitUntil() const { return waitUntil_; }

  // ---- Entity lists (world_entity_lists.cpp)
  EntityList& GetFastVehicles() { return fastVehicles_; }
  // The recent combat events (shots, the player's shots, strong hits on the player), oldest
  // first; the list keeps the newest kRecentCombatEvents.
  static constexpr int kRecentCombatEvents = 64;
  void AddRecentCombatEvent(const CombatEvent& event);
  const std::vector<CombatEvent>& RecentCombatEvents() const { return recentCombatEvents_; }
  void ClearRecentCombatEvents() { recentCombatEvents_.clear(); }
  EntitiesDistributed& GetVehicles() { return vehicles_; }
  EntitiesDistributed& GetAnimals() { return animals_; }
  EntitiesDistributed& GetSlowVehicles() { return slowVehicles_; }
  EntityList& GetVerySlowVehicles() { return verySlowVehicles_; }
  int GetVerySlowCursor() const { return verySlowCursor_; }
  const RefArray<Entity>& GetOutVehicles() const { return outVehicles_; }
  const RefArray<Entity>& GetTransients() const { return effectEntities_; }

  // Vehicles, and a sensor row when the entity is a transport of a sensor type.
  void AddVehicle(Entity* entity);
  // VerySlowVehicles for a step above 10 s, else SlowVehicles.
  void AddSimulatedEntity(Entity* entity);
  // A new effect entity (destruction effects, smoke sources, craters, things) joins the
  // distributed entity list, Animals: stepped and drawn like Vehicles, without an AI pass.
  void AddDistributedEntity(Entity* entity);
  // OutVehicles; no grid registration, no owning list.
  void AddOutVehicle(Entity* entity);
  // The transient (effect) list, simulated once per step and dropped once deleted.
  void AddTransient(Entity* entity);
  // Adds an entity created on another machine to the list its list type names (0..6);
  // another type logs "Bad list type".
  void AddByListType(Entity* entity, int listType);
  // The mission's vehicle table: AI entities by the number the mission gave them, held by soft
  // link and grown on demand (an index at or above kMaxVehicleIndex is refused; a null entity
  // only grows the table); null for an index the table does not hold.
  void SetMissionVehicle(int index, Entity* entity);
  Entity* GetMissionVehicle(int index) const;
  int MissionVehicleCount() const { return missionVehicles_.Size(); }
  // Whether a load is checking its save on state it will put back (its progress counts once,
  // in the walk that applies it).
  bool IsCheckingSave() const { return loadCheck_ != 0; }
  // The objects riding on vehicles (lights, craters, smoke sources), not held: each registers
  // itself while it has a vehicle. Every step that simulates places them on their vehicles.
  void AddVehicleAttached(AttachedOnVehicle* object);
  void RemoveVehicleAttached(AttachedOnVehicle* object);
  void UpdateVehicleAttached();
  int VehicleAttachedCount() const { return static_cast<int>(vehicleAttached_.size()); }
  // The attached objects: entities with lights attached to them (each once; an armed entity
  // leaves the list as it is destroyed). Removal keeps the order of the rest.
  void AddAttachedObject(Entity* entity);
  void RemoveAttachedObject(Entity* entity);
  const SoftLinkArray<Entity>& GetAttachedObjects() const { return attachedLights_; }
  // Every step that simulates runs each attached object's light update (after the
  // vehicle-attached objects moved).
  void UpdateAttachedObjects();
  bool IsInOutVehicles(const Entity* entity) const;
  // True while ClearEntityLists drops the entities (a destroyed entity must not change them).
  bool IsClearingEntityLists() const { return clearingEntityLists_; }
  bool IsInVehicleList(const Entity* entity) const;
  // Takes an entity that moved into a vehicle out of the grid and into OutVehicles.
  void MoveToOutVehicles(Entity* entity);
  // What a deleted entity still does in the world before its list drops it (a vehicle's crew
  // gets out, joining the lists); run by the removal pass ahead of its compaction.
  void BeforeDeletedEntityLeaves(Entity* entity);
  // The clean-up of an entity dropped from its list as deleted.
  void DetachDeletedEntity(Entity* entity);
  // Every entity unloads its sounds, list by list; then the sound scene resets.
  void UnloadAllSounds();
  // f(entity) over SlowVehicles (stopping at the first true), then over VerySlowVehicles.
  template <class F>
  bool ForEachSlow(F&& f) {
    if (slowVehicles_.ForEachAny(f)) return true;
    return verySlowVehicles_.ForEachAny(0, verySlowVehicles_.Size(), f);
  }

  // Iteration functors of the simulation loop. Every visit of a list member follows one rule:
  // an attached entity is skipped (its parent moves it); any other gets the list's importance
  // in its importance byte and the policy (slice, importance). In a multiplayer game, on
  // importance 0, an entity simulated on another machine keeps the byte its owner gave it and
  // is stepped with that (with the list's importance while the byte is unset).
  void SimulateList(EntityList& list, float deltaT, EntityStepFunc step, int level);
  // SimulateList over the members [from, to) (clamped to the list).
  void SimulateRange(EntityList& list, int from, int to, float deltaT, EntityStepFunc step, int level);
  // The four sub-lists, each with its index as the importance: nearStep up to lastNearLevel,
  // farStep after it.
  void SimulateDistributed(EntitiesDistributed& list, float deltaT, EntityStepFunc nearStep, EntityStepFunc farStep,
                           int lastNearLevel);
  // The AI of Vehicles: a member of VisibleNear gets all its accumulated AI time
  // (Entity::StepAIAll) when it is the camera unit or lies closer than `radius` to the scene
  // camera, else Entity::StepAI; the other sub-lists get Entity::StepAI with their index. A
  // radius of the largest float with no camera unit gives every near member StepAI, with a
  // camera unit StepAIAll. Importance bytes are left alone and attached entities are stepped.
  void StepVehiclesAI(float slice, Entity* cameraUnit, float radius);
  // The per-frame (transient) list: every member once with (deltaT, 1), then the deleted ones
  // leave it, the others keeping their order.
  void SimulateTransients(float deltaT);

  // ---- Stepping the lists (world_list_stepping.cpp)
  void ApplyPendingRemovals(EntityList& list, int* cursor = nullptr);
  void ApplyPendingRemovalsAll(EntitiesDistributed& list);
  // Vehicles, then Animals: the pending removals of the list, its four sub-lists (see
  // SimulateDistributed), its removals again.
  void SimulateMainLists(float deltaT, EntityStepFunc step, EntityStepFunc farStep, int cutLevel);
  // SlowVehicles with the whole deltaT; then the round-robin slice of VerySlowVehicles, each
  // member visited stepped with 5 s, so that each is stepped about every 5 s of game time.
  void SimulateSlowLists(float deltaT, EntityStepFunc step);
  // FastVehicles between two removal passes.
  void SimulateFastList(float deltaT, EntityStepFunc step);
  void RedistributeSubList(EntitiesDistributed& list, int level, const Vector3* viewers, int viewerCount);
  // Redistribute VisibleNear and VisibleFar (near) or InvisibleNear and InvisibleFar (far) of
  // Vehicles, Animals and SlowVehicles against the points of interest; the entity pass runs
  // them every 1 s and 1.5 s of game time.
  void UpdateNearImportance();
  void UpdateFarImportance();
  // The points of interest: the running camera effect; else, outside multiplayer, the camera
  // object; in multiplayer the player's person and the scene camera unless that lies within
  // 10 m of it; the scene camera when none was found. Their count (at most capacity, >= 1).
  int CollectViewerPositions(Vector3* out, int capacity) const;
  void RemoveVehicle(Entity* entity);
  bool RemoveOutVehicle(Entity* entity);
  // The camera unit: the root of the attachment chain of the camera object, or of the
  // player's person when the camera holds no object; null when that root is no entity.
  Entity* GetCameraUnit() const;
  // The entity pass of one simulation step (world_list_stepping.cpp has the order).
  void SimulateEntities(float deltaT);
  // Runs the queued postponed events in queue order, each once, then empties the queue;
  // events queued meanwhile run in the same call, up to a bound (a handler that keeps raising
  // itself): what is over it waits for the next call.
  void ProcessPostponedEvents();
  // Appends an event (a null one too: the run skips it); entities queue through their services.
  void AddPostponedEvent(IPostponedEvent* event);
  int GetPostponedEventCount() const { return postponedEvents_.Size(); }

  // ---- Object ids, lookup, creation, centres, sensors (world_object_lookup.cpp)
  OLinkObject FindObjectLink(ObjectId id) const;
  // Gives an entity the next dynamic id of the landscape's counter and the matching object
  // number (Entity::SetEntityIds); returns the entity.
  Entity* GiveNewId(Entity* entity);
  Entity* CreateVehicleWithID(const char* typeName, const char* shape, int creationFlag);
  Entity* CreateEntityOfTypeWithID(EntityType* type, int creationFlag);
  Entity* CreateNonAIVehicleWithID(const char* typeName, const char* shape, int creationFlag);
  Entity* CreateNonAIEntityOfTypeWithID(EntityType* type, const char* shape);
  Entity* CreateNonAIVehicle(const char* typeName, const char* shape, int creationFlag);
  AICenter* GetCenter(int side) const;
  AICenter* CreateCenter(int side);
  void SetCenter(AICenter* center);
  void RemoveCenter(AICenter* center);
  void DeleteCenter(int side);
  SensorList* GetSensorList() const { return sensorList_.get(); }
  void SetSensorList(SensorList* list);
  void AddSensorVehicle(Entity* vehicle);
  void AddSensorPerson(Entity* person);
  void RemoveSensorRow(Entity* entity);
  // The sensor row of a person, -1 for other objects and for a person without one.
  int GetSensorRow(const Object* object) const;
  // The game time (ms) the observer last saw the object; objects the sensor matrix does not
  // track (see GetVisibility) count as seen now.
  int32_t GetLastSeenTime(const AIBrain* observer, const Object* object) const;
  // Report-target tuning read from the main configuration.
  void LoadReportTargetsTuning();
  // A sensor type: either of its sensor flags is set, or it is of the sensor kind the world
  // keeps (none until the vehicle-kind tables are read).
  bool IsSensorType(const EntityType* type) const;
  EntityType* GetSensorKind() const { return sensorKind_.GetRef(); }
  void SetSensorKind(EntityType* kind) { sensorKind_ = kind; }
  // The mission start of a centre's units: every unit with a person takes its person's start
  // value, a unit on foot resets its person, a unit that asks for it has its vehicle's crew
  // refreshed, a unit without a person is reported; then every group resets itself. With the
  // centre mode 3 the centre is handed to the network manager.
  void PrepareCenterUnits(AICenter* center, int centerMode);
  // The last steps of a mission's initialisation a script asks for: the units of the EAST,
  // WEST, GUER and CIV centres that exist are prepared, then the LOGIC centre's; those four
  // centres plan once without sensor data, the sensor matrix is rebuilt, they plan twice with
  // it, and the matrix is rebuilt again.
  void FinishMissionInit();
  // The person of the first agent whose person has the id, or null.
  Entity* FindAgentPerson(int32_t personId) const;
  // The network manager sends the pending update of every agent's person that has one.
  void SendAgentUpdates();
  // Every agent's person is created on the network; then every agent whose unit's network
  // value is not 1 is announced with that value.
  void SendAgentsCreate();

  // ---- Player and camera links, camera types (world_camera_links.cpp)
  Entity* GetPlayerPerson() const { return playerOn_.GetLink(); }
  Entity* GetRealPlayerPerson() const { return realPlayer_.GetLink(); }
  void SetPlayerPerson(Entity* person);
  void SetRealPlayerPerson(Entity* person) { realPlayer_ = person; }
  // The persons that players of the session control, each with its player id. A person that
  // leaves the world empties its entry's link.
  struct PlayerListEntry {
    int playerId = 0;
    SoftLink<Entity> person;
  };
  const std::vector<PlayerListEntry>& GetPlayerList() const { return playerList_; }
  // Points the player's entry at the person; a player without an entry gets one.
  void SetPlayerListPerson(int playerId, Entity* person);
  // The person of the player's entry; null without an entry or when its person is gone.
  Entity* FindPlayerListPerson(int playerId) const;
  // True without a real player, when its person has no unit, or when that unit is dead.
  bool IsRealPlayerDead() const;
  Object* GetCameraObject() const { return cameraOn_.GetLink(); }
  void SetCameraObject(Object* object) { cameraOn_ = object; }
  int GetCameraType() const;
  // Whether the player's aiming keys turn his view from a vehicle's seat: whenever the camera
  // is on an object (world_player_input.cpp).
  bool VehicleAimActive() const;
  // The brain acting for the camera's object (null for none).
  AIBrain* GetCameraBrain() const { return GetEffectiveBrain(GetCameraObject()); }
  int GetInnerCameraType() const;
  void SetCameraTypeAll(int type);
  // The blend from one camera type to another (the camera-view step advances it).
  void SetCameraBlend(int previous, int current, float blend);
  void LeaveGroupCamera();
  Object* GetCameraInsideObject() const;
  void UpdatePlayerRadio();
  // True while the frame's look-around state is on, else the answer of the unit acting for the
  // camera object.
  bool IsFreeLook() const;
  // True when the unit rides in a vehicle whose type has a radio or its person carries one.
  bool CanHearRadio(const AIBrain* brain) const;
  // The equipment of the unit acting for the camera object: the vehicle it rides in (not as a
  // free soldier) or an item its person carries; false without such a unit. The map is only
  // ever carried.
  bool PlayerHasGPS() const;
  bool PlayerHasWatch() const;
  bool PlayerHasCompass() const;
  bool PlayerHasMap() const;
  // The frame's free look switched; when it ends the camera object's view goes back to rest
  // and the interface's aim follows the camera, unless the object aims by itself.
  void OnFreeLookChanged(bool freeLook);
  const RadioListener& GetRadioListener(int i) const { return radioListeners_[i]; }

  // ---- Camera switch, camera view, effects and shake (camera/world_camera_view.cpp)
  // Moves the camera (and the player's view) to the object (may be null) with the camera type
  // 0..3, keeping the view state consistent; resetLighting also resets the lighting state.
  void SwitchCameraTo(Object* object, int type, bool resetLighting);
  // Clears the scripts and forgets the player at the end of a mission.
  void ReleasePlayer();
  // Turns the view actions into the wanted camera type and blends toward it.
  void StepCameraView(float step);
  // The camera step of the drawing phase: camera shake and a running camera effect advance by
  // the simulated step (camera/world_simulate_camera.cpp).
  void SimulateCamera(float step);
  // Ends a pending wait and steps the displays over the game (camera/world_step_interface.cpp).
  void StepInterface(float step);
  // The lighting state starts again (after a cut of the view).
  void ResetLightingState();
  int GetWantedCameraType() const { return camType_; }
  int GetCurrentCameraType() const { return camTypeCurrent_; }
  int GetPreviousCameraType() const { return camTypePrevious_; }
  float GetCameraBlend() const { return camBlend_; }
  float GetCameraBlendAlt() const { return camBlendAlt_; }
  void SetCameraBlendAlt(float blend) { camBlendAlt_ = blend; }
  void SetWantedCameraType(int type) { camType_ = type; }
  bool IsCameraExternal() const { return cameraExternal_ != 0; }
  // The global event handler `index` (0..7: map click and its parameters, high-command group
  // selection, command mode, group icon click, over enter, over leave, team switch).
  const GameValue& GetGlobalEventHandler(int index) const { return globalEventHandlers_[index]; }
  void SetGlobalEventHandler(int index, const GameValue& value) { globalEventHandlers_[index] = value; }
  int32_t GetNearImportanceTime() const { return nearImportanceTime_; }
  int32_t GetFarImportanceTime() const { return farImportanceTime_; }
  CameraEffect* GetCameraEffect() const { return cameraEffect_.GetRef(); }
  // Replaces the running camera effect (null ends it). The player's control is suspended while
  // an effect runs, and both importance redistributions fall due at the next step.
  void SetCameraEffect(CameraEffect* effect);
  bool IsPlayerSuspended() const { return playerSuspended_ != 0; }
  // Whether the camera follows the player: set when the camera is switched to the player's unit
  // at the start, cleared by a reset.
  bool CameraFollowsPlayer() const { return cameraFollowsPlayer_ != 0; }
  void SetCameraFollowsPlayer(bool follows) { cameraFollowsPlayer_ = follows ? 1 : 0; }
  // When the running camera effect shows `oldObject`, it moves to `newObject` and places itself
  // again around it.
  void RetargetCameraEffect(Object* oldObject, Object* newObject);
  CameraShakeManager& GetCameraShake() { return camShake_; }
  // The vision scripts ask of the camera: night vision, and thermal vision with its mode. The
  // step uses them while the simulation runs, the scene shows and the map is closed.
  void SetCameraNightVision(bool on) { camUseNVG_ = on ? 1 : 0; }
  void SetCameraThermalVision(bool on, int mode) {
    camUseTi_ = on ? 1 : 0;
    tiMode_ = mode;
  }
  bool IsCameraNightVision() const { return camUseNVG_ != 0; }
  bool IsCameraThermalVision() const { return camUseTi_ != 0; }
  int GetThermalVisionMode() const { return tiMode_; }
  // The vision modes the last step drew with.
  bool FrameNightVision() const { return frameNightVision_; }
  bool FrameThermalVision() const { return frameThermalVision_; }

  // ---- Display slots, gates, input (world_displays.cpp)
  bool SimulationEnabled() const;
  bool GameHasInput() const;
  bool SceneDrawable() const;
  bool SceneVisible() const;
  bool IsMapVisible() const;
  bool IsMapActive() const;
  bool MainDisplayHoldsInput() const;
  bool IsUserInputEnabled() const { return userInputDisabled_ <= 0; }
  void DisableUserInput(bool disable);

  Display* GetMainDisplay() const { return mainDisplay_.get(); }
  void SetMainDisplay(Display* display);
  void CreateMainDisplay();
  void DestroyMainDisplay(int exitCode);
  void SetInterruptDisplay(Display* display) { interruptDisplay_.reset(display); }
  void SetMapDisplay(Display* display) { map_.reset(display); }
  void SetChatInput(Display* display) { chatInput_.reset(display); }
  // Only when the slot is empty.
  void CreateChatInput();
  void CreateChannelDisplay();
  void DestroyChatInput();
  void DestroyChannelDisplay();
  // Also keeps the current interface time as the last chat time.
  void DestroyChatList();
  void SetChatList(Display* display) { chatList_.reset(display); }
  Display* GetChatInput() const { return chatInput_.get(); }
  Display* GetChannelDisplay() const { return channelDisplay_.get(); }
  Display* GetChatList() const { return chatList_.get(); }
  int32_t GetLastChatTime() const { return lastChatTime_; }
  void SetChannelDisplay(Display* display) { channelDisplay_.reset(display); }
  void SetMessageBox(Display* display) { messageBox_.reset(display); }
  Display* GetMessageBox() const { return messageBox_.get(); }
  // Takes ownership; null removes the loading screen.
  void SetLoadingScreen(LoadingScreenDisplay* display) { loadingScreen_.reset(display); }
  LoadingScreenDisplay* GetLoadingScreen() const { return loadingScreen_.get(); }
  // A new loading screen for the text (and the resource class when one is named) replaces the
  // old one, with its progress at 0 of 10000.
  void StartLoadingScreen(const char* text, const char* resource = nullptr);
  // Progress = value x 10000 rounded, limited to 0..10000; a value that is not a number counts
  // as 0. Nothing without a loading screen.
  void SetLoadingProgress(float value);
  Display* GetMapDisplay() const { return map_.get(); }
  Display* GetMiniMap() const { return miniMap_.get(); }
  void SetMiniMaps(Display* miniMap, Display* miniMapSmall) {
    miniMap_.reset(miniMap);
    miniMapSmall_.reset(miniMapSmall);
  }
  // Deletes the map display and both mini maps and clears the GPS shown and toggled flags.
  void DestroyMapDisplays();
  Display* GetMiniMapSmall() const { return miniMapSmall_.get(); }
  // Both mini maps from their resource classes, their map controls in mini-map mode.
  void CreateMiniMaps();
  // The map display's opening starts again; without a map display one is made.
  void RestartMapDisplay();
  // A message box for the text, unless one is open.
  void ShowMessageBox(const char* text);
  // Hands the value (1 shown) to the cinema-border display.
  void ShowCinemaBorder(float value);

  // ---- Heads-up items and the overlay step (world_overlays.cpp)
  // Once per step: the heads-up items follow their actions, the title effects step and the
  // in-game interface steps with the scene camera.
  void StepOverlays(float deltaT);
  bool IsCompassShown() const;
  bool IsWatchShown() const;
  bool IsMiniMapShown() const;
  // The raw shown and toggled flags of the compass (0, 1), the watch (2, 3) and the GPS (4, 5).
  bool GetOverlayFlag(int index) const { return index >= 0 && index < 6 && overlayFlags_[index] != 0; }
  // The in-game interface (null until an island is initialised); the world owns it.
  AbstractUI* GetInGameUI() const { return ui_.get(); }
  void SetInGameUI(AbstractUI* ui) { ui_.reset(ui); }
  // The GPS (mini map) shown and toggled flags of the heads-up items.
  bool IsGPSShown() const { return overlayFlags_[4] != 0; }
  bool IsGPSToggled() const { return overlayFlags_[5] != 0; }
  void SetGPSFlags(bool shown, bool toggled) {
    overlayFlags_[4] = shown ? 1 : 0;
    overlayFlags_[5] = toggled ? 1 : 0;
  }
  void SetPreloadWait(bool pending) { preloadWait_ = pending; }
  bool SetOverlayDisplay(Display* display);
  Display* GetOverlayDisplay() const { return sceneOverlay_.get(); }
  void AddUserDialog(Display* display, float z);
  void RemoveUserDialog(Display* display);
  Display* FindUserDialog(int idd) const;
  int UserDialogCount() const { return static_cast<int>(dialogs_.size()); }
  // The unit opens the gear display on the container (artillery: the artillery computer of his
  // vehicle) over the game; for a unit that is not this machine's player nothing is shown and
  // his gear counts as closed at once. An open gear display is replaced. Closing it marks the
  // unit's gear as closed (world_displays.cpp).
  void OpenGearDisplay(AIBrain* unit, Entity* container, bool artillery);
  // The open gear display (null when none).
  Display* GetGearDisplay() const;
  // Whether the mission lets vehicles offer the artillery computer.
  bool IsArtilleryEnabled() const { return artilleryEnabled_ != 0; }
  Display* GetUserDialog(int i) const { return dialogs_[static_cast<size_t>(i)].display.get(); }

  bool OnKeyDown(int key);
  bool OnKeyUp(int key);
  bool OnChar(unsigned ch, unsigned repeat, unsigned flags);
  bool OnIMEChar(unsigned ch, unsigned repeat, unsigned flags);
  bool OnIMEComposition(unsigned value1, unsigned value2);

  // ---- Frame services (world_frame_services.cpp)
  // Resets the engine's frame timer.
  void ResetFrameTiming();
  // The script aperture when it is positive (and the adaptation restarts), else the engine's
  // measured accommodation limited to 0.0003..4, or the one of the scene's light when the engine
  // measures none. The result is kept as the eye accommodation the engine reads.
  float UpdateEyeAccommodation();
  float GetEyeAccommodation() const { return eyeAccommodation_; }
  bool EyeAdaptationReset() const { return eyeAdaptationReset_; }
  // The glare of the sun and light flares of the last drawn frame (the scene's flare drawing).
  float GetGlare() const { return glare_; }
  void SetAperture(float aperture) { aperture_ = aperture; }
  // The landscape's wind at the position, which each source in turn may replace with its own.
  Vector3 GetWind(const Vector3& position, const Entity* const* sources, int count) const;
  void CreateDefaultSpeaker(const char* voice, float pitch);
  void EnableSaving(bool enable, bool save = true);
  void QueueSignatureCheck(int bankIndex, int requester);
  struct SignatureRequest {
    int32_t bank;
    int32_t kind;
  };
  const AutoArray<SignatureRequest>& GetSignatureQueue() const { return signatureQueue_; }
  struct MarkedTarget {
    Ref<EntityType> type;
    RStringCT className;
    RStringCT typeName;
    float importance = 1.0f;
    float battleRadius = 1.0f;
    float farRadius = 0.0f;
    bool transportSoldiers = false;
  };
  void AddMarkedTarget(const MarkedTarget& target);
  int FindMarkedTarget(const EntityType* type) const;
  float GetMarkedTargetImportance(const EntityType* type) const;
  float GetMarkedTargetBattleRadius(const EntityType* type) const;
  void RunDeferredActions();
  // The importance score of an object by which the world ranks it: 2 for an object that is no
  // AI entity; else from the entity's type, ratings and script name.
  float GetEntityImportance(const Object* object) const;
  // The entity type whose kind adds to the importance score (one of the preloaded types).
  void SetImportanceType(EntityType* type) { importanceType_ = type; }
  int32_t GetLightingTimer() const { return lightingTimer_; }

  // ---- Scripts (world_scripts.cpp)
  // Appends the script; with runNow it is loaded and runs its first step at once, and leaves the
  // list again when that step finishes it.
  void AddScript(Script* script, bool runNow);
  // Appends the VM; with runNow it is loaded and runs once for at most 0.01 s.
  void AddScriptVM(ScriptVM* vm, bool runNow);
  // Takes ownership of the machine.
  void AddFSM(FSM* fsm);
  // The first state machine with the id; ids 0 and below find none.
  FSM* FindFSM(int id) const;
  // The owned-pointer assignment of state-machine holders: the old machine is deleted unless it
  // is the new one.
  static void SetFSM(FSM*& holder, FSM* fsm);
  // Runs scripts, VMs and state machines, longest-waiting first, until `budget` seconds have
  // passed; at least one runs. A nested call does nothing.
  void SimulateScripts(float deltaT, float budget);
  // Terminates the running exclusive script (with its children) and starts this one at once.
  void StartExclusiveScript(Script* script);
  void EndExclusiveScript();
  Script* GetExclusiveScript() const;
  int ScriptCount() const { return static_cast<int>(scripts_.size()); }
  // The index of the script among the running entries of the script list (finished and cleared
  // entries not counted: the order in which a saved game lists the scripts), or -1. A script
  // value of a saved game stores this index.
  int GetScriptIndex(const Script* script) const;
  // The script at that index, or null.
  Script* GetScriptAtIndex(int index) const;
  int ScriptVMCount() const { return static_cast<int>(vms_.size()); }
  int FSMCount() const;
  float GetScriptWaitingTime(int i) const { return scripts_[static_cast<size_t>(i)].waiting; }
  // The seconds since an arbitrary start that the script budget is measured with; the
  // high-resolution clock unless replaced (tests install a clock they move themselves).
  using ScriptTimeSource = double (*)();
  static ScriptTimeSource SetScriptTimeSource(ScriptTimeSource source);

  // ---- Title effects (titles/world_titles.cpp)
  // Layer numbers from 0 to this less one.
  static constexpr int kMaxTitleLayers = 256;
  // Replaces the title effect (null removes it).
  void SetTitleEffect(TitleEffect* effect);
  // Whether spoken lines show their titles (the "showSubtitles" state).
  bool SubtitlesShown() const { return showSubtitles_ != 0; }
  TitleEffect* GetTitleEffect() const { return titleEffect_.GetRef(); }
  // Ends the title effect's hold with this fade-out time ("titleFadeOut").
  void FadeOutTitle(float duration);
  // Replaces a layer, growing the layers to it; a layer outside 0..kMaxTitleLayers-1 is
  // refused (false, a report line).
  bool SetTitleLayer(int layer, TitleEffect* effect);
  // The layer's effect ends with this fade-out time ("cutFadeOut"); nothing for a layer that
  // does not exist.
  void FadeOutTitleLayer(int layer, float duration);
  TitleEffect* GetTitleLayer(int layer) const;
  int TitleLayerCount() const { return static_cast<int>(titleLayers_.size()); }
  void ClearCutEffects();
  // A "BLACK IN" without text at the default speed in layer 0.
  void FadeInFromBlack();
  // Once per step: finished effects are released, the others stepped (the title effect while
  // the game has input, the layers while it has or the scene is visible).
  void StepTitles(float deltaT);
  // The ready layers from 0 up (while the game has input or the scene is visible), then the
  // ready title effect (while the game has input).
  void DrawTitles();

  // ---- Object initialisation statements (scripts/world_object_init.cpp)
  void AddObjectInitStatement(Object* object, const RStringCT& statement);
  // Removes every statement of the object.
  void RemoveObjectInitStatements(Object* object);
  // Runs every statement of a still existing object once, in the order added, with "this" the
  // object, in the mission namespace; then the objects' post-initialisation, and in a
  // multiplayer game the statements go to the network session. The list is emptied.
  void RunObjectInitStatements();
  int ObjectInitStatementCount() const { return static_cast<int>(initStatements_.size()); }

  // ---- Weather, date and time acceleration (time/)
  // A negative value keeps the actual one; time 0 or less applies the values at once.
  void SetWeather(float overcast, float fog, float time);
  void GetDate(int& year, int& month, int& day, int& hour, int& minute) const;
  void SetDate(int year, int month, int day, int hour, int minute);
  void OnTimeSkipped(float seconds);
  // A script's skip of hours (negative: back): once the clock's whole ticks change, the sun and
  // the moon, the landscape's weather (forward skips) and the scene's lights follow.
  void SkipTime(float hours);
  // Advances the clock by dt (while the simulation runs) and drifts the weather to its forecast.
  void SimulateWeather(float dt);
  float GetActualOvercast() const { return actualOvercast_; }
  float GetWantedOvercast() const { return wantedOvercast_; }
  float GetActualFog() const { return actualFog_; }
  float GetWantedFog() const { return wantedFog_; }
  // The weather's own time in seconds and the time of the next forecast. Both are kept in double
  // (a float stops taking 0.02 s steps after about six days) and saved as floats.
  double GetWeatherTime() const { return weatherTime_; }
  void SetWeatherTime(double time) { weatherTime_ = time; }
  double GetNextWeatherChange() const { return nextWeatherChange_; }
  void SetNextWeatherChange(double time) { nextWeatherChange_ = time; }
  // The server's clock synchronisation: the clock takes the four values (refusing impossible
  // ones), then the sun and the moon are recomputed and the scene's lights refreshed.
  bool ReceiveClock(const ClockTransfer& message);
  // The sun and the moon from the clock and the latitude.
  void RecalculateSunMoon();
  // The scene holds it (the world creates it with the scene).
  const SunMoonLight& GetSunMoonLight() const { return *scene_.GetSunMoonLight(); }

  // ---- Thermal model (time/world_weather.cpp)
  static constexpr int kThermalConstants = 13;
  void StepThermal(float step, bool upload);
  // Moves every smoothed temperature toward its target (A shade, B and C sunlit kinds 0 and 1).
  void ApplyThermalTargets(float a, float b, float c, float step);
  float GetThermalValue(int kind, int exposure, int constant) const { return thermalState_[kind][exposure][constant]; }

  // ---- Locations (locations/)
  // Dynamic locations made by scripts, in creation order; saved as "Locations".
  LocationList& GetDynamicLocations() { return locations_; }
  const LocationList& GetDynamicLocations() const { return locations_; }
  // The island's static locations. Filled while the island loads; emptied with it.
  LocationTree& GetStaticLocations() { return staticLocations_; }
  const LocationTree& GetStaticLocations() const { return staticLocations_; }

  // ---- Ambient life, environment sounds and places (environment/world_environment.cpp)
  // Rebuilds the ambient-life areas from the island's "Ambient" class.
  void InitAmbientLife(const ParamEntry& ambientClass);
  // The ambient area of that name (compared without case), or null.
  IAmbLifeArea* FindAmbientArea(const char* name) const;
  // Spawns every area's creatures around the listener (at mission start).
  void FillAmbientLife(const Object* listener);
  // One frame of ambient life around the scene camera.
  void SimulateAmbientLife(float deltaT);
  AmbLifeManager* GetAmbLife() const { return ambLife_.get(); }
  // Replaces the environment sounds with those of the island's environment-sounds class.
  void InitEnvSounds(const ParamEntry& envSoundsClass);
  void SetEnvSounds(std::unique_ptr<IEnvSoundManager> manager) { envSounds_ = std::move(manager); }
  IEnvSoundManager* GetEnvSounds() const { return envSounds_.get(); }
  // One sampled place of SelectBestPlaces: the point (y 0) and the expression's value there.
  struct BestPlace {
    float x, y, z, value;
  };
  // Samples (2R/p)^2 random points of the disc around `center`, evaluates the environment
  // expression at each and sorts them by value, largest first. False for R <= 0, p <= 0 or an
  // expression that does not compile.
  bool SelectBestPlaces(AutoArray<BestPlace>& out, const Vector3& center, float radius, const char* expression,
                        float precision) const;

  // ---- Geography, map grid and airports (environment/world_geography.cpp)
  // Latitude, longitude, elevation offset and the map grid from the island's class of
  // "CfgWorlds".
  void LoadGeography(const ParamEntry& terrainClass);
  float GetElevationOffset() const { return elevationOffset_; }
  float GetGridOffsetX() const { return gridOffsetX_; }
  float GetGridOffsetY() const { return gridOffsetY_; }
  const AutoArray<GridLevel>& GetGridLevels() const { return gridLevels_; }
  // The first grid level whose zoomMax is at least the zoom, or null.
  const GridLevel* FindMapGrid(float zoom) const;
  // The airport table: emptied, then one airport per island or "SecondaryAirports" class.
  void ClearAirports() { airports_.clear(); }
  void AddAirport(const ParamEntry& airportClass);
  const std::vector<Airport>& GetAirports() const { return airports_; }
  int GetAirportCount() const { return static_cast<int>(airports_.size()); }
  const Airport* GetAirport(int index) const {
    return index >= 0 && index < GetAirportCount() ? &airports_[static_cast<size_t>(index)] : nullptr;
  }
  // The airport whose runway lies nearest to the position; 0 without airports. `atIndex`, when
  // given, is set to it only when that runway lies within 200 m.
  int FindNearestAirport(const Vector3& position, int* atIndex = nullptr) const;
  // Whether an aircraft of the side may land at an airport of the owner side: true unless the
  // owner is neither CIV (3) nor UNKNOWN (4) and the side's centre takes it for an enemy.
  bool IsAirportUsableBySide(int side, int ownerSide) const;
  // The airport an aircraft of the side lands at: for side 4 the cheapest of all airports (by
  // the landing cost of SelectAirport); otherwise a valid preferred index as it is, else the
  // cheapest one the side may use, else the cheapest of all; 0 when none passes.
  int FindAirport(const Vector3& position, const Vector3& heading, int side, bool allowShortRunways,
                  int preferred) const;
  // The same, with the landing aids of the airport chosen: its ILS position and direction, and
  // whether its runway is short (its two runway points less than 500 m apart). Without
  // airports the outputs are left as they are.
  int FindAirport(const Vector3& position, const Vector3& heading, int side, bool allowShortRunways, int preferred,
                  Vector3& ilsPosition, Vector3& ilsDirection, bool& shortRunway) const;
  // The airport an aircraft flying at `position` along `direction` lands at (FindAirport, short
  // runways allowed when it takes off vertically) with its landing aids; -1 without airports.
  int ChooseAirport(const Vector3& position, const Vector3& direction, int side, bool allowVertical, int preferred,
                    Vector3& ilsPosition, Vector3& ilsDirection, bool& shortRunway) const;
  // The taxi paths of the nearest airport; an empty path on an island without airports.
  const AutoArray<Vector3>& GetTaxiInPath(const Vector3& position) const;
  const AutoArray<Vector3>& GetTaxiOffPath(const Vector3& position) const;
  // The side of an airport; 4 outside the table. Setting outside the table does nothing.
  int GetAirportSide(int index) const;
  void SetAirportSide(int index, int side);
  // The runway and taxiway quadrilaterals of the map (four corners each); the taxiway's are
  // all zero when it has no length or is not drawn. False (nothing written) outside the table.
  bool GetAirportOutlines(int index, Vector3 runway[4], Vector3 taxiway[4]) const;

  // ---- World sounds (environment/world_sounds.cpp, environment/world_sound_obstruction.cpp)
  // One frame of sound: the listener at the camera, entity sounds, environment channels, the
  // supersonic cracks and the fly-by sounds.
  void UpdateSounds(Object* cameraObject, float deltaT);
  // The frame's sound commit, after the sound update: the sound scene's (the loudest placed
  // waves take the voices, the fades and the ear's accommodation move; paused while the
  // simulation stands, muted on a dedicated server), then the sound system's, which mixes.
  void CommitSounds(float deltaT);
  // A shot fired: queues its fly-by when its line passes within sqrt(10) m of the camera and it
  // starts more than 30 m away.
  void RegisterFlyby(Shot* shot);
  void ClearFlybySounds() { flybySounds_.clear(); }
  // An entity moving at 330 m/s or more with the scene camera in front of it joins the
  // supersonic list for its crack; others are ignored.
  void RegisterSupersonic(Entity* entity);
  void ClearSupersonicEntities() { supersonicEntities_.clear(); }
  // The environment-sound override: a sound entry played on the channel after the loops
  // (empty for none).
  void SetEnvSoundOverride(const SoundPars& sound) { envSoundOverride_ = sound; }
  const SoundPars& GetEnvSoundOverride() const { return envSoundOverride_; }
  // No override and environmental effects on: the state every mission starts from.
  void ResetEnvironmentState();
  // Ambient life without areas (its creatures stay in the lists until the lists are cleared).
  void ClearAmbientLife() {
    if (ambLife_) ambLife_->Clear();
  }
  // Obstruction (direct path) and occlusion (all paths) of a sound from `source` (may be
  // null; `sourceInside` tells that the sound comes from inside the source vehicle): both start
  // at 1 and are only multiplied.
  void GetSoundObstruction(const Object* source, bool sourceInside, float& obstruction, float& occlusion) const;
  // Sets the outside-sound filter when the camera's unit sits in a vehicle that asks for it.
  void UpdateOutsideSoundFilter();
  bool OutsideSoundFilter() const { return outsideSoundFilter_ != 0; }
  // The brain that acts for an object (normally the camera object), or null.
  AIBrain* GetEffectiveBrain(const Object* object) const;
  // How well the observer perceives the object, 0..1 (1 means not limited).
  float GetVisibility(const AIBrain* observer, const Object* object, float maxDistance) const;
  size_t FlybyCount() const { return flybySounds_.size(); }
  size_t SupersonicCount() const { return supersonicEntities_.size(); }

  // ---- View distances, preloading, visibility and drawing of the frame (frame/)
  // The view distance and terrain grid of a mode (non-zero: the single-player settings, 0: the
  // multiplayer defaults) with the script overrides and the limits applied.
  void GetViewSettings(float& viewDistance, float& terrainGrid, int mode) const;
  // Publishes the view distance of the current mode and the distances derived from it.
  void UpdateViewDistance(const char* mapName = nullptr);
  void UpdateDerivedDistances();
  void SetTerrainGrid(float grid, bool refresh);
  bool IsFineTerrainGrid() const;
  void SetViewDistanceHard(float distance) { viewDistHard_ = distance; }
  // The script's view distance (0 or less removes it): the view distances follow it, and a
  // larger effective distance prepares the landscape around the scene camera.
  void SetScriptViewDistance(float distance);
  // The landscape's terrain segments and object lists around a position, for the scene's
  // drawing distances (world_preload.cpp).
  void PreloadLandscapeAround(const Vector3& position);
  void SetViewDistanceMin(float distance) { viewDistMin_ = distance; }
  float GetTerrainGridHard() const { return terrainGridHard_; }
  // Cell bounds inclusive; with wait the missing cells are requested.
  bool IsAreaReady(int x0, int x1, int z0, int z1, bool wait);
  bool PreloadAroundCamera(float budget);
  bool PreloadAroundCameraByFrameTime(float frameTime);
  bool IsPreloadDone(float budget);
  bool IsCameraObjectReady() const;
  bool IsLandscapeLoadIdle();
  // Places and projects the camera for this frame; returns the underwater factor (0..1).
  float PrepareCamera(Engine* engine, float frameTime);
  void GetCameraTransform(Matrix3& orientation, Matrix4P& transform, int cameraType, float frameTime);
  void GetBlendedCameraTransform(Matrix3& orientation, Matrix4P& transform, float frameTime);
  // The largest free distance along a set of sample rays from the camera pivot.
  float CameraRayClearance(const Object* object, const Vector3& pivot, float maxDistance, const Vector3& aside,
                           const Vector3& up, const Vector3& direction, const Vector3& offset, const Vector3& origin,
                           const Vector3* sampleOffsets, const Vector3* sampleEnds, int sampleCount,
                           bool includeSmallObjects, bool ownObjectOnly);
  // nearValue when the camera object's own view geometry blocks the segment, else farValue.
  float OwnVehicleBlocksView(const Vector3& origin, const Vector3& direction, float nearValue, float farValue,
                             float length);
  struct DrawRequest {
    FrameDrawLists* lists = nullptr;
    Matrix4P transform;
    bool draw3D = false;
    Object* cameraObject = nullptr;
    int32_t reserved = 0;
    int32_t drawFlags = 0;
    bool keepPendingRemovals = false;
    float frameTime = 0.0f;
    UseWaitingTime* finish = nullptr;
  };
  // A bit of DrawRequest::drawFlags: the engine flushes before the scene ends.
  static constexpr int32_t kDrawFlagFlush = 1;
  bool DrawFrame(const DrawRequest& request);
  // The scene passes of a frame, in order, with the finishing object run after the 3-D pass
  // while the renderer works. With the scene not visible only the state advances. The answer
  // is whether anything was drawn.
  bool DrawScene(const DrawRequest& request, UseWaitingTime* finish);
  void ClearFrameObjects();
  // The AI work done while the renderer is busy; the mission-end check's result. The groups
  // sense first (SenseTargets), then think.
  int ThinkGroups(float step);
  // Every group of the fighting centres senses the AI entities of the Vehicles list.
  void SenseTargets();
  // The object the camera is on and the player's vehicle, each when it is an entity: the root
  // of its attachment chain steps its whole pending simulation time.
  void StepViewedEntities();
  // Whether the object is the camera's object or one it is attached to up the chain; else the
  // same against the player's vehicle.
  bool IsViewedOrAttached(const Object* object) const;
  // The clock of the group thinking budget, in seconds (the high-resolution clock by
  // default); null puts the default back. The previous one.
  using ThinkTimeSource = double (*)();
  static ThinkTimeSource SetThinkTimeSource(ThinkTimeSource source);
  // Queues what the camera can see; true when the view covered any landscape cells.
  bool CollectVisibleObjects(Object* cameraObject, bool preload, float preloadRadius);
  void DrawInterface(bool nightVision, bool thermal);
  void UpdateOpticsPostEffects(bool allowed);
  // The synchronous scene preload behind a loading display (at most maxTime seconds).
  void PreloadScene(float maxTime);
  void PreloadSceneDefault();
  bool PreloadSceneStep(PreloadWait& wait);
  bool ShowMap(bool show);
  // The script's map switch: the map display resets its state, forced keeps it open.
  void OpenMap(bool show, bool forced);
  void SetForceMap(bool force) { forceMap_ = force ? 1 : 0; }
  void SetMapForced(int forced) { mapForced_ = static_cast<uint8_t>(forced); }
  // The landscape the frame works on; null puts the default (over TheLandscape) back.
  void SetFrameLandscape(FrameLandscape* landscape);
  FrameLandscape& GetFrameLandscape();
  WorldFrameState& Frame();
  // The drawing phase of the simulation step: camera, visibility, the scene and the
  // two-dimensional layer.
  void DrawPhase(float realStep, bool enableDraw, bool enableUIDraw);

  // ---- The simulation step (world_simulate.cpp)
  // One frame: measurement, input and displays, the entity lists, scripts, save and load
  // requests, vision, times, weather and clock, drawing, the side AI centres and the signature
  // checks, in that order. enableDraw and enableUIDraw say whether the scene and the interface
  // are drawn; the step clears both when the engine cannot draw.
  void Simulate(float realStep, bool& enableDraw, bool& enableUIDraw);
  // The real step times the time acceleration, at most 0.1 s.
  float SimulatedStep(float realStep) const;
  void SetAccTime(float acc) { accTime_ = acc; }
  void RequestSave() { saveRequested_ = 1; }
  void RequestLoad() { loadRequested_ = 1; }
  bool IsLoadRequested() const { return loadRequested_ != 0; }
  bool IsSceneHidden() const { return sceneHidden_ != 0; }
  void SetFrameDrawn(bool drawn) { frameDrawn_ = drawn ? 1 : 0; }
  // The present step of the last frame (the frame time budget's target), seconds.
  float GetLastPresentStep() const { return lastPresentStep_; }

  // ---- Islands, start file, add-ons, intel, mission reset and end (init/)
  // Switches the landscape to the island class `name` of "CfgWorlds" (the same island only
  // resets it). A name longer than the current world name holds is refused.
  void SwitchLandscape(const char* name);
  void InitLandscape(Landscape* landscape);
  void ApplyIslandDefaults(const ParamEntryPtr& islandClass);
  void ResetWeather();
  void InitViewer(Landscape* landscape, Entity* cursorEntity);
  // Hands a landscape the world's side of its line-of-sight queries (the smoke list and the
  // cover switch) and the view distance that bounds their terrain walk.
  void LinkLandscape(Landscape* landscape);
  // The smoke clouds that thin lines of sight (held by soft links: a cloud that dies drops
  // out); smoke entering any of the entity lists adds itself, once.
  void AddSmokeCloud(Object* cloud);
  void GetSmokeClouds(AutoArray<const Object*>& out) const;
  // Whether lines of sight of mode 1 test the ground-layer cover; off until set.
  bool GroundLayerCoverEnabled() const { return groundLayerCover_; }
  void SetGroundLayerCover(bool on) { groundLayerCover_ = on; }
  void PrepareMissionStart(bool withPreload);
  // Prepares the scene once outside the frame loop, for the camera object (may be null).
  void PrepareSceneOnce(Object* cameraObject);
  // Callbacks run once per step and after every island switch, in the order they were added.
  void AddStepCallback(std::function<void()> callback);
  void ClearStepCallbacks();
  void RunStepCallbacks();
  int GetIslandSwitchCount() const { return islandSwitchCount_; }
  // The drift of the overcast and the fog toward their forecast, per second.
  float GetOvercastSpeed() const { return speedOvercast_; }
  float GetFogSpeed() const { return speedFog_; }
  // What the program does first: the start file of the command line by its kind, else the
  // intro on worldName.
  void OpenStartFile(const char* worldName);
  // Kind 0 installs the start file (a bank) as the mod `modName` (a folder name chosen by the
  // player) with the display name `text`; kind 1 plays the bank mission `text`.
  void InstallOrPlayBank(int kind, const char* text, const char* modName = "");
  // The actions display of a content bank the program was started on, over the main display
  // (made when there is none): install it (when `install`), play its missions, try its vehicles
  // and weapons.
  void ShowAddonActions(QFBank& bank, bool install);
  void ActivateAddons(const std::vector<RStringCT>& names, const char* island);
  // Drops what the previous mission left for the next one to rebuild: the active add-ons.
  void ClearMissionData();
  bool IsClassActive(const ParamClass& cls);
  const ParamOwnerList& GetOwnerList() const { return ownerList_; }
  void ApplyIntel(const MissionIntel& intel);
  // Shows the loading screen of a mission (kind other than 2) or intro (kind 2), applies the
  // intel when the date line is shown and sizes the loading progress. `picture` is the
  // mission's loading picture (empty: the default loading display).
  void StartMissionLoading(const ParamEntryPtr& description, const char* island, const MissionIntel& intel,
                           int entityCount, const char* picture, int kind, Ref<ProgressDisplay>& out);
  void Clear();
  void ResetState();
  void ClearAndReset();
  void ResetWithTerrainSounds();
  bool PrepareNetworkGame();
  // False when a warning of severity 3 or more was shown since the last ResetState.
  bool InitMission(int mode, const ArcadeTemplate& mission);
  void LoadTypeTables(bool keepState);
  void LoadMarkedTargets();
  // The base vehicle kinds of "CfgVehicles" that kind tests compare with, in table order.
  enum class VehicleKind {
    Static, Building, Strategic, NonStrategic, Target, AllVehicles, Air, Plane, Ship, BigShip,
    APC, Tank, Car, Man, HeliH, PaperCar, FireSectorTarget, Count
  };
  // A type the main configuration's "PreloadVehicles" asks to keep, with its "loadStyle"; a
  // positive style keeps the type's model loaded (a shape reference) while the entry exists.
  struct PreloadVehicle {
    Ref<EntityAIType> type;
    int32_t loadStyle = 0;
    bool shapeKept = false;
  };
  // Fills the base types (vehicle_kind_types.cpp): the 17 kinds by FindEntityAIType (a kind
  // whose class is missing or is no AI type stays null), the "#mark", "#smoke" and "#animator"
  // types of the bank and the preload list, whose earlier entries give their models back
  // first. With refreshProgress the loading progress is refreshed between the kind groups and
  // before each preload entry.
  void InitBaseTypes(bool refreshProgress);
  EntityType* GetVehicleKindType(VehicleKind kind) const;
  EntityType* GetMarkType() const { return markType_.GetRef(); }
  EntityType* GetSmokeType() const { return smokeType_.GetRef(); }
  EntityType* GetAnimatorType() const { return animatorType_.GetRef(); }
  const std::vector<PreloadVehicle>& GetPreloadVehicles() const { return preloadVehicles_; }
  void RemoveMissionFsm(FSM* fsm);
  const std::vector<MarkedTarget>& GetMarkedTargets() const { return markedTargets_; }
  void CheckMissionEnd();
  int GetEndMission() const { return endMission_; }
  bool IsEndMissionCheated() const { return endMissionCheated_ != 0; }
  void SetEndMission(int end) { endMission_ = end; }
  // Debug toggle 3 of the input: ends the mission as cheated at the next check.
  void RequestCheatEnd() { cheatEndRequested_ = true; }
  // The units controlled as agents of the player's team.
  RefArray<AIBrain>& GetAgents() { return agents_; }
  int GetAIFeatureMask() const { return aiFeatureMask_; }
  // The loading progress StartMissionLoading started; the mission starter finishes it once the
  // mission is loaded (empty without an engine that draws).
  ProgressHandle& GetMissionLoadingProgress() { return missionLoading_; }

  // ---- Object and camera viewer (viewer/)
  // Shows a model given as its file bytes (`size` bytes, read as a shape with levels of detail
  // and shadows named `modelName`): in place of the shown one, as the type of the camera's AI
  // entity when the model's ".viewclass" names that type, or, first, on the current island (or
  // "Intro") with a CameraViewer around it. `defaultClass` is the class of vehicles the model
  // stands for when its view class is no reversed vehicle ("house" from the frame loop). Bad
  // bytes write a report line and leave the view as it was. A given skeleton becomes the
  // skeleton of an editable model (the custom skeleton of ObjectViewer::SetCustomAnimation).
  // A view class of "CfgVehicles" previews the model as a vehicle of that class: its type,
  // made in a bank of the view's own, takes the model, and a one-unit mission of its side puts
  // the player in it.
  void ViewModel(const void* data, int size, const char* defaultClass, const char* modelName,
                 Skeleton* skeleton = nullptr);
  // Reads the whole file (banks, else the disk) and shows it with ViewModel; a file that cannot
  // be read writes a report line.
  void ViewModelFile(const char* fileName, const char* defaultClass, Skeleton* skeleton = nullptr);
  // The viewed ObjectViewer (the camera object, or the object of a CameraViewer) takes the
  // phase (wrapped into 0..1) and animation speed 0.
  void SetViewerAnimationPhase(float phase);
  // ObjectViewer::SetCustomAnimation on the viewed object (empty: no custom animation).
  void SetViewerAnimation(const char* fileName);
  // On the viewed object's type: sets the animation source `name` to `value` and gives the
  // lowest minimum and highest maximum over the controllers that use it (the largest float and
  // its negative when none does); 0 and 1 without a viewed object.
  void SetViewerAnimationSource(const char* name, float value, float& minValue, float& maxValue);
  // The non-empty animation source names of the viewed object's type, each once.
  void GetViewerAnimationSources(AutoArray<RStringCT>& names) const;
  // Set by the first ViewModel and kept for the rest of the run (no edit cursor is made then).
  bool IsModelViewActive() const { return modelViewActive_; }

  // ---- Saved state and its registries (save/)
  // The archive version saves are written with.
  static constexpr int kSaveVersion = 23;
  // The save type of the autosave the step writes on request (RequestSave).
  static constexpr int kAutosaveType = 0;
  // The whole world as one walk of the archive, in both directions; the archive's result.
  LSError Serialize(ParamArchive& ar);
  LSError SerializeRunningCameraEffect(ParamArchive& ar);
  LSError SerializeLandscapeState(ParamArchive& ar);
  // After a load: the landscape's id counter passes every loaded entity's id.
  void RaiseObjectIdsPastLoaded();
  LSError SerializeEntityLists(ParamArchive& ar);
  // Writes a save to a temporary file beside `path` and renames it over `path`; a failed
  // write leaves the previous file as it was. `binarized` picks the binary form.
  bool Save(const char* path, bool binarized = false);
  // 0 on success; 2 when the file does not open as a save archive. A failed load is reported
  // and the program goes on.
  int Load(const char* path, bool quiet);
  // Saves 0..7 in the save folder.
  bool SaveGame(int type);
  int LoadGame(int type, bool quiet);
  // The save folder (with "") and the file of a save type; empty for a type outside 0..7.
  RStringCT GetSaveDirectory() const;
  RStringCT GetSaveFileName(int type) const;
  bool DeleteSaveFiles(int type);
  bool CheckUniqueObjectIds() const;
  bool IsSavingInProgress() const { return savingInProgress_ != 0; }
  int GetSavedMode() const { return savedMode_; }
  SaveIdentity& GetSaveIdentity() { return saveIdentity_; }
  int AddSwitchableUnit(Entity* unit);
  bool RemoveSwitchableUnit(Entity* unit);
  const std::vector<SoftLink<Entity>>& GetSwitchableUnits() const { return switchableUnits_; }
  bool IsTeamSwitchEnabled() const { return teamSwitchEnabled_ != 0; }
  void EnableTeamSwitch(bool enable) { teamSwitchEnabled_ = enable ? 1 : 0; }
  // Whether the player plays his unit by hand (saved as "playerManual").
  void SetPlayerManual(bool manual) { playerManual_ = manual ? 1 : 0; }
  // The multiplayer roles the session assigned for the missions this world starts: the items
  // they play, their players and whether AI takes a role nobody holds.
  std::vector<MissionPlayerRole>& GetMissionRoles() { return missionRoles_; }
  const std::vector<MissionPlayerRole>& GetMissionRoles() const { return missionRoles_; }
  void QueueUserFileNotice(const RStringCT& directory, const RStringCT& fileName, const RStringCT& message, bool flag);
  void PopUserFileNotice(bool keep);
  // Opens the message box for the first queued notice when no message box is open; the box's
  // answer takes the notice off the queue.
  void ShowNextFileError();
  const std::vector<UserFileNotice>& GetUserFileNotices() const { return userFileNotices_; }
  const std::vector<UserFileNotice>& GetKeptUserFileNotices() const { return keptUserFileNotices_; }

private:
  // The entity whose matrix entry for the observer answers a visibility or last-seen query, or
  // null when the pair is not tracked: non-AI objects, types that are no sensor type, entities
  // outside the target tracking, the player's own group while the camera is not in the
  // observer's vehicle, the observer's own vehicle, no observer or no matrix.
  const Entity* SensorMatrixTarget(const AIBrain* observer, const Object* object) const;
  template <class T>
  struct Waiting {
    T item;
    float waiting = 0.0f;
  };
  void StepTimeAcceleration();
  bool SavingPossible() const;
  void StepSaveAndLoadRequests();
  // The log line of a save written or loaded: "WHAT: N groups, M units" over the side centres.
  void ReportSavedGameState(const char* what) const;
  // The existing fighting centres update their threat maps from the advanced cursor on;
  // returns their count.
  int UpdateCenterMaps();
  void StepSignatureChecks();

  struct UserDialog {
    std::unique_ptr<Display> display;
    float z = 0.0f;
  };
  template <class Handler>
  bool RouteInput(Handler&& handler);
  void StepCameraBlend(Object* object, float step);
  // The heads-up part of StepOverlays.
  void StepHeadsUpItems();
  // Offers the frame's key and controller-button events to the displays, with key repeat.
  void DispatchKeyEvents();
  // Runs the onPreloadFinished handler in a variable space of its own.
  void RunPreloadFinishedHandler();
  void ClearEntityLists();
  // One trigger per sensor record of the template, in Vehicles, SensorsMap and the
  // synchronisation records of its ids.
  void AddTemplateTriggers(const ArcadeTemplate& mission);

  // Engine and user interface
  Engine* engine_;
  std::vector<UserDialog> dialogs_;
  std::unique_ptr<Display> interruptDisplay_;
  std::unique_ptr<Display> mainDisplay_;
  std::unique_ptr<Display> chatList_;
  std::unique_ptr<Display> chatInput_;
  std::unique_ptr<Display> channelDisplay_;
  std::unique_ptr<Display> messageBox_;
  std::unique_ptr<AbstractUI> ui_;
  std::unique_ptr<Display> cinemaBorder_;
  std::unique_ptr<Display> miniMap_;
  std::unique_ptr<Display> miniMapSmall_;
  std::unique_ptr<LoadingScreenDisplay> loadingScreen_;
  uint32_t loadingScreenStart_ = 0;  // tick count when the loading screen started

  // Scene, state namespace and sensors
  Scene scene_;
  std::unique_ptr<Display> map_;
  std::unique_ptr<SensorList> sensorList_;
  Ref<GameDataNamespace> missionNamespace_;
  std::unique_ptr<Display> sceneOverlay_;
  bool preloadWait_ = false;
  float thermalTime_ = -1.0f;
  float thermalState_[2][2][13] = {};
  int32_t islandSwitchCount_ = 0;

  // Scripts and types
  int32_t nextFSMId_ = 1;
  uint8_t scriptsRunning_ = 0;
  std::vector<Waiting<Ref<Script>>> scripts_;
  std::vector<Waiting<Ref<ScriptVM>>> vms_;
  std::vector<Waiting<std::unique_ptr<FSM>>> fsms_;
  LLink<Script> exclusiveScript_;
  std::vector<VehicleInitMessage> initStatements_;
  Ref<TitleEffect> titleEffect_;
  std::vector<Ref<TitleEffect>> titleLayers_;

  // Mode and time
  int32_t mode_ = kModeSingle;
  int32_t savedMode_ = kModeSingle;
  float accTime_ = 1.0f;
  uint8_t simulatedThisFrame_ = 0;
  uint8_t setupStarted_ = 0;
  uint8_t camUseNVG_ = 0;
  uint8_t camUseTi_ = 0;
  int32_t tiMode_ = 0;
  bool frameNightVision_ = false;
  bool frameThermalVision_ = false;
  int32_t lastChatTime_ = 0;
  RefArray<Entity> effectEntities_;

  // Entity lists
  EntityList fastVehicles_;
  std::vector<CombatEvent> recentCombatEvents_;
  EntitiesDistributed vehicles_;
  EntitiesDistributed animals_;
  EntitiesDistributed slowVehicles_;
  EntityList verySlowVehicles_;
  int32_t verySlowCursor_ = 0;
  // The visits of the very slow list owed and not yet made (see SimulateSlowLists).
  double verySlowOwed_ = 0.0;
  RefArray<Entity> outVehicles_;
  bool clearingEntityLists_ = false;
  SoftLinkArray<Entity> missionVehicles_;
  std::vector<AttachedOnVehicle*> vehicleAttached_;
  SoftLinkArray<Entity> attachedLights_;
  int32_t nearImportanceTime_ = 0;
  int32_t farImportanceTime_ = 0;

  // AI centres and links
  Ref<AICenter> eastCenter_;
  Ref<AICenter> westCenter_;
  Ref<AICenter> guerrilaCenter_;
  Ref<AICenter> civilianCenter_;
  Ref<AICenter> logicCenter_;
  Ref<EntityType> sensorKind_;
  int32_t centerCursor_ = -1;
  uint8_t teamSwitchEnabled_ = 0;
  uint8_t artilleryEnabled_ = 0;
  OLinkObject cameraOn_;
  SoftLink<Entity> playerOn_;
  SoftLink<Entity> realPlayer_;
  std::vector<PlayerListEntry> playerList_;

  // Weather, sky and lighting
  float actualOvercast_ = 0.0f, wantedOvercast_ = 0.0f, speedOvercast_ = 0.0f;
  float actualFog_ = 0.0f, wantedFog_ = 0.0f, speedFog_ = 0.0f;
  float eyeAccommodation_ = 1.0f;
  float glare_ = 0.0f;
  float aperture_ = -1.0f;
  bool eyeAdaptationReset_ = false;
  uint8_t lightingDirty_ = 1;
  int32_t lightingTimer_ = 0;
  float latitude_ = 0.0f;
  float longitude_ = 0.0f;
  float elevationOffset_ = 0.0f;
  double weatherTime_ = 0.0;
  double nextWeatherChange_ = 0.0;

  // Player state and mission flags
  uint8_t playerManual_ = 0;
  uint8_t playerSuspended_ = 0;
  uint8_t cameraFollowsPlayer_ = 0;
  uint8_t viewerMode_ = 0;
  uint8_t mapShown_ = 0;
  uint8_t overlayFlags_[6] = {};
  uint8_t sceneHidden_ = 0;
  uint8_t simulationAllowed_ = 1;
  uint8_t spareFlag_ = 0;
  uint8_t frameDrawn_ = 1;
  uint8_t enableRadio_ = 0;
  uint8_t enableSentences_ = 1;
  uint8_t cameraExternal_ = 0;
  // The global event handlers scripts set (map click, command mode, group icons, team switch),
  // in the order of kGlobalEventHandlerNames; nil while unset.
  std::array<GameValue, 8> globalEventHandlers_;
  // The pending question of a conversation between two units: who asks and who is asked. The
  // question object itself belongs to the conversation, which holds none while nothing is asked.
  SoftLink<Entity> askingUnit_;
  SoftLink<Entity> askedUnit_;
  uint8_t enableEndDialog_ = 1;
  uint8_t forceEnd_ = 0;
  uint8_t forceMap_ = 0;
  uint8_t saveRequested_ = 0;
  uint8_t loadRequested_ = 0;
  uint8_t disableSavingAfterSave_ = 0;
  uint8_t savingEnabled_ = 1;
  uint32_t waitUntil_ = 0;
  uint8_t mapForced_ = 0;
  int32_t userInputDisabled_ = 0;

  // Camera view, radio and mission end
  int32_t camType_ = 0;
  int32_t camTypeCurrent_ = 0;
  int32_t camTypePrevious_ = 0;
  float camBlend_ = 1.0f;
  float camBlendAlt_ = 1.0f;
  Ref<CameraEffect> cameraEffect_;
  CameraShakeManager camShake_;
  // Vehicle, group, command and side channel registrations, in this order.
  RadioListener radioListeners_[4];
  std::unique_ptr<RadioChannel> radio_;
  Ref<BasicSpeaker> defaultSpeaker_;
  float defaultSpeakerPitch_ = 1.0f;
  int32_t endMission_ = 0;
  uint8_t endMissionCheated_ = 0;
  uint8_t missionFailed_ = 0;
  int32_t nextMagazineID_ = 0;
  uint8_t savingInProgress_ = 0;

  // View limits and queues
  float terrainGridHard_ = 0.0f;
  float viewDistHard_ = 0.0f;
  float viewDistMin_ = 0.0f;
  AutoArray<SignatureRequest> signatureQueue_;
  std::vector<MarkedTarget> markedTargets_;
  Ref<EntityAIType> vehicleKindTypes_[static_cast<int>(VehicleKind::Count)];
  Ref<EntityType> markType_;
  Ref<EntityType> smokeType_;
  Ref<EntityType> animatorType_;
  std::vector<PreloadVehicle> preloadVehicles_;
  // Empties the preload list, giving back the models its entries kept.
  void ReleasePreloadVehicles();
  Ref<EntityType> importanceType_;
  RefArray<IPostponedEvent> postponedEvents_;
  LocationList locations_;
  LocationTree staticLocations_;

  // The simulation step's own state.
  float lastPresentStep_ = 0.05f;
  bool simulatedLastStep_ = false;
  // The background check of the first queued bank; null while none runs.
  std::shared_ptr<BankHashChecker> signatureCheck_;

  // Islands, add-ons and missions (init/).
  void RebuildAirports(const ParamEntryPtr& island);
  // Lighting timer 0, lighting dirty, the engine told.
  void ResetLighting();
  // The actual overcast (immediately) and fog to the landscape, when one exists.
  void HandWeatherToLandscape();
  // After new weather or a new date: the sun and the moon are recomputed around the scene's
  // light update; with a landscape it takes the weather (its own weather reset first when
  // asked) and the scene recomputes its light colours.
  void RecomputeLighting(bool resetLandscapeWeather);
  // Places the scene camera with the camera defaults' projection.
  void PlaceSceneCamera(const Vector3& position, const Matrix3& orientation);
  std::vector<std::function<void()>> stepCallbacks_;
  // State machines removed while the script step ran; deleted when it ends.
  std::vector<std::unique_ptr<FSM>> retiredFsms_;
  // Empties the three script lists. During the script step (which walks them by index and runs
  // their items) the slots are only emptied and the state machines retired; the step drops the
  // slots afterwards (world_scripts.cpp).
  void ClearScriptLists();
  ParamOwnerList ownerList_;
  RefArray<AIBrain> agents_;
  int32_t aiFeatureMask_ = 3;
  // The sensing query installed before this world, put back when it goes.
  LineOfSightFunction previousLineOfSight_;
  SavedCenterLookup previousCenterLookup_;
  // The centres the receipt of the network's centre and command messages reaches.
  AIMessageWorld previousAIMessageWorld_;
  // The statistics' answers installed before this world, put back when it goes.
  std::unique_ptr<AIStatsWorld> previousStatsWorld_;
  bool cheatEndRequested_ = false;
  int32_t lastSaveTime_ = 0;
  ProgressHandle missionLoading_;
  // Ambient life, environment sounds, geography and airports (environment/).
  std::unique_ptr<AmbLifeManager> ambLife_;
  // The listener ambient life is simulated around: an object placed at the scene camera.
  Ref<Object> ambientListener_;
  std::unique_ptr<IEnvSoundManager> envSounds_;
  SoundPars envSoundOverride_;
  float gridOffsetX_ = 0.0f;
  float gridOffsetY_ = 0.0f;
  AutoArray<GridLevel> gridLevels_;
  std::vector<Airport> airports_;
  // Sounds of fast shots near the camera.
  struct SupersonicEntry {
    Ref<AbstractWave> nearCrack;  // null until started
    Ref<AbstractWave> farCrack;   // null until started
    OLinkObject entity;
  };
  std::vector<SupersonicEntry> supersonicEntities_;
  struct FlybyEntry {
    Ref<AbstractWave> sound;  // null until started
    int32_t playTime = 0;     // game time, ms
    OLinkObject shot;
  };
  std::vector<FlybyEntry> flybySounds_;
  uint8_t outsideSoundFilter_ = 0;

  // The shell's view of this world (simulation and scene gates), registered while it lives.
  std::unique_ptr<AppWorldState> appState_;
  // The mission model's view of this world, installed while it lives, and what it replaced.
  std::unique_ptr<MissionWorldFunctions> missionFunctions_;
  MissionWorldFunctions* previousMissionFunctions_ = nullptr;
  // What entities ask of this world (frame counters, the camera's object), installed while it
  // lives.
  std::unique_ptr<EntityServices> entityServices_;
  EntityServices* previousEntityServices_ = nullptr;
  std::unique_ptr<SoldierDeathServices> deathServices_;
  SoldierDeathServices* previousDeathServices_ = nullptr;
  std::unique_ptr<PlayerControlInput> playerInput_;
  PlayerControlInput* previousPlayerInput_ = nullptr;
  std::unique_ptr<CarDriverInput> carInput_;
  CarDriverInput* previousCarInput_ = nullptr;
  std::unique_ptr<HeliPilotInput> heliInput_;
  HeliPilotInput* previousHeliInput_ = nullptr;
  std::unique_ptr<SeaGullPilotInput> gullInput_;
  SeaGullPilotInput* previousGullInput_ = nullptr;
  std::unique_ptr<DetectorWorld> detectorWorld_;
  DetectorWorld* previousDetectorWorld_ = nullptr;
  std::unique_ptr<CutSceneTitlePlayer> cutSceneTitles_;
  CutSceneTitlePlayer* previousCutSceneTitles_ = nullptr;
  std::unique_ptr<DamageServices> damageServices_;
  DamageServices* previousDamageServices_ = nullptr;
  // The AI units steer the AI soldiers (their subgroup's command and formation).
  std::unique_ptr<SoldierAIServices> soldierAI_;
  SoldierAIServices* previousSoldierAI_ = nullptr;
  std::unique_ptr<AIUnitThinkFunctions> unitThink_;
  AIUnitThinkFunctions* previousUnitThink_ = nullptr;
  std::unique_ptr<ReplicationServices> replicationServices_;
  ReplicationServices* previousReplicationServices_ = nullptr;
  std::unique_ptr<LandscapeWorldLink> landscapeLink_;
  // The landscape's hit effects reach the world's effects, sounds and units through it.
  std::unique_ptr<LandscapeHitLink> hitLink_;
  // The video decoders' audio output maker before the world installed its own.
  Ref<VideoAudioOutput> (*previousVideoSound_)() = nullptr;
  // Files the landscape's named locations into staticLocations_ (declared after it).
  std::unique_ptr<LandscapeLocationIndex> locationIndex_;
  std::unique_ptr<SceneWorldLink> sceneLink_;
  mutable AutoArray<OLinkObject> smokeClouds_;
  bool groundLayerCover_ = false;

  // Camera placement, visibility and preloading of the frame (frame/).
  std::unique_ptr<WorldFrameState, WorldFrameStateDeleter> frame_;

  // Saved state (save/).
  LSError SerializeWorldKeys(ParamArchive& ar);
  LSError SerializeLocations(ParamArchive& ar);
  LSError SerializeSwitchableUnits(ParamArchive& ar);
  // An entity list's array "Vehicles" (save/world_save_entities.cpp); OutVehicles as the array
  // of its name.
  LSError SerializeEntityList(ParamArchive& ar, const char* name, EntityList& list);
  LSError SerializeOutVehicles(ParamArchive& ar);
  LSError SerializeDistributed(ParamArchive& ar, const char* name, EntitiesDistributed& list);
  LSError SerializeScripts(ParamArchive& ar);
  // The load's two walks over a parsed save. CheckSaveFile runs them with loadCheck_ set: the
  // walk's reads land in the world's members as usual but everything they touch is put back
  // afterwards (SaveWalkState) and the steps with effects outside the walk (island switch,
  // add-on activation, clearing the lists) are skipped.
  LSError CheckSaveFile(ParamFile& file);
  LSError WalkSaveFile(ParamFile& file);
  // The island switch of a load: only when the saved island is not the loaded one.
  void SwitchIslandForLoad(const RStringCT& worldName);
  // The identity a save records: the current mission (campaign, island, folders, parameters)
  // with the world's own keys (battle, difficulty, add-ons, real file name).
  SaveIdentity CurrentMissionIdentity() const;
  // A load's identity becomes the current mission, and its add-ons are activated.
  void ApplyMissionIdentity();
  struct SaveWalkState;
  uint8_t loadCheck_ = 0;
  SaveIdentity saveIdentity_;
  std::vector<MissionPlayerRole> missionRoles_;
  std::vector<SoftLink<Entity>> switchableUnits_;
  std::vector<UserFileNotice> userFileNotices_;
  std::vector<UserFileNotice> keptUserFileNotices_;
  uint8_t showSubtitles_ = 1;
  uint8_t drawGroupIcons2D_ = 0, drawGroupIcons3D_ = 0, selectableGroupIcons_ = 0, drawHCCommand_ = 0;
  uint8_t showHUD_ = 1;

  // Object and camera viewer (viewer/).
  // The vehicle preview of a model: the view's own type bank and the type it made (held while
  // the bank lives, so that the bank never lists a type that went; both go together).
  bool PreviewVehicle(const ParamEntryPtr& viewClass, LODShapeWithShadow* shape, const Vector3& start);
  bool modelViewActive_ = false;
  std::unique_ptr<VehicleTypeBank> viewerTypeBank_;
  Ref<EntityType> viewerVehicleType_;
};
