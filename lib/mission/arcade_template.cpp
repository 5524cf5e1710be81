/*
 * Holds and edits the content of a mission template: groups with their units, triggers and
 * waypoints, next to vehicles, triggers and markers that belong to no group. Editing calls address
 * an item by group and index, where a negative group selects the ungrouped units or triggers.
 * Links do not use indices, because those shift on deletion: units hold each other's ids, while
 * linked waypoints and triggers hold a common synchronisation id. A group's leader and side are
 * derived from its units and recomputed when units are stored, removed or moved between groups.
 * Merging shifts the incoming ids and renames colliding names before anything is appended.
 */
#include "mission/arcade_template.hpp"

#include <cmath>
#include <cstdio>

#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_value.hpp"
#include "core/strings/path_utils.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/random_generator.hpp"
#include "mission/config_lookup.hpp"
#include "mission/mission_world_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/source_doc.hpp"

ArcadeTemplate CurrentTemplate;
ArcadeTemplate ClipboardTemplate;

namespace {

bool TemplateEqualsNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

// The factor is 2^24, up to which a float holds every integer exactly. A random value of 0.5 gives
// 8388608, and adding 3 makes the seed 8388611; a random value of 0 gives 3, so the seed does not
// become 0 there.
int NewRandomSeed() {
  const float product = GRandGen.RandomValue() * 16777216.0f;
  return static_cast<int>(std::lrint(product)) + 3;
}

// The height changes just when the world reports a surface at this x and z; otherwise the position
// keeps the y it came with.
void PlaceOnSurface(Vector3& position) {
  float y = 0;
  if (GMissionWorldFunctions().SurfaceHeight(position.x, position.z, y)) position.y = y;
}

// The vertical part of the offset has an effect only where no surface height is available, since
// PlaceOnSurface otherwise replaces y.
void MoveBy(Vector3& position, const Vector3& offset) {
  position.x += offset.x;
  position.y += offset.y;
  position.z += offset.z;
  PlaceOnSurface(position);
}

// Turns the horizontal offset from `center` clockwise seen from above.
void RotateAbout(Vector3& position, const Vector3& center, float angle) {
  // The angle is in radians. With an angle of 90 degrees the cosine is 0 and the sine 1, so a
  // point 10 units along +z from the centre ends up 10 units along +x. The distance to the centre
  // is kept in the horizontal plane, and the height is taken anew from the surface.
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float dx = position.x - center.x;
  const float dz = position.z - center.z;
  position.x = center.x + c * dx + s * dz;
  position.z = center.z - s * dx + c * dz;
  PlaceOnSurface(position);
}

// Rotation angles arrive in radians, while the headings of units, triggers and markers are kept in
// degrees.
constexpr float kDegreesPerRadian = 57.29577791868205f;

// Adds to what the caller already holds and resets nothing, so several lists can be summed into
// the same pair.
void AddPosition(Vector3& sum, int& count, const Vector3& position) {
  sum.x += position.x;
  sum.y += position.y;
  sum.z += position.z;
  count++;
}

// Removes one occurrence at most; a value that is not in the list leaves it unchanged.
template <class T>
void RemoveFirst(AutoArray<T>& list, const T& value) {
  const int i = list.Find(value);
  if (i >= 0) list.Delete(i);
}

// Two items count as linked when their lists have at least one id in common, so an empty list is
// linked to nothing.
bool ListsShareId(const AutoArray<int>& a, const AutoArray<int>& b) {
  for (int i = 0; i < a.Size(); i++) {
    if (b.Find(a[i]) >= 0) return true;
  }
  return false;
}

// The renaming of names that collide with names already used here: "%s_%d" with the smallest
// n >= 1 that is free.
struct RenameTable {
  // Parallel arrays: from[i] is renamed to to[i], so both must grow together.
  AutoArray<RStringCT> from;
  AutoArray<RStringCT> to;

  // Records a new name if `exists` reports the old one as taken. Empty names, names without a
  // collision and names already recorded are skipped, so calling it repeatedly for the same name
  // is harmless. Names are compared without regard to case.
  template <class Exists>
  void Consider(const RStringCT& name, Exists exists) {
    if (name.IsEmpty() || !exists(name.CStr())) return;
    for (int i = 0; i < from.Size(); i++) {
      if (TemplateEqualsNoCase(from[i].CStr(), name.CStr())) return;
    }
    // With "tank" and "tank_1" both taken, n = 1 is rejected and "tank_2" is recorded. The
    // numbering starts again at 1 for each name.
    for (int n = 1;; n++) {
      const RStringCT candidate = FormatRString("%s_%d", name.CStr(), n);
      bool taken = exists(candidate.CStr());
      // Names handed out earlier in this pass are not in the template yet, so `exists` can't see
      // them; without this search two incoming names could receive the same new one.
      for (int i = 0; !taken && i < to.Size(); i++) taken = TemplateEqualsNoCase(to[i].CStr(), candidate.CStr());
      if (!taken) {
        from.Add(name);
        to.Add(candidate);
        return;
      }
    }
  }
  // A name without a recorded collision comes back unchanged, so this can be applied to every
  // name, empty ones included.
  RStringCT Apply(const RStringCT& name) const {
    for (int i = 0; i < from.Size(); i++) {
      if (TemplateEqualsNoCase(from[i].CStr(), name.CStr())) return to[i];
    }
    return name;
  }
};

}  // namespace

// The compiled instructions go into `code`, and `ns` is the namespace handed to the evaluator. The
// source document is a local that ends with this call.
void ExpressionCompile(GameInstructionList& code, const RStringCT& text, GameDataNamespace* ns) {
  SourceDoc doc;
  doc._content = text;
  SourceDocPos pos(doc);
  GGameState().CompileMultiple(doc, pos, code, false, ns);
}

// ---- effects and waypoints ----

void ArcadeEffects::Init() {
  // Sound and track mark "nothing chosen" with "$NONE$", the other sounds with an empty string.
  // HasEffects tests for exactly these defaults, so the two must change together.
  condition = "true";
  sound = "$NONE$";
  voice = RStringCT();
  soundEnv = RStringCT();
  soundDet = RStringCT();
  track = "$NONE$";
  titleType = TitleNone;
  titleEffect = TitPlain;
  title = RStringCT();
}

// Copies the source texts but not the compiled code, which is built again from them in the mission
// namespace current at the time of copying. Each copy therefore costs two compilations. A field
// added to the class has to be added to this list too, or copies would lose its value.
WaypointInfo::WaypointInfo(const WaypointInfo& src)
    : position(src.position),
      placement(src.placement),
      completitionRadius(src.completitionRadius),
      id(src.id),
      idObject(src.idObject),
      housePos(src.housePos),
      type(src.type),
      combatMode(src.combatMode),
      formation(src.formation),
      speed(src.speed),
      combat(src.combat),
      timeoutMin(src.timeoutMin),
      timeoutMid(src.timeoutMid),
      timeoutMax(src.timeoutMax),
      description(src.description),
      expCond(src.expCond),
      expActiv(src.expActiv),
      script(src.script),
      showWP(src.showWP),
      selected(src.selected),
      visible(src.visible),
      synchronizations(src.synchronizations),
      effects(src.effects) {
  CompileExpressions();
}

// Resets to a waypoint with no type, no attached id and no change to speed, formation or combat
// mode. The condition "true" lets it complete without a script.
void WaypointInfo::Init() {
  position = Vector3();
  placement = 0;
  completitionRadius = 0;
  id = -1;
  idObject = 0;
  housePos = -1;
  type = ACUNDEFINED;
  combatMode = SemaphoreNoChange;
  formation = FormNoChange;
  speed = SpeedUnchanged;
  combat = CMUnchanged;
  timeoutMin = timeoutMid = timeoutMax = 0;
  description = RStringCT();
  expCond = "true";
  expActiv = RStringCT();
  script = RStringCT();
  showWP = ShowNever;
  selected = false;
  visible = true;
  synchronizations.Clear();
  effects.Init();
  // Has to come after both expression texts are set, otherwise the compiled code would still
  // belong to the previous texts.
  CompileExpressions();
}

// Brings the compiled code in line with expCond and expActiv. Whoever changes one of these texts
// has to call this afterwards.
void WaypointInfo::CompileExpressions() {
  GameDataNamespace* ns = GMissionWorldFunctions().GetMissionNamespace();
  ExpressionCompile(compiledCond, expCond, ns);
  ExpressionCompile(compiledActiv, expActiv, ns);
}

// The effect condition, the title text and the title effect are not looked at: a title counts
// through its type alone. Sound and track count as soon as they differ from "$NONE$", in any
// letter case.
bool WaypointInfo::HasEffects() const {
  return !TemplateEqualsNoCase(effects.sound.CStr(), "$NONE$") || !effects.voice.IsEmpty() || !effects.soundEnv.IsEmpty() ||
         !effects.soundDet.IsEmpty() || !TemplateEqualsNoCase(effects.track.CStr(), "$NONE$") ||
         effects.titleType != TitleNone;
}

// ---- units, triggers, markers, intel ----

Matrix3 ArcadeUnitInfo::Orientation() const {
  // Converts degrees to radians and flips the sign, as the heading and the matrix angle run in
  // opposite directions: an azimut of 90 becomes about -1.571.
  return Matrix3::RotationY(azimut * -0.017453292f);
}

// The look fields (icon, mapSize, module) are left blank here, as there is no vehicle class yet;
// ResolveVehicleLook fills them once `vehicle` is set.
void ArcadeUnitInfo::Init() {
  presence = 1.0f;
  presenceCondition = "true";
  position = Vector3();
  placement = 0;
  azimut = 0;
  special = ASpForm;
  age = AAUnknown;
  id = 0;
  side = ASideWest;
  vehicle = RStringCT();
  icon = Ref<RefCount>();
  mapSize = 0;
  player = APNonplayable;
  forceInServer = false;
  leader = false;
  lock = LSDefault;
  selected = false;
  rank = RankPrivate;
  skill = 0.6f;
  health = fuel = ammo = 1.0f;
  module = false;
  text = init = description = RStringCT();
  markers.Clear();
  synchronizations.Clear();
}

// Derives icon, map size and module flag from the vehicle's config class, so it has to run again
// whenever `vehicle` changes.
bool ArcadeUnitInfo::ResolveVehicleLook() {
  ParamEntryPtr cls = FindConfigClass("CfgVehicles", vehicle.CStr());
  if (cls.IsNull()) {
    // An unknown class resets all three fields, so nothing remains of a vehicle that was set
    // before. The map size becomes 1 here, whereas a known class without a "mapSize" entry gives
    // 0.
    icon = Ref<RefCount>();
    mapSize = 1.0f;
    module = false;
    return false;
  }
  icon = GMissionWorldFunctions().LoadTexture(VehicleIconPath(MemberText(cls, "icon")));
  mapSize = MemberFloat(cls, "mapSize", 0);
  module = TemplateEqualsNoCase(MemberText(cls, "vehicleClass").CStr(), "Modules");
  return true;
}

// The trigger starts attached to nothing: -1 in idStatic and idVehicle and 0 in idObject stand for
// "none", the same values the attaching methods write to undo a link.
void ArcadeSensorInfo::Init() {
  position = Vector3();
  a = b = 50.0f;
  angle = 0;
  activationBy = ASANone;
  activationType = ASATPresent;
  timeoutMin = timeoutMid = timeoutMax = 0;
  repeating = false;
  interruptable = true;
  rectangular = false;
  selected = false;
  type = ASTNone;
  object = "EmptyDetector";
  age = AAUnknown;
  idStatic = -1;
  idObject = 0;
  idVehicle = -1;
  text = name = RStringCT();
  expCond = "this";
  expActiv = expDesactiv = RStringCT();
  effects.Init();
  synchronizations.Clear();
}

void ArcadeMarkerInfo::Init() {
  position = Vector3();
  name = text = RStringCT();
  markerType = MTIcon;
  type = RStringCT();
  colorName = "Default";
  color = PackedColor(0xFF000000u);
  alpha = 1.0f;
  icon = Ref<RefCount>();
  fillName = "Solid";
  brush = Ref<RefCount>();
  size = 24.0f;
  a = b = 1.0f;
  angle = 0;
  drawBorder = false;
  shadow = 1;
  selected = false;
}

// Applies to icon markers with a type; others keep their icon, size and shadow. A class without
// "size" sets the size to 0, and one without "shadow" sets shadow to 1.
void ArcadeMarkerInfo::ResolveIcon() {
  if (markerType != MTIcon || type.IsEmpty()) return;
  ParamEntryPtr cls = FindConfigClass("CfgMarkers", type.CStr());
  icon = GMissionWorldFunctions().LoadTexture(NormalizeTextureName(MemberText(cls, "icon")));
  size = MemberFloat(cls, "size", 0);
  ParamEntryPtr shadowEntry = FindMember(cls, "shadow");
  shadow = shadowEntry.NotNull() ? shadowEntry->GetInt() : 1;
  // The type's own colour applies only while the marker's colour is "Default"; a colour chosen by
  // name must not be overwritten by a change of type.
  if (TemplateEqualsNoCase(colorName.CStr(), "Default")) {
    ParamEntryPtr colorEntry = FindMember(cls, "color");
    if (colorEntry.NotNull()) color = GetPackedColor(*colorEntry);
  }
}

// Chooses between two sources. An icon marker coloured "Default" takes the colour of its type, and
// every other case looks the colour name up in CfgMarkerColors, so a rectangle coloured "Default"
// uses the class of that name there. If no entry is found, the present colour stays.
void ArcadeMarkerInfo::ResolveColor() {
  if (markerType != MTIcon || !TemplateEqualsNoCase(colorName.CStr(), "Default")) {
    ParamEntryPtr entry = FindMember(FindConfigClass("CfgMarkerColors", colorName.CStr()), "color");
    if (entry.NotNull()) color = GetPackedColor(*entry);
    return;
  }
  if (type.IsEmpty()) return;
  ParamEntryPtr entry = FindMember(FindConfigClass("CfgMarkers", type.CStr()), "color");
  if (entry.NotNull()) color = GetPackedColor(*entry);
}

// A brush without a texture leaves `brush` null, and a brush without a "drawBorder" entry has no
// border, so nothing is carried over from the previous fill.
void ArcadeMarkerInfo::ResolveBrush() {
  ParamEntryPtr cls = FindConfigClass("CfgMarkerBrushes", fillName.CStr());
  const RStringCT texture = MemberText(cls, "texture");
  brush = texture.IsEmpty() ? Ref<RefCount>() : GMissionWorldFunctions().LoadTexture(texture);
  ParamEntryPtr border = FindMember(cls, "drawBorder");
  drawBorder = border.NotNull() && border->GetBool();
}

// The matrix is symmetric with 1 on the diagonal. Index 2 is the resistance, whose relation to 1
// comes from `west` and to 0 from `east`; the pair 0 and 1 stays at 0. The call with 1 and 0 in
// Init thus sets [1][2] and [2][1] to 1 and leaves the other off-diagonal cells at 0.
void ArcadeIntel::SetResistance(float west, float east) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) friends[i][j] = i == j ? 1.0f : 0.0f;
  }
  friends[1][2] = friends[2][1] = west;
  friends[0][2] = friends[2][0] = east;
}

// Works in two layers: fixed defaults first, then the values of the current world's class. Each
// lookup passes the default as its fallback, so a world may define any subset, and an unknown
// world leaves the defaults in place.
void ArcadeIntel::Init() {
  SetResistance(1.0f, 0.0f);
  weather = 0.5f;
  fog = 0;
  weatherForecast = 0.5f;
  fogForecast = 0;
  viewDistance = 0;
  year = 1985;
  month = 5;
  day = 10;
  hour = 7;
  minute = 30;
  briefingName = briefingDescription = RStringCT();
  const RStringCT world = GMissionWorldFunctions().GetWorldName();
  ParamEntryPtr cls = FindConfigClass("CfgWorlds", world.CStr());
  if (cls.IsNull()) return;
  weather = MemberFloat(cls, "startWeather", weather);
  fog = MemberFloat(cls, "startFog", fog);
  weatherForecast = MemberFloat(cls, "forecastWeather", weatherForecast);
  fogForecast = MemberFloat(cls, "forecastFog", fogForecast);
  const RStringCT date = MemberText(cls, "startDate");
  // The locals start from the defaults and are taken over by the number of fields read. "11/7"
  // returns 2 and changes day and month but keeps 1985; an empty text returns EOF, which is below
  // 1, so nothing changes.
  int d = day, m = month, y = year;
  const int dateFields = std::sscanf(date.CStr(), "%d/%d/%d", &d, &m, &y);
  if (dateFields >= 1) day = d;
  if (dateFields >= 2) month = m;
  // Two-digit years belong to the 1900s: 85 becomes 1985, while 2035 is taken as it is.
  if (dateFields >= 3) year = y < 100 ? y + 1900 : y;
  const RStringCT time = MemberText(cls, "startTime");
  int h = hour, mi = minute;
  const int timeFields = std::sscanf(time.CStr(), "%d:%d", &h, &mi);
  if (timeFields >= 1) hour = h;
  if (timeFields >= 2) minute = mi;
}

// ---- groups ----

void ArcadeGroupInfo::CalculateLeader() {
  // An empty group has no unit to lead it or to supply a side, so its side stays as it was.
  if (units.Size() == 0) return;
  // The first unit of the highest rank; negative ranks (undefined, or an unknown name's value)
  // never win, so a group without a rank of 0 or more is led by its first unit.
  int best = 0;
  // Starting at -1 lets rank 0 win, and the strict comparison below keeps the earlier unit on a
  // tie: ranks 2, 4, 4 make the second unit the leader.
  int bestRank = -1;
  for (int i = 0; i < units.Size(); i++) {
    units[i].leader = false;
    if (units[i].rank > bestRank) {
      best = i;
      bestRank = units[i].rank;
    }
  }
  // The loop has cleared all flags, so exactly one unit is left as leader. UnitChange depends on
  // this flag to measure the distance to a group.
  units[best].leader = true;
  // The group's side follows its leader, so a change of rank alone can change the side if the
  // units differ in it.
  side = units[best].side;
}

void ArcadeGroupInfo::Move(const Vector3& offset) {
  for (ArcadeUnitInfo& unit : units) MoveBy(unit.position, offset);
  for (ArcadeSensorInfo& trigger : triggers) MoveBy(trigger.position, offset);
  for (ArcadeWaypointInfo& waypoint : waypoints) MoveBy(waypoint.position, offset);
}

// Units and triggers turn about the centre and also about themselves, whereas a waypoint has no
// heading to turn. Headings are not wrapped: 350 degrees turned by 20 is stored as 370.
void ArcadeGroupInfo::Rotate(const Vector3& center, float angle, bool selectedOnly) {
  for (ArcadeUnitInfo& unit : units) {
    if (selectedOnly && !unit.selected) continue;
    RotateAbout(unit.position, center, angle);
    unit.azimut += angle * kDegreesPerRadian;
  }
  for (ArcadeSensorInfo& trigger : triggers) {
    if (selectedOnly && !trigger.selected) continue;
    RotateAbout(trigger.position, center, angle);
    trigger.angle += angle * kDegreesPerRadian;
  }
  for (ArcadeWaypointInfo& waypoint : waypoints) {
    if (selectedOnly && !waypoint.selected) continue;
    RotateAbout(waypoint.position, center, angle);
  }
}

// Adds to the caller's totals without clearing them, which lets ArcadeTemplate::SumPositions run
// all groups into one sum.
void ArcadeGroupInfo::SumPositions(Vector3& sum, int& count, bool selectedOnly) const {
  for (const ArcadeUnitInfo& unit : units) {
    if (!selectedOnly || unit.selected) AddPosition(sum, count, unit.position);
  }
  for (const ArcadeSensorInfo& trigger : triggers) {
    if (!selectedOnly || trigger.selected) AddPosition(sum, count, trigger.position);
  }
  for (const ArcadeWaypointInfo& waypoint : waypoints) {
    if (!selectedOnly || waypoint.selected) AddPosition(sum, count, waypoint.position);
  }
}

void ArcadeGroupInfo::SetSelected(bool on) {
  for (ArcadeUnitInfo& unit : units) unit.selected = on;
  for (ArcadeWaypointInfo& waypoint : waypoints) waypoint.selected = on;
  for (ArcadeSensorInfo& trigger : triggers) trigger.selected = on;
}

// ---- the template ----

ArcadeTemplate::ArcadeTemplate() { Clear(); }

void ArcadeTemplate::Clear() {
  groups.Clear();
  emptyVehicles.Clear();
  triggers.Clear();
  markers.Clear();
  showHUD = showMap = showWatch = showCompass = showNotepad = true;
  showGPS = false;
  // The id counters can restart because all units, waypoints and triggers that held ids were
  // removed above.
  nextSyncId = 0;
  nextVehicleId = 0;
  addOns.Clear();
  missingAddons.Clear();
  // A cleared template gets a fresh seed, so two new templates normally differ in it.
  randomSeed = NewRandomSeed();
}

// Returns null for an index outside the list, which callers use as their range check. The pointer
// refers to an array element, so it must not be used after units or groups have been added or
// deleted.
ArcadeUnitInfo* ArcadeTemplate::UnitAt(int group, int index) {
  if (group < 0) return index >= 0 && index < emptyVehicles.Size() ? &emptyVehicles[index] : nullptr;
  if (group >= groups.Size()) return nullptr;
  AutoArray<ArcadeUnitInfo>& units = groups[group].units;
  return index >= 0 && index < units.Size() ? &units[index] : nullptr;
}

// Checks no upper bound: the caller must have made sure that `group` is below groups.Size().
AutoArray<ArcadeSensorInfo>& ArcadeTemplate::SensorList(int group) {
  return group < 0 ? triggers : groups[group].triggers;
}

ArcadeSensorInfo* ArcadeTemplate::SensorAt(int group, int index) {
  if (group >= groups.Size()) return nullptr;
  AutoArray<ArcadeSensorInfo>& list = SensorList(group);
  return index >= 0 && index < list.Size() ? &list[index] : nullptr;
}

// Turns a unit id into its present place. A unit outside the groups is reported with group -1, and
// so is a failed search, so success has to be read from the returned pointer or from the unit
// index.
ArcadeUnitInfo* ArcadeTemplate::FindUnit(int id, int& groupIndex, int& unitIndex) {
  for (int g = 0; g < groups.Size(); g++) {
    for (int u = 0; u < groups[g].units.Size(); u++) {
      if (groups[g].units[u].id == id) {
        groupIndex = g;
        unitIndex = u;
        return &groups[g].units[u];
      }
    }
  }
  for (int u = 0; u < emptyVehicles.Size(); u++) {
    if (emptyVehicles[u].id == id) {
      groupIndex = -1;
      unitIndex = u;
      return &emptyVehicles[u];
    }
  }
  groupIndex = unitIndex = -1;
  return nullptr;
}

const ArcadeUnitInfo* ArcadeTemplate::FindPlayer() const {
  // Values 1 to 3 are the commander, driver and gunner seats of the player; the playable values
  // from 4 up do not count.
  auto isPlayer = [](const ArcadeUnitInfo& unit) { return unit.player >= 1 && unit.player <= 3; };
  for (const ArcadeGroupInfo& group : groups) {
    for (const ArcadeUnitInfo& unit : group.units) {
      if (isPlayer(unit)) return &unit;
    }
  }
  for (const ArcadeUnitInfo& unit : emptyVehicles) {
    if (isPlayer(unit)) return &unit;
  }
  return nullptr;
}

// Names are compared without regard to case, and vehicles outside the groups are searched first.
// An empty name matches the first unnamed unit, which is why RenameTable drops empty names before
// it asks.
const ArcadeUnitInfo* ArcadeTemplate::FindUnitByName(const char* name) const {
  for (const ArcadeUnitInfo& unit : emptyVehicles) {
    if (TemplateEqualsNoCase(unit.text.CStr(), name)) return &unit;
  }
  for (const ArcadeGroupInfo& group : groups) {
    for (const ArcadeUnitInfo& unit : group.units) {
      if (TemplateEqualsNoCase(unit.text.CStr(), name)) return &unit;
    }
  }
  return nullptr;
}

const ArcadeSensorInfo* ArcadeTemplate::FindSensor(const char* name) const {
  for (const ArcadeSensorInfo& trigger : triggers) {
    if (TemplateEqualsNoCase(trigger.name.CStr(), name)) return &trigger;
  }
  for (const ArcadeGroupInfo& group : groups) {
    for (const ArcadeSensorInfo& trigger : group.triggers) {
      if (TemplateEqualsNoCase(trigger.name.CStr(), name)) return &trigger;
    }
  }
  return nullptr;
}

const ArcadeMarkerInfo* ArcadeTemplate::FindMarker(const char* name) const {
  for (const ArcadeMarkerInfo& marker : markers) {
    if (TemplateEqualsNoCase(marker.name.CStr(), name)) return &marker;
  }
  return nullptr;
}

// ---- units ----

void ArcadeTemplate::UnitChange(int& group, int& index, const ArcadeUnitInfo& unit) {
  // A negative index inserts the unit, any other overwrites the one stored there. Both reference
  // arguments are updated, so after an insertion they tell the caller where the unit ended up.
  ArcadeUnitInfo* stored = nullptr;
  if (index < 0) {
    if (unit.side == ASideEmpty || unit.side == ASideAmbientLife) {
      group = -1;
      index = emptyVehicles.Add(unit);
      stored = &emptyVehicles[index];
    } else {
      // A new unit joins the group of its side whose leader is nearest, up to 100 units away; the
      // limit is kept squared to avoid a root. A leader at dx 60 and dz 80 gives 10000 and still
      // qualifies. On equal distances the later group wins.
      int best = -1;
      float bestDistance2 = 10000.0f;
      for (int g = 0; g < groups.Size(); g++) {
        if (groups[g].side != unit.side) continue;
        const ArcadeUnitInfo* leader = nullptr;
        for (const ArcadeUnitInfo& member : groups[g].units) {
          if (member.leader) {
            leader = &member;
            break;
          }
        }
        if (!leader) continue;
        const float dx = leader->position.x - unit.position.x;
        const float dz = leader->position.z - unit.position.z;
        const float distance2 = dx * dx + dz * dz;
        if (distance2 <= bestDistance2) {
          bestDistance2 = distance2;
          best = g;
        }
      }
      // A near leader takes precedence over the group the caller passed. Without one the passed
      // group is used if it exists, and otherwise a new group is created.
      if (best >= 0) group = best;
      if (group < 0 || group >= groups.Size()) {
        ArcadeGroupInfo created;
        created.side = unit.side;
        group = groups.Add(created);
      }
      index = groups[group].units.Add(unit);
      stored = &groups[group].units[index];
    }
    // Drops the id that came with the argument, so an inserted copy of an existing unit receives
    // its own id below instead of sharing one.
    stored->id = -1;
  } else {
    if (unit.side == ASideEmpty || unit.side == ASideAmbientLife) group = -1;
    stored = UnitAt(group, index);
    if (!stored) {
      ReportMessage("Array index out of range");
      return;
    }
    *stored = unit;
  }
  // At most one unit may be the player's. The newly stored one wins, and the others become
  // nonplayable.
  if (stored->player >= 1 && stored->player <= 3) {
    auto clear = [stored](ArcadeUnitInfo& other) {
      // Compares addresses, not ids, because an inserted unit still has the id -1 at this point.
      if (&other != stored && other.player >= 1 && other.player <= 3) other.player = APNonplayable;
    };
    for (ArcadeGroupInfo& g : groups) {
      for (ArcadeUnitInfo& other : g.units) clear(other);
    }
    for (ArcadeUnitInfo& other : emptyVehicles) clear(other);
    GMissionWorldFunctions().SetPlayerSide(stored->side);
  }
  // The look is derived again because the vehicle class may have changed; values brought along in
  // the argument are replaced.
  stored->ResolveVehicleLook();
  // An overwritten unit with a valid id keeps it, so links from other units stay intact.
  if (stored->id < 0) stored->id = TakeNextId(nextVehicleId);
  // Rank and side may have changed, and both decide the group's leader and side.
  if (group >= 0) groups[group].CalculateLeader();
}

void ArcadeTemplate::UnitDelete(int group, int index) {
  ArcadeUnitInfo* unit = UnitAt(group, index);
  if (!unit) {
    ReportMessage("Array index out of range");
    return;
  }
  // The id is saved first, because after the deletion the pointer no longer refers to this unit.
  const int id = unit->id;
  if (group < 0) {
    emptyVehicles.Delete(index);
  } else {
    groups[group].units.Delete(index);
    // No stored group may be empty. Deleting one moves the groups behind it down by one, so group
    // indices the caller still holds have to be looked up again.
    if (groups[group].units.Size() == 0) groups.Delete(group);
    else groups[group].CalculateLeader();
  }
  if (id < 0) return;
  auto unlink = [id](ArcadeUnitInfo& other) {
    // Runs until no occurrence is left, so an id that is listed twice goes completely.
    while (other.synchronizations.RemoveValue(id)) {
    }
  };
  for (ArcadeGroupInfo& g : groups) {
    for (ArcadeUnitInfo& other : g.units) unlink(other);
  }
  for (ArcadeUnitInfo& other : emptyVehicles) unlink(other);
}

bool ArcadeTemplate::UnitChangeGroup(int group, int index, int target) {
  // Moves a grouped unit to another group, or into a group of its own when `target` is negative.
  // Returns false without a change if the request is invalid or would have no effect.
  if (group < 0 || group >= groups.Size() || !UnitAt(group, index)) return false;
  if (target < 0) {
    // A unit that is alone already has its own group, and splitting it off would leave an empty
    // one behind.
    if (groups[group].units.Size() < 2) return false;
    ArcadeUnitInfo unit = groups[group].units[index];
    groups[group].units.Delete(index);
    groups[group].CalculateLeader();
    ArcadeGroupInfo created;
    created.side = unit.side;
    created.units.Add(unit);
    created.CalculateLeader();
    groups.Add(created);
    return true;
  }
  if (target == group || target >= groups.Size()) return false;
  ArcadeUnitInfo unit = groups[group].units[index];
  groups[group].units.Delete(index);
  if (groups[group].units.Size() == 0) {
    groups.Delete(group);
    // Deleting the emptied group shifts the later ones: if group 1 vanishes and the target was 3,
    // that group is now at 2. Without the correction the unit would join the wrong group or miss
    // the end of the list.
    if (group < target) target--;
  } else {
    groups[group].CalculateLeader();
  }
  groups[target].units.Add(unit);
  groups[target].CalculateLeader();
  return true;
}

// Stores the position in any case and returns whether the unit moved at least 2 units horizontally
// (2 squared is 4). A move by dx 1 and dz 1 gives 2 and returns false. Height does not count, and
// the group is not chosen anew.
bool ArcadeTemplate::UnitSetPosition(int group, int index, const Vector3& position) {
  ArcadeUnitInfo* unit = UnitAt(group, index);
  if (!unit) return false;
  const float dx = position.x - unit->position.x;
  const float dz = position.z - unit->position.z;
  unit->position = position;
  return dx * dx + dz * dz >= 4.0f;
}

// Builds the group in a local and appends it at the end. Every subclass becomes a unit placed
// relative to `position`; entries that are not classes are skipped.
void ArcadeTemplate::AddGroupFromConfig(const ParamEntry& groupClass, const Vector3& position) {
  ArcadeGroupInfo group;
  if (groupClass.IsClass()) {
    for (int i = 0; i < groupClass.GetEntryCount(); i++) {
      ParamEntryPtr entry = groupClass.GetEntry(i);
      if (entry.IsNull() || !entry->IsClass()) continue;
      ArcadeUnitInfo unit;
      unit.side = FindMember(entry, "side").NotNull() ? (entry >> "side")->GetInt() : ASideWest;
      unit.vehicle = MemberText(entry, "vehicle");
      unit.ResolveVehicleLook();
      unit.rank = RankFromName(MemberText(entry, "rank").CStr());
      unit.skill = SkillFromRank(unit.rank);
      Vector3 offset;
      ParamEntryPtr pos = FindMember(entry, "position");
      if (pos.NotNull() && pos->IsArray() && pos->GetSize() >= 3) {
        // The config lists height last, whereas the vector has it in the middle: {10, 20, 0}
        // becomes x 10, y 0, z 20. An array with fewer than three numbers is ignored, and the unit
        // keeps the default offset.
        offset = Vector3((*pos)[0].GetFloat(), (*pos)[2].GetFloat(), (*pos)[1].GetFloat());
      }
      unit.position = Vector3(position.x + offset.x, position.y + offset.y, position.z + offset.z);
      unit.id = TakeNextId(nextVehicleId);
      group.units.Add(unit);
    }
  }
  // A class without unit classes would leave an empty group, which no stored group may be.
  if (group.units.Size() == 0) return;
  // Must come before the Add, so that the stored group already has its leader and side.
  group.CalculateLeader();
  groups.Add(group);
}

void ArcadeTemplate::UnitAddMarker(int group, int index, int markerIndex) {
  ArcadeUnitInfo* unit = UnitAt(group, index);
  if (!unit || markerIndex < 0 || markerIndex >= markers.Size()) return;
  // Units refer to markers by name, so the link survives when other markers are deleted and the
  // indices shift.
  const RStringCT& name = markers[markerIndex].name;
  for (const RStringCT& held : unit->markers) {
    if (held == name) return;
  }
  unit->markers.Add(name);
}

// Reads the name from the marker itself, so it has to run before MarkerDelete for the same index.
// Afterwards that index would refer to another marker or to none.
void ArcadeTemplate::RemoveMarkerFromUnits(int markerIndex) {
  if (markerIndex < 0 || markerIndex >= markers.Size()) return;
  const RStringCT name = markers[markerIndex].name;
  auto remove = [&name](ArcadeUnitInfo& unit) { RemoveFirst(unit.markers, name); };
  for (ArcadeGroupInfo& g : groups) {
    for (ArcadeUnitInfo& unit : g.units) remove(unit);
  }
  for (ArcadeUnitInfo& unit : emptyVehicles) remove(unit);
}

// ---- waypoints ----

void ArcadeTemplate::WaypointChange(int group, int index, int& insertAt, const ArcadeWaypointInfo& waypoint) {
  // A negative index inserts a waypoint; otherwise the existing one is replaced, and also moved if
  // `insertAt` names another place. On return `insertAt` holds the waypoint's final index.
  if (group < 0 || group >= groups.Size()) return;
  AutoArray<ArcadeWaypointInfo>& list = groups[group].waypoints;
  if (index >= 0) {
    if (index >= list.Size()) {
      ReportMessage("Array index out of range");
      return;
    }
    if (insertAt == index || insertAt < 0) {
      list[index] = waypoint;
      insertAt = index;
      return;
    }
    list.Delete(index);
    // `insertAt` refers to the list before the deletion. Moving B from 1 to 3 in A, B, C, D leaves
    // A, C, D and lowers insertAt to 2, which yields A, C, B, D. A move towards the front needs no
    // correction.
    if (index < insertAt) insertAt--;
  }
  // A place outside the list means appending.
  if (insertAt < 0 || insertAt > list.Size()) insertAt = list.Size();
  list.Insert(insertAt, waypoint);
}

void ArcadeTemplate::WaypointDelete(int group, int index) {
  if (group < 0 || group >= groups.Size()) return;
  groups[group].waypoints.Delete(index);
}

void ArcadeTemplate::WaypointSetPosition(int group, int index, const Vector3& position) {
  if (group < 0 || group >= groups.Size() || index < 0 || index >= groups[group].waypoints.Size()) return;
  groups[group].waypoints[index].position = position;
}

// ---- triggers ----

void ArcadeTemplate::SensorChange(int group, int index, const ArcadeSensorInfo& trigger) {
  // A negative group passes this check on purpose, since it selects the ungrouped triggers. It
  // also protects SensorList, which does no such check.
  if (group >= groups.Size()) return;
  AutoArray<ArcadeSensorInfo>& list = SensorList(group);
  if (index < 0) {
    list.Add(trigger);
  } else if (index < list.Size()) {
    list[index] = trigger;
  } else {
    ReportMessage("Array index out of range");
  }
}

void ArcadeTemplate::SensorDelete(int group, int index) {
  if (group >= groups.Size()) return;
  SensorList(group).Delete(index);
}

bool ArcadeTemplate::SensorChangeGroup(int group, int index, int target) {
  if (target == group) return false;
  ArcadeSensorInfo* found = SensorAt(group, index);
  if (!found || target >= groups.Size()) return false;
  // Copied before the deletion, because `found` points into the list that is about to change.
  ArcadeSensorInfo trigger = *found;
  SensorList(group).Delete(index);
  // A trigger in a group is activated by that group, so its ties to a static object or a vehicle
  // are dropped.
  if (target >= 0) {
    trigger.idStatic = -1;
    trigger.idObject = 0;
    trigger.idVehicle = -1;
    trigger.activationBy = ASAGroup;
    groups[target].triggers.Add(trigger);
  } else {
    // Activation by the group has no meaning once the trigger has none. Other activations are
    // kept, which SensorSetVehicle and SensorSetStatic depend on.
    if (trigger.activationBy == ASAGroup) trigger.activationBy = ASANone;
    triggers.Add(trigger);
  }
  return true;
}

void ArcadeTemplate::SensorSetVehicle(int group, int index, int unitId) {
  ArcadeSensorInfo* trigger = SensorAt(group, index);
  if (!trigger) return;
  trigger->idStatic = -1;
  trigger->idObject = 0;
  trigger->idVehicle = unitId;
  trigger->activationBy = ASAVehicle;
  // A trigger tied to a vehicle can't stay in a group. The fields are set first because the move
  // copies them along; afterwards the trigger is the last of the ungrouped ones, and the given
  // group and index no longer refer to it.
  if (group >= 0) SensorChangeGroup(group, index, -1);
}

void ArcadeTemplate::SensorSetStatic(int group, int index, int staticId, const Vector3& position) {
  ArcadeSensorInfo* trigger = SensorAt(group, index);
  if (!trigger) return;
  trigger->idStatic = staticId;
  // A static id of -1 means no object, so the lookup is skipped and the object id becomes 0.
  trigger->idObject = staticId == -1 ? 0 : GMissionWorldFunctions().FindStaticObjectId(staticId, position);
  trigger->idVehicle = -1;
  trigger->activationBy = ASAStatic;
  // As in SensorSetVehicle, the trigger leaves its group after its fields are set, and its place
  // changes.
  if (group >= 0) SensorChangeGroup(group, index, -1);
}

void ArcadeTemplate::SensorSetPosition(int group, int index, const Vector3& position) {
  if (ArcadeSensorInfo* trigger = SensorAt(group, index)) trigger->position = position;
}

// ---- markers ----

void ArcadeTemplate::MarkerChange(int index, const ArcadeMarkerInfo& marker) {
  // A negative index appends the marker; any other index stores it there, whether or not that
  // place exists yet.
  if (index < 0) {
    index = markers.Add(marker);
  } else {
    // An index past the end makes the list longer: index 5 in a list of two resizes it to six,
    // with default markers in between.
    if (markers.Size() < index + 1) markers.Resize(index + 1);
    markers[index] = marker;
  }
  ArcadeMarkerInfo& stored = markers[index];
  ParamEntryPtr cls = FindConfigClass("CfgMarkers", stored.type.CStr());
  stored.icon = GMissionWorldFunctions().LoadTexture(NormalizeTextureName(MemberText(cls, "icon")));
  // If the class has no "size", the marker keeps its own size, unlike in ResolveIcon, where it
  // becomes 0. The colour is not touched here.
  stored.size = MemberFloat(cls, "size", stored.size);
}

void ArcadeTemplate::MarkerDelete(int index) { markers.Delete(index); }

void ArcadeTemplate::MarkerSetPosition(int index, const Vector3& position) {
  if (index >= 0 && index < markers.Size()) markers[index].position = position;
}

// ---- synchronisations ----

void ArcadeTemplate::SynchronizeUnits(int groupA, int indexA, int groupB, int indexB) {
  // Unit links are mutual: each of the two holds the other's id, so each step below changes both
  // sides. A negative indexB removes all links of the first unit, while a valid second unit
  // toggles the link between the two.
  ArcadeUnitInfo* a = UnitAt(groupA, indexA);
  if (!a) return;
  if (indexB < 0) {
    // The loop walks this unit's list while changing the lists of its partners. Its own list is
    // cleared only afterwards, because it is what leads to those partners.
    for (int linked : a->synchronizations) {
      int g, u;
      if (ArcadeUnitInfo* other = FindUnit(linked, g, u)) {
        while (other->synchronizations.RemoveValue(a->id)) {
        }
      }
    }
    a->synchronizations.Clear();
    return;
  }
  ArcadeUnitInfo* b = UnitAt(groupB, indexB);
  // A unit can't be linked to itself.
  if (!b || a == b) return;
  if (a->synchronizations.Find(b->id) < 0) {
    a->synchronizations.AddUnique(b->id);
    b->synchronizations.AddUnique(a->id);
  } else {
    while (a->synchronizations.RemoveValue(b->id)) {
    }
    while (b->synchronizations.RemoveValue(a->id)) {
    }
  }
}

void ArcadeTemplate::SynchronizeWaypoints(int groupA, int indexA, int groupB, int indexB) {
  // Unlike unit links, a waypoint link is a new id stored in both lists, and a second call does
  // not undo it. A negative groupB removes all links of the first waypoint.
  if (groupA < 0 || groupA >= groups.Size() || indexA < 0 || indexA >= groups[groupA].waypoints.Size()) return;
  ArcadeWaypointInfo& a = groups[groupA].waypoints[indexA];
  if (groupB < 0) {
    a.synchronizations.Clear();
    // At this point the former partners still hold ids that this waypoint has just given up.
    CheckSynchronizations();
    return;
  }
  // Waypoints of the same group are not linked with each other.
  if (groupB == groupA) return;
  if (groupB >= groups.Size() || indexB < 0 || indexB >= groups[groupB].waypoints.Size()) return;
  ArcadeWaypointInfo& b = groups[groupB].waypoints[indexB];
  if (ListsShareId(a.synchronizations, b.synchronizations)) return;
  const int id = TakeNextId(nextSyncId);
  a.synchronizations.Add(id);
  b.synchronizations.Add(id);
}

void ArcadeTemplate::SynchronizeSensor(int sensorGroup, int sensorIndex, int waypointGroup, int waypointIndex) {
  // Works like SynchronizeWaypoints and draws on the same counter, so an id from a trigger link
  // does not coincide with one from a waypoint link. The trigger may belong to any group or to
  // none.
  ArcadeSensorInfo* trigger = SensorAt(sensorGroup, sensorIndex);
  if (!trigger) return;
  if (waypointGroup < 0) {
    trigger->synchronizations.Clear();
    CheckSynchronizations();
    return;
  }
  if (waypointGroup >= groups.Size() || waypointIndex < 0 || waypointIndex >= groups[waypointGroup].waypoints.Size())
    return;
  ArcadeWaypointInfo& waypoint = groups[waypointGroup].waypoints[waypointIndex];
  if (ListsShareId(trigger->synchronizations, waypoint.synchronizations)) return;
  const int id = TakeNextId(nextSyncId);
  trigger->synchronizations.Add(id);
  waypoint.synchronizations.Add(id);
}

// ---- whole template ----

void ArcadeTemplate::Move(const Vector3& offset) {
  for (ArcadeUnitInfo& unit : emptyVehicles) MoveBy(unit.position, offset);
  for (ArcadeSensorInfo& trigger : triggers) MoveBy(trigger.position, offset);
  for (ArcadeMarkerInfo& marker : markers) MoveBy(marker.position, offset);
  for (ArcadeGroupInfo& group : groups) group.Move(offset);
}

// Everything turns about the same centre, so the horizontal layout of the turned items is kept.
// The centre is supplied by the caller, for which SumPositions gives the raw totals.
void ArcadeTemplate::Rotate(const Vector3& center, float angle, bool selectedOnly) {
  for (ArcadeUnitInfo& unit : emptyVehicles) {
    if (selectedOnly && !unit.selected) continue;
    RotateAbout(unit.position, center, angle);
    unit.azimut += angle * kDegreesPerRadian;
  }
  for (ArcadeSensorInfo& trigger : triggers) {
    if (selectedOnly && !trigger.selected) continue;
    RotateAbout(trigger.position, center, angle);
    trigger.angle += angle * kDegreesPerRadian;
  }
  for (ArcadeMarkerInfo& marker : markers) {
    if (selectedOnly && !marker.selected) continue;
    RotateAbout(marker.position, center, angle);
    marker.angle += angle * kDegreesPerRadian;
  }
  for (ArcadeGroupInfo& group : groups) group.Rotate(center, angle, selectedOnly);
}

// The totals are added to, not reset, and the count may stay 0 when nothing is selected, so a
// caller has to check it before dividing.
void ArcadeTemplate::SumPositions(Vector3& sum, int& count, bool selectedOnly) const {
  for (const ArcadeUnitInfo& unit : emptyVehicles) {
    if (!selectedOnly || unit.selected) AddPosition(sum, count, unit.position);
  }
  for (const ArcadeSensorInfo& trigger : triggers) {
    if (!selectedOnly || trigger.selected) AddPosition(sum, count, trigger.position);
  }
  for (const ArcadeMarkerInfo& marker : markers) {
    if (!selectedOnly || marker.selected) AddPosition(sum, count, marker.position);
  }
  for (const ArcadeGroupInfo& group : groups) group.SumPositions(sum, count, selectedOnly);
}

void ArcadeTemplate::ClearSelection() {
  for (ArcadeUnitInfo& unit : emptyVehicles) unit.selected = false;
  for (ArcadeSensorInfo& trigger : triggers) trigger.selected = false;
  for (ArcadeMarkerInfo& marker : markers) marker.selected = false;
  for (ArcadeGroupInfo& group : groups) group.SetSelected(false);
}

void ArcadeTemplate::Merge(const ArcadeTemplate& other, const Vector3& offset) {
  // All names are examined before anything is appended. If this were mixed with the appending
  // below, incoming names would find themselves in this template and be renamed without need.
  // Markers, units and triggers have separate tables, so the same name in two kinds is no
  // collision.
  RenameTable markerNames, unitNames, triggerNames;
  for (const ArcadeMarkerInfo& marker : other.markers) {
    markerNames.Consider(marker.name, [this](const char* n) { return FindMarker(n) != nullptr; });
  }
  auto considerUnit = [&](const ArcadeUnitInfo& unit) {
    unitNames.Consider(unit.text, [this](const char* n) { return FindUnitByName(n) != nullptr; });
  };
  auto considerTrigger = [&](const ArcadeSensorInfo& trigger) {
    triggerNames.Consider(trigger.name, [this](const char* n) { return FindSensor(n) != nullptr; });
  };
  for (const ArcadeUnitInfo& unit : other.emptyVehicles) considerUnit(unit);
  for (const ArcadeSensorInfo& trigger : other.triggers) considerTrigger(trigger);
  for (const ArcadeGroupInfo& group : other.groups) {
    for (const ArcadeUnitInfo& unit : group.units) considerUnit(unit);
    for (const ArcadeSensorInfo& trigger : group.triggers) considerTrigger(trigger);
  }

  // Both shifts are fixed before any item is added. With nextVehicleId at 40, an incoming unit 3
  // becomes 43 and its link to unit 5 becomes 45, so links inside the merged part still match.
  const int unitShift = nextVehicleId;
  const int syncShift = nextSyncId;
  auto shiftUnit = [&](ArcadeUnitInfo& unit) {
    unit.id = SaturatingAdd(unit.id, unitShift);
    for (int& id : unit.synchronizations) id = SaturatingAdd(id, unitShift);
    // The incoming player is dropped, so that this template's own player remains the one player.
    unit.player = APNonplayable;
    unit.text = unitNames.Apply(unit.text);
    for (RStringCT& name : unit.markers) name = markerNames.Apply(name);
    MoveBy(unit.position, offset);
  };
  auto shiftTrigger = [&](ArcadeSensorInfo& trigger) {
    // -1 means no vehicle and must stay so; shifted by 40 it would become 39 and point at an
    // existing unit.
    if (trigger.idVehicle >= 0) trigger.idVehicle = SaturatingAdd(trigger.idVehicle, unitShift);
    for (int& id : trigger.synchronizations) id = SaturatingAdd(id, syncShift);
    trigger.name = triggerNames.Apply(trigger.name);
    MoveBy(trigger.position, offset);
  };
  for (const ArcadeGroupInfo& source : other.groups) {
    // Works on a copy because the other template must stay unchanged. Leader flags and side come
    // along with it and need no new calculation.
    ArcadeGroupInfo group = source;
    for (ArcadeUnitInfo& unit : group.units) shiftUnit(unit);
    for (ArcadeSensorInfo& trigger : group.triggers) shiftTrigger(trigger);
    for (ArcadeWaypointInfo& waypoint : group.waypoints) {
      // This id is shifted like a unit id, while the synchronisation ids below follow their own
      // counter, by the same amount as those of the triggers.
      if (waypoint.id >= 0) waypoint.id = SaturatingAdd(waypoint.id, unitShift);
      for (int& id : waypoint.synchronizations) id = SaturatingAdd(id, syncShift);
      MoveBy(waypoint.position, offset);
    }
    groups.Add(group);
  }
  for (const ArcadeUnitInfo& source : other.emptyVehicles) {
    ArcadeUnitInfo unit = source;
    shiftUnit(unit);
    emptyVehicles.Add(unit);
  }
  for (const ArcadeSensorInfo& source : other.triggers) {
    ArcadeSensorInfo trigger = source;
    shiftTrigger(trigger);
    triggers.Add(trigger);
  }
  for (const ArcadeMarkerInfo& source : other.markers) {
    ArcadeMarkerInfo marker = source;
    // Uses the table already applied to the units' marker lists, so units still refer to the right
    // marker after a renaming.
    marker.name = markerNames.Apply(marker.name);
    MoveBy(marker.position, offset);
    markers.Add(marker);
  }
  // Raised last, past the shifted ids: 40 here and 10 in the other give 50, while the incoming ids
  // 0 to 9 became 40 to 49.
  nextVehicleId = SaturatingAdd(nextVehicleId, other.nextVehicleId);
  nextSyncId = SaturatingAdd(nextSyncId, other.nextSyncId);
}
