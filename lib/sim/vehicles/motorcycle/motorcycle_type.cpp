// The motorcycle type, motorbikes and bicycles alike: the wheel and steering coefficients, the
// bicycle flag, the dampers of the land-contact level, the hit points and damage textures, and
// the path planner's prices for two wheels.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "config/tree/param_entry.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Reads the type's settings from its config class, ties hit points, plates, damage textures and
// dampers to the model, and prices terrain for the path planner. Load handles values that need no
// model, InitShape what belongs to the whole model, and InitShapeLevel what belongs to one level;
// the Deinit methods release in the opposite order, own parts before the base's. The cost methods
// unpack the same flag bits, with 1e30 standing for impassable.
constexpr float kBikeInf = 1e30f;

// Two bits give 0 to 3, so the result can index the four-entry tables below without a check.
int BikeClassA(int flags) { return (flags >> 7) & 3; }

// Seconds per metre at the type's top speed (1e10 for a type that cannot move).
float BikeSecondsPerMetre(const EntityAIType& type) { return type.maxSpeed > 0.0f ? 3.6f / type.maxSpeed : 1e10f; }

}  // namespace

void MotorcycleType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TankOrCarType::Load(cls, shapeName);
  SetAnimatedMode(2);
  // Without a config class the members below keep their earlier values.
  if (cls.IsNull() || !cls->IsClass()) return;
  using namespace armed_config;
  wheelCircumference = ReqFloat(cls, "wheelCircumference");
  turnCoef = ReqFloat(cls, "turnCoef");
  terrainCoef = ReqFloat(cls, "terrainCoef");
  isBicycle = ReqBool(cls, "isBicycle");
  // Comes after the base load so that it has the final say; GetFuelNeed then reports no need.
  if (isBicycle) _fuelCapacity = 0.0f;
  const float size = ReqFloat(cls, "damperSize");
  const float force = ReqFloat(cls, "damperForce");
  const float damping = ReqFloat(cls, "damperDamping");
  dampers.SetParams(size, force, damping);
  gearbox.Load(*(cls >> "gearBox"), maxSpeed);
}

void MotorcycleType::InitShape() {
  // Dampers left from an earlier model go first; InitShapeLevel fills them again.
  dampers.Clear();
  TankOrCarType::InitShape();
  rightGlassHitPoint = FindHitPoint("HitRGlass");
  leftGlassHitPoint = FindHitPoint("HitLGlass");
  bodyHitPoint = FindHitPoint("HitBody");
  fuelHitPoint = FindHitPoint("HitFuel");
  frontWheelHitPoint = FindHitPoint("HitFWheel");
  backWheelHitPoint = FindHitPoint("HitBWheel");
  const ParamEntryPtr& cls = GetParamClass();
  plates.LoadPlates(GetShape(), cls);
  const auto damage = [&](WoundTextureSelections& set, const char* key) {
    Ref<WoundInfo> info(new WoundInfo);
    // With no class or no such entry the wound info stays unloaded, but the set is still
    // initialised. The keys' spelling must match the config.
    if (const ParamEntryPtr e = cls.NotNull() && cls->IsClass() ? cls->FindEntry(key) : ParamEntryPtr()) info->Load(e);
    set.Init(GetShape(), info.GetRef(), nullptr);
  };
  damage(halfDamageTextures, "dammageHalf");
  damage(fullDamageTextures, "dammageFull");
}

void MotorcycleType::DeinitShape() {
  dampers.Clear();
  plates.Clear();
  halfDamageTextures.Deinit();
  fullDamageTextures.Deinit();
  TankOrCarType::DeinitShape();
}

void MotorcycleType::InitShapeLevel(int level) {
  TankOrCarType::InitShapeLevel(level);
  const LODShape* shape = GetShape();
  if (!shape) return;
  // A level that cannot be locked gets no plates, yet its damage textures are still set up.
  if (const Shape* drawn = shape->GetLevelLocked(level)) plates.InitLevel(*drawn, level);
  halfDamageTextures.InitLevel(shape, level);
  fullDamageTextures.InitLevel(shape, level);
  // Only the land-contact level carries dampers; a model without one has none.
  const int landContact = shape->FindLandContactLevel();
  if (landContact >= 0 && level == landContact) dampers.InitFromLevel(*shape, level);
}

void MotorcycleType::DeinitShapeLevel(int level) {
  plates.DeinitLevel(level);
  halfDamageTextures.DeinitLevel(level);
  fullDamageTextures.DeinitLevel(level);
  TankOrCarType::DeinitShapeLevel(level);
}

float MotorcycleType::TerrainCostFactor(int flags, bool, bool withClassC) const {
  static constexpr float kA[] = {1.0f, 1.05f, 1.1f, 1.4f};
  static constexpr float kC[] = {1.0f, 1.02f, 1.05f, 1.1f, 2.0f, 3.0f};
  const bool road = (flags & 0x10) != 0;
  // A road lifts the block of the two lowest bits, but not that of bit 4 below.
  if ((flags & 3) != 0 && !road) return kBikeInf;
  if (flags & 4) return kBikeInf;
  // At a top speed of 100 a metre takes 0.036 s, so class 1 costs 2 * 0.036 * 1.05 = 0.0756.
  float cost = 2.0f * BikeSecondsPerMetre(*this) * kA[BikeClassA(flags)];
  if (withClassC) {
    const int c = (flags >> 11) & 7;
    // Three bits reach 7 but the table ends at 5, so this test also keeps the index in range.
    if (c >= 6) return kBikeInf;
    cost *= kC[c];
  }
  return cost;
}

float MotorcycleType::SlopeCostFactor(float gradient) const {
  const float g = std::fabs(gradient);
  // Written as a negated comparison so that a NaN gradient is impassable too. Uphill and downhill
  // cost the same: 0.3 and -0.3 both give 2.
  if (!(g < 0.6f)) return kBikeInf;
  if (g >= 0.4f) return 3.0f;
  if (g >= 0.25f) return 2.0f;
  if (g >= 0.15f) return 1.1f;
  if (g >= 0.1f) return 1.05f;
  if (g >= 0.05f) return 1.02f;
  return 1.0f;
}

float MotorcycleType::TurnCost(int steps, int&, bool) const {
  if (steps == 0) return 0.0f;
  // Cost grows faster than the angle: 17 steps make a = 1 and cost 0.22, while -17 steps cost a
  // fifth less, 0.176.
  const float a = std::fabs(static_cast<float>(steps)) / 17.0f;
  const float cost = 0.05f * a * a * a + 0.02f * a * a + 0.15f * a;
  return steps < 0 ? cost * 0.8f : cost;
}

float MotorcycleType::RoadCostFactor(int flags, int) const {
  static constexpr float kRoad[] = {1.0f, 1.1f, 1.2f, 1.4f};
  static constexpr float kOff[] = {1.0f, 1.2f, 1.5f, 2.0f};
  // Roads cost half their table value: class 1 gives 0.55, against 1.2 off the road.
  if (flags & 0x10) return kRoad[BikeClassA(flags)] * 0.5f;
  return kOff[BikeClassA(flags)];
}

float MotorcycleType::FieldCost(int flags, float distance) const {
  static constexpr float kA[] = {1.0f, 1.1f, 1.2f, 1.4f};
  // A time in seconds: class 2 over 100 m at top speed 100 gives 1.2 * 0.036 * 100 = 4.32.
  return kA[BikeClassA(flags)] * BikeSecondsPerMetre(*this) * distance;
}
