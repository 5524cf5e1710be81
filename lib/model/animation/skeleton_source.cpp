#include "model/skeleton_source.hpp"

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"

SkeletonSource::SkeletonSource(const char* name) : name_(name ? name : "") { LoadParameters(); }

void SkeletonSource::LoadParameters() {
  const ParamEntryPtr all = MainConfig().FindEntry("CfgSkeletonParameters");
  if (all.IsNull() || !all->IsClass() || name_.IsEmpty()) return;
  const ParamEntryPtr cls = all->FindEntry(name_.CStr());
  if (cls.IsNull() || !cls->IsClass()) return;
  // A class without the key is reported by the configuration layer; the text is empty then.
  const ParamEntryPtr pivots = cls >> "pivotsModel";
  pivotsModel_ = pivots ? pivots->GetValue() : RStringCT();
  if (const ParamEntryPtr weapon = cls->FindEntry("weaponBone")) {
    RStringCT lower = weapon->GetValue();
    lower.Lower();
    weaponBone_ = lower;
  }
}
