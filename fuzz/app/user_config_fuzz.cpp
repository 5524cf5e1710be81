// Reads arbitrary bytes as the user configuration file, then updates it the way the main
// window does when it closes. The values read are always usable: the language text fits its
// buffer and the error thresholds are never negative or NaN.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup_options.hpp"
#include "app/user_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz_folder.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string path = fuzz_support::Folder() + "/Vexa2Exp.cfg";
  fuzz_support::WriteFile(path, data, size);
  GStartupOptions = StartupOptions();
  GStartupOptions.UserConfigPath = path;
  ReadUserConfig();
  if (std::memchr(GUserConfig.language, 0, sizeof(GUserConfig.language)) == nullptr) __builtin_trap();
  if (!(GUserConfig.minErrorToSend >= 0) || !(GUserConfig.minErrorToSendNear >= 0)) __builtin_trap();
  GStartupOptions.Windowed = (size & 1) != 0;
  SaveWindowedSetting();
  return 0;
}
