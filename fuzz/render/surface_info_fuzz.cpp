// Feeds an arbitrary configuration text to the surface information readers: as the main
// configuration, its CfgSurfaces is loaded into the surface table (each class read with its
// character's clutter table and its height map), textures of several names look their surface
// up, and a surface is asked for by class name; the same text is then read as a surface file of
// its own (CreateSurfaceInfo of a file in a folder removed at exit). Seeds: the sample content's
// surfaces and the surface tests' fixture. Messages are swallowed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/config_text.hpp"
#include "fuzz/support/temp_folder.hpp"
#include "render/surface_match.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture_bank.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  SurfaceInfoTable& table = GSurfaceInfoTable();
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    ParamEntryPtr surfaces = MainConfig().FindEntry("CfgSurfaces");
    table.Load(surfaces.GetPointer());
    for (const char* texture : {"data\\desert\\sand_01.taa", "data\\grass.taa", "sea_01.taa", "default", "x"}) {
      const SurfaceInfo* s = table.FindSurfaceForTexture(texture);
      for (int i = 0; i < s->GetClutterTypeCount(); i++) s->GetClutterType(i);
      s->GetEnvironmentWeight(0);
    }
    const std::vector<ParamEntryPtr> classes = fuzz_support::EntriesOf(MainConfig(), "CfgSurfaces", true, 4);
    for (const ParamEntryPtr& c : classes) table.GetSurfaceInfo((std::string("#") + c->GetName().CStr()).c_str());
  }
  static const std::string path = fuzz_support::ProcessTempFolder().File("surface.bisurf");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    CreateSurfaceInfo(path.c_str());
  }
  table.Load(nullptr);
  MainConfig().Clear();
  ClearTextureBank();
  return 0;
}
