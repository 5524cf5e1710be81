// The step of a crewed vehicle's wreck on the ground: the flight model is gone, the body lies on
// its contacts (terrain, water and objects) until it comes to rest.

#include <algorithm>
#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "mission/arcade_template.hpp"
#include "net/network_manager.hpp"
#include "render_base/surface_info.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/car/car_collisions_contact_resolver.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// Serves both as the weight in the force sum and as the height term of the resting energy check,
// so the two stay in step when it is changed here.
constexpr float kWreckGravity = 9.8066f;

// Zero for zero input, so the constant part of the ground friction vanishes when there is no
// motion instead of pushing a still wreck.
float WreckSign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// The unit vector of `v` projected onto the plane of normal `n` (zero for a degenerate one).
Vector3 WreckInPlane(const Vector3& v, const Vector3& n) { return v - n * v.DotProduct(n); }

// The crash kind of object contacts by what they touched: trees (3), buildings (1) and engines
// or wrecks (2, 7) counted once per object.
int WreckObjectCrashKind(const AutoArray<CollisionContact>& collisions) {
  // An object is told apart only from the one counted just before it, so counting once per object
  // relies on its contacts lying next to each other in the array.
  int trees = 0, buildings = 0, hard = 0;
  const Object* last = nullptr;
  for (const CollisionContact& c : collisions) {
    if (!c.object || c.object == last) continue;
    last = c.object;
    const int kind = c.object->GetDestructionKind();
    if (kind == DestructTree) trees++;
    else if (kind == DestructBuilding) buildings++;
    else if (kind == DestructEngine || kind == DestructWreck) hard++;
  }
  // A result of 0 makes the caller report no crash at all and leaves the crash hold time as it
  // was.
  if (trees == 0 && buildings == 0 && hard == 0) return 0;
  // The hard count wins ties, then buildings win over trees: 2 trees and 1 building give 4, 1 tree
  // and 1 building give 5, 1 tree and 1 wreck give 6.
  if (buildings < trees) return trees <= hard ? 6 : 4;
  return buildings <= hard ? 6 : 5;
}

}  // namespace

// Works on a predicted pose: contacts are gathered there, the pose is pushed out of deep overlap,
// and forces are summed from what remains. Only then does that pose become the current one, and
// the sums go to ApplyForces last.
void Transport::SimulateWreck(float deltaT, int precision) {
  const float dt = deltaT;
  // 1: lying on its side or roof; the crew's step.
  SetUpsideDown(CurrentState().Orientation().Up().y < 0.3f);
  Transport::Simulate(deltaT, precision);
  // 2: waking, or holding still at rest.
  if (Speed().SquareSize() > 0.1f || AngularVelocity().SquareSize() > 0.1f) WakeUp();
  // Has to come before the IsStopped test below, which clears pending impulses; the other way
  // round, a push on a resting wreck would be dropped before it could wake it.
  if (PendingImpulse().SquareSize() > 0.0f || PendingAngularImpulse().SquareSize() > 0.0f) WakeUp();
  if (IsStopped()) {
    ClearPendingImpulses();
    SetSpeed(Vector3(0, 0, 0));
    SetAngularMomentum(Vector3(0, 0, 0));
  }
  // 3.
  if (IsStopped() || IsAttached() || !(dt > 0.0f)) {
    UpdateFlag(deltaT, precision);
    return;
  }
  const float m = GetMass();
  const float invMass = GetInvMass();
  const Ref<EntityVisualState> predicted = PredictVisualState(*this, dt);
  // 4: the contacts of the predicted state; objects only when stepped finely on this machine.
  const bool withObjects = precision < 2 && IsLocal();
  AutoArray<GroundContactPoint> ground;
  AutoArray<CollisionContact> objects;
  int levelPoints = 0;
  // Refills both lists and the point count from the predicted pose, so it can run again once that
  // pose has been shifted; otherwise the springs below would still use the old depths.
  const auto gather = [&] {
    ground.Resize(0);
    objects.Resize(0);
    levelPoints = GLandscapeSurface().GroundContact(ground, this, *predicted, 0.05f, 0.0f,
                                                    LandscapeSurface::kHintLandContact, false);
    if (withObjects) GLandscapeSurface().ObjectCollision(objects, this, *predicted, false, nullptr);
  };
  gather();
  // 5: out of anything deeper than 0.2 m by the mean excess.
  {
    Vector3 offset(0, 0, 0);
    int count = 0;
    for (const GroundContactPoint& g : ground) {
      if (g.water || !(g.under > 0.2f)) continue;
      // Each deep contact adds only its depth beyond 0.2 m, along the ground normal. On flat
      // ground, depths of 0.5 and 0.3 add 0.3 and 0.1, and the mean lifts the wreck by 0.2 m.
      offset += Vector3(-g.dX, 1.0f, -g.dZ).Normalized() * (g.under - 0.2f);
      count++;
    }
    // Walks runs of contacts with the same object and takes the deepest of each run, so an object
    // touched at many points weighs no more in the mean than one touched once. Persons and objects
    // under a mass of 10 do not shift the wreck.
    for (int first = 0; first < objects.Size();) {
      const Object* object = objects[first].object;
      int deepest = first, end = first + 1;
      for (; end < objects.Size() && objects[end].object == object; end++) {
        if (objects[end].under > objects[deepest].under) deepest = end;
      }
      first = end;
      if (!object || DynCast<const Person>(object)) continue;
      if (objects[deepest].under > 0.2f && object->GetMass() >= 10.0f) {
        offset += objects[deepest].direction * (objects[deepest].under - 0.2f);
        count++;
      }
    }
    if (count > 0) {
      Matrix4P moved = predicted->Transform();
      moved.SetPosition(moved.Position() + offset * (1.0f / static_cast<float>(count)));
      predicted->SetTransform(moved);
      gather();
    }
  }
  // s spreads a fixed total over the contact points, as n times s is 8: with 4 points s is 2, with
  // 16 it is 0.5. Without it, a model with more points would lie on stiffer ground.
  const int n = levelPoints > 0 ? levelPoints : 8;
  const float s = 8.0f / static_cast<float>(n);
  const Matrix3& orientation = predicted->Orientation();
  const Vector3 com = predicted->Position() + (WorldCenterOfMass() - CurrentState().Position());
  const Vector3 v = Speed();
  const Vector3 ms = CurrentState().DirectionWorldToModel(v);
  // 6: gravity, hull drag, spin friction and the clamped velocity of the ground friction.
  Vector3 force(0, -m * kWreckGravity, 0), torque(0, 0, 0);
  // Friction is summed along the motion, not against it, and goes to ApplyForces apart from force
  // and torque. A new term must keep that sign.
  Vector3 friction = orientation * HullDrag(ms);
  Vector3 torqueFriction = AngularVelocity() * 0.5f;
  const EntityAIType* aiType = GetAIType();
  // Converts maxSpeed from km/h to m/s and takes 14 percent, at most 5: 60 km/h gives about 2.33
  // m/s. Without a type the limit is 0, and so is the friction drawn from the clamped velocity.
  const float limit = std::min(5.0f, (aiType ? aiType->maxSpeed : 0.0f) * 0.2777778f * 0.14f);
  const Vector3 clamped(std::clamp(ms.x, -limit, limit), std::clamp(ms.y, -limit, limit),
                        std::clamp(ms.z, -0.6f * limit, limit));
  float elastic = 0.0f;
  // 7: objects: resolved by the contact resolver, then their springs and friction.
  bool restingOnStatic = true;
  float objectImpulse = 0.0f;
  if (objects.Size() > 0) {
    for (const CollisionContact& c : objects) {
      if (c.object && !c.object->IsStatic() && !c.object->IsLightweight()) restingOnStatic = false;
    }
    objectImpulse = ResolveVehicleObjectCollisions(*this, dt, objects);
    int counted = 0;
    for (const CollisionContact& c : objects) {
      if (c.object && c.object != this && !c.object->IsLightweight()) counted++;
    }
    for (const CollisionContact& c : objects) {
      Object* other = c.object;
      if (!other || other == this || other->IsLightweight()) continue;
      const bool soldier = DynCast<Person>(other) != nullptr;
      // The spring's mass: a tenth of a soldier's own, so he hardly moves the wreck; the wreck's
      // for static objects; otherwise the mean of both, held between half and double the wreck's.
      // For a 10000 kg wreck, a 2000 kg object gives 6000 and a 50000 kg one gives 20000.
      float mass = m;
      if (soldier) mass = other->GetMass() * 0.1f;
      else if (!other->IsStatic()) mass = std::clamp(0.5f * (m + other->GetMass()), 0.5f * m, 2.0f * m);
      float k = 25.0f * mass;
      // Beyond 10 contacts the springs share the stiffness of 10, so 20 contacts each get half.
      if (counted > 10) k *= 10.0f / static_cast<float>(counted);
      const float d = std::min(c.under, 0.2f);
      const Vector3 spring = c.direction * (k * d);
      force += spring;
      torque += (c.position - com).CrossProduct(spring);
      elastic += 0.5f * k * d * d;
      Vector3 relative = SpeedAtPoint(c.position);
      if (const auto* body = DynCast<const Entity>(other); body && !other->IsStatic()) {
        relative -= body->SpeedAtPoint(c.position);
      }
      const Vector3 slide = WreckInPlane(relative, c.direction);
      // Sliding friction is 0.4 of the spring force. The speed test keeps a near-zero vector from
      // being normalized.
      if (slide.Size() > 0.01f) friction += slide.Normalized() * (0.4f * k * d);
      if (!soldier) friction += c.direction * (15.0f * relative.DotProduct(c.direction) * m / static_cast<float>(counted));
    }
  }
  // 8: ground and water.
  float largestApproach = 0.0f, waterImpact = 0.0f, surfaceFactor = 0.0f;
  SetLandContact(0);
  SetWaterContact(0);
  for (const GroundContactPoint& g : ground) {
    if (g.under < 0.0f) continue;
    const Vector3 r = g.position - com;
    if (g.water) {
      SetWaterContact(1);
      const float kw = 10.666667f / static_cast<float>(n);
      const Vector3 lift(0, m * kw * g.under * 0.05f, 0);
      force += lift;
      torque += r.CrossProduct(lift);
      torque += (Vector3(0, 1, 0) - orientation.Up()).CrossProduct(Vector3(0, 1.5f * m * kw, 0));
      const Vector3 drag(15.0f * std::fabs(ms.x) * ms.x, (15.0f * std::fabs(ms.y) + 160.0f) * ms.y,
                         6.0f * std::fabs(ms.z) * ms.z);
      friction += orientation * drag * (g.under * m * kw / 700.0f);
      torqueFriction += AngularVelocity() * 0.3f;
      // Counts only above 8 m/s and keeps the squared speed, so a reported water crash reaches the
      // full strength of 1.
      if (v.SquareSize() > 64.0f) waterImpact = std::max(waterImpact, v.SquareSize());
      continue;
    }
    SetLandContact(1);
    const Vector3 normal = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
    // The first 0.05 m of depth carries no load. On flat ground with all points touching evenly,
    // the springs balance gravity at a p of about 0.03 m, since 40 times 8 times p must equal
    // 9.8066.
    const float p = (g.under - 0.05f) * normal.y;
    // Positive while the point moves into the ground, negative while it leaves.
    const float u = -SpeedAtPoint(g.position).DotProduct(normal);
    if (g.surface) surfaceFactor = 2.5f * g.surface->GetRough();
    if (p > 0.0f) {
      const Vector3 spring = normal * (40.0f * m * s * p);
      force += spring;
      torque += r.CrossProduct(spring);
      friction -= normal * (m * s * (0.25f * WreckSign(u) + 0.2f * u));
      elastic += m * s * p * p * 20.0f;
    }
    largestApproach = std::max(largestApproach, u);
    // Along the ground: the forward axis in the contact plane (the up axis when the wreck
    // points into the ground), and the axis across it.
    const Vector3& up = orientation.Up();
    const Vector3 plane = normal.DotProduct(up) > 0.9f ? normal : up;
    Vector3 t1 = WreckInPlane(orientation.Direction(), plane);
    if (t1.SquareSize() < 0.1f) t1 = WreckInPlane(up, plane);
    t1 = t1.SquareSize() > 0.0f ? t1.Normalized() : Vector3(0, 0, 0);
    const Vector3 t2 = normal.CrossProduct(t1);
    const Vector3 worldClamped = orientation * clamped;
    const float u1 = worldClamped.DotProduct(t1), u2 = worldClamped.DotProduct(t2);
    // The sign terms act as dry friction that barely depends on speed. Over all points they come
    // to about 8.6 m/s² along t1 and 18 m/s² along t2, so the wreck resists sliding across its
    // length about twice as much.
    friction += (t1 * (43000.0f * WreckSign(u1) + 30.0f * u1) + t2 * (90000.0f * WreckSign(u2) + 500.0f * u2)) *
                (m * s * 0.000025f);
    const float w1 = v.DotProduct(t1), w2 = v.DotProduct(t2);
    friction += (t1 * (4500.0f * w1) + t2 * (2000.0f * w2)) * (m * s * surfaceFactor * 0.00012f);
    torqueFriction += AngularVelocity() * (0.5f * s);
  }
  wreckGroundApproach = largestApproach;
  // 10: the crash of the step, told to the sound step.
  if (IsLocal() && now >= wreckCrashHold && crashSoundKind == 0) {
    // The object impulse is divided by the mass to give a change of speed, comparable with the
    // ground approach. The largest of the three picks the kind.
    const float g = largestApproach, o = objectImpulse * invMass, w = waterImpact;
    int kind;
    float strength;
    if (g > o) {
      kind = g > w ? 1 : 2;
      strength = g > w ? g : w;
    } else {
      kind = o > w ? 3 : 2;
      strength = o > w ? o : w;
    }
    // Kind 3 only stands for objects here and is replaced by what was touched.
    if (kind == 3 && objects.Size() > 0) kind = WreckObjectCrashKind(objects);
    if (kind != 0 && strength >= 0.01f) {
      // Strength is scaled by a tenth and capped, so 10 m/s or more is a full crash; the hold then
      // blocks another report for half a second.
      ReportCrash(kind, std::min(1.0f, strength * 0.1f));
      wreckCrashHold = now + 0.5f;
    }
  }
  // 11-12: the move, with the resting contacts kept from adding energy.
  const float before = CurrentState().Position().y;
  SetTransform(predicted->Transform());
  const float kinetic = 0.5f * AngularMomentum().DotProduct(AngularVelocity()) + 0.5f * m * Speed().SquareSize();
  const float potential = m * kWreckGravity * (predicted->Position().y - before);
  float keptKinetic = kinetic;
  // Resting: lying on the ground and touching nothing that moves.
  const bool resting = restingOnStatic && GetLandContact() != 0;
  // The springs may not hand a resting wreck more energy than it had. With 100 stored, 10 gained
  // in height, 50 elastic and 80 kinetic, the sum of 140 is too much: 40 is allowed, speeds scale
  // by 0.71, and 90 is stored for the next step.
  if (wreckRestValid && resting && wreckRestEnergy < potential + kinetic + elastic) {
    const float allowed = wreckRestEnergy - potential - elastic;
    const float scale = allowed > 0.0f && kinetic > 0.0f ? std::sqrt(allowed / kinetic) : 0.0f;
    SetSpeed(Speed() * scale);
    SetAngularMomentum(AngularMomentum() * scale);
    keptKinetic = kinetic * scale * scale;
  }
  wreckRestEnergy = keptKinetic + elastic;
  // The first resting step only records its energy. Touching something that moves, or leaving the
  // ground, drops the record, so energy gained that way is not cut afterwards.
  wreckRestValid = resting;
  // 13.
  ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);
  // 14: rest on dry ground once slow.
  const float threshold = GetDriver() ? 0.49f : 1.44f;
  // The thresholds are squared speeds: 0.7 m/s with a driver aboard, 1.2 m/s without.
  if (GetLandContact() && !GetWaterContact() && Speed().SquareSize() < threshold &&
      AngularVelocity().SquareSize() < 0.3f * threshold) {
    UpdateStop(dt);
  } else {
    WakeUp();
  }
  // 15.
  UpdateFlag(deltaT, precision);
}

// ---- Respawn of a destroyed vehicle.

std::vector<RStringCT> Transport::RespawnMarkerNames() const {
  static constexpr const char* kSides[4] = {"west", "east", "guerrila", "civilian"};
  std::vector<RStringCT> names;
  // A named vehicle skips the side markers: "truck1" yields respawn_truck1, then respawn. An
  // unnamed one of side 0 yields respawn_vehicle_west, respawn_west, respawn, from the most
  // specific to the general.
  if (!GetVarName().IsEmpty()) {
    names.push_back(RStringCT((std::string("respawn_") + GetVarName().CStr()).c_str()));
  } else if (respawnSide >= 0 && respawnSide < 4) {
    names.push_back(RStringCT((std::string("respawn_vehicle_") + kSides[respawnSide]).c_str()));
    names.push_back(RStringCT((std::string("respawn_") + kSides[respawnSide]).c_str()));
  }
  names.push_back(RStringCT("respawn"));
  return names;
}

bool Transport::RequestRespawn() {
  constexpr int kSideUnknown = 4;
  if (respawnSide == kSideUnknown || respawning || noMissionFlag || respawnDelay < 0.0f) return false;
  SoldierDeathServices& session = GSoldierDeathServices();
  const int mode = session.RespawnMode();
  if (mode != RespawnInstant && mode != RespawnBase) return false;
  // The wreck's own place is the answer for instant respawn and the fallback for base respawn when
  // no marker is found.
  Vector3 at = Position();
  if (mode == RespawnBase) {
    if (const ArcadeMarkerInfo* marker = FindFirstRespawnMarker(session.Markers(), RespawnMarkerNames(), GRandGen)) {
      at = marker->position;
    }
  }
  INetworkManager* network = GetNetworkManager();
  if (network) network->AskForVehicleRespawn(this, at);
  // Set even without a network manager; from here on a repeated call returns false, so the respawn
  // is asked for once.
  respawning = true;
  if (network) network->VehicleWaitsForRespawn(this);
  return true;
}
