/*
 * Steps down the configuration one level at a time, testing each result before using it.
 * MemberText and MemberFloat build on FindMember, so a null class passed to them ends in the
 * fallback, and look-ups can be chained without tests in between.
 */
#include "mission/config_lookup.hpp"

#include "config/main/main_config.hpp"
#include "config/tree/param_class_source.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"

ParamEntryPtr FindConfigClass(const char* root, const char* name) {
  if (!name || !*name) return ParamEntryPtr();
  ParamEntryPtr top = MainConfig().FindEntry(root);
  if (top.IsNull() || !top->IsClass()) return ParamEntryPtr();
  ParamEntryPtr cls = top->FindEntry(name);
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls;
}

ParamEntryPtr FindMember(const ParamEntryPtr& cls, const char* name) {
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls->FindEntry(name);
}

RStringCT MemberText(const ParamEntryPtr& cls, const char* name, const char* fallback) {
  ParamEntryPtr entry = FindMember(cls, name);
  // A class or an array counts as missing too, so GetValue is reached only for a single value.
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return RStringCT(fallback);
  return entry->GetValue();
}

float MemberFloat(const ParamEntryPtr& cls, const char* name, float fallback) {
  ParamEntryPtr entry = FindMember(cls, name);
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return fallback;
  return entry->GetFloat();
}

RStringCT ConfigOwnerName(const ParamEntry& cls) {
  IParamClassSource* source = cls.GetSource();
  if (!source) {
    LogMessage("No owner");
    return RStringCT();
  }
  return source->GetName();
}

RStringCT VehicleIconPath(const RStringCT& name) {
  ParamEntryPtr icons = MainConfig().FindEntry("CfgVehicleIcons");
  // Starts as the given name, which therefore survives when the icon table or its entry is
  // missing, or when the entry is a class or an array. Either way the result is normalised.
  RStringCT file = name;
  if (icons.NotNull() && icons->IsClass()) {
    ParamEntryPtr entry = icons->FindEntry(name.CStr());
    if (entry.NotNull() && !entry->IsClass() && !entry->IsArray()) file = entry->GetValue();
  }
  return NormalizeTextureName(file);
}
