#pragma once

// Skeleton: the bones a model's levels are bound to: their names (lower case), each bone's
// parent (-1 for a root; parents are listed before their children) and the discrete flag. A
// skeleton built from a source (SkeletonSource) takes the source's bones in its pre-order and
// adds the bones' pivots from the source's pivots model; models and animations only read it.
//
// The tree walk is the pre-order form that posing code follows: one child-count byte per node
// (the first for the virtual root above every bone with parent -1) and the bones in visiting
// order; children are visited in skeleton order.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring_pool.hpp"
#include "model/skeleton_source.hpp"

class ParamEntry;

class Skeleton : public RefCount {
public:
  // A skeleton filled bone by bone (AddBone); it reports no missing bones.
  explicit Skeleton(const char* name, bool discrete = false) : name_(name), discrete_(discrete) {}
  // The bones of a source, in its order, with their pivots (see the file comment). Reports
  // missing bones.
  explicit Skeleton(SkeletonSource* source);
  ~Skeleton() override;
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;
  // The shared skeleton of that name (SkeletonBank::New of its source, read from the skeleton
  // list on first use). An empty name gives a new discrete skeleton without bones.
  static Ref<Skeleton> FromBank(const ParamEntry* skeletonList, const char* name);

  const RStringCT& GetName() const { return name_; }
  int NBones() const { return bones_.Size(); }
  // Appends a bone under a parent (-1 for a root; a parent not yet listed counts as none). Its
  // index.
  int AddBone(const char* name, int parent = -1);
  const RStringPooled& GetBone(int i) const { return bones_[i]; }
  int GetParent(int i) const { return parents_[i]; }
  // Index of the bone of that name (without case), -1 when none or the name is empty; with
  // the report flag, a name not found is reported.
  int FindBone(const char* name) const;
  // Index of the bone by the pooled name's identity (no message), -1 when none.
  int FindBonePooled(const RStringPooled& name) const;
  void SetReportMissingBones(bool report) { reportMissing_ = report; }
  // The source (null for a skeleton filled bone by bone).
  const SkeletonSource* GetSource() const { return source_; }
  // One pivot per bone, empty without a pivots model.
  const AutoArray<Vector3>& Pivots() const { return pivots_; }
  // The weapon bone, -1 when none.
  int WeaponBone() const { return weaponBone_; }
  // Every vertex belongs to at most one bone.
  bool IsDiscrete() const { return discrete_; }

  // The tree walk over every bone (see the file comment).
  void BuildTreeWalk(AutoArray<uint8_t>& childCounts, AutoArray<int>& bones) const;
  // The same walk over the marked bones only (marks one per bone).
  void BuildTreeWalk(const AutoArray<bool>& marks, AutoArray<uint8_t>& childCounts, AutoArray<int>& bones) const;

private:
  RStringCT name_;
  AutoArray<RStringPooled> bones_;
  AutoArray<int> parents_;
  bool discrete_;
  bool reportMissing_ = false;
  Ref<SkeletonSource> source_;
  AutoArray<Vector3> pivots_;
  int weaponBone_ = -1;
  bool banked_ = false;  // listed in the skeleton bank, which forgets it when it goes

  friend Ref<Skeleton> SkeletonBankNew(SkeletonSource* source);
};

// The skeletons built from sources, one per source: every model and animation bound to a source
// shares its skeleton while any of them holds it (the bank does not keep it alive).
namespace SkeletonBank {
// The skeleton of the source, built on first use (and again once the source's bones were
// set anew); null for a null source.
Ref<Skeleton> New(SkeletonSource* source);
// The shared skeleton of that source name (SkeletonSourceBank::Get with no skeleton list).
Ref<Skeleton> NewByName(const char* name);
}  // namespace SkeletonBank

// The pre-order walk over the marked bones of a parent list (parent -1 for a root; a bone on a
// cycle is never reached): one child-count byte per node (the first for the virtual root) and
// the bones in visiting order.
void BuildBoneHierarchy(const AutoArray<int>& parents, const AutoArray<bool>& marks, AutoArray<uint8_t>& childCounts,
                        AutoArray<int>& bones);
