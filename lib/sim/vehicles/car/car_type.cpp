// The car type: its driving keys, dampers and the path planner's prices for cars.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// Loads a car type's driving, damper, damage and launcher data from its configuration and model,
// and prices ground, slopes, turns and roads for path planning. Load reads the keys, InitShape
// looks up what belongs to the whole model, and InitShapeLevel works level by level. maxTurnSteps
// gets a first value in Load and a measured one from the land contact level, and TurnCost spends
// it. The Deinit methods undo the shape work. The cost functions leave the type unchanged and use
// kInf, a large finite number, for what the car cannot take.
constexpr float kInf = 1e30f;

// The grid of the landscape in metres (50 without one).
float LandGrid() { return TheLandscape ? TheLandscape->GetLandGrid() : 50.0f; }

// Two bits give 0 to 3, so the four-entry price tables can be indexed without a check; flags of
// 0x100 give 2.
int ClassA(int flags) { return (flags >> 7) & 3; }

// T[i]: the cost of turning i direction steps at once, linear between the knots every 16 steps.
struct TurnTable {
  float t[257];
  TurnTable() {
    static constexpr float knots[] = {0,  0.5f, 1,  5,       10, 15,      20, 25, 30,
                                      39.375f, 50, 61.875f, 75, 89.375f, 105, 121.875f, 140};
    for (int i = 0; i <= 256; i++) {
      // The cap at 15 lets i = 256 use the last pair of knots with f = 1 instead of reading past
      // the end. For i = 40, k is 2 and f is 0.5, giving 1 + 4 * 0.5 = 3.
      const int k = std::min(i / 16, 15);
      const float f = static_cast<float>(i - 16 * k) / 16.0f;
      t[i] = knots[k] + (knots[k + 1] - knots[k]) * f;
    }
  }
  // Indexes past the table cost its last entry.
  float operator[](int i) const { return t[std::clamp(i, 0, 256)]; }
};

const TurnTable kTurn;

// A launcher model by its configuration name; none for an empty name.
Ref<LODShape> LauncherModel(const RStringCT& name) {
  if (name.IsEmpty()) return Ref<LODShape>();
  ShapeBank* bank = ShapeBank::Instance();
  return bank ? Ref<LODShape>(bank->New(NormalizeShapeName(name).CStr(), ShapeBank::kShadow).GetRef()) : Ref<LODShape>();
}

void ReadLauncherSound(const ParamEntryPtr& cls, const char* key, SoundPars& pars) {
  pars = SoundPars();
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr e = cls->FindEntry(key); e.NotNull() && e->IsArray()) ReadSoundPars(*e, pars);
}

}  // namespace

int CarType::TurnStepsFor(float gridSize, float turnCoef, float factor) {
  const float steps = std::nearbyint(gridSize / 32.0f * turnCoef * factor);
  // The negated test also catches NaN, and both bounds are checked before the cast, since
  // converting an out-of-range float to int is undefined. Grid 50, turnCoef 2 and factor 0.64 give
  // 2 steps.
  if (!(steps >= 1.0f)) return 1;
  return steps > 127.0f ? 127 : static_cast<int>(steps);
}

void CarType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TankOrCarType::Load(cls, shapeName);
  SetAnimatedMode(2);
  if (cls.IsNull() || !cls->IsClass()) return;
  using namespace armed_config;
  wheelCircumference = ReqFloat(cls, "wheelCircumference");
  turnCoef = ReqFloat(cls, "turnCoef");
  terrainCoef = ReqFloat(cls, "terrainCoef");
  // A first estimate, used until InitShapeLevel measures the land contact points: 0.64 equals the
  // 0.8 used there with a rearInvLength of 0.8.
  maxTurnSteps = TurnStepsFor(LandGrid(), turnCoef, 0.64f);
  const float size = ReqFloat(cls, "damperSize");
  const float force = ReqFloat(cls, "damperForce");
  const float damping = ReqFloat(cls, "damperDamping");
  dampers.SetParams(size, force, damping);
  holdOffroadFormation = ReqBool(cls, "holdOffroadFormation");
  const ParamEntryPtr water = cls->FindEntry("waterSpeedFactor");
  waterSpeedFactor = water ? water->GetFloat() : 0.2f;
  // A missing array is reported by the read and loads as an empty one (-s, 0, s).
  gearbox.Load(*(cls >> "gearBox"), maxSpeed);
}

void CarType::InitShape() {
  dampers.Clear();
  TankOrCarType::InitShape();
  glassRHit = FindHitPoint("HitRGlass");
  glassLHit = FindHitPoint("HitLGlass");
  bodyHit = FindHitPoint("HitBody");
  fuelHit = FindHitPoint("HitFuel");
  // The position in this list becomes the index in wheelHits, with the HitL names at even places
  // and the HitR names at odd ones. Reordering changes which wheel an index stands for.
  static const char* const kWheels[8] = {"HitLFWheel", "HitRFWheel", "HitLF2Wheel", "HitRF2Wheel",
                                         "HitLMWheel", "HitRMWheel", "HitLBWheel", "HitRBWheel"};
  for (int i = 0; i < 8; i++) wheelHits[i] = FindHitPoint(kWheels[i]);
  const ParamEntryPtr& cls = GetParamClass();
  plates.LoadPlates(GetShape(), cls);
  for (int id : {14, 15, 16, 17}) AddModelId(id);
  const auto damage = [&](WoundTextureSelections& set, const char* key) {
    Ref<WoundInfo> info(new WoundInfo);
    if (const ParamEntryPtr e = cls.NotNull() && cls->IsClass() ? cls->FindEntry(key) : ParamEntryPtr()) info->Load(e);
    set.Init(GetShape(), info.GetRef(), nullptr);
  };
  damage(halfDamageTextures, "dammageHalf");
  damage(fullDamageTextures, "dammageFull");
  // The launcher: an empty "scudModel" means the type has none (nor a burning missile).
  scudModel = nullptr;
  scudFireModel = nullptr;
  if (cls.NotNull() && cls->IsClass()) {
    if (const RStringCT missile = armed_config::ReqString(cls, "scudModel"); !missile.IsEmpty()) {
      scudModel = LauncherModel(missile);
      const ParamEntryPtr fire = cls->FindEntry("scudModelFire");
      if (fire.NotNull() && !fire->IsClass()) scudFireModel = LauncherModel(fire->GetValue());
      const ParamEntryPtr effect = cls->FindEntry("ScudEffect");
      scudEffect = effect.NotNull() && !effect->IsClass() ? RStringCT(effect->GetValue()) : RStringCT();
    }
  }
  ReadLauncherSound(cls, "scudSoundElevate", scudSoundElevate);
  ReadLauncherSound(cls, "scudSound", scudSound);
  rearInvLength = 1.0f;
}

bool CarType::IsScudProxyName(const char* proxyName) {
  if (!proxyName) return false;
  // Only the part after the last backslash counts, and the comparison is case-sensitive: data\scud
  // matches, scud2 does not.
  const char* slash = std::strrchr(proxyName, '\\');
  return std::strcmp(slash ? slash + 1 : proxyName, "scud") == 0;
}

// Levels outside the list get a shared empty array, so callers need no range check. The reference
// points into scudProxies_ and does not survive InitShapeLevel growing that list or DeinitShape
// clearing it.
const AutoArray<int>& CarType::ScudProxies(int level) const {
  static const AutoArray<int> kNone;
  return level >= 0 && level < static_cast<int>(scudProxies_.size()) ? scudProxies_[static_cast<size_t>(level)] : kNone;
}

void CarType::DeinitShape() {
  scudModel = nullptr;
  scudFireModel = nullptr;
  scudProxies_.clear();
  dampers.Clear();
  plates.Clear();
  halfDamageTextures.Deinit();
  fullDamageTextures.Deinit();
  TankOrCarType::DeinitShape();
}

void CarType::DeinitShapeLevel(int level) {
  plates.DeinitLevel(level);
  halfDamageTextures.DeinitLevel(level);
  fullDamageTextures.DeinitLevel(level);
  // The slot is emptied but kept, so the indexes of the other levels stay valid.
  if (level >= 0 && level < static_cast<int>(scudProxies_.size())) scudProxies_[static_cast<size_t>(level)].Clear();
  TankOrCarType::DeinitShapeLevel(level);
}

void CarType::InitShapeLevel(int level) {
  TankOrCarType::InitShapeLevel(level);
  const LODShape* shape = GetShape();
  if (!shape) return;
  if (const Shape* drawn = shape->GetLevelLocked(level)) plates.InitLevel(*drawn, level);
  halfDamageTextures.InitLevel(shape, level);
  fullDamageTextures.InitLevel(shape, level);
  const int landContact = shape->FindLandContactLevel();
  if (landContact >= 0 && level == landContact) {
    dampers.InitFromLevel(*shape, level);
    const int geometry = shape->FindGeometryLevel();
    if (geometry >= 0) dampers.InitFromSkeleton(*shape, geometry);
    const Shape* points = shape->GetLevelLocked(level);
    const int n = points ? points->NVertices() : 0;
    if (n > 0) {
      float lo = points->Pos(0).z;
      float hi = lo;
      for (int k = 1; k < n; k++) {
        lo = std::min(lo, points->Pos(k).z);
        hi = std::max(hi, points->Pos(k).z);
      }
      const float center = shape->CenterOfMass().z;
      // The rear lies at lower z, so the minus makes the distance positive. With the centre at 0.2
      // and the rearmost point at -1.8 the result is 1 / 2 = 0.5; equal values fall back to 1
      // instead of dividing by zero.
      rearInvLength = lo != center ? -1.0f / (lo - center) : 1.0f;
      frontLength = hi - center;
      maxTurnSteps = TurnStepsFor(LandGrid(), turnCoef, rearInvLength * 0.8f);
    }
  } else if (landContact < 0 && level == shape->FindGeometryLevel()) {
    ReportMessage("Landcontact missing in %s:%s", GetName().CStr(), shape->GetName().CStr());
    dampers.InitFromSkeleton(*shape, level);
  }
  if (level < 0) return;
  if (static_cast<int>(scudProxies_.size()) <= level) scudProxies_.resize(static_cast<size_t>(level) + 1);
  AutoArray<int>& launchers = scudProxies_[static_cast<size_t>(level)];
  launchers.Clear();
  if (const Shape* drawn = shape->GetLevelLocked(level)) {
    const auto& proxies = drawn->Proxies();
    for (int i = 0; i < proxies.Size(); i++) {
      if (proxies[i] && IsScudProxyName(proxies[i]->name.CStr())) launchers.Add(i);
    }
  }
}

float CarType::TerrainCostFactor(int flags, bool strict, bool withClassC) const {
  static constexpr float kA[] = {1.0f, 1.05f, 1.1f, 1.4f};
  static constexpr float kC[] = {1.0f, 1.02f, 1.05f, 1.1f, 2.0f, 3.0f};
  float base = 2.0f * _invMaxSpeed;
  const int w = flags & 3;
  const int v = (flags >> 5) & 3;
  const bool road = (flags & 0x10) != 0;
  // A road flag (0x10) cancels these two bits unless strict is set. Otherwise low bits of 2 or 3,
  // or strict, settle the price at once, and lower ones only replace the base, so the tests below
  // still apply.
  if (v != 0 && (!road || strict)) {
    if (w >= 2 || strict) return canFloat ? 0.5f : kInf;
    base = canFloat ? 0.16666667f : 2.0f;
  }
  if (flags & 4) return kInf;
  float cost = base * kA[ClassA(flags)];
  if (withClassC) {
    const int c = (flags >> 11) & 7;
    // Three bits reach 7 but kC has six entries, so 6 and 7 must leave before the table is read.
    if (c >= 6) return kInf;
    cost *= kC[c];
  }
  return cost;
}

float CarType::SlopeCostFactor(float gradient) const {
  const float g = std::fabs(gradient);
  // The negated test sends NaN to kInf as well. The thresholds run from steep to flat and the
  // first match wins: a gradient of -0.12 costs 1.05.
  if (!(g < 0.6f)) return kInf;
  if (g >= 0.4f) return 3.0f;
  if (g >= 0.25f) return 2.0f;
  if (g >= 0.15f) return 1.1f;
  if (g >= 0.1f) return 1.05f;
  if (g >= 0.05f) return 1.02f;
  return 1.0f;
}

// Prices a turn of `steps` on top of the `remainder` left by earlier calls and updates that
// remainder for the next one. Up to maxTurnSteps of an old remainder are paid off first, up to 32
// steps are carried on unpaid, and what exceeds 32 is charged now. With remainder 20, steps 30 and
// maxTurnSteps 8, T[20] - T[12] is 0.25 and leaves 12; the sum of 42 adds T[42] - T[32] = 2.5, so
// the cost is 2.75 and the remainder 32.
float CarType::TurnCost(int steps, int& remainder, bool reset) const {
  const long total = static_cast<long>(remainder) + steps;
  float cost = 0.0f;
  if (reset) {
    cost = kTurn[static_cast<int>(std::min(std::labs(total), 256L))];
    remainder = 0;
    return steps < 0 ? cost * 0.8f : cost;
  }
  // Steps against the remainder skip this payment, because they cancel it in the sum below. Going
  // straight on (0 steps) does pay.
  if (static_cast<long>(remainder) * steps >= 0 && remainder != 0) {
    // The remainder comes from the caller: its size is clamped to the table.
    const int r = static_cast<int>(std::min(std::labs(static_cast<long>(remainder)), 256L));
    const int e = std::min(r, maxTurnSteps);
    cost = kTurn[r] - kTurn[r - e];
    remainder += remainder > 0 ? -e : e;
  }
  const long sum = static_cast<long>(remainder) + steps;
  const long mag = std::labs(sum);
  if (mag > 32) {
    const long x = mag - 32;
    cost += kTurn[static_cast<int>(std::min(32 + x, 256L))] - kTurn[32];
    remainder = sum > 0 ? 32 : -32;
  } else {
    remainder = static_cast<int>(sum);
  }
  return total < 0 ? cost * 0.8f : cost;
}

float CarType::RoadCostFactor(int flags, int n) const {
  static constexpr float kRoadA[] = {1.0f, 1.1f, 1.2f, 1.4f};
  static constexpr float kRoadN[] = {0.25f, 0.5f, 1.0f, 1.2f};
  static constexpr float kOff[] = {1.0f, 1.2f, 1.5f, 2.0f};
  // An n below 3 takes the first entry and one above 4 the last; n = 3 on class 1 gives 0.5 * 1.1
  // = 0.55.
  if (flags & 0x10) return kRoadN[std::clamp(n - 2, 0, 3)] * kRoadA[ClassA(flags)];
  return kOff[ClassA(flags)];
}

EntityAIType::CostPair CarType::FieldKindCost(int fieldKind, int plannerKind) const {
  // The tank's tables for planner kinds 2 and 5 (first) and the others (second).
  static constexpr CostPair kFirst[12] = {{1, 1},       {1, 1},       {2, 2},       {3, 3},     {kInf, kInf}, {kInf, kInf},
                                          {0.5f, 0.5f}, {3, 1},       {10, 2},      {10, 3},    {kInf, kInf}, {1, 1}};
  static constexpr CostPair kSecond[12] = {{1, 1},     {1, 1},         {1.2f, 1.2f}, {3, 3},       {kInf, kInf}, {kInf, kInf},
                                           {1, 0.5f},  {1, 1},         {1.5f, 1.5f}, {1.5f, 1.5f}, {kInf, kInf}, {1, 1}};
  // Stands before the tables, which price kind 4 at kInf.
  if (fieldKind == 4 && canFloat) return CostPair{2.0f, 1.0f};
  // This kind needs a mass of at least 3000; a type without a shape has no mass to check and is
  // refused.
  if (fieldKind == 8) {
    const LODShape* shape = GetShape();
    if (!shape || shape->GetMass() < 3000.0f) return CostPair{kInf, kInf};
  }
  if (fieldKind < 0 || fieldKind >= 12) return CostPair{kInf, kInf};
  return (plannerKind == 2 || plannerKind == 5 ? kFirst : kSecond)[fieldKind];
}

float CarType::FieldCost(int flags, float distance) const {
  static constexpr float kA[] = {1.0f, 1.1f, 1.2f, 1.4f};
  return kA[ClassA(flags)] * _invMaxSpeed * distance;
}
