// The motorcycle's step: the frame in fixed sub-steps; each runs the engine and fuel, the
// throttle, steering and kick-stand, the gearbox, then the drive, gravity, air drag, the
// ground contacts with their dampers and friction (penalty forces, not the contact resolver)
// and the balance that holds the bike up and leans it into turns.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "render_base/surface_info.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kBikeGravity = 9.8066f;
// After a crash the next one waits this long (s), so that lying against a wall is one crash.
constexpr float kCrashHold = 0.5f;
// Turns of the pedals a second at the rider's full pedalling.
constexpr float kPedalTurnsPerSecond = 1.0f;

float BikeSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// Where the wheels raise dust (model space): between the centres of the wheel-mark strips the
// model has, the origin without any.
Vector3 MarksDustPoint(const TrackMarks2& marks) {
  Vector3 sum(0, 0, 0);
  int count = 0;
  for (const TrackDraw& strip : marks.strips) {
    if (!strip.valid) continue;
    sum += strip.Center();
    count++;
  }
  return count > 0 ? sum * (1.0f / static_cast<float>(count)) : sum;
}

float BikeMoveToward(float value, float target, float up, float down) {
  return value + std::clamp(target - value, -down, up);
}

float BikeBroken(const Motorcycle& bike, int hitPoint) { return hitPoint >= 0 ? bike.GetHitPointBroken(hitPoint) : 0.0f; }

// The damage a step deals to one object on behalf of one entity, collected and applied in one
// go: when an impact on another object (or for another entity) comes, and when the step ends.
class BikeDamageBatch {
public:
  BikeDamageBatch() = default;
  BikeDamageBatch(const BikeDamageBatch&) = delete;
  BikeDamageBatch& operator=(const BikeDamageBatch&) = delete;
  ~BikeDamageBatch() { Apply(); }

  // The damage of an impact of `size` at the object's model point within `radius`.
  void AddImpact(Object* object, Object* responsible, const Vector3& modelPoint, float size, float radius) {
    DamageAccumulator context;
    object->LocalDamage(context, nullptr, responsible, modelPoint, size, radius);
    Add(object, responsible, context);
  }
  void Add(Object* object, Object* responsible, const DamageAccumulator& context) {
    if (object == object_.GetRef() && responsible == responsible_.GetRef()) {
      damage_.Add(context);
      return;
    }
    Apply();
    object_ = object;
    responsible_ = responsible;
    damage_ = context;
  }
  void Apply() {
    if (object_.IsNull()) return;
    object_->ApplyDamage(damage_, responsible_.GetRef(), RStringCT());
    damage_ = DamageAccumulator();
  }

private:
  Ref<Object> object_;
  Ref<Object> responsible_;
  DamageAccumulator damage_;
};

}  // namespace

Motorcycle::Motorcycle(EntityType* type, int, int) : TankOrCar(type) {
  if (const auto* bikeType = DynCast<const MotorcycleType>(type)) {
    gearbox = bikeType->gearbox;
    trackMarks.Init(GetShape(), bikeType->GetParamClass());
  }
  soundRandom = GRandGen.RandomValue();
  SetSimulationPrecisions(1.0f / 15.0f, 1.0f / 15.0f);
  RandomizeSimulationTime();
  SetInterpolationTimes(1.0f / 15.0f, 1.0f / 15.0f);
}

MotorcycleVisualState* Motorcycle::BikeState() { return DynCast<MotorcycleVisualState>(&CurrentState()); }

float Motorcycle::DriverAnimationSpeed() const {
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  return type && type->isBicycle ? std::max(Thrust(), 0.0f) : 1.0f;
}

float Motorcycle::Thrust() const {
  const auto* state = DynCast<const MotorcycleVisualState>(&CurrentState());
  return state ? state->thrust : 0.0f;
}

void Motorcycle::Simulate(float deltaT, int precision) {
  lastSubSteps = 0;
  float left = deltaT;
  if (!IsResting()) {
    const float step = precision > 0 ? 0.0333333f : 0.0125f;
    while (left > step) {
      SimulatePhysics(step, precision);
      lastSubSteps++;
      left -= step;
      if (IsDeleted()) {
        UpdateFlag(deltaT, precision);
        return;
      }
    }
  }
  SimulatePhysics(left, precision);
  lastSubSteps++;
  lastStepLength = left;
  if (auto* rider = DynCast<Person>(GetDriver()); rider && deltaT > 0.0f) {
    const float p = rider->GetPedalling() + DriverAnimationSpeed() * deltaT * kPedalTurnsPerSecond;
    rider->SetPedalling(p - std::floor(p));
  }
  UpdateExhausts(deltaT, precision);
  UpdateFlag(deltaT, precision);
}

void Motorcycle::SimulatePhysics(float deltaT, int precision) {
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  const bool dead = IsDead();
  if (!DriverBrain()) pilotBrake = true;
  TankOrCar::Simulate(deltaT, precision);
  // Read after the base's step, which may start a new current state.
  MotorcycleVisualState* v = BikeState();
  if (!v || !type) return;

  const float m = GetMass();
  const float vz = v->ModelSpeed().z;
  // A bike that cannot move has no speed to compare with.
  const float maxSpeedMs = type->maxSpeed * 0.277778f;
  const float ratio = gearbox.Ratio();

  // Engine and fuel.
  if (!type->isBicycle) {
    const float leak = BikeBroken(*this, type->fuelHitPoint) * deltaT * 0.2f;
    v->fuel = std::max(v->fuel - leak, 0.0f);
    // A broken tank or engine blows up within seconds, unless it is due soon anyway.
    if ((BikeBroken(*this, type->fuelHitPoint) > 0.0f || BikeBroken(*this, type->engineHitPoint) > 0.0f) &&
        IsLocal() && explodeTime - now > 60.0f) {
      explodeTime = now + GRandGen.Gauss(2.0f, 5.0f, 20.0f);
    }
    if (IsEngineOn()) {
      v->fuel = std::max(v->fuel - (v->rpm * 0.02f + 0.01f) * deltaT, 0.0f);
      rpmWanted = std::max(ratio * std::fabs(vz), std::fabs(v->thrust) * 0.3f + 0.2f);
    } else {
      rpmWanted = 0.0f;
    }
  } else {
    const float rolled = maxSpeedMs > 0.0f ? ratio * std::fabs(vz) / maxSpeedMs : 0.0f;
    rpmWanted = std::max(rolled, std::fabs(v->thrust) * 0.3f + 0.2f);
    v->fuel = 0.0f;
  }

  // The kick-stand rises with speed while somebody rides.
  const Entity* driver = GetDriver();
  if (!dead && driver) v->supportPhase = BikeMoveToward(v->supportPhase, std::clamp(std::fabs(vz), 0.0f, 1.0f), deltaT, deltaT);
  v->rpm = BikeMoveToward(v->rpm, rpmWanted, 0.3f * deltaT, 0.5f * deltaT);

  const float r5 = v->turnBySpeed * turnSpeedWanted > 0.0f ? turnRateOut : turnRateBack;
  v->turnBySpeed = std::clamp(v->turnBySpeed + std::clamp(turnSpeedWanted, -r5 * deltaT, r5 * deltaT), -1.0f, 1.0f);

  if (type->wheelCircumference > 0.0f) {
    v->wheelPhaseStep = vz * deltaT / type->wheelCircumference;
    const float p = v->wheelPhase + v->wheelPhaseStep;
    v->wheelPhase = p - std::floor(p);
  }

  // The engine state and the brake.
  if (dead) {
    if (IsEngineOn()) EngineOff();
    pilotBrake = true;
  } else if (engineOffRequest && IsEngineOn()) {
    EngineOff();
  }
  if (!type->isBicycle && v->fuel <= 0.0f && IsEngineOn()) EngineOff();
  const bool engineRuns = type->isBicycle ? !dead : IsEngineOn();
  if (!engineRuns) thrustWanted = 0.0f;
  if (v->thrust * thrustWanted < 0.0f || (thrustWanted * vz < 0.0f && std::fabs(vz) > 0.5f)) pilotBrake = true;
  if (pilotBrake && std::fabs(vz) > 0.5f) thrustWanted = 0.0f;

  const bool occupied = driver != nullptr;
  if (std::fabs(thrustWanted) > 0.1f || (occupied && std::fabs(v->Orientation().Aside().y) > 0.3f)) WakeUp();
  if (PendingImpulse().SquareSize() > 0.0f || v->Speed().SquareSize() > 0.1f || AngularVelocity().SquareSize() > 0.1f) {
    WakeUp();
  }
  // A hard knock from outside hurts the bike.
  if (PendingImpulse().SquareSize() > (3.0f * m) * (3.0f * m) && IsLocal() && m > 0.0f) {
    const float k = std::min(PendingImpulse().Size() / (10.0f * m), 5.0f);
    const LODShape* shape = GetShape();
    if (k > 0.1f) CrashDamage(Vector3(0, 0, 0), 0.1f * k, 0.3f * (shape ? shape->BoundingSphere() : GetRadius()));
  }
  if (IsResting() || IsAttached()) return;

  // Throttle: fast across zero, slow once it has the request's sign; reverse fades out while
  // rolling backwards.
  {
    const float lim = v->thrust * thrustWanted <= 0.0f ? 2.0f * deltaT : 0.5f * deltaT;
    v->thrust += std::clamp(thrustWanted - v->thrust, -lim, lim);
    v->thrust = std::clamp(v->thrust, Interpolate(vz, -5.0f, 0.0f, 0.0f, -1.0f), 1.0f);
  }
  {
    const float d = turnWanted - v->turn;
    const float r = v->turn * d > 0.0f ? turnRateOut : turnRateBack;
    v->turn += std::clamp(d, -r * deltaT, r * deltaT);
  }
  const float s = std::clamp(v->turn + v->turnBySpeed, -1.0f, 1.0f);
  const float vLim = std::clamp(0.49f * vz, -25.0f, 25.0f);
  const float A = 0.4f * type->turnCoef * vLim;
  float B = 0.2f * type->turnCoef * A * s;
  {
    const float lim = 3.0f / std::max(A, 0.1f);
    v->turn = std::clamp(v->turn, -lim, lim);
  }

  bool gearChanged = false;
  if (!engineRuns) {
    gearChanged = gearbox.SetNeutral();
  } else {
    const float accel = std::clamp(v->DirectionWorldToModel(v->Acceleration()).z, -2.0f, 6.0f);
    const float slope = std::clamp(v->Orientation().Direction().y, -0.05f, 0.2f);
    gearChanged = gearbox.Change(vz, (1.0f + 0.1f * accel) * (1.0f + 3.0f * slope), now);
  }

  // The drive: two forces either side of the centre line, their difference steering.
  Vector3 force(0, 0, 0), torque(0, 0, 0);
  const float wd = 0.9f * std::max(BikeBroken(*this, type->frontWheelHitPoint), BikeBroken(*this, type->backWheelHitPoint));
  if ((engineRuns || std::fabs(B) > 0.001f) && (GetLandContact() || GetObjectContact())) {
    const float P = maxSpeedMs > 0.0f ? std::max(2.0f - std::fabs(vz) / maxSpeedMs, 0.0f) : 0.0f;
    const float k = 3.0f * (std::fabs(vz) < 4.0f ? 0.375f : 1.5f / std::fabs(vz));
    const float e = BikeBroken(*this, type->engineHitPoint);
    const float F = (1.0f - e) * (1.0f - wd) * v->thrust * P * 4.0f;
    const float c = std::cos(s);
    B = std::clamp(B, -3.0f * c, 3.0f * c);
    const float fR = (F - B) * k * m * 0.5f;
    const float fL = (F + B) * k * m * 0.5f;
    const float y = type->dampers.hasDampers ? -0.3f : 0.0f;
    const Vector3 right(4.0f, y, 0.0f), leftArm(-4.0f, y, 0.0f);
    force += Vector3(0, 0, fR + fL);
    torque += right.CrossProduct(Vector3(0, 0, fR)) + leftArm.CrossProduct(Vector3(0, 0, fL));
  }

  if (gearChanged) StartGearSound();

  const Matrix3& orientation = v->Orientation();
  force = orientation * force;
  torque = orientation * torque;
  force.y -= kBikeGravity * m;
  Vector3 torqueFriction = AngularMomentum() * (driver ? 0.5f : 2.0f);

  const Ref<EntityVisualState> predicted = PredictVisualState(*this, deltaT);
  const Vector3 ms = v->ModelSpeed();
  const auto dragAxis = [](float x, float quad) { return quad * x * std::fabs(x) + 20.0f * x + 10.0f * BikeSign(x); };
  Vector3 friction =
      orientation * (Vector3(dragAxis(ms.x, 10.0f), dragAxis(ms.y, 7.0f), dragAxis(ms.z, 5.0f)) * (m / 4500.0f));

  Vector3 groundForce(0, 0, 0), objectForce(0, 0, 0);
  // Damage dealt to static objects, applied per object and at the end of the step.
  BikeDamageBatch damageBatch;
  float maxDepth = 0.0f, maxWater = 0.0f;
  // How much dust the wheels raise: the last surface's, the water's spray.
  float dust = 0.0f;
  lastCrash = 0.0f;
  lastMaxRelativeSpeed2 = 0.0f;
  lastMaxRatio = 0.0f;
  if (deltaT > 0.0f) {
    // The wheels slide with the difference to where the throttle drives them; a braked or
    // fallen bike with its whole velocity.
    Vector3 d = ms - Vector3(0, 0, 1.3f * maxSpeedMs * v->thrust);
    const float lim = std::min(0.14f * maxSpeedMs, 10.0f);
    d = Vector3(std::clamp(d.x, -lim, lim), std::clamp(d.y, -lim, lim), std::clamp(d.z, -0.6f * lim, lim));
    const float b = std::max({pilotBrake ? 1.0f : 0.0f, orientation.Up().y <= 0.3f ? 1.0f : 0.0f, wd - 0.5f, 0.0f});
    const Vector3 S = d * (1.0f - b) + ms * b;

    // Objects met: penalty forces, and the speed against a heavy one replaced by a slow push
    // along the relative motion.
    if (precision <= 1 && IsLocal()) {
      bool objectContact = false;
      AutoArray<CollisionContact> collisions;
      GLandscapeSurface().ObjectCollision(collisions, this, *predicted, false, nullptr);
      const Vector3 centre = predicted->Position() + (WorldCenterOfMass() - v->Position());
      for (const CollisionContact& c : collisions) {
        Object* other = c.object;
        if (!other || other == this || other->GetMass() < 10.0f) continue;
        objectContact = true;
        float ratio = m > 0.0f ? other->GetMass() / m : 1.0f;
        const bool isStatic = other->IsStatic();
        if (!isStatic) {
          ratio = std::clamp(ratio, 0.0f, 10.0f);
          other->WakeUp();
        } else {
          const float damage = other->GetInvArmor() * (AngularVelocity().SquareSize() + v->Speed().SquareSize()) *
                               (m / other->GetMass()) * 0.2f;
          if (damage > 0.01f) damageBatch.AddImpact(other, this, Vector3(0, 0, 0), damage, other->GetRadius());
          const int kind = other->GetDestructionKind();
          const bool yields = kind == DestructTree || kind == DestructTent || kind == DestructNoDeformation;
          ratio = yields ? std::clamp(ratio, 0.001f, 0.5f) : std::clamp(ratio, 0.2f, 2.0f);
        }
        const float h = c.under;
        const Vector3 F = c.direction * (20.0f * m * ratio * std::min(h, 0.1f));
        if (ratio > 0.05f) {
          objectForce += F;
          torque += (c.position - centre).CrossProduct(F * 0.5f);
        }
        auto* body = DynCast<Entity>(other);
        const Vector3 otherSpeed = body ? body->Speed() : Vector3(0, 0, 0);
        // A body met is pushed the more the faster it closes and the lighter it is.
        if (body) {
          const Vector3 apart = body->Position() - v->Position();
          const float distance = apart.Size();
          const float closing = distance > 0.0f ? (otherSpeed - v->Speed()).DotProduct(apart) / distance : 0.0f;
          const float share = std::clamp(-0.2f * closing, 0.0f, 1.0f) * std::clamp(m * body->GetInvMass(), 0.0f, 0.3f);
          body->AddImpulse(v->Speed() * (share * m * deltaT), (c.position - centre).CrossProduct(F * (-0.5f * deltaT)));
        }
        const Vector3 rel = v->Speed() - otherSpeed;
        lastMaxRelativeSpeed2 = std::max(lastMaxRelativeSpeed2, rel.SquareSize());
        lastMaxRatio = std::max(lastMaxRatio, ratio);
        if (ratio < 0.05f) continue;
        const bool heavy = isStatic || other->GetMass() > 2.0f * m;
        if (heavy && h > 0.2f) {
          Matrix4P moved = predicted->Transform();
          moved.SetPosition(moved.Position() + c.direction * (0.1f * (h - 0.2f)));
          predicted->SetTransform(moved);
        }
        if (rel.SquareSize() > 0.25f) {
          const float over = rel.Size() - 2.0f;
          if (over > 0.0f) lastCrash += 0.3f * over;
          Vector3 speed = otherSpeed + rel.Normalized() * 0.5f;
          if (speed.SquareSize() > v->Speed().SquareSize()) speed = speed.Normalized() * v->Speed().Size();
          SetSpeed(speed);
        }
        const Vector3 fm(10000.0f * BikeSign(ms.x), 8000.0f * ms.y + 1000.0f * ms.y * std::fabs(ms.y) + 10000.0f * BikeSign(ms.y),
                         250.0f * ms.z + 150.0f * ms.z * std::fabs(ms.z) + 2000.0f * BikeSign(ms.z));
        friction += (orientation * fm) * (m * std::min(h, 0.2f) * 0.0004f);
        torqueFriction += AngularMomentum() * 0.15f;
      }
      SetObjectContact(objectContact ? 1 : 0);
    }

    const bool upright = orientation.Up().y > 0.1f && !dead && driver;
    const float softness = m > 0.0f ? std::min(1000.0f / m, 0.5f) : 0.5f;
    QueryGroundContactsAt(*predicted, 0.02f, softness, upright);
    const AutoArray<GroundContactPoint>& contacts = GroundContacts();
    bool land = false, water = false;
    const int n = contacts.Size();
    const LODShape* shape = type->GetShape();
    const int landLevel = shape ? shape->FindLandContactLevel() : -1;
    DamperTouched touched;
    touched.Clear();
    const Vector3 com = predicted->Position() + (WorldCenterOfMass() - v->Position());
    float roughness = 0.0f;
    const bool lying = !driver && std::fabs(orientation.Aside().y) > 0.3f;
    const bool moving = type->dampers.hasDampers && (std::fabs(vz) > 0.5f || v->thrust > 0.0f);
    if (n > 0) {
      if (!driver) torqueFriction += AngularMomentum() * 2.0f;
      const float w = 8.0f / static_cast<float>(std::min(n, 5));
      for (const GroundContactPoint& g : contacts) {
        const float h = g.under;
        if (h < 0.0f) continue;
        const Vector3 nrm = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
        const Vector3 r = g.position - com;
        if (g.water) {
          water = true;
          maxWater = std::max(maxWater, h);
          const Vector3 drag(15.0f * ms.x * std::fabs(ms.x), 15.0f * ms.y * std::fabs(ms.y) + 160.0f * ms.y,
                             6.0f * ms.z * std::fabs(ms.z));
          friction += (orientation * (drag * h)) * (m / 175.0f);
          continue;
        }
        land = true;
        float depth;
        if (type->dampers.hasDampers && g.level == landLevel) {
          depth = h - 0.02f;
          if (depth < 0.0f) continue;
          maxDepth = std::max(maxDepth, depth);
          depth = std::min(depth, 0.05f);
          const float q = orientation.Up().DotProduct(nrm);
          if (q > 0.5f) depth /= q;
          const Vector3 pointSpeed = v->Speed() + AngularVelocity().CrossProduct(r);
          const float vy = orientation.Up().DotProduct(pointSpeed);
          float spring = 0.0f, damping = 0.0f;
          type->dampers.DamperStep(spring, damping, v->damperPositions, g.vertex, true, depth, vy, touched);
          groundForce += orientation.Up() * spring;
          torque += r.CrossProduct(orientation.Up() * spring);
          friction += orientation.Up() * damping;
          torqueFriction += r.CrossProduct(orientation.Up() * damping);
          depth *= q;
        } else {
          maxDepth = std::max(maxDepth, h - 0.02f);
          depth = std::min(h, 0.05f);
        }
        const Vector3 f = nrm * (depth * m * 80.0f * w);
        groundForce += f;
        torque += r.CrossProduct(f);
        if (g.surface) {
          roughness = 2.5f * g.surface->GetRough();
          dust = std::min(2.5f * g.surface->GetDust(), 1.0f);
        }

        Vector3 fm;
        if (lying) {
          fm = Vector3(22000.0f * BikeSign(S.x) + 7000.0f * S.x, 22000.0f * BikeSign(S.y) + 7000.0f * S.y,
                       22000.0f * BikeSign(S.z) + 7000.0f * S.z);
        } else {
          fm = Vector3(220000.0f * BikeSign(S.x) + 7000.0f * S.x, 10000.0f * BikeSign(S.y) + 8000.0f * S.y,
                       30000.0f * BikeSign(S.z) + 200.0f * S.z);
          if (b < 0.7f) fm.z *= 0.1f;
        }
        // A component whose sign differs from the motion's would push along it: dropped.
        fm = Vector3(BikeSign(fm.x) == BikeSign(ms.x) || fm.x == 0.0f ? fm.x : 0.0f,
                     BikeSign(fm.y) == BikeSign(ms.y) || fm.y == 0.0f ? fm.y : 0.0f,
                     BikeSign(fm.z) == BikeSign(ms.z) || fm.z == 0.0f ? fm.z : 0.0f);
        fm = fm * (m * w * 0.000025f);
        if (moving) torque += orientation.Aside() * (0.3f * fm.z);
        friction += orientation * fm;
        torqueFriction += AngularMomentum() * (0.5f * w);
        if (!lying) {
          const Vector3 res = Vector3(4500.0f * ms.x, 0.0f, 500.0f * ms.z) * (m * type->terrainCoef * w * roughness * 0.00005f);
          friction += orientation * res;
        }
      }
    }
    SetLandContact(land ? 1 : 0);
    SetWaterContact(water ? 1 : 0);

    // Balance: the bike is held up and leans into the turn; a riderless one only on its stand.
    const bool balanced = !dead && orientation.Up().y > (driver ? 0.1f : 0.8f) && (driver || v->supportPhase < 0.1f);
    float gx = 0.0f, gz = 0.0f;
    (void)GLandscapeSurface().SurfaceY(v->Position().x, v->Position().z, &gx, &gz);
    const Vector3 ns = Vector3(-gx, 1.0f, -gz).Normalized();
    // Tipped beyond 80 degrees to the ground: the crew is thrown off, once the grace after
    // boarding has passed.
    if (orientation.Up().DotProduct(ns) < 0.17f && IsLocal() && now >= ejectGraceUntil) EjectCrew();
    if (balanced) {
      const float a = std::clamp(0.5f * (v->turn + v->turnBySpeed), -0.15f, 0.15f) * std::fabs(vz) * 0.1f;
      v->turnBySpeed -= BikeSign(v->turnBySpeed) * deltaT * 0.05f;
      const float lean = std::clamp(a, -0.86f, 0.86f);
      const Vector3 wv = AngularVelocity();
      const Vector3 up = orientation.Up();
      const Vector3 upNext = (up + wv.CrossProduct(up) * 0.1f).Normalized();
      Vector3 ahead = (orientation.Direction() + wv.CrossProduct(orientation.Direction()) * 0.1f);
      ahead.y = 0.0f;
      ahead = ahead.SquareSize() > 0.0f ? ahead.Normalized() : Vector3(0, 0, 1);
      Matrix3 level;
      level.SetUpAndDirection(Vector3(0, 1, 0), ahead);
      Vector3 local(level.Aside().DotProduct(ns), level.Up().DotProduct(ns), level.Direction().DotProduct(ns));
      local.x = lean;
      local = local.Normalized();
      const Vector3 target = level * local;
      Vector3 e = target - upNext;
      if (e.Size() > 0.8f) e = e * (0.8f / e.Size());
      Vector3 balance = v->DirectionWorldToModel(e * (30.0f * m));
      balance.z = 0.0f;
      torque += up.CrossProduct(orientation * balance);
    }

    // In water the wheels throw spray by the sea's state.
    if (GetWaterContact()) dust = std::min(2.5f * (TheLandscape ? TheLandscape->WaveHeight() : 0.0f), 1.0f);

    // Deep in the ground: out again, losing energy.
    if (maxDepth > 0.1f) {
      const float over = maxDepth - 0.1f;
      if (over > 0.3f) {
        lastCrash += over - 0.3f;
        lastMaxRatio = std::max(lastMaxRatio, 1.0f);
      }
      Matrix4P raised = predicted->Transform();
      raised.SetPosition(raised.Position() + Vector3(0, over, 0));
      predicted->SetTransform(raised);
      const float energy = 0.5f * m * v->Speed().SquareSize();
      const float left = energy - std::max(1.5f + 4.0f * (over - 0.3f), 2.5f) * m * over;
      SetSpeed(left > 0.0f && energy > 0.0f ? v->Speed() * std::sqrt(left / energy) : Vector3(0, 0, 0));
    }

    // Deeper in water than a third of its height (at most 1 m): the bike is damaged and its
    // engine stops for good.
    const Shape* geometry = shape ? shape->GeometryLevel() : nullptr;
    const float h0 = std::min(0.3f * (geometry ? geometry->Max().y - geometry->Min().y : 0.0f), 1.0f);
    if (IsLocal() && maxWater > h0) {
      CrashDamage(Vector3(0, 0, 0), std::min(0.5f * (maxWater - h0), 0.2f) * deltaT,
                  shape ? shape->BoundingSphere() : GetRadius());
      engineOffRequest = true;
    }
    type->dampers.Relax(v->damperPositions, deltaT, touched);
  }
  force += groundForce + objectForce;
  if (m > 0.0f && objectForce.Size() > 10.0f * m) lastCrash += (objectForce.Size() - 10.0f * m) / m * 0.1f;

  // A crash sounds and hurts the bike and its crew, one at a time.
  if (lastCrash > 0.1f) {
    float sc = (lastMaxRelativeSpeed2 - 3.0f) / 49.0f;
    if (sc < 0.1f) sc = 0.0f;
    if (sc > 0.0f && now >= crashHoldUntil) {
      const int kind = GetWaterContact() ? 2 : GetObjectContact() ? 3 : 1;
      ReportCrash(kind, 0.2f * lastCrash);
      lastCrashKind = kind;
      const float amount = std::min(lastCrash, sc) * std::min(1.0f, lastMaxRatio);
      if (IsLocal()) {
        CrashDamage(Vector3(0, 0, 0), GetInvArmor() * amount, GetRadius());
        DamageCrew(GetDriver(), amount * 0.03f, RStringCT());
      }
      crashHoldUntil = now + kCrashHold;
    }
  }

  // The wheel marks and the dust they raise, near the camera only.
  lastDust = 0.0f;
  lastDustIntensity = 0.0f;
  if (deltaT > 0.0f && NearCameraForMarks()) {
    trackMarks.Update(CurrentState().Transform(), deltaT, !GetLandContact(), GTrackMarksWorld());
    if (GetLandContact()) {
      dust = std::max(dust, 0.0025f);
      lastDust = dust;
      const float a = std::clamp(dust * std::fabs(vz) * 0.1f, 0.0f, 1.0f);
      if (a > 0.2f) {
        lastDustIntensity = a;
        const Vector3 p = MarksDustPoint(trackMarks) + ms * 0.2f + Vector3(0, 0.1f, 0);
        const Vector3 velocity = Speed() * 0.5f;
        const float values[8] = {a, std::clamp(8.0f * dust, 0.0f, 1.0f), p.x, p.y, p.z, velocity.x, velocity.y, velocity.z};
        RunDustEffects(1, deltaT, precision, values);
      }
    }
  }

  CompensateTurrets(CurrentState().Orientation(), predicted->Orientation());
  SetTransform(predicted->Transform());
  ApplyForces(deltaT, force, torque, friction, torqueFriction, 0.0f, true);
  if (pilotBrake && GetLandContact() && !GetWaterContact() && !GetObjectContact()) {
    const float t = driver ? 0.49f : 1.44f;
    if (Speed().SquareSize() < t && AngularVelocity().SquareSize() < 0.3f * t) {
      UpdateStop(deltaT);
    } else {
      WakeUp();
    }
  }
}
