// Posing 100 soldiers on the sample soldier's skeleton (its 24 bones and their parents, read
// from the content's model description "content/models/soldier.txt"): each soldier is halfway through the blend of two moves whose animations turn every bone by its
// own small angles, and his level's bone matrices are built (Man::PrepareBoneMatrices: the
// blend of the two moves' keyframes per bone, the parent products, the level's bone table).
// The peer is a plain glm loop doing the same per bone: the slerp of the two keyframe
// rotations, the blend of their positions, the local matrix and its product with the parent's.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "sim/soldier/soldier.hpp"
#include "support/main_config_scope.hpp"

namespace {

constexpr int kSoldiers = 100;

// The sample soldier's bones in the order the model lists them (every parent before its
// children), each with its parent's index.
struct SampleBones {
  std::vector<std::string> names;
  std::vector<int> parents;
  SampleBones() {
    const std::string path = std::string(SIM_CONTENT_DIR) + "/models/soldier.txt";
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string key, name, parent;
      if (!(words >> key) || key != "bone" || !(words >> name)) continue;
      words >> parent;
      int index = -1;
      for (size_t i = 0; i < names.size(); i++)
        if (names[i] == parent) index = static_cast<int>(i);
      names.push_back(name);
      parents.push_back(index);
    }
    if (names.empty()) {
      std::fprintf(stderr, "no bones in %s\n", path.c_str());
      std::abort();
    }
  }
};
const SampleBones& Bones() {
  static const SampleBones bones;
  return bones;
}

const char* kConfig = R"(
class MoveBase {
  file = ""; looped = 1; actions = "StandActions"; speed = 1; relSpeedMin = 1; relSpeedMax = 1;
  soundEnabled = 0; soundOverride = ""; soundEdge[] = {}; equivalentTo = ""; interpolationSpeed = 6;
  interpolationRestart = 0; walkcycles = 1; terminal = 0; preload = 0;
  disableWeapons = 0; enableOptics = 0; showWeaponAim = 0; forceAim = 0; enableMissile = 0;
  enableBinocular = 0; showItemInHand = 0; showItemInRightHand = 0; showHandGun = 0;
  leftHandIKCurve[] = {}; rightHandIKCurve[] = {}; canPullTrigger = 0; headBobStrength = 0; headBobMode = 0;
  disableWeaponsLong = 0; onLandBeg = 0; onLandEnd = 0; enableAutoActions = 0; onLadder = 0;
  enableDirectControl = 0; duty = 0; visibleSize = 1; aimPrecision = 1;
  aiming = "empty"; aimingBody = "empty"; leaning = "empty"; legs = "empty"; head = "empty";
  leaningFactorBeg = 0; leaningFactorEnd = 0; leaningFactorZeroPoint = 0; limitGunMovement = 1;
  variantsPlayer[] = {}; variantsAI[] = {""}; variantAfter[] = {0, 0, 0};
  collisionShape = ""; hasCollShapeSafe = 0; collisionShapeSafe = ""; boundingSphere = 1; weaponIK = 0;
  mask = "empty";
};
class BenchPoseMoves {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
  };
  class BlendAnims { empty[] = {}; };
  class States { class Stand : MoveBase {}; class Walk : MoveBase {}; };
};
class CfgVehicles { class BenchPoseMan { scope = 2; model = ""; simulation = "soldier"; moves = "BenchPoseMoves"; }; };
)";

int Parent(int bone) { return Bones().parents[bone]; }

// The rotation of a bone in one move: about z by a bone's own small angle, about x by another.
glm::quat Rotation(int move, int bone) {
  const float a = 0.02f * static_cast<float>((bone * 7 + move * 3) % 11) - 0.1f;
  const float b = 0.015f * static_cast<float>((bone * 5 + move) % 9) - 0.06f;
  return glm::angleAxis(a, glm::vec3(0, 0, 1)) * glm::angleAxis(b, glm::vec3(1, 0, 0));
}
glm::vec3 Offset(int bone) { return glm::vec3(0.0f, Parent(bone) < 0 ? 1.0f : 0.06f, 0.0f); }

// A binarized one-phase animation of the skeleton (version 3): rotations as 14-bit fixed point,
// positions as half floats.
Ref<AnimationRT> MoveAnimation(Skeleton* skeleton, int move) {
  const int boneCount = static_cast<int>(Bones().names.size());
  std::string w;
  auto i32 = [&](int32_t v) { w.append(reinterpret_cast<const char*>(&v), 4); };
  auto f32 = [&](float v) { w.append(reinterpret_cast<const char*>(&v), 4); };
  i32(0x52544D42);
  i32(3);
  w += '\0';
  f32(0), f32(0), f32(1);
  i32(1), i32(1), i32(boneCount), i32(boneCount);
  for (int b = 0; b < boneCount; b++) w += skeleton->GetBone(b).CStr() + std::string(1, '\0');
  i32(1);
  f32(0.0f);
  i32(boneCount);
  for (int b = 0; b < boneCount; b++) {
    // Keyframes are the bones' model-space transforms composed from the parents'.
    const glm::quat q = Rotation(move, b);
    const uint16_t words[7] = {static_cast<uint16_t>(static_cast<int16_t>(std::lround(q.x * 16384))),
                               static_cast<uint16_t>(static_cast<int16_t>(std::lround(q.y * 16384))),
                               static_cast<uint16_t>(static_cast<int16_t>(std::lround(q.z * 16384))),
                               static_cast<uint16_t>(static_cast<int16_t>(std::lround(q.w * 16384))),
                               Half(Offset(b).x).Bits(), Half(Offset(b).y).Bits(), Half(Offset(b).z).Bits()};
    w.append(reinterpret_cast<const char*>(words), sizeof(words));
  }
  AnimationRTKey key;
  key.name = move ? "walk.rtm" : "stand.rtm";
  key.skeleton = skeleton;
  QIStrStream in(w.data(), static_cast<uint32_t>(w.size()));
  return new AnimationRT(key, in);
}

// Made for each run of the benchmark and gone before it returns, while the banks and caches
// that its soldier type goes back to on destruction are still there.
struct Fixture {
  // First, so that it goes last: the configuration is put back once the type is gone.
  MainConfigScope config;
  Ref<Skeleton> skeleton = new Skeleton("benchpose");
  Ref<LODShape> model = new LODShape;
  Ref<ManType> type;
  std::vector<Ref<Soldier>> soldiers;

  Fixture() {
    const int boneCount = static_cast<int>(Bones().names.size());
    for (int b = 0; b < boneCount; b++) skeleton->AddBone(Bones().names[b].c_str(), Parent(b));
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    level->SkeletonToSubSkeleton().Resize(boneCount);
    for (int b = 0; b < boneCount; b++) {
      level->SubSkeletonToSkeleton().Add(b);
      level->SkeletonToSubSkeleton()[b].Add(b);
    }
    model->AddShape(level.GetRef(), 1.0f);
    model->SetSkeleton(skeleton.GetRef());
    MainConfigScope::Parse(kConfig, std::char_traits<char>::length(kConfig));
    type = new ManType("BenchPoseMan");
    type->Load(MainConfig() >> "CfgVehicles" >> "BenchPoseMan");
    MovesTypeMan& moves = *type->GetMovesType();
    const int stand = moves.GetMoveIndex("Stand"), walk = moves.GetMoveIndex("Walk");
    moves.GetMoveInfo(stand)->animation = MoveAnimation(skeleton.GetRef(), 0);
    moves.GetMoveInfo(walk)->animation = MoveAnimation(skeleton.GetRef(), 1);
    for (int i = 0; i < kSoldiers; i++) {
      Ref<Soldier> s = new Soldier(type.GetRef(), 0);
      MoveBlend& blend = s->MovesBlend();
      blend.primary.move.id = stand;
      blend.secondary.move.id = walk;
      blend.factor = 0.5f;
      soldiers.push_back(s);
    }
  }
  ~Fixture() {
    soldiers.clear();
    type.Free();
    Man::ClearSharedCaches();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
};

void BM_Ours_PrepareBoneMatrices(benchmark::State& state) {
  const int boneCount = static_cast<int>(Bones().names.size());
  Fixture f;
  AutoArray<Matrix4P> bones;
  for (auto _ : state) {
    for (Ref<Soldier>& s : f.soldiers) {
      const ManVisualState& vs = *DynCast<const ManVisualState>(s->GetVisualState());
      s->PrepareBoneMatrices(bones, vs, *f.model, 0);
      benchmark::DoNotOptimize(bones.Data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSoldiers);
  // Where the last limb ends: the same figure as the peer's shows the same pose.
  state.counters["bones"] = boneCount;
  state.counters["tip.x"] = bones.Size() == boneCount ? bones[boneCount - 1].Position().x : -1.0;
  state.counters["tip.y"] = bones.Size() == boneCount ? bones[boneCount - 1].Position().y : -1.0;
}
BENCHMARK(BM_Ours_PrepareBoneMatrices)->Unit(benchmark::kMicrosecond);

void BM_Peer_PrepareBoneMatrices(benchmark::State& state) {
  const int boneCount = static_cast<int>(Bones().names.size());
  std::vector<glm::quat> qa(boneCount), qb(boneCount);
  std::vector<glm::vec3> pa(boneCount), pb(boneCount);
  // The keyframes' quaternions turn the other way round from glm's: the peer takes their
  // conjugates so that both build the same pose.
  for (int b = 0; b < boneCount; b++) {
    qa[b] = glm::conjugate(Rotation(0, b)), qb[b] = glm::conjugate(Rotation(1, b));
    pa[b] = pb[b] = Offset(b);
  }
  std::vector<glm::mat4> out(boneCount);
  for (auto _ : state) {
    for (int s = 0; s < kSoldiers; s++) {
      for (int b = 0; b < boneCount; b++) {
        glm::mat4 local = glm::mat4_cast(glm::slerp(qa[b], qb[b], 0.5f));
        local[3] = glm::vec4(glm::mix(pa[b], pb[b], 0.5f), 1.0f);
        const int parent = Parent(b);
        out[b] = parent >= 0 ? out[parent] * local : local;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSoldiers);
  state.counters["bones"] = boneCount;
  state.counters["tip.x"] = out[boneCount - 1][3].x;
  state.counters["tip.y"] = out[boneCount - 1][3].y;
}
BENCHMARK(BM_Peer_PrepareBoneMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace
