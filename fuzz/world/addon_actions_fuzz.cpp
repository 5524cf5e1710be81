// The texts an add-on brings that the add-on actions read: the input is at once the head of a
// text mission.sqm searched for its title and the "config.cpp" whose mission classes are walked
// (nested groups, hidden flags, directories, with description files that do not exist). The
// title never exceeds its limit and the walk ends however deep the classes nest. Messages are
// swallowed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "world/init/addon_actions.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (FindMissionTitle(input.substr(0, 4096)).size() > 1023) __builtin_trap();

  ParamFile file;
  QIStrStream source(input.data(), static_cast<uint32_t>(input.size()));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("config.cpp"), 1);
  file.SetName("config.cpp");
  if (file.ParseStream(in) != 0) return 0;
  std::vector<std::string> missions;
  CollectMissionDirectories(file, {"key"}, missions);
  return 0;
}
