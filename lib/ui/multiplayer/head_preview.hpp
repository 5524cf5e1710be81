#pragma once

// CHead: the 3D head preview of the identity displays. It shows the head of a face (the head
// class its CfgFaces class names) with a pair of glasses, and animates it on a head state of its
// own as a living soldier's face moves: it blinks, its eyes and lids follow the look, its pupils
// follow the light and its mouth moves while random lip-sync is on. The caller draws the head
// object with the bone matrices ApplyFace gives.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/vector3.hpp"
#include "sim/soldier/face/face_animation.hpp"
#include "sim/soldier/face/head_type.hpp"

class CHead {
public:
  CHead() = default;
  ~CHead();
  CHead(const CHead&) = delete;
  CHead& operator=(const CHead&) = delete;

  // The head of CfgFaces.<faceType>.<face> (its "Default" class when that face is missing; no
  // head when neither exists) and the glasses class ("None" for an empty name). The head state
  // starts over.
  void SetFace(const char* faceType, const char* face, const char* glasses);
  // The skeleton bones the face moves (head, eyes, lids, pupils, in HeadBoneRole order).
  void SetBones(const int32_t (&bones)[HeadBoneCount]);
  // The grimace the face rests in, by name (none when the head has no such grimace).
  void SetExpression(const char* grimace);
  void SetRandomLipSync(bool on) { state_.SetRandomLipSync(on, random_); }
  // One step of the face: the preview's head is never dead.
  void Simulate(float deltaT);
  // The scene brightness for the pupils (0.0003 .. 4).
  void SetLight(float light) { light_ = light; }

  HeadType* GetHeadType() const { return head_.GetRef(); }
  GlassesType* GetGlassesType() const { return glasses_.GetRef(); }
  const HeadState& State() const { return state_; }
  HeadState& State() { return state_; }
  // The face to draw now.
  FacePose Pose() const;
  // The face's grimaces on the bone matrices of the head model (one per skeleton bone), with
  // the head bone's matrix and the look direction in model space.
  void ApplyFace(AutoArray<Matrix4P>& matrices, const Matrix4P& headBone, const Vector3& look) const;

private:
  void Release();

  Ref<HeadType> head_;
  Ref<GlassesType> glasses_;
  HeadState state_;
  RandomGenerator random_{0x4845u};
  float light_ = 1.0f;
};
