// Feeds arbitrary bytes to the island's named places: the bytes are parsed as configuration
// text, every root class is read as an island (the landscape's reading of "Names") into a fresh
// static tree (types come from the
// same text's "CfgLocationTypes" when it has one), and the tree is then queried and drawn on a
// map control. Nothing may crash, leak, loop without end or read outside its data.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "terrain/landscape_locations.hpp"
#include "ui/map/static_map.hpp"
#include "world/locations/location_tree.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  ParamFile& file = MainConfig();
  file.Clear();
  ClearLocationTypes();
  QIStrStream source(data, static_cast<uint32_t>(size));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cpp"), 1);
  file.SetName("fuzz.cpp");
  if (file.ParseStream(in) == 0) {
    CStaticMap map;
    for (int i = 0; i < file.GetEntryCount(); i++) {
      ParamEntryPtr cls = file.GetEntry(i);
      if (cls.IsNull() || !cls->IsClass()) continue;
      LocationTree tree;
      std::unique_ptr<LandscapeLocationIndex> index = MakeIslandLocationIndex(tree);
      ReadWorldLocations(*cls, *index);
      const Vector3 probe(100.0f, 0.0f, 100.0f);
      tree.Nearest(probe, nullptr, 1e30f);
      tree.NearestWithSpeech(probe, 1e30f);
      RefArray<LocationType> types;
      tree.ForEach([&](Location* l) {
        if (l->type && types.Find(l->type.GetRef()) < 0) types.Add(Ref<LocationType>(l->type.GetRef()));
        l->IsInside(probe);
        l->Draw(map, true, 0.0f);
      });
      RefArray<Location> found;
      tree.Collect(probe, types, 1e12f, found);
    }
  }
  file.Clear();
  ClearLocationTypes();
  return 0;
}
