#pragma once

// SkeletonSource: the definition a skeleton is built from. Least form: its name and the
// parameters of `CfgSkeletonParameters` (the model whose memory points give the bones' pivots
// and the weapon bone); the skeleton bank grows it with the bone list it reads.
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class SkeletonSource : public RefCount {
public:
  // A source of that name; reads its parameters from the main configuration.
  explicit SkeletonSource(const char* name);

  const RStringCT& GetName() const { return name_; }
  // The model of the bone pivots, empty when the skeleton has none.
  const RStringCT& PivotsModel() const { return pivotsModel_; }
  // The weapon bone in lower case, empty when none is given.
  const RStringCT& WeaponBone() const { return weaponBone_; }

  // The class of the skeleton's name in `CfgSkeletonParameters`, when present: "pivotsModel"
  // and, when given, "weaponBone". Without the class both stay as they are.
  void LoadParameters();

private:
  RStringCT name_;
  RStringCT pivotsModel_;
  RStringCT weaponBone_;
};
