// The trigger: area tests, activation rules, countdowns, statements, effects and its save form.

#include "sim/effects/triggers/detector.hpp"

#include <cmath>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/sounds/sound_objects.hpp"

namespace {

DetectorWorld gDefaultDetectorWorld;
// Never null: SetDetectorWorld falls back to the default world, so GDetectorWorld can dereference
// it unchecked.
DetectorWorld* gDetectorWorld = &gDefaultDetectorWorld;

constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;
// A target record counts when fresher than this and seen no longer ago than the limit.
constexpr float kMinFreshness = 0.1f;
// Stricter than the freshness limit, which is reached only at 0.9 * 7200 + 2 = 6482 s. VisitTarget
// applies both, so there the 100 s decide; IsKnownInside applies the freshness alone.
constexpr float kMaxLastSeen = 100.0f;
// An enemy that fired this recently keeps a side from seizing the area.
constexpr float kEnemyFiredWindow = 10.0f;
constexpr int kSideCivilian = 3;
// The entities a default vehicle run gathers before it is handed over.
constexpr int kDetectorVehicleRun = 64;

// Relies on the radio activations having consecutive values from Alpha to Juliet.
bool IsRadio(int by) { return by >= ASAAlpha && by <= ASAJuliet; }

bool IsThis(const RStringCT& text) { return CompareNoCase(text.CStr(), "this") == 0; }

// Knowledge freshness of a record last seen `age` seconds ago.
float Freshness(float age) {
  // Full for the first 2 s, then falling in a straight line: 0.5 at 3602 s and 0 from 7202 s on.
  if (age > 7202.0f) return 0.0f;
  const float f = 1.0f - (age - 2.0f) / 7200.0f;
  return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// The centre side (EAST 0, WEST 1, GUER 2, CIV 3) an activation type detects by; -1 for
// presence and absence.
int DetectingSide(int type) {
  switch (type) {
    case ASATWestDetected: return 1;
    case ASATEastDetected: return 0;
    case ASATGuerrilaDetected: return 2;
    case ASATCivilianDetected: return 3;
    default: return -1;
  }
}

const EntityAIType* AIType(const Entity* entity) {
  return entity ? dynamic_cast<const EntityAIType*>(entity->GetEntityType()) : nullptr;
}

// The entity must not be null; it is read without a test.
bool IsStaticKind(const Entity* entity) {
  const EntityType* type = entity->GetEntityType();
  return type != nullptr && type->IsKindOfClass("Static");
}

// The group of the vehicle's effective commander.
AIGroup* CommanderGroup(const Entity* vehicle) {
  AIBrain* unit = vehicle ? vehicle->CommanderUnit() : nullptr;
  return unit ? unit->GetGroup() : nullptr;
}

// A linear search of the vehicle table. Null and vehicles that are not in the table both give -1,
// the value that stands for no assigned vehicle.
int VehicleIndex(const Entity* vehicle) {
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  for (int i = 0; vehicle != nullptr && i < vehicles.Size(); i++) {
    if (vehicles[i].GetLink() == vehicle) return i;
  }
  return -1;
}

// The reverse of VehicleIndex. An index outside the table, a vehicle that no longer exists and an
// object that is not an Entity all give null, so callers need just one test.
Entity* VehicleAt(int index) {
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  return index >= 0 && index < vehicles.Size() ? dynamic_cast<Entity*>(vehicles[index].GetLink()) : nullptr;
}

GameValue ListValue(const AutoArray<SoftLink<Entity>>& list) {
  GameArrayType items;
  for (int i = 0; i < list.Size(); i++) items.Add(GEntityServices().ObjectScriptValue(list[i].GetLink()));
  return GameValue(items);
}

}  // namespace

#define DETECTOR_TRY(expr)                \
  do {                                    \
    if (const LSError e_ = (expr)) return e_; \
  } while (0)

// Adds up the three threat values of the type. An entity that is not an EntityAI, or whose type is
// not an EntityAIType, weighs nothing.
float DetectorWorld::ThreatSum(const Entity* entity) const {
  const auto* ai = dynamic_cast<const EntityAI*>(entity);
  const EntityAIType* type = AIType(entity);
  if (ai == nullptr || type == nullptr) return 0.0f;
  const EntityAIType::ThreatValues t = type->GetThreat(100.0f * 100.0f, 1.0f);
  return t.v[0] + t.v[1] + t.v[2];
}

// Collects the visited entities in a buffer on the stack and passes them on in runs: 150 vehicles
// arrive as 64, 64 and 22. The buffer is filled again after each call, so fn must not keep the
// array pointer.
void DetectorWorld::VisitVehicleRuns(void (*fn)(Entity* const*, int, void*), void* context) const {
  struct Runs {
    Entity* entities[kDetectorVehicleRun];
    int count = 0;
    void (*fn)(Entity* const*, int, void*);
    void* context;
    void Flush() {
      if (count > 0) fn(entities, count, context);
      count = 0;
    }
  } runs;
  runs.fn = fn;
  runs.context = context;
  VisitVehicles(
      [](Entity* e, void* r) {
        auto& runs = *static_cast<Runs*>(r);
        if (e == nullptr) return;
        runs.entities[runs.count++] = e;
        // Flushing as soon as the buffer is full keeps the next write inside the array.
        if (runs.count == kDetectorVehicleRun) runs.Flush();
      },
      &runs);
  // Hands over the last, partly filled run; with nothing left over fn is not called.
  runs.Flush();
}

DetectorWorld& GDetectorWorld() { return *gDetectorWorld; }

// Null selects the default world, and null is also returned when the default was in use, so the
// returned value can be passed back later to restore the former world. The pointer is only stored:
// the caller keeps the world alive while it is set.
DetectorWorld* SetDetectorWorld(DetectorWorld* world) {
  DetectorWorld* previous = gDetectorWorld;
  gDetectorWorld = world ? world : &gDefaultDetectorWorld;
  return previous == &gDefaultDetectorWorld ? nullptr : previous;
}

// Enters the trigger in the table of triggers and in one record for each of its synchronization
// ids. The ids must be set before this call, as they are read only here. The record table is
// indexed by id and grows as needed: id 5 on an empty table makes six records.
void RegisterDetector(Detector* detector) {
  AIModuleTables& tables = GAIModuleTables();
  tables.sensorsMap.Add(SoftLink<Object>(detector));
  for (int i = 0; i < detector->GetSynchronizations().Size(); i++) {
    const int id = detector->GetSynchronizations()[i];
    if (id < 0 || id >= kMaxDetectorSyncId) {
      LogMessage("Trigger synchronization %d out of range", id);
      continue;
    }
    while (tables.synchronized.Size() <= id) tables.synchronized.Add(SynchronizedItem());
    SynchronizedSensor entry;
    entry.sensor = detector;
    // A new entry starts inactive, which is the blocking state; activation releases it through
    // SetBlocking.
    entry.active = false;
    tables.synchronized[id].sensors.Add(entry);
  }
}

Detector::Detector(EntityType* type) : Entity(type), expCond_("this") {
  SetSimulationPrecision(0.5f);
  RandomizeSimulationTime();
  SetInterpolationTimes(0.0f, 0.0f);
}

Detector::~Detector() = default;

// Stores the area with the longer half axis first, which the focal distance needs. For a = 50, b =
// 100 and angle 0 the axes are swapped and the angle becomes 90 degrees: the same area, now with a
// = 100, b = 50 and a focal distance of sqrt(10000 - 2500) = 86.6.
void Detector::SetArea(float a, float b, float angleDegrees, bool rectangular) {
  a_ = a;
  b_ = b;
  rectangular_ = rectangular;
  float angle = angleDegrees * kDegToRad;
  if (a_ < b_) {
    const float t = a_;
    a_ = b_;
    b_ = t;
    angle += kHalfPi;
  }
  focal_ = std::sqrt(std::fmax(0.0f, a_ * a_ - b_ * b_));
  sinAngle_ = std::sin(angle);
  cosAngle_ = std::cos(angle);
}

// Changes who activates the trigger and converts the attachment to fit: a group becomes its
// leader's vehicle, a vehicle its commander's group. If there is nothing to convert, activationBy_
// keeps its old value, while the type and the repeating flag are set in any case.
void Detector::SetActivation(int by, int type, bool repeating) {
  AIGroup* group = GetAssignedGroup();
  if (by == ASAVehicle) {
    if (assignedVehicle_ < 0 && group != nullptr) {
      AIBrain* leader = group->GetLeader();
      const int index = VehicleIndex(leader ? leader->GetVehicle() : nullptr);
      // Only a vehicle found in the table can be attached; otherwise the group assignment stays.
      if (index >= 0) {
        assignedGroup_ = nullptr;
        assignedStatic_ = 0;
        assignedVehicle_ = index;
        activationBy_ = ASAVehicle;
      }
    } else if (assignedVehicle_ >= 0) {
      activationBy_ = ASAVehicle;
    }
  } else if (by == ASAGroup || by == ASALeader || by == ASAMember) {
    if (group != nullptr) {
      activationBy_ = by;
    } else if (AIGroup* commander = CommanderGroup(VehicleAt(assignedVehicle_))) {
      AssignGroup(commander);
      activationBy_ = by;
    }
  } else {
    // The other activations watch no particular object, so the attachments are dropped.
    assignedGroup_ = nullptr;
    assignedStatic_ = 0;
    assignedVehicle_ = -1;
    activationBy_ = by;
  }
  activationType_ = type;
  repeating_ = repeating;
}

void Detector::SetTimeout(float min, float mid, float max, bool interruptable) {
  timeoutMin_ = min;
  timeoutMid_ = mid;
  timeoutMax_ = max;
  interruptable_ = interruptable;
}

void Detector::SetStatements(const RStringCT& condition, const RStringCT& activation, const RStringCT& deactivation) {
  expCond_ = condition;
  expActiv_ = activation;
  expDesactiv_ = deactivation;
  CompileStatements();
}

// Rebuilds the three instruction lists from their texts and has to run whenever a text changes. A
// condition of plain "this" is left without code because the evaluation returns the area's result
// directly, and empty statements are never run.
void Detector::CompileStatements() {
  GameDataNamespace* ns = GEntityServices().ScriptNamespace();
  compiledCond_.Resize(0);
  compiledActiv_.Resize(0);
  compiledDesactiv_.Resize(0);
  compileCount_++;
  if (!IsThis(expCond_)) ExpressionCompile(compiledCond_, expCond_, ns);
  if (!expActiv_.IsEmpty()) ExpressionCompile(compiledActiv_, expActiv_, ns);
  if (!expDesactiv_.IsEmpty()) ExpressionCompile(compiledDesactiv_, expDesactiv_, ns);
}

// Attaches by the present activation: a group, leader or member trigger takes the group of the
// vehicle's commander, the others take the vehicle itself. If nothing is found, an activation that
// depends on the attachment is set to ASANone.
void Detector::AttachVehicle(Entity* vehicle) {
  if (activationBy_ == ASAGroup || activationBy_ == ASALeader || activationBy_ == ASAMember) {
    AIGroup* group = CommanderGroup(vehicle);
    AssignGroup(group);
    if (group == nullptr) activationBy_ = ASANone;
    return;
  }
  const int index = VehicleIndex(vehicle);
  assignedGroup_ = nullptr;
  assignedStatic_ = 0;
  assignedVehicle_ = index;
  if (activationBy_ != ASAVehicle) {
    // Attaching a vehicle to a trigger of another kind turns it into a vehicle trigger; passing
    // null leaves the activation alone and just clears the attachment.
    if (index >= 0) activationBy_ = ASAVehicle;
  } else if (index < 0) {
    activationBy_ = ASANone;
  }
}

void Detector::AttachStatic(int objectId) {
  assignedGroup_ = nullptr;
  assignedVehicle_ = -1;
  assignedStatic_ = objectId;
  activationBy_ = ASAStatic;
}

// Group, static object and vehicle exclude each other, so setting one clears the other two. The
// activation is left to the caller.
void Detector::AssignGroup(AIGroup* group) {
  assignedGroup_ = group;
  assignedStatic_ = 0;
  assignedVehicle_ = -1;
}

AIGroup* Detector::GetAssignedGroup() const { return assignedGroup_.GetLink(); }

void Detector::AssignVehicleIndex(int index) {
  assignedGroup_ = nullptr;
  assignedStatic_ = 0;
  assignedVehicle_ = index;
}

// Copies a mission record into the trigger. The activation is stored directly because
// SetActivation accepts the vehicle and group kinds only with an attachment in place, and the
// attachments follow below.
void Detector::InitFromTemplate(const ArcadeSensorInfo& info) {
  SetArea(info.a, info.b, info.angle, info.rectangular);
  activationBy_ = info.activationBy;
  activationType_ = info.activationType;
  repeating_ = info.repeating;
  SetTimeout(info.timeoutMin, info.timeoutMid, info.timeoutMax, info.interruptable);
  action_ = info.type;
  // The record's resolved object id (idObject) names the landscape object; idStatic is its file
  // id, -1 for none.
  if (info.idObject != 0) AttachStatic(info.idObject);
  // Comes after the static object and so replaces it when the record names both. Here
  // activationBy_ keeps the record's value, or becomes ASAStatic if an object was attached above.
  if (info.idVehicle >= 0) {
    if (info.activationBy == ASAVehicle) {
      AssignVehicleIndex(info.idVehicle);
    } else {
      AssignGroup(CommanderGroup(VehicleAt(info.idVehicle)));
    }
  }
  text_ = info.text;
  // An empty condition becomes "this", so the area's result decides alone.
  SetStatements(info.expCond.IsEmpty() ? RStringCT("this") : info.expCond, info.expActiv, info.expDesactiv);
  synchronizations_ = info.synchronizations;
  effects_ = info.effects;
}

// The first living entity of the last check, or the trigger itself, so the result is never null.
Entity* Detector::FirstActivator() {
  for (int i = 0; i < thisList_.Size(); i++) {
    Entity* e = thisList_[i].GetLink();
    if (e != nullptr && !e->IsDead()) return e;
  }
  return this;
}

Entity* Detector::GetAttachedVehicle() const { return activationBy_ == ASAVehicle ? VehicleAt(assignedVehicle_) : nullptr; }

// Works out once what a containment test needs, so that a long list of positions can be tested
// against one copy. The axes are turned by the stored sine and cosine. For the ellipse, focus is
// the offset from the centre to a focus, and twoA is the sum of the distances to both foci on its
// edge. With a_ = 100, outside2 is 10002: the square of the longer half axis plus a little slack.
DetectorArea Detector::Area() const {
  DetectorArea area;
  area.centre = Position();
  area.rectangular = rectangular_;
  area.axisA = Vector3(a_ * cosAngle_, 0.0f, -a_ * sinAngle_);
  area.axisB = Vector3(b_ * sinAngle_, 0.0f, b_ * cosAngle_);
  area.la = area.axisA.SquareSize();
  area.lb = area.axisB.SquareSize();
  area.focus = Vector3(focal_ * cosAngle_, 0.0f, -focal_ * sinAngle_);
  area.twoA = 2.0f * a_;
  area.outside2 = a_ * a_ * 1.0002f;
  return area;
}

// The dead count as outside, and so does null; callers rely on that for units without a vehicle.
bool Detector::IsEntityInside(const Entity* entity) const {
  if (entity == nullptr || entity->IsDead()) return false;
  return IsInside(entity->Position());
}

// Compares a side with the one the activation asks for; a destroyed target counts as civilian
// whatever its side was. The seized activations take every side, because both parties have to be
// weighed afterwards.
bool Detector::MatchesTargetSide(int side, bool destroyed) const {
  if (destroyed) side = kSideCivilian;
  switch (activationBy_) {
    case ASAEast: return side == 0;
    case ASAWest: return side == 1;
    case ASAGuerrila: return side == 2;
    case ASACivilian: return side == 3;
    case ASALogic: return side == 7;
    case ASAAnybody:
    case ASAEastSeized:
    case ASAWestSeized:
    case ASAGuerrilaSeized: return true;
    default: LogMessage("Activation"); return false;
  }
}

bool Detector::MatchesVehicleSide(const Entity* entity) const {
  const EntityAIType* type = AIType(entity);
  // Laser and artillery targets are never counted as present, even for a trigger that anybody can
  // activate.
  if (type != nullptr && (type->laserTarget || type->artilleryTarget)) return false;
  return MatchesTargetSide(entity->GetTargetSide(), false);
}

bool Detector::IsSeizing() const {
  return activationBy_ == ASAEastSeized || activationBy_ == ASAWestSeized || activationBy_ == ASAGuerrilaSeized;
}

// Units that share a vehicle would otherwise list it once each.
void Detector::AppendOnce(Entity* entity) {
  for (int i = 0; i < thisList_.Size(); i++) {
    if (thisList_[i].GetLink() == entity) return;
  }
  thisList_.Add(SoftLink<Entity>(entity));
}

namespace {

// The side a presence trigger's activation asks for, any side, or none (no entity's side is
// negative).
constexpr int kPresenceAnySide = -1;
constexpr int kPresenceNoSide = -2;

// Has to agree with MatchesTargetSide, as VisitPresentRun filters by this value first and then
// asks that method too. A side accepted there but refused here would never be listed.
int PresenceSide(int activationBy) {
  switch (activationBy) {
    case ASAEast: return 0;
    case ASAWest: return 1;
    case ASAGuerrila: return 2;
    case ASACivilian: return 3;
    case ASALogic: return 7;
    case ASAAnybody:
    case ASAEastSeized:
    case ASAWestSeized:
    case ASAGuerrilaSeized: return kPresenceAnySide;
    default: return kPresenceNoSide;
  }
}

struct PresenceVisit {
  PresenceVisit(Detector* d, AutoArray<SoftLink<Entity>>* l, const DetectorArea& a)
      : detector(d), list(l), area(a), side(PresenceSide(d->GetActivationBy())) {}
  Detector* detector;
  AutoArray<SoftLink<Entity>>* list;
  DetectorArea area;
  int side;
};

void VisitPresentRun(Entity* const* entities, int count, void* context) {
  auto* v = static_cast<PresenceVisit*>(context);
  const DetectorArea area = v->area;
  const int side = v->side;
  for (int i = 0; i < count; i++) {
    Entity* e = entities[i];
    // The cheapest tests first: the side (a field against the one the activation asks for),
    // then the area computed once for the whole list (most entities of the world are outside
    // any one trigger), then the type tests.
    if (side != kPresenceAnySide && e->GetTargetSide() != side) continue;
    // The dead are skipped here, so a list made by presence holds living entities.
    if (!area.Contains(e->Position()) || e->IsDead()) continue;
    if (dynamic_cast<EntityAI*>(e) == nullptr || IsStaticKind(e) || !v->detector->MatchesVehicleSide(e)) continue;
    v->list->Add(SoftLink<Entity>(e));
  }
}

// Carries the list and the sums through the visit of known targets. The center and the sums are
// used only when seizing, which is why a plain detection can pass a null center.
struct TargetVisit {
  Detector* detector;
  AutoArray<SoftLink<Entity>>* list;
  bool seizing;
  const AICenter* center;
  float friendly = 0.0f;
  float enemy = 0.0f;
  bool enemyFired = false;
};

void VisitTarget(const DetectorTarget& t, void* context) {
  auto* v = static_cast<TargetVisit*>(context);
  if (t.isStatic || t.object == nullptr) return;
  const float age = now.DiffClamped(t.lastSeen);
  // The test uses the position in the record, not the object's real one: a target that has left
  // the area unseen still counts until its record is too old.
  if (Freshness(age) < kMinFreshness || age > kMaxLastSeen || !v->detector->IsInside(t.position)) return;
  if (!v->seizing) {
    if (v->detector->MatchesTargetSide(t.side, t.destroyed)) v->list->Add(SoftLink<Entity>(t.object));
    return;
  }
  // A seizing check lists every known target in the area, whichever side it is on; the sides
  // matter only for the sums.
  v->list->Add(SoftLink<Entity>(t.object));
  // Civilians are listed but weigh for neither party.
  if (t.side == kSideCivilian) return;
  if (v->center->IsFriendly(t.side)) {
    v->friendly += t.threat;
  } else if (v->center->IsEnemy(t.side)) {
    v->enemy += t.threat;
    if (now.DiffClamped(GDetectorWorld().LastShotTime(t.object)) < kEnemyFiredWindow) v->enemyFired = true;
  }
}

}  // namespace

// Looks up what a side knows of one object. The first record of the object decides and later ones
// are ignored; without a record the answer is false.
bool Detector::IsKnownInside(int side, const Entity* object) const {
  struct Known {
    const Detector* detector;
    const Entity* object;
    bool found = false;
    bool inside = false;
  } known{this, object};
  GDetectorWorld().VisitTargets(
      side,
      [](const DetectorTarget& t, void* context) {
        auto* k = static_cast<Known*>(context);
        if (k->found || t.object != k->object) return;
        k->found = true;
        k->inside = Freshness(now.DiffClamped(t.lastSeen)) >= kMinFreshness && k->detector->IsInside(t.position);
      },
      &known);
  return known.inside;
}

// Tests the assigned group as a whole, by its leader or by any one member. A return of false tells
// Check to stop and leave the trigger's state alone, whereas true with an untouched result means
// the area test simply failed.
bool Detector::CheckGroup(bool& result) {
  AIGroup* group = GetAssignedGroup();
  const int detecting = DetectingSide(activationType_);
  const bool presence = detecting < 0;
  if (activationBy_ == ASAGroup) {
    if (presence) {
      // Present needs every unit inside, and not present is its exact opposite. With four units,
      // three of them inside, three vehicles are listed and only not present holds. A missing
      // group and one without units count as not all inside.
      bool all = group != nullptr;
      int units = 0;
      for (int i = 0; group != nullptr && i < group->UnitSlotCount(); i++) {
        AIBrain* unit = group->GetUnit(i);
        if (unit == nullptr) continue;
        units++;
        Entity* vehicle = unit->GetVehicle();
        if (IsEntityInside(vehicle)) {
          AppendOnce(vehicle);
        } else {
          all = false;
        }
      }
      if (units == 0) all = false;
      result = activationType_ == ASATPresent ? all : !all;
      return true;
    }
    if (group == nullptr) return true;
    // Without a centre for the detecting side nothing can be known, so the check ends here instead
    // of giving false.
    if (GDetectorWorld().Center(detecting) == nullptr) return false;
    result = true;
    for (int i = 0; i < group->UnitSlotCount(); i++) {
      AIBrain* unit = group->GetUnit(i);
      if (unit == nullptr) continue;
      Entity* vehicle = unit->GetVehicle();
      if (IsKnownInside(detecting, vehicle)) {
        AppendOnce(vehicle);
      } else {
        result = false;
      }
    }
    return true;
  }
  // The list was emptied by Check and can receive only the leader's vehicle, so its size gives the
  // answer.
  if (activationBy_ == ASALeader) {
    AIBrain* leader = group ? group->GetLeader() : nullptr;
    Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
    if (presence) {
      if (IsEntityInside(vehicle)) thisList_.Add(SoftLink<Entity>(vehicle));
      result = activationType_ == ASATPresent ? thisList_.Size() > 0 : thisList_.Size() == 0;
      return true;
    }
    if (vehicle == nullptr) return true;
    if (GDetectorWorld().Center(detecting) == nullptr) return false;
    if (IsKnownInside(detecting, vehicle)) thisList_.Add(SoftLink<Entity>(vehicle));
    result = thisList_.Size() > 0;
    return true;
  }
  // MEMBER
  if (!presence) {
    if (group == nullptr) return true;
    if (GDetectorWorld().Center(detecting) == nullptr) return false;
  }
  // A single unit is enough for a member trigger. All of them are visited even so, because the
  // script receives the full list.
  for (int i = 0; group != nullptr && i < group->UnitSlotCount(); i++) {
    AIBrain* unit = group->GetUnit(i);
    Entity* vehicle = unit ? unit->GetVehicle() : nullptr;
    if (vehicle == nullptr) continue;
    if (presence ? IsEntityInside(vehicle) : IsKnownInside(detecting, vehicle)) AppendOnce(vehicle);
  }
  result = presence && activationType_ == ASATNotPresent ? thisList_.Size() == 0 : thisList_.Size() > 0;
  return true;
}

// Decides whether one side holds the area by weighing threats. The sums go back to the caller
// because CountdownLength makes the delay depend on how clear the superiority is.
bool Detector::CheckSeizing(bool& result, float& friendly, float& enemy) {
  const int side = activationBy_ == ASAEastSeized ? 0 : activationBy_ == ASAWestSeized ? 1 : 2;
  const AICenter* center = GDetectorWorld().Center(side);
  const DetectorWorld& world = GDetectorWorld();
  bool enemyFired = false;
  if (activationType_ == ASATPresent || activationType_ == ASATNotPresent) {
    PresenceVisit visit(this, &thisList_, Area());
    world.VisitVehicleRuns(&VisitPresentRun, &visit);
    // With no centre for the seizing side nobody can be called friend or enemy; the list is kept
    // and the result stays false.
    if (center == nullptr) return true;
    for (int i = 0; i < thisList_.Size(); i++) {
      const Entity* e = thisList_[i].GetLink();
      const int s = e->GetTargetSide();
      if (s == kSideCivilian) continue;
      if (center->IsFriendly(s)) {
        friendly += world.ThreatSum(e);
      } else if (center->IsEnemy(s)) {
        enemy += world.ThreatSum(e);
        if (now.DiffClamped(world.LastShotTime(e)) < kEnemyFiredWindow) enemyFired = true;
      }
    }
  } else {
    // Without the detecting centre the whole check ends; without the seizing one the result
    // stays false.
    if (world.Center(DetectingSide(activationType_)) == nullptr) return false;
    if (center == nullptr) return true;
    TargetVisit visit{this, &thisList_, true, center};
    if (!world.VisitTargets(DetectingSide(activationType_), &VisitTarget, &visit)) return false;
    friendly = visit.friendly;
    enemy = visit.enemy;
    enemyFired = visit.enemyFired;
  }
  // With the friendly sum at zero the comparison below cannot hold, so an enemy who has just fired
  // keeps the area contested however weak he is.
  if (enemyFired) friendly = 0.0f;
  // Superiority by half is needed: a friendly sum of 10 beats an enemy sum of 6 (10 > 9) but not 7
  // (10 < 10.5). Two zero sums do not hold the area.
  result = friendly > 1.5f * enemy;
  if (activationType_ == ASATNotPresent) {
    result = !result;
    const float f = friendly;
    friendly = enemy;
    enemy = 2.25f * f;
  }
  return true;
}

// The wait before an activation. A seized area without enemies takes the shortest time; other
// triggers draw a random time from the three timeouts, using the trigger's own generator when it
// has one.
float Detector::CountdownLength(float friendly, float enemy) {
  if (IsSeizing()) {
    if (enemy <= 0.0f) return timeoutMin_;
    // With r = friendly / (1.5 * enemy) the curve gives the longest time at r = 1, the middle one
    // at r = 2 and nears the shortest as r grows. For 10, 20 and 40 s, r = 1 gives k = 10 and 30 /
    // 10 * 10 + 10 = 40 s, and r = 2 gives k = 30 and 20 s.
    const float k = (friendly / (1.5f * enemy)) * (timeoutMax_ - timeoutMid_) + (2.0f * timeoutMid_ - timeoutMin_ - timeoutMax_);
    // Keeps the division below from a zero or negative k.
    if (k <= 0.0f) return timeoutMax_;
    return (timeoutMax_ - timeoutMin_) / k * (timeoutMid_ - timeoutMin_) + timeoutMin_;
  }
  RandomGenerator& random = random_ ? *random_ : GRandGen;
  return random.Gauss(timeoutMin_, timeoutMid_, timeoutMax_);
}

// Turns the area's result into the final one. A condition other than "this" replaces the result
// altogether and sees it just as the variable this, so it can hold while the area test fails.
bool Detector::EvaluateCondition(bool result) {
  if (IsThis(expCond_)) return result;
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  state.BeginContext(&space);
  space.VarSetHere("this", GameValue(result), true);
  space.VarSetHere("thislist", ListValue(thisList_), true);
  space.VarSetHere("thistrigger", GEntityServices().ObjectScriptValue(this), true);
  const bool value = state.EvaluateCompiledBool(expCond_.CStr(), compiledCond_, EvalOptions(), GEntityServices().ScriptNamespace());
  // Each BeginContext needs its EndContext before space goes out of scope, as the state was given
  // its address.
  state.EndContext();
  return value;
}

// The activation statement gets thislist, the deactivation statement does not.
void Detector::RunStatement(const RStringCT& text, const GameInstructionList& code, bool withList) {
  if (text.IsEmpty()) return;
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  state.BeginContext(&space);
  if (withList) space.VarSetHere("thislist", ListValue(thisList_), true);
  space.VarSetHere("thistrigger", GEntityServices().ObjectScriptValue(this), true);
  state.ExecuteCompiled(text.CStr(), code, EvalOptions(), GEntityServices().ScriptNamespace());
  state.EndContext();
}

// One test of the trigger: collect the entities, get a result, pass it through the condition, then
// act on the change. A return inside the switch means the question cannot be answered now; it
// leaves active_ and a running countdown as they are, whereas a false result can end both.
void Detector::Check() {
  thisList_.Resize(0);
  bool result = false;
  float friendly = 0.0f;
  float enemy = 0.0f;
  const DetectorWorld& world = GDetectorWorld();
  const int detecting = DetectingSide(activationType_);
  const bool presence = detecting < 0;
  switch (activationBy_) {
    case ASAEast:
    case ASAWest:
    case ASAGuerrila:
    case ASACivilian:
    case ASALogic:
    case ASAAnybody:
      if (presence) {
        PresenceVisit visit(this, &thisList_, Area());
        world.VisitVehicleRuns(&VisitPresentRun, &visit);
        result = activationType_ == ASATPresent ? thisList_.Size() > 0 : thisList_.Size() == 0;
      } else {
        // Tested before the visit, so a missing centre does not pass for an empty area.
        if (world.Center(detecting) == nullptr) return;
        TargetVisit visit{this, &thisList_, false, nullptr};
        if (!world.VisitTargets(detecting, &VisitTarget, &visit)) return;
        result = thisList_.Size() > 0;
      }
      break;
    case ASAEastSeized:
    case ASAWestSeized:
    case ASAGuerrilaSeized:
      if (!CheckSeizing(result, friendly, enemy)) return;
      break;
    case ASAVehicle: {
      const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
      // A vehicle trigger with no valid table index does not reach its condition at all.
      if (assignedVehicle_ < 0 || assignedVehicle_ >= vehicles.Size()) return;
      Entity* vehicle = dynamic_cast<Entity*>(vehicles[assignedVehicle_].GetLink());
      if (presence) {
        if (IsEntityInside(vehicle)) thisList_.Add(SoftLink<Entity>(vehicle));
        result = activationType_ == ASATPresent ? thisList_.Size() > 0 : thisList_.Size() == 0;
      } else if (vehicle != nullptr) {
        if (world.Center(detecting) == nullptr) return;
        // A single object has no last-seen limit: the first record of it decides.
        if (IsKnownInside(detecting, vehicle)) thisList_.Add(SoftLink<Entity>(vehicle));
        result = thisList_.Size() > 0;
      }
      break;
    }
    case ASAGroup:
    case ASALeader:
    case ASAMember:
      if (!CheckGroup(result)) return;
      break;
    case ASAStatic: {
      if (assignedStatic_ == 0) return;
      Entity* object = world.StaticObject(assignedStatic_);
      if (presence) {
        if (dynamic_cast<EntityAI*>(object) != nullptr && IsEntityInside(object)) thisList_.Add(SoftLink<Entity>(object));
        result = activationType_ == ASATPresent ? thisList_.Size() > 0 : thisList_.Size() == 0;
      } else if (object != nullptr) {
        if (world.Center(detecting) == nullptr) return;
        if (IsKnownInside(detecting, object)) thisList_.Add(SoftLink<Entity>(object));
        result = thisList_.Size() > 0;
      }
      break;
    }
    default:
      // Radio triggers are never tested.
      if (IsRadio(activationBy_)) return;
      // An activation of none still goes on to the condition, so a trigger with a condition of its
      // own works without any area test.
      result = false;
      break;
  }

  result = EvaluateCondition(result);

  if (result) {
    // Activation happens on the change only; while the result stays true an active trigger does
    // nothing more.
    if (active_) return;
    // A longest timeout below 0.1 s means no countdown at all.
    if (timeoutMax_ < 0.1f) {
      Activate(FirstActivator());
    } else if (!activeCountdown_) {
      // Started once: later checks do not draw a new length while the countdown runs.
      activeCountdown_ = true;
      countdown_ = now + CountdownLength(friendly, enemy);
    }
    return;
  }
  if (active_) {
    // A trigger that does not repeat stays active for good once it has fired, which also keeps it
    // from firing again.
    if (repeating_) Deactivate();
    return;
  }
  // An uninterruptable countdown runs on to its activation even though the result has turned
  // false.
  if (activeCountdown_ && interruptable_) activeCountdown_ = false;
}

// Sets this trigger's entries in the records of all its synchronization ids. The stored flag is
// the opposite of blocking. Ids outside the table are passed over, as RegisterDetector may have
// refused them.
void Detector::SetBlocking(bool blocking) {
  AutoArray<SynchronizedItem>& records = GAIModuleTables().synchronized;
  for (int i = 0; i < synchronizations_.Size(); i++) {
    const int id = synchronizations_[i];
    if (id < 0 || id >= records.Size()) continue;
    AutoArray<SynchronizedSensor>& sensors = records[id].sensors;
    for (int s = 0; s < sensors.Size(); s++) {
      if (sensors[s].sensor.GetLink() == this) sensors[s].active = !blocking;
    }
  }
}

// Sends each group waiting under one of the trigger's ids past the waypoint that carries this id.
void Detector::SwitchGroups() {
  const AutoArray<SynchronizedItem>& records = GAIModuleTables().synchronized;
  for (int i = 0; i < synchronizations_.Size(); i++) {
    const int id = synchronizations_[i];
    if (id < 0 || id >= records.Size()) continue;
    // The groups are taken first: sending a group on may change the records.
    AutoArray<AIGroup*> groups;
    for (int g = 0; g < records[id].groups.Size(); g++) {
      if (AIGroup* group = records[id].groups[g].group.GetLink()) groups.Add(group);
    }
    for (int g = 0; g < groups.Size(); g++) {
      AIGroup* group = groups[g];
      for (int k = 0; k < group->WaypointCount(); k++) {
        // The first waypoint with the id counts, and the break below then ends the search, so a
        // group moves on at most once for each id. If waypoint 2 carries it, the group goes on to
        // 3.
        const AutoArray<int>& ids = group->GetWaypoint(k).synchronizations;
        bool carries = false;
        for (int s = 0; s < ids.Size() && !carries; s++) carries = ids[s] == id;
        if (!carries) continue;
        if (group->GetMission()) {
          // A group with a running mission has its current waypoint changed; only one without a
          // mission is sent by GoToWaypoint.
          group->SetCurrentWaypoint(k + 1, false);
        } else {
          group->GoToWaypoint(k + 1);
        }
        break;
      }
    }
  }
}

// Plays the sounds, music and title of an activation. The effects have a condition of their own,
// which decides only about these and cannot undo the activation; an empty one or "this" always
// plays them.
void Detector::PlayEffects(Entity* activator) {
  if (!effects_.condition.IsEmpty() && !IsThis(effects_.condition)) {
    GameState& state = GGameState();
    GameVarSpace space(state.GetLocalVariables(), false);
    state.BeginContext(&space);
    space.VarSetHere("thislist", ListValue(thisList_), true);
    space.VarSetHere("thistrigger", GEntityServices().ObjectScriptValue(this), true);
    const GameValue value = state.Evaluate(effects_.condition.CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
    state.EndContext();
    // An object or a list of objects names who must see the effects: the player (on foot or
    // in that vehicle); any other value is a bool.
    const DetectorWorld& world = GDetectorWorld();
    bool play = false;
    // Types are sets of flags, so a value is tested by its common flags with the wanted type
    // rather than by equality.
    if (!(value.GetType() & ARRAY).IsEmpty()) {
      const GameArrayType& items = value.GetArrayConst();
      for (int i = 0; i < items.Size() && !play; i++) play = world.IsPlayerValue(items[i]);
    } else if (world.IsPlayerValue(value)) {
      play = true;
    } else {
      // The type is tested first, so a value that is neither the player nor a bool plays nothing.
      play = !(value.GetType() & BOOL).IsEmpty() && value.GetBool();
    }
    if (!play) return;
  }
  DetectorWorld& world = GDetectorWorld();
  if (!effects_.sound.IsEmpty() && effects_.sound != "$NONE$") {
    // Heard everywhere: no source although it is positional.
    soundObject_ = new SoundObject(effects_.sound, nullptr, true, false, 100.0f, -1.0f, nullptr);
  }
  if (!effects_.voice.IsEmpty()) {
    voiceObject_ = new SoundObject(effects_.voice, activator, true, false, 100.0f, -1.0f, activator);
    // Kept because the voice follows its speaker in each later step.
    speaker_ = activator;
  }
  if (!effects_.soundEnv.IsEmpty()) world.SetEnvironmentSound(effects_.soundEnv);
  if (!effects_.soundDet.IsEmpty()) dynamicSound_ = new DynSoundObject(effects_.soundDet);
  if (effects_.track == "$STOP$") {
    world.StopMusic();
  } else if (!effects_.track.IsEmpty() && effects_.track != "$NONE$") {
    world.PlayMusic(effects_.track);
  }
  if (effects_.titleType != TitleNone && !effects_.title.IsEmpty()) {
    GDetectorWorld().SetTitleEffect(effects_.titleType, effects_.titleEffect, effects_.title);
  }
}

// Switches the trigger on, whether by a check, an expired countdown or radio. The flag is set
// before the statement runs and Deactivate clears it after its own, so both statements find
// active_ set.
void Detector::Activate(Entity* activator) {
  active_ = true;
  RunStatement(expActiv_, compiledActiv_, true);
  // SWITCH sends the synchronised groups on; it never releases blocking flags.
  if (action_ == kDetectorActSwitch) {
    SwitchGroups();
  } else {
    SetBlocking(false);
  }
  PlayEffects(activator);
}

void Detector::Deactivate() {
  RunStatement(expDesactiv_, compiledDesactiv_, false);
  active_ = false;
  if (action_ != kDetectorActSwitch) SetBlocking(true);
  // Stopped before the reference is dropped, as the sound belongs to the active state. The voice
  // and the one-shot sound play to their end.
  if (dynamicSound_) dynamicSound_->Stop();
  dynamicSound_ = nullptr;
}

// A Step that returns false reports the end of that sound, and its object is then released.
void Detector::StepEffectSounds(float deltaT, int precision) {
  if (dynamicSound_) dynamicSound_->Step(*this, deltaT, precision);
  if (voiceObject_ && !voiceObject_->Step(speaker_.GetLink(), deltaT, precision)) voiceObject_ = nullptr;
  if (soundObject_ && !soundObject_->Step(nullptr, deltaT, precision)) soundObject_ = nullptr;
}

// Starts the sounds of an active trigger again after loading. Objects that exist already are kept,
// and a voice needs a speaker that still exists.
void Detector::RestoreEffectSounds() {
  if (!active_) return;
  if (!dynamicSound_ && !effects_.soundDet.IsEmpty()) dynamicSound_ = new DynSoundObject(effects_.soundDet);
  Object* speaker = speaker_.GetLink();
  if (!voiceObject_ && !effects_.voice.IsEmpty() && speaker != nullptr) {
    voiceObject_ = new SoundObject(effects_.voice, speaker, true, false, 100.0f, -1.0f, speaker);
  }
}

// Activates without area test or countdown: the condition sees this as true, and thislist is not
// set.
void Detector::RadioActivate() {
  if (!IsThis(expCond_)) {
    GameState& state = GGameState();
    GameVarSpace space(state.GetLocalVariables(), false);
    state.BeginContext(&space);
    space.VarSetHere("this", GameValue(true), true);
    space.VarSetHere("thistrigger", GEntityServices().ObjectScriptValue(this), true);
    const bool value =
        state.EvaluateCompiledBool(expCond_.CStr(), compiledCond_, EvalOptions(), GEntityServices().ScriptNamespace());
    state.EndContext();
    if (!value) return;
  }
  Activate(FirstActivator());
}

// A radio trigger whose text is "null" is switched off. An active one accepts another call only if
// it repeats.
bool Detector::AcceptsRadio() const {
  if (!IsRadio(activationBy_) || CompareNoCase(text_.CStr(), "null") == 0) return false;
  return !active_ || repeating_;
}

bool Detector::RadioActivateFromNetwork() {
  if (!AcceptsRadio()) return false;
  RadioActivate();
  return true;
}

// Fires all radio triggers of one letter and returns how many were chosen, including those whose
// own condition then refused. A dead player can call none.
int ActivateRadioTriggers(int activation) {
  if (!IsRadio(activation) || !GDetectorWorld().IsPlayerAlive()) return 0;
  // The statements may change the table: the triggers are taken first.
  AutoArray<Ref<Detector>> chosen;
  const AutoArray<SoftLink<Object>>& sensors = GAIModuleTables().sensorsMap;
  for (int i = 0; i < sensors.Size(); i++) {
    auto* d = dynamic_cast<Detector*>(sensors[i].GetLink());
    if (d != nullptr && d->GetActivationBy() == activation && d->AcceptsRadio()) chosen.Add(Ref<Detector>(d));
  }
  // The references keep a chosen trigger alive even if a statement of an earlier one deletes it.
  for (int i = 0; i < chosen.Size(); i++) {
    chosen[i]->RadioActivate();
    GetNetworkManager()->DetectorActivation(chosen[i].GetRef());
  }
  return chosen.Size();
}

void Detector::DestroyObject() {
  AutoArray<SoftLink<Object>>& sensors = GAIModuleTables().sensorsMap;
  // Runs backwards so that a deletion does not shift entries still to be visited.
  for (int i = sensors.Size() - 1; i >= 0; i--) {
    if (sensors[i].GetLink() == this) sensors.Delete(i);
  }
  Entity::DestroyObject();
}

void Detector::Simulate(float deltaT, int precision) {
  // An expired countdown is handled before the new check, so a result that turns false in this
  // very step comes too late to interrupt it. The activation uses the list of the previous check;
  // the check that follows already sees the trigger as active.
  if (activeCountdown_ && now >= countdown_) {
    activeCountdown_ = false;
    Activate(FirstActivator());
  }
  Check();
  StepEffectSounds(deltaT, precision);
  Entity::Simulate(deltaT, precision);
}

// Writes or reads the trigger and stops at the first error. Loading runs in two passes: values are
// taken in the first, while what depends on links to other objects waits for the second.
LSError Detector::Serialize(ParamArchive& ar) {
  DETECTOR_TRY(Entity::Serialize(ar));
  DETECTOR_TRY(ar.Serialize("a", a_, 1));
  DETECTOR_TRY(ar.Serialize("b", b_, 1));
  DETECTOR_TRY(ar.Serialize("sinAngle", sinAngle_, 1));
  if (ar.IsSaving()) {
    DETECTOR_TRY(ar.Serialize("cosAngle", cosAngle_, 1));
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    // An older save without the cosine: the angle's cosine from its sine.
    const float fallback = std::sqrt(std::fmax(0.0f, 1.0f - sinAngle_ * sinAngle_));
    DETECTOR_TRY(ar.SerializeFloatDef("cosAngle", cosAngle_, 1, fallback));
  }
  DETECTOR_TRY(ar.Serialize("rectangular", rectangular_, 1));
  DETECTOR_TRY(ar.SerializeEnum("activationBy", activationBy_, 1, GetEnumNames(ArcadeSensorActivation{})));
  DETECTOR_TRY(ar.SerializeEnum("activationType", activationType_, 1, GetEnumNames(ArcadeSensorActivationType{})));
  DETECTOR_TRY(ar.Serialize("repeating", repeating_, 1));
  DETECTOR_TRY(ar.Serialize("timeoutMin", timeoutMin_, 1));
  DETECTOR_TRY(ar.Serialize("timeoutMid", timeoutMid_, 1));
  DETECTOR_TRY(ar.Serialize("timeoutMax", timeoutMax_, 1));
  DETECTOR_TRY(ar.Serialize("interruptable", interruptable_, 1));
  DETECTOR_TRY(ar.SerializeEnum("action", action_, 1, GetEnumNames(ArcadeSensorType{})));
  // The group by its side and id, found again once every group is loaded (second pass).
  DETECTOR_TRY(ar.SerializeLink("assignedGroup", assignedGroup_, 1));
  DETECTOR_TRY(ar.SerializeIntDef("assignedStatic", assignedStatic_, 1, 0));
  DETECTOR_TRY(ar.Serialize("assignedVehicle", assignedVehicle_, 1));
  DETECTOR_TRY(ar.Serialize("text", text_, 1));
  DETECTOR_TRY(ar.Serialize("expCond", expCond_, 1));
  DETECTOR_TRY(ar.Serialize("expActiv", expActiv_, 1));
  DETECTOR_TRY(ar.Serialize("expDesactiv", expDesactiv_, 1));
  DETECTOR_TRY(ar.SerializeIntArray("synchronizations", synchronizations_, 1));
  {
    ParamArchive child;
    // Unlike the variables further down, the effects are required: a save without them fails to
    // load.
    if (!ar.OpenSubclass("Effects", child)) {
      return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), "Effects") : LSStructure;
    }
    const LSError result = effects_.SerializeState(child);
    ar.CloseSubclass(child);
    DETECTOR_TRY(result);
  }
  // The countdown is kept relative to the current time.
  float countdown = ar.IsSaving() ? countdown_.DiffClamped(now) : 0.0f;
  DETECTOR_TRY(ar.Serialize("countdown", countdown, 1));
  // A countdown due at 130 and saved at 100 is written as 30; loaded at 500 it is due at 530. This
  // is done in the first pass only, so the due time is set once.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) countdown_ = now + countdown;
  DETECTOR_TRY(ar.Serialize("active", active_, 1));
  DETECTOR_TRY(ar.Serialize("activeCountdown", activeCountdown_, 1));
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    // The focal distance and the compiled code are not saved, so they are derived again once the
    // axes and the texts have been read.
    focal_ = std::sqrt(std::fmax(0.0f, a_ * a_ - b_ * b_));
    CompileStatements();
  }
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) RestoreEffectSounds();
  {
    // Older saves have no variables.
    ParamArchive child;
    if (!ar.OpenSubclass("Variables", child)) {
      return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), "Variables") : LSOK;
    }
    LSError result = variables_.Serialize(child);
    ar.CloseSubclass(child);
    // A missing entry among the variables is accepted as well; any other error is passed on.
    if (result == LSNoEntry) result = LSOK;
    DETECTOR_TRY(result);
  }
  return LSOK;
}

#undef DETECTOR_TRY
