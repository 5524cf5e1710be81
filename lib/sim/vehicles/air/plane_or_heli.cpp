// The aircraft's stop: the mode it stops for, the search of the place and the missile proxies.

#include "sim/vehicles/air/plane_or_heli.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_type.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

// Carries an aircraft's stop from the order to a place on the ground. Land records the order and
// sets the pilot's plan to stopping; while that plan lasts, UpdateStopMode works out the wanted
// mode from the order and the crew's movements and has FindStopPosition search when the mode
// changes or the place is no longer usable. The search sees the ground through StopSearchWorld,
// which rates coarse fields and tests finer cells for room. stopMode, stopPosition and stopResult
// hold the outcome between calls. Path steering and missile proxy numbering are independent of
// this.
SIM_DEFINE_CLASS_TOKEN(PlaneOrHeli)

void PlaneOrHeli::Simulate(float deltaT, int precision) {
  // Lying on its side (up below 0.3) counts as upside down for the crew's reactions.
  SetUpsideDown(CurrentState().Orientation().Up().y < 0.3f);
  // Runs after the flag above is set, so this step already works with the current attitude. For a
  // unit up vector 0.3 corresponds to a tilt of about 72.5 degrees.
  Transport::Simulate(deltaT, precision);
  UpdateFlag(deltaT, precision);
}

bool PlaneOrHeli::FireWeapon(TurretContext& context, int slot, Entity* target) {
  // With the session link lost the shot is refused before any weapon state is touched.
  if (SessionLinkLost()) return false;
  // The base class is reached only with a weapons state and a slot inside its range.
  if (!context.weapons || slot < 0 || slot >= context.weapons->SlotCount()) return false;
  return Transport::FireWeapon(context, slot, target);
}

namespace {

// Indexed by the numeric value of StopMode. The script names below and the table in
// StopModeNameTable must follow the same order.
const char* const kStopModeNames[] = {"None", "Land", "GetIn", "GetOut"};
const char* const kStopModeScriptNames[] = {"NONE", "LAND", "GET IN", "GET OUT"};
const char* const kStopResultNames[] = {"Found", "NotFound", "NotReady"};

}  // namespace

// Finds the foot of the predicted position on the path, then walks on along it. With points
// (0,0,0), (100,0,0), (100,0,100), a prediction at (90,50,5) and 30 ahead, the foot is (90,0,0);
// 10 metres reach the corner and the other 20 lead to (100,0,20).
Vector3 AirPathSteerPoint(const AutoArray<Vector3>& points, const Vector3& predicted, float ahead) {
  if (points.Size() < 2) return predicted;
  // The nearest point, horizontally: an aircraft flies high above the path it plans on the ground.
  int segment = 1;
  float t = 0.0f, best = FLT_MAX;
  for (int i = 1; i < points.Size(); i++) {
    const Vector3 d = points[i] - points[i - 1];
    const float l2 = d.x * d.x + d.z * d.z;
    const Vector3 rel = predicted - points[i - 1];
    // A segment with no horizontal length would divide by zero, so its start point is used. The
    // clamp keeps the foot between the two ends.
    const float u = l2 > 0.0f ? std::clamp((rel.x * d.x + rel.z * d.z) / l2, 0.0f, 1.0f) : 0.0f;
    const float dx = rel.x - d.x * u, dz = rel.z - d.z * u;
    const float distance2 = dx * dx + dz * dz;
    // The strict comparison keeps the earlier segment on a tie, as happens when the nearest point
    // is a corner shared by two.
    if (distance2 < best) {
      best = distance2;
      segment = i;
      t = u;
    }
  }
  // Then `ahead` metres farther along the path.
  float left = std::max(ahead, 0.0f);
  // The first piece starts at the foot, the later ones at their own start point. Lengths are
  // measured with height here, unlike the search above.
  for (int i = segment; i < points.Size(); i++) {
    const Vector3 from = i == segment ? points[i - 1] + (points[i] - points[i - 1]) * t : points[i - 1];
    const Vector3 d = points[i] - from;
    const float l = d.Size();
    // Testing the length avoids dividing by zero on doubled points; those are simply passed over.
    if (left <= l && l > 0.0f) return from + d * (left / l);
    left -= l;
  }
  // The path ends before the distance is used up, so the aircraft steers for its last point.
  return points[points.Size() - 1];
}

// The empty entry marks the end of the list, and static storage keeps the returned pointer valid.
const ValueNameEntry* StopModeNameTable() {
  static const ValueNameEntry kNames[] = {{0, "None"}, {1, "Land"}, {2, "GetIn"}, {3, "GetOut"}, {}};
  return kNames;
}
const ValueNameEntry* StopResultNameTable() {
  static const ValueNameEntry kNames[] = {{0, "Found"}, {1, "NotFound"}, {2, "NotReady"}, {}};
  return kNames;
}

// A value outside the enum gives an empty string, so the result is never null.
const char* StopModeName(StopMode mode) {
  const int i = static_cast<int>(mode);
  return i >= 0 && i < 4 ? kStopModeNames[i] : "";
}
const char* StopResultName(StopResult result) {
  const int i = static_cast<int>(result);
  return i >= 0 && i < 3 ? kStopResultNames[i] : "";
}
// Compares with case. On a null or unknown name it returns false and leaves mode untouched.
bool StopModeFromName(const char* name, StopMode& mode) {
  for (int i = 0; name && i < 4; i++) {
    if (std::strcmp(name, kStopModeNames[i]) == 0) {
      mode = static_cast<StopMode>(i);
      return true;
    }
  }
  return false;
}
bool StopResultFromName(const char* name, StopResult& result) {
  for (int i = 0; name && i < 3; i++) {
    if (std::strcmp(name, kStopResultNames[i]) == 0) {
      result = static_cast<StopResult>(i);
      return true;
    }
  }
  return false;
}
// Unlike StopModeFromName this cannot fail: a null or unknown name means Land. Case counts, so
// "GET IN" gives GetIn but "get in" gives Land.
StopMode StopModeFromScriptName(const char* name) {
  for (int i = 0; name && i < 4; i++) {
    if (std::strcmp(name, kStopModeScriptNames[i]) == 0) return static_cast<StopMode>(i);
  }
  return StopMode::Land;
}

float StopSearchWorld::FieldSize() const { return TheLandscape ? TheLandscape->GetLandGrid() : 50.0f; }
// Any landscape at all counts as loaded; the place and the radius are not looked at.
bool StopSearchWorld::AreaLoaded(const Vector3&, float) const { return TheLandscape != nullptr; }
bool StopSearchWorld::NearestFreeHelipad(const Vector3& centre, float radius, const Entity& aircraft,
                                         Vector3& position) const {
  if (!TheLandscape) return false;
  // The range starts out empty, with the upper ends below the lower ones, so the loops do nothing
  // if it is not filled in.
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  TheLandscape->GetObjectGridRange(centre, centre, radius, x0, z0, x1, z1);
  // Starting at the squared radius also makes it the outer limit: a pad is taken only if its
  // horizontal distance is within the radius.
  float best = radius * radius;
  bool found = false;
  for (int x = x0; x <= x1; x++) {
    for (int z = z0; z <= z1; z++) {
      const ObjectListFull* cell = TheLandscape->GetObjectCell(x, z);
      for (int i = 0; cell && i < cell->Size(); i++) {
        const Object* object = cell->Get(i);
        // A pad another unit stands on is taken.
        if (!Transport::IsFreeVehicleOfKind(object, *this, aircraft)) continue;
        const Vector3 d = object->Position() - centre;
        const float d2 = d.x * d.x + d.z * d.z;
        if (d2 > best) continue;
        best = d2;
        position = object->Position();
        found = true;
      }
    }
  }
  return found;
}
int StopSearchWorld::Geography(int i, int j) const {
  if (!TheLandscape) return 0;
  // The value 4 returned for fields off the map sets the bit that FieldStopCost rejects, so the
  // search needs no map check of its own.
  const int range = TheLandscape->GetLandRange();
  // Fields off the map are out of reach (blocked).
  if (i < 0 || j < 0 || i >= range || j >= range) return 4;
  return TheLandscape->GetGeography(i, j);
}
float StopSearchWorld::SurfaceY(float x, float z) const {
  return TheLandscape ? TheLandscape->RoadSurfaceYAboveWaterXZ(x, z) : 0.0f;
}
// Four cells to a side of a field: fields of 50 metres give cells of 12.5 metres.
float StopSearchWorld::LockCellSize() const { return FieldSize() * 0.25f; }

bool StopSearchWorld::CellLocked(int i, int j, const Entity& aircraft) const {
  if (!TheLandscape) return false;
  const float size = LockCellSize();
  const Vector3 centre((static_cast<float>(i) + 0.5f) * size, 0.0f, (static_cast<float>(j) + 0.5f) * size);
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  // The query covers more than the cell itself, so the position test below decides what really
  // stands in it.
  TheLandscape->GetObjectGridRange(centre, centre, size, x0, z0, x1, z1);
  for (int x = x0; x <= x1; x++) {
    for (int z = z0; z <= z1; z++) {
      const ObjectListFull* objects = TheLandscape->GetObjectCell(x, z);
      for (int k = 0; objects && k < objects->Size(); k++) {
        const Object* object = objects->Get(k);
        // Only AI entities lock a cell, and the aircraft does not block its own place.
        if (!object || object == &aircraft || !dynamic_cast<const EntityAI*>(object)) continue;
        const EntityType* type = object->GetEntityType();
        // A helipad is meant to be landed on, so it does not lock its cell.
        if (type && type->IsKindOfClass("HeliH")) continue;
        // An object belongs to the one cell its position falls in, whatever its size: at cells of
        // 12.5 metres, x = 30 lies in cell 2.
        if (static_cast<int>(std::floor(object->Position().x / size)) == i &&
            static_cast<int>(std::floor(object->Position().z / size)) == j) {
          return true;
        }
      }
    }
  }
  return false;
}

// The terrain must be passable in the cell and its eight neighbours, but only the middle cell must
// be unoccupied.
bool StopSearchWorld::CanStandAt(int i, int j, const Entity& aircraft) const {
  const auto* type = dynamic_cast<const EntityAIType*>(aircraft.GetEntityType());
  const float cell = LockCellSize(), field = FieldSize();
  for (int di = -1; di <= 1; di++) {
    for (int dj = -1; dj <= 1; dj++) {
      // Converts the centre of a cell to its field: cell 5 with 12.5 metre cells and 50 metre
      // fields gives 5.5 * 12.5 / 50 = 1.375, so field 1.
      const int fi = static_cast<int>(std::floor((static_cast<float>(i + di) + 0.5f) * cell / field));
      const int fj = static_cast<int>(std::floor((static_cast<float>(j + dj) + 0.5f) * cell / field));
      const float cost = type ? type->TerrainCostFactor(Geography(fi, fj), false, true) : 0.0f;
      // Written as a negated comparison so that a cost that is not a number is refused as well.
      if (!(cost < 1e29f)) return false;
    }
  }
  return !CellLocked(i, j, aircraft);
}

// Position is both input and result: the search starts around it and writes it only on success. It
// covers 9 by 9 cells, so 4 cells or one field to each side.
bool StopSearchWorld::FindFreePosition(Vector3& position, const Entity& aircraft) const {
  const float size = LockCellSize();
  const int ci = static_cast<int>(std::floor(position.x / size));
  const int cj = static_cast<int>(std::floor(position.z / size));
  constexpr int kReach = 4;
  float best = 1e30f;
  float bestX = 0.0f, bestZ = 0.0f;
  // The nearest cell centre wins; ties keep the first (x outer, z inner, from low to high).
  for (int di = -kReach; di <= kReach; di++) {
    for (int dj = -kReach; dj <= kReach; dj++) {
      const float x = (static_cast<float>(ci + di) + 0.5f) * size;
      const float z = (static_cast<float>(cj + dj) + 0.5f) * size;
      const float d2 = (x - position.x) * (x - position.x) + (z - position.z) * (z - position.z);
      // The distance is tested first because CanStandAt walks terrain and objects and is far more
      // costly.
      if (d2 >= best || !CanStandAt(ci + di, cj + dj, aircraft)) continue;
      best = d2;
      bestX = x;
      bestZ = z;
    }
  }
  if (best >= 1e30f) return false;
  // The height is taken at the cell centre, as the one passed in belongs to another spot.
  position = Vector3(bestX, SurfaceY(bestX, bestZ), bestZ);
  return true;
}

// Without a driver the order is not even recorded, since there is nobody to carry it out.
void PlaneOrHeli::Land(StopMode mode) {
  AIBrain* unit = DriverBrain();
  if (!unit) return;
  orderedStopMode = mode;
  const int planning = unit->GetPlanningState();
  if (mode == StopMode::None) {
    // Cancelling ends only a stop still under way; an aircraft that has already stopped stays as
    // it is.
    if (planning == AIBrain::kPlanStopping) AbandonStop(*unit);
    return;
  }
  if (planning != AIBrain::kPlanStopping && planning != AIBrain::kPlanStopped) {
    unit->SetPlanningState(AIBrain::kPlanStopping);
  }
  // Says that no place is known yet; UpdateStopMode sets the result once its search has one.
  stopResult = StopResult::NotReady;
}

// The unit passed in is used only when the vehicle has no effective commander.
void PlaneOrHeli::AbandonStop(AIBrain& unit) {
  ClearGettingOut();
  // The vehicle's commander decides what happens next, whoever flies it.
  AIBrain* commander = EffectiveCommanderBrain();
  (commander ? *commander : unit).SetPlanningState(AIBrain::kPlanWait);
}

// Landing outranks boarding, and boarding outranks getting out, whether the wish comes from the
// crew or the order. Someone boarding under a GetOut order gives GetIn.
StopMode PlaneOrHeli::WantedStopMode(bool pilotGetsOut, bool unitsGetIn, bool unitsGetOut) const {
  if (pilotGetsOut || orderedStopMode == StopMode::Land) return StopMode::Land;
  if (unitsGetIn || orderedStopMode == StopMode::GetIn) return StopMode::GetIn;
  if (unitsGetOut || orderedStopMode == StopMode::GetOut) return StopMode::GetOut;
  return StopMode::None;
}

// A negative result means the field cannot be used, so callers must test the sign before comparing
// costs. For Land, gradient 1 with bit 4 set and offsets 3 and 4 cost 5 + 10 + 2.5 = 17.5; in the
// other modes the same field costs 0 + 2 + 2.5 = 4.5.
float PlaneOrHeli::FieldStopCost(int geography, float offsetI, float offsetJ) const {
  const int deepHigh = geography & 3;
  if (deepHigh > 1 || (geography & 4) != 0 || (geography & (3 << 7)) != 0) return -1.0f;
  const int gradient = (geography >> 11) & 7;
  const bool road = (geography & 0x10) != 0;
  float cost;
  if (stopMode == StopMode::Land) {
    static constexpr float kLand[] = {0, 5, 10, 30};
    // This must stay ahead of the table read: the gradient can be as high as 7, but the table has
    // only four entries.
    if (gradient >= 4) return -1.0f;
    cost = kLand[gradient] + (road ? 10.0f : 0.0f);
  } else {
    static constexpr float kOther[] = {0, 0, 2, 5, 10};
    if (gradient >= 5) return -1.0f;
    cost = kOther[gradient] + (road ? 2.0f : 0.0f);
  }
  const int deepLow = (geography >> 5) & 3;
  return cost + 5.0f * static_cast<float>(deepLow) + 0.5f * std::sqrt(offsetI * offsetI + offsetJ * offsetJ);
}

void PlaneOrHeli::UpdateStopMode(AIBrain* unit, const Vector3& goal, float limit, const StopSearchWorld& world) {
  // A missing unit is treated as one that waits, which ends in the return below; past that point
  // unit is not null.
  const int planning = unit ? unit->GetPlanningState() : AIBrain::kPlanWait;
  if (planning != AIBrain::kPlanStopping && planning != AIBrain::kPlanStopped) {
    stopMode = StopMode::None;
    return;
  }
  // Done before the counts below are taken, as they decide the wanted mode.
  CompactCrewMovement();
  // Units waiting for this vehicle's supplies are taken in like passengers.
  const bool supplying = GetSupply() && GetSupply()->WaitingCount() > 0;
  const StopMode wanted = WantedStopMode(IsGettingOut(unit), GettingInCount() > 0 || supplying, GettingOutCount() > 0);
  // The place found holds while the mode does: for good once stopped, while stopping as long as
  // the aircraft can still stand there (nobody else has moved onto it).
  if (wanted == stopMode) {
    if (planning == AIBrain::kPlanStopped) return;
    const float cell = world.LockCellSize();
    if (world.CanStandAt(static_cast<int>(std::floor(stopPosition.x / cell)),
                         static_cast<int>(std::floor(stopPosition.z / cell)), *this)) {
      return;
    }
  }
  switch (FindStopPosition(goal, limit, world)) {
    case StopResult::Found:
      stopMode = wanted;
      stopResult = StopResult::Found;
      break;
    case StopResult::NotFound:
      // Only a stop still under way is given up. The mode keeps its old value here, and once the
      // plan is no longer stopping or stopped, a later call sets it to None.
      if (planning == AIBrain::kPlanStopping) AbandonStop(*unit);
      stopResult = StopResult::NotFound;
      break;
    case StopResult::NotReady:
      // Nothing is recorded, so a later call can try the search again.
      break;
  }
}

StopResult PlaneOrHeli::FindStopPosition(const Vector3& goal, float limit, const StopSearchWorld& world) {
  if (!DriverBrain()) {
    LogMessage("%s", "No pilot");
    return StopResult::Found;
  }
  const Vector3 position = CurrentState().Position();
  Vector3 best = position;
  StopResult result = StopResult::NotFound;
  const float reach = std::max(limit, 500.0f);
  Vector3 centre = goal;
  // A goal close to the origin counts as no goal, and one out of reach is ignored. The search then
  // centres on the point six times the speed vector ahead: 300 metres at a speed of 50.
  if (goal.SquareSize() <= 0.1f || (goal - position).Size() > reach) centre = position + Speed() * 6.0f;

  // Leaves before stopPosition is written, so an earlier place survives.
  if (!world.AreaLoaded(centre, 500.0f)) return StopResult::NotReady;
  Vector3 pad;
  // A free helipad within 500 metres beats any open field, whatever that field would cost.
  if (world.NearestFreeHelipad(centre, 500.0f, *this, pad)) {
    best = pad;
    result = StopResult::Found;
  } else {
    const float size = world.FieldSize();
    const int ci = static_cast<int>(std::floor(centre.x / size));
    const int cj = static_cast<int>(std::floor(centre.z / size));
    float bestCost = 1e10f;
    // The squares grow from 5 by 5 to 9 by 9 and 13 by 13 fields, and a larger one is tried only
    // while the best cost is above 10. A field costing 8 in the first square ends the search,
    // while one costing 12 lets it go on.
    for (const int half : {2, 4, 6}) {
      for (int di = -half; di <= half; di++) {
        for (int dj = -half; dj <= half; dj++) {
          const float cost = FieldStopCost(world.Geography(ci + di, cj + dj), static_cast<float>(di),
                                           static_cast<float>(dj));
          // Drops unusable fields and those no better than the best so far before the costly
          // search for a free cell.
          if (cost < 0.0f || cost >= bestCost) continue;
          const float x = (static_cast<float>(ci + di) + 0.5f) * size;
          const float z = (static_cast<float>(cj + dj) + 0.5f) * size;
          Vector3 candidate(x, world.SurfaceY(x, z), z);
          // Moves the candidate from the field's centre to the nearest cell with room; a field
          // without one is passed over however cheap it is.
          if (!world.FindFreePosition(candidate, *this)) continue;
          best = candidate;
          bestCost = cost;
          result = StopResult::Found;
        }
      }
      if (bestCost <= 10.0f) break;
    }
  }
  // Compared before the new place is stored, and reported only if it lies more than 4 metres from
  // the old one.
  if ((best - stopPosition).SquareSize() > 16.0f) OnStopPositionChanged();
  // Written even when nothing was found; best is then the aircraft's own position.
  stopPosition = best;
  return result;
}

// Guided magazines share one run of proxies in list order: those before the slot count with full
// capacity, the slot itself with what is left. A guided magazine of 4, an unguided one, then a
// guided one with 3 left gives 4 + 3 = 7.
int PlaneOrHeli::MissileProxyIndex(const MagazineCount* magazines, int count, int slot) {
  if (slot < 0 || slot >= count || !magazines[slot].guided) return -1;
  int sum = 0;
  for (int i = 0; i < slot; i++) {
    if (magazines[i].guided) sum += magazines[i].capacity;
  }
  return sum + magazines[slot].left;
}

// Careless units and those already in combat or above keep their mode. The others are raised to
// combat while the primary gunner has a target he fires at.
int PlaneOrHeli::CombatModeInDanger(const AIBrain& unit) const {
  const int mode = unit.GetCombatMode();
  if (mode == AIBrain::kCombatCareless || mode >= AIBrain::kCombatCombat) return mode;
  TurretContext gun;
  const bool firing = GetPrimaryGunnerTurret(gun) && gun.weapons && gun.weapons->fireTarget.GetLink();
  return firing ? AIBrain::kCombatCombat : mode;
}

int PlaneOrHeli::GetMissileProxyIndex(const WeaponsState& weapons, int slot) {
  const MagazineSlot* loaded = weapons.Slot(slot);
  const Magazine* magazine = loaded ? loaded->magazine.GetRef() : nullptr;
  if (!magazine) return -1;
  std::vector<MagazineCount> counts;
  counts.reserve(weapons.magazines.size());
  int at = -1;
  for (const Ref<Magazine>& m : weapons.magazines) {
    const MagazineType* type = m ? m->GetType() : nullptr;
    const AmmoType* ammo = type ? type->ammo.GetRef() : nullptr;
    const bool guided = ammo && (ammo->simulation == AmmoShotMissile || ammo->simulation == kAmmoRocketKind) &&
                        ammo->maxControlRange >= 10.0f;
    // Noted before the push, so it equals the place of the entry about to be added. Empty list
    // entries are pushed too, which keeps the places in step.
    if (m.GetRef() == magazine) at = static_cast<int>(counts.size());
    counts.push_back({type ? type->count : 0, m ? m->GetAmmo() : 0, guided});
  }
  if (at < 0) return -1;
  // The index passed on is the place in the magazine list, not the weapon slot this function was
  // given.
  return MissileProxyIndex(counts.data(), static_cast<int>(counts.size()), at);
}
