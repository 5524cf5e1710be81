// Title effects made from configuration: the input is parsed as the main configuration, and
// every class of `RscTitles` (the first 32) is made into an effect of each type as an object
// title and as a resource title, then stepped until it ends (at most 200 frames of a quarter
// second); a text title of each type is made from the class's "text" too. Speeds and defaults
// come from `CfgTitles` and the texts' attributes from `RscTitlesText`. Whatever the numbers
// (negative, huge, not a number), every effect is made or refused and then steps without fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/tree/param_entry.hpp"
#include "fuzz/support/config_text.hpp"
#include "world/titles/title_effect.hpp"

namespace {

void Step(const Ref<TitleEffect>& effect) {
  for (int frame = 0; effect && frame < 200 && !effect->IsTerminated(); frame++) {
    effect->Simulate(0.25f);
    (void)effect->IsReady();
    (void)effect->CoversScreen();
    if (frame == 3) effect->Prolong(1.0f);
    if (frame == 6) effect->Terminate(frame % 2 ? -1.0f : 0.5f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  fuzz_support::ParseAsMainConfig(data, size);
  {
    const std::vector<ParamEntryPtr> classes = fuzz_support::EntriesOf(MainConfig(), "RscTitles", true, 32);
    for (const ParamEntryPtr& cls : classes) {
      const ParamEntryPtr text = cls->FindEntry("text");
      const RStringCT line = text.NotNull() && !text->IsClass() ? text->GetValue() : RStringCT();
      for (int type = -1; type <= 9; type++) {
        Step(CreateTitleObject(type, *cls, 0.0f));
        Step(CreateTitleResource(type, *cls, type * 0.5f));
        Step(CreateTitleEffect(type, line, 1.0f, type % 2 ? "fontA" : nullptr));
      }
    }
  }
  MainConfig().Clear();
  return 0;
}
