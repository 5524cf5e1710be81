// The tank's step: the engine and the tracks' thrust follow the pilot's wishes, each track
// pushes the hull along its side, the ground points resist sliding through track friction,
// water floats or drowns the hull, gravity pulls, and the shared rigid-body step integrates;
// near the camera the tracks lay marks and raise dust.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/surface_info.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/tank/tank_steps.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

// Advances a tank by one time step and places it on the ground when it is put down. The step first
// settles engine, fuel, pilot wishes and waking, and only a tank that is awake, unattached and of
// a type with fuel capacity goes on to the physics. There the thrusts become a force, the contact
// pass adds what ground, water and objects do to a predicted pose, the forces are integrated, and
// that pose is committed last. The contact flags carry over between steps: the track drive and the
// braking test read what the previous pass left. The formulas in tank_steps work on plain values
// and touch no tank.
SIM_DEFINE_CLASS_TOKEN(Tank)

namespace {

constexpr float kTankGravity = 9.8066f;
// The effect variable sets of the dust and gun-fire dust, and of the water spray.
constexpr int kTankDustVariableSet = 1;
constexpr int kTankWaterVariableSet = 3;

// Zero gives 0, so the constant friction terms multiplied by this sign vanish at rest instead of
// pushing a standing hull.
float TankSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// A negative index stands for a hit point the model does not have and counts as intact.
float TankBroken(const Tank& tank, int hitPoint) { return hitPoint >= 0 ? tank.GetHitPointBroken(hitPoint) : 0.0f; }

// Within 300 m of the camera (anywhere without a landscape).
bool TankNearCamera(const Tank& tank) {
  if (!TheLandscape) return true;
  return (tank.Position() - TheLandscape->GetWorldLink().CameraPosition()).SquareSize() < 300.0f * 300.0f;
}

// Half the x-z diagonal of the model's box.
float TankHalfDiagonal(const Tank& tank) {
  const LODShape* shape = tank.GetShape();
  // With no shape the result is 0, and TrackDrive's lower clamp then still leaves a steering arm
  // of 2.
  if (!shape) return 0.0f;
  const Vector3 size = shape->Max() - shape->Min();
  return 0.5f * std::sqrt(size.x * size.x + size.z * size.z);
}

}  // namespace

float Tank::HalfDiagonal() const { return TankHalfDiagonal(*this); }

namespace tank_steps {

// Moves both thrusts toward the wishes, shifted apart by the wheel keys' extra. With dt 0.1,
// wishes 1 and 0.5 and both thrusts at 0, the limit is 0.2 per track, the ratios are 0.2 and 0.4,
// and the smaller one applies to both: the thrusts become 0.2 and 0.1, so the tank keeps the asked
// curve while it speeds up.
void ThrustResponse(Thrusts& t, float deltaT) {
  const float s = t.turnSpeedWanted;
  const float dL = (t.wantedL - s) - t.l;
  const float dR = (t.wantedR + s) - t.r;
  t.turnSpeedWanted = s - TankSign(s) * deltaT * 0.05f;
  // A track already pushing the wished way changes by at most 1 per second; one at zero or pushing
  // the other way may change twice as fast.
  const float limitL = t.wantedL * t.l > 0.0f ? deltaT : 2.0f * deltaT;
  const float limitR = t.wantedR * t.r > 0.0f ? deltaT : 2.0f * deltaT;
  const float cL = std::clamp(dL, -limitL, limitL);
  const float cR = std::clamp(dR, -limitR, limitR);
  // One factor for both keeps the ratio of the two changes.
  const auto ratio = [](float clamped, float raw) {
    // Equality also covers a zero difference, so a track already at its wish does not hold back
    // the other.
    if (clamped == raw) return 1.0f;
    return raw != 0.0f ? clamped / raw : clamped;
  };
  const float k = std::min(ratio(cL, dL), ratio(cR, dR));
  t.l = std::clamp(t.l + k * dL, -1.0f, 1.0f);
  t.r = std::clamp(t.r + k * dR, -1.0f, 1.0f);
}

Drive TrackDrive(float thrustL, float thrustR, float vz, float maxSpeed, float halfDiagonal, float leverY, float mass,
                 float engineBroken, float leftTrackBroken, float rightTrackBroken, bool onlyWater) {
  Drive d;
  // The speed-scaled terms have no meaning without a positive top speed.
  if (!(maxSpeed > 0.0f)) return d;
  const float S = maxSpeed * 0.0125f;
  // Unequal thrusts weaken both tracks: fully opposed ones differ by 2, which leaves a fifth of
  // the pull for turning on the spot.
  const float e = std::max(0.0f, 1.0f - 0.4f * std::fabs(thrustR - thrustL)) * 2.1f;
  const float low = 3.0f / (2.0f * S);
  const float high = 3.0f / std::max(2.0f * S, std::fabs(vz));
  // Thrust along the motion fades with speed above 2 * S; thrust against it, or near standstill,
  // keeps the full low gear pull, so reversing the tracks still slows a fast tank.
  float gL = e * (thrustL * vz < 0.1f ? low : high);
  float gR = e * (thrustR * vz < 0.1f ? low : high);
  if (onlyWater) {
    gL *= 0.1f;
    gR *= 0.1f;
  }
  const float K = std::clamp((1.0f / S) * std::fabs(vz) * 0.67f, 2.0f, 7.0f);
  // The steering arm grows with speed and hull size within fixed limits. With S = 1, vz = 6 and a
  // half diagonal of 4.5, K is 4.02 and the arm 6.03.
  const float arm = std::clamp(K * halfDiagonal * (1.0f / 3.0f), 2.0f, 30.0f);
  float fL = thrustL * gL * S;
  float fR = thrustR * gR * S;
  fL *= 1.0f - engineBroken;
  fR *= 1.0f - engineBroken;
  // A broken HitLTrack stops the track that thrustR drives, a broken HitRTrack the other.
  fR *= 1.0f - leftTrackBroken;
  fL *= 1.0f - rightTrackBroken;
  const float FL = mass * fL;
  const float FR = mass * fR;
  d.force = Vector3(0, 0, FL + FR);
  // The x part is the lever of a push applied below or above the centre of mass; the y parts have
  // opposite signs, so equal track forces cancel and only their difference turns the hull.
  d.torque = Vector3(leverY * FL, -7.0f * arm * FL, 0) + Vector3(leverY * FR, 7.0f * arm * FR, 0);
  return d;
}

// Quadratic, linear and constant resistance per model axis, signed like the speed. The
// coefficients hold for a mass of 60000 and scale with it, so the deceleration is the same for any
// mass: vz = 10 gives 1500 + 1000 + 10 = 2510, about 0.042 times the mass.
Vector3 HullFriction(const Vector3& v, float mass) {
  const Vector3 f(50.0f * v.x * std::fabs(v.x) + 1500.0f * v.x + 300.0f * TankSign(v.x),
                  50.0f * v.y * std::fabs(v.y) + 1100.0f * v.y + 60.0f * TankSign(v.y),
                  15.0f * v.z * std::fabs(v.z) + 100.0f * v.z + 10.0f * TankSign(v.z));
  return f * (mass / 60000.0f);
}

// Sinking up to 0.4 is left to the ground springs; anything deeper is lifted out and charged to
// the kinetic energy. A depth of 0.7 gives e = 0.3 and work of 0.75 times the mass; with speed2 =
// 4 the energy is 2 times the mass, 1.25 remains and the speed factor is about 0.79.
Lift SinkLift(float deepest, float mass, float speed2) {
  Lift lift;
  if (!(deepest > 0.4f)) return lift;
  const float e = deepest - 0.4f;
  lift.height = e;
  const float energy = 0.5f * mass * speed2;
  const float work = std::max((e - 0.3f) * 4.0f + 1.5f, 2.5f) * mass * e;
  // Too little energy stops the tank outright. This branch also catches zero speed, which the
  // division by speed2 below could not take.
  if (energy - work <= 0.0f || energy <= 0.0f) {
    lift.speedFactor = 0.0f;
  } else {
    lift.speedFactor = std::sqrt(2.0f * (energy - work) / mass / speed2);
  }
  return lift;
}

// Damage starts below 1.8 m and grows by 0.5 per second for each further metre, up to 0.2 per
// second from 2.2 m on. Hulls that can float take none.
float DrowningDamage(float deepest, bool canFloat, float deltaT) {
  if (canFloat || !(deepest > 1.8f)) return 0.0f;
  return std::min((deepest - 1.8f) * 0.5f, 0.2f) * deltaT;
}

}  // namespace tank_steps

Tank::~Tank() = default;

Tank::Tank(EntityType* type) : TankOrCar(type) {
  enginePitch = 1.0f - 0.05f * GRandGen.RandomValue();
  rpmWanted = 0.1f;
  if (auto* state = DynCast<TankOrCarVisualState>(&CurrentState())) state->rpm = 0.1f;
  if (const auto* tankType = DynCast<const TankType>(type)) {
    gearbox = tankType->gearbox;
    trackMarks.Init(GetShape(), tankType->GetParamClass());
  }
  // The first step comes with the world's first frame; the step itself then chooses 0.2 s, or
  // 1/15 s on the ground (a first step of 0.2 s would throw a tank put down on a slope).
}

void Tank::InitState(const Matrix4P& transform, bool initSources) {
  // A tank put down at a point stands on the ground there: its tracks on the slope, just clear
  // of the surface (the springs of a tank sunk into a slope would throw it).
  // Standing there it rests, its tracks on the ground, until a pilot or a push wakes it.
  Matrix4P placed = transform;
  if (LandscapeInstalled() && GetShape() && !IsAttached()) {
    PlaceOnLandscape(placed);
    SetTransform(placed);
    // Simulate wakes any tank without land contact, so the flag has to be set here for the rest
    // below to survive the first step.
    SetLandContact(1);
    SetResting(true);
  }
  TankOrCar::InitState(placed, initSources);
}

bool Tank::PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) {
  const bool changed = TankOrCar::PlaceOnSurface(landscape, transform);
  const LODShape* shape = GetShape();
  if (!shape) return changed;
  int index = shape->FindLandContactLevel();
  if (index < 0) index = shape->FindGeometryLevel();
  // The land contact level is preferred and the geometry level stands in for it; with neither, or
  // with an empty one, the placement of the base class stands.
  const Shape* level = index >= 0 ? shape->GetLevelLocked(index) : nullptr;
  if (!level || level->NVertices() == 0) {
    LogMessage("Error: Neither Geometry nor LandContact level is present in model %s",
                  shape->GetName().CStr() ? shape->GetName().CStr() : "");
    return changed;
  }
  // The bottom point: the level's lowest y under the centre of mass.
  float lowest = level->Pos(0).y;
  for (int i = 1; i < level->NVertices(); i++) lowest = std::min(lowest, level->Pos(i).y);
  const Vector3& com = shape->CenterOfMass();
  const Vector3 b = transform.TransformPoint(Vector3(com.x, lowest, com.z));
  float dX = 0.0f, dZ = 0.0f;
  const float surface = landscape.SurfaceY(b.x, b.z, &dX, &dZ);
  const Vector3 normal = Vector3(-dX, 1.0f, -dZ).Normalized();
  Vector3 p = transform.Position();
  // The clearance of 0.075 is meant along the surface normal, so the vertical shift is divided by
  // the normal's y: on a 45 degree slope it becomes about 0.106.
  p.y += surface - b.y + 0.075f / normal.y;
  transform.SetPosition(p);
  return true;
}

float Tank::EngineSpeed(const EntityVisualState& state) const {
  const auto* s = DynCast<const TankOrCarVisualState>(&state);
  return s ? s->rpm : 0.0f;
}

// The order matters: engine, fuel and death may zero the wishes and set the brake before the
// waking tests read them, and the physics runs only if the tank is still awake after those. The
// base step runs in every case.
void Tank::Simulate(float deltaT, int precision) {
  using namespace tank_steps;
  const float dt = deltaT;
  const auto* type = DynCast<const TankType>(GetEntityType());
  auto* state = DynCast<TankOrCarVisualState>(&CurrentState());
  if (!type || !state) {
    TankOrCar::Simulate(deltaT, precision);
    return;
  }
  const float m = GetMass();
  float vz = state->ModelSpeed().z;

  // Engine: fuel, and the revolutions the gear and the tracks ask for.
  if (!IsEngineOn()) {
    rpmWanted = 0.0f;
  } else {
    // Running costs 0.01 per second plus 0.02 per unit of rpm, so at rpm 1 a step of 0.2 s burns
    // 0.006.
    state->fuel -= dt * (state->rpm * 0.02f + 0.01f);
    if (state->fuel <= 0.0f) {
      EngineOff();
      state->fuel = 0.0f;
      rpmWanted = 0.0f;
    } else {
      rpmWanted = gearbox.Ratio() * std::fabs(vz);
      // At low speed the revolutions follow the mean thrust instead of the gear: 0.3 at idle, 1.0
      // at full thrust on both tracks.
      if (rpmWanted < 0.3f) rpmWanted = (std::fabs(thrustL) + std::fabs(thrustR)) * 0.5f * 0.7f + 0.3f;
      rpmWanted = std::clamp(rpmWanted, 0.0f, 2.0f);
    }
  }
  // Without a living driver the wishes fade; without any driver the brake engages.
  const Entity* driver = GetDriver();
  const bool hasDriver = driver != nullptr;
  if (!DriverBrain() || !driver || driver->IsDead()) {
    const float fade = 0.1f * dt;
    // Subtracting the clamped value moves the wish toward 0 by at most 0.1 per second and lands on
    // 0 exactly, without overshooting.
    thrustLWanted -= std::clamp(thrustLWanted, -fade, fade);
    thrustRWanted -= std::clamp(thrustRWanted, -fade, fade);
    if (!DriverBrain() && std::fabs(thrustL) < 0.01f && std::fabs(thrustR) < 0.01f) pilotBrake = true;
  }
  // A broken engine or hull blows the tank up within some seconds.
  if ((TankBroken(*this, type->engineHitPoint) > 0.0f || TankBroken(*this, type->hullHitPoint) > 0.0f) && IsLocal() &&
      now + 60.0f < explodeTime) {
    explodeTime = now + GRandGen.Gauss(2.0f, 5.0f, 20.0f);
  }
  state->rpm += std::clamp(rpmWanted - state->rpm, -0.5f * dt, 0.3f * dt);
  if (IsDead()) {
    EngineOff();
    pilotBrake = true;
  } else if (state->Orientation().Up().y < 0.3f) {
    pilotBrake = true;
  }
  // Tested after the death check, which may just have switched the engine off. With the wishes
  // zeroed here, an old wish cannot wake a tank whose engine is off.
  if (!IsEngineOn()) {
    thrustLWanted = thrustRWanted = 0.0f;
    pilotBrake = true;
  }
  // Waking.
  if (std::fabs(thrustLWanted) > 0.1f || std::fabs(thrustRWanted) > 0.1f || Speed().SquareSize() > 0.0001f ||
      AngularVelocity().SquareSize() > 0.0001f) {
    WakeUp();
  }
  // Wakes for a pending impulse that would change the speed by more than 0.005 m/s; a smaller one
  // is dropped below if the tank is still stopped.
  if (PendingImpulse().SquareSize() > (m * 0.005f) * (m * 0.005f)) WakeUp();
  if (!GetLandContact()) WakeUp();
  if (IsStopped()) {
    ClearPendingImpulses();
    SetSpeed(Vector3(0, 0, 0));
    SetAngularMomentum(Vector3(0, 0, 0));
  }
  float period = 0.2f;

  const float fuelCapacity = type->_fuelCapacity;
  if (IsStopped() || fuelCapacity <= 0.0f || IsAttached()) {
    if (!IsAttached() && fuelCapacity <= 0.0f && !IsStopped()) {
      SetSpeed(Vector3(0, 0, 0));
      SetAngularMomentum(Vector3(0, 0, 0));
      ClearPendingImpulses();
    }
  } else {
    // Thrust response.
    Thrusts t{thrustLWanted, thrustRWanted, thrustL, thrustR, turnSpeedWanted};
    ThrustResponse(t, dt);
    thrustL = t.l;
    thrustR = t.r;
    turnSpeedWanted = t.turnSpeedWanted;

    // Gearbox.
    const Matrix3& orientation = state->Orientation();
    if (!IsEngineOn()) {
      // The gearbox call stands first so that a flag already set cannot short-circuit it; the flag
      // itself is kept.
      gearChanged = gearbox.SetNeutral() || gearChanged;
    } else {
      const float slope = orientation.Direction().y;
      const float a = state->DirectionWorldToModel(state->Acceleration()).z;
      // Climbing and accelerating raise the limit handed to the gearbox: a slope of 0.2 gives a
      // factor of 1.6, one of -0.05 or steeper downhill 0.85.
      const float maxRpm = (1.0f + 3.0f * std::clamp(slope, -0.05f, 0.2f)) * (1.0f + 0.1f * std::clamp(a, -2.0f, 6.0f));
      gearChanged = gearbox.Change(vz, maxRpm, now) || gearChanged;
    }

    // Track drive.
    Vector3 force(0, 0, 0), torque(0, 0, 0);
    // These flags are from the previous contact pass; ContactForces clears and refills them
    // further down.
    const bool land = GetLandContact() != 0, objects = GetObjectContact() != 0, water = GetWaterContact() != 0;
    if (IsEngineOn() && (land || objects || water)) {
      const LODShape* shape = GetShape();
      const int landLevel = shape ? shape->FindLandContactLevel() : -1;
      const Shape* contactLevel = landLevel >= 0 ? shape->GetLevelLocked(landLevel) : nullptr;
      const float leverY = contactLevel ? contactLevel->Min().y - shape->CenterOfMass().y : -1.0f;
      const Drive d = TrackDrive(thrustL, thrustR, vz, type->maxSpeed, TankHalfDiagonal(*this), leverY, m,
                                 TankBroken(*this, type->engineHitPoint), TankBroken(*this, type->leftTrackHitPoint),
                                 TankBroken(*this, type->rightTrackHitPoint), !land && !objects);
      force += d.force;
      torque += d.torque;
    }
    // Track phases: the right phase follows thrustL, the left one thrustR.
    state->wheelPhaseRight += (0.5f * thrustL + 0.5f * vz) * dt;
    state->wheelPhaseLeft += (0.5f * thrustR + 0.5f * vz) * dt;

    // World space from here on.
    force = orientation * force;
    torque = orientation * torque;
    // Gravity points down in the world, so it is added only after the drive force has been rotated
    // out of model space.
    force.y -= kTankGravity * m;
    Vector3 torqueFriction = AngularMomentum() * 1.2f;
    const Ref<EntityVisualState> predicted = PredictVisualState(*this, dt);
    Vector3 friction = orientation * HullFriction(state->ModelSpeed(), m);
    // The centre of mass keeps its current world offset from the origin and moves along with the
    // predicted position.
    const Vector3 com = predicted->Position() + (WorldCenterOfMass() - state->Position());
    float crash = 0.0f;
    if (dt > 0.0f) {
      ContactForces(dt, precision, *predicted, com, force, torque, friction, torqueFriction, crash);
      period = 1.0f / 15.0f;
    }
    if (now < objectContactUntil) period = 1.0f / 15.0f;
    // 4.9033 is half of gravity: a braked tank on the ground can hold with up to half its weight.
    const float staticFriction = pilotBrake && GetLandContact() ? m * 4.9033f : 0.0f;
    ApplyForces(dt, force, torque, friction, torqueFriction, staticFriction, true);
    // Rest.
    if (pilotBrake && GetLandContact() && !GetWaterContact() && !GetObjectContact()) {
      // Squared speeds: a manned tank may come to rest below 0.7 m/s, one without a driver already
      // below 1.2 m/s. The rotation has to be slow as well.
      const float limit = hasDriver ? 0.49f : 1.44f;
      if (Speed().SquareSize() < limit && AngularVelocity().SquareSize() < 0.3f * limit) {
        UpdateStop(dt);
      } else {
        WakeUp();
      }
    } else {
      WakeUp();
    }
    if (TankNearCamera(*this)) SimulateEffects(dt, precision);
    UpdateExhausts(dt, precision);
    // Needs both the old and the new orientation, so it has to come before the predicted transform
    // replaces the current one.
    CompensateTurrets(state->Orientation(), predicted->Orientation());
    SetTransform(predicted->Transform());
  }
  TankOrCar::Simulate(deltaT, precision);
  SetSimulationPrecision(period);
}

// Adds the reactions of objects, ground and water to the caller's sums. The object response may
// move the predicted pose and change the speed, so the ground is queried after it. Simulate has
// already made sure of the tank type that is used here unchecked.
void Tank::ContactForces(float deltaT, int precision, EntityVisualState& predicted, const Vector3& com, Vector3& force,
                         Vector3& torque, Vector3& friction, Vector3& torqueFriction, float& crash) {
  const auto* type = DynCast<const TankType>(GetEntityType());
  const float m = GetMass();
  const Vector3 v = CurrentState().ModelSpeed();
  // Objects: the shared resolvers push the bodies apart (and break what gives way).
  SetObjectContact(0);
  objectCollisions_.Resize(0);
  if (precision < 2 && IsLocal()) {
    GLandscapeSurface().ObjectCollision(objectCollisions_, this, predicted, false, nullptr);
    Vector3 contactForce(0, 0, 0);
    ObjectCollisionResponse(predicted, objectCollisions_, com, deltaT, torque, friction, torqueFriction, contactForce,
                            crash, objectContactKind_);
    force += contactForce;
    if (GetObjectContact()) objectContactUntil = now + 1.0f;
  }
  // The tracks slide at the difference of the hull's speed and their own, or brake.
  const bool braking = GetLandContact() && (CurrentState().Orientation().Up().y <= 0.3f || pilotBrake);
  // The tracks run at 0.32 times the top speed at full thrust on both sides. The top speed is in
  // km/h, so 60 gives 19.2 m/s, slightly above the 16.7 m/s it stands for, and the tracks still
  // pull there.
  const Vector3 u = braking ? v : v - Vector3(0, 0, (thrustL + thrustR) * type->maxSpeed * 0.16f);
  const float softness = std::min(GetInvMass() * 5000.0f, 1.0f);
  QueryGroundContactsAt(predicted, 0.0f, softness, true);
  SetLandContact(0);
  SetWaterContact(0);
  const AutoArray<GroundContactPoint>& points = GroundContacts();
  int touching = 0;
  for (const GroundContactPoint& g : points) touching += g.under >= 0.0f ? 1 : 0;
  // The query keeps only the touching points: the level's point count stands for all it asked.
  const int n = std::max(std::min(GroundContactLevelPoints(), 5), touching);
  const float f = n > 0 ? 9.0f / static_cast<float>(n) : 0.0f;
  const Matrix3& orientation = predicted.Orientation();
  float deepestGround = 0.0f, deepestWater = 0.0f;
  float roughest = -1.0f;
  dustSurface = nullptr;
  Vector3 push(0, 0, 0);
  for (const GroundContactPoint& g : points) {
    const float d = g.under;
    if (d < 0.0f) continue;
    const Vector3 r = g.position - com;
    if (g.water) {
      SetWaterContact(1);
      deepestWater = std::max(deepestWater, d);
      // Buoyancy does not depend on the mass, so a heavier hull lies deeper before it is carried.
      // A hull that cannot float gets three tenths of it.
      const float b = d * f * 15000.0f * (type->canFloat ? 1.0f : 0.3f);
      force.y += b;
      torque += r.CrossProduct(Vector3(0, b, 0));
      // The water rights the hull and drags on it.
      const float k = m * f * 1.8f;
      const Vector3 tilt = Vector3(0, 1, 0) - orientation.Up();
      // This is k times the cross product of the hull's up axis and the world's, which turns the
      // hull upright and is zero when it already is.
      torque.x += k * tilt.z;
      torque.z -= k * tilt.x;
      const Vector3 drag(15.0f * v.x * std::fabs(v.x), 40.0f * v.y + 15.0f * v.y * std::fabs(v.y),
                         6.0f * v.z * std::fabs(v.z));
      friction += (orientation * drag) * (d * m * f / 350.0f);
      torqueFriction += AngularMomentum() * 0.15f;
      if (Speed().SquareSize() > 64.0f) crash = 2.0f;
      continue;
    }
    SetLandContact(1);
    deepestGround = std::max(deepestGround, d);
    const float dc = std::min(d, 0.4f);
    const Vector3 normal = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
    // With the full weight of 9 the push is 135 times the mass per metre, so on level ground it
    // balances gravity at a depth of about 0.073 m.
    const Vector3 p = normal * (m * 15.0f * dc * f);
    push += p;
    torque += r.CrossProduct(p);
    const float impact = Speed().DotProduct(normal);
    // Only the speed into the surface beyond 4 m/s counts: hitting at 10 m/s with the full weight
    // of 9 adds up to 1.5.
    if (impact < -4.0f) crash += -(impact + 4.0f) * f / 36.0f;
    // Track friction: sliding resistance, its torque, and the surface's drag.
    const float sz = braking ? 200.0f * u.z + 40000.0f * TankSign(u.z) : 100.0f * u.z + 2000.0f * TankSign(u.z);
    const Vector3 slide(2500.0f * u.x + 37500.0f * TankSign(u.x), 12000.0f * u.y + 3000.0f * TankSign(u.y), sz);
    friction += (orientation * slide) * (m * 0.000025f * f);
    torqueFriction += AngularMomentum() * (0.24f * f);
    const Vector3 slideTorque(std::fabs(v.x) > 1.0f ? 0.8f * slide.x * f : 0.0f, 0.0f,
                              std::fabs(v.z) > 1.0f ? slide.z * f : 0.0f);
    // The slide vector points along the motion while friction acts against it; crossing it with r
    // in this order gives the opposing torque.
    torque += (orientation * slideTorque).CrossProduct(r);
    const float rough = g.surface ? g.surface->GetRough() : 0.0f;
    const float q = std::min(rough * 0.7f, 1.0f) * 0.01f * (braking ? 2.0f : 1.0f);
    const Vector3 a(v.x * q * 35.0f, 0.0f, v.z * q * 6.0f);
    friction += (orientation * a) * (m * f);
    const Vector3 dragTorque(std::fabs(v.x) > 1.0f ? a.x * f : 0.0f, 0.0f, std::fabs(v.z) > 1.0f ? a.z * f : 0.0f);
    torque += (orientation * dragTorque).CrossProduct(r);
    // The roughest touching surface supplies the dust. Starting at -1 lets a surface of zero
    // roughness be chosen too.
    if (g.surface && rough > roughest) {
      roughest = rough;
      dustSurface = g.surface;
    }
  }
  // Sunk into the ground: lifted out, paying for it with kinetic energy.
  const tank_steps::Lift lift = tank_steps::SinkLift(deepestGround, m, Speed().SquareSize());
  if (lift.height > 0.0f) {
    Matrix4P moved = predicted.Transform();
    moved.SetPosition(moved.Position() + Vector3(0, lift.height, 0));
    predicted.SetTransform(moved);
    SetSpeed(Speed() * lift.speedFactor);
  }
  force += push;
  if (crash > 0.1f) {
    crashKind = GetWaterContact() ? 2 : GetObjectContact() ? objectContactKind_ : 1;
    crashVolume = crash * 0.5f;
    ReportCrash(crashKind, crashVolume);
  }
  if (IsLocal()) {
    const float drown = tank_steps::DrowningDamage(deepestWater, type->canFloat, deltaT);
    if (drown > 0.0f) CrashDamage(Vector3(0, 0, 0), drown, GetRadius());
  }
}

void Tank::SimulateEffects(float deltaT, int precision) {
  const auto* type = DynCast<const TankType>(GetEntityType());
  trackMarks.Update(CurrentState().Transform(), deltaT, !GetLandContact(), GTrackMarksWorld());
  lastDustIntensity = 0.0f;
  lastFireDustIntensity = 0.0f;
  const EntityVisualState& state = CurrentState();
  const Vector3 modelSpeed = state.ModelSpeed();
  const Vector3 worldSpeed = Speed();
  const float vz = modelSpeed.z;
  if (GetLandContact()) {
    const float dust = dustSurface ? 0.7f * dustSurface->GetDust() : 0.1f;
    const float d = std::max(dust, 0.003f);
    const Vector3 a = trackMarks.strips[0].Center() + Vector3(0.5f, 0.1f, 0.0f) + modelSpeed * 0.2f;
    const Vector3 b = trackMarks.strips[1].Center() + Vector3(-0.5f, 0.1f, 0.0f) + modelSpeed * 0.2f;
    const Vector3 velocity = worldSpeed * 0.25f;
    const float size = std::clamp(8.0f * d, 0.0f, 1.0f);
    // One intensity for both sides: it follows thrustL on both.
    lastDustIntensity = std::min((0.5f * std::fabs(vz) + std::fabs(thrustL)) * d, 1.0f);
    if (type && lastDustIntensity > 0.2f) {
      for (int side = 0; side < 2; side++) {
        const Vector3& p = side == 0 ? a : b;
        const float v[8] = {lastDustIntensity, size, p.x, p.y, p.z, velocity.x, velocity.y, velocity.z};
        RunEffectSet(dustEffects_[side], side == 0 ? type->leftDustEffect : type->rightDustEffect,
                     kTankDustVariableSet, deltaT, precision, v, 8);
      }
    }
    if (fireDustTimeLeft > 0.0f) {
      float p = 1.0f - invFireDustTimeTotal * fireDustTimeLeft;
      // The cloud rises to full strength in the first 2 percent of its time and then falls evenly
      // to 0; both branches give 1 at 0.02.
      p = p <= 0.02f ? 50.0f * p : (1.0f - p) * 1.0204082f;
      lastFireDustIntensity = std::min(p * d * 1.5f, 1.0f);
      // The gun's direction (the hull's forward axis without a gunner's turret) in model space.
      Vector3 direction = state.Orientation().Direction();
      TurretContext context;
      if (GetPrimaryGunnerTurret(context) && context.turret) direction = GetWeaponDirection(context, 0);
      direction = state.DirectionWorldToModel(direction);
      const Vector3 at = (a + b) * 0.5f + direction * 6.0f;
      RandomGenerator& random = fireDustRandom ? *fireDustRandom : GRandGen;
      const float r1 = random.RandomValue();
      const float r2 = random.RandomValue();
      const float r3 = random.RandomValue();
      lastFireDustVelocity = Vector3(r1 - 0.5f, 0.8f * r2 + 0.2f, r3 - 0.5f);
      lastFireDustPosition = at;
      if (type && lastFireDustIntensity > 0.0f) {
        const float v[8] = {lastFireDustIntensity, size, at.x, at.y, at.z,
                            lastFireDustVelocity.x, lastFireDustVelocity.y, lastFireDustVelocity.z};
        RunEffectSet(fireDustEffects_, RStringCT(type->fireDustEffect.CStr()), kTankDustVariableSet, deltaT,
                     precision, v, 8);
      }
      fireDustTimeLeft -= deltaT;
    }
  }
  // Spray where the floating hull meets the water, at the surface above each water point.
  if (!GetWaterContact() || !type || !type->canFloat) return;
  const auto atSurface = [&](const Vector3& point) {
    Vector3 world = state.Transform() * point;
    world.y = TheLandscape ? TheLandscape->WaterSurfaceY(world) : 0.0f;
    return state.PositionWorldToModel(world);
  };
  const float base = std::min(0.3f * std::fabs(vz), 0.7f);
  const float thrusts[2] = {thrustL, thrustR};
  const Vector3 points[2] = {type->leftWaterEffectPos, type->rightWaterEffectPos};
  for (int side = 0; side < 2; side++) {
    const float intensity = std::min(std::fabs(thrusts[side]) + base, 1.0f);
    lastWaterIntensity[side] = intensity;
    if (!(intensity > 0.1f)) continue;
    // Forward thrust throws the spray backward at up to 1.2 m/s relative to a tenth of the hull's
    // speed; weak or reverse thrust keeps the minimum of 0.2 m/s.
    const float factor = std::max(0.3f * thrusts[side], 0.05f);
    const Vector3 velocity = worldSpeed * 0.1f - state.Orientation().Direction() * (4.0f * factor);
    const Vector3 p = atSurface(points[side]);
    const float v[8] = {intensity, 0.1f, p.x, p.y, p.z, velocity.x, velocity.y, velocity.z};
    RunEffectSet(waterEffects_[side], side == 0 ? type->leftWaterEffect : type->rightWaterEffect,
                 kTankWaterVariableSet, deltaT, precision, v, 8);
  }
}
