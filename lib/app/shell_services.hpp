#pragma once

// What the shell asks of the subsystems above it: the engine, the world and its landscape, the
// sound system, the network session. The shell sits below them, so it reaches them only
// through this interface, which the program installs before it runs the entry point (the
// executable's own wiring, app/).
//
// The base class is the shipped default of this library: it has no engine (engine creation
// fails), no world and no network, and every other call does nothing. A program that links
// the shell alone therefore starts, fails at engine creation and stops as the start-up order
// says; tests replace single operations by deriving from it.
//
// Main thread only, except NetworkFastUpdate (also the main thread, inside frame waits).

#include <cstdint>
#include <string>
#include <vector>

class GameDataNamespace;

// The engine creation record, in its order.
struct EngineCreationRecord {
  void* instance = nullptr;
  void* previousInstance = nullptr;
  int32_t showCommand = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 32;  // kept by the user configuration
  bool generateShaders = false;
  bool windowed = false;
};

// The engine as a crash report names it: adapter, back buffer size and depth, w-buffer.
struct EngineReportInfo {
  std::string adapter;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 0;
  bool wBuffer = false;
};

// The console title's view of the session: two bytes and a text.
struct ConsoleTitleState {
  uint8_t playerCount = 0;
  uint8_t hasPlayers = 0;
  std::string firstPlayer;
  bool operator==(const ConsoleTitleState& other) const {
    return playerCount == other.playerCount && hasPlayers == other.hasPlayers && firstPlayer == other.firstPlayer;
  }
};

class ShellServices {
public:
  virtual ~ShellServices();

  // --- Engine
  // The no-device engine of a dedicated server, created and started. False on failure.
  virtual bool CreateNoDeviceEngine() { return false; }
  // The Direct3D 9 engine; false when none could be created.
  virtual bool CreateGraphicalEngine(const EngineCreationRecord& record) { return false; }
  virtual void StartEngine() {}
  virtual bool HasEngine() const { return false; }
  // What a crash report says of the engine; false without one.
  virtual bool EngineReportInfo(EngineReportInfo& info) const { return false; }
  virtual bool EngineShowsSystemCursor() const { return false; }
  // The engine can draw (its device is usable) and has a texture bank: loading progress draws.
  virtual bool EngineCanDraw() const { return false; }
  // The engine agrees that the file server may close its files while the window is inactive.
  virtual bool EngineAllowsFileServerPause() const { return true; }
  virtual void EngineRestore() {}
  virtual void EngineMinimise() {}
  // The window's client size changed: the back buffer, the render resolution and the 2-D size
  // follow it.
  virtual void EngineResize(int width, int height) {}
  virtual void EngineSetActive(bool active) {}
  // The main window became active or inactive: the sound system lets its voices go while inactive.
  virtual void ActivateSound(bool active) {}
  virtual void EngineStopDeviceWork() {}
  virtual void EnginePrepareShutdown() {}
  virtual void EngineReleaseTerrainResources() {}
  // Stores the start tick of the run (AppTickCount).
  virtual void EngineSetStartTick(uint32_t tick) {}
  // Deletes the engine and clears its global pointer.
  virtual void DestroyEngine() {}

  // --- World and landscape
  virtual void StartNetworkTransport() {}
  // The world with the engine and the viewer flag; false leaves the global world null.
  virtual bool CreateWorld(bool viewerMode) { return false; }
  virtual bool HasWorld() const { return false; }
  // Right after the world: the always-loaded materials and textures.
  virtual void PrepareWorldResources() {}
  // After the configuration preloads: the entity types of the configuration are made ahead.
  virtual void PreloadEntityTypes() {}
  // Once the player's profile was read: the texture header files ("texHeaders.bin") of the
  // mounted banks, so that textures learn their headers without opening their files.
  virtual void LoadTextureHeaders() {}
  // The AI command structure's configuration: CfgExperience (the experience table and ranks).
  virtual void LoadAICommandConfig() {}
  // The action menu's defaults per action type (CfgActions), after the controls.
  virtual void LoadActionConfig() {}
  virtual bool CreateLandscape() { return false; }
  // The namespace of the world's global script variables (the `init=` statement runs there);
  // null without a world.
  virtual GameDataNamespace* WorldScriptNamespace() const { return nullptr; }
  // Not viewer mode: the world from the landscape and the entity-type scan.
  virtual void InitWorldContents(bool viewerMode) {}
  virtual void ClearWorldTitleEffects() {}
  // An intro loaded by the start runs its own scripts ("initintro.sqf", "initintro.sqs").
  virtual void RunIntroScripts() {}
  virtual void LoadIntro() {}
  // Save and detach what the world holds before the window goes (sound objects, displays).
  virtual void WorldUnloadAllSounds() {}
  virtual void DestroyWorld() {}
  // Once the world is gone and before the engine goes: the model bank releases every model,
  // level and geometry it keeps for reuse (nothing in use).
  virtual void ReleaseModels() {}
  // Once the world is gone: the game data the subsystems keep across missions (the soldiers'
  // move graphs, their animations) is reset.
  virtual void ResetGameData() {}
  // Shut-down, with the script and chat lists: the always-loaded textures and built-in
  // materials the start-up filled (PrepareWorldResources) go while the engine still exists.
  virtual void ReleasePreloadedResources() {}

  // --- Frame: what the frame loop asks of the world
  virtual bool WorldAskedToQuit() const { return false; }
  virtual void WorldAdvanceVideoTextures() {}
  virtual void WorldSetFrameDrawn(bool drawn) {}
  virtual void WorldSimulate(float timeStep, bool& enableDraw, bool& enableUIDraw) {}
  virtual bool WorldSceneHidden() const { return false; }
  // The player's free look (look-around) switched on or off; the camera's look mode set.
  virtual void WorldOnFreeLookChanged(bool lookAround) {}
  virtual void WorldSetCameraLookMode(int mode) {}

  // --- Model viewer (viewer mode): what the viewer window messages and the pump's deferred work
  // hand the world. The shown model is the world's ObjectViewer (or the type of the AI entity
  // it replaced).
  // A landscape exists: the pump shows a pending model only then.
  virtual bool WorldHasLandscape() const { return false; }
  // Shows the model whose file bytes are `data` (`size` bytes), named `name`; the pump passes
  // the default class "house".
  virtual void WorldViewModel(const void* data, int32_t size, const char* defaultClass, const char* name) {}
  // The viewed model takes the animation phase (0..1) and stops its own animation.
  virtual void WorldSetViewerAnimationPhase(float phase) {}
  // The viewed model plays the animation file (empty: none).
  virtual void WorldSetViewerAnimation(const char* fileName) {}
  // Sets the animation source `name` of the viewed model to `value` and gives the lowest lower
  // and highest upper limit of the controllers that use it; 0 and 1 without a viewed model.
  virtual void WorldSetViewerAnimationSource(const char* name, float value, float& minValue, float& maxValue) {
    minValue = 0.0f;
    maxValue = 1.0f;
  }
  // The animation source names of the viewed model, each once (empty without one).
  virtual void WorldGetViewerAnimationSources(std::vector<std::string>& names) const { names.clear(); }

  // --- Sound
  virtual void CreateSoundSystem(bool silent) {}
  virtual void DestroySoundSystem() {}

  // --- Network session
  // The dedicated server from the server configuration, mode 2: writes its banner and the
  // process-id file.
  virtual void CreateDedicatedServer(const std::string& serverConfig, int mode) {}
  virtual void NetworkFastUpdate() {}
  virtual ConsoleTitleState ConsoleState() const { return ConsoleTitleState(); }
  virtual void ShutdownNetwork() {}

  // --- Viewer: what the tools' window messages ask of the world and its scene
  // The weather as it stands (the actual overcast and fog, 0..1).
  virtual void WorldGetWeather(float& overcast, float& fog) const {
    overcast = 0.0f;
    fog = 0.0f;
  }
  // Overcast and fog at once (a negative value keeps the actual one).
  virtual void WorldSetWeather(float overcast, float fog) {}
  virtual float WorldGetAperture() const { return 0.0f; }
  virtual void WorldSetAperture(float aperture) {}
  // Moves the clock by whole seconds (either way).
  virtual void WorldAdvanceClock(int32_t seconds) {}
  // The time of day as a fraction of the day (0 .. 1).
  virtual float WorldTimeOfDay() const { return 0.0f; }
  // Sets the time of day (seconds after midnight) on the clock's current day.
  virtual void WorldSetTimeOfDay(int32_t seconds) {}
  // After a change of time or weather: the sun, the scene's lights and the landscape again.
  virtual void WorldUpdateLighting() {}
  // The scene's main light: its two colours (red, green, blue, 0 .. 1 each).
  virtual void WorldMainLightColours(float first[3], float second[3]) const {
    for (int i = 0; i < 3; ++i) first[i] = second[i] = 0.0f;
  }
  // Adds the script of `file` to the world's scripts (a sequential script with an empty
  // argument in the global variable space) without running its first step. False when there
  // is no world.
  virtual bool WorldAddScript(const std::string& file) { return false; }
  // Closes the world's display and shows the display of class `className` of the
  // configuration file `file` in its place.
  virtual void WorldShowDisplay(const std::string& file, const std::string& className) {}
  // The material `name` of the material bank takes `text` as its definition; false when there
  // is no such material or the text is refused.
  virtual bool UpdateMaterial(const std::string& name, const std::string& text) { return false; }

  // --- Data reload
  // Re-reads every material file that changed since it was read (the material bank's reload).
  virtual void ReloadChangedMaterials() {}

  // --- Texture bank. Any thread (the threads that load textures ask while they convert).
  // The texture of that name stays unloaded while its file is being made...
  virtual void KeepTextureUnloaded(const std::string& name) {}
  // ...and loads from the made file again once the making has ended.
  virtual void ReloadTexture(const std::string& name) {}
};

// The installed services; never null (the base default until the program installs its own).
ShellServices& GetShellServices();
// Installs `services` (null: the default). Returns the previous one.
ShellServices* SetShellServices(ShellServices* services);
