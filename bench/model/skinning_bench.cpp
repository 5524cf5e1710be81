// Skinning and run-time animation evaluation.
//
// Skinning: a weighted level of 50,000 vertices (four bones each, 32 bones) moved by its bone
// matrices, positions and normals: our SkinLevel against a plain reference loop over the same
// arrays, and against the memory bandwidth of the bytes it touches (a copy of the vertex,
// normal and weight arrays in, positions and normals out). Rate in vertices per second.
// RTMBlend: one animation of 64 bones (a chain of 8 bones under each of 8 roots) added to a
// blend between two phases and evaluated into the model-space matrices of every bone: packed
// transforms unpacked, interpolated and chained. Rate in bones per second; no peer.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_cache.hpp"
#include "model/animation/skinning.hpp"
#include "model/animation_context.hpp"
#include "model/shape.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kVertices = 50000;
constexpr int kBones = 32;

struct SkinInput {
  Ref<Shape> level;
  Matrix4P bones[kBones];
};

const SkinInput& Input() {
  static SkinInput* input = [] {
    auto* in = new SkinInput;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-2.0f, 2.0f);
    std::uniform_int_distribution<int> bone(0, kBones - 1);
    in->level = new Shape;
    for (int v = 0; v < kVertices; v++) {
      in->level->AddVertex(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(0, 1, 0), 0, 0, 0);
    }
    AutoArray<VertexBoneWeights>& w = in->level->Data().boneWeights;
    w.Resize(kVertices);
    for (int v = 0; v < kVertices; v++) {
      w[v].count = 4;
      const uint8_t weights[4] = {100, 80, 50, 25};
      for (int i = 0; i < 4; i++) w[v].entries[i] = {static_cast<uint8_t>(bone(rng)), weights[i]};
    }
    for (int b = 0; b < kBones; b++) {
      in->bones[b].SetRotationY(0.05f * b);
      in->bones[b].SetPosition(Vector3(0.1f * b, 0, 0));
    }
    return in;
  }();
  return *input;
}

void BM_Ours_Skinning(benchmark::State& state) {
  const SkinInput& in = Input();
  AnimationContext context;
  AutoArray<Vector3> normals;
  for (auto _ : state) {
    SkinLevel(nullptr, 0, *in.level, in.bones, kBones, context, &normals);
    benchmark::DoNotOptimize(context.Positions().Data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Ours_Skinning);

// The same sums written plainly over the level's arrays.
void BM_Peer_Skinning(benchmark::State& state) {
  const SkinInput& in = Input();
  const Shape& level = *in.level;
  const VertexTableData& data = *level.GetData();
  std::vector<Vector3, PeerAllocator<Vector3>> out(kVertices), normals(kVertices);
  for (auto _ : state) {
    for (int v = 0; v < kVertices; v++) {
      const VertexBoneWeights& w = data.boneWeights[v];
      const Vector3 p = level.Pos(v);
      const Vector3 n = level.Norm(v);
      Vector3 sp(0, 0, 0), sn(0, 0, 0);
      for (int i = 0; i < w.count; i++) {
        const Matrix4P& m = in.bones[w.entries[i].bone];
        const float f = w.entries[i].weight * (1.0f / 255.0f);
        sp += m.TransformPoint(p) * f;
        sn += m.Rotate(n) * f;
      }
      out[v] = sp;
      normals[v] = sn;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Peer_Skinning);

void BM_Ours_SkinningBandwidth(benchmark::State& state) { BM_Ours_Skinning(state); }
BENCHMARK(BM_Ours_SkinningBandwidth);

// What no skinning can beat: reading positions, packed normals and weight records and writing
// positions and normals, as plain copies.
void BM_Peer_SkinningBandwidth(benchmark::State& state) {
  const size_t in = kVertices * (sizeof(Vector3) + sizeof(uint32_t) + sizeof(VertexBoneWeights));
  const size_t out = kVertices * 2 * sizeof(Vector3);
  std::vector<char, PeerAllocator<char>> src(in, 1), dst(in > out ? in : out);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), in);
    benchmark::DoNotOptimize(dst.data());
    std::memset(dst.data(), 0, out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Peer_SkinningBandwidth);

// A binarized animation of 64 bones and 10 phases, loaded whole (blocks below 1,024 bytes are
// stored as they are).
std::string AnimationBytes(int bones, int phases) {
  std::string b;
  auto i32 = [&b](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto f32 = [&b](float v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  i32(0x52544D42);
  i32(3);
  b += '\0';
  f32(0);
  f32(0);
  f32(1);
  i32(phases);
  i32(1);
  i32(bones);
  i32(bones);
  for (int k = 0; k < bones; k++) b += "n" + std::to_string(k) + '\0';
  i32(phases);
  for (int p = 0; p < phases; p++) f32(static_cast<float>(p) / (phases - 1));
  for (int p = 0; p < phases; p++) {
    i32(bones);
    for (int k = 0; k < bones; k++) {
      Matrix4P m;
      m.SetRotationZ(0.01f * (p + 1) * (k % 8 + 1));
      m.SetPosition(Vector3(0, 0.1f, 0));
      const RTMKeyframe key = PackTransform(m);
      b.append(reinterpret_cast<const char*>(key.rotation), 8);
      b.append(reinterpret_cast<const char*>(key.position), 6);
    }
  }
  return b;
}

void BM_Ours_RTMBlend(benchmark::State& state) {
  constexpr int kAnimBones = 64;
  Ref<Skeleton> skeleton = new Skeleton("bench");
  for (int k = 0; k < kAnimBones; k++) skeleton->AddBone(("n" + std::to_string(k)).c_str(), k % 8 == 0 ? -1 : k - 1);
  const std::string bytes = AnimationBytes(kAnimBones, 10);
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  AnimationRTKey key;
  key.name = "bench.rtm";
  key.skeleton = skeleton;
  Ref<AnimationRT> anim = new AnimationRT(key, in);
  AutoArray<Matrix4P> matrices;
  float t = 0.0f;
  for (auto _ : state) {
    AnimationBlend blend;
    anim->AddToBlend(blend, t, 1.0f, 1.0f);
    anim->BoneMatrices(blend, matrices);
    benchmark::DoNotOptimize(matrices.Data());
    t += 0.013f;
    if (t > 1.0f) t -= 1.0f;
  }
  AnimationRTCache::Instance().FlushLoadRequests();
  state.SetItemsProcessed(state.iterations() * kAnimBones);
}
BENCHMARK(BM_Ours_RTMBlend);

}  // namespace
