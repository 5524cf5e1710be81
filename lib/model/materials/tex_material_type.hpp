#pragma once

// Material kinds. One material definition serves several uses: ordinary models, roads, and
// terrain segments whose vertices are stored relative to the segment. The kind is part of the
// bank key; asking the bank for a name with another kind gives a copy of the normal material
// that the kind has changed for its use (ApplyTo).
//
// Kinds compare by double dispatch: IsEqual asks the other type whether it is of this type's
// kind (and, for derived kinds, equal to it).
//
// Thread affinity: kinds are immutable once made; shared between threads freely.

#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"

class TexMaterial;
class TexMaterialTypeRoad;
class TexMaterialTypeModelSpace;
class TexMaterialTypeSimpleTerrain;

class TexMaterialType : public RefCount {
public:
  // Every kind answers false, the derived ones too.
  virtual bool IsDerived() const { return false; }
  // Whether this type is of that kind (and, for the derived kinds, equal to `type`).
  virtual bool EqualsNormal(const TexMaterialType& type) const { return false; }
  virtual bool EqualsRoad(const TexMaterialTypeRoad& type) const { return false; }
  virtual bool EqualsModelSpace(const TexMaterialTypeModelSpace& type) const { return false; }
  virtual bool EqualsSimpleTerrain(const TexMaterialTypeSimpleTerrain& type) const { return false; }
  virtual bool IsEqual(const TexMaterialType& other) const = 0;
  // Changes a material derived for this kind (the material is loaded).
  virtual void ApplyTo(TexMaterial& material) const = 0;
};

class TexMaterialTypeNormal : public TexMaterialType {
public:
  bool EqualsNormal(const TexMaterialType&) const override { return true; }
  bool IsEqual(const TexMaterialType& other) const override { return other.EqualsNormal(*this); }
  void ApplyTo(TexMaterial&) const override {}
};

// A kind made from another kind.
class TexMaterialTypeDerived : public TexMaterialType {
public:
  explicit TexMaterialTypeDerived(const TexMaterialType* base) : base_(const_cast<TexMaterialType*>(base)) {}
  const TexMaterialType* GetBase() const { return base_; }

private:
  Ref<TexMaterialType> base_;
};

// Drawn on a road: the stages a road shader expects, Road / Terrain shaders.
class TexMaterialTypeRoad : public TexMaterialTypeDerived {
public:
  explicit TexMaterialTypeRoad(const TexMaterialType* base) : TexMaterialTypeDerived(base) {}
  bool EqualsRoad(const TexMaterialTypeRoad& type) const override;
  bool IsEqual(const TexMaterialType& other) const override { return other.EqualsRoad(*this); }
  void ApplyTo(TexMaterial& material) const override;
};

// Coordinates in the space of a terrain segment at `offset`: WorldPos generators become Pos
// generators shifted by the offset.
class TexMaterialTypeModelSpace : public TexMaterialType {
public:
  explicit TexMaterialTypeModelSpace(const Vector3& offset) : offset_(offset) {}
  const Vector3& GetOffset() const { return offset_; }
  // Equal offsets.
  bool EqualsModelSpace(const TexMaterialTypeModelSpace& type) const override;
  bool IsEqual(const TexMaterialType& other) const override { return other.EqualsModelSpace(*this); }
  void ApplyTo(TexMaterial& material) const override;

private:
  Vector3 offset_;
};

// The model-space kind of simple terrain, whose copies are never reloaded unless forced.
class TexMaterialTypeSimpleTerrain : public TexMaterialTypeModelSpace {
public:
  explicit TexMaterialTypeSimpleTerrain(const Vector3& offset) : TexMaterialTypeModelSpace(offset) {}
  bool EqualsModelSpace(const TexMaterialTypeModelSpace&) const override { return false; }
  bool EqualsSimpleTerrain(const TexMaterialTypeSimpleTerrain& type) const override;
  bool IsEqual(const TexMaterialType& other) const override { return other.EqualsSimpleTerrain(*this); }
  void ApplyTo(TexMaterial& material) const override;
};

// The two kinds that exist for the program's life.
TexMaterialType* GTexMaterialTypeNormal();
TexMaterialType* GTexMaterialTypeRoad();
