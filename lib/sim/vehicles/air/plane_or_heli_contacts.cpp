// The aircraft's contact step: the springs, damping and friction of the ground, water and object
// contacts of the predicted frame, the object resolution, the crash classification, the move,
// the resting-energy guard, the integration and the rest test. The aeroplane and the helicopter
// run it after their flight models.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "render_base/surface_info.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/car/car_collisions_contact_resolver.hpp"
#include "sim/vehicles/predict_visual_state.hpp"

namespace {

constexpr float kAirGravity = 9.8066f;

float AirSign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// The surface normal, the normalised (-dX, 1, -dZ); level ground needs no root.
Vector3 GroundNormal(const GroundContactPoint& g) {
  if (g.dX == 0.0f && g.dZ == 0.0f) return Vector3(0.0f, 1.0f, 0.0f);
  return Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
}

// Whether two vectors hold the very same floats (signed zeros told apart): a value worked out
// from one may stand for the other.
bool SameBits(const Vector3& a, const Vector3& b) {
  return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
         std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
         std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

// The end of the run of records against the object of record `first`.
int RunEnd(const AutoArray<CollisionContact>& contacts, int first) {
  int end = first + 1;
  while (end < contacts.Size() && contacts[end].object == contacts[first].object) end++;
  return end;
}

}  // namespace

bool PlaneOrHeli::AirStateOutOfDate() const {
  if (IsLocal() || GetNetworkTimeStamp() <= 0) return false;
  return GEntityServices().SimulationTimeMs() >= GetNetworkTimeStamp();
}

EntityVisualState& PlaneOrHeli::PredictAirState(float dt) { return PredictVisualStateInto(*this, dt, predictedState_); }

void PlaneOrHeli::AirImpulseWake() {
  const Vector3& impulse = PendingImpulse();
  if (impulse.SquareSize() == 0.0f && PendingAngularImpulse().SquareSize() == 0.0f) {
    chargedImpulse_ = Vector3(0, 0, 0);
    return;
  }
  WakeUp();
  // The owner charges the hit; a copy elsewhere asked the owner to add the impulse.
  if (IsLocal() && impulse != chargedImpulse_) Impact(nullptr, (impulse - chargedImpulse_).Size(), Position());
  chargedImpulse_ = impulse;
}

PlaneOrHeli::AirCrash PlaneOrHeli::ClassifyAirCrash(float G, float O, float W, bool objectContact, int c3, int c1,
                                                    int c27) {
  AirCrash crash;
  if (G > O) {
    if (G > W) {
      crash.kind = 1;
      crash.strength = G;
    } else {
      crash.kind = 2;
      crash.strength = W;
    }
  } else if (O > W) {
    crash.kind = 3;
    crash.strength = O;
  } else {
    crash.kind = 2;
    crash.strength = W;
  }
  if (crash.kind == 3 && objectContact) {
    if (c3 == 0 && c1 == 0 && c27 == 0) {
      crash.kind = 0;
    } else if (c1 < c3) {
      crash.kind = c3 <= c27 ? 6 : 4;
    } else {
      crash.kind = c1 <= c27 ? 6 : 5;
    }
  }
  crash.volume = std::min(1.0f, crash.strength * 0.1f);
  if (crash.strength < 0.01f) {
    crash.kind = 0;
    crash.volume = 0.0f;
  }
  return crash;
}

void PlaneOrHeli::AirContactStep(float dt, int precision, EntityVisualState& predicted, const AirForces& flight) {
  const float m = GetMass();
  const float invMass = GetInvMass();
  const EntityAIType* aiType = GetAIType();
  const LODShape* shape = GetShape();
  const int landLevel = shape ? shape->FindLandContactLevel() : -1;
  const bool checkObjects = precision < 2 && IsLocal();
  // An impulse arriving this step brings energy of its own: the guard holds only without one.
  bool resting = PendingImpulse().SquareSize() == 0.0f && PendingAngularImpulse().SquareSize() == 0.0f;

  // 4: the contacts of the predicted frame.
  AutoArray<GroundContactPoint>& ground = groundContacts_;
  AutoArray<CollisionContact>& objects = objectContacts_;
  int levelPoints = 0;
  const auto gather = [&]() {
    ground.Resize(0);
    objects.Resize(0);
    levelPoints = GLandscapeSurface().GroundContact(ground, this, predicted, 0.05f, 0.0f,
                                                    LandscapeSurface::kHintLandContact, false);
    if (checkObjects) GLandscapeSurface().ObjectCollision(objects, this, predicted, false, nullptr);
  };
  gather();
  const int N = landLevel >= 0 && levelPoints > 0 ? levelPoints : 8;
  const float s = 8.0f / static_cast<float>(N);

  // 5: out of penetrations deeper than 0.2 m, by the mean excess.
  {
    Vector3 push(0, 0, 0);
    int count = 0;
    for (const GroundContactPoint& g : ground) {
      if (g.water || !(g.under > 0.2f)) continue;
      push += GroundNormal(g) * (g.under - 0.2f);
      count++;
    }
    for (int first = 0; first < objects.Size();) {
      const int end = RunEnd(objects, first);
      Object* object = objects[first].object;
      int deepest = first;
      for (int i = first + 1; i < end; i++) {
        if (objects[i].under > objects[deepest].under) deepest = i;
      }
      first = end;
      if (!object || object == this || DynCast<Person>(object)) continue;
      if (auto* entity = DynCast<Entity>(object)) entity->SetObjectContact(1);
      const CollisionContact& c = objects[deepest];
      if (c.under > 0.2f && object->GetMass() >= 10.0f) {
        push += c.direction * (c.under - 0.2f);
        count++;
      }
    }
    if (count > 0) {
      Matrix4P moved = predicted.Transform();
      moved.SetPosition(moved.Position() + push * (1.0f / static_cast<float>(count)));
      predicted.SetTransform(moved);
      gather();
    }
  }

  // 6: gravity joins the flight model's forces; the clamped model velocity for the ground.
  Vector3 force = flight.force;
  force.y += m * -kAirGravity;
  Vector3 torque = flight.torque;
  const Vector3 ms = CurrentState().ModelSpeed();
  const Vector3 omega = AngularVelocity();
  // A light angular friction brakes every spin. The ground hull's drag (HullDrag) is left out:
  // at flying speeds it would stop the airframe (60 to 50 m/s in half a second), and the
  // flight models brake the airframe in the air themselves.
  Vector3 friction = flight.friction;
  Vector3 torqueFriction = flight.torqueFriction + omega * 0.5f;
  const Vector3 com = predicted.Position() + (WorldCenterOfMass() - CurrentState().Position());
  const float maxSpeed = aiType ? aiType->maxSpeed : 0.0f;
  const float L = std::min(5.0f, maxSpeed * 0.2777778f * 0.14f);
  const Vector3 vc(std::clamp(ms.x, -L, L), std::clamp(ms.y, -L, L), std::clamp(ms.z, -0.6f * L, L));
  float elastic = 0.0f;
  Vector3 springForce(0, 0, 0);

  // 7: objects, movable ones first, then static ones; under 10 kg nothing.
  SetObjectContact(0);
  float objectImpact = 0.0f;
  int c3 = 0, c1 = 0, c27 = 0;
  if (checkObjects && objects.Size() > 0) {
    AutoArray<CollisionContact> heavy;
    for (const CollisionContact& c : objects) {
      if (!c.object || c.object == this || c.object->IsLightweight() || c.object->GetMass() < 10.0f) continue;
      heavy.Add(c);
    }
    // a, c, d: waking, the contact resolver and the obstacles that break.
    objectImpact += ResolveVehicleObjectCollisions(*this, dt, heavy);
    const int total = heavy.Size();
    for (const bool staticPass : {false, true}) {
      for (int first = 0; first < total;) {
        const int end = RunEnd(heavy, first);
        Object* other = heavy[first].object;
        const int runFirst = first;
        first = end;
        if (other->IsStatic() != staticPass) continue;
        if (!other->IsStatic()) resting = false;
        const int kind = other->GetDestructionKind();
        if (kind == DestructTree) c3++;
        else if (kind == DestructBuilding) c1++;
        else if (kind == DestructEngine || kind == DestructWreck) c27++;
        // b: a soldier is pushed aside.
        auto* soldier = DynCast<Person>(other);
        if (soldier) objectImpact += HitByVehicle(*soldier, *this, heavy, runFirst, end);
        // e: the springs, sliding friction and damping of each contact.
        const float om = other->GetMass();
        const float mm = other->IsStatic() ? m : soldier ? om * 0.1f : std::clamp((m + om) * 0.5f, m * 0.5f, m * 2.0f);
        float k = 25.0f * mm;
        if (total > 10) k *= 10.0f / static_cast<float>(total);
        auto* body = other->IsStatic() ? nullptr : DynCast<Entity>(other);
        for (int i = runFirst; i < end; i++) {
          const CollisionContact& c = heavy[i];
          const float d = std::min(c.under, 0.2f);
          const Vector3& n = c.direction;
          const Vector3 r = c.position - com;
          const Vector3 spring = n * (k * d);
          springForce += spring;
          torque += r.CrossProduct(spring);
          elastic += k * d * d / 2.0f;
          Vector3 v = SpeedAtPoint(c.position);
          if (body) v -= body->SpeedAtPoint(c.position);
          const float u = v.DotProduct(n);
          const Vector3 slide = v - n * u;
          if (slide.Size() > 0.01f) {
            const Vector3 f = slide * (0.4f * k * d / slide.Size());
            friction += f;
            torqueFriction += r.CrossProduct(f);
          }
          if (!soldier) {
            const Vector3 f = n * (15.0f * u * m / static_cast<float>(total));
            friction += f;
            torqueFriction += r.CrossProduct(f);
          }
        }
      }
    }
  }

  // 8: ground and water. The point speeds are taken about the centre of mass where the
  // aircraft stands now, after the objects' impulses.
  const Vector3 velocity = Speed();
  const Vector3 spin = AngularVelocity();
  const Vector3 comNow = WorldCenterOfMass();
  SetLandContact(0);
  SetWaterContact(0);
  float G = 0.0f, W = 0.0f, surfaceFactor = 0.0f, strength = 0.0f;
  waterDepth = 0.0f;
  const Matrix3& orientation = predicted.Orientation();
  const Vector3 vcWorld = orientation * vc;
  const Vector3 msWorld = orientation * ms;
  const Vector3& up = orientation.Up();
  const Vector3& forward = orientation.Direction();
  bool tangentValid = false;
  Vector3 tangentNormal, tangentFriction, rollingFriction;
  float tangentSurface = 0.0f;
  for (const GroundContactPoint& g : ground) {
    if (!(g.under >= 0.0f)) continue;
    const Vector3 r = g.position - com;
    if (g.water) {
      SetWaterContact(1);
      waterDepth = std::max(waterDepth, g.under);
      const float kw = 10.666667f / static_cast<float>(N);
      const Vector3 lift(0, m * kw * g.under * 0.05f, 0);
      springForce += lift;
      torque += r.CrossProduct(lift);
      // The water rights the airframe: the torque turns its up vector back towards the world's.
      torque += Vector3(0, 1.5f * m * kw, 0).CrossProduct(Vector3(0, 1, 0) - up);
      const Vector3 drag(15.0f * std::fabs(ms.x) * ms.x, (15.0f * std::fabs(ms.y) + 160.0f) * ms.y,
                         6.0f * std::fabs(ms.z) * ms.z);
      friction += (orientation * (drag * g.under)) * (m * kw / 700.0f);
      torqueFriction += omega * 0.3f;
      const float speed2 = Speed().SquareSize();
      if (speed2 > 64.0f) W = std::max(W, speed2);
      continue;
    }
    SetLandContact(1);
    const Vector3 n = GroundNormal(g);
    const float p = (g.under - 0.05f) * n.y;
    const float u = -(velocity + spin.CrossProduct(g.position - comNow)).DotProduct(n);
    if (g.surface) {
      surfaceFactor = 2.5f * g.surface->GetRough();
      contactDust = std::min(g.surface->GetDust() * 2.5f, 1.0f);
    }
    if (p > 0.0f) {
      const Vector3 spring = n * (40.0f * m * s * p);
      springForce += spring;
      torque += r.CrossProduct(spring);
      friction += -n * (m * s * (0.25f * AirSign(u) + 0.2f * u));
      elastic += m * s * p * p * 20.0f;
      strength += s * std::min(p, 0.1f) * 10.0f;
    }
    if (u > 0.0f) G = std::max(G, u);
    // The tangential and rolling friction hang on the normal (and the surface) alone: the
    // contacts of one plane share them, so they are worked out once per plane met.
    if (!tangentValid || !SameBits(n, tangentNormal) || std::bit_cast<uint32_t>(surfaceFactor) != std::bit_cast<uint32_t>(tangentSurface)) {
      tangentValid = true;
      tangentNormal = n;
      tangentSurface = surfaceFactor;
      // The frame along the contact plane: the heading, else the up vector, projected.
      const Vector3& planeNormal = n.DotProduct(up) > 0.9f ? n : up;
      Vector3 t1 = forward - planeNormal * forward.DotProduct(planeNormal);
      float t1Size2 = t1.SquareSize();
      if (t1Size2 < 0.1f) {
        t1 = up - planeNormal * up.DotProduct(planeNormal);
        t1Size2 = t1.SquareSize();
      }
      if (t1Size2 > 0.0f) t1 = t1 * (1.0f / std::sqrt(t1Size2));
      const Vector3 t2 = n.CrossProduct(t1);
      // The model velocities along t1 and t2: measured in world space, where the frame lies.
      const float u1 = vcWorld.DotProduct(t1);
      const float u2 = vcWorld.DotProduct(t2);
      tangentFriction = (t1 * (43000.0f * AirSign(u1) + 30.0f * u1) + t2 * (90000.0f * AirSign(u2) + 500.0f * u2)) *
                        (m * s * 0.000025f);
      const float w1 = msWorld.DotProduct(t1);
      const float w2 = msWorld.DotProduct(t2);
      rollingFriction = (t1 * (4500.0f * w1) + t2 * (2000.0f * w2)) * (m * s * surfaceFactor * 0.00012f);
    }
    friction += tangentFriction;
    friction += rollingFriction;
    torqueFriction += omega * (0.5f * s);
  }
  if (GetWaterContact() && !GetLandContact()) contactDust = 0.0f;
  contactStrength = strength;

  // 9.
  force += springForce;

  // 10: the crash, on the owning machine, once the hold has passed and none waits to be heard.
  groundApproachSpeed = G;
  if (IsLocal() && now >= nextCrashTime && crashSoundKind == 0) {
    const AirCrash crash = ClassifyAirCrash(G, objectImpact * invMass, W, GetObjectContact() != 0, c3, c1, c27);
    crashKind = crash.kind;
    crashAmount = crash.strength;
    if (crash.kind != 0) {
      ReportCrash(crash.kind, crash.volume);
      nextCrashTime = now + 0.5f;
      AirCrashDamage(crash);
    }
  }

  // 11: the turrets keep their aim while the airframe turns; the move to the predicted frame.
  const float heightBefore = CurrentState().Position().y;
  const Vector3 positionBefore = CurrentState().Position();
  CompensateTurrets(CurrentState().Orientation(), predicted.Orientation());
  SetTransform(predicted.Transform());

  // 12: resting contacts add no energy. The flight model's work over the move is energy the
  // aircraft may gain (lift on take-off).
  {
    const Vector3 moved = CurrentState().Position() - positionBefore;
    const float work = moved.DotProduct(flight.force);
    const float K = 0.5f * AngularMomentum().DotProduct(AngularVelocity()) + 0.5f * m * Speed().SquareSize();
    const float P = m * kAirGravity * (CurrentState().Position().y - heightBefore);
    float kinetic = K;
    if (restingEnergyValid && resting && restingEnergy + work < P + K + elastic) {
      const float A = restingEnergy + work - P - elastic;
      if (A > 0.0f && K > 0.0f) {
        const float scale = std::sqrt(A / K);
        SetSpeed(Speed() * scale);
        SetAngularMomentum(AngularMomentum() * scale);
        kinetic = 0.5f * AngularMomentum().DotProduct(AngularVelocity()) + 0.5f * m * Speed().SquareSize();
      } else {
        SetSpeed(Vector3(0, 0, 0));
        SetAngularMomentum(Vector3(0, 0, 0));
        kinetic = 0.0f;
      }
    }
    restingEnergy = kinetic + elastic;
    restingEnergyValid = resting;
    contactElasticEnergy = elastic;
  }

  // 13.
  ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);
  chargedImpulse_ = Vector3(0, 0, 0);

  // 14: rest on land once still for long enough.
  const float threshold = GetDriver() ? 0.49f : 1.44f;
  if (GetLandContact() && !GetWaterContact() && Speed().SquareSize() < threshold &&
      AngularVelocity().SquareSize() < 0.3f * threshold && AirMayRest()) {
    UpdateStop(dt);
  } else {
    WakeUp();
  }
}

void PlaneOrHeli::AirCrashDamage(const AirCrash& crash) {
  // The hit's energy per mass past what the airframe takes without harm (5 m/s); the water's
  // strength is a squared speed already.
  const float hit = (crash.kind == 2 ? crash.strength : crash.strength * crash.strength) - 25.0f;
  if (!(hit > 0.0f)) return;
  CrashDamage(Vector3(0, 0, 0), hit * GetInvArmor(), 2.0f);
  const EntityAIType* type = GetAIType();
  const float armor = type ? std::max(type->GetArmor(), 1e-10f) : 1.0f;
  const float d = hit / armor;
  if (d > 5.0f) {
    const float x = std::min(std::max((5.0f - 0.2f * d) * 0.2f, 0.5f), 3.0f);
    if (explodeTime > now + x) explodeTime = now + GRandGen.Gauss(0.0f, 0.3f * x, x);
  }
}
