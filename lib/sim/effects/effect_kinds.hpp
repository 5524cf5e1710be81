#pragma once

// Shots' ammunition aside, the effects and world objects as the entity creation tables know them:
// smoke, explosions, craters, lights, sounds, destruction effects, particle sources, things
// (effects/things/), buildings, lamps, markers, flags and doors. Least forms: each class with its class token and
// the visual state its type makes, nothing more; the effects and world-objects subsystem grows
// them into the objects with their simulation.
//
// Main thread only.

#include "entity/entity.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/destruction/destruction_effects.hpp"
#include "sim/effects/objects/door_messages.hpp"
#include "sim/effects/objects/fireplace.hpp"
#include "sim/effects/objects/flag.hpp"
#include "sim/effects/objects/flag_carrier.hpp"
#include "sim/effects/objects/light_point_entity.hpp"
#include "sim/effects/objects/street_lamp.hpp"
#include "sim/effects/objects/vasi_lights.hpp"
#include "sim/effects/particles/particle_source.hpp"
#include "sim/effects/particles/smoke.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/sounds/sound_objects.hpp"
#include "sim/effects/things/thing.hpp"
#include "sim/effects/things/thing_effect_light.hpp"
#include "sim/effects/things/thing_type.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/effects/triggers/marker_targets.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

// Effects made by the plain and internal types' tables.
// SmokeSourceVehicle: destruction_effects.hpp.
// Explosion, Crater, CraterOnVehicle, Slop, Smoke and Cloudlet: smoke.hpp.
// An invisible entity that plays one dynamic sound (a "CfgSFX" class) where it stands.
class DynSoundSource : public Entity {
  SIM_CLASS_TOKEN(DynSoundSource, Entity)
  explicit DynSoundSource(EntityType* type);
  ~DynSoundSource() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(DynSoundSource)); }
  // The sound's simulation (the world's fixed sound sources name it): the "CfgSFX" class it
  // plays; an empty name plays nothing.
  const RStringCT& GetSimulationName() const { return simulationName_; }
  void SetSimulationName(const RStringCT& name);
  DynSoundObject* GetSound() const { return sound_.GetRef(); }

  void Simulate(float deltaT, int precision) override;
  // The entity's keys, then the sound's name as "name".
  LSError Serialize(ParamArchive& ar) override;
  // Created elsewhere by its own creation record (the sound's name after the entity's items);
  // no general or damage updates (-1); position updates as any entity.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;

private:
  RStringCT simulationName_;
  Ref<DynSoundObject> sound_;
};
// ObjectDestructed and DestructionEffects: destruction_effects.hpp.
// CParticleSource: particle_source.hpp.

// World objects.
// What a node of a building's path graph lets a unit do there: the ends of a ladder, or the
// begin or end of a named user action.
class PathAction : public RefCount {
public:
  enum Kind { kLadderTop, kLadderBottom, kUserActionBegin, kUserActionEnd };
  PathAction(Kind kind, int ladder, const RStringCT& name) : kind_(kind), ladder_(ladder), name_(name) {}
  Kind GetKind() const { return kind_; }
  // The ladder's index (ladder ends) or -1.
  int Ladder() const { return ladder_; }
  // The user action's name (user actions) or empty.
  const RStringCT& Name() const { return name_; }

private:
  Kind kind_;
  int ladder_;
  RStringCT name_;
};
struct BuildingPathNode {
  AutoArray<int> neighbours;
  Ref<PathAction> action;
};
// A ladder: its two ends, vertex indices of the model's memory level.
struct LadderInfo {
  int top = -1;
  int bottom = -1;
};

// The ladder actions a soldier may be offered at a building.
enum class LadderAction { kNone, kOnUp, kOnDown, kOff };
// "LadderOnUp", "LadderOnDown", "LadderOff"; null for kNone.
const char* LadderActionName(LadderAction action);

// A weapon or a magazine of a building's weapon cargo shown on one of its weapon proxies: the
// item's model, held in use while the object lives.
class DroppedWeaponObject : public Object {
  SIM_CLASS_TOKEN(DroppedWeaponObject, Object)
  explicit DroppedWeaponObject(WeaponType* weapon);
  explicit DroppedWeaponObject(MagazineType* magazine);
  ~DroppedWeaponObject() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(DroppedWeaponObject)); }
  const WeaponType* GetWeapon() const { return weapon_.GetRef(); }
  const MagazineType* GetMagazine() const { return magazine_.GetRef(); }

private:
  Ref<WeaponType> weapon_;
  Ref<MagazineType> magazine_;
};

class Building : public EntityAIFull, public IPaths {
  SIM_CLASS_TOKEN(Building, EntityAIFull)
  // Stepped every 0.5 s (every step with reflectors), from a random phase; a static object
  // whose destruction kind is its type's, a building without deformation taken as a plain
  // building.
  Building(EntityType* type, ObjectId id, int flag);
  // Its lights burn while it stands; then the armed entity's step and the carried flag.
  void Simulate(float deltaT, int precision) override;
  // Back to the building as made: no damaged variant, none loading.
  void ResetStatus() override;
  // The armed entity's destruction effects, on its damaged variant too when one replaced it;
  // its lights go out and it is marked destroyed.
  void StartDestructionEffects(Object* killer, float damage, float a, float b) override;
  // Heavy over 10 t.
  bool IsHeavy() const override { return GetMass() > 10000.0f; }
  // The type's feature size; a lit building without one of its own stands out as 1 at range
  // values above 300 or below 5.
  float GetFeatureSize(float range) const override;
  // Saved also once a damaged variant replaced it or while it holds animation phases (an
  // island building otherwise only when damaged).
  bool NeedsSaving() const override;
  // Types showing their weapon cargo draw the cargo's weapons, then its magazines, one on each
  // weapon proxy ("proxyweapon", "proxysecweapon"); other types draw their proxies as the
  // armed entity does.
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;
  // What the weapon proxies showed in the last drawing, one per proxy filled.
  const RefArray<DroppedWeaponObject>& ShownCargo() const { return shownCargo_; }
  // After the armed entity's keys: the damaged variant that replaced it ("DamagedBuilding").
  LSError Serialize(ParamArchive& ar) override;
  // Use counts of the type's positions, one per position.
  AutoArray<int>& PositionUse() { return positionUse_; }
  // The house number shown on the type's plates: the object number + 1.
  void SetIds(int objectNumber, ObjectId id) override;
  const RStringCT& GetHouseNumber() const { return houseNumber_; }
  // A building that shows its weapon cargo on weapon proxies is never drawn, nor its shadow,
  // in an instanced run (each one shows its own cargo).
  bool CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const override;
  bool CanInstanceShadow(int level) const override;
  // The object's level, then the house-number plates of that level.
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;
  // The top and bottom of the type's ladder in world coordinates; false for no such ladder.
  bool GetLadderEnds(int ladder, Vector3& top, Vector3& bottom) const override;
  // The ladder action offered to the unit for the ladder: "LadderOff" to a soldier on it; else,
  // while the building stands, "LadderOnUp" within 2 m of the bottom, "LadderOnDown" within 2 m
  // of the top. None to a unit in a vehicle.
  LadderAction LadderActionFor(const EntityAI* unit, int ladder) const;
  // The first ladder offering the unit an action, with it; -1 and kNone when none does.
  int FindLadderAction(const EntityAI* unit, LadderAction& action) const;
  // Performs a ladder action for the soldier on the ladder; false for another action name.
  bool PerformLadderAction(const char* action, EntityAI* unit, int ladder);
  // The menu's form of the action above, and its performing; other types go to the armed
  // entity.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  void PerformAction(const Action& action, AIBrain* unit) override;

  // Damage changed: a building whose listed hit point ("replaceDamagedHitpoints") reached
  // "replaceDamagedLimit" starts loading its damaged variant ("replaceDamaged"), once, on the
  // machine responsible for it (the server for landscape objects, else the owner); one
  // destroyed outright is reported destroyed.
  void OnDamageChanged() override;
  // Swaps in the damaged variant of the loaded type: bounding centres aligned, the damage and
  // the hit points of the same names copied; the building is hidden. False when the variant
  // cannot be made.
  bool ReplaceByDamaged(EntityType* type);
  // Tells the session that the building is destroyed or replaced.
  void NotifyDestruction(bool immediate);
  Entity* GetDamagedReplacement() const { return damagedReplacement_.GetRef(); }
  Entity* GetDamagedPreload() const { return damagedPreload_.GetRef(); }

private:
  bool ResponsibleForReplacement() const;

  RStringCT houseNumber_;
  Ref<Entity> damagedReplacement_;
  Ref<Entity> damagedPreload_;
  bool animatorRunning_ = false;
  AutoArray<int> positionUse_;
  RefArray<DroppedWeaponObject> shownCargo_;

public:
  // Its own step never moves its phases: an animator entity does, from the first new phase
  // asked for (one at a time, in the world's distributed list) until all reach their wanted
  // phases.
  bool HasAnimator() const override { return true; }
  void StartAnimator() override;
  void AnimatorFinished() override { animatorRunning_ = false; }
  bool AnimatorRunning() const { return animatorRunning_; }
  // The first of its type's positions (points of the model's path level, placed by the
  // building's transform) within sqrt(maxDistance2) of the point; -1 for none, also while the
  // path level is not loaded.
  int FindPosition(const Vector3& point, float maxDistance2) const override;
  int GetEntrance(int i) const override;
  int GetPosition(int i) const override;
  Vector3 GetNodePosition(int node) const override;
  int FindNearestNode(const Vector3& point, Vector3& nodePosition) const override;
  Vector3 GetLadderEndPosition(int ladder, bool top) const override;
  const PathAction* GetNodeAction(int node) const override;
  int GetNodeCount() const override;
  int GetNeighbourCount(int node) const override;
  int GetNeighbour(int node, int i) const override;
};
// A church strikes the quarters and the hours by the world's clock ("CfgSFX" >> "Church":
// "smallBell" for the quarters, "largeBell" for the hours on a 12-hour dial), one stroke every
// 2 s, its clock a little off (up to a minute, drawn from the shots' world generator).
class Church : public Building {
  SIM_CLASS_TOKEN(Church, Building)
  Church(EntityType* type, ObjectId id);
  int GetClassSize() const override { return static_cast<int>(sizeof(Church)); }
  // The bells' step with the world clock's time of day.
  void Sound(bool isCameraObject, float deltaT) override;
  // The bells at a time of day (fraction of a day): the counts a quarter or an hour sets, then
  // a stroke when the last one is 2 s old. Silent once destroyed.
  void StrikeBells(float timeOfDay, float deltaT);
  int SmallStrokes() const { return smallStrokes_; }
  int HourStrokes() const { return hourStrokes_; }
  float TimeOffset() const { return timeOffset_; }
  void SetTimeOffset(float days) { timeOffset_ = days; }

private:
  void PlayBell(const char* entry);

  int smallStrokes_ = 0;
  int hourStrokes_ = 0;
  float strokeTimer_ = 0.0f;
  float timeOffset_ = 0.0f;
};
// A fountain plays its type's "sound" ("CfgSounds" class) looping where it stands, heard within
// 100 m; nothing else of it is simulated.
class Fountain : public Building {
  SIM_CLASS_TOKEN(Fountain, Building)
  Fountain(EntityType* type, ObjectId id);
  ~Fountain() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(Fountain)); }
  void Simulate(float deltaT, int precision) override;
  SoundObject* GetSound() const { return sound_.GetRef(); }

private:
  Ref<SoundObject> sound_;
};
// Fireplace: fireplace.hpp; StreetLamp: street_lamp.hpp; VASILights: vasi_lights.hpp; Flag: flag.hpp;
// FlagCarrier: flag_carrier.hpp.
// LaserTarget, ArtilleryMarkerTarget, NVMarkerTarget: marker_targets.hpp.
// A door: a transport without crew. Stepped every 0.5 s; its general and position updates are
// its own kinds (246, 247) with the transport's items.
class Door : public Transport {
  SIM_CLASS_TOKEN(Door, Transport)
  Door(EntityType* type, int flag);
  int GetClassSize() const override { return static_cast<int>(sizeof(Door)); }
  // Never dead nor overturned: the transport's step, without coming to rest, then the carried
  // flag.
  void Simulate(float deltaT, int precision) override;
  // The transport's AI step; a driving unit told to stop (STOPPING) has the door stand at once
  // and is told it stopped.
  void SimulateAI(float deltaT, int precision) override;

private:
  // Keeps the rest test from stopping the door.
  bool keepMoving_ = true;

public:
  int GetNetworkMessageType(int messageClass) const override;
};

// Types.
class BuildingType : public EntityAIType {
  SIM_CLASS_TOKEN(BuildingType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(BuildingType)); }
  // After the armed type's step: the entrances and positions of the model's path level, the
  // points named "In%d" and "Pos%d" for 1, 2, ... up to the first number that is missing.
  void InitShape() override;
  // The path graph, the ladders ("ladders": pairs of memory-level selections, top first) and
  // the user-action points ("ActionBegin%d", "ActionEnd%d" selections of the path level with
  // the action's name in the class entry of the same name). Missing ladder selections and
  // points already holding an action are reported.
  void ReadPathGraph();

  AutoArray<int> entrances;  // point indices of the path level
  AutoArray<int> positions;
  // One node per point of the path level: its neighbours along the level's polygons and along
  // ladders whose both ends lie within 1 m of a node, and what a unit may do there.
  AutoArray<BuildingPathNode> pathNodes;
  AutoArray<LadderInfo> ladders;
  // The house-number plates per level: the selection and colour of the class "HouseNumbers"
  // in the font "fontPlate" names; empty lists without that class.
  PlateInfo plates;
  void DeinitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // After the armed type's keys: the damaged variant's keys.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // How the AI weighs being inside ("coefInside", "coefInsideHeur").
  float coefInside = 1.0f;
  float coefInsideHeur = 1.0f;
  // Whether the class lists marker lights or, without those, reflectors.
  bool hasLights = false;
  // A lit building counts as a supplier too.
  bool IsSupplier() const override { return EntityAIType::IsSupplier() || hasLights; }
  RStringCT replaceDamaged;
  float replaceDamagedLimit = 0.9f;
  AutoArray<RStringCT> replaceDamagedHitpoints;
};

// The entity that waits for a building's damaged variant to load, then swaps it in. It goes when
// the building does, when the variant cannot be made, or after the swap.
class PreloadDamagedBuilding : public Entity {
  SIM_CLASS_TOKEN(PreloadDamagedBuilding, Entity)
  PreloadDamagedBuilding(EntityType* type, Building* building, const RStringCT& typeName);
  int GetClassSize() const override { return static_cast<int>(sizeof(PreloadDamagedBuilding)); }
  void Simulate(float deltaT, int precision) override;
  Building* GetBuilding() const { return dynamic_cast<Building*>(building_.GetLink()); }

private:
  SoftLink<Object> building_;
  RStringCT typeName_;
  Ref<EntityType> loaded_;
};
class ChurchType : public BuildingType {
  SIM_CLASS_TOKEN(ChurchType, BuildingType)
  using BuildingType::BuildingType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(ChurchType)); }
};
class FountainType : public BuildingType {
  SIM_CLASS_TOKEN(FountainType, BuildingType)
  using BuildingType::BuildingType;
  // After the building's keys: "sound".
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  RStringCT sound;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(FountainType)); }
};
class LaserTargetType : public EntityAIType {
  SIM_CLASS_TOKEN(LaserTargetType, EntityAIType)
  using EntityAIType::EntityAIType;
  // After the armed type's step: the marker model's drawing flags (PrepareMarkerShape).
  void InitShape() override;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(LaserTargetType)); }
};
class ArtilleryMarkerTargetType : public EntityAIType {
  SIM_CLASS_TOKEN(ArtilleryMarkerTargetType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(ArtilleryMarkerTargetType)); }
};
class NVMarkerTargetType : public EntityAIType {
  SIM_CLASS_TOKEN(NVMarkerTargetType, EntityAIType)
  explicit NVMarkerTargetType(const char* name, EntityType* base = nullptr) : EntityAIType(name, base) {}
  explicit NVMarkerTargetType(const ParamEntryPtr& cls) : EntityAIType(cls) { ReadMarker(cls); }
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override {
    EntityAIType::Load(cls, shapeName);
    ReadMarker(cls);
  }
  // The light of the class "NVGMarker" inside the type's class.
  void ReadMarker(const ParamEntryPtr& cls);
  // After the armed type's step: the marker model's drawing flags (PrepareMarkerShape).
  void InitShape() override;
  Color diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  float brightness = 1.0f;
  bool blinking = false;
  bool onlyInNvg = false;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(NVMarkerTargetType)); }
};
class DoorType : public TransportType {
  SIM_CLASS_TOKEN(DoorType, TransportType)
  using TransportType::TransportType;
  // The transport type's keys, then the plain type's keys of the class once more (what the
  // transport's keys changed of those goes back to the class's values).
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(DoorType)); }
};

// The landscape's creator of the objects of typed model classes (SetTypedLandscapeObjectCreator):
// street lamps of a StreetLampType, and buildings, churches, fountains and approach lights by
// their type's simulation; null (a plain object) for anything else.
Object* CreateTypedLandscapeObject(LODShape* model, const RStringCT& modelClass, int objectNumber, ObjectId id);

// Installs the type and effect classes of this library into the registries, and the typed
// landscape-object creator (idempotent).
void RegisterEffectsEntityKinds();
