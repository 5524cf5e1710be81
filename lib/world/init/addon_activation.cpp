// The add-ons a mission may use: the active list (ownerList) filled when a mission starts,
// closed over the add-ons' requirements, and the test of a configuration class against it.
// Main thread only.

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "ui/framework/display.hpp"
#include "world/init/world_init_config.hpp"
#include "world/world.hpp"

namespace {

// The owner name of a class; empty for a class without a source (built in code or merged
// without an owner).
RStringCT OwnerName(const ParamClass& cls) {
  const IParamClassSource* source = cls.GetSource();
  return source != nullptr ? source->GetName() : RStringCT();
}

// Every text item of the array `key` of `cls`, added to the list.
void AddArrayNames(ParamOwnerList& list, const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr names = world_init::FindMember(cls, key);
  if (names.IsNull() || !names->IsArray()) return;
  for (int i = 0; i < names->GetSize(); i++) list.Add((*names)[i].GetValue().CStr());
}

}  // namespace

void World::ActivateAddons(const std::vector<RStringCT>& names, const char* island) {
  // Step 1.
  ownerList_.Clear();
  // Step 2.
  const ParamEntryPtr addons = MainConfig().FindEntry("CfgAddons");
  const ParamEntryPtr preload = world_init::FindMember(addons, "PreloadAddons");
  if (preload.NotNull() && preload->IsClass()) {
    for (int i = 0; i < preload->GetEntryCount(); i++) {
      const ParamEntryPtr entry = preload->GetEntry(i);
      if (entry.NotNull() && entry->IsClass()) AddArrayNames(ownerList_, entry, "list");
    }
  }
  // Step 3.
  for (const RStringCT& name : names) ownerList_.Add(name.CStr());
  // Step 4.
  if (island != nullptr && *island != 0) {
    const ParamEntryPtr islandClass = world_init::FindIslandClass(island);
    if (islandClass.NotNull()) {
      const RStringCT owner = OwnerName(*islandClass->GetClassInterface());
      if (!owner.IsEmpty()) ownerList_.Add(owner.CStr());
    }
  }
  // Step 5: the list grows while it is walked, so requirements of requirements are reached;
  // Add never lists a name twice, so the walk ends after at most one round per add-on.
  const ParamEntryPtr patches = MainConfig().FindEntry("CfgPatches");
  if (patches.IsNull() || !patches->IsClass()) return;
  for (int i = 0; i < ownerList_.Size(); i++) {
    const ParamEntryPtr patch = patches->FindEntry(ownerList_.Get(i).CStr());
    if (patch.NotNull() && patch->IsClass()) AddArrayNames(ownerList_, patch, "requiredAddons");
  }
}

void World::ClearMissionData() {
  ownerList_.Clear();
  saveIdentity_.addons.Clear();
}

bool World::IsClassActive(const ParamClass& cls) {
  const RStringCT owner = OwnerName(cls);
  // Step 1: a class without an owner belongs to no add-on and is always usable.
  if (owner.IsEmpty() || ownerList_.Contains(owner.CStr())) return true;
  // Step 2.
  if (mainDisplay_ == nullptr) return false;
  // Step 3.
  if (mainDisplay_->AcceptsAddon(owner.CStr())) {
    ownerList_.Add(owner.CStr());
    return true;
  }
  // Step 4.
  LogMessage("Addon %s (entry %s) not found in the list of active addons.", owner.CStr(), cls.GetName().CStr());
  return mode_ != kModeMultiplayer;
}
