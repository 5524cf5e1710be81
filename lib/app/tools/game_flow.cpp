#include "app/tools/game_flow.hpp"

#include <cstdio>

const char* EndModeName(int32_t end) {
  static const char* const kNames[] = {"CONTINUE", "KILLED", "LOSER", "END1", "END2",
                                       "END3",     "END4",   "END5",  "END6"};
  return end >= 0 && end <= EMEnd6 ? kNames[end] : nullptr;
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

NetTranspServer* CDPInitServer(RStringCT sessionName, RStringCT password, int maxPlayers, int port,
                               const ParamEntry& networkConfig) {
  // The transport server is made by the network transport (CreateNetServer); without it there
  // is no server and the caller treats the session as failed.
  return nullptr;
}

void CDPCreateServer() {
  // The current dialog is the world's top display; the user-interface layer makes the first
  // one. Without a current dialog there is nothing to open the server screen on.
}

void CDPCreateClient(RStringCT address, int port, RStringCT password) {
  // As CDPCreateServer: nothing happens without a current dialog.
}

void CDPCreateEditor(ControlsContainer* parent, bool firstMode, bool secondMode) {}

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
  const int32_t mode = end == EMContinue || end == EMKilled ? EMLoser : end;
  const char* section = OutroSectionFor(mode);
  if (!section || !gOutroSectionLoader) return false;
  // An empty template plays no outro; the outro display belongs to the user-interface layer.
  return gOutroSectionLoader(section);
}

void CDPPlayAward(Display* parent, RStringCT name, const ParamEntry& awards) {}
void CDPCreateDisplaySingleMission(ControlsContainer* parent) {}
void CDPCreateDisplayCampaign(ControlsContainer* parent) {}
void CDPCreateDisplayIPAddress(ControlsContainer* parent) {}
