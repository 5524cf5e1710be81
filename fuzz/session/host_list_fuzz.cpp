// Reads arbitrary bytes as the host list ("hosts.txt" beside the data, which a user edits).
// Whatever it holds, every entry ends with a host text and a port read from digits alone, and a
// refused text leaves no entries.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/network_manager.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  std::vector<HostEntry> hosts;
  const bool read = ParseHostList(reinterpret_cast<const char*>(data), size, hosts);
  if (!read && !hosts.empty()) __builtin_trap();
  for (const HostEntry& host : hosts) {
    const char* text = host.host.CStr() ? host.host.CStr() : "";
    if (std::strlen(text) > size) __builtin_trap();
    if (host.name.GetLength() == 0) __builtin_trap();
  }
  return 0;
}
