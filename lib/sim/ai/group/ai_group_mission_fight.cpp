// What the group's fighting waypoints (DESTROY, SEEK AND DESTROY, HOLD, SENTRY, GUARD), the
// GETIN NEAREST search and the SCRIPTED waypoint keep and look up: the engagement threshold,
// the targets they look at, the search moves and the waypoint's script.

#include <cmath>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/entity_services.hpp"
#include "mission/mission_world_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// Added to the current time when a threshold is drawn, so one value serves for a whole period
// instead of changing at each call of GetThreshold.
constexpr float kThresholdValidity = 60.0f;
// Metres from the waypoint's destination within which DestroyTarget accepts a target; it is
// squared before use, giving a limit of 10000.
constexpr float kDestroySearchRadius = 100.0f;
constexpr float kNearestVehicleRadius = 50.0f;

// These three hooks stay empty until they are set. Without the starter no waypoint script starts,
// without the index functions scripts are saved and loaded as none, and without the area test
// FindGuardedTarget finds nothing.
WaypointScriptStarter gWaypointScriptStarter = nullptr;
WaypointScriptIndex gWaypointScriptIndex;
TriggerAreaTest gTriggerAreaTest = nullptr;

// A missing unit or vehicle gives the zero vector, so callers that pass GetLeader() unchecked
// still work but then measure distances from the world's origin.
Vector3 FightUnitPosition(const AIBrain* unit) {
  const Entity* vehicle = unit ? unit->GetVehicle() : nullptr;
  return vehicle ? vehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
}

// Squared and including height; compare it with squared radii only.
float FightDistance2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The group whose vehicle or unit the entity is: the commander's group, else the transport's.
const AIGroup* FightOwnerGroup(const Entity* entity) {
  const auto* ai = dynamic_cast<const EntityAI*>(entity);
  // The transport's own group is asked only when there is no effective commander, so a vehicle
  // commanded by another group's unit counts as that other group's.
  if (const AIBrain* commander = ai ? ai->EffectiveCommanderBrain() : nullptr) return commander->GetGroup();
  const auto* transport = dynamic_cast<const Transport*>(entity);
  return transport ? transport->GetGroup() : nullptr;
}

}  // namespace

// This setter and the two below return the previous hook, so a caller can install its own for a
// while and put the old one back.
WaypointScriptStarter SetWaypointScriptStarter(WaypointScriptStarter starter) {
  const WaypointScriptStarter previous = gWaypointScriptStarter;
  gWaypointScriptStarter = starter;
  return previous;
}

WaypointScriptIndex SetWaypointScriptIndex(WaypointScriptIndex index) {
  const WaypointScriptIndex previous = gWaypointScriptIndex;
  gWaypointScriptIndex = index;
  return previous;
}

TriggerAreaTest SetTriggerAreaTest(TriggerAreaTest test) {
  const TriggerAreaTest previous = gTriggerAreaTest;
  gTriggerAreaTest = test;
  return previous;
}

void AIGroup::SetOverlookTarget(Entity* target) { SetLinkTarget(overlookTarget_, static_cast<Object*>(target)); }

// The first item that fails ends the call with its error and leaves the later ones untouched.
LSError AIGroup::SerializeFightState(ParamArchive& ar) {
  if (LSError e = SerializeObjectLink(ar, "OverlookTarget", overlookTarget_)) return e;
  if (LSError e = ar.SerializeVector3Def("guardPosition", guardPosition_, 1, Vector3(0.0f, 0.0f, 0.0f))) return e;
  if (LSError e = ar.SerializeValueArray("Waypoints", waypoints_, 1)) return e;
  if (LSError e = ar.SerializeIntDef("currentWaypoint", currentWaypoint_, 1, 0)) return e;
  if (LSError e = SerializeWaypointScript(ar)) return e;
  if (LSError e = ar.SerializeFloatDef("maxStrength", maxStrength_, 1, 0.0f)) return e;
  // The flag is not stored but derived: a file without "maxStrength" loads 0 and so counts as not
  // known.
  if (ar.IsLoading()) maxStrengthKnown_ = maxStrength_ > 0.0f;
  if (LSError e = ar.SerializeFloatDef("forceCourage", forceCourage_, 1, -1.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("courage", courage_, 1, 1.0f)) return e;
  if (LSError e = ar.SerializeBoolDef("flee", flee_, 1, false)) return e;
  if (LSError e = ar.SerializeBoolDef("attackEnabled", attackEnabled_, 1, true)) return e;
  if (LSError e = ar.SerializeFloatDef("threshold", threshold_, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeTimeDef("thresholdValid", thresholdValid_, 1, Time(Time::kMin))) return e;
  // A threshold outside [0, 1] (or not a number) from a file is drawn anew at its first use.
  if (ar.IsLoading() && !(threshold_ >= 0.0f && threshold_ <= 1.0f)) {
    // The range test is written negated because a NaN fails both comparisons and is then caught
    // along with values such as 1.5. The minimum time makes the first GetThreshold call see the
    // value as expired.
    threshold_ = 0.0f;
    thresholdValid_ = Time(Time::kMin);
  }
  return LSOK;
}

// Not const, since reading may draw. A value drawn at time 100 is returned until 160, and at
// exactly 160 a new one is drawn.
float AIGroup::GetThreshold() {
  if (now >= thresholdValid_) {
    threshold_ = GRandGen.RandomValue();
    thresholdValid_ = now + kThresholdValidity;
  }
  return threshold_;
}

// Picks from the group's own target list 0, but only what the leader also knows. The result is
// null, with enemy false, when there is no leader or nothing fits.
TargetNormal* AIGroup::FindMissionTarget(bool& enemy) const {
  enemy = false;
  const AIBrain* leader = GetLeader();
  if (!leader) return nullptr;
  const Vector3 from = FightUnitPosition(leader);
  TargetNormal* best = nullptr;
  float bestDistance2 = 0.0f;
  bool bestEnemy = false;
  for (int i = 0; i < targets_.Count(0); i++) {
    TargetNormal* target = targets_.Get(0, i);
    EntityAI* object = target ? target->GetObject() : nullptr;
    if (!object || target->vanished || FightOwnerGroup(object) == this) continue;
    if (!leader->FindKnownTarget(object)) continue;
    // Without a centre nobody is an enemy, and only records of side UNKNOWN can pass the next
    // test.
    const bool isEnemy = center_ && center_->IsEnemy(target->side);
    // A known side must be an enemy that is not destroyed and can be engaged; a record of side
    // UNKNOWN passes by its side alone.
    if (target->side != TSideUnknown && !(isEnemy && !target->destroyed && CanEngage(*target))) continue;
    // Uses the estimated position rather than the object's real one. By the ranking below, an
    // enemy at 300 m beats an unknown at 50 m.
    const float d2 = FightDistance2(target->GetEstimatedPosition(), from);
    // An enemy wins over one of side UNKNOWN, then the nearer.
    if (!best || (isEnemy && !bestEnemy) || (isEnemy == bestEnemy && d2 < bestDistance2)) {
      best = target;
      bestDistance2 = d2;
      bestEnemy = isEnemy;
    }
  }
  enemy = bestEnemy;
  return best;
}

// The answers are tested in order: 0 when a player leads or the group is ready, 2 when there is no
// target, no leader or no record with a known side, 1 when the leader knows the target's side.
int AIGroup::OverlookState() {
  const AIBrain* leader = GetLeader();
  if ((leader && leader->IsPlayer()) || IsReady()) return 0;
  const Entity* target = GetOverlookTarget();
  const TargetNormal* record = target && leader ? leader->FindKnownTarget(target) : nullptr;
  if (!record || record->side == TSideUnknown) return 2;
  return 1;
}

void AIGroup::SearchAround(const Vector3& around, float seconds, float precision) {
  const AIBrain* leader = GetLeader();
  const auto* vehicle = leader ? dynamic_cast<const EntityAI*>(leader->GetVehicle()) : nullptr;
  const EntityAIType* type = vehicle ? vehicle->GetAIType() : nullptr;
  // Dividing by 3.6 turns km/h into m/s: 72 km/h is 20 m/s, and over 30 seconds gives a radius of
  // 600 m. Without a vehicle type the radius is 0 and the move goes to the given point itself.
  const float radius = (type ? type->maxSpeed : 0.0f) / 3.6f * seconds;
  Vector3 to = around;
  // Maps a random value in 0 to 1 onto -radius to radius for each axis, so the points fill a
  // square whose corners lie about 1.4 radii away.
  to.x += (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
  to.z += (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
  // The height goes through a local, so the original one stays when no surface height is found.
  float y = to.y;
  if (GMissionWorldFunctions().SurfaceHeight(to.x, to.z, y)) to.y = y;
  Command move;
  move.message = CmdMove;
  move.context = CCMission;
  move.discretion = CDUndefined;
  move.destination = to;
  // A wide search gets a loose precision: a radius of 600 gives 120 unless the caller asked for a
  // larger value.
  move.precision = std::max(precision, 0.2f * radius);
  IssueCommand(move);
}

// Tries three sources in order: the vehicle with the waypoint's id, the static object with its
// idObject, then the nearest listed target around the destination. Null when the index is out of
// range or nothing is found.
Object* AIGroup::DestroyTarget(int index, const Vector3& destination) const {
  if (index < 0 || index >= WaypointCount()) return nullptr;
  const GroupWaypoint& waypoint = GetWaypoint(index);
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  if (waypoint.id >= 0 && waypoint.id < vehicles.Size()) {
    // A link whose object is gone falls through to the next source instead of ending the search.
    if (Object* vehicle = vehicles[waypoint.id].GetLink()) return vehicle;
  }
  if (waypoint.idObject != 0) {
    if (Object* object = GMissionStart().StaticObject(waypoint.idObject)) return object;
  }
  LogMessage("Destroy waypoint not linked to a target: Near target acquisition is slow and may even select friendly unit.");
  Object* best = nullptr;
  // Starting from the limit itself makes a separate radius test needless. A target at exactly 100
  // m is accepted, and of two equally near ones the later wins.
  float bestDistance2 = kDestroySearchRadius * kDestroySearchRadius;
  for (int i = 0; i < targets_.Count(0); i++) {
    const TargetNormal* target = targets_.Get(0, i);
    EntityAI* object = target ? target->GetObject() : nullptr;
    if (!object || object->IsDestroyed() || target->destroyed || FightOwnerGroup(object) == this) continue;
    const float d2 = FightDistance2(object->Position(), destination);
    if (d2 <= bestDistance2) {
      best = object;
      bestDistance2 = d2;
    }
  }
  return best;
}

Entity* AIGroup::NearestFreeVehicle(const Vector3& to) const {
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  Entity* best = nullptr;
  float bestDistance2 = 0.0f;
  for (int i = 0; i < vehicles.Size(); i++) {
    // The cast of a null link gives null, so dead links and entities that are no transports are
    // dropped by the same test.
    auto* vehicle = dynamic_cast<Transport*>(vehicles[i].GetLink());
    if (!vehicle || vehicle->IsDestroyed() || vehicle->IsDead()) continue;
    // Free means owned by no group or already by this one.
    const AIGroup* owner = vehicle->GetGroup();
    if (owner && owner != this) continue;
    const float d2 = FightDistance2(vehicle->Position(), to);
    if (!best || d2 < bestDistance2) {
      best = vehicle;
      bestDistance2 = d2;
    }
  }
  // The radius is applied to the winner only: if the nearest free vehicle is more than 50 m away,
  // all others are too.
  return best && bestDistance2 <= kNearestVehicleRadius * kNearestVehicleRadius ? best : nullptr;
}

namespace {

// Calls visit(trigger) for each live trigger of the waypoint's synchronisations.
template <class Visit>
void VisitSyncTriggers(const GroupWaypoint& waypoint, Visit visit) {
  const AutoArray<SynchronizedItem>& table = GAIModuleTables().synchronized;
  for (int i = 0; i < waypoint.synchronizations.Size(); i++) {
    const int sync = waypoint.synchronizations[i];
    // Synchronisations are indexes into the shared table and one outside it is skipped. A trigger
    // listed under two of them is visited twice, which must not matter to the visitor.
    if (sync < 0 || sync >= table.Size()) continue;
    for (int s = 0; s < table[sync].sensors.Size(); s++) {
      if (const Object* trigger = table[sync].sensors[s].sensor.GetLink()) visit(*trigger);
    }
  }
}

}  // namespace

bool AIGroup::IsSyncedWithTrigger(int index) const {
  if (index < 0 || index >= WaypointCount()) return false;
  bool any = false;
  VisitSyncTriggers(GetWaypoint(index), [&any](const Object&) { any = true; });
  return any;
}

// Writes the output position only when it returns true; otherwise the caller's value stays as it
// was.
bool AIGroup::NearestSyncTriggerPosition(int index, Vector3& at) const {
  if (index < 0 || index >= WaypointCount()) return false;
  const Vector3 from = FightUnitPosition(GetLeader());
  bool found = false;
  float best = 0.0f;
  VisitSyncTriggers(GetWaypoint(index), [&](const Object& trigger) {
    const float d2 = FightDistance2(trigger.Position(), from);
    if (!found || d2 < best) {
      found = true;
      best = d2;
      at = trigger.Position();
    }
  });
  return found;
}

// Searches the centre's targets, not the group's list, for one standing inside a trigger
// synchronised with the waypoint. Enemies go before side UNKNOWN, then the nearer to the leader
// wins.
AITargetInfo* AIGroup::FindGuardedTarget(int index) const {
  if (!center_ || !gTriggerAreaTest || index < 0 || index >= WaypointCount()) return nullptr;
  const GroupWaypoint& waypoint = GetWaypoint(index);
  const Vector3 from = FightUnitPosition(GetLeader());
  AITargetInfo* best = nullptr;
  bool bestEnemy = false;
  float bestDistance2 = 0.0f;
  for (int i = 0; i < center_->TargetCount(); i++) {
    AITargetInfo* record = center_->GetTarget(i);
    const Object* object = record ? record->GetObject() : nullptr;
    if (!object || object->IsDestroyed()) continue;
    const bool enemy = center_->IsEnemy(record->side);
    if (!enemy && record->side != TSideUnknown) continue;
    bool inside = false;
    // The visit cannot be stopped early, so the flag is tested first to spare further area tests
    // after a hit.
    VisitSyncTriggers(waypoint, [&](const Object& trigger) { inside = inside || gTriggerAreaTest(trigger, object->Position()); });
    if (!inside) continue;
    const float d2 = FightDistance2(object->Position(), from);
    if (!best || (enemy && !bestEnemy) || (enemy == bestEnemy && d2 < bestDistance2)) {
      best = record;
      bestEnemy = enemy;
      bestDistance2 = d2;
    }
  }
  return best;
}

void AIGroup::StartWaypointScript(int index) {
  // Cleared before any check, so each early return leaves the group without a waypoint script.
  script_ = nullptr;
  if (!gWaypointScriptStarter || index < 0 || index >= WaypointCount()) return;
  const GroupWaypoint& waypoint = GetWaypoint(index);
  const char* text = waypoint.script.CStr();
  if (!text || !*text) return;
  // The file name up to the first blank, then the argument text.
  const char* blank = std::strchr(text, ' ');
  // The text "patrol.sqs [1, 2]" gives the file "patrol.sqs" and the rest "[1, 2]"; the script
  // then receives the position, the target, 1 and 2.
  const std::string file = blank ? std::string(text, blank) : std::string(text);
  const char* rest = blank ? blank + 1 : "";
  const Vector3 at = waypoint.position;
  GameArrayType arguments;
  GameArrayType position;
  // Scripts take the height last: the point x 10, y 5, z 20 is passed as [10, 20, 5].
  position.Add(GameValue(at.x));
  position.Add(GameValue(at.z));
  position.Add(GameValue(at.y));
  arguments.Add(GameValue(position));
  Object* target = nullptr;
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  if (waypoint.id >= 0 && waypoint.id < vehicles.Size()) target = vehicles[waypoint.id].GetLink();
  if (!target && waypoint.idObject != 0) target = GMissionStart().StaticObject(waypoint.idObject);
  // Added even when no target was found, so the extra arguments always start at the third place.
  arguments.Add(GEntityServices().ObjectScriptValue(target));
  if (*rest) {
    GameState& state = GGameState();
    const GameValue extra = state.Evaluate(rest, EvalOptions(), GEntityServices().ScriptNamespace());
    // An array is spread into separate arguments; any other value is appended as one.
    if (!(extra.GetType() & ARRAY).IsEmpty()) {
      const GameArrayType& items = extra.GetArrayConst();
      for (int i = 0; i < items.Size(); i++) arguments.Add(items[i]);
    } else {
      arguments.Add(extra);
    }
  }
  // The link holds the base type and is cast back to Script without a check elsewhere, so nothing
  // but a Script may be stored in it.
  script_ = static_cast<RemoveLLinks*>(gWaypointScriptStarter(*this, file.c_str(), GameValue(arguments)));
}

LSError AIGroup::SerializeWaypointScript(ParamArchive& ar) {
  // The script lives in the world's script list: the group saves its index there, reads it in the
  // first pass and links the script in the second, once that list is loaded. No index (or one
  // past the list) is none.
  if (ar.IsSaving()) {
    const auto* script = static_cast<const Script*>(script_.GetLink());
    int index = script && gWaypointScriptIndex.indexOf ? gWaypointScriptIndex.indexOf(script) : -1;
    return ar.SerializeIntDef("Script", index, 1, -1);
  }
  if (ar.GetPass() != ParamArchive::PassSecond) return ar.SerializeIntDef("Script", loadedScriptIndex_, 1, -1);
  const int index = loadedScriptIndex_;
  // Reset once used, so that a later load cannot pick up this index again.
  loadedScriptIndex_ = -1;
  Script* script = index >= 0 && gWaypointScriptIndex.at ? gWaypointScriptIndex.at(index) : nullptr;
  script_ = static_cast<RemoveLLinks*>(script);
  return LSOK;
}

bool AIGroup::IsWaypointScriptRunning() const {
  const auto* script = static_cast<const Script*>(script_.GetLink());
  return script && !script->IsFinished();
}
