#include "app/tools/game_flow.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/startup_options.hpp"
#include "app/tools/game_flow_session.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

const ValueNameEntry* GetEnumNames(EndMode) {
  static const ValueNameEntry names[] = {{EMContinue, "CONTINUE"}, {EMKilled, "KILLED"}, {EMLoser, "LOSER"},
                                         {EMEnd1, "END1"},         {EMEnd2, "END2"},     {EMEnd3, "END3"},
                                         {EMEnd4, "END4"},         {EMEnd5, "END5"},     {EMEnd6, "END6"},
                                         {}};
  return names;
}

namespace {
// Built before the entry point.
const ValueNameEntry* const gEndModeNamesAtStart = GetEnumNames(EndMode{});
}  // namespace

const char* EndModeName(int32_t end) {
  const RStringPooled& name = FindEnumName(GetEnumNames(EndMode{}), end);
  return name.IsEmpty() ? nullptr : name.CStr();
}

const char* OutroSectionFor(int32_t end) {
  if (end == EMContinue || end == EMKilled || end == EMLoser) return "OutroLoose";
  if (end >= EMEnd1 && end <= EMEnd6) return "OutroWin";
  return nullptr;
}

std::string SessionModList(const std::vector<std::string>& modNames) {
  std::string list;
  for (size_t i = 0; i < modNames.size(); ++i) {
    if (i > 0) list += ';';
    list += modNames[i];
  }
  if (list.size() > 79) list.resize(79);
  return list;
}

std::string SessionTemporaryFolderName(int port) {
  char name[24];
  std::snprintf(name, sizeof(name), "Tmp%d", port);
  return name;
}

namespace {
// Constant-initialised, so that an installer running during static initialisation keeps its value.
TransportServerCreator gTransportServerCreator = nullptr;
}  // namespace

TransportServerCreator SetTransportServerCreator(TransportServerCreator creator) {
  const TransportServerCreator previous = gTransportServerCreator;
  gTransportServerCreator = creator;
  return previous;
}

NetTranspServer* CDPInitServer(RStringCT sessionName, RStringCT password, int maxPlayers, int port,
                               const ParamEntry& networkConfig) {
  // Without the network library there is no server and the caller treats the session as failed.
  if (!gTransportServerCreator) return nullptr;
  return gTransportServerCreator(sessionName, password, maxPlayers, port, networkConfig);
}

void CDPCreateServer() {
  // The screens open on the world's top display, which the user-interface layer makes; until
  // it does the session is hosted without them.
  GameFlowSession* session = GetGameFlowSession();
  if (!session) return;
  const int port = GStartupOptions.Port;
  const RStringCT password(GStartupOptions.Password.c_str());
  session->InitSessionEnum(RStringCT(), port, false);
  session->CreateSession(2, RStringCT(), password, 8, false, port, false, RStringCT(), 0);
  // Hosting: the server's mission selection ("RscDisplayServer") comes with the displays.
}

void CDPCreateClient(RStringCT address, int port, RStringCT password) {
  // As CDPCreateServer: the waits run without a current dialog.
  GameFlowSession* session = GetGameFlowSession();
  if (!session) return;
  // "-connect=host:port" names the port with the host.
  const std::string given = address.CStr() ? address.CStr() : "";
  const size_t colon = given.rfind(':');
  if (colon != std::string::npos) {
    port = std::atoi(given.c_str() + colon + 1);
    address = RStringCT(given.substr(0, colon).c_str());
  }
  session->InitSessionEnum(address, port, true);
  LogMessage("Waiting for a session at %s:%d", address.CStr() ? address.CStr() : "", port);
  if (!session->WaitForSessions()) {
    LogMessage("Waiting for a session cancelled");
    session->Done();
    return;
  }
  const int result = session->JoinFoundSession(address, port, password);
  // Joined: the client's screen ("RscDisplayClient") comes with the displays. A refusal is
  // shown through the warning display until the message boxes exist.
  if (const char* text = ConnectErrorTextId(result)) WarningMessage("%s", LocalizeString(text).CStr());
}

void CDPCreateEditor(ControlsContainer* parent, bool firstMode, bool secondMode) {
  // Opens the 2-D mission editor (DisplayArcadeMap, "RscDisplayArcadeMap") as a child of the
  // parent with the two mode flags. The display comes with the user-interface layer (lib/ui);
  // until then there is nothing to open and the parent stays as it is.
}

namespace {
// Constant-initialised, so that an installer running during static initialisation keeps its value.
OutroSectionLoader gOutroSectionLoader = nullptr;
}  // namespace

OutroSectionLoader SetOutroSectionLoader(OutroSectionLoader loader) {
  const OutroSectionLoader previous = gOutroSectionLoader;
  gOutroSectionLoader = loader;
  return previous;
}

bool CDPCreateOutro(Display* parent, EndMode end) {
  // 1-3. The outro section into the mission template; an empty template plays no outro.
  const int32_t mode = end == EMContinue || end == EMKilled ? EMLoser : end;
  const char* section = OutroSectionFor(mode);
  if (!section || !gOutroSectionLoader) return false;
  if (!gOutroSectionLoader(section)) return false;
  // 4-7. The loading screen, the switch to the mission's island, the template check, the add-ons,
  // the intel and the world's initialisation for the mission, the fade-in and the outro display
  // (DisplayOutro, "RscDisplayOutro") with the mission start. The world's steps are reached
  // through a hook the world library will install, the display comes with the user-interface
  // layer (lib/ui); neither exists here yet. Without them the world is not initialised for the
  // outro, and an outro whose initialisation did not succeed answers false, opening nothing.
  return false;
}

void CDPPlayAward(Display* parent, RStringCT name, const ParamEntry& awards) {
  // The campaign history takes the current campaign's name and loads its progress
  // ("campaign.sqc" of the campaign's save folder, class "Campaign"); then the award cutscene
  // (DisplayAward, "RscDisplayAward") opens as a child of the parent with the text that `awards`
  // holds under the current island's name; `name` is not used. The campaign history comes with
  // the campaign layer and the display with the user-interface layer (lib/ui); until then the
  // award plays nothing and nothing changes.
}

// The three openers show their screen as a child of the parent; the screens come with the
// user-interface layer (lib/ui). Until then they open nothing and the parent stays as it is.
void CDPCreateDisplaySingleMission(ControlsContainer* parent) {
  // DisplaySingleMission ("RscDisplaySingleMission"), with an empty starting folder and mission.
}
void CDPCreateDisplayCampaign(ControlsContainer* parent) {
  // DisplayCampaignLoad ("RscDisplayCampaignLoad").
}
void CDPCreateDisplayIPAddress(ControlsContainer* parent) {
  // DisplayIPAddress ("RscDisplayIPAddress"), the direct-connect screen for an address and port.
}
