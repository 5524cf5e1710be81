/*
 * Builds a model's animation list from configuration, keeps for each loaded level the animations
 * that act on each bone, and turns source values into bone matrices. Load or Serialize fills
 * animations_, then LevelLoaded binds the animations to a level and fills its slot in levels_,
 * which PoseLevel reads through BoneAnimations. The lists hold plain indices into animations_, so
 * code that removes or reorders animations must renumber them. A level whose lists are not built
 * poses every bone from its parent chain alone, which is why IsLevelReady exists.
 */
#include "model/animation/animation_holder.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// Bases of the animation classes form a chain no longer than this (a ring in a broken
// configuration must not hang the loader).
constexpr int kMaxBaseDepth = 64;

// A null entry, a plain value or a class for which no animation is made is skipped without a
// message. An index in animations_ is therefore not the position of the entry in its configuration
// class.
void AddIfMade(RefArray<AnimationType>& out, const ParamEntryPtr& entry, LODShape* model) {
  if (entry.IsNull() || !entry->IsClass()) return;
  if (AnimationType* made = CreateAnimationType(entry, model)) out.Add(Ref<AnimationType>(made));
}

}  // namespace

void AnimationHolder::Load(LODShape* model, const ParamEntryPtr& cls) {
  animations_.Clear();
  levels_.Clear();
  if (cls.IsNull() || !cls->IsClass()) return;
  const ParamClass* own = cls->GetClassInterface();
  // The chain of bases, nearest first.
  AutoArray<const ParamClass*> bases;
  for (const ParamClass* b = own->GetBase(); b && bases.Size() < kMaxBaseDepth; b = b->GetBase()) {
    // The depth limit alone would end a ring, but only after adding its classes many times over.
    // Stopping at the first repeated class keeps each base in the list once.
    if (b == own || bases.Find(b) >= 0) break;
    bases.Add(b);
  }
  for (int d = bases.Size() - 1; d >= 0; d--) {
    const ParamClass* base = bases[d];
    for (int i = 0; i < base->GetEntryCount(); i++) {
      const ParamEntryPtr entry = base->GetEntry(i);
      if (entry.IsNull()) continue;
      // Taken only where the derived class sees this very entry under its name.
      const ParamEntryPtr seen = cls->FindEntry(entry->GetName().CStr());
      // If base A defines Door and the nearer base B redefines it, the pass over A finds B's entry
      // and skips its own, and the pass over B adds Door. The animation thus appears once, at the
      // place of the class that defined it last.
      if (seen.GetPointer() != entry.GetPointer()) continue;
      AddIfMade(animations_, entry, model);
    }
  }
  for (int i = 0; i < own->GetEntryCount(); i++) AddIfMade(animations_, own->GetEntry(i), model);
  animations_.Realloc(animations_.Size());
  // Without animations or without a model levels_ stays empty; LevelLoaded can still size it
  // later.
  if (animations_.Size() > 0 && model) levels_.Resize(model->NLevels());
}

int AnimationHolder::FindAnimation(const char* name) const {
  for (int i = 0; i < animations_.Size(); i++) {
    if (CompareNoCase(animations_[i]->GetName().CStr(), name) == 0) return i;
  }
  return -1;
}

void AnimationHolder::RemoveAnimation(int index) {
  if (index < 0 || index >= animations_.Size()) return;
  animations_.Delete(index);
  // With index 3 removed, a list of 1, 3, 4 becomes 1, 3: the old 3 goes and the 4 moves down.
  // Walking backwards keeps a deletion from skipping the next element, and the ascending order
  // survives.
  for (LevelLists& level : levels_) {
    for (AutoArray<int>& list : level) {
      for (int k = list.Size() - 1; k >= 0; k--) {
        if (list[k] == index) list.Delete(k);
        else if (list[k] > index) list[k]--;
      }
    }
  }
}

// The bone lists are left alone, so the new animation moves no bone in a level until LevelLoaded
// runs for that level again.
int AnimationHolder::AddAnimation(AnimationType* animation) { return animations_.Add(Ref<AnimationType>(animation)); }

const AutoArray<int>& AnimationHolder::BoneAnimations(int level, int bone) const {
  static const AutoArray<int> kNone;
  if (level < 0 || level >= levels_.Size() || bone < 0 || bone >= levels_[level].Size()) return kNone;
  return levels_[level][bone];
}

bool AnimationHolder::IsLevelReady(const LODShape* model, int level) const {
  const ShapeRef* ref = model ? model->LevelRef(level) : nullptr;
  if (!ref || !ref->IsLoaded()) return false;
  const Skeleton* skeleton = model->GetSkeleton();
  if (animations_.Size() == 0 || !skeleton || skeleton->NBones() == 0) return true;
  // LevelLoaded gives the level one list per bone and LevelUnloaded empties it, so the size tells
  // the two states apart. A skeleton without bones was answered above, where zero lists would be
  // ambiguous.
  return level < levels_.Size() && levels_[level].Size() == skeleton->NBones();
}

void AnimationHolder::LevelLoaded(LODShape* model, int level) {
  // This runs before any early return, so the animations learn of the level even when the model
  // has no skeleton. It also comes before GetBone is asked for the same level.
  for (int i = 0; i < animations_.Size(); i++) animations_[i]->InitLevel(model, level);
  const Skeleton* skeleton = model->GetSkeleton();
  if (animations_.Size() == 0 || !skeleton) return;
  // Needed by owners that called AddAnimation without Load, and after a Load without a model,
  // since levels_ is then still empty.
  if (levels_.Size() < model->NLevels()) levels_.Resize(model->NLevels());
  if (level < 0 || level >= levels_.Size()) return;
  LevelLists& lists = levels_[level];
  // Emptied first, so that a level reported a second time does not collect its indices twice.
  lists.Clear();
  lists.Resize(skeleton->NBones());
  for (int i = 0; i < animations_.Size(); i++) {
    const int b = animations_[i]->GetBone(level);
    if (b >= 0 && b < lists.Size()) lists[b].Add(i);
  }
  for (AutoArray<int>& list : lists) list.Realloc(list.Size());
}

void AnimationHolder::LevelUnloaded(LODShape* model, int level) {
  for (int i = 0; i < animations_.Size(); i++) animations_[i]->DeinitLevel(model, level);
  if (animations_.Size() > 0 && level >= 0 && level < levels_.Size()) levels_[level].Clear();
}

// The values array needs an entry for every animation index found in the lists; it is not checked.
// For a list of 0, 2 the bone's own matrix is T2 * T0, so the later animation is applied outside
// the earlier one.
void AnimationHolder::PoseLevel(const LODShape* model, int level, const float* values,
                                AutoArray<Matrix4P>& matrices) const {
  const Skeleton* skeleton = model->GetSkeleton();
  const int n = skeleton ? skeleton->NBones() : 0;
  matrices.Resize(n);
  for (int b = 0; b < n; b++) {
    Matrix4P m = M4Identity;
    const AutoArray<int>& list = BoneAnimations(level, b);
    for (int k = 0; k < list.Size(); k++) {
      Matrix4P t;
      animations_[list[k]]->GetTransform(t, level, values[list[k]]);
      m = t * m;
    }
    const int parent = skeleton->GetParent(b);
    // The parent's matrix is read from the output, so it must already be finished. A parent index
    // that does not precede the bone is ignored, and the bone then keeps only its own transform.
    if (parent >= 0 && parent < b) m = matrices[parent] * m;
    matrices[b] = m;
  }
}

void AnimationHolder::SerializeLevel(SerializeBinStream& f, int level) {
  for (int i = 0; i < animations_.Size() && f.GetError() == LSOK; i++) animations_[i]->SerializeLevel(f, level);
}

// One routine serves both directions, which keeps the order of the fields the same for saving and
// loading. A failed save returns false but leaves the holder as it was.
bool AnimationHolder::Serialize(SerializeBinStream& f) {
  int32_t n = animations_.Size();
  f.TransferInt32(n);
  if (f.IsSaving()) {
    for (int i = 0; i < n; i++) animations_[i]->Serialize(f);
  } else {
    animations_.Clear();
    levels_.Clear();
    // Each animation takes at least its id and the common part (two empty names, five words).
    if (n < 0 || !f.CheckLoadCount(n, 26, "Animations")) {
      f.SetError(LSStructure);
      return false;
    }
    for (int i = 0; i < n; i++) {
      Ref<AnimationType> made(CreateAnimationTypeById(f));
      if (made.IsNull()) {
        f.SetError(LSStructure);
        animations_.Clear();
        return false;
      }
      made->Serialize(f);
      if (f.GetError() != LSOK) {
        animations_.Clear();
        return false;
      }
      animations_.Add(made);
    }
  }
  int32_t levelCount = levels_.Size();
  f.TransferInt32(levelCount);
  if (f.IsLoading()) {
    if (levelCount < 0 || levelCount > LODShape::kMaxLevels) {
      LogMessage("Animations: level count %d out of range", levelCount);
      f.SetError(LSStructure);
      // levels_ was emptied before the animations were read, so clearing animations_ is enough to
      // leave the holder empty.
      animations_.Clear();
      return false;
    }
    levels_.Resize(levelCount);
  }
  for (LevelLists& lists : levels_) {
    int32_t bones = lists.Size();
    f.TransferInt32(bones);
    if (f.IsLoading() && (bones < 0 || !f.CheckLoadCount(bones, 4, "Animation bones"))) {
      f.SetError(LSStructure);
      break;
    }
    if (f.IsLoading()) lists.Resize(bones);
    for (AutoArray<int>& list : lists) {
      int32_t k = list.Size();
      f.TransferInt32(k);
      // An animation moves at most one bone in a level, so a list can't be longer than the
      // animation array.
      if (f.IsLoading() && (k < 0 || k > animations_.Size() || !f.CheckLoadCount(k, 4, "Animation indices"))) {
        f.SetError(LSStructure);
        break;
      }
      if (f.IsLoading()) list.Resize(k);
      for (int& index : list) {
        int32_t v = index;
        f.TransferInt32(v);
        // A bad index only sets the error here; the test after the list ends the loops, and the
        // common exit below empties the holder.
        if (f.IsLoading() && (v < 0 || v >= animations_.Size())) f.SetError(LSStructure);
        index = v;
      }
      if (f.GetError() != LSOK) break;
    }
    if (f.GetError() != LSOK) break;
  }
  if (f.IsLoading() && f.GetError() != LSOK) {
    animations_.Clear();
    levels_.Clear();
    return false;
  }
  return f.GetError() == LSOK;
}

double AnimationHolder::GetMemoryUsed() const {
  double total = 28.0 + 4.0 * animations_.MaxSize();
  for (int i = 0; i < animations_.Size(); i++) total += animations_[i]->GetClassSize();
  total += 12.0 * levels_.MaxSize();
  // The bone count of level 0 is used for every level, and the indices inside the lists are not
  // counted, so the result is only a rough figure.
  const int bones = levels_.Size() > 0 ? levels_[0].Size() : 0;
  return total + static_cast<double>(levels_.Size()) * bones * 16.0;
}
