// The car's step: the controls follow the pilot's wishes, the engine, wheels and steering
// advance, the drive, gravity, the ground springs and the tyre friction of the predicted state's
// contacts move the body, an energy guard keeps the springs from adding energy, and a braking
// car at low speed comes to rest.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "render_base/surface_info.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/car/car_collisions_contact_resolver.hpp"
#include "sim/vehicles/car/car_steps.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kGravity = 9.8066f;
// The wheels' dust reads intensity, density, position and speed.
constexpr int kCarDustVariableSet = 1;
// The wheels' spray of a floating car reads its amount, size, position and speed.
constexpr int kCarSprayVariableSet = 3;
// The launch reads the nozzle's speed, the launch's progress and the nozzle point.
constexpr int kScudVariableSet = 5;

// 1 for a destroyed hit point of that name, 0 for an intact or a missing one.
float Broken(const Car& car, const char* name) {
  const EntityType* type = car.GetEntityType();
  const int index = type ? type->FindHitPointIndex(name) : -1;
  return index >= 0 ? car.GetHitPointBroken(index) : 0.0f;
}

car_steps::Controls ReadControls(const Car& car) {
  car_steps::Controls c;
  c.thrustWanted = car.thrustWanted;
  c.thrust = car.thrust;
  c.turnWanted = car.turnWanted;
  c.turn = car.turn;
  c.turnRateUp = car.turnRateUp;
  c.turnRateDown = car.turnRateDown;
  c.turnSpeedWanted = car.turnSpeedWanted;
  c.turnLimited = car.turnLimited;
  c.pilotBrake = car.pilotBrake;
  return c;
}

void WriteControls(Car& car, const car_steps::Controls& c) {
  car.thrustWanted = c.thrustWanted;
  car.thrust = c.thrust;
  car.turn = c.turn;
  car.turnLimited = c.turnLimited;
  car.pilotBrake = c.pilotBrake;
}

// Whether a copy of another machine's car holds a stale state: it has had an update and the game
// time has reached its time stamp. This machine's own cars are never stale (no connection stall
// is tracked), nor is a copy still waiting for its first update.
bool IsOutOfDate(const Entity& car) {
  if (car.IsLocal() || car.GetNetworkTimeStamp() <= 0) return false;
  return GEntityServices().SimulationTimeMs() >= car.GetNetworkTimeStamp();
}

// Marks are laid within 300 m of the camera (anywhere without a landscape).
}  // namespace

void Car::QueryContactsAt(const EntityVisualState& state, float softness, bool objects) {
  QueryGroundContactsAt(state, 0.05f, softness, true);
  objectCollisions_.Resize(0);
  if (objects) GLandscapeSurface().ObjectCollision(objectCollisions_, this, state, false, nullptr);
}

Vector3 Car::PushOutOffset() const {
  Vector3 offset(0, 0, 0);
  int count = 0;
  for (const GroundContactPoint& g : GroundContacts()) {
    if (g.water || !(g.under > 0.2f)) continue;
    offset += Vector3(-g.dX, 1.0f, -g.dZ).Normalized() * (g.under - 0.2f);
    count++;
  }
  // The deepest record of each run against one object, for objects that can hold a car.
  const int n = objectCollisions_.Size();
  for (int first = 0; first < n;) {
    const Object* object = objectCollisions_[first].object;
    int deepest = first;
    int end = first + 1;
    for (; end < n && objectCollisions_[end].object == object; end++) {
      if (objectCollisions_[end].under > objectCollisions_[deepest].under) deepest = end;
    }
    first = end;
    if (!object || object == this || object->IsLightweight() || DynCast<const Person>(object)) continue;
    const CollisionContact& c = objectCollisions_[deepest];
    if (c.under > 0.2f) {
      offset += c.direction * (c.under - 0.2f);
      count++;
    }
  }
  return count > 0 ? offset * (1.0f / static_cast<float>(count)) : offset;
}

Car::~Car() = default;

void Car::UpdateScudNozzle(float deltaT) {
  const auto* type = DynCast<const CarType>(GetEntityType());
  LODShape* shape = GetShape();
  if (!type || !type->scudModel || !shape) return;
  for (int level = 0; level < shape->NLevels(); level++) {
    const AutoArray<int>& launchers = type->ScudProxies(level);
    const Shape* drawn = launchers.Size() > 0 ? shape->GetLevelLocked(level) : nullptr;
    if (!drawn) continue;
    const Vector3 nozzle = type->scudModel->MemoryPoint("tryska");
    Vector3 p = scudPos;
    for (int index : launchers) {
      if (index < 0 || index >= drawn->Proxies().Size() || !drawn->Proxies()[index]) continue;
      const ProxyObject& proxy = *drawn->Proxies()[index];
      Matrix4P frame = proxy.transform;
      if (proxy.bone >= 0) AnimatedBoneTransform(frame, CurrentState(), level, proxy.bone, proxy.transform);
      p = frame.TransformPoint(nozzle);
    }
    if (deltaT > 0.0f) scudSpeed = (p - scudPos) * (1.0f / deltaT);
    scudPos = p;
    return;
  }
}

float Car::ImpactDamageAmount(float size) const { return GetInvArmor() * GetInvMass() * size * 10.0f; }

Car::DustValues Car::DustAt(const Vector3& leftFront, const Vector3& leftBack, const Vector3& rightFront,
                            const Vector3& rightBack, const Vector3& modelSpeed, const Vector3& worldSpeed,
                            float dust) {
  DustValues values;
  const float d = std::max(dust, 0.0025f);
  values.intensity = std::clamp(d * std::fabs(modelSpeed.z) * 0.1f, 0.0f, 1.0f);
  values.density = std::clamp(d * 8.0f, 0.0f, 1.0f);
  values.left = (leftFront + leftBack) * 0.5f + Vector3(-0.2f, 0.1f, 0.0f) + modelSpeed * 0.2f;
  values.right = (rightFront + rightBack) * 0.5f + Vector3(0.2f, 0.1f, 0.0f) + modelSpeed * 0.2f;
  values.velocity = worldSpeed * 0.5f;
  return values;
}

void Car::RaiseDust(float deltaT, int precision) {
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  const TrackDraw* s = wheelMarks.strips;
  const DustValues values = DustAt(s[0].Center(), s[2].Center(), s[1].Center(), s[3].Center(),
                                   CurrentState().ModelSpeed(), Speed(), dust);
  lastDustIntensity = values.intensity;
  if (!type || !(values.intensity > 0.2f)) return;
  for (int side = 0; side < 2; side++) {
    const Vector3& p = side == 0 ? values.left : values.right;
    const float v[8] = {values.intensity, values.density, p.x, p.y, p.z,
                        values.velocity.x, values.velocity.y, values.velocity.z};
    RunEffectSet(dustEffects_[side], side == 0 ? type->leftDustEffect : type->rightDustEffect, kCarDustVariableSet,
                 deltaT, precision, v, 8);
  }
}

void Car::ThrowSpray(float deltaT, int precision, float steer) {
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  if (!type) return;
  const EntityVisualState& state = CurrentState();
  const float k = std::min(std::fabs(state.ModelSpeed().z) * 0.3f, 1.0f);
  const float drive[2] = {(1.0f - steer) * thrust * 0.5f, (1.0f + steer) * thrust * 0.5f};
  const Vector3 points[2] = {type->leftWaterEffectPos, type->rightWaterEffectPos};
  const RStringCT* names[2] = {&type->leftWaterEffect, &type->rightWaterEffect};
  for (int side = 0; side < 2; side++) {
    const float intensity = std::min(std::fabs(drive[side]) + k, 1.0f);
    if (!(intensity > 0.1f)) continue;
    // The point on the water (or a deck over it) beside the car.
    Vector3 p = state.Transform().TransformPoint(points[side]);
    if (TheLandscape) p.y = TheLandscape->WaterSurfaceY(p);
    p = state.PositionWorldToModel(p);
    const Vector3 v = Speed() * 0.1f -
                      state.Orientation() * Vector3(0, 0, 4.0f * std::max(drive[side] * 0.3f, 0.05f));
    const float values[8] = {intensity, 0.1f, p.x, p.y, p.z, v.x, v.y, v.z};
    RunEffectSet(waterEffects_[side], *names[side], kCarSprayVariableSet, deltaT, precision, values, 8);
  }
}

void Car::Simulate(float deltaT, int precision) {
  using namespace car_steps;
  const float dt = deltaT;
  auto* state = DynCast<CarVisualState>(&CurrentState());
  const auto* type = DynCast<const CarType>(GetEntityType());
  const float upY = CurrentState().Orientation().Up().y;

  // A car resting upright on land is stepped half as often.
  const bool calm = IsStopped() || (GetLandContact() && upY >= 0.5f && !GetObjectContact());
  SetSimulationPrecision(calm ? 1.0f / 15 : 1.0f / 30);
  const bool upsideDown = upY < 0.3f;
  const bool dead = IsDead();

  Controls c = ReadControls(*this);
  const Entity* driver = GetDriver();
  const bool hasDriver = driver && !driver->IsDead();
  if (!hasDriver) Coast(c, dt);
  WriteControls(*this, c);

  // The missile launcher: the car holds still while it is raised; it rises from 1 to 2 (or sinks
  // back, all the way to 0 once cancelled below 1) and fires from 3 to 4 at its rate.
  if (state) {
    float& launcher = state->scudState;
    if (launcher >= 1.0f && launcher < 4.0f) {
      pilotBrake = true;
      thrustWanted = 0.0f;
    }
    UpdateScudNozzle(dt);
    if (launcher >= 1.0f && launcher <= 2.0f) {
      launcher += scudRate * dt;
      if (scudRate < 0.0f && launcher < 1.0f) launcher = scudRate = 0.0f;
    } else if (launcher >= 3.0f && launcher < 4.0f) {
      launcher += scudRate * dt;
      // The launch: the missile's flame and smoke at the nozzle as it rises.
      if (const auto* carType = DynCast<const CarType>(GetEntityType()); carType && carType->scudModel) {
        const float values[5] = {scudSpeed.Size(), launcher - 3.0f, scudPos.x, scudPos.y, scudPos.z};
        RunEffectSet(scudEffect_, carType->scudEffect, kScudVariableSet, dt, precision, values, 5);
      }
    }
  }

  TankOrCar::Simulate(deltaT, precision);
  if (!state || !type) return;
  const auto* ai = DynCast<const EntityAIType>(GetEntityType());

  const float vz = CurrentState().ModelSpeed().z;
  // Fuel: a broken tank leaks, a running engine burns by its speed, and a car out of fuel stops
  // its engine (a type without a tank needs none). A broken tank or engine sets the car to blow
  // up within some seconds.
  const float fuelCapacity = ai ? ai->_fuelCapacity : 0.0f;
  const float fuelBroken = Broken(*this, "HitFuel");
  const float engineBroken = Broken(*this, "HitEngine");
  state->fuel = std::max(state->fuel - 0.2f * fuelBroken * dt, 0.0f);
  if (!engineOff) state->fuel = std::max(state->fuel - (state->rpm * 0.02f + 0.01f) * dt, 0.0f);
  const bool hasFuel = fuelCapacity <= 0.0f || state->fuel > 0.0f;
  if (!hasFuel) engineOff = true;
  if ((fuelBroken > 0.0f || engineBroken > 0.0f) && IsLocal() && explodeTime - now > 60.0f) {
    explodeTime = now + GRandGen.Gauss(2.0f, 5.0f, 20.0f);
  }
  // Engine speed.
  rpmWanted = RpmWanted(engineOff, gearbox.Ratio(), vz, thrust);
  state->rpm = RpmStep(state->rpm, rpmWanted, dt);

  // Wheels.
  const WheelAdvance w = AdvanceWheels(state->wheelPhase, state->wheelPhaseLeft, state->wheelPhaseRight,
                                       state->turnBySpeed + turn, vz, dt, type->wheelCircumference);
  state->wheelPhaseStep = w.phaseStep;
  state->wheelPhase = w.phase;
  state->wheelPhaseLeft = w.left;
  state->wheelPhaseRight = w.right;

  c = ReadControls(*this);
  BrakeRules(c, engineOff, dead, engineDrowned, upsideDown, hasFuel, vz);

  // Waking.
  if (std::fabs(c.thrustWanted) > 0.1f || Speed().SquareSize() > 0.1f || AngularVelocity().SquareSize() > 0.1f) {
    WakeUp();
  }
  if (PendingImpulse().SquareSize() > 0.0f || PendingAngularImpulse().SquareSize() > 0.0f) {
    WakeUp();
    // What hit the car damages it by the size of the push.
    const float amount = ImpactDamageAmount(PendingImpulse().Size());
    if (amount > 0.01f) CrashDamage(Vector3(0, 0, 0), amount, 0.3f * GetRadius());
  }
  // A sleeping car holds still.
  if (IsStopped()) {
    ClearPendingImpulses();
    SetSpeed(Vector3(0, 0, 0));
    SetAngularMomentum(Vector3(0, 0, 0));
  }

  // Steering: while the grip was exceeded the wheel may only return toward the centre.
  c.turn = RateLimitedStep(c.turn, c.turnWanted, c.turnRateUp, c.turnRateDown, c.turnLimited, dt);
  state->turn += (c.turn - turnHistory[9]) * 0.1f;
  for (int i = 9; i > 0; i--) turnHistory[i] = turnHistory[i - 1];
  turnHistory[0] = c.turn;
  {
    const float tbs = state->turnBySpeed;
    const float rate = tbs * c.turnSpeedWanted > 0.0f ? c.turnRateUp : c.turnRateDown;
    state->turnBySpeed = std::clamp(tbs + std::clamp(c.turnSpeedWanted, -rate * dt, rate * dt), -1.0f, 1.0f);
  }
  WriteControls(*this, c);

  // A copy whose received state has gone stale, or a car carried by another object, is not
  // moved by its own physics.
  if (IsStopped() || IsAttached() || IsOutOfDate(*this)) return;

  // Contacts of the predicted state: the ground, and the objects when this machine owns the car
  // and steps it finely enough.
  const float m = GetMass();
  const float softness = m > 0.0f ? std::min(std::fabs(vz) * 500.0f / m, 1.0f) : 1.0f;
  const bool checkObjects = precision <= 1 && IsLocal();
  const Ref<EntityVisualState> predicted = PredictVisualState(*this, dt);
  objectCollisions_.Resize(0);
  if (dt > 0.0f) {
    QueryContactsAt(*predicted, softness, checkObjects);
    // A state pressed deeper than 0.2 m into the ground or an object is first moved out by the
    // mean excess, so that the springs never meet more than that.
    const Vector3 offset = PushOutOffset();
    if (offset.SquareSize() > 0.0f) {
      Matrix4P moved = predicted->Transform();
      moved.SetPosition(moved.Position() + offset);
      predicted->SetTransform(moved);
      QueryContactsAt(*predicted, softness, checkObjects);
    }
  }

  // Engine output and the steering force with its grip limit.
  c.thrust = ThrustStep(c.thrust, c.thrustWanted, vz, dt);
  const float steer = std::clamp(state->turnBySpeed + c.turn, -1.0f, 1.0f);
  const float trimDecay = 0.05f * dt;
  if (state->turnBySpeed > 0.0f) state->turnBySpeed = std::max(state->turnBySpeed - trimDecay, 0.0f);
  else if (state->turnBySpeed < 0.0f) state->turnBySpeed = std::min(state->turnBySpeed + trimDecay, 0.0f);
  float turnForce = TurnForce(vz, c.thrust, steer, type->turnCoef);

  // Gear.
  if (engineOff) {
    gearChanged = gearbox.SetNeutral() || gearChanged;
  } else {
    // Accelerating hard or climbing shifts up later.
    const float accel = CurrentState().DirectionWorldToModel(CurrentState().Acceleration()).z;
    const float shift = (1.0f + 0.1f * std::clamp(accel, -2.0f, 6.0f)) *
                        (1.0f + 3.0f * std::clamp(CurrentState().Orientation().Direction().y, -0.05f, 0.2f));
    gearChanged = gearbox.Change(vz, shift, now) || gearChanged;
  }

  const float leftBroken = std::max(Broken(*this, "HitLBWheel"), Broken(*this, "HitLFWheel"));
  const float rightBroken = std::max(Broken(*this, "HitRBWheel"), Broken(*this, "HitRFWheel"));
  const bool inWater = GetWaterContact() != 0;
  const bool drives = !(engineOff && std::fabs(turnForce) <= 0.001f) &&
                      (GetLandContact() || GetObjectContact() || (type->canFloat && inWater));
  c.turnLimited = false;
  const Matrix3& orientation = CurrentState().Orientation();
  Vector3 force(0, 0, 0), torque(0, 0, 0);
  if (drives) {
    const float power = DrivePower(ai ? ai->maxSpeed : 0.0f, vz);
    if (inWater && !GetLandContact() && !GetObjectContact()) turnForce *= 0.5f;
    const float limit = TurnForceLimit(steer, power, type->rearInvLength);
    c.turnLimited = std::fabs(turnForce) > std::fabs(limit);
    SideDrive d = DriveForces(c.thrust, std::clamp(turnForce, -limit, limit), power, Broken(*this, "HitEngine"),
                              leftBroken, rightBroken);
    if (inWater && !GetLandContact()) {
      d.left *= type->waterSpeedFactor;
      d.right *= type->waterSpeedFactor;
    }
    // Each side pushes at 2 m from the centre line, 0.3 m below the centre of mass.
    force = Vector3(0, 0, m * (d.left + d.right));
    torque = Vector3(-0.3f * m * (d.left + d.right), 2.0f * m * (d.left - d.right),
                     m * (d.left - d.right) * type->rearInvLength * 0.25f);
    // The car turns about its rear axle: the front swings out as the body yaws.
    const Vector3 pivot = orientation.Aside() *
                          (orientation.Up().DotProduct(AngularVelocity()) * type->frontLength * dt);
    Matrix4P pivoted = predicted->Transform();
    pivoted.SetPosition(pivoted.Position() + pivot);
    predicted->SetTransform(pivoted);
  }
  WriteControls(*this, c);

  // World space from here on.
  const Vector3 engineForce = orientation * force;
  force = engineForce + Vector3(0, -kGravity * m, 0);
  torque = orientation * torque;
  Vector3 torqueFriction = AngularMomentum() * 0.5f;
  // The hull's drag through the air (and water) opposes the motion.
  Vector3 friction = orientation * HullDrag(CurrentState().ModelSpeed());
  const Vector3 com = predicted->Position() + (WorldCenterOfMass() - CurrentState().Position());

  // The objects met at the predicted state; a movable one makes this step's energy no measure.
  bool metMovable = false;
  float impulseSum = 0.0f;
  // The objects met, once each, by kind: trees, buildings, engines and wrecks.
  int trees = 0, buildings = 0, engines = 0;
  if (dt > 0.0f && checkObjects) {
    const Object* last = nullptr;
    for (const CollisionContact& c : objectCollisions_) {
      if (!c.object || c.object == this || c.object->IsLightweight()) continue;
      if (!c.object->IsStatic()) metMovable = true;
      if (c.object == last) continue;
      last = c.object;
      const int kind = c.object->GetDestructionKind();
      if (kind == DestructTree) trees++;
      else if (kind == DestructBuilding) buildings++;
      else if (kind == DestructEngine || kind == DestructWreck) engines++;
    }
    impulseSum = ResolveObjectCollisions(dt, objectCollisions_);
    // A soldier in the way is hit by the car, his run of records handed over whole.
    const int n = objectCollisions_.Size();
    for (int first = 0; first < n;) {
      Object* object = objectCollisions_[first].object;
      int end = first + 1;
      while (end < n && objectCollisions_[end].object == object) end++;
      if (auto* soldier = DynCast<Person>(object); soldier && object != this && !object->IsLightweight()) {
        HitByVehicle(*soldier, *this, objectCollisions_, first, end);
      }
      first = end;
    }
  }

  float energyStore = 0.0f;
  if (dt > 0.0f && checkObjects) {
    // Each point pressed into an object pushes back on a spring scaled by the masses (by 10 / n
    // of it among more than ten points), with friction along the contact and against the push.
    const int n = objectCollisions_.Size();
    int runEnd = 0;
    int runLength = 1;
    for (int i = 0; i < n; i++) {
      const CollisionContact& cc = objectCollisions_[i];
      Object* other = cc.object;
      if (i >= runEnd) {
        runEnd = i + 1;
        while (runEnd < n && objectCollisions_[runEnd].object == other) runEnd++;
        runLength = runEnd - i;
      }
      if (!other || other == this || other->IsLightweight()) continue;
      const bool soldier = DynCast<Person>(other) != nullptr;
      const float om = other->GetMass();
      const float u = other->IsStatic() ? m : soldier ? om * 0.1f : std::clamp((m + om) * 0.5f, m * 0.5f, m * 2.0f);
      float w = 25.0f * u;
      if (n > 10) w *= 10.0f / static_cast<float>(n);
      const float d = std::min(cc.under, 0.2f);
      energyStore += w * d * d * 0.5f;
      const Vector3 r = cc.position - com;
      const Vector3 spring = cc.direction * (w * d);
      force += spring;
      torque += r.CrossProduct(spring);
      Vector3 v = SpeedAtPoint(cc.position);
      if (auto* body = DynCast<Entity>(other); body && !other->IsStatic()) v -= body->SpeedAtPoint(cc.position);
      const float vn = v.DotProduct(cc.direction);
      const Vector3 t = v - cc.direction * vn;
      if (t.SquareSize() > 0.0001f) {
        const Vector3 slide = t * (d * w * 0.4f / t.Size());
        friction += slide;
        torqueFriction += r.CrossProduct(slide);
      }
      if (!soldier) {
        const Vector3 stop = cc.direction * (vn * 15.0f * m / static_cast<float>(n));
        friction += stop;
        torqueFriction += r.CrossProduct(stop);
      } else if (IsLocal() && m > 0.0f) {
        // A soldier's run is not resolved: what the car presses into him (against the push-out
        // direction, which points back at the car) dents it by his mass and counts as impact.
        const float closing = -vn;
        if (closing > 0.0f) {
          const float damage = GetInvArmor() * closing * (om / m) * 0.02f / static_cast<float>(runLength);
          if (damage > 0.1f) CrashDamage(Vector3(0, 0, 0), damage, GetRadius());
          impulseSum += m * closing * 0.1f;
        }
      }
    }
  }
  float maxWaterDepth = 0.0f, waterCrash = 0.0f, maxScrapeSpeed = 0.0f;
  DamperTouched touched;
  Vector3 push(0, 0, 0);
  if (dt > 0.0f) {
    const float lim = std::min(5.0f, (ai ? ai->maxSpeed : 0.0f) * 0.0388889f);
    const Vector3& ms = CurrentState().ModelSpeed();
    const Vector3 vc(std::clamp(ms.x, -lim, lim), std::clamp(ms.y, -lim, lim), std::clamp(ms.z, -0.6f * lim, lim));
    const float brake = std::max({pilotBrake ? 1.0f : 0.0f, (leftBroken - 0.5f) * 0.5f, (rightBroken - 0.5f) * 0.5f, 0.0f});
    const int levelPoints = GroundContactLevelPoints();
    const float w = 8.0f / static_cast<float>(levelPoints > 0 ? levelPoints : 8);
    const Vector3& up = predicted->Orientation().Up();
    const Vector3& forward = predicted->Orientation().Direction();
    engineDrowned = false;
    const LODShape* shape = GetShape();
    const int landLevel = shape ? shape->FindLandContactLevel() : -1;
    const bool intact = GetDestroyPhaseByte() == 0;
    float brakeNow = brake;
    const float pointShare = 10.6667f / static_cast<float>(levelPoints > 0 ? levelPoints : 8);
    for (const GroundContactPoint& g : GroundContacts()) {
      if (g.under < 0.0f) continue;
      if (g.water) {
        // Buoyancy at the point; a car that cannot float gets a tenth of it.
        maxWaterDepth = std::max(maxWaterDepth, g.under);
        const float b = m * pointShare * g.under * 0.5f * (type->canFloat ? 1.0f : 0.1f);
        force.y += b;
        torque += (g.position - com).CrossProduct(Vector3(0, b, 0));
        // The water rights a tilted body and drags on it, hardest straight down.
        torque += Vector3(0, m * pointShare * 1.5f, 0).CrossProduct(Vector3(0, 1, 0) - up);
        const Vector3& mv = CurrentState().ModelSpeed();
        const Vector3 drag(15.0f * mv.x * std::fabs(mv.x), mv.y * (15.0f * std::fabs(mv.y) + 160.0f),
                           6.0f * mv.z * std::fabs(mv.z));
        friction += (predicted->Orientation() * drag) * (g.under * m * pointShare * 0.00142857f);
        torqueFriction += AngularMomentum() * 0.3f;
        if (Speed().SquareSize() > 64.0f) waterCrash = std::max(waterCrash, Speed().SquareSize());
        continue;
      }
      // The ground's roughness and dust; a point without a surface keeps the last ones.
      if (g.surface) {
        roughness = g.surface->GetRough() * 2.5f;
        dust = std::min(g.surface->GetDust() * 2.5f, 1.0f);
      }
      const Vector3 n = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
      const Vector3 r = g.position - com;
      const Vector3 v = SpeedAtPoint(g.position);
      const float cosUp = up.DotProduct(n);
      const Vector3 contactUp = cosUp > 0.9f ? n : up;
      float x = (g.under - 0.05f) * n.y;
      Vector3 a(0, 0, 0), b(0, 0, 0);
      const bool landPoint = g.level >= 0 && g.level == landLevel;
      // The wheel's damper takes what it can of the penetration; the ground spring below only
      // meets the rest.
      bool damped = false;
      if (x > -0.05f && cosUp > 0.5f && intact) {
        float penetration = x / cosUp;
        const float before = penetration;
        float springForce = 0.0f, dampingForce = 0.0f;
        type->dampers.DamperStep(springForce, dampingForce, state->damperPositions, g.vertex, landPoint, penetration,
                                 v.DotProduct(contactUp), touched);
        damped = penetration != before;
        x = cosUp * penetration;
        a = contactUp * springForce;
        b = contactUp * dampingForce;
      }
      const float vN = -n.DotProduct(v);
      if (x > 0.0f) {
        a += n * (m * 40.0f * w * x);
        b -= n * (m * w * (0.2f * vN + 0.25f * (vN > 0.0f ? 1.0f : vN < 0.0f ? -1.0f : 0.0f)));
        energyStore += m * w * x * x * 20.0f;
      }
      // A point of the body rather than a wheel drags the car along the ground; a wheel that
      // hits the ground faster than 10 m/s breaks and hurts the crew.
      if (!type->dampers.IsWheelPoint(g.vertex, landPoint)) {
        brakeNow = std::max(brakeNow, 0.8f);
        if (vN > 0.0f) maxScrapeSpeed = std::max(maxScrapeSpeed, vN);
      } else if (vN > 10.0f && IsLocal()) {
        const float h = std::min(dt, 0.03f) * (vN - 10.0f) * 3.0f * 2.5f / static_cast<float>(GroundContacts().Size());
        if (h > 0.0f) {
          CrashDamage(predicted->PositionWorldToModel(g.position), GetInvArmor() * h, GetRadius() * 0.2f);
          DamageCrew(GetDriver(), h * 0.066f, RStringCT());
        }
      }
      torque += r.CrossProduct(a);
      torqueFriction += r.CrossProduct(b);
      // The tyre's frame: along the car's heading on the ground, and across it.
      Vector3 t = forward - n * forward.DotProduct(n);
      if (t.SquareSize() < 0.1f) t = contactUp - n * contactUp.DotProduct(n);
      if (t.SquareSize() > 0.0f) t = t.Normalized();
      const Vector3 side = n.CrossProduct(t);
      const Vector3 tm = predicted->DirectionWorldToModel(t);
      const Vector3 sm = predicted->DirectionWorldToModel(side);
      const float vT = vc.DotProduct(tm);
      const float vS = vc.DotProduct(sm);
      const auto sign = [](float f) { return f > 0.0f ? 1.0f : f < 0.0f ? -1.0f : 0.0f; };
      const float fT = sign(vT) * (brakeNow * 40000.0f + 3000.0f) + vT * 30.0f;
      // Braking on a compressed damper pitches the body forward.
      if (vz > 1.0f && damped) torque += (predicted->Orientation() * Vector3(tm.z * fT, 0, 0)) * (0.3f * m * w * 0.000025f);
      const float fS = sign(vS) * 90000.0f + vS * 500.0f;
      const Vector3 tyre = (t * fT + side * fS) * (m * w * 0.000025f);
      torqueFriction += AngularMomentum() * (0.5f * w);
      // Rough ground holds the wheels back, along and across.
      const Vector3& speed = CurrentState().ModelSpeed();
      const float r2 = speed.DotProduct(tm) * 4500.0f;
      const float r1 = speed.DotProduct(sm) * 2000.0f;
      const float terrainScale = m * type->terrainCoef * w * roughness * 0.00002f;
      if (vz > 1.0f && damped) {
        torque += (predicted->Orientation() * Vector3(tm.z * r2, 0, 0)) * (0.5f * terrainScale);
      }
      const Vector3 terrain = (t * r2 + side * r1) * terrainScale;
      push += a;
      friction += terrain + tyre + b;
    }
    if (GetWaterContact() && TheLandscape) dust = std::min(TheLandscape->GetWaves() * 2.5f, 1.0f);
  }
  force += push;

  // Scraping the body along the ground faster than 10 m/s damages the car and its crew once.
  if (IsLocal() && dt > 0.0f) {
    if (maxScrapeSpeed > 10.0f && lastScrapeSpeed < 10.0f) {
      const float x = (maxScrapeSpeed - 10.0f) * 3.0f;
      CrashDamage(Vector3(0, 0, 0), GetInvArmor() * x, GetRadius());
      DamageCrew(GetDriver(), x * 0.066f, RStringCT());
    }
    lastScrapeSpeed = maxScrapeSpeed;
  }
  // The loudest crash of the step, for the sound step to play (one at a time).
  if (IsLocal() && dt > 0.0f && crashSoundKind == 0) {
    const float invMass = m > 0.0f ? 1.0f / m : 0.0f;
    const Crash crash = CrashOf(maxScrapeSpeed, invMass * impulseSum, waterCrash, GetObjectContact() != 0, trees,
                                buildings, engines);
    if (crash.kind != 0) ReportCrash(crash.kind, crash.volume);
  }

  // A car that cannot float drowns deeper than half its height (at most 1.8 m): it is damaged
  // and its engine stops in the next step.
  if (IsLocal() && !type->canFloat && dt > 0.0f) {
    const LODShape* shape = GetShape();
    const float h = std::min(1.8f, shape ? (shape->Max().y - shape->Min().y) * 0.5f : 1.8f);
    if (maxWaterDepth > h) {
      CrashDamage(Vector3(0, 0, 0), std::min((maxWaterDepth - h) * 0.5f, 0.2f) * dt, GetRadius());
      engineDrowned = true;
    }
  }

  // The tyre tracks, dust, spray and exhaust smoke, near the camera only.
  if (dt > 0.0f && NearCameraForMarks()) {
    wheelMarks.Update(CurrentState().Transform(), dt, !GetLandContact(), GTrackMarksWorld());
    if (GetLandContact()) RaiseDust(dt, precision);
    UpdateExhausts(dt, precision);
    if (GetWaterContact() && type->canFloat) ThrowSpray(dt, precision, steer);
  }

  // Move to the predicted frame, then keep the springs and the solver from adding energy.
  const Vector3 oldPosition = CurrentState().Position();
  // The stabilised turrets keep their aim in the world while the hull turns under them.
  CompensateTurrets(CurrentState().Orientation(), predicted->Orientation());
  SetTransform(predicted->Transform());
  if (dt > 0.0f) {
    type->dampers.Relax(state->damperPositions, dt, touched);
    energyStore += type->dampers.StoredEnergy(state->damperPositions);
  }
  const bool noImpulse =
      !metMovable && PendingImpulse().SquareSize() == 0.0f && PendingAngularImpulse().SquareSize() == 0.0f;
  const float kinetic = 0.5f * m * Speed().SquareSize() + 0.5f * AngularVelocity().DotProduct(AngularMomentum());
  const Vector3 moved = predicted->Position() - oldPosition;
  const float potential = m * kGravity * moved.y;
  const float scale = EnergyScale(lastEnergyValid, noImpulse, lastEnergy, kinetic, potential,
                                  moved.DotProduct(engineForce), energyStore);
  if (scale < 1.0f) {
    SetSpeed(Speed() * scale);
    SetAngularMomentum(AngularMomentum() * scale);
  }
  lastEnergy = kinetic * scale * scale + energyStore;
  lastEnergyValid = noImpulse;
  ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);

  // Coming to rest.
  if (pilotBrake && GetLandContact() && !inWater) {
    if (MayRest(Speed().SquareSize(), AngularVelocity().SquareSize(), hasDriver)) {
      UpdateStop(dt);
      return;
    }
  }
  WakeUp();
}
