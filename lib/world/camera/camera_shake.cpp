/*
 * Turns game events into a jolt of the camera transform. Request filters an event, works out its
 * power, duration and frequency from the ammunition, the vehicle or the defaults, scales them by
 * distance and hands them to AddSource. Simulate then ages the sources and lets the strongest one
 * alone decide how often and how hard new random states are drawn, and Apply multiplies the result
 * into a view. Facts about the world come through GCameraShakeFunctions, and all tuning is read
 * from GCameraShakeConfig at the moment of use. A new source has no effect on the view until the
 * next Simulate with a non-zero step has made it a candidate.
 */
#include "world/camera/camera_shake.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/input/difficulty_settings.hpp"
#include "config/tree/param_entry.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/vector4.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "world/world.hpp"

CameraShakeConfig GCameraShakeConfig;
bool GCameraShakeSwitch = true;

namespace {
CameraShakeFunctions GDefaultCameraShakeFunctions;
// Set by the first load and cleared only by ResetCameraShakeConfigLoaded; it guards the read, not
// the values.
bool GCameraShakeConfigLoaded = false;

// Weaker events than this are no events.
constexpr float kMinShake = 0.0001f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kKmhToMs = 0.2777778f;
// A guard against a source list that never ends (each step visits at most this many).
constexpr int kMaxSourceSteps = 100000;

float ShakeClamp(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

void ShakeReadFloat(const ParamClass& cls, const char* name, float& value) {
  ParamEntryPtr entry = cls.FindEntry(name);
  if (entry.NotNull()) value = entry->GetFloat();
}
void ReadBool(const ParamClass& cls, const char* name, bool& value) {
  ParamEntryPtr entry = cls.FindEntry(name);
  if (entry.NotNull()) value = entry->GetBool();
}

// Quaternions (x, y, z, w) of the shake rotation.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};
Quat FromArray(const float (&q)[4]) { return Quat{q[0], q[1], q[2], q[3]}; }
void ToArray(const Quat& q, float (&out)[4]) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}
// Hamilton product. The order of the factors matters, since rotations about different axes do not
// commute.
Quat Multiply(const Quat& a, const Quat& b) {
  return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
              a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// A unit quaternion holds the sine and cosine of half the angle. Axis 0 is x, 1 is y and any other
// value is z; the two remaining components stay 0 from the defaults of Quat.
Quat AxisAngle(int axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  Quat q;
  q.w = std::cos(angle * 0.5f);
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}
Quat Normalized(const Quat& q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero quaternion has no direction to keep, so it becomes the identity instead of dividing by
  // zero.
  if (n <= 0.0f) return Quat{};
  return Quat{q.x / n, q.y / n, q.z / n, q.w / n};
}
// Spherical interpolation through the shorter arc; a normalised linear blend where the two are
// almost the same rotation.
Quat Slerp(const Quat& a, Quat b, float t) {
  float cosine = Vector4::Dot(Vector4(a.x, a.y, a.z, a.w), Vector4(b.x, b.y, b.z, b.w));
  // q and -q are the same rotation, so a negative dot product means the other sign of b lies
  // nearer. Flipping it also keeps the cosine at 0 or above for the steps below.
  if (cosine < 0.0f) {
    cosine = -cosine;
    b = Quat{-b.x, -b.y, -b.z, -b.w};
  }
  float ka = 1.0f - t;
  float kb = t;
  // The sine weights divide by sin(angle), which goes to 0 as the rotations meet. A cosine of
  // 0.99, about 8 degrees between the quaternions, is where the plain weights take over.
  if (1.0f - cosine > 0.01f) {
    const float angle = std::acos(cosine);
    const float s = std::sin(angle);
    ka = std::sin((1.0f - t) * angle) / s;
    kb = std::sin(t * angle) / s;
    return Quat{a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb};
  }
  // A linear blend of two unit quaternions is shorter than 1, and RotationOf needs unit length to
  // give a pure rotation.
  return Normalized(Quat{a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb});
}
// Each row of arguments is the image of one axis under a unit quaternion. A quarter turn about z,
// (0, 0, 0.707, 0.707), gives (0, 1, 0) as the first: x is turned onto y.
Matrix3 RotationOf(const Quat& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return Matrix3(Vector3(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w),
                 Vector3(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w),
                 Vector3(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y));
}
}  // namespace

CameraShakeFunctions* GCameraShakeFunctions = &GDefaultCameraShakeFunctions;

float CameraShakeFunctions::PlayerFireFactor() const {
  // The cast yields null both for a missing player and for one of another class, so either case
  // ends in the neutral factor 1.
  const auto* armed = TheWorld ? dynamic_cast<const EntityAIFull*>(TheWorld->GetPlayerPerson()) : nullptr;
  return armed ? armed->GetFireCameraShake() : 1.0f;
}

// On false both outputs are left as they were, and Request drops the event, since there is nobody
// to measure the distance from.
bool CameraShakeFunctions::GetListener(Vector3& position, float& attenuation) const {
  if (!TheWorld) return false;
  const AIBrain* brain = TheWorld->GetEffectiveBrain(TheWorld->GetCameraObject());
  const Entity* vehicle = brain ? brain->GetVehicle() : nullptr;
  if (!vehicle) return false;
  position = vehicle->Position();
  const auto* transport = dynamic_cast<const Transport*>(vehicle);
  const TransportType* type = transport ? transport->GetTransportType() : nullptr;
  // Request multiplies this into power, so 0 mutes the shake inside such a vehicle and 1 leaves it
  // unchanged.
  attenuation = type ? type->camShakeCoef : 1.0f;
  return true;
}

bool CameraShakeFunctions::GetVehicle(const Object* object, CameraShakeVehicle& vehicle) const {
  const auto* transport = dynamic_cast<const Transport*>(object);
  const TransportType* type = transport ? transport->GetTransportType() : nullptr;
  if (!type) return false;
  vehicle.transport = true;
  vehicle.velocity = transport->Speed();
  vehicle.mass = transport->GetMass();
  // Stays in km/h here, while the velocity is a vector that Request compares in metres per second
  // after converting this value.
  vehicle.maxSpeedKmh = type->maxSpeed;
  const TransportType::CamShakePars& own = type->camShake;
  vehicle.shake.defined = own.present;
  vehicle.shake.power = own.power;
  vehicle.shake.duration = own.duration;
  vehicle.shake.frequency = own.frequency;
  vehicle.shake.distance = own.distance;
  vehicle.shake.minSpeed = own.minSpeed;
  return true;
}

void LoadCameraShakeConfig(const ParamClass& root) {
  if (GCameraShakeConfigLoaded) return;
  // Set before the lookup, so a root without the class also counts as read and later calls return
  // at once.
  GCameraShakeConfigLoaded = true;
  ParamEntryPtr entry = root.FindEntry("CfgCameraShake");
  if (entry.IsNull() || !entry->IsClass()) return;
  const ParamClass& cls = *entry->GetClassInterface();
  CameraShakeConfig& c = GCameraShakeConfig;
  ShakeReadFloat(cls, "posChangeCoef", c.posChangeCoef);
  ShakeReadFloat(cls, "rotXChangeCoef", c.rotXChangeCoef);
  ShakeReadFloat(cls, "rotYChangeCoef", c.rotYChangeCoef);
  ShakeReadFloat(cls, "rotZChangeCoef", c.rotZChangeCoef);
  ReadBool(cls, "performLERP", c.performLERP);
  ReadBool(cls, "useDefaultValues", c.useDefaultValues);
  ShakeReadFloat(cls, "defaultPower", c.defaultPower);
  ShakeReadFloat(cls, "defaultDuration", c.defaultDuration);
  ShakeReadFloat(cls, "defaultMaxDistance", c.defaultMaxDistance);
  ShakeReadFloat(cls, "defaultFrequency", c.defaultFrequency);
  ShakeReadFloat(cls, "defaultMinSpeed", c.defaultMinSpeed);
  ShakeReadFloat(cls, "defaultMinMass", c.defaultMinMass);
  ShakeReadFloat(cls, "defaultCaliberCoefPlayerHit", c.defaultCaliberCoefPlayerHit);
  ShakeReadFloat(cls, "defaultCaliberCoefWeaponFire", c.defaultCaliberCoefWeaponFire);
  ShakeReadFloat(cls, "defaultPassingVehicleCoef", c.defaultPassingVehicleCoef);
  ShakeReadFloat(cls, "defaultPassingVehicleUpdateTime", c.defaultPassingVehicleUpdateTime);
  ShakeReadFloat(cls, "defaultVehicleAttenuationCoef", c.defaultVehicleAttenuationCoef);
}

void ResetCameraShakeConfigLoaded() { GCameraShakeConfigLoaded = false; }

// Asked anew by Request, AddSource and Apply, but not by Simulate: sources that exist when shake
// is turned off keep ageing and run out unseen.
bool CameraShakeEnabled() { return GCameraShakeSwitch && GDifficultySettings.IsEnabled(DTCameraShake); }

float CameraShakeSource::ComputeCurrentPower() const {
  // The duration test comes first because the division below relies on a positive duration.
  if (duration <= 0.0f || elapsed >= duration) return 0.0f;
  if (kind == kShakePassingVehicle) return power;
  const float t = elapsed / duration;
  // The fade is slow at first and steep at the end: power 12 over 1 s is still 9 at 0.5 s and
  // reaches 0 at 1 s.
  return power * (1.0f - t * t);
}

void CameraShakeManager::Request(const CameraShakeRequest& request) {
  // 1. Shake on, a world, and an acting brain for the camera's object.
  if (!CameraShakeEnabled() || !TheWorld) return;
  Vector3 listener;
  float attenuation = 1.0f;
  if (!GCameraShakeFunctions->GetListener(listener, attenuation)) return;

  // 2. The ammunition of the kinds that need one.
  const CameraShakeAmmo* ammo = request.ammo;
  const int kind = request.kind;
  // The four kinds in this range are also the indices into ammo->shake, so the enum order and that
  // array must change together.
  if (kind >= kShakeExplosion && kind <= kShakePlayerHit) {
    // A pointer in the request wins over the name; the name is looked up only when there is no
    // pointer.
    if (!ammo && !request.ammoName.IsEmpty()) ammo = GCameraShakeFunctions->FindAmmo(request.ammoName.CStr());
    if (!ammo) return;
  } else if (kind != kShakePassingVehicle) {
    return;
  }

  // 3. Start values.
  const CameraShakeConfig& c = GCameraShakeConfig;
  float power = c.defaultPower;
  float duration = c.defaultDuration;
  float maxDistance = c.defaultMaxDistance;
  float frequency = c.defaultFrequency;
  float minSpeed = c.defaultMinSpeed;

  // 4. Per kind.
  switch (kind) {
    case kShakeExplosion:
    case kShakeWeaponFire: {
      const CameraShakeParams& p = ammo->shake[kind];
      if (p.defined) {
        power = p.power;
        duration = p.duration;
        frequency = p.frequency;
        maxDistance = p.distance;
        // Written as a negated test so that a NaN from the data also ends the request.
        if (!(power > kMinShake && maxDistance > kMinShake)) return;
      } else {
        if (!c.useDefaultValues || !(ammo->whistleDist > 0.0f)) return;
        // With the default values a round shakes either at the muzzle or at the impact:
        // whistleOnFire 1 rules out the explosion and 0 rules out the shot, while other values
        // pass both.
        if (kind == kShakeExplosion ? ammo->whistleOnFire == 1 : ammo->whistleOnFire == 0) return;
        maxDistance = std::max(ammo->whistleDist, c.defaultMaxDistance);
      }
      break;
    }
    case kShakePlayerFire:
    case kShakePlayerHit: {
      const CameraShakeParams& p = ammo->shake[kind];
      if (p.defined) {
        power = p.power;
        // Unlike for explosions, the distance is not checked here, because step 6 ignores it for
        // the player's own fire and hits.
        if (!(power > kMinShake)) return;
        duration = p.duration;
        frequency = p.frequency;
        maxDistance = p.distance;
      } else {
        if (!c.useDefaultValues) return;
        const char* sim = ammo->simulation.CStr();
        if (std::strcmp(sim, "shotBullet") != 0 && std::strcmp(sim, "shotSpread") != 0) return;
        const float coef = kind == kShakePlayerFire ? c.defaultCaliberCoefWeaponFire : c.defaultCaliberCoefPlayerHit;
        // Scales the defaults by calibre within 0.1 to 1. Caliber 1 fired by the player gives 1 *
        // 0.2 = 0.2, so power 12 becomes 2.4 and the duration 1 s becomes 0.2 s.
        const float k = ShakeClamp(ammo->caliber * coef, 0.1f, 1.0f);
        power *= k;
        duration *= k;
      }
      if (kind == kShakePlayerFire) {
        const float factor = GCameraShakeFunctions->PlayerFireFactor();
        power *= factor;
        duration *= factor;
      }
      break;
    }
    case kShakePassingVehicle: {
      CameraShakeVehicle vehicle;
      // The link may no longer lead to an object; the default GetVehicle answers false for null,
      // which ends the request.
      if (!GCameraShakeFunctions->GetVehicle(request.object.GetLink(), vehicle) || !vehicle.transport) return;
      const float speed = vehicle.velocity.Size();
      if (vehicle.shake.defined) {
        power = vehicle.shake.power;
        frequency = vehicle.shake.frequency;
        maxDistance = vehicle.shake.distance;
        minSpeed = vehicle.shake.minSpeed;
      } else {
        if (!c.useDefaultValues || !(vehicle.mass >= c.defaultMinMass)) return;
        power = c.defaultPassingVehicleCoef * c.defaultPower;
      }
      // Taken from the update time even when the vehicle has its own shake entry: the source lives
      // for one such interval unless a new request for the same object restarts it.
      duration = c.defaultPassingVehicleUpdateTime;
      if (speed < minSpeed) return;
      const float v = vehicle.maxSpeedKmh * kKmhToMs;
      if (v > 0.0f) {
        // k is the missing share of top speed, and power follows 1 - k^2. At a quarter of top
        // speed k is 0.75 and the factor 0.4375, so the default 0.05 * 12 = 0.6 drops to about
        // 0.26.
        const float k = ShakeClamp(1.0f - speed / v, 0.0f, 1.0f);
        power *= ShakeClamp(1.0f - k * k, 0.0f, 1.0f);
      }
      break;
    }
  }

  // 5. Overrides.
  if (request.powerOverride > kMinShake) power = request.powerOverride;
  if (request.durationOverride > kMinShake) duration = request.durationOverride;
  if (power < kMinShake || duration < kMinShake) return;

  // 6. Distance to the listener's vehicle (not for the player's own fire and hits).
  float f = 1.0f;
  // A maximum distance of 0 or less turns the range test off and leaves f at 1.
  if (maxDistance > 0.0f && kind != kShakePlayerFire && kind != kShakePlayerHit) {
    const float d = request.position.Distance(listener);
    if (d > maxDistance) return;
    const float r = 1.0f - d / maxDistance;
    // Falls off with the square of the remaining range, but not below 0.05 inside it. With a range
    // of 120, a distance of 60 gives 0.25, and a distance of 100 gives 0.028, raised to 0.05.
    f = ShakeClamp(r * r, 0.05f, 1.0f);
  }

  // 7. Attenuation.
  const float k = f * attenuation;
  power *= k;
  // A passing vehicle keeps its full interval, or a distant one would run out before its next
  // request could renew it.
  if (kind != kShakePassingVehicle) duration *= k;
  AddSource(kind, power, duration, frequency, request.object.GetLink());
}

void CameraShakeManager::AddSource(int kind, float power, float duration, float frequency, Object* object) {
  if (!CameraShakeEnabled()) return;
  CameraShakeSource source;
  source.kind = kind;
  source.power = power;
  source.duration = duration;
  source.frequency = frequency;
  source.object = object;
  source.currentPower = source.ComputeCurrentPower();
  if (kind == kShakePassingVehicle && object) {
    for (CameraShakeSource& s : sources_) {
      // Overwriting in place restarts elapsed at 0 and keeps one source per vehicle. Because the
      // vector does not move, strongest_ still refers to the same slot.
      if (s.kind == kShakePassingVehicle && s.object.GetLink() == object) {
        s = source;
        return;
      }
    }
  }
  sources_.push_back(source);
}

void CameraShakeManager::Simulate(float dt) {
  // A step of 0 leaves the last transform in place, so the view holds its pose.
  if (dt == 0.0f) return;
  // 1. Age the sources, drop the finished ones and find the strongest.
  strongest_ = -1;
  float best = 0.0f;
  size_t i = 0;
  for (int steps = 0; i < sources_.size() && steps < kMaxSourceSteps; ++steps) {
    CameraShakeSource& s = sources_[i];
    s.elapsed += dt;
    s.currentPower = s.ComputeCurrentPower();
    if (s.elapsed >= s.duration) {
      // Erasing moves the next source into slot i, so i must not advance. strongest_ stays valid
      // because it always lies before i.
      sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The first survivor is taken even at power 0, so strongest_ is -1 only when no source is
    // left. On equal power the earlier source stays.
    if (strongest_ < 0 || s.currentPower > best) {
      strongest_ = static_cast<int>(i);
      best = s.currentPower;
    }
    ++i;
  }

  // 2. Nothing shakes: back to the initial state.
  if (strongest_ < 0) {
    // With the states at rest and the timer at 0, the next event draws a state on its first step
    // and blends into it from no shake.
    shakeTransform_ = M4Identity;
    previous_ = State();
    next_ = State();
    timeToNext_ = 0.0f;
    return;
  }

  // 3. A new random state once per period of the strongest source.
  const CameraShakeSource& s = sources_[static_cast<size_t>(strongest_)];
  const float period = s.frequency > 0.0f ? 1.0f / s.frequency : 1.0f;
  timeToNext_ -= dt;
  if (timeToNext_ < 0.0f) {
    // Adding the period instead of setting it carries the overshoot along: with a period of 0.05
    // s, 0.01 s left and a step of 0.02 s, 0.04 s remain.
    timeToNext_ += period;
    previous_ = next_;
    DrawNextState(s.currentPower);
  }

  // 4. The shake transform: the next state, or the eased blend from the previous one.
  if (!GCameraShakeConfig.performLERP) {
    shakeTransform_ = Matrix4P(RotationOf(FromArray(next_.rotation)), next_.offset);
    return;
  }
  // The clamp is needed because timeToNext_ can lie outside the period: still negative after a
  // step longer than the period, or too large when a source with a higher frequency has just
  // become the strongest.
  const float t = ShakeClamp((period - timeToNext_) / period, 0.0f, 1.0f);
  // Cosine easing, so each blend starts and ends at zero speed: t = 0.25 gives about 0.15 and t =
  // 0.5 gives 0.5.
  const float eased = ShakeClamp(1.0f - (std::cos(t * 3.14159265f) + 1.0f) * 0.5f, 0.0f, 1.0f);
  const Quat q = Slerp(FromArray(previous_.rotation), FromArray(next_.rotation), eased);
  shakeTransform_ = Matrix4P(RotationOf(q), next_.offset * eased + previous_.offset * (1.0f - eased));
}

void CameraShakeManager::DrawNextState(float power) {
  const CameraShakeConfig& c = GCameraShakeConfig;
  // Centred on 0, so a random value of 0.5 gives no turn. With power 12 and coefficient 0.5, a
  // value of 1 gives 0.5 * 0.5 * 12 = 3 degrees. The six draws share GRandGen, so reordering them
  // changes the shake that a given seed produces.
  const float ax = (GRandGen.RandomValue() - 0.5f) * c.rotXChangeCoef * power * kDegToRad;
  const float ay = (GRandGen.RandomValue() - 0.5f) * c.rotYChangeCoef * power * kDegToRad;
  const float az = (GRandGen.RandomValue() - 0.5f) * c.rotZChangeCoef * power * kDegToRad;
  const Quat q = Multiply(Multiply(AxisAngle(0, ax), AxisAngle(1, ay)), AxisAngle(2, az));
  ToArray(q, next_.rotation);
  // The full width of the offset range: 0.005 * 12 = 0.06 by default, so a random value of 1 moves
  // an axis by 0.03.
  const float l = c.posChangeCoef * power;
  next_.offset.x = (GRandGen.RandomValue() - 0.5f) * l;
  next_.offset.y = (GRandGen.RandomValue() - 0.5f) * l;
  next_.offset.z = (GRandGen.RandomValue() - 0.5f) * l;
}

void CameraShakeManager::Apply(Matrix4P& transform) const {
  if (!CameraShakeEnabled() || strongest_ < 0) return;
  // Multiplied on the right, so the shake acts in the camera's own frame and does not depend on
  // where the camera stands or looks.
  transform = transform * shakeTransform_;
}

void CameraShakeManager::Reset() {
  sources_.clear();
  // Must be cleared together with the sources, because Apply looks only at this index to decide
  // whether to shake.
  strongest_ = -1;
  shakeTransform_ = M4Identity;
  previous_ = State();
  next_ = State();
  timeToNext_ = 0.0f;
}
