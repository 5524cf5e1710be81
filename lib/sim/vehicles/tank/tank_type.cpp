// The tank type: its keys, the cargo-light point, the hull and track hit points, the road-wheel
// dampers and the path planner's prices for tracked vehicles.

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/strings/rstring.hpp"
#include "model/animation/animation_type.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// The price that means no passage. It is finite, so scaling by a table factor keeps it ordered:
// three times it is 3e30. Two such prices multiplied would overflow a float to infinity.
constexpr float kTankInf = 1e30f;

// The four helpers cut separate bit fields out of the planner's flags: water in bits 5-6, then A,
// B and C from bits 7, 9 and 11. For 0x180 class A is 3. The two-bit fields give 0 to 3 and can
// index a four-entry table unchecked; C gives 0 to 7 and cannot.
int TankClassA(int flags) { return (flags >> 7) & 3; }
int TankClassB(int flags) { return (flags >> 9) & 3; }
int TankClassC(int flags) { return (flags >> 11) & 7; }
int TankWaterClass(int flags) { return (flags >> 5) & 3; }

// Four floats of an array entry (missing ones stay as they are).
void ReadColor(const ParamEntryPtr& cls, const char* key, float (&out)[4]) {
  const ParamEntryPtr e = cls >> key;
  if (e->IsError() || !e->IsArray()) return;
  for (int i = 0; i < 4 && i < e->GetSize(); i++) out[i] = (*e)[i].GetFloat();
}

}  // namespace

// The damper's travel in metres. For a surface 0.05 above the wheel and a bump of 0.1 it is 0.05 +
// 0.15 = 0.2. A negative bump counts as zero, so roughness lifts the wheel and does not drop it.
float AnimationSourceTankDamper::PhaseFor(float surfaceY, float wheelY, float bump) {
  return std::clamp(surfaceY - wheelY + std::max(1.5f * bump, 0.0f), -0.1f, 0.3f);
}

float AnimationSourceTankDamper::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  (void)entity;
  // A rest point within about 0.32 of the model origin counts as not set, the same test
  // InitShapeLevel uses, and such a damper stays at phase 0.
  if (restPoint.SquareSize() < 0.1f) return 0.0f;
  const Vector3 w = state.Transform().TransformPoint(restPoint);
  if (!TheLandscape) return 0.0f;
  // Starts as null because the lookup may find no surface description; the bump is then 0.
  SurfaceInfo* surface = nullptr;
  const float surfaceY =
      TheLandscape->RoadSurfaceY(w + Vector3(0, 0.5f, 0), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &surface);
  // A rough surface (terrain or roadway) bumps the wheel.
  const float bump = surface ? surface->GetRough() * Landscape::SurfaceNoise(w.x, w.z, 1.0f) : 0.0f;
  return PhaseFor(surfaceY, w.y, bump);
}

void TankType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TankOrCarType::Load(cls, shapeName);
  SetAnimatedMode(2);
  if (cls.IsNull() || !cls->IsClass()) return;
  using namespace armed_config;
  gunnerHasFlares = ReqBool(cls, "gunnerHasFlares");
  const ParamEntryPtr light = cls >> "CargoLight";
  if (!light->IsError() && light->IsClass()) {
    ReadColor(light, "color", cargoLightColor);
    ReadColor(light, "ambient", cargoLightAmbient);
    cargoLightBrightness = ReqFloat(light, "brightness");
  }
  fireDustEffect = RStringPooled(ReqString(cls, "fireDustEffect").CStr());
  // An optional key, so it is looked up with FindEntry, whose null result means the default of 1.
  const ParamEntryPtr turn = cls->FindEntry("turnCoef");
  turnCoef = turn ? turn->GetFloat() : 1.0f;
  // A missing array is reported by the read and loads as an empty one (-s, 0, s).
  gearbox.Load(*(cls >> "gearBox"), maxSpeed);
}

void TankType::InitShape() {
  // Emptied before the base call, so that dampers added by DamperSource during that call stay in
  // the list and those of an earlier shape do not pile up.
  damperSources.Resize(0);
  TankOrCarType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  const ParamEntryPtr point = cls.NotNull() && cls->IsClass() ? cls->FindEntry("memoryPointCargoLight") : ParamEntryPtr();
  const LODShape* shape = GetShape();
  cargoLightPos = shape && point ? shape->MemoryPoint(point->GetValue().CStr()) : Vector3(0, 0, 0);
  hullHitPoint = FindHitPoint("HitHull");
  leftTrackHitPoint = FindHitPoint("HitLTrack");
  rightTrackHitPoint = FindHitPoint("HitRTrack");
}

void TankType::InitShapeLevel(int level) {
  TankOrCarType::InitShapeLevel(level);
  const LODShape* shape = GetShape();
  if (!shape || level < 0 || level >= shape->NLevels()) return;
  if (shape->LevelHasResolution(level, 1000.0f)) {
    if (Shape* view = shape->GetLevelLocked(level)) view->RaiseTextureUsage(TextureUsageInterior);
  }
  // Each damper rests at the reference point of the animation that uses it; a damper without
  // one yet takes the point that a later level gives.
  for (const Ref<AnimationSourceTankDamper>& damper : damperSources) {
    if (!damper) continue;
    // The land-contact level overwrites whatever point is there. Another level fills the point in
    // only while it is still unset, so the order in which levels load does not matter to the
    // result.
    if (damper->animation && (level == shape->FindLandContactLevel() || damper->restPoint.SquareSize() < 0.1f)) {
      damper->restPoint = damper->animation->GetCenter();
    }
  }
}

AnimationSource* TankType::DamperSource(const AnimationType* animation, const char* name) {
  if (!name || CompareNoCase(name, "damper") != 0) return nullptr;
  Ref<AnimationSourceTankDamper> damper(new AnimationSourceTankDamper());
  damper->animation = animation;
  // The list holds a counted reference, which keeps the damper alive after the local one ends and
  // lets InitShapeLevel reach it later.
  damperSources.Add(damper);
  return damper.GetRef();
}

AnimationSource* TankType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  const ParamEntryPtr source =
      sourceClass && sourceClass->IsClass() ? sourceClass->FindEntry("source") : ParamEntryPtr();
  if (source) {
    if (AnimationSource* own = DamperSource(animation, source->GetValue().CStr())) return own;
  }
  return TankOrCarType::CreateAnimationSource(animation, sourceClass);
}

AnimationSource* TankType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (AnimationSource* own = DamperSource(animation, sourceName)) return own;
  return TankOrCarType::CreateAnimationSourceByName(animation, sourceName);
}

float TankType::TerrainCostFactor(int flags, bool strict, bool withClassC) const {
  (void)strict;
  const bool road = (flags & 0x10) != 0;
  const int water = TankWaterClass(flags);
  // Deep water off a road is decided before anything else: a floating tank pays a flat 0.5,
  // independent of its speed, and the other flags are not looked at.
  if (water >= 2 && !road) return canFloat ? 0.5f : kTankInf;
  if (flags & 0x4) return kTankInf;
  static constexpr float kA[] = {1.0f, 1.05f, 1.1f, 1.4f};
  static constexpr float kC[] = {1.0f, 1.0f, 1.05f, 1.1f, 2.0f, 3.0f};
  float cost = _invMaxSpeed * 1.2f * kA[TankClassA(flags)];
  if (withClassC) {
    const int c = TankClassC(flags);
    // The field can hold 6 and 7 but the table ends at 5, so this test also guards the index.
    // Flags 0x3000 give class 6 and no passage.
    if (c >= 6) return kTankInf;
    cost *= kC[c];
  }
  if (water == 1 && !road) cost += 0.16666667f;
  return cost;
}

float TankType::SlopeCostFactor(float gradient) const {
  const float g = std::fabs(gradient);
  // Written as a negated comparison so that a NaN gradient also ends as impassable. The sign is
  // dropped above, so climbing and descending cost the same.
  if (!(g < 0.6f)) return kTankInf;
  if (g >= 0.4f) return 3.0f;
  if (g >= 0.25f) return 2.0f;
  if (g >= 0.15f) return 1.1f;
  if (g >= 0.1f) return 1.05f;
  return 1.0f;
}

float TankType::TurnCost(int steps, int& remainder, bool reset) const {
  (void)remainder;
  (void)reset;
  if (steps == 0) return 0.0f;
  // The cost grows a little faster than the angle: 17 steps give a = 1 and 0.29, 34 steps give a =
  // 2 and 0.66. Negative steps pay four fifths, so -17 costs 0.232.
  const float a = static_cast<float>(std::abs(steps)) / 17.0f;
  const float cost = a * (0.04f * a + 0.25f);
  return steps < 0 ? cost * 0.8f : cost;
}

float TankType::RoadCostFactor(int flags, int n) const {
  if (flags & 0x10) {
    static constexpr float kN[] = {0.1f, 1.0f, 1.0f, 1.2f};
    static constexpr float kB[] = {1.0f, 1.1f, 1.2f, 1.6f};
    static constexpr float kA[] = {1.0f, 1.05f, 1.1f, 1.2f};
    // The value n is shifted by 2 and clamped, so 2 or less takes 0.1, 3 and 4 take 1, and 5 or
    // more takes 1.2. With n = 2 and both classes 1 the factor is 0.1 * 1.1 * 1.05 = 0.1155.
    return kN[std::clamp(n - 2, 0, 3)] * kB[TankClassB(flags)] * kA[TankClassA(flags)];
  }
  static constexpr float kB[] = {1.0f, 1.5f, 2.0f, 4.0f};
  static constexpr float kA[] = {1.0f, 1.1f, 1.25f, 1.5f};
  return kB[TankClassB(flags)] * kA[TankClassA(flags)];
}

EntityAIType::CostPair TankType::FieldKindCost(int fieldKind, int plannerKind) const {
  static constexpr float I = kTankInf;
  static constexpr CostPair kTables[4][12] = {
      {{1, 1}, {1, 1}, {2, 2}, {3, 3}, {I, I}, {I, I}, {0.5f, 0.5f}, {3, 1}, {10, 2}, {10, 3}, {I, I}, {1, 1}},
      {{1, 1}, {1, 1}, {1.2f, 1.2f}, {3, 3}, {I, I}, {I, I}, {0.75f, 0.5f}, {2, 1}, {6, 2}, {8, 2}, {I, I}, {1, 1}},
      {{1, 1}, {1, 1}, {1.2f, 1.2f}, {3, 3}, {I, I}, {I, I}, {1, 0.5f}, {1, 1}, {1.5f, 1.5f}, {1.5f, 1.5f}, {I, I}, {1, 1}},
      {{1, 1}, {1, 1}, {2, 2}, {3, 3}, {I, I}, {I, I}, {1.2f, 0.5f}, {3, 1}, {15, 2}, {30, 2}, {I, I}, {1, 1}},
  };
  // Answered before the table, where kind 4 is impassable in all four rows; a floating tank gets a
  // real price instead.
  if (fieldKind == 4 && canFloat) return CostPair{2.0f, 1.0f};
  if (fieldKind < 0 || fieldKind >= 12) return CostPair{I, I};
  int table = 0;
  switch (plannerKind) {
    case 3: table = 1; break;
    case 4: table = 2; break;
    case 5: table = 3; break;
    default: table = 0; break;
  }
  return kTables[table][fieldKind];
}
