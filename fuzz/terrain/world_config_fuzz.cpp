// Feeds an arbitrary configuration text, as the main configuration, through a landscape's whole
// load on the sample content: the last class of its CfgWorlds is the world class, and
// Landscape::LoadWorld reads its world file (the sample island's, from its bank, unless the class
// names another) with everything the class configures (weather, sea and shore materials,
// clouds, clutter, sky objects, outside terrain, the terrain materials and the outside material).
// Then come the analysis's object replacement (ReplaceObjects of the class) and the world
// start's sound sources. The banks of the sample island and the sample models are mounted once.
// Seeds: the sample content's CfgWorlds and the world tests' fixture classes. Messages are
// swallowed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "core/files/file_bank.hpp"
#include "fuzz/support/config_text.hpp"
#include "terrain/landscape.hpp"

namespace {

void MountSampleBanks() {
  static const bool mounted = [] {
    for (const char* bank : {"island", "samples"}) {
      const std::string path = std::string(SIM_FUZZ_CONTENT_DTA) + "/" + bank;
      Ref<QFBank> mounted = MountBank(path.c_str(), bank);
      if (mounted.IsNull() || !mounted->LoadHeader()) std::abort();
    }
    BanksActive = true;
    return true;
  }();
  (void)mounted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  MountSampleBanks();
  static Landscape* land = new Landscape(nullptr, nullptr);
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    const std::vector<ParamEntryPtr> worlds = fuzz_support::EntriesOf(MainConfig(), "CfgWorlds", true, 64);
    if (!worlds.empty()) {
      const ParamEntryPtr& cls = worlds.back();
      // The class is found again by its name (ReplaceObjects).
      GStartupOptions.WorldName = cls->GetName().CStr();
      if (GStartupOptions.WorldName.size() > StartupOptions::kWorldNameChars) GStartupOptions.WorldName.clear();
      if (land->LoadWorld("island\\sampleisland.wrp", cls) == 0) {
        // The binary world's peaks mark it as analysed, so the analysis itself would stop at once.
        land->ReplaceObjects(GStartupOptions.WorldName.c_str());
        land->CreateSoundSources(*cls);
      }
      GStartupOptions.WorldName.clear();
    }
  }
  MainConfig().Clear();
  return 0;
}
