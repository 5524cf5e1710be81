#include "model/skeleton.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"

namespace {

// Appends node n (the virtual root when -1) and its marked descendants in pre-order, children
// in bone order. The children of every node are listed first (one pass over the parents), so
// the walk is linear in the bone count; it is as deep as the longest parent chain (a skeleton
// read from a file can be one long chain), so it recurses over an explicit stack.
void Walk(const AutoArray<int>& parents, const AutoArray<bool>& marks, AutoArray<uint8_t>& counts,
          AutoArray<int>& bones) {
  const int n = parents.Size();
  // Node k + 1 is bone k, node 0 the virtual root: children[first[k] .. first[k + 1]).
  AutoArray<int> first;
  first.Resize(n + 2);
  for (int& x : first) x = 0;
  auto marked = [&](int i) { return marks[i] && parents[i] >= -1 && parents[i] < n; };
  for (int i = 0; i < n; i++) {
    if (marked(i)) first[parents[i] + 2]++;
  }
  for (int k = 1; k < n + 2; k++) first[k] += first[k - 1];
  AutoArray<int> children;
  children.Resize(first[n + 1]);
  AutoArray<int> fill;
  fill.Resize(n + 1);
  for (int k = 0; k <= n; k++) fill[k] = first[k];
  for (int i = 0; i < n; i++) {
    if (marked(i)) children[fill[parents[i] + 1]++] = i;
  }
  struct Frame {
    int node;
    int countSlot;
    int next;  // position of the next child in `children`
    int children;
  };
  AutoArray<Frame> stack;
  stack.Add(Frame{-1, counts.Add(0), first[0], 0});
  while (stack.Size() > 0) {
    Frame& top = stack[stack.Size() - 1];
    if (top.next >= first[top.node + 2]) {
      counts[top.countSlot] = static_cast<uint8_t>(top.children);
      stack.Resize(stack.Size() - 1);
      continue;
    }
    const int child = children[top.next++];
    top.children++;
    const int slot = counts.Add(0);
    bones.Add(child);
    stack.Add(Frame{child, slot, first[child + 1], 0});
  }
}

}  // namespace

int Skeleton::AddBone(const char* name, int parent) {
  if (parent < -1 || parent >= bones_.Size()) parent = -1;
  parents_.Add(parent);
  return bones_.Add(RStringPooled::FromLowerCase(name));
}

void BuildBoneHierarchy(const AutoArray<int>& parents, const AutoArray<bool>& marks, AutoArray<uint8_t>& childCounts,
                        AutoArray<int>& bones) {
  childCounts.Clear();
  bones.Clear();
  Walk(parents, marks, childCounts, bones);
}

Skeleton::Skeleton(SkeletonSource* source)
    : name_(source ? source->GetName() : RStringCT()), discrete_(!source || source->IsDiscrete()),
      reportMissing_(true), source_(source) {
  if (!source) return;
  for (int i = 0; i < source->NBones(); i++) {
    parents_.Add(source->GetParent(i));
    bones_.Add(source->GetBone(i).name);
  }
  if (source->PivotsModel().IsEmpty()) return;
  weaponBone_ = FindBonePooled(RStringPooled(source->WeaponBone()));
  ShapeBank* bank = ShapeBank::Instance();
  Ref<LODShapeWithShadow> model = bank ? bank->New(source->PivotsModel().CStr(), ShapeBank::kReversed) : nullptr;
  const Shape* memory = model ? model->MemoryLevel() : nullptr;
  if (!memory) {
    ReportMessage("Missing Memory level in skeleton pivots file %s.", source->PivotsModel().CStr());
    return;
  }
  pivots_.Resize(bones_.Size());
  for (int i = 0; i < bones_.Size(); i++) {
    const int sel = memory->FindNamedSel(bones_[i].CStr());
    const int point = sel >= 0 ? memory->PointIndex(bones_[i].CStr()) : -1;
    if (point >= 0 && point < memory->NVertices()) {
      pivots_[i] = memory->Pos(point);
    } else {
      // Parents precede their children: a bone without its own point turns about its parent's.
      pivots_[i] = parents_[i] >= 0 ? pivots_[parents_[i]] : Vector3(0, 0, 0);
    }
  }
}

namespace {

// The skeletons alive that the bank built, one per source (main thread only).
AutoArray<Skeleton*>& BankedSkeletons() {
  static AutoArray<Skeleton*> skeletons;
  return skeletons;
}

}  // namespace

Skeleton::~Skeleton() {
  if (!banked_) return;
  AutoArray<Skeleton*>& banked = BankedSkeletons();
  const int i = banked.Find(this);
  if (i >= 0) banked.Delete(i);
}

Ref<Skeleton> SkeletonBankNew(SkeletonSource* source) {
  if (!source) return Ref<Skeleton>();
  AutoArray<Skeleton*>& banked = BankedSkeletons();
  for (int i = 0; i < banked.Size(); i++) {
    Skeleton* s = banked[i];
    if (s->source_.GetRef() != source) continue;
    bool same = s->NBones() == source->NBones();
    for (int b = 0; same && b < s->NBones(); b++) same = s->bones_[b] == source->GetBone(b).name;
    if (same) return Ref<Skeleton>(s);
    // The source's bones were set anew: the models bound to the old skeleton keep it, later
    // users get one of the new bones.
    s->banked_ = false;
    banked.Delete(i);
    break;
  }
  Ref<Skeleton> made = new Skeleton(source);
  made->banked_ = true;
  BankedSkeletons().Add(made.GetRef());
  return made;
}

namespace SkeletonBank {

Ref<Skeleton> New(SkeletonSource* source) { return SkeletonBankNew(source); }

Ref<Skeleton> NewByName(const char* name) { return Skeleton::FromBank(nullptr, name); }

}  // namespace SkeletonBank

Ref<Skeleton> Skeleton::FromBank(const ParamEntry* skeletonList, const char* name) {
  if (!name || !*name) {
    Ref<Skeleton> empty = new Skeleton("", true);
    empty->reportMissing_ = true;
    return empty;
  }
  return SkeletonBank::New(SkeletonSourceBank::Get(skeletonList, name));
}

int Skeleton::FindBone(const char* name) const {
  if (!name || !*name) return -1;
  for (int i = 0; i < bones_.Size(); i++) {
    if (CompareNoCase(bones_[i].CStr(), name) == 0) return i;
  }
  if (reportMissing_) ReportMessage("Error: Bone %s doesn't exist in some skeleton ", name);
  return -1;
}

int Skeleton::FindBonePooled(const RStringPooled& name) const {
  for (int i = 0; i < bones_.Size(); i++) {
    if (bones_[i] == name) return i;
  }
  return -1;
}

void Skeleton::BuildTreeWalk(AutoArray<uint8_t>& childCounts, AutoArray<int>& bones) const {
  AutoArray<bool> all;
  all.Resize(bones_.Size());
  for (int i = 0; i < all.Size(); i++) all[i] = true;
  BuildTreeWalk(all, childCounts, bones);
}

void Skeleton::BuildTreeWalk(const AutoArray<bool>& marks, AutoArray<uint8_t>& childCounts,
                             AutoArray<int>& bones) const {
  childCounts.Clear();
  bones.Clear();
  Walk(parents_, marks, childCounts, bones);
  childCounts.Realloc(childCounts.Size());
  bones.Realloc(bones.Size());
}
