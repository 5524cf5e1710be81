#pragma once

// The arcade mission template: the in-memory form of one section of a mission file (the
// groups with their units, waypoints and group triggers, the units outside any group, the
// triggers, markers and intel, the display flags, the add-on lists and the id counters).
//
// Records are plain values (deep copies; counted references shared). Group index -1 addresses
// the template's top-level lists: the empty vehicles for units, the top-level triggers for
// triggers. Positions are (x east, y up, z north) in metres. Every function that inserts or
// removes an item invalidates the indices its caller held.
//
// Invariants the functions keep: unit ids are unique; unit links are symmetric and hold no id
// twice; two waypoints of one group never share a synchronisation id; a group's leader is its
// highest-ranked unit and the group has that unit's side; at most one unit is the player's.
//
// Main thread only; nothing is locked.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "mission/arcade_enums.hpp"
#include "script/vm/game_instruction.hpp"

class GameDataNamespace;
class ParamEntry;

// Side values of groups and units.
enum ArcadeSide : int32_t {
  ASideEast = 0,
  ASideWest = 1,
  ASideGuerrila = 2,
  ASideCivilian = 3,
  ASideUnknown = 4,
  ASideEnemy = 5,
  ASideFriendly = 6,
  ASideLogic = 7,
  ASideEmpty = 8,
  ASideAmbientLife = 9,
};

// The load result of a section whose add-ons are missing.
constexpr LSError kMissingAddonsError = static_cast<LSError>(11);

// The context a caller hands the archive when it saves or loads a template.
struct TemplateArchiveContext {
  int32_t nextSyncId = 0;     // loading: raised past the highest synchronisation id read
  int32_t nextVehicleId = 0;  // loading: raised past the highest unit id read
  bool quiet = false;         // loading: no warning about broken static-object links
  bool noChecks = false;      // skip CheckSynchronizations and Compact
  bool noAddonUpdate = false; // saving: skip UpdateAddons
};

// Compiles `text` as a statement list into `code` in `ns`; an error leaves `code` empty.
void ExpressionCompile(GameInstructionList& code, const RStringCT& text, GameDataNamespace* ns);

class ArcadeEffects : public SerializeClass {
public:
  RStringCT condition;
  RStringCT sound;
  RStringCT voice;
  RStringCT soundEnv;
  RStringCT soundDet;
  RStringCT track;
  int32_t titleType = TitleNone;
  int32_t titleEffect = TitPlain;
  RStringCT title;

  ArcadeEffects() { Init(); }
  void Init();
  LSError Serialize(ParamArchive& ar) override;
  // The saved-game form (trigger entities and AI waypoints).
  LSError SerializeState(ParamArchive& ar);
};

// The waypoint record shared with the AI groups and the waypoint messages.
class WaypointInfo {
public:
  Vector3 position;
  float placement = 0;
  float completitionRadius = 0;
  int32_t id = -1;
  int32_t idObject = 0;
  int32_t housePos = -1;
  int32_t type = ACUNDEFINED;
  int32_t combatMode = SemaphoreNoChange;
  int32_t formation = FormNoChange;
  int32_t speed = SpeedUnchanged;
  int32_t combat = CMUnchanged;
  float timeoutMin = 0;
  float timeoutMid = 0;
  float timeoutMax = 0;
  RStringCT description;
  RStringCT expCond;
  RStringCT expActiv;
  GameInstructionList compiledCond;
  GameInstructionList compiledActiv;
  RStringCT script;
  int32_t showWP = ShowNever;
  bool selected = false;
  bool visible = true;
  AutoArray<int> synchronizations;
  ArcadeEffects effects;
  // The waypoint's id among its AI group's waypoints; neither Init nor a copy sets it.
  int32_t idWP = 0;

  WaypointInfo() { Init(); }
  // Copies and recompiles the expressions from their texts.
  WaypointInfo(const WaypointInfo& src);
  WaypointInfo& operator=(const WaypointInfo& src) = default;
  void Init();
  // Compiles expCond and expActiv in the mission namespace.
  void CompileExpressions();
  bool HasEffects() const;
  // The saved-game form (without idStatic).
  LSError Serialize(ParamArchive& ar);
};

class ArcadeWaypointInfo : public WaypointInfo, public SerializeClass {
public:
  int32_t idStatic = -1;

  ArcadeWaypointInfo() = default;
  ArcadeWaypointInfo(const ArcadeWaypointInfo& src) : WaypointInfo(src), SerializeClass(), idStatic(src.idStatic) {}
  ArcadeWaypointInfo& operator=(const ArcadeWaypointInfo& src) = default;
  void Init() {
    WaypointInfo::Init();
    idStatic = -1;
  }
  LSError Serialize(ParamArchive& ar) override;
  bool CheckStaticLink();
  void RepairStaticLink();
};

class Matrix3;

class ArcadeUnitInfo : public SerializeClass {
public:
  float presence = 1.0f;
  RStringCT presenceCondition;
  Vector3 position;
  float placement = 0;
  float azimut = 0;
  int32_t special = ASpForm;
  int32_t age = AAUnknown;
  int32_t id = 0;
  int32_t side = ASideWest;
  RStringCT vehicle;
  Ref<RefCount> icon;
  float mapSize = 0;
  int32_t player = APNonplayable;
  bool forceInServer = false;
  bool leader = false;
  int32_t lock = LSDefault;
  bool selected = false;
  int32_t rank = RankPrivate;
  float skill = 0.6f;
  float health = 1.0f;
  float fuel = 1.0f;
  float ammo = 1.0f;
  bool module = false;
  RStringCT text;
  RStringCT init;
  RStringCT description;
  AutoArray<RStringCT> markers;
  AutoArray<int> synchronizations;

  ArcadeUnitInfo() { Init(); }
  void Init();
  void CopyFrom(const ArcadeUnitInfo& src) { *this = src; }
  // icon and mapSize from the vehicle's CfgVehicles class; false when the class is missing
  // (icon null, mapSize 1).
  bool ResolveVehicleLook();
  LSError Serialize(ParamArchive& ar) override;
  void CollectAddons(AutoArray<RStringCT>& list) const;
  // The orientation the item's azimuth gives (degrees clockwise from north, about the vertical
  // axis): an item at 90 faces east.
  Matrix3 Orientation() const;
};

class ArcadeSensorInfo : public SerializeClass {
public:
  Vector3 position;
  float a = 50.0f;
  float b = 50.0f;
  float angle = 0;
  int32_t activationBy = ASANone;
  int32_t activationType = ASATPresent;
  float timeoutMin = 0;
  float timeoutMid = 0;
  float timeoutMax = 0;
  bool repeating = false;
  bool interruptable = true;
  bool rectangular = false;
  bool selected = false;
  int32_t type = ASTNone;
  RStringCT object;
  int32_t age = AAUnknown;
  int32_t idStatic = -1;
  int32_t idObject = 0;
  int32_t idVehicle = -1;
  RStringCT text;
  RStringCT name;
  RStringCT expCond;
  RStringCT expActiv;
  RStringCT expDesactiv;
  ArcadeEffects effects;
  AutoArray<int> synchronizations;

  ArcadeSensorInfo() { Init(); }
  void Init();
  LSError Serialize(ParamArchive& ar) override;
  bool CheckStaticLink() const;
  void RepairStaticLink();
};

class ArcadeMarkerInfo : public SerializeClass {
public:
  Vector3 position;
  RStringCT name;
  RStringCT text;
  int32_t markerType = MTIcon;
  RStringCT type;
  RStringCT colorName;
  PackedColor color;
  float alpha = 1.0f;
  Ref<RefCount> icon;
  RStringCT fillName;
  Ref<RefCount> brush;
  float size = 24.0f;
  float a = 1.0f;
  float b = 1.0f;
  float angle = 0;
  bool drawBorder = false;
  int32_t shadow = 1;
  bool selected = false;

  ArcadeMarkerInfo() { Init(); }
  void Init();
  void ResolveIcon();
  void ResolveColor();
  void ResolveBrush();
  LSError Serialize(ParamArchive& ar) override;
};

class ArcadeIntel : public SerializeClass {
public:
  float friends[3][3] = {};  // rows and columns EAST, WEST, GUER
  float weather = 0.5f;
  float fog = 0;
  float weatherForecast = 0.5f;
  float fogForecast = 0;
  float viewDistance = 0;
  int32_t year = 1985;
  int32_t month = 5;
  int32_t day = 10;
  int32_t hour = 7;
  int32_t minute = 30;
  RStringCT briefingName;
  RStringCT briefingDescription;

  ArcadeIntel() { Init(); }
  // The defaults, then the current world's start weather, date and time from CfgWorlds.
  void Init();
  // The friends matrix from the two resistance values.
  void SetResistance(float west, float east);
  float ResistanceWest() const { return friends[1][2]; }
  float ResistanceEast() const { return friends[0][2]; }
  LSError Serialize(ParamArchive& ar) override;
};

class ArcadeGroupInfo : public SerializeClass {
public:
  int32_t side = ASideWest;
  AutoArray<ArcadeUnitInfo> units;
  AutoArray<ArcadeWaypointInfo> waypoints;
  AutoArray<ArcadeSensorInfo> triggers;

  // Leader flag on the first unit of the highest rank; the group takes its side. Needs a unit.
  void CalculateLeader();
  void Move(const Vector3& offset);
  void Rotate(const Vector3& center, float angle, bool selectedOnly);
  void SumPositions(Vector3& sum, int& count, bool selectedOnly) const;
  void SetSelected(bool selected);
  void CollectAddons(AutoArray<RStringCT>& list) const;
  bool CheckStaticLinks();
  void RepairStaticLinks();
  LSError Serialize(ParamArchive& ar) override;
};

class ArcadeTemplate : public SerializeClass {
public:
  AutoArray<ArcadeGroupInfo> groups;
  AutoArray<ArcadeUnitInfo> emptyVehicles;
  AutoArray<ArcadeSensorInfo> triggers;
  AutoArray<ArcadeMarkerInfo> markers;
  ArcadeIntel intel;
  int32_t randomSeed = 0;
  bool showHUD = true;
  bool showMap = true;
  bool showWatch = true;
  bool showCompass = true;
  bool showNotepad = true;
  bool showGPS = false;
  int32_t nextSyncId = 0;
  int32_t nextVehicleId = 0;
  AutoArray<RStringCT> addOns;
  AutoArray<RStringCT> addOnsAuto;
  AutoArray<RStringCT> missingAddons;

  ArcadeTemplate();
  // Empties the lists (not addOnsAuto), resets flags and counters, draws a new random seed;
  // the intel stays.
  void Clear();
  LSError Serialize(ParamArchive& ar) override;

  void Merge(const ArcadeTemplate& other, const Vector3& offset);
  void Move(const Vector3& offset);
  void Rotate(const Vector3& center, float angle, bool selectedOnly);
  void SumPositions(Vector3& sum, int& count, bool selectedOnly) const;
  void ClearSelection();

  // Look-ups (names without regard to ASCII case).
  ArcadeUnitInfo* FindUnit(int id, int& groupIndex, int& unitIndex);
  const ArcadeUnitInfo* FindPlayer() const;
  bool IsEmpty() const { return FindPlayer() == nullptr && groups.Size() == 0; }
  const ArcadeUnitInfo* FindUnitByName(const char* name) const;
  const ArcadeSensorInfo* FindSensor(const char* name) const;
  const ArcadeMarkerInfo* FindMarker(const char* name) const;

  // Units.
  void UnitChange(int& group, int& index, const ArcadeUnitInfo& unit);
  void UnitDelete(int group, int index);
  bool UnitChangeGroup(int group, int index, int targetGroup);
  bool UnitSetPosition(int group, int index, const Vector3& position);
  void AddGroupFromConfig(const ParamEntry& groupClass, const Vector3& position);
  void UnitAddMarker(int group, int index, int markerIndex);
  void RemoveMarkerFromUnits(int markerIndex);

  // Waypoints.
  void WaypointChange(int group, int index, int& insertAt, const ArcadeWaypointInfo& waypoint);
  void WaypointDelete(int group, int index);
  void WaypointSetPosition(int group, int index, const Vector3& position);

  // Triggers.
  void SensorChange(int group, int index, const ArcadeSensorInfo& trigger);
  void SensorDelete(int group, int index);
  bool SensorChangeGroup(int group, int index, int targetGroup);
  void SensorSetVehicle(int group, int index, int unitId);
  void SensorSetStatic(int group, int index, int staticId, const Vector3& position);
  void SensorSetPosition(int group, int index, const Vector3& position);

  // Markers.
  void MarkerChange(int index, const ArcadeMarkerInfo& marker);
  void MarkerDelete(int index);
  void MarkerSetPosition(int index, const Vector3& position);

  // Synchronisations.
  void SynchronizeUnits(int groupA, int indexA, int groupB, int indexB);
  void SynchronizeWaypoints(int groupA, int indexA, int groupB, int indexB);
  void SynchronizeSensor(int sensorGroup, int sensorIndex, int waypointGroup, int waypointIndex);

  // Checks and repairs.
  void CheckSynchronizations();
  void Compact();
  bool CheckStaticLinks();
  void RepairStaticLinks();
  bool CheckPlayable(bool allowNoPlayer, bool showWarnings) const;
  void CollectAddons(AutoArray<RStringCT>& list, const char* worldName) const;
  void UpdateAddons(const char* worldName);

private:
  ArcadeUnitInfo* UnitAt(int group, int index);
  ArcadeSensorInfo* SensorAt(int group, int index);
  AutoArray<ArcadeSensorInfo>& SensorList(int group);
};

// The mission being played or edited, and the 2D editor's copy buffer.
extern ArcadeTemplate CurrentTemplate;
extern ArcadeTemplate ClipboardTemplate;

// Appends every add-on of `addOns` that no CfgPatches class has (after activating them).
void FindMissingAddons(const AutoArray<RStringCT>& addOns, AutoArray<RStringCT>& missing);
// The warning text for missing add-ons.
RStringCT MissingAddonsText(const AutoArray<RStringCT>& missing);
// False, after the warning, when an add-on is missing.
bool CheckMissingAddons(const AutoArray<RStringCT>& addOns);
// Synchronisation ids the world's table of synchronisations holds: it grows to id + 1 records,
// so ids from a mission file or a peer are held below this bound.
constexpr int kMaxSynchronizationId = 4096;
// Id counters (next unit id, next synchronisation id). Ids come from files and servers and may
// be any 32-bit value, so a counter stops at the largest value instead of overflowing.
// The counter's value; the counter then grows by one unless it is at the largest value.
inline int32_t TakeNextId(int32_t& counter) {
  const int32_t id = counter;
  if (counter < INT32_MAX) counter++;
  return id;
}
// Raises the counter past `id` (to the largest value when id is the largest).
inline void RaiseNextId(int32_t& counter, int32_t id) {
  if (id < counter) return;
  counter = id < INT32_MAX ? id + 1 : INT32_MAX;
}
// a + b for id shifts, held within the 32-bit range.
inline int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}
// The highest-ranked unit's skill formula.
inline float SkillFromRank(int rank) { return static_cast<float>(rank) * 0.13333333f + 0.2f; }
