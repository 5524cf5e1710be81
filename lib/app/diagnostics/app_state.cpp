/*
 * Keeps the application's flags and settings in process-wide storage and derives the pause, input
 * and scene decisions from them on demand. The flags are plain globals, while the settings sit in
 * one function-local object that the getters and setters reach through State(). The decision
 * functions build on each other: ReadInputThisFrame narrows ShouldReadInput, which combines the
 * activity flags with the registered world. Beside this stand an intrusive, priority-ordered list
 * of callbacks, which must be filled before RunInitCallbacks walks it, and helpers for version
 * numbers, mod lists and a registry value.
 */
#include "app/diagnostics/app_state.hpp"

#include <climits>

#include "app/main_window.hpp"
#include "app/title_status.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/thread.hpp"

bool AppStarted = false;
bool AppReady = false;
std::atomic<bool> QuitRequested{false};
std::atomic<bool> AppClosing{false};
int MessageLoopState = 0;
bool LoadGameData = false;

namespace {
std::string& EnvironmentFailureText() {
  // Constructed on first use, so a reason can be noted even while other modules' static objects
  // are still being initialised.
  static std::string text;
  return text;
}
}  // namespace

void NoteEnvironmentFailure(const char* reason) {
  EnvironmentFailureText() = reason ? reason : "";
  LogMessage("%s", EnvironmentFailureText().c_str());
}

const std::string& EnvironmentFailure() { return EnvironmentFailureText(); }
bool AppActive = false;
bool AppMinimized = false;
bool InModalLoop = false;
bool RedrawRequested = false;

namespace {

constexpr int kDefaultPort = 2302;

struct Settings {
  bool dedicatedServer = false;
  bool pauseAllowed = true;
  bool windowed = false;
  bool viewerMode = false;
  bool showRatingScreen = true;
  bool checkForPatches = true;
  int networkPort = kDefaultPort;
  int hostPort = kDefaultPort;
  RStringCT serverConfigPath;
  RStringCT sessionPassword;
  RStringCT gamerTag;
  RStringCT pidFilePath;
  float mouseSpeed = 1.0f;
  bool mouseExclusive = true;
  float plotvaneMouseSpeed = 1.0f;
  bool loadingProgressCurrent = false;
  AppWorldState* world = nullptr;
  StartupMissionBank startupMission;
};

Settings& State() {
  static Settings settings;
  return settings;
}

// A null pointer constant needs no run-time initialisation, so static initialisers of other
// modules can link nodes in whatever order the modules start; a constructor here could wipe their
// work.
InitCallbackNode* gInitList = nullptr;
std::string gModListText;

// Folds ASCII letters only and ignores the locale; other bytes must match exactly.
char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `a` points into a longer list and has no terminator of its own, hence the explicit length.
bool EqualNoCase(const char* a, size_t length, const std::string& b) {
  if (b.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool BeginsNoCase(const std::string& text, const char* prefix, size_t length) {
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  }
  return true;
}

// Calls `unmatched` for each item of a ';'-separated list; true as soon as one answers true.
template <typename Test>
bool AnyItem(const char* list, Test unmatched) {
  // An empty list has no items, but empty items inside a list do count: "a;;b" gives "a", "" and
  // "b", and "a;" ends with an empty item. The terminating zero is treated like a separator so
  // that the last item is tested before the loop returns.
  if (!list || !list[0]) return false;
  const char* start = list;
  for (const char* p = list;; ++p) {
    if (*p == ';' || *p == 0) {
      if (unmatched(start, static_cast<size_t>(p - start))) return true;
      if (*p == 0) return false;
      start = p + 1;
    }
  }
}

}  // namespace

bool IsDedicatedServer() { return State().dedicatedServer; }
void SetDedicatedServer(bool server) { State().dedicatedServer = server; }
bool PauseAllowed() { return State().pauseAllowed; }
void SetPauseAllowed(bool allowed) { State().pauseAllowed = allowed; }
bool Windowed() { return State().windowed; }
void SetWindowed(bool windowed) {
  if (State().windowed == windowed) return;
  State().windowed = windowed;
  // A window shows the session's status and the command line in its caption; full screen does
  // not.
  SetShowStatusInTitle(windowed);
}
bool ViewerMode() { return State().viewerMode; }
void SetViewerMode(bool viewer) { State().viewerMode = viewer; }
bool ShowRatingScreen() { return State().showRatingScreen; }
void SetShowRatingScreen(bool show) { State().showRatingScreen = show; }
bool CheckForPatches() { return State().checkForPatches; }
void SetCheckForPatches(bool check) { State().checkForPatches = check; }
int GetNetworkPort() { return State().networkPort; }
// Overwrites a host port set earlier, so a differing host port has to be set after this call.
void SetNetworkPort(int port) { State().networkPort = State().hostPort = port; }
int GetHostPort() { return State().hostPort; }
void SetHostPort(int port) { State().hostPort = port; }
RStringCT GetServerConfigPath() { return State().serverConfigPath; }
void SetServerConfigPath(const char* path) { State().serverConfigPath = RStringCT(path); }
RStringCT GetSessionPassword() { return State().sessionPassword; }
void SetSessionPassword(const char* password) { State().sessionPassword = RStringCT(password); }
RStringCT GetGamerTag() { return State().gamerTag; }
void SetGamerTag(const char* tag) { State().gamerTag = RStringCT(tag); }
RStringCT GetPidFilePath() { return State().pidFilePath; }
void SetPidFilePath(const char* path) { State().pidFilePath = RStringCT(path); }
float GetMouseSpeed() { return State().mouseSpeed; }
void SetMouseSpeed(float speed) { State().mouseSpeed = speed; }
bool IsMouseExclusive() { return State().mouseExclusive; }
void SetMouseExclusive(bool exclusive) { State().mouseExclusive = exclusive; }
float GetPlotvaneMouseSpeed() { return State().plotvaneMouseSpeed; }
void SetPlotvaneMouseSpeed(float speed) { State().plotvaneMouseSpeed = speed; }
float GetScriptTimeBudget() { return 0.003f; }

StartupMissionBank& GetStartupMissionBank() { return State().startupMission; }

void SetAppWorldState(AppWorldState* world) { State().world = world; }
AppWorldState* GetAppWorldState() { return State().world; }
void SetLoadingProgressCurrent(bool current) { State().loadingProgressCurrent = current; }
bool IsLoadingProgressCurrent() { return State().loadingProgressCurrent; }

bool IsAppPaused() {
  if (IsDedicatedServer() || !PauseAllowed()) return false;
  return !AppActive || AppMinimized || InModalLoop;
}

bool IsInputActive() {
  return AppActive && !AppMinimized;
}

// An active, visible application reads input at once. Otherwise there must be a reason to go on, a
// requested redraw or a world simulating with pausing disallowed, and the application must also be
// in viewer mode or windowed. An inactive full-screen game outside viewer mode therefore gets
// false even with RedrawRequested set.
bool ShouldReadInput() {
  if (AppActive && !AppMinimized) return true;
  const AppWorldState* world = GetAppWorldState();
  const bool runsUnpaused = !PauseAllowed() && world && world->SimulationEnabled();
  return (RedrawRequested || runsUnpaused) && (ViewerMode() || Windowed());
}

bool ReadInputThisFrame() {
  // An inactive window stops here, although ShouldReadInput alone could answer true for it, for
  // instance after a redraw request.
  if (Windowed() && !AppActive) return false;
  return ShouldReadInput();
}

bool IsGameSceneRunning() {
  const AppWorldState* world = GetAppWorldState();
  return !IsLoadingProgressCurrent() && world && world->SimulationEnabled() && world->SceneVisible();
}

int32_t VersionToNumber(const char* version) {
  if (!version) return 0;
  int64_t whole = 0;
  const char* p = version;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Stops growing once the value reaches the int32 limit, so a long run of digits cannot
    // overflow: `whole` stays below 2.2e10, and a thousand times that still fits 64 bits. The
    // remaining digits are still consumed so that the dot is found.
    if (whole < INT32_MAX) whole = whole * 10 + (*p - '0');
  }
  int64_t number = whole * 1000;
  if (*p == '.') {
    ++p;
    int weight = 100;
    // The weight falls to 0 after three digits, and further ones are dropped: "1.6259" gives 1000
    // + 600 + 20 + 5 = 1625. A missing digit counts as zero, so "1.6" gives 1600, and a second dot
    // ends the number.
    for (; weight > 0 && *p >= '0' && *p <= '9'; ++p, weight /= 10) number += (*p - '0') * weight;
  }
  return number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
}

void SetFloatingPointMode() {
  // The SSE control register belongs to the calling thread, so one call does not cover the others.
  platform::SetFpuState(kSimulationMxcsr);
}

void RegisterInitCallback(InitCallbackNode& node) {
  // Without this scan, linking a node a second time could make it point to itself, and
  // RunInitCallbacks would never end.
  for (InitCallbackNode* n = gInitList; n; n = n->next) {
    if (n == &node) return;
  }
  // `link` is the address of the pointer to change, either the head or some node's `next`, so
  // inserting at the front needs no special case. With priorities 1, 5 and 9 present, a new 5
  // stops after the 1 and goes before the old 5.
  InitCallbackNode** link = &gInitList;
  while (*link && (*link)->priority < node.priority) link = &(*link)->next;
  node.next = *link;
  *link = &node;
}

void UnregisterInitCallback(InitCallbackNode& node) {
  for (InitCallbackNode** link = &gInitList; *link; link = &(*link)->next) {
    if (*link == &node) {
      *link = node.next;
      node.next = nullptr;
      return;
    }
  }
}

void RunInitCallbacks() {
  // `next` is read after the call and UnregisterInitCallback clears it, so a callback must leave
  // its own node linked while the list runs.
  for (InitCallbackNode* n = gInitList; n; n = n->next) {
    if (n->function) n->function();
  }
}

bool IsAnyModMissing(const char* list, const std::vector<std::string>& modHashes) {
  return AnyItem(list, [&](const char* item, size_t length) {
    for (const std::string& hash : modHashes) {
      // One equal hash settles the item; the order of the two lists does not matter.
      if (EqualNoCase(item, length, hash)) return false;
    }
    return true;
  });
}

bool IsAnyItemUnmatched(const char* list, const std::vector<std::string>& modNames) {
  return AnyItem(list, [&](const char* item, size_t length) {
    for (const std::string& name : modNames) {
      // The item is the prefix and the mod name the longer text: "abc" matches the name "ABCdef",
      // but "abcdef" does not match "ABC".
      if (BeginsNoCase(name, item, length)) return false;
    }
    return true;
  });
}

std::string BuildModListText(const std::vector<std::string>& modHashes) {
  std::string text;
  for (size_t i = 0; i < modHashes.size(); ++i) {
    if (i) text += ';';
    text += modHashes[i];
  }
  // The copy kept here is what GetModListText returns until the next build; before the first build
  // that text is empty.
  gModListText = text;
  return text;
}

const std::string& GetModListText() {
  return gModListText;
}

std::string ReadToolRegistryValue(const platform::Registry& registry, const char* valueName,
                                  std::string* place) {
  const std::string name = valueName ? valueName : "";
  // Filled before the registry is read, so the caller can name the place in a message even when
  // the value is missing.
  if (place) *place = std::string("HKEY_LOCAL_MACHINE/Software\\QXStudio\\Tessler/") + name;
  std::string value;
  if (!registry.KeyExists(kToolRegistryKey) || !registry.GetString(kToolRegistryKey, name, &value)) {
    return std::string();
  }
  if (value.size() > 1024) value.resize(1024);
  return value;
}
