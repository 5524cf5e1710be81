#pragma once

// Skeleton: the bones a model's levels are bound to: their names (lower case), each bone's
// parent (-1 for a root; parents are listed before their children) and the discrete flag. The
// skeleton bank grows it into the shared skeleton read from configuration; models and
// animations only read it.
//
// The tree walk is the pre-order form that posing code follows: one child-count byte per node
// (the first for the virtual root above every bone with parent -1) and the bones in visiting
// order; children are visited in skeleton order.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring_pool.hpp"

class Skeleton : public RefCount {
public:
  explicit Skeleton(const char* name, bool discrete = false) : name_(name), discrete_(discrete) {}

  const RStringCT& GetName() const { return name_; }
  int NBones() const { return bones_.Size(); }
  // Appends a bone under a parent (-1 for a root; a parent not yet listed counts as none). Its
  // index.
  int AddBone(const char* name, int parent = -1);
  const RStringPooled& GetBone(int i) const { return bones_[i]; }
  int GetParent(int i) const { return parents_[i]; }
  // Index of the bone of that name (without case), -1 when none or the name is empty.
  int FindBone(const char* name) const;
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
};
