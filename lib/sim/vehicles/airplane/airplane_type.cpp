// The aeroplane type: its keys, the points of its model, the lift of its wing and the path
// planner's prices of an aircraft.

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr float kPlaneDegToRad = 0.017453292f;

// A null class, an absent key and an array all give the empty string, so InitShape can pass the
// result on without testing it.
RStringCT PlaneName(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return RStringCT();
  const ParamEntryPtr e = cls->FindEntry(key);
  return e && !e->IsArray() ? e->GetValue() : RStringCT();
}

// The key is a slope, not an angle: 0.1 means 0.1 down for each 1 forward, which normalizes to
// about (0, -0.0995, 0.995), some 5.7 degrees below the nose.
Vector3 PlaneAimDirection(float gunAimDown) { return Vector3(0.0f, -gunAimDown, 1.0f).Normalized(); }

}  // namespace

AirplaneType::AirplaneType(const ParamEntryPtr& cls) : TransportType(cls) {
  if (cls.IsNull() || !cls->IsClass()) return;
  const float down = armed_config::ReqFloat(cls, "gunAimDown");
  rocketDir = gunDir = PlaneAimDirection(down);
}

// The base load has to come first: maxSpeed is not set here, yet the landing speed and the hover
// test at the end are worked out from it.
void AirplaneType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TransportType::Load(cls, shapeName);
  SetAnimatedMode(2);
  if (cls.IsNull() || !cls->IsClass()) return;
  using namespace armed_config;
  minGunElev = ReqFloat(cls, "minGunElev") * kPlaneDegToRad;
  maxGunElev = ReqFloat(cls, "maxGunElev") * kPlaneDegToRad;
  minGunTurn = ReqFloat(cls, "minGunTurn") * kPlaneDegToRad;
  maxGunTurn = ReqFloat(cls, "maxGunTurn") * kPlaneDegToRad;
  // Integers, optional.
  const ParamEntryPtr full = cls->FindEntry("altFullForce");
  const ParamEntryPtr none = cls->FindEntry("altNoForce");
  // These are in the unit of the height given to AltitudeFactor, which fades the lift between
  // them.
  altFullForce = static_cast<float>(full ? full->GetInt() : 5000);
  altNoForce = static_cast<float>(none ? none->GetInt() : 13000);
  retractableGear = ReqBool(cls, "gearRetracting");
  cabinOpening = ReqBool(cls, "cabinOpening");
  vtol = ReqInt(cls, "vtol");
  lightOnGear = ReqBool(cls, "lightOnGear");
  const float downTime = ReqFloat(cls, "gearDownTime");
  const float upTime = ReqFloat(cls, "gearUpTime");
  // Times become rates per second, so 4 s gives 0.25. A time of zero or less gives rate 0 instead
  // of a division by zero.
  gearDownRate = downTime > 0.0f ? 1.0f / downTime : 0.0f;
  gearUpRate = upTime > 0.0f ? 1.0f / upTime : 0.0f;
  leftDustEffect = ReqString(cls, "leftDustEffect");
  rightDustEffect = ReqString(cls, "rightDustEffect");
  damageEffect = ReqString(cls, "damageEffect");
  dustEffect = ReqString(cls, "dustEffect");
  waterEffect = ReqString(cls, "waterEffect");
  // Emptied first because Add appends: a second Load would otherwise lengthen the table and
  // stretch its speed scale.
  envelope.Resize(0);
  if (const ParamEntryPtr e = cls >> "envelope"; !e->IsError() && e->IsArray()) {
    for (int i = 0; i < e->GetSize(); i++) envelope.Add((*e)[i].GetFloat());
  }
  if (envelope.Size() < 2) {
    LogMessage(envelope.Size() == 0 ? "%s: envelope needs at least 2 values, %d given; the wing gives no lift"
                                    : "%s: envelope needs at least 2 values, %d given; the wing lifts by it at every speed",
               cls->GetName().CStr(), envelope.Size());
  }
  aileronSensitivity = ReqFloat(cls, "aileronSensitivity");
  elevatorSensitivity = ReqFloat(cls, "elevatorSensitivity");
  wheelSteeringSensitivity = ReqFloat(cls, "wheelSteeringSensitivity");
  float landing = ReqFloat(cls, "landingSpeed");
  // With no usable landing speed, a third of the top speed stands in, converted from km/h to m/s
  // and never below 33.3 m/s (120 km/h). A maxSpeed of 900 gives 82.5 m/s, one of 300 would give
  // 27.5 and so gets 33.3.
  if (landing < 1.0f) {
    landing = std::max(maxSpeed * 0.091666676f, 33.333336f);
  } else {
    landing *= 0.2777778f;
  }
  // From here on the speeds are in m/s. A configured 180 km/h gives landing at 50, take-off at 50
  // (the cap is 65) and stall at 32.5.
  landingSpeed = landing;
  takeOffSpeed = std::min(landing, 65.0f);
  stallSpeed = landing > 21.0f ? landing * 0.65f : landing * 0.87f;
  flapsFrictionCoef = ReqFloat(cls, "flapsFrictionCoef");
  flaps = ReqBool(cls, "flaps");
  airBrake = ReqBool(cls, "airBrake");
  landingAoa = ReqFloat(cls, "landingAoa");
  ejectDamageLimit = ReqFloat(cls, "ejectDamageLimit");
  // Cleared first, so a missing or short array leaves zeros in the remaining components.
  for (float& v : ejectSpeed) v = 0.0f;
  if (const ParamEntryPtr e = cls >> "ejectSpeed"; !e->IsError() && e->IsArray()) {
    for (int i = 0; i < 3 && i < e->GetSize(); i++) ejectSpeed[i] = (*e)[i].GetFloat();
  }
  // A thrust-vectoring type below about 340 m/s may hover.
  if (vtol == 1 && maxSpeed > 0.0f && 34.125f * InvSqrtFast(maxSpeed * 0.2777778f) > 1.85f) vtol = 2;
}

void AirplaneType::InitShape() {
  TransportType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  LODShape* shape = const_cast<LODShape*>(GetShape());
  rotorStill.Init(shape, PlaneName(cls, "selectionRotorStill").CStr());
  rotorMove.Init(shape, PlaneName(cls, "selectionRotorMove").CStr());
  // Without a shape each point falls back to the model's origin.
  const auto point = [&](const char* key) {
    return shape ? shape->MemoryPoint(PlaneName(cls, key).CStr()) : Vector3(0, 0, 0);
  };
  gunPos = point("memoryPointGun");
  leftRocketPos = point("memoryPointLRocket");
  rightRocketPos = point("memoryPointRRocket");
  leftDustPos = point("memoryPointLDust");
  rightDustPos = point("memoryPointRDust");
  ReadMemoryPointList(cls, "memoryPointCM", shape, cmPoints, Vector3(0, 0, 0));
  ReadMemoryPointList(cls, "memoryPointCMDir", shape, cmDirPoints, Vector3(1, 0, 0));
  if (shape) {
    for (int level = 0; level < shape->NLevels(); level++) {
      // Only the levels holding resolution 1100 or 1000 have their textures raised to interior
      // usage; the others keep theirs.
      if (!shape->LevelHasResolution(level, 1100.0f) && !shape->LevelHasResolution(level, 1000.0f)) continue;
      if (Shape* interior = shape->GetLevelLocked(level)) interior->RaiseTextureUsage(TextureUsageInterior);
    }
  }
  hullHitPoint = FindHitPoint("HitHull");
}

void AirplaneType::InitShapeLevel(int level) {
  TransportType::InitShapeLevel(level);
  if (LODShape* shape = const_cast<LODShape*>(GetShape())) {
    rotorStill.InitLevel(shape, level);
    rotorMove.InitLevel(shape, level);
  }
}

void AirplaneType::DeinitShapeLevel(int level) {
  // Undone in the reverse order of InitShapeLevel: the rotor sections first, the base last.
  rotorStill.DeinitLevel(level);
  rotorMove.DeinitLevel(level);
  TransportType::DeinitShapeLevel(level);
}

// The price is the seconds needed per metre at top speed: 360 km/h gives 0.01. A type with no top
// speed gets 1e10, which rules it out in practice. The two lowest bits take precedence over bits 5
// and 6, so the discounts do not add up.
float AirplaneType::TerrainCostFactor(int flags, bool strict, bool withClassC) const {
  float cost = maxSpeed > 0.0f ? 3.6f / maxSpeed : 1e10f;
  if ((flags & 0x3) != 0) {
    cost *= 0.8f;
  } else if (((flags >> 5) & 0x3) != 0) {
    cost *= 0.9f;
  }
  if (withClassC) {
    static constexpr float kGradient[6] = {1.0f, 1.1f, 1.2f, 1.3f, 1.6f, 2.5f};
    // Three bits can hold up to 7 but the table ends at 5, so 6 and 7 are priced as 5.
    cost *= kGradient[std::min((flags >> 2) & 0x7, 5)];
  }
  return cost;
}

// The steps carry the same factors as the gradient table in TerrainCostFactor, here chosen from a
// measured slope. The sign is dropped, so climbing and descending cost the same: 0.2 and -0.2 both
// give 1.3.
float AirplaneType::SlopeCostFactor(float gradient) const {
  const float s = std::fabs(gradient);
  if (s >= 0.4f) return 2.5f;
  if (s >= 0.25f) return 1.6f;
  if (s >= 0.15f) return 1.3f;
  if (s >= 0.1f) return 1.2f;
  if (s >= 0.05f) return 1.1f;
  return 1.0f;
}

float AirplaneType::TurnCost(int steps, int& remainder, bool reset) const {
  if (steps == 0) return 0.0f;
  // The cost grows faster than the turn: 17 steps cost 0.17, 34 steps 0.38. Negative steps are a
  // fifth cheaper, so -17 costs 0.136.
  const float a = static_cast<float>(std::abs(steps)) / 17.0f;
  const float cost = 0.02f * a * a + 0.15f * a;
  return steps < 0 ? cost * 0.8f : cost;
}

float AirplaneType::RoadCostFactor(int flags, int n) const { return (flags & 0x10) != 0 ? 0.952381f : 1.0f; }

float AirplaneType::GetStopDistance() const {
  // The speed is the landing speed or three quarters of the top speed, whichever is greater. A
  // maxSpeed of 360 km/h gives 75 m/s and about 869 m. The 3000 m cap binds only this estimate; a
  // longer base distance still wins.
  const float v = std::max(landingSpeed, maxSpeed * 0.20833334f);
  const float d = std::min(v * 0.30900648f * (v * 0.5f), 3000.0f);
  return std::max(d, TransportType::GetStopDistance());
}

float AirplaneType::AltitudeFactor(float y) const {
  if (y <= altFullForce) return 1.0f;
  if (y > altNoForce) return 0.0f;
  // Reached only when y lies above altFullForce and not above altNoForce, so the divisor is
  // positive even if the two keys are equal or swapped. With 5000 and 13000, a height of 9000
  // gives 0.5.
  return 1.0f - (y - altFullForce) / (altNoForce - altFullForce);
}

float AirplaneType::GetLiftCoefficient(float s, float aoa, float v, float flapsSetting, float groundEffect) const {
  const int n = envelope.Size();
  if (n == 0 || !(v > 0.0f)) return 0.0f;
  // The table spans speeds from 0 to 1.25 times v, so flying at v itself reads it at 0.8 of its
  // length.
  const float q = 0.8f * s / v;
  // Extra flap lift at low speed: full below q 0.22, fading in a straight line to nothing at 0.4.
  const float h = q < 0.22f ? 1.0f : q > 0.4f ? 0.0f : 1.0f - (q - 0.22f) * 5.5555553f;
  // In degrees: 2 fixed, 1 for full flaps and up to 4 more for full flaps when slow.
  float a = aoa + 0.0349065848f + flapsSetting * 0.0174532924f + h * flapsSetting * 0.0698131695f;
  // The stall: beyond 18 degrees the angle is mirrored, so 20 counts as 16 and from 36 on there is
  // no lift. Downwards it is held at -10 degrees.
  if (a > 0.314159274f) a = std::max(0.628318548f - a, 0.0f);
  a = std::max(a, -0.174532935f);
  float c;
  if (n == 1) {
    // One item is all of the table: its end, whatever the angle.
    c = envelope[0];
  } else {
    const LiftEnvelopeSample sample = SampleLiftEnvelope(envelope, (n - 1) * q);
    if (sample.index < 0) return 0.0f;
    // The angle is scaled so that 18 degrees gives the table's value in full. Past the table's end
    // the value is used as it stands, whatever the angle.
    c = sample.past ? sample.value : sample.value * a * 3.18309879f;
  }
  // Ground effect strengthens upward lift only; a downward force is left alone.
  return c >= 0.0f ? c * (1.0f + groundEffect) : c;
}

Vector3 AirplaneType::GetLift(const Vector3& speed, float mass, float y, float flapsSetting, float groundEffect) const {
  const float size2 = speed.SquareSize();
  // Three degrees less the sine of the climb angle, so sinking raises the angle: at speed 100 with
  // y at -10 it is about 0.152. Almost at rest the direction means nothing and 0 is used.
  const float aoa = size2 > 1e-6f ? 0.05235988f - speed.y / std::sqrt(size2) : 0.0f;
  const float v = maxSpeed * 0.2777778f;
  const float c = GetLiftCoefficient(std::fabs(speed.z), aoa, v, flapsSetting, groundEffect);
  // A coefficient of 1 below altFullForce carries exactly the aircraft's weight.
  return Vector3(0.0f, mass * 9.8066f * AltitudeFactor(y) * c, 0.0f);
}
