// Reads arbitrary bytes as the parameter file (an even first byte names it "Vexa2Exp.par", an
// odd one "params.txt": the two parse entries) and walks its arguments through every start-up
// pass. The walk ends however deep the classes nest, and every argument it gives is a
// non-empty text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/command_line.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz_folder.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

bool MentionsProfiles(const uint8_t* data, size_t size) {
  std::string lowered(reinterpret_cast<const char*>(data), size);
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lowered.find("profiles=") != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size == 0) return 0;
  const std::string path = fuzz_support::Folder() + ((data[0] & 1) ? "/params.txt" : "/Vexa2Exp.par");
  fuzz_support::WriteFile(path, data + 1, size - 1);
  ParameterFile parameters;
  parameters.Load(path);
  parameters.ForEach([](std::string_view argument) {
    if (argument.empty()) __builtin_trap();
    return false;
  });
  StartupOptions options;
  StartupPassHooks hooks;
  hooks.profilesChanged = [](const std::string&) {};
  hooks.playerName = [](const std::string&) {};
  hooks.processorCount = [](int) {};
  // `profiles=` creates its folder: fuzzed files must not make folders.
  if (!MentionsProfiles(data, size) && !ReadSecondPass(parameters, std::string_view(), options, hooks)) return 0;
  ReadThirdPass(parameters, std::string_view(), options, hooks);
  ReadMainPass(parameters, std::string_view(), options, hooks);
  if (options.FileArgument.size() >= StartupOptions::kFileArgumentBytes) __builtin_trap();
  return 0;
}
