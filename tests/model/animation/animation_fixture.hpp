#pragma once

// A skinned model built in memory for the animation tests:
//   skeleton: root, arm (child of root), hand (child of arm), lid (child of root);
//   level 0 (resolution 1): points 0..3 at (0,0,0), (1,0,0), (2,0,0), (0,1,0) with selections
//     "root" {0}, "arm" {1}, "hand" {2}, "lid" {3} and "hand_axis" {2, 0} (points of the level
//     itself: an axis found without the memory level);
//   level 1 (resolution 2): the same points and selections but no "hand_axis";
//   memory level: "arm_begin" (1,0,0), "arm_end" (1,0,2), "arm_axis" {(1,0,0), (1,0,2),
//     (1,0,1)}, "one_point" {(3,0,0)}, "no_point" {}.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "model/special_levels.hpp"

namespace anim_test {

inline void AddSelection(Shape& level, const char* name, std::initializer_list<int16_t> points) {
  const IndexSelection none;
  const IndexSelection p(points.begin(), static_cast<int>(points.size()));
  level.AddNamedSel(NamedSelection(name, p, none));
}

inline Ref<Shape> MakeBodyLevel(bool withHandAxis) {
  Ref<Shape> level = new Shape;
  const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
  for (const Vector3& p : points) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  AddSelection(*level, "root", {0});
  AddSelection(*level, "arm", {1});
  AddSelection(*level, "hand", {2});
  AddSelection(*level, "lid", {3});
  if (withHandAxis) AddSelection(*level, "hand_axis", {2, 0});
  for (int b = 0; b < 4; b++) level->SubSkeletonToSkeleton().Add(b);
  return level;
}

inline Ref<Shape> MakeMemoryLevel() {
  Ref<Shape> level = new Shape;
  const Vector3 points[] = {{1, 0, 0}, {1, 0, 2}, {3, 0, 0}, {1, 0, 1}};
  for (const Vector3& p : points) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  AddSelection(*level, "arm_begin", {0});
  AddSelection(*level, "arm_end", {1});
  AddSelection(*level, "arm_axis", {0, 1, 3});
  AddSelection(*level, "one_point", {2});
  AddSelection(*level, "no_point", {});
  return level;
}

inline Ref<Skeleton> MakeSkeleton() {
  Ref<Skeleton> skeleton = new Skeleton("testSkeleton");
  skeleton->AddBone("root", -1);
  skeleton->AddBone("arm", 0);
  skeleton->AddBone("hand", 1);
  skeleton->AddBone("lid", 0);
  return skeleton;
}

// Fills an empty model: levels 0 and 1 and the memory level (index 2); skinned unless told
// otherwise.
inline void FillSkinnedModel(LODShape& model, bool skinned = true) {
  model.AddShape(MakeBodyLevel(true), 1.0f);
  model.AddShape(MakeBodyLevel(false), 2.0f);
  model.AddShape(MakeMemoryLevel(), Resolution::kMemory);
  model.ScanSpecialLevels();
  if (skinned) {
    model.SetModelKind(2);
    model.SetSkeleton(MakeSkeleton());
  }
}

inline Ref<LODShape> MakeSkinnedModel(bool skinned = true) {
  Ref<LODShape> model = new LODShape;
  model->SetName("test\\arm.t3d");
  FillSkinnedModel(*model, skinned);
  return model;
}

inline void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Little-endian record bytes written from the file layout, independently of the readers under
// test: 32-bit integers, floats and NUL-terminated texts. `Self` is the writer that chains.
template <class Self>
struct RecordWriter {
  std::string data;
  Self& Int(int32_t v) {
    for (int i = 0; i < 4; i++) data += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return static_cast<Self&>(*this);
  }
  Self& Float(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return Int(v);
  }
  Self& Str(const char* s) {
    data += s;
    data += '\0';
    return static_cast<Self&>(*this);
  }
};
struct RecordBytes : RecordWriter<RecordBytes> {};

}  // namespace anim_test
