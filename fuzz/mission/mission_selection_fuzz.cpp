// Selects missions by arbitrary folder names and file paths: the first line is the folder name,
// the second the parent folder, the rest a path inside a mission folder. Names come from
// server configurations and from peers, so the selection must refuse what it cannot hold and
// never reach outside the data folders.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/mission_selection.hpp"
#include "mission/mission_state.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

std::string Line(const std::string& input, size_t& start) {
  const size_t end = input.find('\n', start);
  std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
  start = end == std::string::npos ? input.size() : end + 1;
  return line;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('\0') != std::string::npos) return 0;  // names are C texts
  size_t at = 0;
  const std::string name = Line(input, at);
  const std::string parent = Line(input, at);
  const std::string path = input.substr(at);
  const bool selected = SelectMission(RStringCT(name.c_str()), RStringCT(parent.c_str()));
  if (selected && name.size() > static_cast<size_t>(kMaxMissionFolderName)) __builtin_trap();
  SelectMission(RStringCT(name.c_str()));
  const bool fromPath = SelectMissionFromPath(RStringCT(path.c_str()));
  if (fromPath && path.size() > static_cast<size_t>(kMaxMissionFilePath)) __builtin_trap();
  // Whatever was selected names folders below the data folders only.
  for (const RStringCT& current : {GetCurrentWorldName(), GetCurrentMissionName()}) {
    const std::string text = current.CStr();
    if (text.find("..") != std::string::npos || (!text.empty() && (text[0] == '\\' || text[0] == '/'))) {
      __builtin_trap();
    }
  }
  return 0;
}
