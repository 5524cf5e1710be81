// Reads arbitrary bytes as the registry mods and a mod's "mod.cpp": the text before the first
// line "====" is the key store file (registry.txt), the rest is "mod.cpp" of a mod folder.
// "%FOLDER%" in the store stands for that mod folder, so registry entries can name it. The
// registry mods are read, completed from "mod.cpp" and put in dependency order; the order must
// keep every record it had or drop the rest after a cycle, never invent one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/mod_list.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz_folder.hpp"
#include "platform/os/diagnostics.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
void Silent(const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  platform::SetDiagnosticSink(Silent);
  static const std::string storeFolder = [] {
    const std::string folder = fuzz_support::Folder() + "/store";
    std::system(("mkdir -p '" + folder + "' '" + fuzz_support::Folder() + "/mod'").c_str());
    return folder;
  }();
  const std::string modFolder = fuzz_support::Folder() + "/mod";
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string store = input;
  std::string modFile;
  const size_t cut = input.find("\n====\n");
  if (cut != std::string::npos) {
    store = input.substr(0, cut + 1);
    modFile = input.substr(cut + 6);
  }
  for (size_t at = store.find("%FOLDER%"); at != std::string::npos; at = store.find("%FOLDER%", at + modFolder.size())) {
    store.replace(at, 8, modFolder);
  }
  fuzz_support::WriteFile(storeFolder + "/registry.txt", store.data(), store.size());
  fuzz_support::WriteFile(modFolder + "/mod.cpp", modFile.data(), modFile.size());

  platform::Registry registry;
  registry.Open(storeFolder);
  platform::Registry* previous = platform::SetSystemRegistry(&registry);
  std::vector<ModInfo> mods;
  ReadRegistryMods(mods);
  ModInfo direct;
  ReadModFile(direct, modFolder);
  const size_t before = mods.size();
  OrderByDependencies(mods);
  if (mods.size() > before) __builtin_trap();
  platform::SetSystemRegistry(previous);
  return 0;
}
