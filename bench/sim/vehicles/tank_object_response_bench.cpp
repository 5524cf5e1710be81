// The tank's object response against 50 touching objects per step: a 40 t tank at 0.5 m/s, too
// slow to damage anything, in a mix of standing trees and tents (which resist), fallen trees and
// soft ground cover (which give way), buildings, wrecks and engines behind it (which it is moving
// away from, so they take no impact) and other tanks (bodies, shoved by nothing at this speed).
// Tank::ObjectCollisionResponse against a plain hand-written loop that classifies each contact from
// the same object data and sums the same contact forces, torques, ploughing resistance and kind
// counts. Outside the timed loop the peer's sums are checked against ours.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/placement/contact_records.hpp"
#include "model/lod_shape.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr int kTouched = 50;
constexpr float kTankMass = 40000.0f;

// What kind of object the contact at index i is. Buildings, wrecks and engines sit in the rear
// half (cos < 0), where the hull moves away from them.
enum class Kind { Tree, Tent, FallenTree, Cover, Building, Wreck, Engine, Body };

Kind KindAt(int i) {
  if (i == 13 || i == 23 || i == 33) return Kind::Building;
  if (i == 17 || i == 27 || i == 37) return Kind::Wreck;
  if (i == 20 || i == 30) return Kind::Engine;
  if (i % 10 == 5) return Kind::Body;
  if (i % 10 == 9) return Kind::FallenTree;
  if (i % 10 == 1) return Kind::Tent;
  if (i == 8 || i == 28) return Kind::Cover;
  return Kind::Tree;
}

struct Grove {
  Ref<TankType> type{new TankType("tank")};
  Ref<Tank> tank;
  std::vector<Ref<Object>> objects;
  AutoArray<CollisionContact> records;
  Grove() {
    type->ShapeLoaded(new LODShape("", kTankMass));
    tank = new Tank(type.GetRef());
    tank->SetSpeed(Vector3(0, 0, 0.5f));
    for (int i = 0; i < kTouched; i++) {
      const Kind kind = KindAt(i);
      Ref<Object> object;
      if (kind == Kind::Body) {
        object = new Tank(type.GetRef());
      } else {
        object = new Object(new LODShape("", kind == Kind::Building ? 50000.0f : 2000.0f), 1, ObjectId(), true);
        switch (kind) {
          case Kind::Tree: object->SetDestructionKind(DestructTree); break;
          case Kind::Tent: object->SetDestructionKind(DestructTent); break;
          case Kind::FallenTree:
            object->SetDestructionKind(DestructTree);
            object->MarkDestroyed();
            break;
          case Kind::Cover: object->SetDestructionKind(DestructNoDeformation); break;
          case Kind::Building: object->SetDestructionKind(DestructBuilding); break;
          case Kind::Wreck: object->SetDestructionKind(DestructWreck); break;
          case Kind::Engine: object->SetDestructionKind(DestructEngine); break;
          case Kind::Body: break;
        }
      }
      const float a = 6.2831855f * static_cast<float>(i) / kTouched;
      CollisionContact c;
      c.object = object.GetRef();
      c.direction = Vector3(-std::sin(a), 0.0f, -std::cos(a));
      c.position = tank->Position() + Vector3(std::sin(a), 0.5f, std::cos(a)) * 2.0f;
      c.under = 0.02f + 0.003f * static_cast<float>(i % 30);
      records.Add(c);
      objects.push_back(object);
    }
  }
  ~Grove() { type->ReleaseShapeRef(); }
};

struct Sums {
  Vector3 torque, friction, torqueFriction, force;
  // The peer's stand-ins for what the tank applies after the loop: the damage it would deal, the
  // shove it would give bodies and the crushing slowdown.
  Vector3 shove, slowdown;
  float damage = 0.0f, pending = 0.0f;
  int kind = 3;
  bool touched = false;
};

void Ours(Grove& g, Sums& s) {
  g.tank->ObjectCollisionResponse(g.tank->CurrentState(), g.records, g.tank->Position(), 1.0f / 15.0f, s.torque,
                                  s.friction, s.torqueFriction, s.force, s.damage, s.kind);
}

float Sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// The peer: one pass over the contacts, reading each object's flags, kind, model mass, armour,
// destroyed flag and damage as it goes, with the same rules as the tank.
void Peer(Grove& g, Sums& s) {
  Tank& tank = *g.tank;
  EntityVisualState& state = tank.CurrentState();
  const Vector3 com = tank.Position();
  const int count = g.records.Size();
  const float mass = tank.GetMass(), invMass = tank.GetInvMass();
  const float share = 1.0f / static_cast<float>(count);
  Vector3 speed = tank.Speed();
  const Vector3 spin = tank.AngularVelocity();
  const Vector3 tankCentre = tank.WorldCenterOfMass();
  const float spin2 = speed.SquareSize() + spin.SquareSize();
  const Vector3 spinFriction = tank.AngularMomentum() * 0.15f;
  auto resistanceFor = [&](const Vector3& worldSpeed) {
    const Vector3 v = state.DirectionWorldToModel(worldSpeed);
    const Vector3 r(Sign(v.x) * 10000.0f, std::fabs(v.y) * v.y * 1000.0f + v.y * 8000.0f + Sign(v.y) * 10000.0f,
                    std::fabs(v.z) * v.z * 150.0f + v.z * 250.0f + Sign(v.z) * 2000.0f);
    return state.Orientation() * r * (mass * 0.0004f);
  };
  Vector3 resistance = resistanceFor(speed);
  int trees = 0, buildings = 0, engines = 0;
  float crushTotal = 0.0f;
  for (int i = 0; i < count; i++) {
    const CollisionContact& c = g.records[i];
    Object* object = c.object;
    if (!object || object == &tank) continue;
    const LODShape* shape = object->GetShape();
    if (!shape) continue;
    const int kind = object->GetDestructionKind();
    float k = invMass * shape->GetMass();
    if (!object->IsStatic()) {
      k = std::clamp(k, 0.0f, 10.0f);
      s.touched = true;
    } else if (kind == DestructTree || kind == DestructTent || kind == DestructNoDeformation) {
      const float crush = spin2 * object->GetInvArmor() * shape->GetInvMass() * mass * 0.2f;
      if (crush > 0.01f) s.pending += crush;
      if (kind != DestructNoDeformation && !object->IsDestroyed() && object->GetTotalDamage() + crush < 1.0f) {
        k = 1.0f;
        s.touched = true;
      } else {
        if (k > 0.01f) {
          k *= 10.0f;
          crushTotal += k;
        }
        k = std::clamp(k, 0.001f, 0.03f);
      }
    } else {
      const Vector3 pointSpeed = speed + spin.CrossProduct(c.position - tankCentre);
      const float impact = -pointSpeed.DotProduct(c.direction) * share;
      if (impact > 0.0f) s.pending += mass * impact * (1.0f / 3.0f);
      k = 1.0f;
      s.touched = true;
    }
    trees += kind == DestructTree;
    buildings += kind == DestructBuilding;
    engines += kind == DestructEngine || kind == DestructWreck;
    const Vector3 f = c.direction * (mass * 40.0f * std::min(c.under, 0.1f) * k);
    if (k > 0.01f) {
      s.force += f;
      s.torque += (c.position - com).CrossProduct(f * 0.5f);
    }
    if (object->IsEntity()) {
      const Entity* entity = static_cast<const Entity*>(object);
      const Vector3 relative = entity->Speed() - speed;
      if (relative.SquareSize() > 0.0f) object->WakeUp();
      if (speed.SquareSize() > 12.25f && relative.SquareSize() > 12.25f) {
        if (DynCast<Person>(object)) {
          s.shove += c.direction * (c.direction.DotProduct(relative * -1.0f) * entity->GetMass() * 1.3f * share);
        } else {
          const Vector3 line = entity->WorldCenterOfMass() - com;
          const float distance = line.Size();
          const float approach = distance > 0.0f ? (relative * -1.0f).DotProduct(line) / distance : 0.0f;
          const float a = distance > 0.0f ? std::clamp(approach / distance, 0.0f, 0.5f) : 0.0f;
          s.shove += speed * (mass * (1.0f / 15.0f) * a * 0.02f);
        }
      }
    }
    if (k < 0.05f) continue;
    if (c.under > 0.2f && !DynCast<Car>(object)) {
      const float over = c.under - 0.2f;
      const float lift = over * 0.1f;
      if (over > 0.3f) s.damage += over - 0.3f;
      const Vector3 relative = speed - object->Speed();
      const float left = mass * relative.SquareSize() * 0.5f -
                         std::max(2.5f, (over - 0.3f) * 4.0f + 1.5f) * mass * 9.81f * lift;
      const float climbed = std::min(2.0f, left > 0.0f ? std::sqrt(2.0f * invMass * left) : 0.0f);
      const float length = relative.Size();
      speed = object->Speed() + (length > 0.0f ? relative * (climbed / length) : Vector3());
      resistance = resistanceFor(speed);
    }
    s.friction += resistance * std::min(c.under, 0.2f);
    s.torqueFriction += spinFriction;
  }
  if (trees != buildings || buildings != engines) {
    s.kind = buildings < trees ? (trees > engines ? 4 : 6) : (buildings > engines ? 5 : 6);
  }
  if (crushTotal > 0.0f) {
    const float v = speed.Size();
    const float f = v < 0.5f ? 0.0f : v <= 3.0f ? (v - 0.5f) * mass * 0.4f : mass;
    s.slowdown += speed * (-std::min(crushTotal, 0.9f) * f);
  }
}

bool Near(const Vector3& a, const Vector3& b) {
  const float scale = std::max(1.0f, std::max(a.Size(), b.Size()));
  return (a - b).Size() <= 1e-5f * scale;
}

void BM_Ours_TankObjectResponse(benchmark::State& state) {
  Grove g;
  for (auto _ : state) {
    Sums s;
    Ours(g, s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Ours_TankObjectResponse);

void BM_Peer_TankObjectResponse(benchmark::State& state) {
  Grove g;
  Sums ours, peer;
  Ours(g, ours);
  Peer(g, peer);
  if (!Near(ours.force, peer.force) || !Near(ours.torque, peer.torque) || !Near(ours.friction, peer.friction) ||
      !Near(ours.torqueFriction, peer.torqueFriction) || ours.kind != peer.kind || ours.damage != peer.damage ||
      ours.force.SquareSize() == 0.0f) {
    state.SkipWithError("the peer's sums differ from the tank's");
    return;
  }
  for (auto _ : state) {
    Sums s;
    Peer(g, s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Peer_TankObjectResponse);

}  // namespace
