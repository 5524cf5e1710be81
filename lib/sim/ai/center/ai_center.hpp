#pragma once

// AICenter: the AI centre of one side. It owns the side's groups, its two radio channels (the
// side channel and the command channel), the side's friendship toward the four playing sides,
// the nine formation shapes its subgroups use, the skill and precision coefficients of its
// units, the identity counters and the side's threat map (playing sides only). The world holds
// one centre per side (EAST, WEST, GUER, CIV and LOGIC) and drives its think and update steps.
//
// Friendship: 1 full friendship, 0 full enmity; a side is friendly from 0.6 on (the stored
// float compared with the double 0.6). A centre made without a mission stands as a fresh
// centre of the least form did: its own side and CIV friends, the other fighting sides
// enemies; mission start sets every value from the mission's intel.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "sim/ai/ai_base.hpp"
#include "sim/ai/center/ai_center_support.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/threat/ai_threat_map.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_channel.hpp"

class ArcadeGroupInfo;
class ArcadeUnitInfo;
class EntityAIFull;
class Person;
struct UnitIdentity;
class ArcadeIntel;
class ArcadeTemplate;
class TargetNormal;
class VehicleTypeBank;

// One place of a formation: a negative reference places the unit at (x, z) from the formation's
// origin; otherwise at (x, z), scaled by the formation size, from the unit the reference names.
// The direction is the unit's watch direction in the formation.
struct FormationPlace {
  int32_t reference = 0;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float direction = 0.0f;
  bool enabled = true;
  // The pattern entry's fifth value (0 for fixed places).
  uint8_t flag = 0;
};

// A formation: the places of the first units, then a pattern repeated for the others.
struct FormationShape {
  AutoArray<FormationPlace> fixed;
  AutoArray<FormationPlace> pattern;

  // The place of unit number i with its resolved reference: entry i of fixed while i is below
  // its length; beyond, entry k = (i - F) mod P of the pattern, with reference i - k plus the
  // entry's. A shape without pattern answers its last fixed place (or a zero place).
  FormationPlace PlaceOf(int i) const;
};

class AICenter : public AI, public SideInfo, public SerializeClass {
public:
  static constexpr int kFormationCount = 9;
  static constexpr int kPlayingSides = 4;
  // Loading archives older than this reads the fixed group slots "Group0" .. "Group27".
  static constexpr int kGroupsArrayVersion = 6;
  static constexpr int kOldGroupSlots = 28;

  // mode: AICenterMode (0 disabled, 1 single player, 2 intro, 3 multiplayer).
  AICenter(int side, int mode);
  ~AICenter() override;

  int GetSide() const { return side_; }
  int GetMode() const { return mode_; }
  // The centre mode under its older name.
  int GetKind() const { return mode_; }

  // ---- Side relations.
  // The friendship toward a playing side; 1 for any other side value.
  float GetFriendship(int side) const { return side >= 0 && side < kPlayingSides ? friends_[side] : 1.0f; }
  // Sets the friendship toward a playing side; other side values change nothing.
  void SetFriendship(int side, float value) {
    if (side >= 0 && side < kPlayingSides) friends_[side] = value;
  }
  // Playing sides by friendship; FRIENDLY always friendly; any other side value never.
  bool IsFriendly(int side) const override;
  // Playing sides by friendship; ENEMY always an enemy; any other side value never.
  bool IsEnemy(int side) const override;
  bool IsNeutral(int side) const override { return false; }
  // True only for UNKNOWN, whatever the centre.
  static bool IsUnknown(int side);

  // ---- Multiplayer and steps.
  // Prepares the centre for a multiplayer game.
  void InitMultiplayer() { multiplayer_ = true; }
  bool IsMultiplayer() const { return multiplayer_; }
  // One AI step of the side (ai_center_guard.cpp): the guarding recomputation when its time
  // has come, then the support recomputation when its time has come.
  virtual void Think();
  // The centre's initial planning at mission start, without or with the sensor data.
  virtual void InitialPlanning(bool withSensors) {}

  // ---- Mission start (ai_center_mission.cpp). Needs the mission start services
  // (mission_start.hpp): the entities made are appended to the init list in creation order.
  // Builds the side's groups from the template, then checks them ("Structure invalid after
  // init").
  void InitMission(const ArcadeTemplate& mission, MissionInitList& initList);
  // Counters and resources reset, friendship from the intel, skill; then each template group of
  // the side (counted by side alone) becomes a group: its items but the cargo soldiers, then
  // those, the player and switchable units bound; the group's leader chosen and its units
  // sorted; a group left without units is removed.
  void CreateGroupsFromTemplate(const ArcadeTemplate& mission, MissionInitList& initList);
  // The unit of one item: a soldier's own brain, or a crewed vehicle's effective commander once
  // its driver and gunners are made and seated; null when the item yields nothing. In
  // multiplayer the roles of the item (group and unit index among this side's) that neither a
  // player nor AI takes leave their seats empty: a soldier's role yields no soldier.
  AIBrain* CreateUnitFromItem(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, bool multiplayer,
                              AIGroup& group, int groupIndex, int unitIndex, MissionInitList& initList);
  // The viewer mode's mission: one group of the unit made from the item (no template, no
  // multiplayer), the centre friendly to every side; the vehicle's commander leads, the person
  // is named "Dummy Bummy" and starts as the player. The unit; null (and no group) when the item
  // yields none.
  AIBrain* InitViewerMission(const ArcadeUnitInfo& item, MissionInitList& initList);
  // A crew person of the vehicle type's "crew" class with the rank, at the vehicle; null (and
  // "Invalid crew %s in %s") when that class makes no person.
  AIBrain* CreateCrewMember(EntityAIFull& vehicle, int rank, MissionInitList& initList);
  // The next generated identity for the person, from the woman or the soldier counter.
  void NextIdentity(UnitIdentity& identity, const Person& person);
  // A created unit's generated identity: at once in multiplayer, else postponed to the world's
  // event queue (applied then while the unit still waits for it).
  void InitPersonIdentity(Person& person);

  // ---- Groups.
  int GroupCount() const { return groups_.Size(); }
  AIGroup* GetGroup(int i) const { return groups_[i].GetRef(); }
  // Appends the group, makes this its centre and gives it the id; id 0 takes the lowest id that
  // no current group holds (1 .. n+1). The group's index. A group made here once the centre is
  // in a session (it has a network id) and that has no network id of its own is announced to
  // the peers through the installed announcer.
  int AddGroup(AIGroup* group, int id = 0);
  // A new group of the centre under the lowest free id, its first waypoint at the origin and an
  // ARCADE mission started; null when the centre already has `maxGroups` groups.
  AIGroup* CreateGroup(int maxGroups);
  using GroupAnnouncer = void (*)(AIGroup& group);
  // Installs the announcer (null: none); the one replaced.
  static GroupAnnouncer SetGroupAnnouncer(GroupAnnouncer announcer);
  // Removes the first entry of the group; logs "Not found." when it is not there.
  void RemoveGroup(AIGroup* group);
  // Makes the group's best leader candidate its leader; false when it has none.
  bool SelectLeader(AIGroup& group);
  // Hands the group a mission: its mission machine starts over with it.
  void SendMission(AIGroup& group, const Mission& mission);

  // The units of all groups, slot by slot (empty slots count and read as null).
  int UnitCount() const;
  AIBrain* GetUnit(int index) const;

  // The entities made for the units while no world list holds them yet (a unit only links its
  // person): kept by centres made from a template without a world.
  void HoldNewPerson(Entity* person) { newPersons_.Add(Ref<Entity>(person)); }
  void ReleaseNewPersons() { newPersons_.Clear(); }
  int NewPersonCount() const { return newPersons_.Size(); }

  // ---- Formations.
  const FormationShape& GetFormation(int formation) const;
  // Installs the shape of one formation (a value outside the formations changes nothing).
  void SetFormation(int formation, const FormationShape& shape) {
    if (formation >= 0 && formation < kFormationCount) formations_[formation] = shape;
  }
  // Reads "cfgFormations" >> the side's class; every formation the configuration leaves out
  // takes the default line.
  void LoadFormations();
  // The default formation: a line that grows alternately to the left and to the right.
  static FormationShape DefaultFormation();

  // ---- Skill.
  // Whether the side counts as an enemy of the players: in multiplayer when no player role has
  // this side, otherwise when its friendship toward the player's side is below 0.6. The
  // coefficients become the current difficulty's enemy or friendly skill and precision.
  void InitSkill(bool multiplayer, int playerSide, bool sideHasPlayerRole);
  float GetSkillCoef() const { return skillCoef_; }
  float GetPrecisionCoef() const { return precisionCoef_; }

  // ---- Target knowledge (ai_center_targets.cpp). One record per object anybody of the side
  // knows, found through an index by the object's identity.
  int TargetCount() const { return targets_.Size(); }
  AITargetInfo* GetTarget(int i) const { return targets_[i].GetRef(); }
  // The record of an object, or null.
  AITargetInfo* FindTargetInfo(const Object* object) const;
  // Knowledge of the entity as if seen `age` seconds ago; nothing when it has a record.
  void AddKnownTarget(EntityAI* entity, float age);
  // A group's target merged into the side's knowledge (UpdateTargetInfo).
  void TargetReported(AIGroup* group, const TargetNormal& target);
  void UpdateTargetInfo(const TargetNormal& target);
  // Every target of the group's list reported (after the group thought).
  void ReportGroupTargets(AIGroup& group);
  // Drops the object's record (a record in the map first leaves it).
  void RemoveTargetInfo(const Object* object);
  // The hand-over to the threat map: enemies that qualify enter it, entries seen more than
  // 450 s ago leave it; the single-record form re-enters one record.
  void UpdateMapTargets();
  void UpdateMapTargets(AITargetInfo& info);
  void RemoveStaleMapTargets();
  // Drops the records that are not in the map and either older than 7200 s or of objects that
  // can no longer be restored.
  void PurgeTargets();
  // Every group reports its target list; with updateMap the targets then enter the map, which
  // applies its events at once.
  void UpdateTargetLists(bool updateMap);

  // ---- Threat map (ai_center_targets.cpp). The threat of a square as one number, (byte 0 +
  // byte 1 + byte 2) x 0.33 x 50; 0 without a map or outside the grid.
  float GetThreat(int x, int z) const;
  float GetThreatAt(const Vector3& position) const;
  int32_t GetMapCell(int x, int z) const;
  // Once per frame: the hand-over once a second, then (while the job is idle) the events
  // handed to the map, its update on the main thread without workers, the changes told to the
  // subgroups, and the job submitted with workers.
  virtual void UpdateMap();
  // Replaces the map (a centre of a playing side; tests give it their own terrain).
  void SetMap(std::unique_ptr<AIMap> map) { map_ = std::move(map); }

  // ---- Guarding (ai_center_guard.cpp).
  // The guard task of a group at a GUARD waypoint; a new group is registered and the
  // recomputation runs at once.
  GuardTask GetGuardTask(AIGroup* group);
  // Appends a guarded point; its index.
  int AddGuardingPoint(const Vector3& position);
  void UpdateGuarding();
  const AutoArray<GuardingGroupRecord>& GetGuardingGroups() const { return guardingGroups_; }
  const AutoArray<GuardingVehicleRecord>& GetGuardingVehicles() const { return guardingVehicles_; }
  const AutoArray<GuardingPointRecord>& GetGuardingPoints() const { return guardingPoints_; }
  Time GetGuardingValid() const { return guardingValid_; }

  // ---- Support (ai_center_guard.cpp). Actions are SupportAction values.
  void RegisterSupportGroup(AIGroup* group);
  void AddSupportRequest(AIGroup* group, int action);
  void RemoveSupportRequest(AIGroup* group);
  bool IsSupportAvailable(int action) const;
  bool IsSupportAssigned(const AIGroup* group, int action) const;
  bool IsSupportRequested(const AIGroup* group, int action) const;
  // The healing orders of a supplying group's medics for the wounded of the group it serves.
  // Each patient given a medic is marked attended by him (EntityAI::SetAttendance) and is
  // passed over while the mark stands; the healing command clears it when it ends.
  AutoArray<SupportHealOrder> SupportReady(AIGroup* group);
  void UpdateSupport();
  const AutoArray<SupportTargetRecord>& GetSupportTargets() const { return supportTargets_; }
  const AutoArray<SupportGroupRecord>& GetSupportGroups() const { return supportGroups_; }
  Time GetSupportValid() const { return supportValid_; }
  // The generator the recomputation periods draw from (the global one by default).
  void SetRandomGenerator(RandomGenerator* generator) { random_ = generator ? generator : &GRandGen; }

  // ---- Other state.
  float GetResources() const { return resources_; }
  int& SoldierCounter() { return soldier_; }
  int& WomanCounter() { return woman_; }
  AIMap* GetMap() const { return map_.get(); }
  bool HasMap() const { return map_ != nullptr; }
  RadioChannel& GetSideChannel() { return sideChannel_; }
  RadioChannel& GetCommandChannel() { return commandChannel_; }

  // ---- Network. The centre stands nowhere and its update message weighs no error (its items
  // carry weight 0): it goes out only when its owner sends it.
  Vector3 GetCurrentPosition() const { return Vector3(0.0f, 0.0f, 0.0f); }

  // ---- Diagnostics.
  // "O", "B", "R", "C" or "L" by side; any other side reports "Wrong side %d" and gives
  // "<No side>".
  const char* GetDebugName() const;
  // Checks every group: one that has no centre link or another centre's reports its
  // description followed by " - group with no center" or " - group from another center"; then
  // the group's own check runs. False when any check failed.
  bool AssertValid();

  // ---- Save archive.
  LSError Serialize(ParamArchive& ar) override;

private:
  static GroupAnnouncer& GroupAnnouncerSlot();
  RefArray<AIGroup> groups_;
  RadioChannel sideChannel_;
  RadioChannel commandChannel_;
  int32_t mode_;
  int32_t side_;
  float friends_[kPlayingSides];
  float resources_ = 0.0f;
  std::unique_ptr<AIMap> map_;
  Time mapTime_;
  int32_t soldier_ = 0;
  int32_t woman_ = 0;
  float skillCoef_ = 1.0f;
  float precisionCoef_ = 1.0f;
  RefArray<AITargetInfo> targets_;
  AITargetIndex targetIndex_;
  AutoArray<GuardingGroupRecord> guardingGroups_;
  AutoArray<GuardingVehicleRecord> guardingVehicles_;
  AutoArray<GuardingPointRecord> guardingPoints_;
  Time guardingValid_;
  AutoArray<SupportTargetRecord> supportTargets_;
  AutoArray<SupportGroupRecord> supportGroups_;
  Time supportValid_;
  FormationShape formations_[kFormationCount];
  RefArray<Entity> newPersons_;
  RandomGenerator* random_ = &GRandGen;
  bool multiplayer_ = false;

  void IndexTarget(AITargetInfo* info);
  void RebuildTargetIndex();
  // After loading: a record's map square is the square of its map position; a saved square
  // that is not is reported and replaced (the map marks the squares round it).
  void CheckTargetSquares();
  // Sends the record's remove event when it is in the map; clears inMap.
  void LeaveMap(AITargetInfo& info);
};

// The side's centre for a mission, still without groups (InitMission builds them): none for
// mode 0 or below; in modes 1 (single) and 2 (intro) only when the template has a group of the
// side; always in mode 3 (multiplayer). Its friendship comes from the template's intel.
Ref<AICenter> CreateAICenterForMission(const ArcadeTemplate& mission, int side, int mode,
                                       VehicleTypeBank* types = nullptr);
// The entity of one template item (a soldier with his brain, or a vehicle), placed and
// registered, with its VehiclesMap entry (mission_items.cpp). Side 4 keeps the type's own side;
// roleEmpty refuses a soldier for a role nobody takes. Null when the class is missing
// ("Vehicle type %s does not exist") or is a sound.
Ref<Entity> CreateVehicleFromItem(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, int side,
                                  bool multiplayer, bool roleEmpty);
// Puts the entity at the point on the surface: a person on the highest walkable one (roadways
// and floors), anything else on the ground and then through its own surface correction
// (`Object::PlaceOnSurface`), except one that starts flying.
void PlaceEntity(Entity& entity, Vector3 point, bool fly = false);
// The same for an item of a group: a class that makes no armed entity gives a plain person of
// the type (the least soldier), so that every unit item has its unit.
Ref<Entity> CreateGroupItemEntity(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, int side,
                                  bool multiplayer, bool roleEmpty);
// After every side's units: the template's empty vehicles (sounds and mines are not made yet),
// a guarding point of the EAST, WEST or GUER centre for each sensor of the "EAST G", "WEST G"
// and "GUER G" kinds (the other sensors are the world's triggers), and the markers.
void CreateEmptyObjects(const ArcadeTemplate& mission, MissionInitList& initList, int mode);

// The side's centre with its groups built from the template (CreateAICenterForMission, then
// InitMission), the entities it made held by the centre; the types from the given bank (null:
// the mission start services' bank).
// The viewer mode's centre of the side (single player) with its one unit made from the item
// (InitViewerMission); the types from the given bank as above.
Ref<AICenter> CreateViewerCenter(const ArcadeUnitInfo& item, int side, VehicleTypeBank* types = nullptr);
Ref<AICenter> CreateCenterFromTemplate(const ArcadeTemplate& mission, int side, int centerMode,
                                       VehicleTypeBank* types = nullptr);
// Whether the template group becomes a group of the side's centre (its side, with units); the
// centre's groups follow the template's groups that pass, in order.
bool IsCenterGroupOfSide(const ArcadeGroupInfo& group, int side);
// The friendship of the side's centre from the intel: EAST, WEST and GUER take their row of the
// intel's table and 1 toward CIV; CIV takes GUER's friendship toward EAST and WEST and 1
// toward GUER and CIV; any other side 1 toward all.
void SetFriendshipFromIntel(AICenter& center, const ArcadeIntel& intel);
