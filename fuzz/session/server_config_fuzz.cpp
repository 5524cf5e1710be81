// Reads arbitrary bytes as the server configuration (the operator's "server.cfg"). Whatever it
// holds, the reader ends with texts of its own and a time-stamp format the report knows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/report_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz/support/temp_folder.hpp"
#include "session/dedicated_server.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

const std::string& Path() {
  static const std::string path = fuzz_support::ProcessTempFolder().File("server.cfg");
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  {
    std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  timeStampFormat = 0;
  ReadServerConfig(Path());
  if (timeStampFormat < 0 || timeStampFormat > 2) __builtin_trap();
  if (DedicatedServerHostName().find('\0') != std::string::npos) __builtin_trap();
  if (DedicatedServerFirstMission().find('\0') != std::string::npos) __builtin_trap();
  return 0;
}
