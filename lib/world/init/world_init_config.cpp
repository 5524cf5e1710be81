/*
 * Finds classes and values in the main configuration and answers an absent or wrongly shaped entry
 * with a null handle or the caller's fallback. The null handle from one look-up is a valid
 * argument to the next, so callers can chain them and test only the last result.
 */
#include "world/init/world_init_config.hpp"

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"

namespace world_init {

ParamEntryPtr FindIslandClass(const char* name) {
  if (name == nullptr || *name == 0) return ParamEntryPtr();
  ParamEntryPtr worlds = MainConfig().FindEntry("CfgWorlds");
  if (worlds.IsNull() || !worlds->IsClass()) return ParamEntryPtr();
  ParamEntryPtr island = worlds->FindEntry(name);
  if (island.IsNull() || !island->IsClass()) return ParamEntryPtr();
  return island;
}

ParamEntryPtr FindMember(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls->FindEntry(key);
}

RStringCT ReadText(const ParamEntryPtr& cls, const char* key, const char* fallback) {
  const ParamEntryPtr e = FindMember(cls, key);
  // A class or an array has no single value to read, so it gives the fallback too.
  if (e.IsNull() || e->IsClass() || e->IsArray()) return RStringCT(fallback);
  return e->GetValue();
}

float ReadFloat(const ParamEntryPtr& cls, const char* key, float fallback) {
  const ParamEntryPtr e = FindMember(cls, key);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return fallback;
  return e->GetFloat();
}

}  // namespace world_init
