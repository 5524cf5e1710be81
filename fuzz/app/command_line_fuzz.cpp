// Runs every start-up pass over an arbitrary command line. The hooks only count, so nothing
// outside the options record is touched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  StartupOptions options;
  StartupPassHooks hooks;
  int calls = 0;
  hooks.profilesChanged = [&](const std::string&) { ++calls; };
  hooks.playerName = [&](const std::string&) { ++calls; };
  hooks.processorCount = [&](int count) {
    if (count > 31) __builtin_trap();
    ++calls;
  };
  // `profiles=` creates its folder: keep fuzzed lines from making folders.
  std::string lowered(line);
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lowered.find("profiles=") != std::string::npos) return 0;
  ParameterFile none;
  ReadParameterFileOption(line, options);
  if (ReadSecondPass(none, line, options, hooks)) {
    ReadThirdPass(none, line, options, hooks);
    ReadMainPass(none, line, options, hooks);
  }
  if (options.FileArgument.size() >= StartupOptions::kFileArgumentBytes) __builtin_trap();
  if (options.WorldName.size() > StartupOptions::kWorldNameChars) __builtin_trap();
  return 0;
}
