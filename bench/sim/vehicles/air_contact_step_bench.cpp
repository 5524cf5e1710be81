// The aircraft's contact step for a helicopter standing on 8 ground contacts (pressed 0.1 m into
// flat ground, sliding at 1 m/s, the rotor wanted on so that it never rests): the helicopter's
// own contact phase against a plain loop doing the same spring, damping and friction sums over
// the same 8 points (the predicted frame, the tangent frames, the point speeds) and the same
// integration, on flat values.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

constexpr float kDt = 0.02f;
constexpr float kMass = 4000.0f;

const Vector3 kSkids[8] = {Vector3(-1.2f, 0, 2),  Vector3(1.2f, 0, 2),  Vector3(-1.2f, 0, 0.7f),
                           Vector3(1.2f, 0, 0.7f), Vector3(-1.2f, 0, -0.7f), Vector3(1.2f, 0, -0.7f),
                           Vector3(-1.2f, 0, -2), Vector3(1.2f, 0, -2)};

// Flat ground at 0 under eight skid points.
class SkidBenchGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    for (int i = 0; i < 8; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.position = state.Transform() * kSkids[i];
      g.under = heightOffset - g.position.y;
      if (g.under >= 0.0f) contacts.Add(g);
    }
    return 8;
  }
};

void BM_Ours_AirContactStep(benchmark::State& state) {
  SkidBenchGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Ref<LODShape> shape = landscape_test::ModelOf(
      "heli.t3d", {{landscape_test::BoxGeometry({{{-1.5f, 0, -6}, {1.5f, 3, 6}}}), Resolution::kGeometry}});
  AutoArray<float> masses;
  const int n = shape->GeometryLevel()->NVertices();
  for (int i = 0; i < n; i++) masses.Add(kMass / static_cast<float>(n));
  shape->SetMassPoints(masses);
  shape->CalculateMass();
  Ref<HelicopterType> type(new HelicopterType("Heli"));
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(shape.GetRef());
  type->maxSpeed = 250.0f;
  Matrix3 inertia, inverse;
  inertia.SetDiagonal(51000.0f, 51000.0f, 6000.0f);
  inverse.SetDiagonal(1.0f / 51000.0f, 1.0f / 51000.0f, 1.0f / 6000.0f);
  shape->SetInertia(inertia, inverse);
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  heli->rotorSpeedWanted = 0.5f;
  Helicopter::HeliForces flight;
  for (auto _ : state) {
    // The speed first: its model-space copy then reads the inverse frame the last step left,
    // and moving the frame alone does not change it.
    heli->SetSpeed(Vector3(0, 0, 1));
    heli->SetPosition(Vector3(0, -0.1f, 0));
    heli->SetAngularMomentum(Vector3(0, 0, 0));
    heli->WakeUp();
    EntityVisualState& predicted = heli->PredictAirState(kDt);
    heli->HeliContactPhase(kDt, 2, predicted, flight);
    benchmark::DoNotOptimize(heli->Speed());
  }
  SetLandscapeSurface(previous);
}
BENCHMARK(BM_Ours_AirContactStep);

float Sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

Vector3 Scaled(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }

// Friction braking a velocity component without reversing it.
float Brake(float v, float f) {
  if (f > 0.0f && v > 0.0f) return std::max(v - f, 0.0f);
  if (f < 0.0f && v < 0.0f) return std::min(v - f, 0.0f);
  return v;
}

void BM_Peer_AirContactStep(benchmark::State& state) {
  const float s = 1.0f;  // 8 / N with N = 8
  const Vector3 invInertia(1.0f / 51000.0f, 1.0f / 51000.0f, 1.0f / 6000.0f);
  const Vector3 centre(0, 1.5f, 0);
  for (auto _ : state) {
    // The state the step starts from.
    Matrix3 orientation;
    orientation.SetIdentity();
    Vector3 position(0, -0.1f, 0), velocity(0, 0, 1), momentum(0, 0, 0);
    Matrix3 back;
    back.SetTranspose(orientation);
    Vector3 omega = orientation * (Scaled(back * momentum, invInertia));
    // The predicted frame: moved by the velocity, turned by the spin.
    Matrix3 predictedOrientation = orientation;
    const float spin = omega.Size();
    if (spin > 0.0f) {
      Matrix3 turn;
      turn.SetRotationAxis(omega * (1.0f / spin), spin * kDt);
      predictedOrientation = turn * orientation;
    }
    const Vector3 predicted = position + velocity * kDt;
    const Vector3 com = predicted + predictedOrientation * centre;
    Vector3 force(0, -kMass * 9.8066f, 0), torque(0, 0, 0), friction(0, 0, 0), angular(0, 0, 0), push(0, 0, 0);
    const Vector3 ms = back * velocity;
    const float L = std::min(5.0f, 250.0f * 0.2777778f * 0.14f);
    const Vector3 vc(std::clamp(ms.x, -L, L), std::clamp(ms.y, -L, L), std::clamp(ms.z, -0.6f * L, L));
    const Vector3 vcWorld = predictedOrientation * vc;
    const Vector3& up = predictedOrientation.Up();
    const Vector3& forward = predictedOrientation.Direction();
    float elastic = 0.0f, approach = 0.0f;
    for (const Vector3& skid : kSkids) {
      const Vector3 point = predictedOrientation * skid + predicted;
      const float under = 0.05f - point.y;
      if (under < 0.0f) continue;
      const float dX = 0.0f, dZ = 0.0f;
      const Vector3 nrm = Vector3(-dX, 1.0f, -dZ).Normalized();
      const Vector3 r = point - com;
      const float p = (under - 0.05f) * nrm.y;
      const float u = -(velocity + omega.CrossProduct(r)).DotProduct(nrm);
      if (p > 0.0f) {
        const Vector3 spring = nrm * (40.0f * kMass * s * p);
        push += spring;
        torque += r.CrossProduct(spring);
        friction += -nrm * (kMass * s * (0.25f * Sign(u) + 0.2f * u));
        elastic += kMass * s * p * p * 20.0f;
      }
      approach = std::max(approach, u);
      const Vector3 plane = nrm.DotProduct(up) > 0.9f ? nrm : up;
      Vector3 t1 = forward - plane * forward.DotProduct(plane);
      if (t1.SquareSize() < 0.1f) t1 = up - plane * up.DotProduct(plane);
      t1 = t1.Normalized();
      const Vector3 t2 = nrm.CrossProduct(t1);
      const float u1 = vcWorld.DotProduct(t1), u2 = vcWorld.DotProduct(t2);
      friction += (t1 * (43000.0f * Sign(u1) + 30.0f * u1) + t2 * (90000.0f * Sign(u2) + 500.0f * u2)) *
                  (kMass * s * 0.000025f);
      const float w1 = velocity.DotProduct(t1), w2 = velocity.DotProduct(t2);
      friction += (t1 * (4500.0f * w1) + t2 * (2000.0f * w2)) * (kMass * s * 0.0f * 0.00012f);
      angular += omega * (0.5f * s);
    }
    force += push;
    // The move.
    position = predicted;
    orientation = predictedOrientation;
    const float kinetic = 0.5f * momentum.DotProduct(omega) + 0.5f * kMass * velocity.SquareSize();
    benchmark::DoNotOptimize(kinetic + elastic + approach);
    // The integration: forces, then the frictions braking each component, then the spin.
    velocity += force * (kDt / kMass);
    momentum += torque * kDt;
    const Vector3 fv = friction * (kDt / kMass);
    velocity = Vector3(Brake(velocity.x, fv.x), Brake(velocity.y, fv.y), Brake(velocity.z, fv.z));
    const Vector3 fa = angular * kDt;
    momentum = Vector3(Brake(momentum.x, fa.x), Brake(momentum.y, fa.y), Brake(momentum.z, fa.z));
    back.SetTranspose(orientation);
    omega = orientation * (Scaled(back * momentum, invInertia));
    // Rest once slow on land.
    const bool slow = velocity.SquareSize() < 1.44f && omega.SquareSize() < 0.3f * 1.44f;
    benchmark::DoNotOptimize(slow);
    benchmark::DoNotOptimize(position);
    benchmark::DoNotOptimize(velocity);
    benchmark::DoNotOptimize(omega);
  }
}
BENCHMARK(BM_Peer_AirContactStep);

}  // namespace
