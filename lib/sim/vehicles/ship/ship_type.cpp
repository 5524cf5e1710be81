// The boat's type: its engine effects and crew points, and the path planner's prices for boats,
// which may only cross water (a large ship only deep water).

#include <cmath>

#include "config/tree/param_entry.hpp"
#include "model/lod_shape.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// Marks ground that a boat cannot cross. It is finite, so multiplying it by zero still gives a
// number, which a true infinity would not.
constexpr float kShipInf = 1e30f;

// The first point of a named selection of a level (zero when the level or the name has none).
Vector3 ShipLevelPoint(const LODShape& shape, int level, const char* name) {
  if (level < 0 || level >= shape.NLevels()) return Vector3(0, 0, 0);
  const Shape* s = shape.GetLevelLocked(level);
  const int i = s ? s->FindNamedSel(name) : -1;
  if (i < 0 || s->NamedSel(i).Points().Size() == 0) return Vector3(0, 0, 0);
  const int v = s->NamedSel(i).Points()[0];
  return v >= 0 && v < s->NVertices() ? s->Pos(v) : Vector3(0, 0, 0);
}

// Gives an empty string when the class is missing or the key is not there, so callers need no
// check of their own.
RStringCT ShipKey(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return RStringCT();
  const ParamEntryPtr e = cls->FindEntry(key);
  return e ? e->GetValue() : RStringCT();
}

}  // namespace

void ShipType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TankOrCarType::Load(cls, shapeName);
  SetAnimatedMode(2);
  if (cls.IsNull() || !cls->IsClass()) return;
  leftEngineEffect = armed_config::ReqString(cls, "leftEngineEffect");
  rightEngineEffect = armed_config::ReqString(cls, "rightEngineEffect");
}

void ShipType::InitShape() {
  TankOrCarType::InitShape();
  const LODShape* shape = GetShape();
  if (!shape) return;
  const int view = shape->FindLevelByResolution(1100.0f);
  // The level that was found is checked against 1100 once more before it is used. Without such a
  // level the pilot and commander points are left untouched.
  if (view >= 0 && shape->LevelHasResolution(view, 1100.0f)) {
    if (Shape* level = shape->GetLevelLocked(view)) level->RaiseTextureUsage(TextureUsageInterior);
    pilotPos = ShipLevelPoint(*shape, view, "pointPilot");
    commanderPos = ShipLevelPoint(*shape, view, "pointCommander");
  }
  const ParamEntryPtr& cls = GetParamClass();
  leftEnginePos = shape->MemoryPoint(ShipKey(cls, "memoryPointsLeftEngineEffect").CStr());
  rightEnginePos = shape->MemoryPoint(ShipKey(cls, "memoryPointsRightEngineEffect").CStr());
}

// Runs level by level, so the gunner's point is set only when the level of resolution 1000 comes
// up.
void ShipType::InitShapeLevel(int level) {
  TankOrCarType::InitShapeLevel(level);
  const LODShape* shape = GetShape();
  if (!shape || level < 0 || level >= shape->NLevels()) return;
  if (shape->LevelHasResolution(level, 1000.0f)) {
    if (Shape* s = shape->GetLevelLocked(level)) s->RaiseTextureUsage(TextureUsageInterior);
    gunnerPos = ShipLevelPoint(*shape, level, "pilot");
  }
}

// The switch between the two price lists below. A type without a shape counts as small.
bool ShipType::IsLargeShip() const {
  const LODShape* shape = GetShape();
  return shape && shape->BoundingSphere() >= 15.0f;
}

// The price is a multiple of _invMaxSpeed, with two-bit classes read from flags. For a small boat,
// flags 0xA2 mean water 1, classA 1 and classB 0: b is 1.5a, doubled by classA to 3a. Bit 4
// multiplies the price by 21, or by 101 for a large ship.
float ShipType::TerrainCostFactor(int flags, bool strict, bool withClassC) const {
  (void)strict;
  (void)withClassC;
  const float a = _invMaxSpeed;
  const int water = (flags >> 5) & 3;
  const int classA = (flags >> 7) & 3;
  const int classB = (flags >> 9) & 3;
  const bool blocked = (flags & 4) != 0;
  if (!IsLargeShip()) {
    if (water == 0) return kShipInf;
    float b = 4.0f * a;
    if ((flags & 3) != 0) b = (flags & 2) == 0 ? 2.0f * a : (flags & 0x40) != 0 ? a : 1.5f * a;
    return (blocked ? 21.0f : 1.0f) * (classA + 1) * b * (4.0f * classB + 1.0f);
  }
  // A large ship needs the highest water class. Its price then falls from 16a to 4a to a as bit 2
  // and then bit 1 are also set.
  if (water != 3) return kShipInf;
  const float a2 = (flags & 2) == 0 ? 16.0f * a : (flags & 3) != 3 ? 4.0f * a : a;
  return (blocked ? 101.0f : 1.0f) * (2.0f * classA + 1.0f) * a2 * (8.0f * classB + 1.0f);
}

// The price grows a little faster than the turn. For 17 steps a is 1, which costs 10.5 for a small
// boat and 2.6 for a large ship. Negative steps cost four fifths of that, here 8.4 and 2.08.
float ShipType::TurnCost(int steps, int& remainder, bool reset) const {
  (void)remainder;
  (void)reset;
  if (steps == 0) return 0.0f;
  const float a = std::fabs(static_cast<float>(steps)) / 17.0f;
  const float cost = IsLargeShip() ? (0.1f * a + 2.5f) * a : (0.5f * a + 10.0f) * a;
  return steps < 0 ? cost * 0.8f : cost;
}

// Field kind 4 is the only one open to boats, at the plain price of 1.
EntityAIType::CostPair ShipType::FieldKindCost(int fieldKind, int plannerKind) const {
  (void)plannerKind;
  return fieldKind == 4 ? CostPair{1.0f, 1.0f} : CostPair{kShipInf, kShipInf};
}
