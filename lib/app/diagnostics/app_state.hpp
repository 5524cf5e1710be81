#pragma once

// The shell's start-up settings and run-time flags, read by other subsystems through small
// queries, and the decisions made from them (whether the simulation pauses, whether input is
// read this frame). Also the list of initialisation callbacks that static initialisers
// register and the entry point runs once.
//
// Thread affinity: the main thread sets and reads everything here; the settings are written
// during start-up (command line, user configuration) before other threads read them.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/strings/rstring.hpp"

namespace platform {
class Registry;
}

// Start-up and shut-down flags of the entry point. QuitRequested and AppClosing are also set
// from the server console's thread, hence atomic; the others belong to the main thread.
extern bool AppStarted;                  // start-up has begun; Shutdown does nothing before
extern bool AppReady;                    // start-up finished; frames simulate
extern std::atomic<bool> QuitRequested;  // the main loop ends at its next turn
extern std::atomic<bool> AppClosing;     // the main window is going; the console loop ends
// 0 outside any pump, 1 inside the main pump, 2 inside the system-message pump or while the
// engine or a window is created or destroyed.
extern int MessageLoopState;
extern bool LoadGameData;                // game data is loaded at start
// Why the environment check failed, told to the user with the fatal error that ends it
// (noted by the step that found it, also logged); empty when no step said.
void NoteEnvironmentFailure(const char* reason);
const std::string& EnvironmentFailure();

// Application flags, kept by the window procedure and the viewer links.
extern bool AppActive;
extern bool AppMinimized;
extern bool InModalLoop;
extern bool RedrawRequested;

// Queries (defaults in brackets) and their setters.
bool IsDedicatedServer();            // [false] `server`; a later `connect=` clears it
void SetDedicatedServer(bool server);
bool PauseAllowed();                 // [true] cleared by `nopause` and `autotest=`
void SetPauseAllowed(bool allowed);
bool Windowed();                     // [false] `window` or the user configuration
// Stores the flag when it changes and sets the main window's title again (the Direct3D engine
// calls it when it switches between windowed and full-screen presentation).
void SetWindowed(bool windowed);
bool ViewerMode();                   // [false] `brakkor`, `brakkor+addons`
void SetViewerMode(bool viewer);
bool ShowRatingScreen();             // [true] cleared by `noesrb`
void SetShowRatingScreen(bool show);
bool CheckForPatches();              // [true] cleared by `nopatchcheck`
void SetCheckForPatches(bool check);
int GetNetworkPort();                // [2302]
// `port=`: the network port and the host port together.
void SetNetworkPort(int port);
int GetHostPort();                   // [2302]
void SetHostPort(int port);
RStringCT GetServerConfigPath();     // [""] `config=`
void SetServerConfigPath(const char* path);
RStringCT GetSessionPassword();      // [""] `password=`
void SetSessionPassword(const char* password);
RStringCT GetGamerTag();             // [""] `gamertag=`
void SetGamerTag(const char* tag);
RStringCT GetPidFilePath();          // [""] `pid=`
void SetPidFilePath(const char* path);
float GetMouseSpeed();               // [1.0] user configuration
void SetMouseSpeed(float speed);
bool IsMouseExclusive();             // [true] false with `DisableMouseExclusive`
void SetMouseExclusive(bool exclusive);
float GetPlotvaneMouseSpeed();       // [1.0] user configuration (terrain editor's viewer mode)
void SetPlotvaneMouseSpeed(float speed);
// Seconds per frame for stepping scripts, script machines and state machines.
float GetScriptTimeBudget();

// The mission named on the command line, as start-up found it.
struct StartupMissionBank {
  bool alreadyLoaded = false;  // found in a bank that was loaded already
  bool opened = false;         // a bank holding a "mission.sqm" was opened for it
  RStringCT path;              // its path inside that bank
};
StartupMissionBank& GetStartupMissionBank();

// What the shell asks of the world. The world registers itself when it is created and
// unregisters when it is destroyed; null while no world exists.
class AppWorldState {
public:
  virtual ~AppWorldState() = default;
  virtual bool SimulationEnabled() const = 0;
  virtual bool SceneVisible() const = 0;
};
void SetAppWorldState(AppWorldState* world);
AppWorldState* GetAppWorldState();

// Whether a loading progress display is current; kept by the progress display.
void SetLoadingProgressCurrent(bool current);
bool IsLoadingProgressCurrent();

// The simulation pauses: not a dedicated server, pausing allowed, and the application
// inactive, minimised or in a modal loop.
bool IsAppPaused();
bool IsInputActive();
bool ShouldReadInput();
bool ReadInputThisFrame();
// No loading progress, a world that simulates and draws its scene this frame.
bool IsGameSceneRunning();

// "1.60" -> 1600: digits before the dot times 1000 plus up to three digits after it weighted
// 100, 10, 1. Saturates at the int32 range.
int32_t VersionToNumber(const char* version);

// SSE control for every thread of the simulation: round to nearest, every exception masked,
// denormal results flushed to zero (operands kept), pending exception flags cleared.
void SetFloatingPointMode();
constexpr uint32_t kSimulationMxcsr = 0x9F80;

// One node of the initialisation list; a static object of the registering module.
struct InitCallbackNode {
  InitCallbackNode* next = nullptr;
  int priority = 0;
  void (*function)() = nullptr;
};
// Links the node in before the first node of equal or higher priority (so among equal
// priorities the last registered runs first). A node already in the list is left alone.
void RegisterInitCallback(InitCallbackNode& node);
// Runs every node's function in list order (nodes without one are skipped).
void RunInitCallbacks();
// Unlinks the node (modules that go away; tests).
void UnregisterInitCallback(InitCallbackNode& node);

// Mod checks of the multiplayer session screens, over the final mod list's content hashes or
// display names in list order (the mod list hands them over).
// True when some hash of the ';'-separated `list` equals (without case) none of `modHashes`;
// false for an empty list.
bool IsAnyModMissing(const char* list, const std::vector<std::string>& modHashes);
// True when some item of the ';'-separated `list` begins (without case, over the item's
// length) no name of `modNames`; false for an empty list.
bool IsAnyItemUnmatched(const char* list, const std::vector<std::string>& modNames);
// The hashes joined with ';' in list order: the mod-hash text the session screens read.
std::string BuildModListText(const std::vector<std::string>& modHashes);
const std::string& GetModListText();

// The key of the content tools' settings in the machine part of the registry.
constexpr const char* kToolRegistryKey = "HKEY_LOCAL_MACHINE\\Software\\QXStudio\\Tessler";
// The named value of the tools' key (at most 1,024 bytes); empty when the key or the value is
// missing. `place`, when given, receives the description used in messages:
// "HKEY_LOCAL_MACHINE/Software\QXStudio\Tessler/<name>".
std::string ReadToolRegistryValue(const platform::Registry& registry, const char* valueName,
                                  std::string* place = nullptr);
