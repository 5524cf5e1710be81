// Checks arbitrary names of transferred files (as peers send them) and arbitrary paths against
// player folders. Whatever the bytes, an accepted name lands inside its folder: below the local
// settings folder ("$\"), the session's temporary folder ("#\") or the working folder, with no
// empty, ".", ".." or drive component; a path inside a player folder stays inside it once the
// folder is stripped.
//
// Input: the name, a zero byte, then the player name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/report_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "session/session_utilities.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

constexpr const char* kRoot = "/fuzz-settings";

// Every component is a plain name ("/" and the backslash both separate: the disk layer reads a
// backslash as "/").
bool StaysInside(const std::string& relative) {
  if (relative.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t end = relative.find_first_of("/\\", start);
    const std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  static const bool once = [] {
    SetLocalSettingsOverride(kRoot);
    return true;
  }();
  (void)once;
  GFrameFunctions = &silent;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string name = input.substr(0, zero);
  const std::string player = zero == std::string::npos ? std::string() : input.substr(zero + 1);

  std::string path;
  if (ExpandTransferPath(name, path) && !name.empty()) {
    std::string folder;
    if (name[0] == '$') folder = std::string(kRoot) + "/";
    else if (name[0] == '#') folder = GetTempFolder() + "/";
    if (path.compare(0, folder.size(), folder) != 0) __builtin_trap();
    if (!StaysInside(path.substr(folder.size()))) __builtin_trap();
  }
  for (const std::string& candidate : {path, name, GetTempFolder() + "/players/" + name}) {
    if (!IsInPlayerFolder(candidate, player)) continue;
    if (!StaysInside(StripPlayerFolder(candidate, player))) __builtin_trap();
  }
  return 0;
}
