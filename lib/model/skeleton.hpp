#pragma once

// Skeleton: the bones a model's levels are bound to. Least form: its source name, bone names
// and the discrete flag; the skeleton bank grows it into the shared skeleton with its parents
// and bone lookup.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring_pool.hpp"

class Skeleton : public RefCount {
public:
  explicit Skeleton(const char* name, bool discrete = false) : name_(name), discrete_(discrete) {}

  const RStringCT& GetName() const { return name_; }
  int NBones() const { return bones_.Size(); }
  void AddBone(const char* name) { bones_.Add(RStringPooled::FromLowerCase(name)); }
  const RStringPooled& GetBone(int i) const { return bones_[i]; }
  // Every vertex belongs to at most one bone.
  bool IsDiscrete() const { return discrete_; }

private:
  RStringCT name_;
  AutoArray<RStringPooled> bones_;
  bool discrete_;
};
