// The start file of the command line and the configuration of a bank it names, both from
// outside the program. The first line of the input is the start path, the rest the text of a
// bank folder's "config.cpp". Checks that the path's parts stay inside it, that a mod folder
// made from the name is always exactly one segment below the mods root, and that the mission
// list of any configuration can be collected. Fatal errors are swallowed by a frame-functions
// object that returns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/diagnostics/resource_paths.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "world/init/start_file.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string path = input.substr(0, newline);
  const std::string config = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  const StartFileParts parts = SplitStartFile(path);
  if (parts.name.size() > path.size() || parts.extension.size() > parts.name.size()) __builtin_trap();
  if (parts.name.find_first_of("\\/") != std::string::npos) __builtin_trap();
  ClassifyStartFile(parts.extension);

  std::string player;
  if (ProfilePlayerName(path, player) && player.size() > path.size()) __builtin_trap();

  const std::string folder = ModInstallFolder(path.c_str());
  // The name is read as a C string: it ends at its first zero byte.
  if (!path.empty() && path[0] != 0) {
    const std::string& root = GetModsRoot();
    if (folder.compare(0, root.size() + 1, root + "\\") != 0 || folder.back() != '\\') __builtin_trap();
    const std::string segment = folder.substr(root.size() + 1, folder.size() - root.size() - 2);
    if (segment.empty() || segment.find_first_of("\\/:.") != std::string::npos) __builtin_trap();
    // The encoding is reversible for a segment that was not cut at its length limit.
    if (segment.size() < static_cast<size_t>(kEncodedFileNameChars) - 2 &&
        !(DecodeFileName(segment.c_str()) == RStringCT(path.c_str()))) {
      __builtin_trap();
    }
  }

  ParamFile file;
  QIStrStream source(config.data(), static_cast<uint32_t>(config.size()));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("config.cpp"), 1);
  file.SetName("config.cpp");
  if (file.ParseStream(in) != 0) return 0;
  std::vector<std::string> missions;
  CollectMissionClasses(file, missions);
  return 0;
}
