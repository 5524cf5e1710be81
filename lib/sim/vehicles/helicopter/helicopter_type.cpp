// The helicopter type: its keys, the points of its model and the rotor's lift.

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Turns the helicopter's config class and model into the numbers the flight step uses. Load reads
// rates, angles, altitudes and the lift envelope; InitShape then looks up weapon points, guns and
// hit points by name in the model. In flight, GetLiftForce samples the envelope by horizontal
// speed and scales the result with AltitudeFactor. Missing points or keys mostly fall back to
// fixed positions and directions, so the arrays keep usable entries.
constexpr float kHeliDegToRad = 0.017453292f;

// A selection that exists but holds no points counts as missing.
bool HeliHasMemoryPoint(const LODShape* shape, const char* name) {
  const Shape* memory = shape ? shape->MemoryLevel() : nullptr;
  if (!memory || !name || !*name) return false;
  const int i = memory->FindNamedSel(name);
  return i >= 0 && memory->NamedSel(i).Points().Size() > 0;
}

// Gives an empty name for a missing class, a missing key or an array, so callers need no test of
// their own.
RStringCT HeliName(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return RStringCT();
  const ParamEntryPtr e = cls->FindEntry(key);
  return e && !e->IsArray() ? e->GetValue() : RStringCT();
}

}  // namespace

// Leaves at least one point: the fallback stands in when the key is missing, is no array or lists
// nothing. Without a shape the listed names still give one zero point each, which keeps the count.
void ReadMemoryPointList(const ParamEntryPtr& cls, const char* key, const LODShape* shape, AutoArray<Vector3>& points,
                         const Vector3& fallback) {
  points.Resize(0);
  if (cls.NotNull() && cls->IsClass()) {
    if (const ParamEntryPtr list = cls->FindEntry(key); list && list->IsArray()) {
      for (int i = 0; i < list->GetSize(); i++) {
        points.Add(shape ? shape->MemoryPoint((*list)[i].GetValue().CStr()) : Vector3(0, 0, 0));
      }
    }
  }
  if (points.Size() == 0) points.Add(fallback);
}

// Interpolates linearly between neighbouring entries. In {0, 2, 5, 3}, x = 1.5 takes index 1 and
// gives 2 + 3 * 0.5 = 3.5. With fewer than two entries the sample keeps its defaults.
LiftEnvelopeSample SampleLiftEnvelope(const AutoArray<float>& envelope, float x) {
  LiftEnvelopeSample sample;
  const int n = envelope.Size();
  if (n < 2) return sample;
  // x - 0.5 rounded to the nearest integer with halves up, which is floor(x): the very end of the
  // table (x = N - 1) is past it for every N, and the start (x = 0) is index 0.
  sample.index = static_cast<int>(std::floor(x));
  const int i = std::max(sample.index, 0);
  // Below n - 1 the entry i + 1 exists, so the interpolation stays inside the table.
  sample.past = i >= n - 1;
  sample.value = sample.past ? envelope[n - 2] : envelope[i] + (envelope[i + 1] - envelope[i]) * (x - i);
  return sample;
}

void HelicopterType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TransportType::Load(cls, shapeName);
  SetAnimatedMode(2);
  if (cls.IsNull() || !cls->IsClass()) return;
  using namespace armed_config;
  enableSweep = ReqBool(cls, "enableSweep");
  retractableGear = ReqBool(cls, "gearRetracting");
  const float down = ReqFloat(cls, "gearDownTime");
  const float up = ReqFloat(cls, "gearUpTime");
  // Share of the travel per second, which Simulate multiplies by the step. A time of 0 gives speed
  // 0, with which the gear does not move.
  gearDownSpeed = down > 0.0f ? 1.0f / down : 0.0f;
  gearUpSpeed = up > 0.0f ? 1.0f / up : 0.0f;
  mainRotorSpeed = ReqFloat(cls, "mainRotorSpeed");
  backRotorSpeed = ReqFloat(cls, "backRotorSpeed");
  // Integers: a fraction in the class is cut off.
  const ParamEntryPtr full = cls->FindEntry("altFullForce");
  const ParamEntryPtr none = cls->FindEntry("altNoForce");
  altFullForce = static_cast<float>(full ? full->GetInt() : 1000);
  altNoForce = static_cast<float>(none ? none->GetInt() : 3000);
  // The class gives degrees and the fields hold radians: 5 becomes about 0.087. Simulate compares
  // maxMainRotorDive with 0.01 rad to choose its friction curves.
  minMainRotorDive = ReqFloat(cls, "minMainRotorDive") * kHeliDegToRad;
  maxMainRotorDive = ReqFloat(cls, "maxMainRotorDive") * kHeliDegToRad;
  neutralMainRotorDive = ReqFloat(cls, "neutralMainRotorDive") * kHeliDegToRad;
  minBackRotorDive = ReqFloat(cls, "minBackRotorDive") * kHeliDegToRad;
  maxBackRotorDive = ReqFloat(cls, "maxBackRotorDive") * kHeliDegToRad;
  neutralBackRotorDive = ReqFloat(cls, "neutralBackRotorDive") * kHeliDegToRad;
  dustEffect = ReqString(cls, "dustEffect");
  waterEffect = ReqString(cls, "waterEffect");
  damageEffect = ReqString(cls, "damageEffect");
  // Emptied first, so loading again does not append to the old table.
  envelope.Resize(0);
  const ParamEntryPtr e = cls >> "envelope";
  if (!e->IsError() && e->IsArray()) {
    for (int i = 0; i < e->GetSize(); i++) envelope.Add((*e)[i].GetFloat());
  }
  if (envelope.Size() < 2) {
    LogMessage("%s: envelope needs at least 2 values, %d given; the rotor's lift does not change with speed",
               cls->GetName().CStr(), envelope.Size());
  }
}

// Falls linearly between the two altitudes: with 1000 and 3000, y = 1500 gives 0.75. The division
// is reached just for y above altFullForce and not above altNoForce, so the divisor is positive
// there.
float HelicopterType::AltitudeFactor(float y) const {
  if (y <= altFullForce) return 1.0f;
  if (y > altNoForce) return 0.0f;
  return 1.0f - (y - altFullForce) / (altNoForce - altFullForce);
}

// Gives the lift before Simulate multiplies it by rotor speed squared and mass / 3000. g compares
// vertical speed with what the collective asks for, so a climb lowers the lift and a sink raises
// it, and the helicopter settles at a steady rate. At thrust 0.4 without vertical speed, ground
// effect or envelope, g is -4.2 and lift 4.2 * 7680 = 32256. That makes 10.75 per unit of mass, a
// little above gravity.
Vector3 HelicopterType::GetLiftForce(const Vector3& v, float thrust, float y, float groundEffect) const {
  const int n = envelope.Size();
  float e = n == 1 ? envelope[0] : 0.0f;
  if (n >= 2) {
    const float scale = 1.4f * maxSpeed * 0.2777778f;
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    // The table spans 1.4 times the top speed, converted from km/h to m/s. At maxSpeed 360 the
    // span is 140 m/s, so with 8 entries 40 m/s reads position 2.
    const float h = scale > 0.0f ? (n - 1) * horizontal / scale : 0.0f;
    e = SampleLiftEnvelope(envelope, h).value;
  }
  // The floor of -5 caps the collective's share of the lift at 5 * 8000 = 40000.
  const float g = std::max(v.y + 3.0f - 18.0f * (groundEffect + 1.0f) * thrust, -5.0f);
  const float lift = std::max(4000.0f * e - g * (6000.0f + 400.0f * std::fabs(g)), -10000.0f) * AltitudeFactor(y);
  return Vector3(0, lift, 0);
}

// The gun sits midway between the points and fires from end toward begin: begin (0, 0, 3) and end
// (0, 0, 1) give position (0, 0, 2) and direction (0, 0, 1). Both arrays must already have an
// element i.
void HelicopterType::SetGunFromPoints(int i, const char* begin, const char* end) {
  const LODShape* shape = GetShape();
  if (HeliHasMemoryPoint(shape, begin) && HeliHasMemoryPoint(shape, end)) {
    const Vector3 b = shape->MemoryPoint(begin);
    const Vector3 e = shape->MemoryPoint(end);
    gunPositions[i] = (b + e) * 0.5f;
    const Vector3 d = b - e;
    // Two points in the same place have no direction, so the gun then points ahead instead of
    // dividing by 0.
    gunDirections[i] = d.SquareSize() > 0.0f ? d * (1.0f / d.Size()) : Vector3(0, 0, 1);
  } else {
    // A missing point also replaces what "memoryPointGun" had set for this gun.
    gunPositions[i] = Vector3(0, 0, 0);
    gunDirections[i] = Vector3(0, 0, 1);
  }
}

void HelicopterType::InitShape() {
  TransportType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  const LODShape* shape = GetShape();
  const auto point = [&](const char* key) {
    return shape ? shape->MemoryPoint(HeliName(cls, key).CStr()) : Vector3(0, 0, 0);
  };
  lMissilePos = point("memoryPointLMissile");
  rMissilePos = point("memoryPointRMissile");
  lRocketPos = point("memoryPointLRocket");
  rRocketPos = point("memoryPointRRocket");

  // Guns: one straight ahead from the origin, then "memoryPointGun", then "gunBeg"/"gunEnd".
  gunPositions.Resize(1);
  gunDirections.Resize(1);
  gunPositions[0] = Vector3(0, 0, 0);
  gunDirections[0] = Vector3(0, 0, 1);
  const ParamEntryPtr gun = cls.NotNull() && cls->IsClass() ? cls->FindEntry("memoryPointGun") : ParamEntryPtr();
  // The array sets the number of guns, all pointing ahead; a single name just moves the first gun.
  if (gun && gun->IsArray()) {
    gunPositions.Resize(gun->GetSize());
    gunDirections.Resize(gun->GetSize());
    for (int i = 0; i < gun->GetSize(); i++) {
      gunPositions[i] = shape ? shape->MemoryPoint((*gun)[i].GetValue().CStr()) : Vector3(0, 0, 0);
      gunDirections[i] = Vector3(0, 0, 1);
    }
  } else if (gun) {
    gunPositions[0] = point("memoryPointGun");
  }
  const ParamEntryPtr beg = cls.NotNull() && cls->IsClass() ? cls->FindEntry("gunBeg") : ParamEntryPtr();
  const ParamEntryPtr end = cls.NotNull() && cls->IsClass() ? cls->FindEntry("gunEnd") : ParamEntryPtr();
  if (beg && end) {
    if (beg->IsArray() || end->IsArray()) {
      // Unequal lengths, or an array beside a single name, leave the guns as set so far.
      if (beg->IsArray() && end->IsArray() && beg->GetSize() == end->GetSize()) {
        gunPositions.Resize(beg->GetSize());
        gunDirections.Resize(beg->GetSize());
        for (int i = 0; i < beg->GetSize(); i++) {
          SetGunFromPoints(i, (*beg)[i].GetValue().CStr(), (*end)[i].GetValue().CStr());
        }
      }
    } else {
      SetGunFromPoints(0, beg->GetValue().CStr(), end->GetValue().CStr());
    }
  }

  ReadMemoryPointList(cls, "memoryPointCM", shape, cmPositions, Vector3(0, 0, 0));
  ReadMemoryPointList(cls, "memoryPointCMDir", shape, cmDirections, Vector3(1, 0, 0));
  pilotPosition = point("memoryPointPilot");

  // The damage functions and Simulate use the hull, engine and tail rotor indices just when they
  // are 0 or more.
  hullHit = FindHitPoint("HitHull");
  engineHit = FindHitPoint("HitEngine");
  mainRotorHit = FindHitPoint("HitHRotor");
  backRotorHit = FindHitPoint("HitVRotor");
  avionicsHit = FindHitPoint("HitAvionics");
  missilesHit = FindHitPoint("HitMissiles");
  rGlassHit = FindHitPoint("HitRGlass");
  lGlassHit = FindHitPoint("HitLGlass");
}
