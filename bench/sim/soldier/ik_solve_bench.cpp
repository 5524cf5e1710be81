// The two-bone arm solver on 1,024 arms (a rest pose of a soldier's arm, present poses bent by
// varied angles, targets within and beyond reach), against a plain two-bone law-of-cosines
// solver in glm on the same arms: shoulder and wrist goal, elbow from the cosine rule in the
// plane of the present elbow, and the two bone frames multiplied by their rest inverses.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "sim/soldier/pose/soldier_ik.hpp"

namespace {

// Builds a shared set of arms once and times two solvers on it. The first benchmark hands each
// arm's two bone matrices to the engine to be bent in place; the second reads glm copies of the
// same matrices and writes into its own array. The peer borrows the engine's rest inverses, so its
// rest points must equal those given to SetRestPose. Neither benchmark changes the fixture's arms,
// so both start from the same poses.
constexpr int kArms = 1024;

struct Arm {
  Matrix4P chain[2];
  Matrix4P target;
};

struct Fixture {
  IKEngine engine;
  std::vector<Arm> arms;
  // The same rest data and arms for the peer.
  glm::mat4 upperInverse, foreInverse;
  std::vector<glm::mat4> chains, targets;

  Fixture() {
    AutoArray<float> weights;
    weights.Add(0.7f);
    weights.Add(0.3f);
    engine.SetRestPose(Vector3(0.2f, 1.4f, 0.0f), Vector3(0.45f, 1.35f, -0.05f), Vector3(0.7f, 1.3f, 0.0f),
                       Vector3(0.0f, 0.0f, -1.0f), 0, weights);
    // Taken only after SetRestPose has been given the rest points, so that the peer's inverses
    // belong to the same rest pose.
    upperInverse = ToGlm(engine.upperArmInverse);
    foreInverse = ToGlm(engine.forearmInverse);
    for (int i = 0; i < kArms; i++) {
      Arm arm;
      Matrix3 r;
      r.SetRotationAxis(Vector3(0.3f, 0.2f, 1.0f).Normalized(), 0.05f + 0.6f * static_cast<float>(i % 17) / 17.0f);
      // The translation s - r * s turns the arm about the shoulder s: the shoulder maps to r * s +
      // s - r * s = s and stays put. Both bones get this one matrix, so they still meet at the
      // elbow.
      arm.chain[0] = Matrix4P(r, Vector3(0.2f, 1.4f, 0.0f) - r * Vector3(0.2f, 1.4f, 0.0f));
      arm.chain[1] = arm.chain[0];
      const float a = static_cast<float>(i) * 0.37f;
      arm.target.SetTranslation(Vector3(std::cos(a) * 0.2f - 0.1f, std::sin(a) * 0.15f, 0.1f + 0.3f * (i % 5) / 5.0f));
      arms.push_back(arm);
      chains.push_back(ToGlm(arm.chain[0]));
      chains.push_back(ToGlm(arm.chain[1]));
      targets.push_back(ToGlm(arm.target));
    }
  }
  static glm::mat4 ToGlm(const Matrix4P& m) {
    return glm::mat4(glm::vec4(m.Aside().x, m.Aside().y, m.Aside().z, 0), glm::vec4(m.Up().x, m.Up().y, m.Up().z, 0),
                     glm::vec4(m.Direction().x, m.Direction().y, m.Direction().z, 0),
                     glm::vec4(m.Position().x, m.Position().y, m.Position().z, 1));
  }
};

Fixture& TheFixture() {
  static Fixture f;
  return f;
}

glm::vec3 Point(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

glm::mat4 Frame(const glm::vec3& direction, const glm::vec3& up, const glm::vec3& position) {
  const glm::vec3 d = glm::normalize(direction);
  // Only the part of up square to d is kept, so up must not run along direction or nothing is left
  // to normalize.
  const glm::vec3 u = glm::normalize(up - d * glm::dot(up, d));
  return glm::mat4(glm::vec4(glm::cross(u, d), 0), glm::vec4(u, 0), glm::vec4(d, 0), glm::vec4(position, 1));
}

void BM_Ours_IKSolve(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<Arm> work = f.arms;
  for (auto _ : state) {
    for (int i = 0; i < kArms; i++) {
      Arm& arm = work[i];
      // Put back before each solve, or the next iteration would begin from an already solved pose.
      arm.chain[0] = f.arms[i].chain[0];
      arm.chain[1] = f.arms[i].chain[1];
      f.engine.Solve(arm.chain, 2, M4Identity, arm.target, 1.0f);
    }
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kArms);
}
BENCHMARK(BM_Ours_IKSolve)->Unit(benchmark::kMicrosecond);

void BM_Peer_IKSolve(benchmark::State& state) {
  Fixture& f = TheFixture();
  const glm::vec3 shoulderPoint(0.2f, 1.4f, 0.0f), elbowPoint(0.45f, 1.35f, -0.05f), wristPoint(0.7f, 1.3f, 0.0f);
  const glm::vec3 bend(0.0f, 0.0f, -1.0f);
  const float l1 = glm::length(elbowPoint - shoulderPoint), l2 = glm::length(wristPoint - elbowPoint);
  std::vector<glm::mat4> out(2 * kArms);
  for (auto _ : state) {
    for (int i = 0; i < kArms; i++) {
      const glm::mat4& upper = f.chains[2 * i];
      const glm::mat4& target = f.targets[i];
      const glm::vec3 s = shoulderPoint;
      const glm::vec3 t = Point(target, wristPoint);
      const glm::vec3 toT = t - s;
      const float dist = glm::length(toT);
      // These arms need no zero check: the rest wrist lies 0.5 from the shoulder in x and the
      // targets shift it by -0.3 at the least, so dist stays at about 0.2 or more.
      const glm::vec3 d = toT / dist;
      // The elbow's side from the present elbow.
      glm::vec3 pole = Point(upper, elbowPoint) - s;
      pole = pole - d * glm::dot(pole, d);
      const float pl = glm::length(pole);
      pole = pl > 1e-6f ? pole / pl : glm::vec3(0, 1, 0);
      // The cosine rule.
      const float reach = std::min(dist, l1 + l2 - 1e-4f);
      const float c = std::clamp((l1 * l1 + reach * reach - l2 * l2) / (2.0f * l1 * reach), -1.0f, 1.0f);
      const float along = l1 * c, off = l1 * std::sqrt(std::max(0.0f, 1.0f - c * c));
      const glm::vec3 elbow = s + d * along + pole * off;
      const glm::vec3 up = glm::mat3(target) * bend;
      out[2 * i] = Frame(elbow - s, pole, s) * f.upperInverse;
      out[2 * i + 1] = Frame(t - elbow, up, elbow) * f.foreInverse;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kArms);
}
BENCHMARK(BM_Peer_IKSolve)->Unit(benchmark::kMicrosecond);

}  // namespace
