// FindScript of arbitrary script names (what execVM, loadFile and preprocessFile are given): a
// name that is not a plain relative path (absolute, with a drive, with "..") resolves to
// nothing; any name that resolves is one of the searched files, never an absolute path.
//
// Seed corpus: fuzz/app/corpus/find_script_fuzz.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* name = text.c_str();
  const RStringCT found = FindScript(RStringCT(name));
  const char* plain = name[0] == '\\' ? name + 1 : name;
  if (!IsRelativeResourcePath(plain) && !found.IsEmpty()) __builtin_trap();
  if (!found.IsEmpty() && !IsRelativeResourcePath(found.CStr()) && found.CStr()[0] != '\\') {
    // Only the mission's or the campaign's folder may stand before the name.
    const std::string mission = GetMissionDirectory().CStr();
    const std::string campaign = GetCampaignDirectory().CStr();
    const std::string path = found.CStr();
    if ((mission.empty() || path.rfind(mission, 0) != 0) && (campaign.empty() || path.rfind(campaign, 0) != 0)) {
      __builtin_trap();
    }
  }
  return 0;
}
