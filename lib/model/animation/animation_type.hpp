#pragma once

// Model animation types: one animation of a skinned model, read from one class of an
// `Animations` configuration class, that moves, turns or hides one bone as a function of a
// single float, its source value. A type is loaded once per model and shared by every object
// that shows the model; for every level of detail it keeps the bone it moves and, for the
// rotations and translations, the pivot and axis that the level's selections or the memory
// points define.
//
// The source value is mapped to a phase through minValue..maxValue (wrapped by the address
// mode, then clamped to phaseBeg..phaseEnd) and the phase gives the transform. Matrices act on
// column vectors: p' = M p.
//
// Only models animated through a skeleton (model kind 2) are bound to levels; elsewhere every
// level stays unbound and the rotations and translations give the identity there.
//
// Binary form (model files; 32-bit values as 4 raw bytes, strings NUL-terminated):
//   Serialize: type id (written here; read first by CreateAnimationTypeById), name, source,
//     phaseBeg, phaseEnd, minValue, maxValue, sourceAddress, then per type: angle0/offset0 and
//     angle1/offset1; direct: axisPos, axisDir, angle (radians), axisOffset; hide: hideValue.
//   SerializeLevel: before version 32 one dropped word (written -1); bone; for rotations and
//     translations with a bone, the level's center and axis.
//
// Main thread only (the types are read by drawing preparation once bound).

#include <cstdint>

#include "config/strings/enum_names.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

class LODShape;
class Shape;

enum AnimationTypeId : int32_t {
  AnimTypeRotation = 0,
  AnimTypeRotationX = 1,
  AnimTypeRotationY = 2,
  AnimTypeRotationZ = 3,
  AnimTypeTranslation = 4,
  AnimTypeTranslationX = 5,
  AnimTypeTranslationY = 6,
  AnimTypeTranslationZ = 7,
  AnimTypeDirect = 8,
  AnimTypeHide = 9,
};

enum AnimationAddressMode : int32_t { AnimAddressClamp = 0, AnimAddressLoop = 1, AnimAddressMirror = 2 };

// "Clamp", "Loop", "Mirror".
const ValueNameEntry* AnimationAddressModeNames();

constexpr int kAnimationMaxLevels = 32;

class AnimationType : public RefCount {
public:
  AnimationType() = default;
  ~AnimationType() override = default;
  AnimationType(const AnimationType&) = delete;
  AnimationType& operator=(const AnimationType&) = delete;

  const RStringCT& GetName() const { return name_; }
  const RStringCT& GetSource() const { return source_; }
  float PhaseBeg() const { return phaseBeg_; }
  float PhaseEnd() const { return phaseEnd_; }
  float MinValue() const { return minValue_; }
  float MaxValue() const { return maxValue_; }
  AnimationAddressMode SourceAddress() const { return sourceAddress_; }

  // The value mapped onto out0..out1: wrapped (Loop, Mirror), clamped to phaseBeg..phaseEnd,
  // then interpolated over minValue..maxValue.
  float GetPhase(float value, float out0, float out1) const;
  // The source values over which the animation changes (the whole float range when wrapped).
  void GetValueRange(float& low, float& high) const;

  // Reads the common keys, then the type's own (the class of one animation).
  virtual void Load(const ParamEntryPtr& cls, LODShape* model);
  virtual void InitLevel(LODShape* model, int level) = 0;
  virtual void DeinitLevel(LODShape* model, int level) {}
  virtual int GetClassSize() const = 0;
  virtual int GetBone(int level) const = 0;
  virtual void GetTransform(Matrix4P& out, int level, float value) const = 0;
  virtual Vector3 GetCenter() const = 0;
  virtual Vector3 GetLevelCenter(int level) const = 0;
  virtual void SerializeLevel(SerializeBinStream& f, int level) = 0;
  virtual void Serialize(SerializeBinStream& f);
  virtual AnimationTypeId GetTypeId() const = 0;
  // Turns the bound data half a turn about the vertical axis (x and z negated).
  virtual void Reverse(LODShape* model) = 0;

protected:
  RStringCT name_;
  RStringCT source_;
  float phaseBeg_ = 0.0f;
  float phaseEnd_ = 1.0f;
  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  AnimationAddressMode sourceAddress_ = AnimAddressClamp;
};

// A new type from the class of one animation, loaded; null for "disabled" and for an unknown
// `type` ("Unknown animation type %s").
AnimationType* CreateAnimationType(const ParamEntryPtr& cls, LODShape* model);
// Reads a type id and makes an empty type of it (it reads itself with Serialize next); null with
// "Unknown animation type %d" for an id outside the table.
AnimationType* CreateAnimationTypeById(SerializeBinStream& f);

// ---- Per-level binding objects

class AnimationBase {
public:
  AnimationBase();
  virtual ~AnimationBase() = default;

  struct SelectionNames {
    const RStringPooled* name;
    const RStringPooled* alternative;
  };
  virtual SelectionNames GetSelectionNames() const = 0;
  // The skeleton's bone of the selection's name for a level where the level holds no such
  // selection.
  virtual int FindBone(LODShape* model, int level) const;
  virtual void SerializeLevel(SerializeBinStream& f, int level);
  virtual void Serialize(SerializeBinStream& f) {}
  virtual void Reverse(LODShape* model) {}

  int GetBone(int level) const { return level >= 0 && level < kAnimationMaxLevels ? bone_[level] : -1; }
  void SetBone(int level, int bone) { bone_[level] = bone; }
  void ClearBones();
  bool IsInitialized() const { return initialized_ != 0; }
  void SetInitialized() { initialized_ = 1; }
  // Step 1 of binding a level (model kind 2 only): the bone of the selection.
  void BindBone(LODShape* model, int level);

protected:
  int32_t bone_[kAnimationMaxLevels];
  uint8_t initialized_ = 0;
};

// The selection pair itself; used by the direct and hide types.
class Animation : public AnimationBase {
public:
  SelectionNames GetSelectionNames() const override { return {&name_, &alternative_}; }
  // Both names in lower case.
  void SetNames(const char* name, const char* alternative);

private:
  RStringPooled name_;
  RStringPooled alternative_;
};

class AnimationRotation;

// How a rotation or translation finds its pivot and axis in a level.
class AnimationAxisDef {
public:
  virtual ~AnimationAxisDef() = default;
  virtual void InitLevel(AnimationRotation& anim, LODShape* model, int level) = 0;
  // Whether the axis selections the definition needs exist for the level.
  virtual bool CheckAxis(LODShape* model, int level) const = 0;

  RStringPooled selection;
  RStringPooled alternative;
  RStringPooled name1;
  RStringPooled name2;
  uint8_t memory = 1;

protected:
  // Whether a named selection of that name is in the memory level (memory set) or the level.
  bool NameExists(LODShape* model, int level, const RStringPooled& name) const;
};

class AnimationRotationDef : public AnimationAxisDef {};
class AnimationTranslationDef : public AnimationAxisDef {};

class AnimationRotationAxisDef : public AnimationRotationDef {
public:
  void InitLevel(AnimationRotation& anim, LODShape* model, int level) override;
  bool CheckAxis(LODShape* model, int level) const override;
};
class AnimationRotationOrientedAxisDef : public AnimationRotationDef {
public:
  void InitLevel(AnimationRotation& anim, LODShape* model, int level) override;
  bool CheckAxis(LODShape* model, int level) const override;
};
class AnimationRotationAxisAlignedAxisDef : public AnimationRotationDef {
public:
  void InitLevel(AnimationRotation& anim, LODShape* model, int level) override;
  bool CheckAxis(LODShape* model, int level) const override;
};
class AnimationTranslationAxisDef : public AnimationTranslationDef {
public:
  void InitLevel(AnimationRotation& anim, LODShape* model, int level) override;
  bool CheckAxis(LODShape* model, int level) const override;
};
class AnimationTranslationOrientedAxisDef : public AnimationTranslationDef {
public:
  void InitLevel(AnimationRotation& anim, LODShape* model, int level) override;
  bool CheckAxis(LODShape* model, int level) const override;
};
class AnimationTranslationAxisAlignedAxisDef : public AnimationTranslationDef {
public:
  void InitLevel(AnimationRotation& anim, LODShape* model, int level) override;
  bool CheckAxis(LODShape* model, int level) const override { return true; }
};

// A bone with a pivot and an axis per level. AnimationTranslation is the same class under the
// name that tells its use.
class AnimationRotation : public AnimationBase {
public:
  SelectionNames GetSelectionNames() const override;
  int FindBone(LODShape* model, int level) const override;
  void SerializeLevel(SerializeBinStream& f, int level) override;
  void Reverse(LODShape* model) override;

  // Binds the level: the bone, then the definition's pivot and axis.
  void InitLevel(LODShape* model, int level);
  void SetDefinition(AnimationAxisDef* def);
  const AnimationAxisDef* Definition() const { return def_.Get(); }

  const Vector3& Center(int level) const { return center_[level]; }
  const Vector3& Axis(int level) const { return axis_[level]; }
  void SetCenter(int level, const Vector3& c) { center_[level] = c; }
  void SetAxis(int level, const Vector3& a) { axis_[level] = a; }
  // The first bound level's pivot, zero when none is bound.
  Vector3 FirstBoundCenter() const;

  // p' = R (p - center) + center, R the axis-aligned turns by -angle (rows as in the .cpp).
  void GetRotationX(Matrix4P& out, float angle, int level) const;
  void GetRotationY(Matrix4P& out, float angle, int level) const;
  void GetRotationZ(Matrix4P& out, float angle, int level) const;
  // p' = p + offset along the model axis.
  void GetTranslationX(Matrix4P& out, float offset, int level) const;
  void GetTranslationY(Matrix4P& out, float offset, int level) const;
  void GetTranslationZ(Matrix4P& out, float offset, int level) const;

private:
  Vector3 center_[kAnimationMaxLevels];
  Vector3 axis_[kAnimationMaxLevels];
  OwnedPtr<AnimationAxisDef> def_;
};
using AnimationTranslation = AnimationRotation;

// ---- The types

class AnimationRotationType : public AnimationType {
public:
  void Load(const ParamEntryPtr& cls, LODShape* model) override;
  void InitLevel(LODShape* model, int level) override { anim_.InitLevel(model, level); }
  int GetClassSize() const override { return static_cast<int>(sizeof(*this)); }
  int GetBone(int level) const override { return anim_.GetBone(level); }
  void GetTransform(Matrix4P& out, int level, float value) const override;
  Vector3 GetCenter() const override { return anim_.FirstBoundCenter(); }
  Vector3 GetLevelCenter(int level) const override;
  void SerializeLevel(SerializeBinStream& f, int level) override { anim_.SerializeLevel(f, level); }
  void Serialize(SerializeBinStream& f) override;
  AnimationTypeId GetTypeId() const override { return AnimTypeRotation; }
  void Reverse(LODShape* model) override { anim_.Reverse(model); }

  AnimationRotation& Anim() { return anim_; }
  const AnimationRotation& Anim() const { return anim_; }
  float Angle0() const { return angle0_; }
  float Angle1() const { return angle1_; }

protected:
  AnimationRotation anim_;
  float angle0_ = 0.0f;
  float angle1_ = 0.0f;
};

class AnimationRotationAxisAlignedBaseType : public AnimationRotationType {
public:
  void Load(const ParamEntryPtr& cls, LODShape* model) override;
};

template <void (AnimationRotation::*Turn)(Matrix4P&, float, int) const, AnimationTypeId Id>
class AnimationRotationAxisAlignedType : public AnimationRotationAxisAlignedBaseType {
public:
  int GetClassSize() const override { return static_cast<int>(sizeof(*this)); }
  AnimationTypeId GetTypeId() const override { return Id; }
  void GetTransform(Matrix4P& out, int level, float value) const override {
    if (anim_.GetBone(level) < 0) {
      out = M4Identity;
      return;
    }
    (anim_.*Turn)(out, GetPhase(value, angle0_, angle1_), level);
  }
};
using AnimationRotationXType = AnimationRotationAxisAlignedType<&AnimationRotation::GetRotationX, AnimTypeRotationX>;
using AnimationRotationYType = AnimationRotationAxisAlignedType<&AnimationRotation::GetRotationY, AnimTypeRotationY>;
using AnimationRotationZType = AnimationRotationAxisAlignedType<&AnimationRotation::GetRotationZ, AnimTypeRotationZ>;

class AnimationTranslationType : public AnimationType {
public:
  void Load(const ParamEntryPtr& cls, LODShape* model) override;
  void InitLevel(LODShape* model, int level) override { anim_.InitLevel(model, level); }
  int GetClassSize() const override { return static_cast<int>(sizeof(*this)); }
  int GetBone(int level) const override { return anim_.GetBone(level); }
  void GetTransform(Matrix4P& out, int level, float value) const override;
  Vector3 GetCenter() const override { return anim_.FirstBoundCenter(); }
  Vector3 GetLevelCenter(int level) const override;
  void SerializeLevel(SerializeBinStream& f, int level) override { anim_.SerializeLevel(f, level); }
  void Serialize(SerializeBinStream& f) override;
  AnimationTypeId GetTypeId() const override { return AnimTypeTranslation; }
  void Reverse(LODShape* model) override { anim_.Reverse(model); }

  AnimationTranslation& Anim() { return anim_; }
  const AnimationTranslation& Anim() const { return anim_; }

protected:
  AnimationTranslation anim_;
  float offset0_ = 0.0f;
  float offset1_ = 0.0f;
};

class AnimationTranslationAxisAlignedBaseType : public AnimationTranslationType {
public:
  void Load(const ParamEntryPtr& cls, LODShape* model) override;
};

// Moves every level, bound or not, by the mapped value itself along a model axis.
template <void (AnimationRotation::*Move)(Matrix4P&, float, int) const, AnimationTypeId Id>
class AnimationTranslationAxisAlignedType : public AnimationTranslationAxisAlignedBaseType {
public:
  int GetClassSize() const override { return static_cast<int>(sizeof(*this)); }
  AnimationTypeId GetTypeId() const override { return Id; }
  void GetTransform(Matrix4P& out, int level, float value) const override {
    (anim_.*Move)(out, GetPhase(value, minValue_, maxValue_), level);
  }
};
using AnimationTranslationXType =
    AnimationTranslationAxisAlignedType<&AnimationRotation::GetTranslationX, AnimTypeTranslationX>;
using AnimationTranslationYType =
    AnimationTranslationAxisAlignedType<&AnimationRotation::GetTranslationY, AnimTypeTranslationY>;
using AnimationTranslationZType =
    AnimationTranslationAxisAlignedType<&AnimationRotation::GetTranslationZ, AnimTypeTranslationZ>;

// "direct": a turn about an axis through a point and a shift along it, both by the phase.
class AnimationGenericType : public AnimationType {
public:
  AnimationGenericType() = default;
  void Load(const ParamEntryPtr& cls, LODShape* model) override;
  void InitLevel(LODShape* model, int level) override { anim_.BindBone(model, level); }
  int GetClassSize() const override { return static_cast<int>(sizeof(*this)); }
  int GetBone(int level) const override { return anim_.GetBone(level); }
  void GetTransform(Matrix4P& out, int level, float value) const override;
  Vector3 GetCenter() const override;
  Vector3 GetLevelCenter(int level) const override { return GetCenter(); }
  void SerializeLevel(SerializeBinStream& f, int level) override { anim_.SerializeLevel(f, level); }
  void Serialize(SerializeBinStream& f) override;
  AnimationTypeId GetTypeId() const override { return AnimTypeDirect; }
  void Reverse(LODShape* model) override;

private:
  Animation anim_;
  Vector3 axisPos_;
  Vector3 axisDir_;
  float angle_ = 0.0f;
  float axisOffset_ = 0.0f;
};

// "hide": every point goes to the model origin once the phase reaches hideValue.
class AnimationHideType : public AnimationType {
public:
  void Load(const ParamEntryPtr& cls, LODShape* model) override;
  void InitLevel(LODShape* model, int level) override { anim_.BindBone(model, level); }
  int GetClassSize() const override { return static_cast<int>(sizeof(*this)); }
  int GetBone(int level) const override { return anim_.GetBone(level); }
  void GetTransform(Matrix4P& out, int level, float value) const override;
  Vector3 GetCenter() const override;
  Vector3 GetLevelCenter(int level) const override { return GetCenter(); }
  void SerializeLevel(SerializeBinStream& f, int level) override { anim_.SerializeLevel(f, level); }
  void Serialize(SerializeBinStream& f) override;
  AnimationTypeId GetTypeId() const override { return AnimTypeHide; }
  void Reverse(LODShape* model) override {}
  float HideValue() const { return hideValue_; }

private:
  float hideValue_ = 1.0f;
  Animation anim_;
};
