#pragma once

// SkeletonSource: the definition a skeleton is built from: its bones as {bone, parent} pairs in
// lower case (an empty parent marks a root), the parent index of each bone, the pre-order
// hierarchy (one child-count byte per node; node 0 is a virtual root above every root bone and
// node k + 1 is bone k: the bone list is kept in that order), the discrete flag and the
// parameters of `CfgSkeletonParameters` (the model whose memory points give the bones' pivots
// and the weapon bone).
//
// Sources are read from a skeleton class of the model configuration (or the older global
// `CfgSkeletons`), or from a binarized model file, and kept by name in the source bank for the
// program's run. Problems of a definition are report lines; reading goes on.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

class ParamEntry;
class SerializeBinStream;

class SkeletonSource : public RefCount {
public:
  struct Bone {
    RStringPooled name;
    RStringPooled parent;
  };

  // A source of that name without bones; reads its parameters from the main configuration.
  explicit SkeletonSource(const char* name);
  // The definition of that name from a skeleton list (the class of the model configuration
  // that holds the skeleton classes; may be null), else from the global `CfgSkeletons`; a name
  // that begins with '$' reads no class.
  SkeletonSource(const ParamEntry* skeletonList, const char* name);
  // The binarized form from a model file (the stream's version is the file's), then the
  // parameters.
  SkeletonSource(const char* name, SerializeBinStream& f);

  const RStringCT& GetName() const { return name_; }
  // The model of the bone pivots, empty when the skeleton has none.
  const RStringCT& PivotsModel() const { return pivotsModel_; }
  // The weapon bone in lower case, empty when none is given.
  const RStringCT& WeaponBone() const { return weaponBone_; }
  bool IsDiscrete() const { return isDiscrete_; }
  int NBones() const { return bones_.Size(); }
  const Bone& GetBone(int i) const { return bones_[i]; }
  int GetParent(int i) const { return parents_[i]; }
  const AutoArray<uint8_t>& Hierarchy() const { return hierarchy_; }
  const RStringCT& ExtraName() const { return extraName_; }
  // Index of the bone of exactly that (lower-case) name; -1 when none.
  int FindBone(const char* name) const;
  // The bones become these names (folded to lower case), each a root without a parent; empty
  // and repeated names are left out. Skeletons built from the source before keep their bones
  // (SkeletonBank builds a new one).
  void SetBones(const AutoArray<RStringPooled>& names);

  // The class of the skeleton's name in `CfgSkeletonParameters`, when present: "pivotsModel"
  // and, when given, "weaponBone". Without the class both stay as they are.
  void LoadParameters();
  // Reads or writes the binarized form: the discrete byte (files of version 23 on), the bone
  // pairs, the extra name (files of version 41 on). False (the stream's error set) on bad data;
  // a source that failed to load keeps no bones.
  bool Serialize(SerializeBinStream& f);

  double GetMemoryUsed() const override;

private:
  // Reads the class and the chain of classes it inherits from (bases first).
  void ReadClass(const ParamEntry& cls);
  void ReadBones(const ParamEntry& cls);
  // Rebuilds the name index from the bone list (the first bone of each name).
  void IndexBones();
  // Adds the bone unless one of its name is listed; whether it was added.
  bool AddBone(const Bone& bone);
  void ComputeParents();
  // Orders the bones by the hierarchy from the roots; bones it cannot reach are dropped.
  void OrderHierarchy();

  RStringCT name_;
  RStringCT pivotsModel_;
  RStringCT weaponBone_;
  RStringCT extraName_;
  bool isDiscrete_ = false;
  AutoArray<Bone> bones_;
  AutoArray<int> parents_;
  AutoArray<uint8_t> hierarchy_;
  // Bone names to their positions in bones_, so that reading and resolving the parents of many
  // bones stays linear.
  struct BoneIndex {
    RStringPooled name;
    int index = -1;
    const char* GetKey() const { return name.CStr(); }
  };
  MapStringToClass<BoneIndex> boneIndex_;
};

// The sources by name, for the program's run.
namespace SkeletonSourceBank {
// The source of that name, read from the skeleton list (see SkeletonSource) on first use.
SkeletonSource* Get(const ParamEntry* skeletonList, const char* name);
// A source from a binarized model: the held one when the bank has that name (the stream's copy
// is read and dropped to step over it), else the stream's copy, stored. Null when the stream's
// copy is bad.
SkeletonSource* Load(const char* name, SerializeBinStream& f);
// The held source of that name, null when none.
SkeletonSource* Find(const char* name);
// The held source of exactly that name (case counts); when there is none, a new source of that
// name without bones, read from no skeleton class, is added and returned.
SkeletonSource* GetExact(const char* name);
// Drops every source (tests and shut-down).
void Clear();
}  // namespace SkeletonSourceBank
