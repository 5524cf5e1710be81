#include "network/dedicated_server.hpp"

#include <cstdio>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/server_console.hpp"
#include "app/report_file.hpp"
#include "config/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/file.hpp"
#include "platform/os/process.hpp"

namespace {

std::string gHostName;

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

void ReadServerConfig(const std::string& path) {
  gHostName.clear();
  if (path.empty()) return;
  if (!platform::FileExists(path)) {
    ReportMessage("Server configuration %s not found", path.c_str());
    return;
  }
  ParamFile config;
  // The operator's own file: a broken one is reported and read as empty, never fatal.
  if (config.ParseReportingErrors(path.c_str()) != 0) return;
  ParamEntryPtr host = config.FindEntryNoInheritance("hostname");
  if (host.NotNull() && !host->IsClass() && !host->IsArray()) gHostName = host->GetValue().CStr();
  ParamEntryPtr stamps = config.FindEntryNoInheritance("timeStampFormat");
  if (stamps.NotNull() && !stamps->IsClass() && !stamps->IsArray()) {
    const RStringCT text = stamps->GetValue();
    if (EqualsNoCase(text.CStr(), "none")) timeStampFormat = 0;
    else if (EqualsNoCase(text.CStr(), "short")) timeStampFormat = 1;
    else if (EqualsNoCase(text.CStr(), "full")) timeStampFormat = 2;
  }
}

void WritePidFile() {
  const RStringCT path = GetPidFilePath();
  if (path.GetLength() == 0) return;
  char text[24];
  const int length = std::snprintf(text, sizeof(text), "%d", platform::CurrentProcessId());
  platform::FileHandle file;
  if (!file.OpenForWrite(path.CStr()) || file.Write(text, static_cast<size_t>(length)) != length) {
    ReportMessage("Cannot write the process id to %s", path.CStr());
  }
}

}  // namespace

std::string DedicatedServerBanner(int port) {
  char banner[96];
  std::snprintf(banner, sizeof(banner), "Vexa 2 Ostrand Console version 1.60 : port %d", port);
  return banner;
}

const std::string& DedicatedServerHostName() { return gHostName; }

void CreateDedicatedServer(const std::string& serverConfig, int mode) {
  ReadServerConfig(serverConfig);
  WritePidFile();
  ConsoleMessage("%s", DedicatedServerBanner(GetNetworkPort()).c_str());
}
