#include "session/dedicated_server.hpp"

#include <cstdio>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/crash_context.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/diagnostics/server_console.hpp"
#include "app/report_file.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/arcade_template.hpp"
#include "mission/editor_names.hpp"
#include "mission/mission_loading.hpp"
#include "mission/mission_selection.hpp"
#include "mission/mission_state.hpp"
#include "mission/mission_world_functions.hpp"
#include "platform/os/file.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/pid_file.hpp"
#include "platform/os/process.hpp"
#include "session/network_manager.hpp"
#include "session/network_server.hpp"
#include "session/server_utilities.hpp"

namespace {

std::string gHostName;
std::string gLogFile;
// The "template" of the first entry of the configuration's "Missions" (empty when none).
std::string gFirstMission;


bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

void ReadServerConfig(const std::string& path) {
  gHostName.clear();
  gLogFile.clear();
  gFirstMission.clear();
  if (path.empty()) return;
  // The operator's own file: a missing, unreadable or broken one is said to the operator (on
  // standard error too) and read as empty, never fatal.
  if (!platform::FileExists(path)) {
    WarningMessage("Server configuration %s not found", path.c_str());
    return;
  }
  ParamFile config;
  config.SetErrorContextShown(false);  // it holds the passwords
  if (config.ParseReportingErrors(path.c_str()) != 0) {
    WarningMessage("Server configuration %s cannot be read; the server runs without it", path.c_str());
    return;
  }
  ParamEntryPtr host = config.FindEntryNoInheritance("hostname");
  if (host.NotNull() && !host->IsClass() && !host->IsArray()) gHostName = host->GetValue().CStr();
  ParamEntryPtr log = config.FindEntryNoInheritance("logFile");
  if (log.NotNull() && !log->IsClass() && !log->IsArray()) gLogFile = log->GetValue().CStr();
  ParamEntryPtr missions = config.FindEntryNoInheritance("Missions");
  if (missions.NotNull() && missions->IsClass() && missions->GetEntryCount() > 0) {
    ParamEntryPtr first = missions->GetEntry(0);
    ParamEntryPtr name = first.NotNull() && first->IsClass() ? first->FindEntry("template") : ParamEntryPtr();
    if (name.NotNull() && !name->IsClass() && !name->IsArray()) gFirstMission = name->GetValue().CStr();
  }
  ParamEntryPtr stamps = config.FindEntryNoInheritance("timeStampFormat");
  if (stamps.NotNull() && !stamps->IsClass() && !stamps->IsArray()) {
    const RStringCT text = stamps->GetValue();
    if (EqualsNoCase(text.CStr(), "none")) timeStampFormat = 0;
    else if (EqualsNoCase(text.CStr(), "short")) timeStampFormat = 1;
    else if (EqualsNoCase(text.CStr(), "full")) timeStampFormat = 2;
  }
}

namespace {

// The process id, locked for the server's life; a second server given the same file refuses
// to start, and leaves the file to its owner.
void WritePidFile() {
  const RStringCT path = GetPidFilePath();
  if (path.GetLength() == 0) return;
  int32_t holder = 0;
  switch (platform::ClaimPidFile(path.CStr(), platform::CurrentProcessId(), &holder)) {
    case platform::PidFileResult::Claimed:
      return;
    case platform::PidFileResult::HeldByOther:
      ErrorMessage("The process id file %s is held by another running server (process %d)", path.CStr(),
                   static_cast<int>(holder));
      return;
    case platform::PidFileResult::Failed:
      // A service manager that waits for the file would wait in vain: the operator must see it.
      WarningMessage("Cannot write the process id to %s", path.CStr());
      return;
  }
}

}  // namespace

bool LoadServerMission(const std::string& folderName) {
  // The folder name ("<mission>.<world>") comes from the operator's configuration or a vote;
  // the world is what follows the last dot, as a mission's own name may hold dots. The mission
  // state refuses names that leave the data folders.
  const size_t dot = folderName.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= folderName.size() ||
      folderName.size() > static_cast<size_t>(kMaxMissionFolderName)) {
    ReportMessage("Mission %s: not a mission folder name", folderName.c_str());
    return false;
  }
  const std::string missionName = folderName.substr(0, dot);
  const std::string worldName = folderName.substr(dot + 1);
  if (!SetMission(RStringCT(worldName.c_str()), RStringCT(missionName.c_str()), MPMissionsFolderName(), true)) {
    ReportMessage("Mission %s: not a mission folder name", folderName.c_str());
    return false;
  }
  // A packed mission ("<mission>.<world>.tbo" in the missions folder) is opened as the current
  // mission bank, whose prefix is the folder of the mission "__cur_mp" of that world; a mission
  // kept as a folder is read where it is.
  if (SetCurrentMission(RStringCT(missionName.c_str()), RStringCT(worldName.c_str())) &&
      !SelectMission(RStringCT(("__cur_mp." + worldName).c_str()), MPMissionsFolderName())) {
    return false;
  }
  CurrentTemplate.Clear();
  if (!LoadMission(true, false, false)) {
    ReportMessage("Mission %s cannot be loaded", folderName.c_str());
    return false;
  }
  ReportMessage("Mission %s loaded: %d groups, %d empty vehicles", folderName.c_str(), CurrentTemplate.groups.Size(),
                CurrentTemplate.emptyVehicles.Size());
  return true;
}

bool StartLoadedServerMission(const std::string& folderName, const std::vector<MissionPlayerRole>& roles) {
  // The world goes to the mission's island (the world part of the folder name) before the
  // mission is built on it; the island switch leaves a single-player world behind, so the
  // network game is prepared after it. Then the world takes the mission's add-ons and its
  // weather and date and builds the multiplayer mission (mode 0).
  MissionWorldFunctions& world = GMissionWorldFunctions();
  const RStringCT island = GetCurrentWorldName();
  world.SwitchLandscape(island);
  world.PrepareNetworkGame();
  world.ActivateAddons(CurrentTemplate.addOns, island);
  world.ApplyIntel(CurrentTemplate.intel);
  world.SetPlayerRoles(roles);
  if (!world.InitMission(0, CurrentTemplate)) {
    ReportMessage("Mission %s: the world cannot start it", folderName.c_str());
    return false;
  }
  ReportMessage("Mission %s started on island %s", folderName.c_str(), world.GetWorldName().CStr());
  SetCrashMissionContext(folderName, folderName, world.GetWorldName().CStr(), "", "", "");
  return true;
}

bool StartServerMission(const std::string& folderName, const std::vector<MissionPlayerRole>& roles) {
  return LoadServerMission(folderName) && StartLoadedServerMission(folderName, roles);
}

const std::string& DedicatedServerFirstMission() { return gFirstMission; }

std::string DedicatedServerBanner(int port, bool listening) {
  char banner[96];
  if (listening) std::snprintf(banner, sizeof(banner), "Vexa 2 Ostrand Console version 1.60 : port %d - Sockets", port);
  else std::snprintf(banner, sizeof(banner), "Vexa 2 Ostrand Console version 1.60 : Server creation failed : %d", port);
  return banner;
}

bool StartDedicatedServer(int session, const std::string& configPath) {
  NetworkManager& manager = GetSessionManager();
  const int port = GetNetworkPort();
  manager.InitSessionEnum(RStringCT(), port, false);
  // The session's password and slots; the server applies the rest of the file itself.
  RStringCT password;
  int maxPlayers = 64;
  if (!configPath.empty() && platform::FileExists(configPath)) {
    ParamFile config;
    config.SetSyntaxErrorsFatal(false);
    config.SetErrorContextShown(false);  // it holds the passwords
    if (config.Parse(configPath.c_str()) == 0) {
      ParamEntryPtr entry = config.FindEntryNoInheritance("password");
      if (entry.NotNull() && !entry->IsClass() && !entry->IsArray()) password = entry->GetValue();
      entry = config.FindEntryNoInheritance("maxPlayers");
      if (entry.NotNull() && !entry->IsClass() && !entry->IsArray()) maxPlayers = entry->GetInt();
    }
  }
  const bool created = manager.CreateSession(session, RStringCT(gHostName.c_str()), password, maxPlayers + 1, false, port,
                                             true, RStringCT(configPath.c_str()), 0);
  NetworkServer* server = created ? manager.GetServer() : nullptr;
  const std::string banner = DedicatedServerBanner(server ? server->GetTransportPort() : port, server != nullptr);
  ConsoleMessage("%s", banner.c_str());
  return server != nullptr;
}

std::string ConsoleLogFileName(const std::string& name, int instance) {
  if (instance <= 1) return name;
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + "_" + std::to_string(instance) + name.substr(dot);
}

// The console log file of the configuration's `logFile`, in the local-settings folder (the
// profile folder with `profiles=`). A plain file name only: the name may not leave the folder.
void OpenConsoleLog() {
  if (gLogFile.empty()) return;
  if (!IsRelativeResourcePath(gLogFile.c_str()) || gLogFile.find_first_of("/\\") != std::string::npos) {
    WarningMessage("Console log file %s: not a plain file name", gLogFile.c_str());
    return;
  }
  char folder[1024];
  if (!GetLocalSettingsDirectory(folder, sizeof(folder))) return;
  platform::CreateFolders(folder);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  // A second instance on the same folder writes the report's "_2" sibling (the first holds
  // the report locked); its console log follows the report's name the same way, since the
  // first instance holds the log locked too.
  path += ConsoleLogFileName(gLogFile, GlobalReportFile().InstanceNumber());
  if (!SetConsoleLogFile(path)) WarningMessage("Cannot open the console log file %s", path.c_str());
}

const std::string& DedicatedServerHostName() { return gHostName; }

void CreateDedicatedServer(const std::string& serverConfig, int mode) {
  ReadServerConfig(serverConfig);
  WritePidFile();
  OpenConsoleLog();
  // The session: the banner names the port it listens on.
  StartDedicatedServer(mode, serverConfig);
  // The session waits for its players in "SELECTING MISSION"; its flow then loads the missions
  // of the configuration's cycle.
  if (NetworkServer* server = GetSessionManager().GetServer()) server->SetServerState(NSSSelectingMission);
  // Meanwhile the world runs the cycle's first mission for the operator; a session starts its
  // missions afresh.
  if (!gFirstMission.empty()) StartServerMission(gFirstMission);
}
