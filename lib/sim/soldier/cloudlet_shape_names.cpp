/*
 * Translates a name through one configuration class, handing the input back unchanged when any
 * lookup step fails.
 */
#include "sim/soldier/cloudlet_shape_names.hpp"

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"

RStringCT ResolveCloudletShapeName(const RStringCT& name, const ParamClass* config) {
  if (name.IsEmpty()) return name;
  const ParamClass& root = config ? *config : MainConfig();
  const ParamEntryPtr shapes = root.FindEntry("CfgCloudletShapes");
  if (shapes.IsNull() || !shapes->IsClass()) return name;
  const ParamEntryPtr entry = shapes->FindEntry(name.CStr());
  // A class or array entry has no single value to return, so it counts as unlisted.
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return name;
  return entry->GetValue();
}
