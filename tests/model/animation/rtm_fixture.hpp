#pragma once

// Animation files for the run-time animation tests: the fixtures written by
// rtm/write_rtm.py (with their *.expect sidecars of model-space bone matrices), their
// skeletons, and a writer of binarized files of any size built here from the file layout (every
// compressed block stored as LZO1X literals).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animation_fixture.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_cache.hpp"

namespace rtm_test {

inline std::string Fixture(const char* name) { return std::string(RTM_FIXTURES_DIR) + "/" + name; }

constexpr const char* kLongBone = "abcdefghijklmnopqrstuvwxyz012345";

// root, arm (child of root), hand (child of arm) and the 32-character bone (child of root).
inline Ref<Skeleton> TextSkeleton() {
  Ref<Skeleton> s = new Skeleton("text");
  s->AddBone("root", -1);
  s->AddBone("arm", 0);
  s->AddBone("hand", 1);
  s->AddBone(kLongBone, 0);
  return s;
}

// The chain b0 <- b1 <- ... <- b74 of the binarized fixtures.
inline Ref<Skeleton> ChainSkeleton() {
  Ref<Skeleton> s = new Skeleton("chain");
  for (int i = 0; i < 75; i++) s->AddBone(("b" + std::to_string(i)).c_str(), i - 1);
  return s;
}

inline Ref<AnimationRT> Load(const std::string& file, Skeleton* skeleton, bool reversed = false) {
  AnimationRTKey key;
  key.name = file.c_str();
  key.skeleton = skeleton;
  key.reversed = reversed;
  return new AnimationRT(key);
}

struct Expected {
  int phase;
  float time;
  std::string bone;
  float m[12];
};

inline std::vector<Expected> ReadExpect(const char* name) {
  std::ifstream in(Fixture(name));
  std::vector<Expected> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    Expected e;
    s >> e.phase >> e.time >> e.bone;
    for (float& v : e.m) s >> v;
    rows.push_back(e);
  }
  return rows;
}

inline void ExpectMatrix(const Matrix4P& got, const float* want, float tolerance, const std::string& what) {
  for (int i = 0; i < 12; i++) EXPECT_NEAR(got.Element(i), want[i], tolerance) << what << " element " << i;
}

// Every expected bone matrix at its phase's time.
inline void ExpectPoses(AnimationRT& animation, const Skeleton& skeleton, const char* expectFile, float tolerance) {
  for (const Expected& e : ReadExpect(expectFile)) {
    const int bone = skeleton.FindBone(e.bone.c_str());
    ASSERT_GE(bone, 0) << e.bone;
    ExpectMatrix(animation.BoneMatrixAt(e.time, bone), e.m, tolerance,
                 e.bone + " phase " + std::to_string(e.phase));
  }
}

// A compressed block as the reader expects it: as it is below 1,024 bytes, else LZO1X literals.
inline std::string Block(const std::string& data) {
  if (data.size() < 1024) return data;
  std::string out;
  const size_t rest = data.size() - 18;
  const size_t zeros = (rest - 1) / 255;
  out += '\0';
  out.append(zeros, '\0');
  out += static_cast<char>(rest - 255 * zeros);
  out += data;
  out += std::string("\x11\x00\x00", 3);
  return out;
}

// The half-float bits of a small whole number (bias 15, 10 mantissa bits).
inline uint16_t HalfOf(int v) {
  if (v == 0) return 0;
  int e = 0;
  while ((v >> (e + 1)) != 0) e++;
  return static_cast<uint16_t>(((e + 15) << 10) | (((v << 10) >> e) & 0x3FF));
}

// A binarized version-3 file: `bones` names n0, n1, ... (all roots), `phases` phases at times
// i / (phases - 1); every bone of phase p sits at (p, 0, 0) without rotation.
inline std::string BinaryFile(int bones, int phases, int preload) {
  anim_test::RecordBytes w;
  w.Int(0x52544D42).Int(3);
  w.data += '\0';
  w.Float(0).Float(0).Float(1);
  w.Int(phases).Int(preload).Int(bones).Int(bones);
  for (int b = 0; b < bones; b++) w.Str(("n" + std::to_string(b)).c_str());
  w.Int(phases);
  anim_test::RecordBytes times;
  for (int p = 0; p < phases; p++) times.Float(phases > 1 ? static_cast<float>(p) / (phases - 1) : 0.0f);
  w.data += Block(times.data);
  for (int p = 0; p < phases; p++) {
    w.Int(bones);
    std::string keys;
    for (int b = 0; b < bones; b++) {
      const uint16_t words[7] = {0, 0, 0, 16384, HalfOf(p), 0, 0};
      keys.append(reinterpret_cast<const char*>(words), sizeof(words));
    }
    w.data += Block(keys);
  }
  return w.data;
}

inline Ref<Skeleton> RootsSkeleton(int bones) {
  Ref<Skeleton> s = new Skeleton("roots");
  for (int b = 0; b < bones; b++) s->AddBone(("n" + std::to_string(b)).c_str(), -1);
  return s;
}

// Leaves the global cache as the test found it: empty, with no pending requests.
struct CacheScope {
  CacheScope() { Clear(); }
  ~CacheScope() { Clear(); }
  static void Clear() {
    AnimationRTCache::Instance().FlushLoadRequests();
    AnimationRTCache::Instance().FreeAll();
  }
};

}  // namespace rtm_test
