#include "script/debugger/debug_engine_functions.hpp"
#include "app/entry_point.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/addon_loading.hpp"
#include "app/command_line.hpp"
#include "app/config_preload.hpp"
#include "app/diagnostics/app_state.hpp"
#include "app/viewer/tessler_functions.hpp"
#include "app/viewer/viewer_messages.hpp"
#include "app/diagnostics/crash_context.hpp"
#include "app/diagnostics/file_server_control.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/process_list.hpp"
#include "app/diagnostics/progress.hpp"
#include "app/diagnostics/script_lookup.hpp"
#include "app/diagnostics/server_console.hpp"
#include "app/frame_loop.hpp"
#include "app/input/player_controls.hpp"
#include "app/ksd_frame_functions.hpp"
#include "app/main_window.hpp"
#include "app/mod_list.hpp"
#include "app/net_logger.hpp"
#include "app/product_file.hpp"
#include "app/profile_folders.hpp"
#include "app/report_file.hpp"
#include "app/shared/file_bank_list.hpp"
#include "app/shell_services.hpp"
#include "app/threading_switches.hpp"
#include "app/tools/signature_check.hpp"
#include "app/user_config.hpp"
#include "app/diagnostics/window_services.hpp"
#include "app/tools/game_flow.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/threads/job_system.hpp"
#include "core/threads/threads.hpp"
#include "platform/os/console.hpp"
#include "platform/window/display.hpp"
#include "platform/os/file.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/pid_file.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

// Referenced so that the version markers stay in the executable, where tools look for them.
volatile const char* gVersionMarkers[2] = {"VersionMapID1.60", "BuildMapID88251"};

// The start display: held from its creation until the branch has run.
ProgressHandle gStartDisplay;
ParameterFile* gParameters = nullptr;

// Every early end of the start-up goes through here: exit runs the destructors of static
// objects, which the file server's threads and the worker pools use, so those threads are
// stopped and joined first.
[[noreturn]] void ExitProcess(int code) {
  StopProgramThreads();
  std::exit(code);
}

// From the engine on, every start-up step keeps the window alive and the progress current.
// A stop request (SIGINT, SIGTERM, SIGHUP) that arrived meanwhile ends a client between two
// steps, in the shut-down order, rather than after the whole start and its first frame (the
// dedicated server's loop takes it at once anyway).
void StepDone() {
  GlobalAlive();
  ProgressRefresh();
  if (platform::StopRequested() && !GStartupOptions.DedicatedServer) {
    LogMessage("Stop requested during the start: the client shuts down");
    Shutdown();
    ExitProcess(0);
  }
}

}  // namespace

void ApplyStartupOptions(const StartupOptions& options) {
  SetDedicatedServer(options.DedicatedServer);
  SetPauseAllowed(options.PauseAllowed);
  SetViewerMode(options.ViewerMode);
  SetShowRatingScreen(options.ShowRatingScreen);
  SetCheckForPatches(options.PatchCheck);
  SetNetworkPort(options.Port);
  SetServerConfigPath(options.ServerConfig.c_str());
  SetSessionPassword(options.Password.c_str());
  SetGamerTag(options.PlayerTag.c_str());
  SetPidFilePath(options.PidFile.c_str());
  SetMessageBoxesOff(options.MessageBoxesOff);
  GlobalReportFile().SetTerminateAfterCrash(options.TerminateAfterCrash);
  GlobalNetLogger().SetEnabled(options.NetLog);
}

void AppMain(int argc, char** argv) {
  AppStartUp(argc, argv);

  // 54. The main loop.
  // A stop request from outside stands for closing the main window.
  while (!QuitRequested) {
    if (platform::StopRequested()) QuitRequested = true;
    PumpMessages(false);
  }

  // 55. The window goes; the quit message it posts ends the process through Shutdown.
  AppClosing = true;
  PostDestroyMainWindow();
  for (;;) PumpMessages(false);
}

void AppStartUp(int, char**) {
  StartupOptions& options = GStartupOptions;
  ShellServices& services = GetShellServices();

  // 1-2. Start-up has begun; this thread is the main thread. The stop requests of a terminal
  // or a service manager (SIGINT, SIGTERM, SIGHUP) are taken first, before anything that could
  // take them for itself, so that one sent while the program starts is seen by its first frame;
  // SIGPIPE is ignored from here on.
  platform::InstallStopRequestHandler();
  AppStarted = true;
  GFrameFunctions->SetMainThread();
  platform::SetCurrentThreadName("Main Thread");

  // 3. The file cache from the memory budget, and the file server.
  SizeFileCache();

  // 4. The report file, placed in the local data folder. Its lines are held until the
  // `profiles=` option has had its say (step 10): then the header and every line held so far,
  // the parameter file's errors among them, land in the file the run keeps.
  GlobalReportFile().Hold();
  PlaceReportFile();

  // 5. The product file: data root, profile settings, file extensions, default mods.
  ReadProductFile();

  // 6. The version markers.
  (void)gVersionMarkers[0];
  (void)gVersionMarkers[1];

  // 7. The start-up progress dialog.
  CreateStartupProgressDialog();
  ShowStartupProgress(1);

  // 8-9. The raw command line, its `par=` and the parameter file.
  const std::string commandLine = RawCommandLine();
  const bool parFileGiven = ReadParameterFileOption(commandLine, options);
  ParameterFile parameters;
  gParameters = &parameters;
  parameters.Load(options.ParFile, parFileGiven);
  const StartupPassHooks hooks = DefaultStartupPassHooks();

  // 10. The second pass; `donothing` ends the process here.
  if (!ReadSecondPass(parameters, commandLine, options, hooks)) {
    GlobalReportFile().Release();
    DestroyStartupProgressDialog();
    ExitProcess(0);
  }
  GlobalReportFile().Release();
  GlobalReportFile().Open();
  // The key store behind the registry keys of the player name, the registry mods and the bank
  // launcher (read from step 18 on).
  OpenProgramRegistry();
  // The dedicated server is known before step 19 could start the display for a client.
  options.DedicatedServer = ScanDedicatedServerOption(parameters, commandLine);
  SetDedicatedServer(options.DedicatedServer);

  // 11-12. The user configuration lives in the player's profile folder; then the third pass (a
  // `cfg=` replaces the whole path).
  PlaceUserConfigAndReadThirdPass(parameters, commandLine, options, hooks);

  // 13. The floating-point mode.
  SetFloatingPointMode();

  // 14-16. The user configuration and the language.
  ReadUserConfig();
  SetCurrentLanguage(GUserConfig.language);

  // 17. Game data is loaded at start.
  LoadGameData = true;

  // 18. The player's name.
  InitPlayerName();

  // 19. Mods: SHIFT, registry, beta, the mod list and the launcher list. SHIFT is read from
  // the display's keyboard, which a dedicated server never opens.
  if (!options.DedicatedServer) platform::StartDisplay();
  AssembleModList();

  // 20. The banks of every mod's "dta", then of the data root.
  GFileBankList().RemoveBanksByPrefix("");
  OpenDataFolderBanks(kDtaFolderRequest);

  // 21. The core string tables.
  ShowStartupProgress(3);
  LoadCoreStringTables();
  ShowStartupProgress(6);

  // 22. Initialisation callbacks of the static initialisers.
  RunInitCallbacks();

  // 23. The bank-file launcher on the file argument.
  if (!options.NoLauncher && !options.FileArgument.empty()) {
    // The other program gets our arguments, not our own path (which it would take for a file).
    std::vector<std::string> arguments = platform::CommandLineArguments();
    if (!arguments.empty()) arguments.erase(arguments.begin());
    const BankLauncherResult launched = RunBankLauncher(options.FileArgument, arguments);
    if (launched == BankLauncherResult::StartedOther) {
      Shutdown();
      ExitProcess(0);
    }
  }

  // 24. The script evaluator's tables.
  GGameState();

  // 25. The core configuration of the first mod that has one, else of the data root.
  LoadCoreConfig();

  // 26. CfgWorlds' group name format and CfgInGameUI's table colours are read by the AI
  // command structure once it exists.
  ShowStartupProgress(7);
  ShowStartupProgress(8);

  // 27. Network log off until `netlog`; processor-dependent settings.
  GlobalNetLogger().SetEnabled(false);
  RefreshThreadingDefaults();

  // 28. The main pass, then its results published.
  ReadMainPass(parameters, commandLine, options, hooks);
  ApplyStartupOptions(options);

  // 29. The script evaluator reports script errors on screen when asked; worker-thread pools.
  GGameState().SetShowScriptErrors(options.ShowScriptErrors);
  CreateWorkerThreads();

  // 30. Viewer mode's conversion hook; `noland` works in viewer mode only.
  if (options.ViewerMode) InstallViewerFileMake();
  if (!options.ViewerMode) options.NoLand = false;

  // 31. Application initialisation: add-ons and their order, campaigns, the file argument as a
  // mission, the world name, the scripts path (the player identity comes with the soldiers).
  InitApplication();
  // Scripts that missions name are looked up in the mission, campaign and global script
  // folders, and never outside them.
  InstallScriptLookup();
  // The controls and the difficulty: the main configuration's defaults, then the player's
  // profile (written from the configuration's default profile when the player has none).
  LoadControlDefaults(MainConfig());
  {
    ParamFile profile;
    // Without a profile the texture headers are not read in this run.
    if (LoadPlayerControls(MainConfig(), profile) && options.TextureHeaders) services.LoadTextureHeaders();
  }

  // 32. The signatures of every opened bank.
  if (options.CheckSignatures) CheckAllSignatures();

  // 33. CfgExperience and the campaign statistics belong to the AI command structure.
  services.LoadAICommandConfig();
  services.LoadActionConfig();
  ShowStartupProgress(9);

  // 34. The mods' bank hashes. Registering the mods in CfgMods and the combined hash of the
  // opened banks come with the mod display and the network session.
  ComputeModHashes();

  // 35. Version line; the instance handle for windows.
  NetLogMessage("%s version: %s", kProductShortName, kProductVersion);
  ShowStartupProgress(10);

  // 36. Mouse and window settings of the user configuration.
  SetMouseExclusive(!GUserConfig.disableMouseExclusive);
  SetMouseSpeed(GUserConfig.mouseSpeed);
  SetPlotvaneMouseSpeed(GUserConfig.viewerMouseSpeed);
  const bool windowed = options.Windowed;

  // 37. The engine.
  if (options.DedicatedServer) {
    GlobalFreezeWatchdog().Disable();
    StartServerConsole(nullptr);
    DestroyStartupProgressDialog();
  } else {
    DestroyStartupProgressDialog();
    MessageLoopState = 2;
    EngineCreationRecord record;
    record.width = options.Width;
    record.height = options.Height;
    record.bpp = GUserConfig.bpp;
    record.generateShaders = options.GenerateShaders;
    record.windowed = options.Windowed;
    // The engine's creation meets the display and the graphics driver: what fails there is
    // the machine's (no display, no EGL, no OpenGL 4.5), told as a fatal message.
    const bool created = services.CreateGraphicalEngine(record);
    // The shader-generation run ends at the engine creation, which reports failure once the
    // caches are written.
    if (options.GenerateShaders) {
      Shutdown();
      ExitProcess(0);
    }
    if (!created) {
      const std::string& reason = EnvironmentFailure();
      ErrorMessage("Error creating Direct3D 9 Graphical engine%s%s", reason.empty() ? "" : ": ", reason.c_str());
      ExitProcess(1);  // only reached when a test handler let the fatal call return
    }
    services.StartEngine();
    MessageLoopState = 0;
  }

  // 38. Windowed as kept.
  SetWindowed(windowed);
  options.Windowed = windowed;

  // 39. Network transport.
  services.StartNetworkTransport();
  StepDone();
  // 40. The world.
  services.CreateWorld(options.ViewerMode);
  StepDone();
  // 41-43. Preloaded materials and textures, the chat list layout.
  services.PrepareWorldResources();
  // 42. The preloaded textures and configuration classes, then the types made from them.
  PreloadTextures();
  PreloadConfig();
  services.PreloadEntityTypes();
  {
    // The script debugger's functions start with only system messages pumped, so nothing the
    // debugger does at start-up re-enters a frame.
    const int previousLoopState = MessageLoopState;
    MessageLoopState = 2;
    GDebugEngineFunctions().Startup();
    MessageLoopState = previousLoopState;
  }
  StepDone();
  // 44. The start-up script runs only for a plain client start.
  // 45. The start display, with the start text of the string tables (the display itself,
  // "RscDisplayStart", comes with the user-interface layer).
  gStartDisplay = ProgressStart(false, nullptr, false, 0, 0);
  if (gStartDisplay.NotNull()) {
    gStartDisplay->SetTitle(LocalizeString(options.DedicatedServer ? "STR_DISP_START_SERVER" : "STR_DISP_START_CLIENT"));
  }
  StepDone();
  // 46. The landscape.
  services.CreateLandscape();
  StepDone();
  // 47. The `init=` statement, in the world's variable space (none without a world: then the
  // evaluator's default namespace), unless an autotest file drives the run.
  if (!options.InitStatement.empty() && options.AutotestFile.empty()) {
    GGameState().Execute(options.InitStatement.c_str(), EvalOptions(), services.WorldScriptNamespace());
  }
  // 48. The world's contents.
  services.InitWorldContents(options.ViewerMode);
  StepDone();

  // 49. Ready. The crash report's engine, add-on and mod block is prepared now, while nothing
  // has crashed.
  {
    std::vector<std::string> addons;
    for (const auto& [key, addon] : AddonRegistry()) addons.push_back(addon.name + " in " + addon.prefix);
    std::vector<std::string> mods;
    for (const ModInfo& mod : ModList()) mods.push_back(mod.dir);
    PrepareCrashInfo(addons, mods);
  }
  AppReady = true;
  services.EngineSetStartTick(AppTickCount());
  parameters.Release();
  gParameters = nullptr;

  // 50. The branch.
  if (options.DedicatedServer) {
    // The mods are registered in CfgMods again, in reverse order, by the mod display.
    services.CreateDedicatedServer(options.ServerConfig, 2);
    FinishProgress(gStartDisplay);
    DedicatedServerLoop();
  } else if (options.Host) {
    CDPCreateServer();
  } else if (!options.ConnectAddress.empty() && !options.ViewerMode) {
    CDPCreateClient(RStringCT(options.ConnectAddress.c_str()), options.Port, RStringCT(options.Password.c_str()));
  } else if (!options.ViewerMode) {
    services.LoadIntro();
  }

  // 51. The freeze watchdog.
  GlobalFreezeWatchdog().Enable();
  // 52. Without a start-up script the start display ends at once.
  FinishProgress(gStartDisplay);
  // 53. Title effects, then the intro's scripts.
  services.ClearWorldTitleEffects();
  services.RunIntroScripts();
}

void StopProgramThreads() {
  StopConsoleThread();
  GetJobSystem().Stop();
  StopShellFileServer();
}

void Shutdown() {
  if (!AppStarted) return;
  ShellServices& services = GetShellServices();
  // 1.
  GlobalFreezeWatchdog().Disable();
  // 2.
  services.EnginePrepareShutdown();
  AppReady = false;
  services.EngineStopDeviceWork();
  // 3.
  services.EngineReleaseTerrainResources();
  services.ShutdownNetwork();
  GDebugEngineFunctions().Shutdown();
  // 4. The viewer link goes with the world it fed: its inherited handles are closed and what
  // it left pending is dropped.
  services.DestroyWorld();
  ResetViewerLink();
  services.ResetGameData();
  // The models the world let go leave the bank's caches while the engine that holds their
  // buffers still exists.
  services.ReleaseModels();
  // 5.
  services.DestroySoundSystem();
  // 6.
  services.ReleasePreloadedResources();
  FinishProgress(gStartDisplay);
  // 7. String tables and the opened banks.
  ClearStringtables();
  GFileBankList().RemoveBanksByPrefix("");
  // 8.
  DestroyEngine();
  // 9. Input devices belong to the input layer.
  // 10. The add-on lists.
  ResetAddonState();
  // 11. The console thread and the worker pools end before the file server.
  StopProgramThreads();
  // The converters still running (a loader that started one may still wait for it) are
  // waited for: a made file is never left half-written by the program's end.
  GlobalProcessList().WaitAll();
  // 12. The process-id file the dedicated server wrote; only when this process holds it (a
  // second server that found it held leaves it to the first).
  platform::ReleasePidFile();
}
