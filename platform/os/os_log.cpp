#include "platform/os/os_log.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/os/diagnostics.hpp"

namespace platform {

void OsLog(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  EmitDiagnostic(std::string(line));
}

}  // namespace platform
