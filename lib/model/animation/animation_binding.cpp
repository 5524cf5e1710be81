// Binding of the model animations to the levels of a skinned model: the bone of each level
// and the pivots and axes that the level's selections and the memory points define.

#include <cfloat>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation/animation_type.hpp"
#include "model/lod_shape.hpp"

namespace {

// BindBone compares ModelKind() with this and leaves a model of another kind alone.
constexpr int kModelKindSkinned = 2;

// A selection together with the level it was found in, which can be the memory level instead of
// the one asked for, so its point indices must be looked up in `level`. Sel() dereferences without
// a test; check Found() first.
struct FoundSelection {
  const Shape* level = nullptr;
  int index = -1;
  bool Found() const { return level && index >= 0; }
  const NamedSelection& Sel() const { return level->NamedSel(index); }
};

const char* LevelText(const LODShape* model, int level) { return ResolutionName(model->Resolution(level)); }

// A vertex position of a level, the zero vector when its data is absent or the index is not a
// vertex of the level (a selection read from a file may name any index).
Vector3 PointPos(const Shape& level, int vertex) {
  if (!level.GetData() || vertex < 0 || vertex >= level.GetData()->positions.Size()) return Vector3();
  return level.Pos(vertex);
}

// The mean of the selection's points: (0,0,0) and (2,0,4) give (1,0,2). The early return for an
// empty selection keeps the count from being a zero divisor. An index that PointPos cannot resolve
// adds the zero vector but is still counted.
Vector3 Centroid(const FoundSelection& f) {
  const IndexSelection& points = f.Sel().Points();
  if (points.Size() == 0) return Vector3();
  Vector3 sum;
  for (int i = 0; i < points.Size(); i++) sum += PointPos(*f.level, points[i]);
  return sum * (1.0f / static_cast<float>(points.Size()));
}

// The axis selection: in the level itself unless the memory flag asks for the memory level
// (or the level lacks it and the model has one).
FoundSelection FindAxisSelection(LODShape* model, int levelIndex, bool memory, const RStringPooled& name,
                                 const RStringPooled& name2) {
  const Shape* level = model->GetLevelLocked(levelIndex);
  const Shape* memoryLevel = model->MemoryLevel();
  // Without the memory flag the level is searched first and the memory level second. With the flag
  // only the memory level is searched, unless the model has none; then the level itself serves.
  if ((!memory || !memoryLevel) && level) {
    const int i = level->FindNamedSel(name.CStr(), name2.CStr());
    if (i >= 0) return {level, i};
    if (!memoryLevel) return {};
  }
  if (!memoryLevel) return {};
  const int i = memoryLevel->FindNamedSel(name.CStr(), name2.CStr());
  return i >= 0 ? FoundSelection{memoryLevel, i} : FoundSelection{};
}

// The animated selection in the level itself.
FoundSelection FindOwnSelection(LODShape* model, int levelIndex, const AnimationAxisDef& def) {
  const Shape* level = model->GetLevelLocked(levelIndex);
  if (!level) return {};
  const int i = level->FindNamedSel(def.selection.CStr(), def.alternative.CStr());
  return i >= 0 ? FoundSelection{level, i} : FoundSelection{};
}

// Begin and end of an axis given by one selection: its first point and the point farthest from
// it. A selection without any point counts as missing.
bool AxisSegment(LODShape* model, int levelIndex, const AnimationAxisDef& def, Vector3& begin, Vector3& end) {
  const FoundSelection f = FindAxisSelection(model, levelIndex, def.memory != 0, def.name1, RStringPooled());
  if (!f.Found()) {
    LogMessage("Missing axis in model %s:%s, axis %s", model->GetName().CStr(), LevelText(model, levelIndex),
               def.name1.CStr());
    return false;
  }
  const IndexSelection& points = f.Sel().Points();
  if (points.Size() < 2) {
    LogMessage("Axis has less than two points, in model %s:%s, sel %s", model->GetName().CStr(),
               LevelText(model, levelIndex), def.name1.CStr());
    // One point still gives a usable segment: (1,2,3) ends at (1.001,2,3), which RotationAxis
    // turns into the direction (1,0,0). Only a selection with no point fails, as there is nothing
    // to begin from.
    if (points.Size() == 0) return false;
    begin = PointPos(*f.level, points[0]);
    end = begin + Vector3(0.001f, 0.0f, 0.0f);
    return true;
  }
  begin = PointPos(*f.level, points[0]);
  end = begin;
  // Starting below zero lets the second point win even when it coincides with the first. Squared
  // distances order the same way as distances, and the strict comparison keeps the earlier of two
  // equally far points. With x at 0, 3 and -5 the squares are 9 and 25, so the end is -5.
  float best = -1.0f;
  for (int i = 1; i < points.Size(); i++) {
    const Vector3 p = PointPos(*f.level, points[i]);
    const float d = (p - begin).SquareSize();
    if (d > best) {
      best = d;
      end = p;
    }
  }
  return true;
}

// The unit direction of a rotation axis; (1, 0, 0) with an error line when it has no length.
Vector3 RotationAxis(LODShape* model, int levelIndex, const AnimationAxisDef& def, const Vector3& begin,
                     const Vector3& end) {
  Vector3 a = end - begin;
  // NormalizeSize scales `a` in place and returns its length, so the zero test and the
  // normalisation are one call. The length is zero when all points of the selection coincide, or
  // when both named points of an oriented axis are absent.
  if (a.NormalizeSize() == 0.0f) {
    LogMessage("Error: level %f of model %s doesn't have axis %s properly defined",
               static_cast<double>(model->Resolution(levelIndex)), model->GetName().CStr(), def.selection.CStr());
    return Vector3(1, 0, 0);
  }
  return a;
}

// The level that holds the begin and end points of an oriented axis: the memory level when
// the flag asks for it (null when the model has none), else the level itself.
const Shape* OrientedPointsLevel(LODShape* model, int levelIndex, const AnimationAxisDef& def) {
  // There is no fallback to the other level here, unlike FindAxisSelection. NameExists picks its
  // level by the same rule, so CheckAxis and InitLevel of the oriented definitions look in the
  // same place.
  return def.memory ? model->MemoryLevel() : model->GetLevelLocked(levelIndex);
}

// The first point of the named selection of a level, the zero vector when absent or empty.
Vector3 FirstPoint(const Shape& level, const RStringPooled& name) {
  const int i = level.FindNamedSel(name.CStr());
  if (i < 0 || level.NamedSel(i).Points().Size() == 0) return Vector3();
  return PointPos(level, level.NamedSel(i).Points()[0]);
}

}  // namespace

// ---- AnimationBase

AnimationBase::AnimationBase() { ClearBones(); }

// -1 marks a level as unbound; FirstBoundCenter, Reverse and SerializeLevel skip the centre and
// axis of such a level.
void AnimationBase::ClearBones() {
  for (int& b : bone_) b = -1;
}

// Looks only in the skeleton, first for the selection's name and then for a non-empty alternative,
// so it can give a bone for a level whose geometry lacks the selection. `level` has no part in
// this version.
int AnimationBase::FindBone(LODShape* model, int level) const {
  const Skeleton* skeleton = model->GetSkeleton();
  if (!skeleton) return -1;
  const SelectionNames names = GetSelectionNames();
  const int bone = skeleton->FindBone(names.name->CStr());
  if (bone >= 0) return bone;
  if (!names.alternative->IsEmpty()) return skeleton->FindBone(names.alternative->CStr());
  return -1;
}

// The two kinds of early exit differ: a bad level or a model that is not skinned leaves the stored
// bone as it was, while a skinned model without the level or a skeleton has it set to -1.
void AnimationBase::BindBone(LODShape* model, int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  if (model->ModelKind() != kModelKindSkinned) return;
  const Shape* shape = model->GetLevelLocked(level);
  const Skeleton* skeleton = model->GetSkeleton();
  if (!shape || !skeleton) {
    bone_[level] = -1;
    return;
  }
  const SelectionNames names = GetSelectionNames();
  const int i = shape->FindNamedSel(names.name->CStr(), names.alternative->CStr());
  // The found selection's own name is used because either of the two names may have matched. When
  // the level has the selection but the skeleton has no bone of that name, the result is -1 and
  // FindBone is not tried.
  bone_[level] = i >= 0 ? skeleton->FindBone(shape->NamedSel(i).GetName().CStr()) : FindBone(model, level);
}

void AnimationBase::SerializeLevel(SerializeBinStream& f, int level) {
  // The error must be set here, because AnimationRotation::SerializeLevel tests it before it
  // indexes its own arrays with the same level.
  if (level < 0 || level >= kAnimationMaxLevels) {
    f.SetError(LSStructure);
    return;
  }
  // Streams before version 32 hold one more 32-bit integer ahead of the bone. It has to be
  // transferred, though its value is dropped, or the bone and everything after it would be read
  // four bytes too early.
  if (f.GetVersion() < 32) {
    int32_t unused = -1;
    f.TransferInt32(unused);
  }
  f.TransferInt32(bone_[level]);
}

void Animation::SetNames(const char* name, const char* alternative) {
  name_ = RStringPooled::FromLowerCase(name);
  alternative_ = RStringPooled::FromLowerCase(alternative);
}

// ---- AnimationRotation (and AnimationTranslation)

AnimationBase::SelectionNames AnimationRotation::GetSelectionNames() const {
  // The returned struct holds pointers, so the empty name must outlive the call; a local one would
  // leave them dangling.
  static const RStringPooled kEmpty;
  if (!def_) return {&kEmpty, &kEmpty};
  return {&def_->selection, &def_->alternative};
}

// Narrows the base lookup: a bone counts only when the definition's axis selections exist as well.
// Without a definition the base result stands.
int AnimationRotation::FindBone(LODShape* model, int level) const {
  const int bone = AnimationBase::FindBone(model, level);
  if (bone < 0 || !def_) return bone;
  return def_->CheckAxis(model, level) ? bone : -1;
}

// The bone must be bound before the definition runs, since most definitions read GetBone(level) to
// choose between a real axis and their default. Without a definition the centre and axis keep
// their values.
void AnimationRotation::InitLevel(LODShape* model, int level) {
  if (level < 0 || level >= kAnimationMaxLevels) return;
  BindBone(model, level);
  if (def_) def_->InitLevel(*this, model, level);
}

void AnimationRotation::SetDefinition(AnimationAxisDef* def) {
  def_.Reset(def);
  SetInitialized();
}

// Takes the bound level with the lowest index. The zero vector for no bound level cannot be told
// from a centre at the origin.
Vector3 AnimationRotation::FirstBoundCenter() const {
  for (int l = 0; l < kAnimationMaxLevels; l++) {
    if (bone_[l] >= 0) return center_[l];
  }
  return Vector3();
}

// The bone goes first because it decides whether more follows. From version 32 an unbound level
// takes 4 bytes and a bound one 28: the bone, then three 4-byte components each of centre and
// axis. Loading an unbound level leaves the old centre and axis in place.
void AnimationRotation::SerializeLevel(SerializeBinStream& f, int level) {
  AnimationBase::SerializeLevel(f, level);
  if (f.GetError() != LSOK || bone_[level] < 0) return;
  for (Vector3* v : {&center_[level], &axis_[level]}) {
    for (int i = 0; i < 3; i++) f.Transfer(&(*v)[i], 4);
  }
}

// A half turn about the vertical axis: (1,2,3) becomes (-1,2,-3). Calling it twice restores the
// values, so it must run once per model turned. A null model means every level slot.
void AnimationRotation::Reverse(LODShape* model) {
  const int n = model ? std::min(model->NLevels(), kAnimationMaxLevels) : kAnimationMaxLevels;
  for (int l = 0; l < n; l++) {
    if (bone_[l] < 0) continue;
    center_[l].x = -center_[l].x;
    center_[l].z = -center_[l].z;
    axis_[l].x = -axis_[l].x;
    axis_[l].z = -axis_[l].z;
  }
}

// ---- Definitions

bool AnimationAxisDef::NameExists(LODShape* model, int level, const RStringPooled& name) const {
  if (name.IsEmpty()) return false;
  const Shape* shape = memory ? model->MemoryLevel() : model->GetLevelLocked(level);
  return shape && shape->FindNamedSel(name.CStr()) >= 0;
}

// Either name is enough here, whereas the oriented definitions need both because their axis runs
// from a point of name1 to a point of name2.
bool AnimationRotationAxisDef::CheckAxis(LODShape* model, int level) const {
  return NameExists(model, level, name1) || NameExists(model, level, name2);
}
bool AnimationRotationOrientedAxisDef::CheckAxis(LODShape* model, int level) const {
  return NameExists(model, level, name1) && NameExists(model, level, name2);
}
bool AnimationRotationAxisAlignedAxisDef::CheckAxis(LODShape* model, int level) const {
  return NameExists(model, level, name1);
}
bool AnimationTranslationAxisDef::CheckAxis(LODShape* model, int level) const {
  return NameExists(model, level, name1);
}
bool AnimationTranslationOrientedAxisDef::CheckAxis(LODShape* model, int level) const {
  return NameExists(model, level, name1) && NameExists(model, level, name2);
}

void AnimationRotationAxisAlignedAxisDef::InitLevel(AnimationRotation& anim, LODShape* model, int level) {
  if (anim.GetBone(level) < 0) {
    anim.SetCenter(level, Vector3());
    anim.SetAxis(level, Vector3(0, 0, 1));
    return;
  }
  Vector3 center;
  // The x axis stays for every bound level except one whose named axis selection is missing, which
  // gets the y axis and a zero centre. The selection supplies only the centre, never a direction.
  Vector3 axis(1, 0, 0);
  if (!name1.IsEmpty()) {
    const FoundSelection f = FindAxisSelection(model, level, memory != 0, name1, RStringPooled());
    if (!f.Found()) {
      LogMessage("Missing axis in model %s:%s, sel %s, axis %s", model->GetName().CStr(), LevelText(model, level),
                 selection.CStr(), name1.CStr());
      axis = Vector3(0, 1, 0);
    } else if (f.Sel().Points().Size() == 0) {
      LogMessage("Axis has no point in model %s:%s, sel %s", model->GetName().CStr(), LevelText(model, level),
                 name1.CStr());
    } else {
      center = Centroid(f);
    }
  } else {
    const FoundSelection f = FindOwnSelection(model, level, *this);
    if (!f.Found()) {
      LogMessage("Implicit axis selection missing %s:%s, sel %s", model->GetName().CStr(), LevelText(model, level),
                 selection.CStr());
    } else {
      center = Centroid(f);
    }
  }
  anim.SetCenter(level, center);
  anim.SetAxis(level, axis);
}

// Every path sets both centre and axis, so nothing survives from an earlier binding. Points
// (0,1,0) and (0,1,2) give the centre (0,1,0) and the axis (0,0,1).
void AnimationRotationAxisDef::InitLevel(AnimationRotation& anim, LODShape* model, int level) {
  anim.SetCenter(level, Vector3());
  if (anim.GetBone(level) < 0) {
    anim.SetAxis(level, Vector3(0, 0, 1));
    return;
  }
  Vector3 begin, end;
  if (!AxisSegment(model, level, *this, begin, end)) {
    anim.SetAxis(level, Vector3(1, 0, 0));
    return;
  }
  anim.SetCenter(level, begin);
  anim.SetAxis(level, RotationAxis(model, level, *this, begin, end));
}

void AnimationRotationOrientedAxisDef::InitLevel(AnimationRotation& anim, LODShape* model, int level) {
  anim.SetCenter(level, Vector3());
  anim.SetAxis(level, Vector3(0, 0, 1));
  // The test is for the selection in the level, not for the bone: a level bound through the
  // skeleton name alone keeps the default centre and z axis.
  if (!FindOwnSelection(model, level, *this).Found()) return;
  const Shape* points = OrientedPointsLevel(model, level, *this);
  if (!points) return;
  const Vector3 begin = FirstPoint(*points, name1);
  const Vector3 end = FirstPoint(*points, name2);
  anim.SetCenter(level, begin);
  anim.SetAxis(level, RotationAxis(model, level, *this, begin, end));
}

void AnimationTranslationAxisDef::InitLevel(AnimationRotation& anim, LODShape* model, int level) {
  anim.SetCenter(level, Vector3());
  anim.SetAxis(level, Vector3());
  if (anim.GetBone(level) < 0) return;
  Vector3 begin, end;
  // The axis is not normalised, unlike a rotation's: its length is kept, so a segment from (0,0,0)
  // to (0,0.5,0) stores (0,0.5,0). A missing axis leaves the zero vector.
  if (AxisSegment(model, level, *this, begin, end)) anim.SetAxis(level, end - begin);
}

void AnimationTranslationOrientedAxisDef::InitLevel(AnimationRotation& anim, LODShape* model, int level) {
  anim.SetCenter(level, Vector3());
  anim.SetAxis(level, Vector3());
  if (anim.GetBone(level) < 0) return;
  const Shape* points = OrientedPointsLevel(model, level, *this);
  if (!points) return;
  // Runs from name1 to name2, so swapping the names reverses the direction. FirstPoint gives the
  // zero vector for an absent name.
  anim.SetAxis(level, FirstPoint(*points, name2) - FirstPoint(*points, name1));
}

// Does not look at the bone: an unbound level also gets a centre when the selection is found. The
// axis stays zero.
void AnimationTranslationAxisAlignedAxisDef::InitLevel(AnimationRotation& anim, LODShape* model, int level) {
  anim.SetAxis(level, Vector3());
  const FoundSelection f = name1.IsEmpty() ? FindOwnSelection(model, level, *this)
                                           : FindAxisSelection(model, level, memory != 0, name1, RStringPooled());
  anim.SetCenter(level, f.Found() ? Centroid(f) : Vector3());
}
