// The face of 100 soldiers near the camera: each step's head state update (blink, grimace
// cross-fade, random mouth) and the pose taken from it, then the head's grimaces blended onto a
// 12-bone pose (eyes, lids and pupils of an "eyes" grimace against another, half-way through a
// cross-fade), against a plain loop computing the same eye, lid and pupil matrices inline and
// blending them onto the same poses, with the same blink timer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "model/skeleton.hpp"
#include "sim/soldier/face/face_animation.hpp"
#include "sim/soldier/face/head_type.hpp"
#include "support/main_config_scope.hpp"

namespace {

constexpr int kFaces = 100;
constexpr int kBones = 12;
constexpr float kStep = 0.02f;

const char* kHead = R"(
class CfgHeads {
  class BenchHead {
    class Grimaces {
      class Calm { type = "eyes"; eyeMaxAngle = 30; eyelidUpStartAngle = 10; eyelidUpMaxAngle = 20;
                   eyelidDownStartAngle = 5; eyelidDownMaxAngle = 15; };
      class Alert { type = "eyes"; eyeMaxAngle = 30; eyelidUpStartAngle = 20; eyelidUpMaxAngle = 30;
                    eyelidDownStartAngle = 2; eyelidDownMaxAngle = 10; };
    };
  };
};
)";

struct Faces {
  Faces() : skeleton(new Skeleton("bench_face")), head(new HeadType) {
    MainConfigScope::Parse(kHead, std::char_traits<char>::length(kHead));
    for (int b = 0; b < kBones; b++) skeleton->AddBone(("bone" + std::to_string(b)).c_str(), b == 0 ? -1 : 0);
    head->Load("BenchHead");
    head->BuildGrimaces(skeleton.GetRef());
    states.resize(kFaces);
    for (HeadState& s : states) {
      for (int r = 0; r < HeadBoneCount; r++) s.bones[r] = r + 1;
      s.current = 0;
      s.target = 1;
      s.forced = 1;
      s.blend = 0.5f;
      s.SetRandomLipSync(true, random);
    }
    pose.Resize(kBones);
  }
  void ResetPose() {
    for (int b = 0; b < kBones; b++) pose[b] = Matrix4P(M3Identity, Vector3(0.0f, 0.01f * static_cast<float>(b), 0.0f));
  }

  // First, so that it goes last: the head type is gone when the configuration is put back.
  MainConfigScope config;
  Ref<Skeleton> skeleton;
  Ref<HeadType> head;
  std::vector<HeadState> states;
  AutoArray<Matrix4P> pose;
  RandomGenerator random{7};
};

void BM_Ours_FaceBones(benchmark::State& state) {
  Faces faces;
  const Matrix4P headBone(M3Identity, VZero);
  const Vector3 look = Vector3(0.2f, 0.1f, 1.0f).Normalized();
  for (auto _ : state) {
    for (HeadState& s : faces.states) {
      s.Update(kStep, false, faces.random);
      // Keep the cross-fade half-way so every bone blends both grimaces.
      s.current = 0;
      s.blend = 0.5f;
      const FacePose pose = s.Pose(faces.head.GetRef());
      faces.ResetPose();
      faces.head->ApplyGrimaces(faces.pose, nullptr, pose, headBone, look);
      benchmark::DoNotOptimize(faces.pose[1].Position());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_Ours_FaceBones)->Unit(benchmark::kMicrosecond);

void BM_Peer_FaceBones(benchmark::State& state) {
  Faces faces;
  struct Lid {
    float start, max;
  };
  // The two grimaces' angles (radians) for the upper and lower lids.
  const float deg = 3.14159265f / 180.0f;
  const Lid calmUp{10 * deg, 20 * deg}, calmDown{5 * deg, 15 * deg}, alertUp{20 * deg, 30 * deg}, alertDown{2 * deg, 10 * deg};
  const float cosMax = std::cos(30 * deg);
  const Vector3 look = Vector3(0.2f, 0.1f, 1.0f).Normalized();
  std::vector<float> timers(kFaces, 0.0f), blinks(kFaces, 2.0f);
  for (auto _ : state) {
    for (int f = 0; f < kFaces; f++) {
      timers[f] -= kStep;
      if (timers[f] <= 0.0f) {
        blinks[f] += 6.0f * kStep;
        if (blinks[f] >= 1.0f) {
          blinks[f] = 0.0f;
          timers[f] = 1.0f + 5.0f * faces.random.RandomValue();
        }
      }
      const float x = blinks[f];
      const float closure = std::clamp(2.0f * x > 1.0f ? 2.0f - 2.0f * x : 2.0f * x, 0.0f, 1.0f);
      faces.ResetPose();
      Matrix3 eye;
      eye.SetDirectionAndUp(look, Vector3(0.0f, 1.0f, 0.0f));
      Vector3 limited = look;
      if (limited.z < cosMax) limited = Vector3(limited.x, limited.y, cosMax).Normalized();
      auto lid = [&](const Lid& l, float d) {
        const float a = std::asin(d * limited.y) + l.start;
        return Matrix3::RotationX(-d * std::min(l.max, std::max(a, 0.0f) * (1.0f - closure * closure)));
      };
      Matrix3 pupil;
      pupil.SetDiagonal(0.2f, 0.2f, 0.2f);
      for (int b = 1; b <= 8; b++) {
        Matrix3 calm, alert;
        if (b <= 2) {
          calm = alert = eye;
        } else if (b <= 4) {
          calm = lid(calmUp, 1.0f);
          alert = lid(alertUp, 1.0f);
        } else if (b <= 6) {
          calm = lid(calmDown, -1.0f);
          alert = lid(alertDown, -1.0f);
        } else {
          calm = alert = eye * pupil;
        }
        Matrix4P g;
        g.SetMultiplyScalar(Matrix4P(calm, VZero), 0.5f);
        g.AddMultiplied(Matrix4P(alert, VZero), 0.5f);
        faces.pose[b] = faces.pose[b] * g;
      }
      benchmark::DoNotOptimize(faces.pose[1].Position());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_Peer_FaceBones)->Unit(benchmark::kMicrosecond);

}  // namespace
