#include "world/save/saved_object_count.hpp"

#include <limits>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "world/lists/entity_list.hpp"

namespace saved_world {

namespace {

// The "items" of the current class: 0 when it is missing, not a number or negative. Read in the first
// pass whatever pass the archive is in (plain values load only then); a miss leaves no error
// context behind, since a missing count is no error of the load.
int ReadItems(ParamArchive& ar) {
  if (!ar.HasEntry("items")) return 0;
  const int pass = ar.GetPass();
  ar.SetPass(ParamArchive::PassFirst);
  int items = 0;
  if (ar.Serialize("items", items, 0) != LSOK) {
    ParamArchive::ClearErrorContext();
    items = 0;
  }
  ar.SetPass(pass);
  // A negative count (a damaged save) holds nothing.
  return items < 0 ? 0 : items;
}

// f(child) on the sub-class `name` when it exists; 0 otherwise.
template <class F>
int InSubclass(ParamArchive& ar, const char* name, F f) {
  if (ar.IsSaving() || !ar.HasEntry(name)) return 0;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return 0;
  const int n = f(child);
  ar.CloseSubclass(child);
  return n;
}

}  // namespace

int ListItems(ParamArchive& ar, const char* name) {
  return InSubclass(ar, name, [](ParamArchive& list) { return ReadItems(list); });
}

int PlainListItems(ParamArchive& ar, const char* name) {
  return InSubclass(ar, name, [](ParamArchive& list) { return ListItems(list, "Vehicles"); });
}

int DistributedListItems(ParamArchive& ar, const char* name) {
  return InSubclass(ar, name, [](ParamArchive& list) {
    int n = 0;
    for (const char* sub : EntitiesDistributed::kSubListNames) n += PlainListItems(list, sub);
    return n;
  });
}

int LandscapeItems(ParamArchive& ar) {
  return InSubclass(ar, "Landscape", [](ParamArchive& landscape) { return ListItems(landscape, "Objects"); });
}

int LoadedArrayCount(ParamArchive& child, const char* name) {
  const int pass = child.GetPass();
  child.SetPass(ParamArchive::PassFirst);
  int items = 0;
  const LSError result = child.Serialize("items", items, 0);
  child.SetPass(pass);
  if (result != LSOK) return -1;
  if (items < 0 || items > kMaxSavedArrayItems) {
    child.OnError(LSStructure, "items");
    LogMessage("%s: bad item count %d", name, items);
    return -1;
  }
  return items;
}

int CountObjects(ParamArchive& ar) {
  const int counts[] = {
      PlainListItems(ar, "FastVehicles"),    DistributedListItems(ar, "Vehicles"),
      DistributedListItems(ar, "Animals"),   DistributedListItems(ar, "SlowVehicles"),
      PlainListItems(ar, "VerySlowVehicles"), ListItems(ar, "OutVehicles"),
      LandscapeItems(ar)};
  // A damaged save may claim anything: the sum saturates instead of overflowing.
  long long sum = 0;
  for (const int n : counts) sum += n;
  return sum > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(sum);
}

}  // namespace saved_world
