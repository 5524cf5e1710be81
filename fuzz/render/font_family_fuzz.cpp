// Feeds an arbitrary configuration text, as the main configuration, to the font families: every
// class of its CfgFontFamilies (at most four) is loaded by Font::Load, which reads each size's
// font file named by "fonts" with its pages (bank textures) from the sample content's font bank
// (mounted once), then text is laid out and measured in the family on the no-device engine.
// Seeds: the sample content's families. Messages are swallowed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/file_bank.hpp"
#include "d3d9/engine_dummy.hpp"
#include "fuzz/support/config_text.hpp"
#include "render_base/font.hpp"
#include "render_base/texture_bank.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  static const bool mounted = [] {
    const std::string path = std::string(SIM_FUZZ_CONTENT_DTA) + "/fonts";
    Ref<QFBank> bank = MountBank(path.c_str(), "fonts");
    if (bank.IsNull() || !bank->LoadHeader()) std::abort();
    BanksActive = true;
    return true;
  }();
  (void)mounted;
  static EngineDummy engine;
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    for (const ParamEntryPtr& cls : fuzz_support::EntriesOf(MainConfig(), "CfgFontFamilies", true, 4)) {
      Ref<Font> family(new Font());
      family->Load(cls->GetName().CStr());
      if (family->SizeCount() == 0) continue;
      IsFontReady(family.GetRef());
      TextDrawParams params;
      params.font = family;
      for (float s : {0.02f, 0.5f}) {
        params.size = s;
        engine.DrawTextPixels(Point2(3.3f, 4.4f), params, "Fuzz: text \xC3\xA9\xE2\x82\xAC");
        engine.TextWidthParams(params, "Fuzz: text");
      }
    }
  }
  MainConfig().Clear();
  ClearTextureBank();
  return 0;
}
