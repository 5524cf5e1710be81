// The island's static locations from its configuration: one location per class of the island's
// "Names" class, filed into the static tree.

#include <cmath>
#include <utility>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "terrain/landscape.hpp"
#include "world/locations/location_tree.hpp"

namespace {

constexpr float kDegrees = 0.017453292f;

// The float of a plain value entry, else the fallback.
float Number(const ParamEntry& cls, const char* name, float fallback) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return fallback;
  const float v = e->GetFloat();
  return std::isfinite(v) ? v : fallback;
}

RStringCT Text(const ParamEntry& cls, const char* name) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return RStringCT();
  return e->GetValue();
}

// The words of a "speech" array (a single text counts as one word).
AutoArray<RStringCT> Speech(const ParamEntry& cls) {
  AutoArray<RStringCT> words;
  ParamEntryPtr e = cls.FindEntry("speech");
  if (e.IsNull() || e->IsClass()) return words;
  if (!e->IsArray()) {
    words.Add(e->GetValue());
    return words;
  }
  for (int i = 0; i < e->GetSize(); i++) {
    if (!(*e)[i].IsArrayValue()) words.Add((*e)[i].GetValue());
  }
  return words;
}

}  // namespace

int LoadIslandLocations(LocationTree& tree, const ParamEntry& island, const Landscape* landscape) {
  ParamEntryPtr names = island.FindEntry("Names");
  if (names.IsNull() || !names->IsClass()) return 0;
  AutoArray<ParamEntryPtr> classes;
  for (int i = 0; i < names->GetEntryCount(); i++) {
    ParamEntryPtr cls = names->GetEntry(i);
    if (cls.NotNull() && cls->IsClass()) classes.Add(cls);
  }
  const int count = classes.Size();
  int filed = 0;
  for (int i = 0; i < count; i++) {
    const ParamEntryPtr& cls = classes[i];
    ParamEntryPtr pos = cls->FindEntry("position");
    if (pos.IsNull() || !pos->IsArray() || pos->GetSize() < 2) continue;
    const float x = (*pos)[0].GetFloat();
    const float z = (*pos)[1].GetFloat();
    if (!std::isfinite(x) || !std::isfinite(z)) continue;
    const float y = landscape ? landscape->SurfaceY(x, z) : 0.0f;
    LocationType* type = FindLocationType(Text(*cls, "type").CStr());
    Ref<Location> l(new Location(type, Vector3(x, y, z), Number(*cls, "radiusA", 0.0f), Number(*cls, "radiusB", 0.0f)));
    l->direction = std::fmod(Number(*cls, "angle", 0.0f), 360.0f) * kDegrees;
    l->text = Text(*cls, "name");
    l->speech = Speech(*cls);
    if (ParamEntryPtr variants = cls->FindEntry("SpeechVariants"); variants.NotNull() && variants->IsClass()) {
      for (int v = 0; v < variants->GetEntryCount(); v++) {
        ParamEntryPtr variant = variants->GetEntry(v);
        if (variant.IsNull() || !variant->IsClass()) continue;
        LocationSpeechVariant added;
        added.name = RStringCT(variant->GetName().CStr());
        added.speech = Speech(*variant);
        l->speechVariants.Add(std::move(added));
      }
    }
    // Earlier classes rank higher: (count - i) / count on top of the type's importance.
    l->importance = static_cast<float>(count - i) / static_cast<float>(count) + (type ? type->GetImportance() : 0.0f);
    if (tree.Insert(l.GetRef())) filed++;
  }
  return filed;
}
