// The parachute's step: the canopy opens, drags through the air that the wind and a random
// drift move, touches down on the ground, the sea or the objects below, collapses and lets its
// driver out; an empty one that has landed removes itself.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kParachuteGravity = 9.8066f;

float ChuteSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

}  // namespace

Parachute::Parachute(EntityType* type) : Transport(type), lastDriftTime(now) {}

float Parachute::OpenState() const {
  const auto* state = DynCast<const ParachuteVisualState>(&CurrentState());
  return state ? state->openState : 0.0f;
}

void Parachute::SetOpenState(float value) {
  if (auto* state = DynCast<ParachuteVisualState>(&CurrentState())) state->openState = value;
}

float Parachute::DragFactor(float openState) {
  const float k = std::clamp(openState - 1.0f, 0.0f, 1.0f);
  return 0.95f * k * (0.75f * k + 0.25f) + 0.05f;
}

void Parachute::Simulate(float deltaT, int precision) {
  const float dt = deltaT;
  SetIsDead(IsDead());
  backRotor = backRotorWanted = 0.0f;
  crashAmount = 0.0f;
  crashKind = 0;

  if (!IsStopped()) {
    const float m = GetMass();
    Vector3 force(0, 0, 0), torque(0, 0, 0), friction(0, 0, 0);
    Vector3 torqueFriction = AngularMomentum() * (GetLandContact() ? 8.0f : 4.0f);
    const Ref<EntityVisualState> predicted = PredictVisualState(*this, dt);

    // The drift changes every 2 s.
    if (now > lastDriftTime + 2.0f) {
      lastDriftTime = now;
      RandomGenerator& random = driftRandom ? *driftRandom : GRandGen;
      const float r1 = random.RandomValue();
      const float r2 = random.RandomValue();
      const float r3 = random.RandomValue();
      drift = Vector3((r1 - 0.5f) * 6.0f, (r2 - 0.5f) * 2.0f, (r3 - 0.5f) * 6.0f);
    }

    // The canopy's drag against the moving air; its arm 5 m above the centre turns it.
    const Matrix3& orientation = CurrentState().Orientation();
    const Vector3 position = CurrentState().Position();
    const Vector3 wind = TheLandscape ? TheLandscape->GetWind(position) : Vector3(0, 0, 0);
    const Vector3 air = CurrentState().DirectionWorldToModel(wind + drift);
    const Vector3 relative = CurrentState().ModelSpeed() - air;
    const Vector3 drag = ParachuteDragForce(relative, std::clamp(OpenState() - 1.0f, 0.0f, 1.0f));
    torque -= Vector3(0, 5, 0).CrossProduct(drag);
    friction = orientation * drag;

    force.y -= m * kParachuteGravity;

    SetObjectContact(0);
    SetLandContact(0);
    SetWaterContact(0);
    const Vector3 com = predicted->Position() + (WorldCenterOfMass() - position);
    if (dt > 0.0f) ParachuteContacts(dt, precision, *predicted, com, force, torque, friction, torqueFriction);

    if (GetLandContact() && !GetWaterContact() && !GetObjectContact()) {
      torque = Vector3(0, 0, 0);
      const float threshold = GetDriver() ? 0.49f : 1.44f;
      if (Speed().SquareSize() < threshold && orientation.Up().y > 0.95f) {
        UpdateStop(dt);
      } else {
        WakeUp();
      }
    } else {
      WakeUp();
    }
    ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, false);
    SetTransform(predicted->Transform());
  }

  Transport::Simulate(deltaT, precision);
  UpdateFlag(deltaT, precision);

  // The canopy opens in the air and drops once down. A drop once begun goes on: a canopy that
  // bounces off the ground or lifts in the drift does not open again, or a landing on uneven
  // ground would start over at every bounce and never end.
  float open = OpenState();
  if (!GetLandContact() && !GetWaterContact() && open <= 2.0f) {
    open += dt * (open < 1.0f ? 0.7f : 0.3f);
    SetOpenState(std::min(open, 2.0f));
    return;
  }
  const auto* type = DynCast<const ParachuteType>(GetEntityType());
  if (type && type->HasDropAnimation()) {
    open += dt * 0.5f;
  } else {
    open = 3.0f;
  }
  if (open >= 3.0f) {
    SetOpenState(3.0f);
    if (IsLocal()) ParachuteLanded();
  } else {
    SetOpenState(open);
  }
}

void Parachute::ParachuteContacts(float dt, int precision, EntityVisualState& predicted, const Vector3& com,
                                  Vector3& force, Vector3& torque, Vector3& friction, Vector3& torqueFriction) {
  const float m = GetMass();
  const Matrix3& orientation = CurrentState().Orientation();
  const Vector3 v = CurrentState().ModelSpeed();
  const Vector3 L = AngularMomentum();
  Vector3 contact(0, 0, 0);
  float impact = 0.0f;

  if (precision <= 1 && IsLocal()) {
    AutoArray<CollisionContact> collisions;
    GLandscapeSurface().ObjectCollision(collisions, this, predicted, false, nullptr);
    for (const CollisionContact& c : collisions) {
      SetObjectContact(1);
      Object* other = c.object;
      if (!other || other == this) continue;
      if (other->GetMass() < 50.0f || other->IsLightweight()) continue;
      const float q = other->GetKind() == KindPrimary ? 1.0f : std::clamp(other->GetMass() * GetInvMass(), 0.0f, 5.0f);
      if (!(q > 0.05f)) continue;
      const float u = c.under;
      const Vector3 fc = c.direction * (m * 40.0f * std::min(u, 0.1f));
      contact += fc;
      torque += (c.position - com).CrossProduct(fc);
      const auto* body = DynCast<const Entity>(other);
      impact = std::max(impact, (Speed() - (body ? body->Speed() : Vector3(0, 0, 0))).Size());
      if (u > 0.4f) {
        Matrix4P moved = predicted.Transform();
        moved.SetPosition(moved.Position() + c.direction * ((u - 0.4f) * 0.1f));
        predicted.SetTransform(moved);
      }
      const Vector3 f(ChuteSign(v.x) * 20000.0f, ChuteSign(v.y) * 10000.0f + v.y * 8000.0f + v.y * std::fabs(v.y) * 1000.0f,
                      ChuteSign(v.z) * 2000.0f + v.z * 250.0f + v.z * std::fabs(v.z) * 150.0f);
      friction += (orientation * f) * (m * 0.0004f * std::min(u, 0.4f));
      torqueFriction += L * 0.15f;
    }
  }

  AutoArray<GroundContactPoint> ground;
  GLandscapeSurface().GroundContact(ground, this, predicted, 0.05f, 0.3f, LandscapeSurface::kHintLandContact, false);
  float deepest = 0.0f;
  for (const GroundContactPoint& g : ground) {
    const float u = g.under;
    if (u < 0.0f) continue;
    float e;
    if (g.water) {
      SetWaterContact(1);
      e = u * 0.001f;
    } else {
      SetLandContact(1);
      deepest = std::max(deepest, u);
      e = std::min(u, 0.1f);
    }
    const Vector3 n = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
    const Vector3 fc = n * (m * 40.0f * e);
    const Vector3 r = g.position - com;
    contact += fc;
    torque += r.CrossProduct(fc);
    const Vector3 f(ChuteSign(v.x) * 10000.0f + v.x * 5000.0f,
                    ChuteSign(v.y) * 10000.0f + v.y * 8000.0f + v.y * std::fabs(v.y) * 1000.0f,
                    ChuteSign(v.z) * 5000.0f + v.z * 250.0f + v.z * std::fabs(v.z) * 150.0f);
    const Vector3 gw = (orientation * f) * (m * 0.0001f);
    friction += gw;
    Vector3 arm = gw;
    if (std::fabs(v.x) < 1.0f) arm.x = 0.0f;
    if (std::fabs(v.y) < 1.0f) arm.y = 0.0f;
    if (std::fabs(v.z) < 1.0f) arm.z = 0.0f;
    torque -= r.CrossProduct(arm);
    torqueFriction += L * (u * 3.0f);
  }
  if (deepest > 0.0f) {
    const Vector3 s = Speed();
    impact = std::max(impact, std::fabs(s.y) + std::sqrt(s.x * s.x + s.z * s.z) * 0.3f);
  }
  if (deepest > 0.2f) {
    Matrix4P raised = predicted.Transform();
    raised.SetPosition(raised.Position() + Vector3(0, deepest - 0.2f, 0));
    predicted.SetTransform(raised);
    if (Speed().SquareSize() > 1.0f) SetSpeed(Speed().Normalized());
  }
  if (impact > 8.5f) {
    const float s = (impact - 8.5f) * 0.6f;
    if (now > nextCrashTime) {
      crashKind = GetWaterContact() ? 2 : GetObjectContact() ? 3 : 1;
      crashAmount = s;
      ReportCrash(crashKind, s);
      CrashDamage(Vector3(0, 0, 0), s * 10.0f, GetRadius());
      nextCrashTime = now + 1.0f;
    }
  }
  force += contact;
}

void Parachute::ParachuteLanded() {
  if (GetDriver()) {
    // The driver, alive or not, is put out at the driver's get-out point, facing away from its
    // direction, upright and on the surface under it (the point lies metres above the canopy's
    // lower edge). The empty canopy stays for this step and goes in the next.
    Entity* out = GetDriver();
    auto* driver = DynCast<Person>(out);
    AIBrain* brain = driver ? driver->GetBrain() : nullptr;
    const bool alive = brain && brain->IsAlive();
    ArmedViewServices& view = GArmedViewServices();
    const bool viewed = view.CameraVehicle() == this;
    const auto* type = DynCast<const TransportType>(GetEntityType());
    GetOutDriver(FirstGetInPlacement(type ? type->driverGetInPoints : GetInPoints()), false, true);
    if (driver) StandOnTheSurface(*driver, false);
    if (viewed && alive) {
      // The camera that hung under the canopy goes with the living driver, as with any get-out.
      view.CameraFollows(driver);
    } else if (viewed && out && view.PlayerPerson() == out) {
      // The player's own body: the camera takes it over in the present view mode, the gunner's
      // view (which a body has not) becoming the internal one.
      view.CameraGetsIn(out);
    }
    // A living driver's brain has got out: he leaves the get-out list the vehicle keeps, and a
    // driver who was stopping (or stopped) for it waits for his next order.
    if (alive) {
      UnitFinishedGetOut(brain);
      const int state = brain->GetPlanningState();
      if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) brain->SetPlanningState(AIBrain::kPlanWait);
    }
    return;
  }
  // The group that owns the canopy (a mission's parachutist's) holds it by reference: it lets
  // go, or the canopy would live on out of the world and a mission could never see it gone.
  if (AIGroup* group = GetGroup()) group->RemoveVehicle(this);
  SetDelete();
}
